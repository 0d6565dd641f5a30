"""Helpers every menu document uses: opening documents, escaping game text, counting windows.

Game text (map, player, server and bot names, console lines) only ever reaches a document
through escape() and set_text(); attribute values go through SetAttribute or a control's
value. No script builds markup from game text.
"""
import game
import rocket

# File name -> document id of every document a script opens; an open one is brought to the
# front instead of being loaded twice.
DOCUMENT_IDS = {
    "main_menu.rml": "mainmenu",
    "load_map.rml": "loadmap",
    "game_mode.rml": "gamemode",
    "start_server.rml": "startserver",
    "join_game.rml": "joingame",
    "settings.rml": "settings",
    "addbot.rml": "addbot",
    "save_map.rml": "savemap",
    "map_properties.rml": "mapproperties",
    "select_team.rml": "selectteam",
    "lightmaps_popup.rml": "lightmaps",
    "message_box.rml": "messagebox",
}


def host():
    return game.CRocketInterface.getSingleton()


def context():
    return rocket.contexts["main"]


def escape(text):
    """The text with "&", "<" and ">" as entities, ready for inner_rml."""
    return host().RemoveCode(str(text))


def find_document(document_id):
    """The open document of this id, or None."""
    try:
        return context().documents[document_id]
    except (KeyError, IndexError, RuntimeError):
        return None


def open(name, modal=False):
    """Shows "rocket/" + name; an already open copy comes to the front. None on failure."""
    document_id = DOCUMENT_IDS.get(name)
    if document_id:
        document = find_document(document_id)
        if document is not None:
            document.Show(rocket.MODAL if modal else rocket.FOCUS)
            return document
    return host().ShowWindow(name, modal)


def close(document):
    if document is not None:
        document.Close()


def close_id(document_id):
    close(find_document(document_id))


# Window counting: while a counted document is open the game keeps its input away. Dialogs
# count from "load" to "unload"; the splash, the editor, the progress bar and the scoreboard
# do not count.
def window_opened(document):
    host().IncrementNumWindows()


def window_closed(document):
    host().DecrementNumWindows()


def element(document, element_id):
    return document.GetElementById(element_id)


def set_text(target, text):
    """Game text as the element's content."""
    if target is not None:
        target.inner_rml = escape(text)


def show(target, visible):
    if target is not None:
        target.SetClass("hidden", not visible)


def enable(target, enabled):
    if target is None:
        return
    if enabled:
        target.RemoveAttribute("disabled")
    else:
        target.SetAttribute("disabled", "")


def is_enabled(target):
    return target is not None and not target.HasAttribute("disabled")


def checked(target):
    return target is not None and target.HasAttribute("checked")


def set_checked(target, value):
    if target is None:
        return
    if value:
        target.SetAttribute("checked", "")
    else:
        target.RemoveAttribute("checked")


def value(target):
    return "" if target is None else str(target.value)


def set_value(target, text):
    if target is not None:
        target.value = str(text)


def number(target, default, low=None, high=None, kind=int):
    """A control's value as a number kept within [low, high], or the default."""
    try:
        result = kind(float(value(target)))
    except ValueError:
        return default
    if low is not None and result < low:
        result = low
    if high is not None and result > high:
        result = high
    return result


def listen(target, event_type, handler):
    """Calls handler(event) for each event of the type reaching the element."""
    if target is not None:
        target.AddEventListener(event_type, handler, False)


def on_click(document, element_id, handler):
    """handler() on each click of the element; a disabled element does nothing."""
    target = element(document, element_id)

    def clicked(event):
        if is_enabled(target):
            handler()

    listen(target, "click", clicked)


def event_element(event, attribute):
    """The nearest element from the event's target up that carries the attribute, or None."""
    current = event.target_element
    while current is not None:
        if current.HasAttribute(attribute):
            return current
        current = current.parent_node
    return None


def fill_rows(container, count, row_markup):
    """Makes count copies of fixed row markup in the container and returns the row elements.
    The markup is the document's own; the scripts then fill each row with set_text and
    SetAttribute."""
    container.inner_rml = row_markup * count
    rows = []
    child = container.first_child
    while child is not None:
        if child.tag_name != "#text":
            rows.append(child)
        child = child.next_sibling
    return rows


def find_in(row, class_name):
    """The first descendant of the row with the class, or None."""
    child = row.first_child
    while child is not None:
        if child.IsClassSet(class_name):
            return child
        found = find_in(child, class_name)
        if found is not None:
            return found
        child = child.next_sibling
    return None


def select_options(select, entries, selected=None):
    """Replaces a select's options by (value, text) pairs and picks the selected value."""
    while select.num_options > 0:
        select.Remove(0)
    for option_value, text in entries:
        select.Add(escape(text), str(option_value))
    if selected is not None:
        select.value = str(selected)


# One runner per (document id, function), so that repeated requests before an update coalesce.
_runners = {}


def later(document_id, function):
    """Runs function(document) once at the next update for the open document of the id;
    nothing when it has closed by then. Asking again before the update changes nothing."""
    key = (document_id, function)
    runner = _runners.get(key)
    if runner is None:
        def runner():
            document = find_document(document_id)
            if document is not None:
                function(document)
        _runners[key] = runner
    rocket.CallLater(runner)


# Game objects.
def cgame():
    return game.CGame.getSingleton()


def interface():
    return game.CUserInterface.getSingleton()


def world():
    return game.CWorld.getSingleton()


def network():
    return game.CNetwork.getSingleton()


def cinput():
    return game.CInput.getSingleton()


def sound():
    return game.CSound.getSingleton()


def compositors():
    return game.CCompositorEffects.getSingleton()


def state():
    return cgame().GetGameState()


def progress(document, event):
    """The progress bar's fill follows a "setprogress" event (its "progress" runs 0-100)."""
    try:
        percent = float(event.parameters.get("progress", 0))
    except (TypeError, ValueError):
        percent = 0.0
    percent = min(100.0, max(0.0, percent))
    fill = element(document, "progressfill")
    if fill is not None:
        fill.SetAttribute("style", "width: %.1f%%" % percent)


def message(title, text):
    """A modal message box with game text."""
    document = open("message_box.rml", True)
    if document is not None:
        set_text(element(document, "title"), title)
        set_text(element(document, "message"), text)
    return document
