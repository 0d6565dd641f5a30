// The box inspector toggled by the host: inert (it draws and takes nothing).
#pragma once

namespace ui
{
class Context;

namespace debugger
{
// Binds the inspector to a context; false without one.
bool Initialise(Context* context);
bool IsVisible();
void SetVisible(bool visible);
}
}
