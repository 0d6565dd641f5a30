// The loading steps as short words, for readable expectations on the loading queue.
#pragma once

#include "app/GameEnums.h"

#include <string>
#include <vector>

inline std::string StepNames(const std::vector<LOAD_STEP>& steps)
{
    static const char* names[] = {"WAIT", "?", "LOAD", "PREPARE", "BAKE", "VOXEL", "SAVE", "GEOMETRY", "MINIMAP", "FINISH"};
    std::string text;
    for (LOAD_STEP s : steps)
        text += std::string(text.empty() ? "" : " ") + (s >= 0 && s <= 9 ? names[s] : "?");
    return text;
}
