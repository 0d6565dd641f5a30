// A fresh working directory for a test game: engine configuration and media from the
// build's run directory, configuration files and caches of its own.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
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
        WriteResources(run / "resources.cfg", run, path / "resources.cfg");
        // The interpreter's scripts ("./python/lib"), copied so a test may replace one.
        if (std::filesystem::exists(run / "python" / "lib"))
        {
            std::filesystem::create_directories(path / "python");
            std::filesystem::copy(run / "python" / "lib", path / "python" / "lib",
                                  std::filesystem::copy_options::recursive);
        }
        // The interface's documents and fonts ("./rocket"), copied so a test may add its own.
        if (std::filesystem::exists(run / "rocket"))
            std::filesystem::copy(run / "rocket", path / "rocket", std::filesystem::copy_options::recursive);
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
    // The run directory's resource locations with its paths made absolute; the maps cache is
    // this directory's own.
    void WriteResources(const std::filesystem::path& from, const std::filesystem::path& run,
                        const std::filesystem::path& to)
    {
        std::ifstream in(from);
        if (!in)
        {
            std::filesystem::remove_all(path);
            throw std::runtime_error("cannot read " + from.string());
        }
        std::ofstream out(to);
        std::string line, section;
        while (std::getline(in, line))
        {
            const size_t equals = line.find('=');
            if (!line.empty() && line[0] == '[' && line.back() == ']')
            {
                section = line.substr(1, line.size() - 2);
            }
            else if (!line.empty() && line[0] != '#' && equals != std::string::npos)
            {
                const std::filesystem::path location = line.substr(equals + 1);
                if (location.is_relative())
                {
                    const bool own = section == "MapsCache";
                    const std::filesystem::path base = own ? path : run;
                    if (own)
                        std::filesystem::create_directories(base / location);
                    line = line.substr(0, equals + 1) + (base / location).string();
                }
            }
            out << line << "\n";
        }
    }

    std::filesystem::path previous;
};
