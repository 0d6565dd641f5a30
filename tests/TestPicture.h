// Reading the pictures that window tests write.
#pragma once

#include <OgreColourValue.h>
#include <OgreDataStream.h>
#include <OgreImage.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

// Loads a screenshot; the engine must still be up, so its codecs read PNG. Empty when missing.
inline Ogre::Image LoadPicture(const std::string& shot)
{
    std::ifstream file(shot, std::ios::binary);
    Ogre::Image image;
    if (!file.good())
        return image;
    Ogre::DataStreamPtr stream(new Ogre::FileStreamDataStream(&file, false));
    image.load(stream, "png");
    return image;
}

// How varied and how lit a picture is: its distinct colours and the share of pixels that are
// not near black, over every fourth pixel of every fourth row.
struct PictureStats
{
    size_t colours = 0;
    double litShare = 0;
};

inline PictureStats InspectPicture(const std::string& shot)
{
    const Ogre::Image image = LoadPicture(shot);
    std::set<unsigned> colours;
    unsigned lit = 0, total = 0;
    for (unsigned y = 0; y < image.getHeight(); y += 4)
        for (unsigned x = 0; x < image.getWidth(); x += 4)
        {
            const Ogre::ColourValue c = image.getColourAt(x, y, 0);
            colours.insert(c.getAsRGBA() >> 8);
            lit += (c.r + c.g + c.b) > 0.15f ? 1 : 0;
            ++total;
        }
    return PictureStats{colours.size(), total ? double(lit) / total : 0};
}

// Keeps a copy of a picture under TARN_TEST_ARTIFACTS, named name, for people to look at.
inline void KeepPicture(const std::string& shot, const std::string& name)
{
    const char* keep = std::getenv("TARN_TEST_ARTIFACTS");
    if (keep && *keep && std::filesystem::exists(shot))
        std::filesystem::copy_file(shot, std::filesystem::path(keep) / name,
                                   std::filesystem::copy_options::overwrite_existing);
}
