// The game's version text.
#include "app/Version.h"

namespace Tarn
{
const char* GetVersionText()
{
    return "1.1.0";
}
}
