"""The map editor's panels over the map (toolbar, block palette, status line) and its two
dialogs, save and properties."""
import re

import game

import ui

BLOCK_ROW = '<div class="entry"></div>'
MAX_GRID = 256
MAP_NAME = re.compile(r"^[A-Za-z0-9_-]{1,48}$")


# The editor document covers the screen; where no panel is hit, the pointer is over the map.
def editor_mousemove(event):
    over_map = True
    current = event.target_element
    while current is not None:
        if current.IsClassSet("panel"):
            over_map = False
            break
        current = current.parent_node
    host = ui.host()
    if host.mouseOverMap != over_map:
        host.mouseOverMap = over_map


def editor_load(document):
    fill_palette(document)
    refresh_status(document)


def fill_palette(document):
    """Themes, block groups and the blocks of the chosen group from the catalogue."""
    world = ui.world()
    themes = sorted(entry.key() for entry in world.GetThemes())
    ui.select_options(ui.element(document, "theme"), [(name, name) for name in themes],
                      world.GetSelectedThemeName())
    groups_select = ui.element(document, "groups")
    chosen = ui.value(groups_select)
    groups = list(world.GetBlockGroups())
    ui.select_options(groups_select, [(name, name) for name in groups])
    if groups:
        ui.set_value(groups_select, chosen if chosen in groups else groups[0])
    fill_blocks(document)


def fill_blocks(document):
    group = ui.value(ui.element(document, "groups"))
    names = sorted(entry.key() for entry in ui.world().GetBlockTypes() if entry.data().group == group)
    blocks = ui.element(document, "blocks")
    if not names:
        blocks.inner_rml = '<div class="empty">No blocks in this group.</div>'
        return
    picked = document.GetAttribute("picked-block")
    for row, name in zip(ui.fill_rows(blocks, len(names), BLOCK_ROW), names):
        ui.set_text(row, name)
        row.SetAttribute("block", name)
        row.SetClass("selected", name == picked)


def group_changed(document):
    fill_blocks(document)


def block_picked(document, event):
    row = ui.event_element(event, "block")
    if row is None:
        return
    name = row.GetAttribute("block")
    ui.cgame().SetSelectedBlockType(name)
    document.SetAttribute("picked-block", name)
    fill_blocks(document)


def theme_changed(document, select):
    name = ui.value(select)
    if name and name != ui.world().GetSelectedThemeName():
        ui.world().SetTheme(name)
    editor_changed(document)


# The status line: map, size, blocks and triangles, refreshed once per frame at most.
def refresh_status(document):
    world = ui.world()
    text = "%s  \u2022  %d x %d  \u2022  %d blocks  \u2022  %d triangles" % (
        world.GetCurrentMapName(), world.GetWidth(), world.GetHeight(), world.numBlocks, world.numTriangles)
    ui.set_text(ui.element(document, "status"), text)


def refresh_palette(document):
    fill_palette(document)
    refresh_status(document)


def editor_changed(document):
    ui.later("editmode", refresh_status)


def blocks_changed(document):
    # The catalogue or the theme changed: a burst of notices makes one refresh.
    ui.later("editmode", refresh_palette)


# Save.
def save_map_load(document):
    name = ui.world().GetCurrentMapName()
    ui.set_value(ui.element(document, "mapname"), "" if name == "unnamed" else name)
    ui.element(document, "mapname").Focus()


def save_map_confirm(document):
    name = ui.value(ui.element(document, "mapname")).strip()
    if not MAP_NAME.match(name):
        ui.set_text(ui.element(document, "error"), "Name the map with letters, digits, \"-\" and \"_\".")
        return
    if not ui.world().SaveMapToFile(name):
        ui.set_text(ui.element(document, "error"), 'The map "%s" could not be saved.' % name)
        return
    document.Close()
    ui.later("editmode", refresh_status)


# Properties: author, size and a shift of every block.
def properties_load(document):
    world = ui.world()
    author = ""
    current = world.GetCurrentMapName()
    if current in list(world.GetMapList()):
        author = world.GetMapDetails(current).author
    ui.set_value(ui.element(document, "author"), author or ui.cgame().playerName)
    ui.set_value(ui.element(document, "width"), world.GetWidth())
    ui.set_value(ui.element(document, "height"), world.GetHeight())
    ui.set_value(ui.element(document, "shiftx"), 0)
    ui.set_value(ui.element(document, "shifty"), 0)


def properties_confirm(document):
    world = ui.world()
    width = ui.number(ui.element(document, "width"), -1)
    height = ui.number(ui.element(document, "height"), -1)
    dx = ui.number(ui.element(document, "shiftx"), 0, -MAX_GRID, MAX_GRID)
    dy = ui.number(ui.element(document, "shifty"), 0, -MAX_GRID, MAX_GRID)
    if not (1 <= width <= MAX_GRID and 1 <= height <= MAX_GRID):
        ui.set_text(ui.element(document, "error"), "Width and height run from 1 to %d." % MAX_GRID)
        return
    if (width, height, dx, dy) != (world.GetWidth(), world.GetHeight(), 0, 0):
        if not world.ResizeGrid(width, height, dx, dy):
            ui.set_text(ui.element(document, "error"), "Blocks would fall off the map: move them first.")
            return
    world.SetAuthor(ui.value(ui.element(document, "author")).strip())
    document.Close()
    ui.later("editmode", refresh_status)
