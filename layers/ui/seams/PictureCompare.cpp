// Picture comparison on CImg.
#include "PictureCompare.h"

#include "CImg.h"

#include <cstdlib>

namespace ui
{
// Loads two PNG pictures and works out the share of pixels that agree within a tolerance. A failed
// load, differing sizes or an empty picture returns the default result, with readable false and
// matching 0. Otherwise a single pass judges each pixel and fills the difference picture as it
// goes.
PictureComparison ComparePictures(const std::string& pathA, const std::string& pathB, int tolerance,
                                  const std::string& diffPath)
{
    PictureComparison result;
    cimg_library::CImg<unsigned char> a, b;
    try
    {
        a.load_png(pathA.c_str());
        b.load_png(pathB.c_str());
    }
    catch (const cimg_library::CImgException&)
    {
        return result;
    }
    if (a.width() != b.width() || a.height() != b.height() || a.width() == 0 || a.height() == 0)
        return result;
    result.readable = true;
    result.width = a.width();
    result.height = a.height();
    // With 4 and 3 channels, 3 are compared, so a fourth channel never counts.
    const int channels = std::min(3, std::min(a.spectrum(), b.spectrum()));
    cimg_library::CImg<unsigned char> diff(a.width(), a.height(), 1, 3, 0);
    long same = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
        {
            bool close = true;
            for (int c = 0; c < channels; ++c)
                if (std::abs((int)a(x, y, 0, c) - (int)b(x, y, 0, c)) > tolerance)
                    close = false;
            if (close)
            {
                ++same;
                // Matching pixels are dimmed to a third, 240 to 80, so the red ones stand out.
                for (int c = 0; c < 3; ++c)
                    diff(x, y, 0, c) = (unsigned char)(a(x, y, 0, std::min(c, a.spectrum() - 1)) / 3);
            }
            else
                diff(x, y, 0, 0) = 255;
        }
    result.matching = (double)same / ((double)a.width() * a.height());
    if (!diffPath.empty() && same < (long)a.width() * a.height())
    {
        try
        {
            diff.save_png(diffPath.c_str());
        }
        catch (const cimg_library::CImgException&)
        {
        }
    }
    return result;
}
}
