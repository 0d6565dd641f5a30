// Umbrella header of the core library.
#pragma once

#include "ZEL/Core/Platform.h"
#include "ZEL/Core/Math.h"
