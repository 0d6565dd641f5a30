// Umbrella header of the core library.
#pragma once

#include "ZEL/Core/Platform.h"
