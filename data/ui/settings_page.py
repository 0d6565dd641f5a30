"""Settings: the player, key bindings and mouse, display, sound and game switches.

Controls apply at once (the preview and the sound follow them); opening backs up the key
bindings and every value, Cancel restores them, OK keeps them and stores the display options.
"""
import game

import ui

TABS = ("player", "controls", "video", "sound", "game")
KEY_ROW = '<div class="keyrow"><span class="action"></span><button class="bind"></button>' \
          '<button class="clear">Clear</button></div>'
OPTION_ROW = '<div class="row"><span class="label"></span><select class="option"></select></div>'
NAME_LENGTH = 24


# Control id -> (owner, property, kind). Kinds: "bool" checkboxes, "int"/"float" ranges,
# "enum" selects of game.SHADOW names, "choice" selects of integer values.
CONTROLS = {
    "hue": (ui.cgame, "playerColor", "int"),
    "sensitivity": (ui.cinput, "mouseSensitivity", "float"),
    "looksensitivity": (ui.cinput, "inEyesSensitivity", "float"),
    "invertmouse": (ui.cinput, "invertMouse", "bool"),
    "shadows": (ui.cgame, "shadowType", "enum"),
    "showfps": (ui.cgame, "showFPS", "bool"),
    "basicflash": (ui.compositors, "basicFlash", "bool"),
    "volume": (ui.sound, "volume", "float"),
    "sounds": (ui.sound, "soundsEnabled", "bool"),
    "ambient": (ui.sound, "atmosphericSoundsEnabled", "bool"),
    "outputmode": (ui.sound, "outputMode", "choice"),
    "autoswitch": (ui.cgame, "autoSwitch", "bool"),
    "shownames": (ui.cgame, "showNames", "bool"),
    "noblood": (ui.cgame, "noBlood", "bool"),
    "maxdecals": (ui.cgame, "maxDecals", "int"),
}

# What the open settings document started from, restored by Cancel.
backup = {}
render_backup = {}


def render_system():
    try:
        return game.Root.getSingleton().getRenderSystem()
    except RuntimeError:
        return None


def settings_load(document):
    ui.cinput().BackupKeys()
    backup.clear()
    for control_id, (owner, name, kind) in CONTROLS.items():
        backup[control_id] = getattr(owner(), name)
    modes = ui.sound().GetSoundOutputModes()
    ui.select_options(ui.element(document, "outputmode"),
                      sorted((entry.key(), entry.data()) for entry in modes))
    for control_id in CONTROLS:
        show_value(document, control_id)
    ui.set_value(ui.element(document, "name"), ui.cgame().playerName)
    ui.interface().SetPlayerColor(ui.cgame().playerColor)
    load_render_options(document)
    refresh_keys(document)
    show_tab(document, "player")


def settings_unload(document):
    # A binding still waiting for its key is given up with the document.
    if ui.interface().waitForKeyPress >= 0:
        ui.interface().waitForKeyPress = -1


def show_tab(document, tab):
    for each in TABS:
        ui.element(document, "page_" + each).SetClass("shown", each == tab)
        ui.element(document, "tab_" + each).SetClass("selected", each == tab)


def show_value(document, control_id):
    """Puts a property's value into its control."""
    owner, name, kind = CONTROLS[control_id]
    target = ui.element(document, control_id)
    current = getattr(owner(), name)
    if kind == "bool":
        ui.set_checked(target, current)
    elif kind == "enum":
        ui.set_value(target, current.name)
    elif kind == "float":
        ui.set_value(target, "%g" % current)
    else:
        ui.set_value(target, int(current))
    shown = ui.element(document, control_id + "_value")
    if shown is not None:
        ui.set_text(shown, "%g" % current if kind == "float" else str(int(current)))


def changed(document, target):
    """A control was changed: its property follows."""
    control_id = target.id
    owner, name, kind = CONTROLS[control_id]
    if kind == "bool":
        value = ui.checked(target)
    elif kind == "enum":
        value = getattr(game.SHADOW, ui.value(target), None)
        if value is None:
            return
    elif kind == "float":
        value = ui.number(target, getattr(owner(), name), kind=float)
    else:
        value = ui.number(target, getattr(owner(), name))
    setattr(owner(), name, value)
    if control_id == "hue":
        ui.interface().SetPlayerColor(int(value))
    show_value(document, control_id)


# Key bindings: one row per action, its keys on the Bind button.
def refresh_keys(document):
    keys = ui.element(document, "keys")
    count = int(game.ACTION.NUM)
    rows = ui.fill_rows(keys, count, KEY_ROW)
    waiting = ui.interface().waitForKeyPress
    for action, row in enumerate(rows):
        bound = list(ui.cinput().GetKeyBindings(action))
        ui.set_text(ui.find_in(row, "action"), ui.cinput().GetActionName(action))
        bind = ui.find_in(row, "bind")
        clear = ui.find_in(row, "clear")
        if action == waiting:
            ui.set_text(bind, "Press a key\u2026")
            bind.SetClass("waiting", True)
        else:
            ui.set_text(bind, ", ".join(bound) if bound else "\u2014")
        bind.SetAttribute("action", str(action))
        clear.SetAttribute("action", str(action))


def keys_click(document, event):
    target = ui.event_element(event, "action")
    if target is None:
        return
    action = int(target.GetAttribute("action"))
    if target.IsClassSet("clear"):
        ui.interface().waitForKeyPress = -1
        ui.cinput().UnBindAction(action)
    else:
        # The next key, mouse button or wheel step is bound by the game, which then sends
        # "keybound" to the list.
        ui.interface().waitForKeyPress = action
    refresh_keys(document)


def default_keys(document):
    ui.interface().waitForKeyPress = -1
    ui.cinput().SetDefaultKeys()
    refresh_keys(document)


# Display options of the render system, stored by OK.
def load_render_options(document):
    container = ui.element(document, "renderoptions")
    render_backup.clear()
    system = render_system()
    if system is None:
        container.inner_rml = '<div class="empty">No display options.</div>'
        return
    options = [entry.data() for entry in system.getConfigOptions()]
    options = [option for option in options if not option.immutable]
    rows = ui.fill_rows(container, len(options), OPTION_ROW)
    for row, option in zip(rows, options):
        render_backup[option.name] = option.currentValue
        ui.set_text(ui.find_in(row, "label"), option.name)
        select = ui.find_in(row, "option")
        select.SetAttribute("option", option.name)
        values = list(option.possibleValues)
        if option.currentValue not in values:
            values.insert(0, option.currentValue)
        ui.select_options(select, [(value, value) for value in values], option.currentValue)
        ui.listen(select, "change", lambda event, select=select: render_option_changed(select))


def render_option_changed(select):
    system = render_system()
    if system is not None:
        system.setConfigOption(select.GetAttribute("option"), ui.value(select))


def printable_name(text):
    """The name with only printable ASCII, trimmed."""
    return "".join(c for c in text if " " <= c <= "~").strip()[:NAME_LENGTH]


def settings_ok(document):
    name = printable_name(ui.value(ui.element(document, "name")))
    if not name:
        ui.set_text(ui.element(document, "error"), "Type a name of letters, digits or punctuation.")
        show_tab(document, "player")
        return
    if name != ui.cgame().playerName:
        ui.cgame().playerName = name
    if render_system() is not None:
        game.Root.getSingleton().saveConfig()
    document.Close()


def settings_cancel(document):
    ui.interface().waitForKeyPress = -1
    ui.cinput().RestoreKeys()
    for control_id, value in backup.items():
        owner, name, kind = CONTROLS[control_id]
        if getattr(owner(), name) != value:
            setattr(owner(), name, value)
    ui.interface().SetPlayerColor(ui.cgame().playerColor)
    system = render_system()
    if system is not None:
        for name, value in render_backup.items():
            system.setConfigOption(name, value)
    document.Close()
