// Umbrella header of the core library.
#pragma once

#include "ZEL/Core/Platform.h"
#include "ZEL/Core/String.h"
#include "ZEL/Core/StringUtilities.h"
#include "ZEL/Core/Log.h"
#include "ZEL/Core/ReferenceCountable.h"
#include "ZEL/Core/ScriptInterface.h"
#include "ZEL/Core/Factory.h"
#include "ZEL/Core/Math.h"
#include "ZEL/Core/Variant.h"
#include "ZEL/Core/Dictionary.h"
#include "ZEL/Core/DataSource.h"
#include "ZEL/Core/DataQuery.h"
#include "ZEL/Core/Transform.h"
#include "ZEL/Core/BitField.h"
