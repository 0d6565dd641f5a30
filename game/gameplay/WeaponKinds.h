// WeaponKinds.h: the seven weapons.
#pragma once

#include "gameplay/HitScanGuns.h"
#include "gameplay/Katana.h"
#include "gameplay/ProjectileWeapons.h"
#include "gameplay/ThrownWeapons.h"
