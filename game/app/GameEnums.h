// The small value types the whole game shares; their numbers travel in messages and files.
#pragma once

enum GAME_STATE
{
    PLAY = 0,
    EDIT = 1,
    MAIN_MENU = 2
};

enum GAME_MODE
{
    CTF = 0,
    DM = 1,
    TDM = 2
};

enum PLAYER_TEAM
{
    NONE = 0,     // spectator; "any team" as a count or removal argument
    BLUE = 1,
    RED = 2,
    NEUTRAL = 3   // every player of a deathmatch
};

enum SHADOW_TYPE
{
    SHADOW_NONE = 0,
    SHADOW_STATIC = 1,   // baked light maps
    SHADOW_DYNAMIC = 2   // texture shadows, viewport scheme "Shadow"
};

enum BOT_SKILL
{
    SKILL_STATIC = 0,
    SKILL_EASY = 1,
    SKILL_MEDIUM = 2,
    SKILL_HARD = 3,
    SKILL_INSTANT = 4
};

// Entries of the loading queue run one per frame after entering PLAY; 1 is unused.
enum LOAD_STEP
{
    WAIT = 0,
    LOAD_LIGHTMAP_CACHE = 2,
    PREPARE_LIGHTMAPS = 3,
    BAKE_LIGHTMAPS = 4,
    BUILD_VOXEL_LIGHTMAP = 5,
    SAVE_LIGHTMAP_CACHE = 6,
    BUILD_WORLD_GEOMETRY = 7,
    UPDATE_MINIMAP = 8,
    FINISH = 9
};

// Name prefix and bot constructor arguments of one skill.
struct BOT_SKILL_INFO
{
    const char* prefix;
    float stiffness;
    float gain;
    float noise;
    bool isStatic;
    bool instantAim;
};

// The row of a skill; a skill outside the table has no prefix and MEDIUM's arguments.
BOT_SKILL_INFO GetBotSkillInfo(int skill);
