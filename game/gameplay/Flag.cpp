// Flag.cpp: the team flag.
#include "gameplay/Flag.h"

CFlag::CFlag(int team) : CEntity("CFlag"), teamIndex(team) {}
