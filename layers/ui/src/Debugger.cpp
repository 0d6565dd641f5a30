// The inert box inspector: remembers its context and visibility only.
#include "ui/Debugger.h"

namespace ui
{
namespace debugger
{
namespace
{
Context* bound = nullptr;
bool visible = false;
}

bool Initialise(Context* context)
{
    bound = context;
    visible = false;
    return bound != nullptr;
}

bool IsVisible()
{
    return visible;
}

void SetVisible(bool show)
{
    visible = show && bound != nullptr;
}
}
}
