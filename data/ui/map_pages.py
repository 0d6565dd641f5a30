"""The choices before a game: the map, the game mode and its limits, the hosted server."""
import game

import ui

MAP_ROW = '<div class="entry"></div>'
MODES = ("CTF", "DM", "TDM")
MAX_PLAYERS = 32


# The map list. Its rows carry the map name in their "map" attribute.
def load_map_load(document):
    maps = ui.element(document, "maps")
    names = sorted(ui.world().GetMapList())
    if not names:
        maps.inner_rml = '<div class="empty">No maps found.</div>'
        ui.enable(ui.element(document, "ok"), False)
        return
    rows = ui.fill_rows(maps, len(names), MAP_ROW)
    for index, (row, name) in enumerate(zip(rows, names)):
        ui.set_text(row, name)
        row.SetAttribute("map", name)
        row.SetAttribute("id", "map%d" % index)
    current = ui.world().GetCurrentMapName()
    select_map(document, current if current in names else names[0])


def select_map(document, name):
    maps = ui.element(document, "maps")
    row = maps.first_child
    while row is not None:
        if row.HasAttribute("map"):
            picked = row.GetAttribute("map") == name
            row.SetClass("selected", picked)
            if picked:
                row.ScrollIntoView(False)
        row = row.next_sibling
    document.SetAttribute("picked-map", name)
    details = ui.world().GetMapDetails(name)
    ui.set_text(ui.element(document, "mapname"), name)
    ui.set_text(ui.element(document, "mapsize"),
                "%s (%d x %d)" % (details.GetSize(), details.width, details.height))
    ui.set_text(ui.element(document, "mapauthor"), details.author or "unknown")
    ui.set_text(ui.element(document, "error"), "")


def load_map_pick(document, event):
    row = ui.event_element(event, "map")
    if row is not None:
        select_map(document, row.GetAttribute("map"))


def load_map_activate(document, event):
    row = ui.event_element(event, "map")
    if row is not None:
        select_map(document, row.GetAttribute("map"))
        load_map_confirm(document)


def load_map_confirm(document):
    name = document.GetAttribute("picked-map")
    if not name or not ui.is_enabled(ui.element(document, "ok")):
        return
    if not ui.cgame().SetMap(name):
        ui.set_text(ui.element(document, "error"), 'The map "%s" could not be loaded.' % name)
        return
    document.Close()
    ui.interface().ShowNextMenu()


# The game mode: modes the map cannot play are disabled.
def game_mode_load(document):
    cgame = ui.cgame()
    world = ui.world()
    playable = [mode for mode in MODES if world.CanPlayMode(getattr(game.MODE, mode))]
    for mode in MODES:
        ui.enable(ui.element(document, mode.lower()), mode in playable)
    ui.set_value(ui.element(document, "timelimit"), cgame.timeLimit)
    ui.set_value(ui.element(document, "fraglimit"), cgame.dmFragLimit)
    ui.set_value(ui.element(document, "tdmfraglimit"), cgame.tdmFragLimit)
    ui.set_value(ui.element(document, "capturelimit"), cgame.captureLimit)
    ui.set_checked(ui.element(document, "friendlyfire"), cgame.friendlyFire)
    if not playable:
        ui.set_text(ui.element(document, "error"), "This map has no spawn points for any mode.")
        ui.enable(ui.element(document, "ok"), False)
        return
    current = cgame.GetGameMode().gameMode.name
    pick_mode(document, current if current in playable else playable[0])


def pick_mode(document, mode):
    document.SetAttribute("mode", mode)
    for each in MODES:
        ui.element(document, each.lower()).SetClass("selected", each == mode)
    team_game = mode != "DM"
    ui.show(ui.element(document, "fragrow"), mode == "DM")
    ui.show(ui.element(document, "teamfragrow"), mode == "TDM")
    ui.show(ui.element(document, "capturerow"), mode == "CTF")
    ui.show(ui.element(document, "friendlyrow"), team_game)


def game_mode_pick(document, mode):
    if ui.is_enabled(ui.element(document, mode.lower())):
        pick_mode(document, mode)


def game_mode_confirm(document):
    mode = document.GetAttribute("mode")
    if mode not in MODES or not ui.is_enabled(ui.element(document, "ok")):
        return
    cgame = ui.cgame()
    cgame.SetGameMode(getattr(game.MODE, mode))
    cgame.timeLimit = ui.number(ui.element(document, "timelimit"), cgame.timeLimit, 0, 9999)
    cgame.dmFragLimit = ui.number(ui.element(document, "fraglimit"), cgame.dmFragLimit, 0, 99999)
    cgame.tdmFragLimit = ui.number(ui.element(document, "tdmfraglimit"), cgame.tdmFragLimit, 0, 99999)
    cgame.captureLimit = ui.number(ui.element(document, "capturelimit"), cgame.captureLimit, 0, 9999)
    cgame.friendlyFire = ui.checked(ui.element(document, "friendlyfire"))
    document.Close()
    ui.interface().ShowNextMenu()


# The hosted server's name, size, password and port.
def start_server_load(document):
    network = ui.network()
    name = network.serverName or ui.cgame().playerName + "'s Server"
    ui.set_value(ui.element(document, "servername"), name)
    ui.set_value(ui.element(document, "maxplayers"), network.maxPlayers)
    ui.set_value(ui.element(document, "password"), network.password)
    port = network.serverPort
    ui.set_value(ui.element(document, "port"), port if port > 0 else network.GetDefaultServerPort())


def start_server_confirm(document):
    network = ui.network()
    name = ui.value(ui.element(document, "servername")).strip()
    port = ui.number(ui.element(document, "port"), -1)
    if not name:
        ui.set_text(ui.element(document, "error"), "The server needs a name.")
        return
    if not 1 <= port <= 65535:
        ui.set_text(ui.element(document, "error"), "The port is a number from 1 to 65535.")
        return
    network.serverName = name
    network.maxPlayers = ui.number(ui.element(document, "maxplayers"), network.maxPlayers, 2, MAX_PLAYERS)
    network.password = ui.value(ui.element(document, "password"))
    network.serverPort = port
    document.Close()
    ui.interface().ShowNextMenu()
