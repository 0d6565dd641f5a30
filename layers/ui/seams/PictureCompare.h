// Compares two pictures channel by channel, for checking a frame against the rasteriser's.
#pragma once

#include <string>

namespace ui
{
struct PictureComparison
{
    bool readable = false;      // both pictures read and of one size
    double matching = 0;        // fraction of pixels whose channels all lie within the tolerance
    int width = 0, height = 0;
};

// Pixels differing by more than tolerance levels in a channel are marked red in a difference
// picture written to diffPath (when given and some pixel differs).
PictureComparison ComparePictures(const std::string& pathA, const std::string& pathB, int tolerance,
                                  const std::string& diffPath = std::string());
}
