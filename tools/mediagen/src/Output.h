// Where the generator writes: the run directory's media folders, with one call per file.
#pragma once

#include "Image.h"
#include "MeshBuilder.h"

#include <map>
#include <set>
#include <string>
#include <vector>

namespace mediagen
{

class Output
{
public:
    explicit Output(const std::string& mediaRoot);

    // Full path of a file about to be written under the media root ("meshes/player.mesh").
    std::string Path(const std::string& relative);

    // Builds and saves a mesh under media/<dir>/<name> (dir "meshes" or "blocks/<theme>").
    Ogre::MeshPtr Mesh(MeshBuilder& builder, const std::string& name, const std::string& dir = "meshes",
                       const std::string& skeleton = "", float padding = 0.0f);
    void Texture(const Image& image, const std::string& name, const std::string& dir = "textures");
    // Writes mono samples in [-1, 1] as a 16-bit PCM WAV file under media/<dir>/<name>.
    void Sound(const std::vector<float>& samples, int rate, const std::string& name, const std::string& dir = "sounds");
    // Appends text to a script file (materials, programs); all scripts are written by Flush.
    void Script(const std::string& relative, const std::string& text);
    // Writes a whole text file at once.
    void Text(const std::string& relative, const std::string& text);
    // Writes the scripts and the list of files made by this run, and removes the files an earlier
    // run made that this one did not (renamed or dropped media); other files are left alone.
    void Flush();

    const std::vector<std::string>& MeshNames() const { return meshNames; }

private:
    std::string root;
    std::map<std::string, std::string> scripts;
    std::vector<std::string> meshNames;
    std::set<std::string> written;
};

// The generator's parts, in the order main runs them.
void GenerateTextures(Output& out);
void GenerateMaterials(Output& out);
void GeneratePlayer(Output& out);
void GenerateProps(Output& out);
void GenerateBlocks(Output& out);
void GenerateHud(Output& out);

} // namespace mediagen
