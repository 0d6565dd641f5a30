// Tables behind the shared game enumerations.
#include "app/GameEnums.h"

namespace
{
// Indexed directly by skill number, so the rows must stay in the order of the SKILL_ constants.
const BOT_SKILL_INFO kBotSkills[] = {
    {"[Static]", 3.0f, 1.0f, 15.0f, true, false},
    {"[Noob]", 2.0f, 1.0f, 20.0f, false, false},
    {"[Average]", 3.0f, 1.0f, 15.0f, false, false},
    {"[Leet]", 5.0f, 1.0f, 5.0f, false, false},
    {"[Superhuman]", 3.0f, 1.0f, 15.0f, false, true},
};
}

BOT_SKILL_INFO GetBotSkillInfo(int skill)
{
    if (skill >= SKILL_STATIC && skill <= SKILL_INSTANT)
        return kBotSkills[skill];
    // Any skill outside the table plays as SKILL_MEDIUM without a name prefix; the copy keeps the
    // table unchanged.
    BOT_SKILL_INFO info = kBotSkills[SKILL_MEDIUM];
    info.prefix = "";
    return info;
}
