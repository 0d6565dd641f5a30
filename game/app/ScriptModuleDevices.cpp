// The module "game": sound and input settings.
#include "app/ScriptModule.h"

#include "presentation/Input.h"
#include "presentation/Sound.h"

namespace script
{
namespace
{
// Written by hand because Boundary has no case for a map of strings: On would pass the std::map
// through unchanged. The range constructor turns each std::string value into Text and keeps the
// integer keys.
IntStringMap GetSoundOutputModes(Manager<CSound>&)
{
    const std::map<int, std::string> modes = Instance<CSound>().GetSoundOutputModes();
    return IntStringMap(modes.begin(), modes.end());
}
// The volume is clamped and stored; without a device the result is false, which the
// property drops.
void SetVolume(Manager<CSound>&, float volume) { Instance<CSound>().SetVolume(volume); }
}

void RegisterDeviceClasses()
{
    // Registration does not need a CSound to exist, since each access looks it up and raises
    // RuntimeError if there is none. Properties bound through Field read and write the member
    // directly, so no CSound method runs on assignment; volume goes through its getter and setter.
    ManagerClass<CSound>("CSound")
        .def("GetSoundOutputModes", &GetSoundOutputModes)
        .add_property("outputMode", &Field<&CSound::outputMode>::Get, &Field<&CSound::outputMode>::Set)
        .add_property("volume", &On<&CSound::GetVolume>::Call, &SetVolume)
        .add_property("soundsEnabled", &Field<&CSound::soundsEnabled>::Get, &Field<&CSound::soundsEnabled>::Set)
        .add_property("atmosphericSoundsEnabled", &Field<&CSound::atmosphericSoundsEnabled>::Get,
                      &Field<&CSound::atmosphericSoundsEnabled>::Set);

    // The key operations go through On, which converts text both ways, while the sensitivity and
    // inversion settings are plain member access.
    ManagerClass<CInput>("CInput")
        .def("GetKeyBindings", &On<&CInput::GetKeyBindings>::Call)
        .def("GetActionName", &On<&CInput::GetActionName>::Call)
        .def("SetDefaultKeys", &On<&CInput::SetDefaultKeys>::Call)
        .def("BackupKeys", &On<&CInput::BackupKeys>::Call)
        .def("RestoreKeys", &On<&CInput::RestoreKeys>::Call)
        .def("UnBindAction", &On<&CInput::UnBindAction>::Call)
        .add_property("mouseSensitivity", &Field<&CInput::mouseSensitivity>::Get, &Field<&CInput::mouseSensitivity>::Set)
        .add_property("inEyesSensitivity", &Field<&CInput::inEyesSensitivity>::Get,
                      &Field<&CInput::inEyesSensitivity>::Set)
        .add_property("invertMouse", &Field<&CInput::invertMouse>::Get, &Field<&CInput::invertMouse>::Set);
}
}
