"""The splash screen, the in-game menu and the team choice."""
import game

import ui


def splash_load(document):
    ui.set_text(ui.element(document, "version"), "Version " + ui.cgame().GetVersion())
    ui.set_text(ui.element(document, "player"), "Playing as " + ui.cgame().playerName)


def main_menu_load(document):
    """Shows the entries that make sense in this state, role and mode."""
    state = ui.state()
    network = ui.network()
    client = network.IsClient()
    playing = state == game.STATE.PLAY
    editing = state == game.STATE.EDIT
    team_game = playing and ui.cgame().GetGameMode().TeamGame()
    shown = {
        "resume": playing or editing,
        "team": team_game,
        "bots": playing and not client,
        "gamemode": playing and not client,
        "map": playing and not client,
        "testmap": editing,
        "settings": True,
        "leave": playing or editing,
        "quit": True,
    }
    for element_id, visible in shown.items():
        ui.show(ui.element(document, element_id), visible)
    if client:
        where = "Connected to " + network.serverName
    elif network.IsServer():
        where = "Hosting " + network.serverName
    elif editing:
        where = "Editing " + ui.world().GetCurrentMapName()
    else:
        where = ui.world().GetCurrentMapName()
    ui.set_text(ui.element(document, "where"), where)


def main_menu_open(document, name):
    """Swaps the menu for one of its dialogs."""
    document.Close()
    ui.open(name)


def leave():
    """Back to the splash screen; a connection or a hosted game ends first."""
    network = ui.network()
    if network.IsConnected() or network.IsServer():
        network.Disconnect()
    ui.cgame().SetGameState(game.STATE.MAIN_MENU)


def select_team_load(document):
    # Only the teams the mode plays can be chosen.
    team_game = ui.cgame().GetGameMode().TeamGame()
    for element_id in ("blue", "red", "auto"):
        ui.enable(ui.element(document, element_id), team_game)


def join_team(document, which):
    if not ui.is_enabled(ui.element(document, which.lower())):
        return
    document.Close()
    cgame = ui.cgame()
    team = cgame.AutoSelectTeam() if which == "AUTO" else getattr(game.TEAM, which)
    cgame.ChangeTeam(team)
