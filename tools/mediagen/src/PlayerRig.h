// The player's skeleton layout and animation set: the names the game looks up.
#pragma once

#include <string>
#include <vector>

namespace mediagen
{

struct BoneSpec
{
    const char* name;
    const char* parent; // empty: a root bone
    float x, y, z;      // bind position in model space (feet at y = 0, facing +Z, left arm towards +X)
    int frame;          // bind orientation: 0 identity, 1 spine (X up, Y forward, Z left), 2 upper spine (X up, Y back, Z right)
};

// Every bone of "player.skeleton", parents before children.
const std::vector<BoneSpec>& PlayerBones();

struct AnimationSpec
{
    std::string name;
    float length;
};

// Every authored animation of "player.skeleton" with its length in seconds.
const std::vector<AnimationSpec>& PlayerAnimations();

// A raw cut where a gib was torn from the rest of the body.
struct WoundSpec
{
    const char* bone;
    float x, y, z;    // centre in model space
    float nx, ny, nz; // facing out of the part
    float radius;
};

struct GibSpec
{
    const char* mesh; // without ".mesh"
    std::vector<std::string> bones;
    std::vector<WoundSpec> wounds;
    std::vector<std::string> bare; // bones of the skeleton whose body pieces the part does not carry
};

// The gib parts in the order of their part index, each with the player bones its skeleton keeps.
const std::vector<GibSpec>& GibParts();

} // namespace mediagen
