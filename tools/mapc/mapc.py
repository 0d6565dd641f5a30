#!/usr/bin/python3.11
"""Map compiler: turns the text layouts of tools/mapc/layouts into the game's ".map" XML.

Layout format (one file per map, "#" starts a comment outside grids):

    map dm-example            the map's name (the file name of the .map)
    author Tarn               written into the map's Author attribute
    size 24 20                width (grid columns, world X) and height (grid rows, world Z)
    mirror x                  optional, "x" or "y", may be repeated: the grids give the first
                              half; the other half is the same turned half a turn about the
                              centre of the doubled grid (as the editor's mirror does), with
                              team colours swapped (red <-> blue) and every "swap" pair below
    turn 4                    optional, instead of mirror: the grids give the north-west
                              quarter of a square map; three quarter turns of it fill the rest
    swap Green Portal = Yellow Portal

    key                       one character per block type and rotation
      , = Ground Style 3
      r = Ramp Style 1 @1     "@r" is the rotation in quarter turns (0 when left out)
    end

    pass floor                a placement pass: exactly one row per grid row, one character
    ,,,,,,,,,,                per square; "." places nothing. Passes are applied in order,
    ...                       each one stacks its blocks on top of what is already there.
    pass extras full          a pass that covers the whole map even when the others give
                              only a part of a symmetric one; it is not copied

Rows run from y = 0 (the first line, world -Z, "north") downwards; columns from x = 0 (world
-X, "west") to the right. A block whose footprint covers several squares is drawn over its
whole footprint with its character; the compiler cuts each run of equal characters into
footprints (the top-left cell of every footprint comes first in reading order). Every
placement is checked against the editor's placement rules and changes the grid exactly as
the editor would (a FullyCovered block replaces the floor tiles under it; a turned copy of a
1 x 1 block whose rotation is blocked takes rotation 0, as after the editor's mirror).

The catalogue is the generated "blocks.cfg" (run/media/blocks/ of a build tree) with its
theme overrides; the game's built-in weapon and item types are added as the game adds them.
"cmake --build <build> --target maps_update" rewrites data/maps from the layouts.

Commands:
    mapc.py build  --catalogue blocks.cfg --out DIR layout.txt...   write DIR/<name>.map
    mapc.py check  --catalogue blocks.cfg --layouts DIR --maps DIR  the maps are up to date
                                                                    and follow the content rules
    mapc.py show   --catalogue blocks.cfg layout.txt                heights and walkability
"""

import argparse
import os
import sys
from collections import deque

VERSION_TEXT = "1.1.0"
TOLERANCE = 0.000001
SQUARE_SIZE = 10.0

# Flags of a block type.
SUPPORT, STACKABLE, WALKABLE, TEXTURE_BLOCK, TRANSPARENT, FOOTPRINT = 1, 2, 4, 8, 16, 32
UNIQUE, UNIQUE_ROTATABLE, FULLY_COVERED, TRIANGLE, WALK_THROUGH = 64, 128, 256, 512, 1024
FLAG_KEYS = {"Support": SUPPORT, "Stackable": STACKABLE, "Walkable": WALKABLE,
             "Transparent": TRANSPARENT, "Footprint": FOOTPRINT, "Unique": UNIQUE,
             "UniqueRotatable": UNIQUE_ROTATABLE, "FullyCovered": FULLY_COVERED,
             "Triangle": TRIANGLE, "WalkThrough": WALK_THROUGH}

# Directions: 0 -Z, 1 +Z, 2 -X, 3 +X, 4 (-X,-Z), 5 (+X,-Z), 6 (-X,+Z), 7 (+X,+Z).
OFFSETS = [(0, -1), (0, 1), (-1, 0), (1, 0), (-1, -1), (1, -1), (-1, 1), (1, 1)]
ROTATE_STEP = [2, 3, 1, 0, 6, 4, 7, 5]
OPPOSITE = [1, 0, 3, 2, 7, 6, 5, 4]
SPLIT_DIAGONAL = {4: (0, 2), 5: (0, 3), 6: (1, 2), 7: (1, 3)}

# The built-in weapon and item types the game adds to the catalogue by code.
BUILTIN_ITEMS = [
    ("Machine Gun", "mp5-right.mesh", 1), ("Shotgun", "shotgun.mesh", 2),
    ("Banana Cocktail", "coktail_banana.mesh", 3), ("Rocket Launcher", "rocket_launcher.mesh", 4),
    ("Shock Rifle", "shock_rifle.mesh", 5), ("Coco Flash", "coco_flash.mesh", 6),
    ("Small Health Pack", "health_pack_05.mesh", 7), ("Medium Health Pack", "health_pack_25.mesh", 8),
    ("Big Health Pack", "health_pack_50.mesh", 9), ("Mega Health Pack", "health_megapack.mesh", 10),
    ("Armored Vest", "armor_armor.mesh", 11), ("Helmet", "armor_helmet.mesh", 12),
    ("Armor Repair", "armor_shard.mesh", 13),
]
WEAPON_ITEMS = set(range(1, 7))

DM_SPAWN, RED_SPAWN, BLUE_SPAWN = "Player Spawn Deathmatch", "Player Spawn Red", "Player Spawn Blue"
RED_FLAG, BLUE_FLAG = "Flag Spawn Red", "Flag Spawn Blue"
HIGH_JUMP_PAD = "High Jump Pad"
JUMP_PAD_MESHES = ("jumppad_high.mesh", "jumppad_medium.mesh", "jumppad_long.mesh")
PORTAL_MESHES = ("portal.mesh", "portal_exit.mesh")
PORTAL_COLOURS = ["red", "blue", "green", "yellow", "orange", "cyan", "purple"]

# The built-in map cycle of the server configuration.
MAP_CYCLE = ["ctf-ruins", "ctf-mirror", "ctf-blender", "dm-tikra", "ctf-doom", "fun-tetris-solo",
             "ctf-rooms", "dm-positive", "dm-campgrounds", "fun-tetris-duel", "dm-maze-beginner",
             "dm-cornered", "dm-firstblood", "ctf-classic", "dm-ship", "dm-maze-intermediate",
             "ctf-rumble", "fun-banana", "ctf-monkeyday"]
MIN_SIZE, MAX_SIZE = 16, 40
LEVEL_STEP = 5.0          # two floors this far apart count as two height levels


class MapError(Exception):
    pass


def rotate_direction(d, r):
    for _ in range(r % 4):
        d = ROTATE_STEP[d]
    return d


def compute_edges(c4, c5, c6, c7):
    return [(c4 + c5) / 2, (c6 + c7) / 2, (c4 + c6) / 2, (c5 + c7) / 2, c4, c5, c6, c7]


def fmt_real(value):
    """A float as the engine's StringConverter writes it with precision 6."""
    text = "%g" % value
    return "0" if text == "-0" else text


# ---------------------------------------------------------------------------------------------
# Catalogue


class BlockType:
    def __init__(self):
        self.mesh = ""
        self.border = ""
        self.group = "Misc"
        self.material = ""
        self.width = 1
        self.height = 1
        self.levels = []
        self.blocked = set()
        self.flags = STACKABLE | WALKABLE
        self.item_id = 0

    def copy(self):
        other = BlockType()
        other.__dict__.update(self.__dict__)
        other.levels = [list(level) for level in self.levels]
        other.blocked = set(self.blocked)
        return other

    def has(self, flag):
        return bool(self.flags & flag)

    def level(self, index):
        if 0 <= index < len(self.levels):
            return self.levels[index]
        return [0.0] * 8


def read_config(path):
    """The engine's configuration-file syntax: {section: [(key, value)...]} in file order."""
    sections = {"": []}
    current = sections[""]
    with open(path, encoding="utf-8") as handle:
        for raw in handle:
            line = raw.strip()
            if not line or line[0] in "#@":
                continue
            if line[0] == "[" and line[-1] == "]":
                current = sections.setdefault(line[1:-1], [])
                continue
            cut = next((i for i, ch in enumerate(line) if ch in "\t:="), -1)
            if cut < 0:
                continue
            rest = cut
            while rest < len(line) and line[rest] in "\t:=":
                rest += 1
            current.append((line[:cut].strip(), line[rest:].strip()))
    return sections


def parse_bool(value):
    low = value.lower()
    return low.startswith(("true", "yes", "1", "on"))


def parse_int(value):
    digits = ""
    for i, ch in enumerate(value.strip()):
        if ch.isdigit() or (i == 0 and ch in "+-"):
            digits += ch
        else:
            break
    try:
        return int(digits)
    except ValueError:
        return 0


def is_number(text):
    try:
        float(text)
        return True
    except ValueError:
        return False


def parse_block_sections(sections, types):
    for name in sorted(sections):
        if name in ("", "Themes", "Borders"):
            continue
        block = types.get(name) or BlockType()
        texture = ""
        for key, value in sections[name]:
            if key == "Mesh":
                block.mesh = value
            elif key == "Texture":
                texture = value
            elif key == "Width":
                block.width = parse_int(value)
            elif key == "Height":
                block.height = parse_int(value)
            elif key in FLAG_KEYS:
                if parse_bool(value):
                    block.flags |= FLAG_KEYS[key]
                else:
                    block.flags &= ~FLAG_KEYS[key]
            elif key == "Border":
                block.border = value
            elif key == "Group":
                block.group = value
            elif key == "Material":
                block.material = value
            elif key == "BlockedRotations":
                for token in value.split():
                    if token in ("0", "90", "180", "270"):
                        block.blocked.add(int(token) // 90)
                if len(block.blocked) == 4:
                    block.blocked.discard(0)
            elif is_number(key):
                index = int(float(key))
                if index < 0:
                    continue
                while len(block.levels) <= index:
                    block.levels.append([0.0] * 8)
                tokens = value.split()
                if len(tokens) == 4 and all(is_number(t) for t in tokens):
                    block.levels[index] = compute_edges(*[float(t) for t in tokens])
                else:
                    block.levels[index] = [0.0] * 8
        if not block.mesh and texture:
            block.mesh = texture
            block.flags |= TEXTURE_BLOCK | SUPPORT
        if not block.mesh:
            types.pop(name, None)
        else:
            types[name] = block


class Catalogue:
    """The block catalogue as the game reads it from "blocks.cfg", seen through one theme."""

    DEFAULT_THEME = "Desert"

    def __init__(self, path):
        self.path = path
        sections = read_config(path)
        self.themes = {}
        for key, value in sections.get("Themes", []):
            self.themes[key] = (value.split() + [""])[0]
        self.global_types = {}
        parse_block_sections(sections, self.global_types)
        self.theme_types = {}
        base = os.path.dirname(path)
        for theme in sorted(self.themes):
            types = {name: block.copy() for name, block in self.global_types.items()}
            override = os.path.join(base, self.themes[theme], os.path.basename(path))
            if self.themes[theme] and os.path.isfile(override):
                parse_block_sections(read_config(override), types)
            self.theme_types[theme] = types
        for name, mesh, item_id in BUILTIN_ITEMS:
            block = BlockType()
            block.mesh = mesh
            block.item_id = item_id
            block.group = "Weapons" if item_id in WEAPON_ITEMS else "Items"
            block.blocked = {1, 2, 3}
            block.material = "None"
            self.global_types[name] = block
        self.theme = self.DEFAULT_THEME

    def names(self):
        names = set(self.global_types)
        for types in self.theme_types.values():
            names |= set(types)
        return names

    def get(self, name):
        types = self.theme_types.get(self.theme, {})
        if name in types:
            return types[name]
        return self.global_types.get(name)


# ---------------------------------------------------------------------------------------------
# Grid and placement rules


class Square:
    __slots__ = ("x", "y", "layers", "heights", "walkable")

    def __init__(self, x, y):
        self.x, self.y = x, y
        self.layers = []          # [type name, index, rotation], bottom first
        self.heights = [0.0] * 8
        self.walkable = True


def average(heights):
    total = 0.0
    for value in heights:
        total += value
    return total * 0.125


def max_level(heights):
    return max([0.0] + list(heights))


class Grid:
    def __init__(self, catalogue, width, height):
        self.catalogue = catalogue
        self.width, self.height = width, height
        self.squares = [Square(x, y) for y in range(height) for x in range(width)]

    def at(self, x, y):
        if 0 <= x < self.width and 0 <= y < self.height:
            return self.squares[x + y * self.width]
        return None

    def step(self, square, direction):
        dx, dy = OFFSETS[direction]
        return self.at(square.x + dx, square.y + dy)

    def block(self, name):
        block = self.catalogue.get(name)
        if block is None or not block.mesh:
            raise MapError("unknown block type %r" % name)
        return block

    def recompute(self, square):
        heights = [0.0] * 8
        square.walkable = True
        for name, index, _ in square.layers:
            block = self.catalogue.get(name) or BlockType()
            heights = [a + b for a, b in zip(heights, block.level(index))]
            square.walkable = block.has(WALKABLE)
        if square.layers:
            for _ in range(square.layers[-1][2] % 4):
                old = heights
                heights = [old[3], old[2], old[0], old[1], old[5], old[7], old[4], old[6]]
        square.heights = heights

    def footprint(self, origin, block, rotation):
        """The squares of a footprint (column outer, row inner) with their indices, None off grid."""
        along_a, along_b = rotate_direction(3, rotation), rotate_direction(1, rotation)
        cells = []
        for i in range(block.width):
            for j in range(block.height):
                ax, ay = OFFSETS[along_a]
                bx, by = OFFSETS[along_b]
                cells.append((self.at(origin.x + ax * i + bx * j, origin.y + ay * i + by * j),
                               j * block.width + i))
        return cells

    def why_not_placeable(self, origin, name, rotation):
        block = self.block(name)
        h0 = average(origin.heights)
        for cell, _ in self.footprint(origin, block, rotation):
            if cell is None:
                return "the footprint leaves the grid"
            if abs(average(cell.heights) - max_level(cell.heights)) > TOLERANCE:
                return "square (%d, %d) is not flat" % (cell.x, cell.y)
            if abs(average(cell.heights) - h0) > TOLERANCE:
                return "square (%d, %d) lies at another height" % (cell.x, cell.y)
            if not cell.layers:
                continue
            top_name, _, top_rotation = cell.layers[-1]
            under = self.block(top_name)
            where = "(%d, %d) on %s" % (cell.x, cell.y, top_name)
            if not block.has(STACKABLE):
                return "not stackable, square %s" % where
            if not under.has(SUPPORT):
                on_ramp = under.has(TRIANGLE) and (
                    (block.has(TEXTURE_BLOCK) and block.width == 1)
                    or (block.has(TRIANGLE) and rotation == top_rotation))
                if not on_ramp:
                    return "no support at %s" % where
            if block.has(TEXTURE_BLOCK) and under.has(TEXTURE_BLOCK) and not (
                    block.has(TRANSPARENT) and not under.has(TRANSPARENT)):
                return "a tile on a tile at %s" % where
            if block.has(UNIQUE) and any(layer[0] == name for layer in cell.layers):
                return "unique block twice at %s" % where
            if (block.has(UNIQUE_ROTATABLE) and not block.has(UNIQUE) and
                    any(layer[0] == name and layer[2] == rotation for layer in cell.layers)):
                return "unique block twice at %s" % where
        return None

    def add_block(self, origin, name, rotation):
        reason = self.why_not_placeable(origin, name, rotation)
        if reason:
            raise MapError("cannot place %s @%d at (%d, %d): %s"
                           % (name, rotation, origin.x, origin.y, reason))
        block = self.block(name)
        for cell, index in self.footprint(origin, block, rotation):
            if block.has(FULLY_COVERED) and not block.has(TRIANGLE):
                while cell.layers:
                    under = self.block(cell.layers[-1][0])
                    if not (under.has(TEXTURE_BLOCK) and under.width == 1 and under.height == 1):
                        break
                    cell.layers.pop()
            cell.layers.append([name, index, rotation])
            self.recompute(cell)

    # Walkability and path links ----------------------------------------------------------------

    def top_name(self, square):
        return square.layers[-1][0] if square.layers else ""

    def can_walk_to(self, square, direction):
        other = self.step(square, direction)
        if other is None or not other.walkable:
            return False
        if direction < 4:
            allowance = 1.0
            if square.layers and square.layers[-1][0] == HIGH_JUMP_PAD and \
                    direction == rotate_direction(0, square.layers[-1][2]):
                allowance = 41.0
            return other.heights[OPPOSITE[direction]] <= square.heights[direction] + allowance
        a, b = SPLIT_DIAGONAL[direction]
        side_a, side_b = self.step(square, a), self.step(square, b)
        return (self.can_walk_to(square, a) and self.can_walk_to(side_a, b)
                and self.can_walk_to(square, b) and self.can_walk_to(side_b, a))

    def links(self, square):
        result = []
        for direction in range(8):
            if self.step(square, direction) is not None and self.can_walk_to(square, direction):
                result.append(self.step(square, direction))
        return result


# ---------------------------------------------------------------------------------------------
# Layouts


class Layout:
    def __init__(self, path):
        self.path = path
        self.name = None
        self.author = "Tarn"
        self.width = self.height = None
        self.mirrors = []
        self.swaps = {}
        self.key = {}
        self.passes = []          # (pass name, rows)
        self.parse()

    def fail(self, line_no, message):
        raise MapError("%s:%d: %s" % (self.path, line_no, message))

    def grid_size(self):
        width, height = self.width, self.height
        for axis in self.mirrors:
            if axis == "turn":
                if width != height or width % 2:
                    raise MapError("%s: turn 4 needs a square map of even size" % self.path)
                width //= 2
                height //= 2
            elif axis == "x":
                if width % 2:
                    raise MapError("%s: mirror x needs an even width" % self.path)
                width //= 2
            else:
                if height % 2:
                    raise MapError("%s: mirror y needs an even height" % self.path)
                height //= 2
        return width, height

    def parse(self):
        with open(self.path, encoding="utf-8") as handle:
            lines = handle.read().split("\n")
        i = 0
        while i < len(lines):
            line_no = i + 1
            text = lines[i].split("#", 1)[0].strip()
            i += 1
            if not text:
                continue
            word, _, rest = text.partition(" ")
            rest = rest.strip()
            if word == "map":
                self.name = rest
            elif word == "author":
                self.author = rest
            elif word == "size":
                parts = rest.split()
                if len(parts) != 2 or not all(p.isdigit() for p in parts):
                    self.fail(line_no, "size needs a width and a height")
                self.width, self.height = int(parts[0]), int(parts[1])
            elif word == "mirror":
                if rest not in ("x", "y"):
                    self.fail(line_no, "mirror takes x or y")
                self.mirrors.append(rest)
            elif word == "turn":
                if rest != "4" or self.mirrors:
                    self.fail(line_no, "turn takes 4 and does not mix with mirror")
                self.mirrors.append("turn")
            elif word == "swap":
                left, sep, right = rest.partition("=")
                if not sep:
                    self.fail(line_no, "swap needs two type names joined by =")
                self.swaps[left.strip()] = right.strip()
                self.swaps[right.strip()] = left.strip()
            elif word == "key":
                while True:
                    if i >= len(lines):
                        self.fail(line_no, "key without end")
                    entry = lines[i].strip()
                    i += 1
                    if entry == "end":
                        break
                    rest = entry[1:].strip()
                    if not entry or not rest.startswith("="):
                        if entry and not entry.startswith("#"):
                            self.fail(i, "a key entry is: character = type name [@rotation]")
                        continue
                    char = entry[0]
                    spec = rest[1:].split("#", 1)[0].strip()
                    rotation = 0
                    if "@" in spec:
                        spec, _, rot = spec.rpartition("@")
                        if rot.strip() not in ("0", "1", "2", "3"):
                            self.fail(i, "rotation must be 0 to 3")
                        rotation = int(rot)
                    if char == "." or char in self.key:
                        self.fail(i, "character %r used twice or reserved" % char)
                    self.key[char] = (spec.strip(), rotation)
            elif word == "pass":
                if self.width is None:
                    self.fail(line_no, "size must come before the passes")
                full = rest.endswith(" full")
                if full:
                    rest = rest[:-5].strip()
                width, height = (self.width, self.height) if full else self.grid_size()
                rows = lines[i:i + height]
                if len(rows) < height:
                    self.fail(line_no, "pass %s needs %d rows" % (rest, height))
                for offset, row in enumerate(rows):
                    row = row.rstrip()
                    if len(row) != width:
                        self.fail(i + offset + 1, "row of %d characters, expected %d"
                                  % (len(row), width))
                    for ch in row:
                        if ch != "." and ch not in self.key:
                            self.fail(i + offset + 1, "character %r is not in the key" % ch)
                self.passes.append((rest, full, [row.rstrip() for row in rows]))
                i += height
            else:
                self.fail(line_no, "unknown directive %r" % word)
        if not self.name or self.width is None or not self.passes:
            raise MapError("%s: needs map, size and at least one pass" % self.path)
        drawn = {ch for _, _, rows in self.passes for row in rows for ch in row}
        unused = sorted(set(self.key) - drawn)
        if unused:
            raise MapError("%s: key characters never drawn: %s" % (self.path, " ".join(unused)))

    def placements(self, catalogue):
        """Per pass, the list of (type name, rotation, x, y) of the footprint origins."""
        result = []
        for pass_name, full, rows in self.passes:
            placed = self.footprints(catalogue, pass_name, rows)
            if not full:
                placed = self.replicate(placed)
            result.append((pass_name, placed))
        return result

    def footprints(self, catalogue, pass_name, rows):
        """Cuts the runs of equal characters of one pass into footprints."""
        width, height = len(rows[0]), len(rows)
        taken = [[False] * width for _ in range(height)]
        placed = []
        for y in range(height):
            for x in range(width):
                ch = rows[y][x]
                if ch == "." or taken[y][x]:
                    continue
                name, rotation = self.key[ch]
                block = catalogue.get(name)
                if block is None or not block.mesh:
                    raise MapError("%s: pass %s: unknown block type %r"
                                   % (self.path, pass_name, name))
                span_x, span_y = block.width, block.height
                if rotation % 2:
                    span_x, span_y = span_y, span_x
                for yy in range(y, y + span_y):
                    for xx in range(x, x + span_x):
                        if yy >= height or xx >= width or rows[yy][xx] != ch or taken[yy][xx]:
                            raise MapError("%s: pass %s: %s at (%d, %d) needs %d x %d squares"
                                           % (self.path, pass_name, name, x, y, span_x, span_y))
                        taken[yy][xx] = True
                # The footprint's origin is the corner its width and height axes start from.
                ox = x if rotation in (0, 1) else x + span_x - 1
                oy = y if rotation in (0, 3) else y + span_y - 1
                placed.append((name, rotation, ox, oy))
        return placed

    def replicate(self, placed):
        """Adds the turned copies of a part given for a symmetric map."""
        width, height = self.grid_size()
        for axis in self.mirrors:
            if axis == "turn":
                copies = list(placed)
                for _ in range(3):
                    placed = [(name, (rotation + 1) % 4, y, width * 2 - 1 - x)
                              for name, rotation, x, y in placed]
                    copies += placed
                return copies
            width, height = (width * 2, height) if axis == "x" else (width, height * 2)
            placed = placed + [(self.swap(name), (rotation + 2) % 4, width - 1 - x, height - 1 - y)
                               for name, rotation, x, y in placed]
        return placed

    def swap(self, name):
        if name in self.swaps:
            return self.swaps[name]
        for a, b in (("Red", "Blue"), ("Blue", "Red")):
            if name.startswith(a + " ") or name.endswith(" " + a):
                return name.replace(a, b, 1) if name.startswith(a) else name[:-len(a)] + b
        return name


def build_grid(layout, catalogue):
    grid = Grid(catalogue, layout.width, layout.height)
    for pass_name, placed in layout.placements(catalogue):
        for name, rotation, x, y in placed:
            block = grid.block(name)
            if rotation in block.blocked:
                if block.width == 1 and block.height == 1:
                    rotation = 0      # the editor's mirror resets blocked rotations of 1 x 1 blocks
                else:
                    raise MapError("%s: pass %s: %s may not take rotation %d"
                                   % (layout.path, pass_name, name, rotation))
            try:
                grid.add_block(grid.at(x, y), name, rotation)
            except MapError as error:
                raise MapError("%s: pass %s: %s" % (layout.path, pass_name, error))
    return grid


# ---------------------------------------------------------------------------------------------
# Map XML, byte for byte as the game's indenting writer prints it


def xml_attr(value):
    value = str(value)
    for a, b in (("&", "&amp;"), ("<", "&lt;"), (">", "&gt;"), ('"', "&quot;"), ("'", "&apos;")):
        value = value.replace(a, b)
    return '"%s"' % value


def write_map(grid, author):
    out = ['<?xml version="1.0" ?>',
           "<World Version=%s Author=%s>" % (xml_attr(VERSION_TEXT), xml_attr(author)),
           "    <Types>"]
    used = sorted({layer[0] for square in grid.squares for layer in square.layers})
    for name in used:
        block = grid.block(name)
        head = "        <Type Name=%s Height=\"%d\" Width=\"%d\" MeshName=%s Flags=\"%d\"" % (
            xml_attr(name), block.height, block.width, xml_attr(block.mesh), block.flags)
        if not block.levels:
            out.append(head + " />")
            continue
        out.append(head + ">")
        for level in block.levels:
            out.append("            <Levels Levels=%s />"
                       % xml_attr(" ".join(fmt_real(v) for v in level)))
        out.append("        </Type>")
    out.append("    </Types>" if used else "    <Types />")
    out.append('    <Squares Width="%d" Height="%d">' % (grid.width, grid.height))
    for square in grid.squares:
        if not square.layers:
            out.append("        <Square />")
            continue
        out.append("        <Square>")
        for name, index, rotation in square.layers:
            out.append('            <Layer TypeName=%s Rotation="%d" Index="%d" />'
                       % (xml_attr(name), rotation, index))
        out.append("        </Square>")
    out.append("    </Squares>")
    out.append("</World>")
    return "\n".join(out) + "\n"


# ---------------------------------------------------------------------------------------------
# Content rules


def reachable(grid, start, use_links):
    seen = {id(start)}
    queue = deque([start])
    while queue:
        square = queue.popleft()
        for other in use_links(square):
            if id(other) not in seen:
                seen.add(id(other))
                queue.append(other)
    return seen


def map_stats(grid):
    stats = {"dm": 0, "red": 0, "blue": 0, "flags": 0, "weapons": 0, "items": 0, "pads": 0,
             "portals": 0}
    for square in grid.squares:
        for name, index, _ in square.layers:
            if index != 0:
                continue
            block = grid.block(name)
            if name == DM_SPAWN:
                stats["dm"] += 1
            elif name == RED_SPAWN:
                stats["red"] += 1
            elif name == BLUE_SPAWN:
                stats["blue"] += 1
            elif name in (RED_FLAG, BLUE_FLAG):
                stats["flags"] += 1
            elif block.item_id in WEAPON_ITEMS:
                stats["weapons"] += 1
            elif block.item_id:
                stats["items"] += 1
            elif block.mesh in JUMP_PAD_MESHES:
                stats["pads"] += 1
            elif block.mesh in PORTAL_MESHES:
                stats["portals"] += 1
    return stats


def portal_colour(name):
    colour = 0
    for index, prefix in enumerate(PORTAL_COLOURS):
        if name.lower().startswith(prefix):
            colour = index
    return colour


def check_rules(name, grid):
    """The content rules of a cycle map; returns a list of problems."""
    problems = []
    used = {layer[0] for square in grid.squares for layer in square.layers}
    if not (MIN_SIZE <= grid.width <= MAX_SIZE and MIN_SIZE <= grid.height <= MAX_SIZE):
        problems.append("size %d x %d outside %d..%d" % (grid.width, grid.height, MIN_SIZE, MAX_SIZE))
    stats = map_stats(grid)
    if stats["dm"] < 2:
        problems.append("fewer than two deathmatch spawns")
    can_ctf = {RED_SPAWN, BLUE_SPAWN, RED_FLAG, BLUE_FLAG} <= used
    if name.startswith("ctf-"):
        if not can_ctf:
            problems.append("a ctf map needs both team spawns and both flag spawns")
        if stats["flags"] != 2:
            problems.append("a ctf map needs exactly one flag spawn per team")
    elif used & {RED_SPAWN, BLUE_SPAWN, RED_FLAG, BLUE_FLAG}:
        problems.append("team spawns or flags on a deathmatch map")
    if stats["weapons"] < 1 or stats["items"] < 1:
        problems.append("needs weapons and health or armour items")

    # Placement rules that the editor's palette keeps as well.
    for square in grid.squares:
        for layer_name, _, rotation in square.layers:
            if rotation in grid.block(layer_name).blocked:
                problems.append("%s at (%d, %d) has the blocked rotation %d"
                                % (layer_name, square.x, square.y, rotation))

    # Portals come in pairs of one colour.
    portals = {}
    for square in grid.squares:
        for layer_name, index, _ in square.layers:
            if index == 0 and grid.block(layer_name).mesh in PORTAL_MESHES:
                portals.setdefault(portal_colour(layer_name), []).append(layer_name)
    for colour, names in sorted(portals.items()):
        exits = sum(1 for n in names if grid.block(n).mesh == "portal_exit.mesh")
        if len(names) != 2 or exits > 1:
            problems.append("portals of colour %s are not one pair: %s"
                            % (PORTAL_COLOURS[colour], ", ".join(names)))

    # Spawns reach each other by walking (portal links left out).
    spawn_names = {DM_SPAWN, RED_SPAWN, BLUE_SPAWN, RED_FLAG, BLUE_FLAG}
    spawns = [s for s in grid.squares if grid.top_name(s) in spawn_names]
    buried = [s for s in grid.squares
              if any(layer[0] in spawn_names for layer in s.layers) and s not in spawns]
    for square in buried:
        problems.append("spawn at (%d, %d) is covered" % (square.x, square.y))
    if spawns:
        forward = reachable(grid, spawns[0], grid.links)
        reverse_links = {}
        for square in grid.squares:
            for other in grid.links(square):
                reverse_links.setdefault(id(other), []).append(square)
        backward = reachable(grid, spawns[0], lambda s: reverse_links.get(id(s), []))
        for square in spawns:
            if id(square) not in forward or id(square) not in backward:
                problems.append("spawn %s at (%d, %d) is cut off from (%d, %d)"
                                % (grid.top_name(square), square.x, square.y,
                                   spawns[0].x, spawns[0].y))

        # Two height levels joined by walkable ramps or stairs.
        region = [s for s in grid.squares if id(s) in forward and id(s) in backward]
        levels = {round(average(s.heights), 3) for s in region
                  if abs(average(s.heights) - max_level(s.heights)) <= TOLERANCE}
        ramps = [s for s in region if abs(average(s.heights) - max_level(s.heights)) > TOLERANCE]
        if not levels or max(levels) - min(levels) < LEVEL_STEP or not ramps:
            problems.append("no second height level joined by walkable ramps or stairs")
    return problems


# ---------------------------------------------------------------------------------------------
# Commands


def load_layouts(paths):
    layouts = [Layout(path) for path in paths]
    names = [layout.name for layout in layouts]
    if len(set(names)) != len(names):
        raise MapError("two layouts share a map name")
    return layouts


def layout_files(directory):
    return sorted(os.path.join(directory, f) for f in os.listdir(directory) if f.endswith(".txt"))


def command_build(args):
    catalogue = Catalogue(args.catalogue)
    for layout in load_layouts(args.layouts):
        grid = build_grid(layout, catalogue)
        with open(os.path.join(args.out, layout.name + ".map"), "w", encoding="utf-8",
                  newline="\n") as handle:
            handle.write(write_map(grid, layout.author))
    return 0


# Exit code of a check that could not run because the catalogue has not been generated.
SKIPPED = 77


def command_check(args):
    if not os.path.isfile(args.catalogue):
        print("mapc: no catalogue at %s yet; nothing checked" % args.catalogue)
        return SKIPPED
    catalogue = Catalogue(args.catalogue)
    layouts = load_layouts(layout_files(args.layouts))
    failures = []
    by_name = {layout.name: layout for layout in layouts}
    missing = [name for name in MAP_CYCLE if name not in by_name]
    if missing:
        failures.append("no layout for: " + ", ".join(missing))
    used = set()
    print("%-22s %7s %4s %4s %4s %5s %7s %5s %4s %7s" % (
        "map", "size", "dm", "red", "blue", "flags", "weapons", "items", "pads", "portals"))
    for layout in layouts:
        try:
            # Every theme may override the catalogue, so the rules are checked in each one.
            grids = {}
            for theme in sorted(set(catalogue.themes) | {Catalogue.DEFAULT_THEME}):
                catalogue.theme = theme
                grids[theme] = build_grid(layout, catalogue)
            grid = grids[Catalogue.DEFAULT_THEME]
        except MapError as error:
            failures.append(str(error))
            continue
        finally:
            catalogue.theme = Catalogue.DEFAULT_THEME
        used |= {layer[0] for square in grid.squares for layer in square.layers}
        text = write_map(grid, layout.author)
        target = os.path.join(args.maps, layout.name + ".map")
        try:
            with open(target, encoding="utf-8", newline="") as handle:
                if handle.read() != text:
                    failures.append("%s is out of date: run mapc.py build" % target)
        except OSError:
            failures.append("%s is missing" % target)
        for theme, theme_grid in sorted(grids.items()):
            for problem in check_rules(layout.name, theme_grid):
                failures.append("%s (theme %s): %s" % (layout.name, theme, problem))
        stats = map_stats(grid)
        print("%-22s %7s %4d %4d %4d %5d %7d %5d %4d %7d" % (
            layout.name, "%dx%d" % (grid.width, grid.height), stats["dm"], stats["red"],
            stats["blue"], stats["flags"], stats["weapons"], stats["items"], stats["pads"],
            stats["portals"]))
    unused = sorted(catalogue.names() - used)
    if unused:
        failures.append("catalogue types no map uses: " + ", ".join(unused))
    for failure in failures:
        print("FAIL: " + failure)
    print("%d maps checked, %d problems" % (len(layouts), len(failures)))
    return 1 if failures else 0


def command_show(args):
    catalogue = Catalogue(args.catalogue)
    for layout in load_layouts(args.layouts):
        grid = build_grid(layout, catalogue)
        print("%s %d x %d: surface height / 10 (# not walkable, / slope)" % (
            layout.name, grid.width, grid.height))
        spawn = next((s for s in grid.squares if grid.top_name(s) == DM_SPAWN), None)
        seen = reachable(grid, spawn, grid.links) if spawn else set()
        for y in range(grid.height):
            row = ""
            for x in range(grid.width):
                square = grid.at(x, y)
                if not square.walkable:
                    row += "#"
                elif abs(average(square.heights) - max_level(square.heights)) > TOLERANCE:
                    row += "/"
                else:
                    row += "%d" % min(9, int(average(square.heights) / 10 + 0.5))
                row += " " if id(square) in seen else "!"
            print(row)
        for problem in check_rules(layout.name, grid):
            print("problem: " + problem)
        print(map_stats(grid))
    return 0


def main(argv):
    parser = argparse.ArgumentParser(description="Compiles map layouts into map files.")
    sub = parser.add_subparsers(dest="command", required=True)
    build = sub.add_parser("build")
    build.add_argument("--catalogue", required=True)
    build.add_argument("--out", required=True)
    build.add_argument("layouts", nargs="+")
    check = sub.add_parser("check")
    check.add_argument("--catalogue", required=True)
    check.add_argument("--layouts", required=True)
    check.add_argument("--maps", required=True)
    show = sub.add_parser("show")
    show.add_argument("--catalogue", required=True)
    show.add_argument("layouts", nargs="+")
    args = parser.parse_args(argv)
    try:
        return {"build": command_build, "check": command_check, "show": command_show}[
            args.command](args)
    except (MapError, OSError) as error:
        print("mapc: %s" % error, file=sys.stderr)
        return 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
