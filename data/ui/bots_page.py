"""Bots: add one of a team and skill, or remove one from the list."""
import game

import ui

BOT_ROW = '<div class="bot"><span class="name"></span><span class="team"></span>' \
          '<button class="remove">Remove</button></div>'
TEAM_NAMES = {"BLUE": "Blue", "RED": "Red"}


def bots_load(document):
    ui.show(ui.element(document, "teamrow"), ui.cgame().GetGameMode().TeamGame())
    ui.set_value(ui.element(document, "team"), "AUTO")
    ui.set_value(ui.element(document, "skill"), "MEDIUM")
    refresh(document)


def bots():
    """(name, team name) of every bot."""
    result = []
    for holder in ui.cgame().GetBots():
        try:
            bot = holder.get()
        except RuntimeError:
            continue   # removed since the list was taken
        result.append((bot.name, TEAM_NAMES.get(bot.team.name, "")))
    return result


def refresh(document):
    botlist = ui.element(document, "botlist")
    entries = bots()
    if not entries:
        botlist.inner_rml = '<div class="empty">No bots in this game.</div>'
        return
    rows = ui.fill_rows(botlist, len(entries), BOT_ROW)
    for row, (name, team) in zip(rows, entries):
        ui.set_text(ui.find_in(row, "name"), name)
        ui.set_text(ui.find_in(row, "team"), team)
        ui.find_in(row, "remove").SetAttribute("bot", name)


def bots_changed(document):
    # Several changes in one frame make one refresh.
    ui.later("addbot", refresh)


def add_bot(document):
    cgame = ui.cgame()
    team_choice = ui.value(ui.element(document, "team"))
    if cgame.GetGameMode().TeamGame() and team_choice in TEAM_NAMES:
        team = getattr(game.TEAM, team_choice)
    else:
        team = cgame.AutoSelectTeam()
    skill = getattr(game.SKILL, ui.value(ui.element(document, "skill")) or "MEDIUM", game.SKILL.MEDIUM)
    cgame.AddBot(team, skill)


def botlist_click(document, event):
    target = ui.event_element(event, "bot")
    if target is not None:
        ui.cgame().RemoveBot(target.GetAttribute("bot"))
