// Where the generator writes: the run directory's media folders, with one call per file.
#include "Output.h"

#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace mediagen
{

Output::Output(const std::string& mediaRoot) : root(mediaRoot) {}

std::string Output::Path(const std::string& relative) const
{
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
}

} // namespace mediagen
