// WeaponKinds.h: the seven weapons.
#pragma once

#include "gameplay/HitScanGuns.h"
#include "gameplay/Katana.h"
