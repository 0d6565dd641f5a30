// A fresh working directory for a test game: engine configuration and media from the
// build's run directory, configuration files and caches of its own.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#ifndef TARN_RUN_DIR
#error "TARN_RUN_DIR must name the build's run directory"
#endif

class TestRunDirectory
{
public:
    TestRunDirectory()
    {
        char pattern[] = "/tmp/tarn-game-XXXXXX";
        path = mkdtemp(pattern);
        previous = std::filesystem::current_path();
        const std::filesystem::path run = TARN_RUN_DIR;
        std::filesystem::copy_file(run / "plugins.cfg", path / "plugins.cfg");
        std::filesystem::create_directories(path / "mapscache");
        std::ofstream resources(path / "resources.cfg");
        const std::string media = (run / "media").string();
        resources << "[Bootstrap]\nFileSystem=" << media << "/bootstrap\n"
                  << "[General]\n";
        for (const char* dir : {"materials", "textures", "meshes", "particles", "overlays", "fonts"})
            resources << "FileSystem=" << media << "/" << dir << "\n";
        resources << "[Blocks]\nFileSystem=" << media << "/blocks\n"
                  << "[Maps]\nFileSystem=" << media << "/maps\n"
                  << "[MapsCache]\nFileSystem=" << (path / "mapscache").string() << "\n"
                  << "[Sounds]\nFileSystem=" << media << "/sounds\n";
        resources.close();
        std::filesystem::current_path(path);
    }

    ~TestRunDirectory()
    {
        std::filesystem::current_path(previous);
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }

    std::string File(const std::string& name) const { return (path / name).string(); }

    std::filesystem::path path;

private:
    std::filesystem::path previous;
};
