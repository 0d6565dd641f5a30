// Where the generator writes: the run directory's media folders, with one call per file.
#include "Output.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace mediagen
{

// Turns relative names into files under one root and remembers every name passed to Path, so that
// the last step can tell which files of an earlier run were not made again. Meshes, textures,
// sounds and plain texts go to disk at once, while script text gathers in memory under its file
// name. Flush has to come last: it writes the scripts first, which adds their names to the set,
// then removes stale files and rewrites the list.
Output::Output(const std::string& mediaRoot) : root(mediaRoot) {}

namespace
{
const char* Manifest = "mediagen-manifest.txt";
}

std::string Output::Path(const std::string& relative)
{
    written.insert(relative);
    std::filesystem::path p = std::filesystem::path(root) / relative;
    std::filesystem::create_directories(p.parent_path());
    return p.string();
}

Ogre::MeshPtr Output::Mesh(MeshBuilder& builder, const std::string& name, const std::string& dir,
                           const std::string& skeleton, float padding)
{
    Ogre::MeshPtr mesh = builder.Build(dir + "/" + name, skeleton, padding);
    SaveMesh(mesh, Path(dir + "/" + name));
    meshNames.push_back(dir + "/" + name);
    return mesh;
}

void Output::Texture(const Image& image, const std::string& name, const std::string& dir)
{
    if (!image.SavePng(Path(dir + "/" + name)))
        throw std::runtime_error("cannot write " + dir + "/" + name);
}

void Output::Sound(const std::vector<float>& samples, int rate, const std::string& name, const std::string& dir)
{
    std::string data;
    auto put = [&data](uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            data += char((v >> (8 * i)) & 0xFF);
    };
    // The RIFF size field counts what follows its first eight bytes: 36 header bytes plus two per
    // sample. Three samples give size 6, a field of 42 and a 50-byte file.
    const uint32_t size = uint32_t(samples.size() * 2);
    data += "RIFF";
    put(36 + size, 4);
    data += "WAVEfmt ";
    put(16, 4);
    put(1, 2); // PCM
    put(1, 2); // mono
    put(uint32_t(rate), 4);
    put(uint32_t(rate) * 2, 4);
    put(2, 2);
    put(16, 2);
    data += "data";
    put(size, 4);
    // Clamping before scaling keeps the value inside 16 bits: 1.5 becomes 32767, and -1 becomes
    // -32767, stored as 0x8001.
    for (float s : samples)
        put(uint32_t(int16_t(std::lround(std::max(-1.0f, std::min(1.0f, s)) * 32767))) & 0xFFFF, 2);
    Text(dir + "/" + name, data);
}

void Output::Script(const std::string& relative, const std::string& text) { scripts[relative] += text; }

void Output::Text(const std::string& relative, const std::string& text)
{
    std::ofstream f(Path(relative), std::ios::binary);
    f << text;
    if (!f)
        throw std::runtime_error("cannot write " + relative);
}

void Output::Flush()
{
    for (const auto& [relative, text] : scripts)
        Text(relative, text);
    scripts.clear();
    const std::filesystem::path manifest = std::filesystem::path(root) / Manifest;
    {
        // On a first run the file is missing and the loop reads nothing. The scope closes the old
        // list before the same file is truncated below.
        std::ifstream previous(manifest);
        std::string line;
        while (std::getline(previous, line))
            if (!line.empty() && !written.count(line) && line.find("..") == std::string::npos)
                std::filesystem::remove(std::filesystem::path(root) / line);
    }
    std::ofstream list(manifest, std::ios::trunc);
    for (const std::string& relative : written)
        list << relative << "\n";
    if (!list)
        throw std::runtime_error("cannot write the media manifest");
}

} // namespace mediagen
