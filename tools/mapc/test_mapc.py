#!/usr/bin/python3.11
"""Tests of the map compiler's reading of the catalogue, its placement and walking rules,
its symmetry copies and its XML writer."""

import os
import tempfile
import textwrap
import unittest

import mapc

CATALOGUE = """\
[Themes]
Desert\tdesert floor.png walls.png border.png
[Tile]
Texture=tile.png
[Glass]
Texture=glass.png
Transparent=1
[Cube]
Mesh=cube.mesh
Support=1
FullyCovered=1
0=10 10 10 10
[Step]
Mesh=step.mesh
Support=1
0=1.5 1.5 1.5 1.5
[Ramp]
Mesh=ramp.mesh
Triangle=1
FullyCovered=1
0=0 0 10 10
[Long]
Mesh=long.mesh
Width=2
Support=1
0=10 10 10 10
1=10 10 10 10
[Wall]
Mesh=wall.mesh
Walkable=0
[High Jump Pad]
Mesh=jumppad_high.mesh
[Player Spawn Deathmatch]
Mesh=dmspawn.mesh
[Player Spawn Red]
Mesh=player_spawn_red.mesh
[Player Spawn Blue]
Mesh=player_spawn_blue.mesh
[Flag Spawn Red]
Mesh=flag_spawn_red.mesh
[Flag Spawn Blue]
Mesh=flag_spawn_blue.mesh
[Green Portal]
Mesh=portal.mesh
[Green Portal Exit]
Mesh=portal_exit.mesh
[Odd]
Mesh=odd.mesh
BlockedRotations=90 180 270 0
2=0 10
[Nothing]
Width=3
"""

THEME_OVERRIDE = """\
[Cube]
Walkable=0
"""


class Fixture(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        path = os.path.join(self.tmp.name, "blocks.cfg")
        with open(path, "w") as handle:
            handle.write(CATALOGUE)
        os.mkdir(os.path.join(self.tmp.name, "desert"))
        with open(os.path.join(self.tmp.name, "desert", "blocks.cfg"), "w") as handle:
            handle.write(THEME_OVERRIDE)
        self.catalogue = mapc.Catalogue(path)

    def tearDown(self):
        self.tmp.cleanup()

    def grid(self, width=4, height=3):
        return mapc.Grid(self.catalogue, width, height)

    def layout(self, text):
        path = os.path.join(self.tmp.name, "layout.txt")
        with open(path, "w") as handle:
            handle.write(textwrap.dedent(text))
        return mapc.Layout(path)


class CatalogueTest(Fixture):
    def test_sections_become_types_as_the_game_reads_them(self):
        tile = self.catalogue.get("Tile")
        self.assertEqual(tile.flags & (mapc.TEXTURE_BLOCK | mapc.SUPPORT),
                         mapc.TEXTURE_BLOCK | mapc.SUPPORT)
        self.assertEqual(tile.mesh, "tile.png")
        self.assertTrue(self.catalogue.get("Glass").has(mapc.TRANSPARENT))
        self.assertIsNone(self.catalogue.get("Nothing"), "a section without mesh is dropped")
        odd = self.catalogue.get("Odd")
        self.assertEqual(odd.blocked, {1, 2, 3}, "all four blocked keeps rotation 0 free")
        self.assertEqual(odd.levels[2], [0.0] * 8, "a level of two values reads as zeros")
        self.assertEqual(self.catalogue.get("Ramp").level(0), [0, 10, 5, 5, 0, 0, 10, 10])
        self.assertEqual(self.catalogue.get("Machine Gun").item_id, 1)
        self.assertEqual(self.catalogue.get("Armor Repair").blocked, {1, 2, 3})

    def test_theme_override_stays_in_its_theme(self):
        self.assertFalse(self.catalogue.get("Cube").has(mapc.WALKABLE))
        self.assertTrue(self.catalogue.global_types["Cube"].has(mapc.WALKABLE))


class GridTest(Fixture):
    def test_ramp_heights_turn_with_the_top_rotation(self):
        cases = [(0, [0, 10, 5, 5, 0, 0, 10, 10]), (1, [5, 5, 0, 10, 0, 10, 0, 10]),
                 (2, [10, 0, 5, 5, 10, 10, 0, 0]), (3, [5, 5, 10, 0, 10, 0, 10, 0])]
        for rotation, heights in cases:
            grid = self.grid()
            grid.add_block(grid.at(1, 1), "Ramp", rotation)
            self.assertEqual(grid.at(1, 1).heights, heights, "rotation %d" % rotation)

    def test_two_square_block_covers_its_footprint_at_every_rotation(self):
        cases = [(0, (1, 1), (2, 1)), (1, (1, 1), (1, 0)), (2, (1, 1), (0, 1)), (3, (1, 1), (1, 2))]
        for rotation, origin, second in cases:
            grid = self.grid()
            grid.add_block(grid.at(*origin), "Long", rotation)
            self.assertEqual(grid.at(*second).layers, [["Long", 1, rotation]])
            self.assertEqual(sum(len(s.layers) for s in grid.squares), 2)
        grid = self.grid()
        with self.assertRaises(mapc.MapError):
            grid.add_block(grid.at(3, 0), "Long", 0)

    def test_placement_rules(self):
        grid = self.grid()
        grid.add_block(grid.at(0, 0), "Tile", 0)
        grid.add_block(grid.at(0, 0), "Glass", 0)
        grid.add_block(grid.at(1, 0), "Ramp", 0)
        grid.add_block(grid.at(2, 0), "Wall", 0)
        refused = [((0, 0), "Tile", "a tile on a tile"),
                   ((1, 0), "Cube", "not flat"),
                   ((2, 0), "Cube", "no support")]
        for (x, y), name, reason in refused:
            self.assertIn(reason, grid.why_not_placeable(grid.at(x, y), name, 0))
        grid.add_block(grid.at(3, 1), "Cube", 0)
        self.assertIn("another height", grid.why_not_placeable(grid.at(2, 1), "Long", 0))

    def test_fully_covered_block_replaces_floor_tiles(self):
        grid = self.grid()
        grid.add_block(grid.at(0, 0), "Tile", 0)
        grid.add_block(grid.at(0, 0), "Cube", 0)
        self.assertEqual(grid.at(0, 0).layers, [["Cube", 0, 0]])
        grid.add_block(grid.at(1, 0), "Tile", 0)
        grid.add_block(grid.at(1, 0), "Ramp", 0)
        self.assertEqual([l[0] for l in grid.at(1, 0).layers], ["Tile", "Ramp"])

    def test_walking_steps_pads_and_diagonals(self):
        self.catalogue.theme = ""          # the global catalogue, where cubes are walkable
        grid = self.grid(3, 3)
        grid.add_block(grid.at(1, 0), "Step", 0)
        self.assertFalse(grid.can_walk_to(grid.at(0, 0), 3), "a step of 1.5 is too high")
        self.assertTrue(grid.can_walk_to(grid.at(1, 0), 2), "stepping down is free")
        self.assertFalse(grid.can_walk_to(grid.at(0, 1), 5), "the diagonal needs both sides")
        grid.add_block(grid.at(1, 2), "High Jump Pad", 1)
        grid.add_block(grid.at(0, 2), "Cube", 0)
        grid.add_block(grid.at(0, 2), "Cube", 0)
        grid.add_block(grid.at(2, 2), "Cube", 0)
        self.assertTrue(grid.can_walk_to(grid.at(1, 2), 2), "the pad of rotation 1 throws west")
        self.assertFalse(grid.can_walk_to(grid.at(1, 2), 3))
        grid.add_block(grid.at(2, 1), "Wall", 0)
        self.assertFalse(grid.can_walk_to(grid.at(1, 1), 3), "a wall is not walkable")


class LayoutTest(Fixture):
    def test_turned_copies_keep_ramps_rising_towards_the_centre(self):
        layout = self.layout("""\
            map t
            size 4 4
            turn 4
            key
              v = Ramp @0
            end
            pass a
            ..
            .v
            """)
        grid = mapc.build_grid(layout, self.catalogue)
        centre = [(1, 1, 1), (1, 2, 3), (2, 2, 0), (2, 1, 2)]
        for x, y, direction in centre:
            square = grid.at(x, y)
            self.assertEqual(square.heights[direction], 10, "(%d, %d)" % (x, y))

    def test_mirror_swaps_team_names_and_turns_blocks(self):
        layout = self.layout("""\
            map m
            size 4 2
            mirror x
            swap Tile = Glass
            key
              r = Red Thing @1
              t = Tile
            end
            pass a
            r.
            .t
            """)
        self.assertEqual(layout.swap("Player Spawn Red"), "Player Spawn Blue")
        self.assertEqual(layout.swap("Red Portal Exit"), "Blue Portal Exit")
        self.assertEqual(layout.swap("Glass"), "Tile")
        placed = layout.replicate([("Long", 1, 0, 0)])
        self.assertEqual(placed[1], ("Long", 3, 3, 1))

    def test_footprints_need_whole_runs(self):
        layout = self.layout("""\
            map f
            size 3 2
            key
              L = Long @1
              l = Long @0
            end
            pass a
            ..L
            ll.
            """)
        with self.assertRaises(mapc.MapError):
            layout.placements(self.catalogue)

    def test_key_entries_must_be_drawn(self):
        with self.assertRaises(mapc.MapError):
            self.layout("""\
                map k
                size 1 1
                key
                  t = Tile
                  c = Cube
                end
                pass a
                t
                """)


class RulesTest(Fixture):
    def arena(self, size=16, ramp=True, extra=()):
        """A small deathmatch arena: a raised square reached by a ramp, two spawns, two items."""
        self.catalogue.theme = ""
        grid = self.grid(size, size)
        grid.add_block(grid.at(5, 5), "Cube", 0)
        if ramp:
            grid.add_block(grid.at(5, 6), "Ramp", 2)
        for name, x, y in [("Machine Gun", 0, 0), ("Small Health Pack", 1, 0),
                           ("Player Spawn Deathmatch", 2, 2), ("Player Spawn Deathmatch", 10, 10)]:
            grid.add_block(grid.at(x, y), name, 0)
        for name, x, y in extra:
            grid.add_block(grid.at(x, y), name, 0)
        return grid

    def test_content_rules(self):
        teams = [("Player Spawn Red", 3, 3), ("Player Spawn Blue", 12, 12),
                 ("Flag Spawn Red", 3, 12), ("Flag Spawn Blue", 12, 3)]
        walls = [("Wall", 9, 9), ("Wall", 10, 9), ("Wall", 11, 9), ("Wall", 9, 10), ("Wall", 11, 10),
                 ("Wall", 9, 11), ("Wall", 10, 11), ("Wall", 11, 11)]
        portals = [("Green Portal", 0, 14), ("Green Portal", 2, 14), ("Green Portal Exit", 4, 14)]
        cases = [
            ("dm-fine", self.arena(), None),
            ("ctf-fine", self.arena(extra=teams), None),
            ("ctf-no-teams", self.arena(), "both team spawns"),
            ("dm-with-flags", self.arena(extra=teams), "on a deathmatch map"),
            ("dm-small", self.arena(size=15), "outside 16..40"),
            ("dm-walled", self.arena(extra=walls), "cut off"),
            ("dm-flat", self.arena(ramp=False), "second height level"),
            ("dm-portals", self.arena(extra=portals), "not one pair"),
        ]
        for name, grid, expected in cases:
            problems = mapc.check_rules(name, grid)
            if expected is None:
                self.assertEqual(problems, [], name)
            else:
                self.assertTrue(any(expected in p for p in problems), "%s: %s" % (name, problems))


class WriterTest(Fixture):
    def test_map_text_matches_the_games_indenting_writer(self):
        grid = self.grid(2, 1)
        grid.add_block(grid.at(1, 0), "Ramp", 1)
        expected = textwrap.dedent("""\
            <?xml version="1.0" ?>
            <World Version="1.1.0" Author="A &amp; B">
                <Types>
                    <Type Name="Ramp" Height="1" Width="1" MeshName="ramp.mesh" Flags="774">
                        <Levels Levels="0 10 5 5 0 0 10 10" />
                    </Type>
                </Types>
                <Squares Width="2" Height="1">
                    <Square />
                    <Square>
                        <Layer TypeName="Ramp" Rotation="1" Index="0" />
                    </Square>
                </Squares>
            </World>
            """)
        self.assertEqual(mapc.write_map(grid, "A & B"), expected)
        self.assertIn("    <Types />\n", mapc.write_map(self.grid(1, 1), "x"))


if __name__ == "__main__":
    unittest.main()
