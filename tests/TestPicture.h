// Reading the pictures that window tests write.
#pragma once

#include <OgreDataStream.h>
#include <OgreImage.h>

#include <fstream>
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
