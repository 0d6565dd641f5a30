// tarn_mediagen: writes the game's meshes, skeletons, textures, materials and block catalogue.
// Usage: tarn_mediagen <media directory> [stamp file]
#include "Output.h"

#include <OgreDefaultHardwareBufferManager.h>
#include <OgreLogManager.h>
#include <OgreRoot.h>

#include <cstdio>
#include <fstream>
#include <memory>

int main(int argc, char** argv)
{
    if (argc < 2)
    {
        std::fprintf(stderr, "usage: %s <media directory> [stamp file]\n", argv[0]);
        return 2;
    }
    try
    {
        // Headless engine: no render system, no plug-ins; buffers live in system memory.
        auto logs = std::make_unique<Ogre::LogManager>();
        logs->createLog("mediagen.log", true, false, true);
        auto root = std::make_unique<Ogre::Root>("", "", "");
        auto buffers = std::make_unique<Ogre::DefaultHardwareBufferManager>();

        mediagen::Output out(argv[1]);
        mediagen::GenerateTextures(out);
        mediagen::GenerateMaterials(out);
        mediagen::GeneratePlayer(out);
        mediagen::GenerateProps(out);
        mediagen::GenerateBlocks(out);
        mediagen::GenerateHud(out);
        out.Flush();
        // Meshes hold buffers of the buffer manager: release them first.
        root.reset();
        buffers.reset();
    }
    catch (const std::exception& e)
    {
        std::fprintf(stderr, "tarn_mediagen: %s\n", e.what());
        return 1;
    }
    if (argc > 2)
        std::ofstream(argv[2]) << "media generated\n";
    return 0;
}
