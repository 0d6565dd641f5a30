"""The console: the game's lines above a typed line with history and completion."""
import rocket

import ui

# Position in the typed history while stepping with Up and Down; -1 is the line being typed.
history_index = -1


def console_load(document):
    global history_index
    history_index = -1
    refresh(document)
    ui.element(document, "input").Focus()


def refresh(document):
    """Every console line, the newest kept in view."""
    output = ui.element(document, "output")
    lines = ui.interface().GetConsoleText()
    output.inner_rml = "".join("<div>" + ui.escape(line) + "</div>" for line in lines)
    output.scroll_top = output.scroll_height


def text_added(document):
    # A burst of lines makes one refresh at the next update.
    ui.later("console", refresh)


def input_key(document, event):
    global history_index
    key = event.parameters.get("key_identifier", 0)
    keys = rocket.key_identifier
    field = ui.element(document, "input")
    if key in (keys.RETURN, keys.NUMPADENTER):
        line = ui.value(field)
        ui.set_value(field, "")
        history_index = -1
        if line.strip():
            ui.interface().ParseConsoleInput(line)
    elif key in (keys.UP, keys.DOWN):
        history = list(ui.interface().GetConsoleHistory())
        step = 1 if key == keys.UP else -1
        history_index = max(-1, min(len(history) - 1, history_index + step))
        ui.set_value(field, history[history_index] if history_index >= 0 else "")
    elif key == keys.TAB:
        completed = ui.interface().AutoCompleteConsoleInput(ui.value(field))
        if completed:
            ui.set_value(field, completed)
    elif key in (keys.PRIOR, keys.NEXT):
        output = ui.element(document, "output")
        page = max(20.0, output.client_height - 20.0)
        output.scroll_top = output.scroll_top + (page if key == keys.NEXT else -page)
    else:
        return
    event.StopPropagation()
