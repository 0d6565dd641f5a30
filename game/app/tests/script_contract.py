# The module "game" as the menus' scripts meet it, run inside a headless game object.
# The game object was prepared before this file runs: a 10 x 10 grid, a private maps
# directory, the player name "Jos\xe9" (not UTF-8) and the console line "seen by Jos\xe9".
import re
import unittest

import game

ORDER = [
    "GetAvailableRenderers",
    "TEAM", "MODE", "STATE", "SHADOW", "SKILL", "ACTION", "SERVER_TYPE",
    "MAP_DETAILS", "SERVER", "THEME", "BLOCK_TYPE",
    "CGame", "CGameMode", "CNetwork", "CRocketInterface", "CUserInterface", "CWorld", "CSound",
    "CInput", "CPlayer", "CPlayerBot", "CPlayerBotSharedPtr", "CMasterClient", "CLANFinder",
    "CServersDataSource", "CMiniMap", "CCompositorEffects", "Root", "RenderSystem", "ConfigOption",
    "ResourceGroupManager", "ColourValue",
    "StringVector", "BotVector", "RenderSystemList", "ConfigOptionMap", "IntStringMap",
    "StringThemeMap", "StringBlockTypeMap",
]

CGAME_ORDER = [
    "getSingleton", "SetGameMode", "ChangeTeam", "AutoSelectTeam", "AddBot", "RemoveBot",
    "playerName", "DeleteEntities", "shadowType", "playerColor", "renderBotAim", "noBlood",
    "GetGameState", "SetGameState", "Quit", "GetGameMode", "SetMap", "CreateLightMaps",
    "GetVersion", "UndoBlockOperation", "RedoBlockOperation", "SetSelectedBlockType",
    "GetBots", "showFPS", "autoSwitch", "showNames", "maxDecals", "timeLimit", "captureLimit",
    "dmFragLimit", "tdmFragLimit", "friendlyFire",
]

NAME = "Jos\udce9"   # the byte 0xE9 through surrogateescape


def console():
    return game.CUserInterface.getSingleton()


def typed(line):
    """The console lines one typed line adds."""
    before = len(console().GetConsoleText())
    console().ParseConsoleInput(line)
    text = console().GetConsoleText()
    return list(text[before:]) if len(text) > before else []


class Module(unittest.TestCase):
    def test_enumerations_keep_their_values_to_themselves(self):
        self.assertEqual(int(game.TEAM.RED), 2)
        self.assertFalse(hasattr(game, "RED"))
        cases = [(game.TEAM.NONE, 0), (game.TEAM.BLUE, 1), (game.TEAM.NEUTRAL, 3),
                 (game.MODE.CTF, 0), (game.MODE.DM, 1), (game.MODE.TDM, 2),
                 (game.STATE.PLAY, 0), (game.STATE.EDIT, 1), (game.STATE.MAIN_MENU, 2),
                 (game.SHADOW.NONE, 0), (game.SHADOW.STATIC, 1), (game.SHADOW.DYNAMIC, 2),
                 (game.SKILL.STATIC, 0), (game.SKILL.MEDIUM, 2), (game.SKILL.INSTANT, 4),
                 (game.ACTION.NUM, 22), (game.SERVER_TYPE.INTERNET, 0), (game.SERVER_TYPE.LAN, 1)]
        for value, number in cases:
            with self.subTest(value=value):
                self.assertEqual(int(value), number)

    def test_attributes_come_in_registration_order(self):
        names = [name for name in vars(game) if name in ORDER]
        self.assertEqual(names, ORDER)
        members = [name for name in vars(game.CGame) if name in CGAME_ORDER]
        self.assertEqual(members, CGAME_ORDER)

    def test_records_construct_without_arguments(self):
        for record in (game.MAP_DETAILS, game.SERVER, game.THEME, game.BLOCK_TYPE, game.ConfigOption):
            with self.subTest(record=record.__name__):
                record()
        server = game.SERVER()
        self.assertEqual((server.address, server.numPlayers, server.needsPassword), ("", 0, False))
        details = game.MAP_DETAILS()
        details.width, details.height, details.author = 30, 30, NAME
        self.assertEqual((details.GetSize(), details.author), ("Large", NAME))

    def test_colour_takes_zero_to_four_floats(self):
        cases = [((), (1, 1, 1, 1)), ((0.5,), (0.5, 1, 1, 1)), ((0.5, 0.25), (0.5, 0.25, 1, 1)),
                 ((0.5, 0.25, 0), (0.5, 0.25, 0, 1)), ((0.5, 0.25, 0, 0.75), (0.5, 0.25, 0, 0.75))]
        for arguments, expected in cases:
            with self.subTest(arguments=arguments):
                c = game.ColourValue(*arguments)
                self.assertEqual((c.r, c.g, c.b, c.a), expected)
        with self.assertRaises(TypeError):
            game.ColourValue(1, 2, 3, 4, 5)

    def test_string_vector(self):
        v = game.StringVector()
        v.append("a")
        v.extend(["b", "c", NAME])
        self.assertEqual(len(v), 4)
        self.assertEqual(list(v[1:3]), ["b", "c"])
        self.assertTrue("b" in v)
        self.assertTrue(NAME in v)
        self.assertFalse("z" in v)
        v[0] = "x"
        del v[1:3]
        self.assertEqual(list(v), ["x", NAME])
        with self.assertRaises(TypeError) as raised:
            v.append(1)
        self.assertIn("Attempting to append an invalid type", str(raised.exception))
        self.assertEqual(len(v), 2)

    def test_theme_map_entries(self):
        themes = game.CWorld.getSingleton().GetThemes()
        self.assertGreater(len(themes), 0)
        self.assertTrue("Desert" in themes)
        for entry in themes:
            self.assertEqual(type(entry).__name__, "map_indexing_suite_StringThemeMap_entry")
            # "(%s, %s)" of the key and the value (a THEME shows as its object).
            self.assertRegex(repr(entry), r"^\(%s, <game\.THEME object at 0x[0-9a-f]+>\)$" % re.escape(entry.key()))
        blocks = game.CWorld.getSingleton().GetBlockTypes()
        self.assertGreater(len(blocks), 0)
        for entry in blocks:
            self.assertIsInstance(entry.data().group, str)

    def test_wrong_argument_types_raise_and_reach_nothing(self):
        g = game.CGame.getSingleton()
        mode = g.GetGameMode().gameMode
        calls = [lambda: g.SetGameMode(2), lambda: g.SetGameMode("TDM"), lambda: g.ChangeTeam(1),
                 lambda: g.RemoveBot(1.5), lambda: game.CWorld.getSingleton().ResizeGrid("a", 2),
                 lambda: console().ParseConsoleInput(5), lambda: g.SetMap(None)]
        for call in calls:
            with self.assertRaises(TypeError) as raised:
                call()
            self.assertEqual(type(raised.exception).__name__, "ArgumentError")
        self.assertEqual(g.GetGameMode().gameMode, mode)

    def test_overloads_pick_by_argument_types(self):
        world = game.CWorld.getSingleton()
        self.assertTrue(world.ResizeGrid(12, 11))
        self.assertEqual((world.GetWidth(), world.GetHeight()), (12, 11))
        self.assertTrue(world.ResizeGrid(14, 13, 1, 1))
        self.assertEqual((world.GetWidth(), world.GetHeight()), (14, 13))
        g = game.CGame.getSingleton()
        self.assertIs(g.RemoveBot(game.TEAM.BLUE), False)
        self.assertIs(g.RemoveBot("nobody"), False)

    def test_save_map_makes_it_current_unless_told_not_to(self):
        world = game.CWorld.getSingleton()
        world.SetCurrentMapName("before")
        self.assertTrue(world.SaveMapToFile("kept", False))
        self.assertEqual(world.GetCurrentMapName(), "before")
        self.assertTrue(world.SaveMapToFile("saved"))
        self.assertEqual(world.GetCurrentMapName(), "saved")

    def test_time_limit_property_is_the_console_parameter(self):
        g = game.CGame.getSingleton()
        g.timeLimit = 17
        self.assertEqual(typed("time_limit"), ['time_limit is set to "17"'])
        self.assertEqual(typed("time_limit 18"), ['time_limit changed from "17" to "18"'])
        self.assertEqual(g.timeLimit, 18)

    def test_game_mode_is_fetched_again_after_a_change(self):
        g = game.CGame.getSingleton()
        g.SetGameMode(game.MODE.DM)
        kept = g.GetGameMode()
        self.assertEqual((kept.gameMode, kept.TeamGame()), (game.MODE.DM, False))
        g.SetGameMode(game.MODE.TDM)
        current = g.GetGameMode()
        self.assertEqual((current.gameMode, current.TeamGame()), (game.MODE.TDM, True))
        # The kept mode is the old one, still whole.
        self.assertEqual((kept.gameMode, kept.TeamGame()), (game.MODE.DM, False))
        g.SetGameMode(game.MODE.DM)

    def test_players_and_bots_have_no_constructor(self):
        for kind in (game.CPlayer, game.CPlayerBot, game.CPlayerBotSharedPtr):
            with self.subTest(kind=kind.__name__):
                with self.assertRaises(RuntimeError):
                    kind()
        self.assertTrue(issubclass(game.CPlayerBot, game.CPlayer))
        self.assertEqual(len(game.CGame.getSingleton().GetBots()), 0)

    def test_text_that_is_not_utf8_goes_both_ways(self):
        g = game.CGame.getSingleton()
        self.assertEqual(g.playerName, NAME)
        self.assertIn("seen by " + NAME, list(console().GetConsoleText()))
        g.playerName = NAME

    def test_text_operations(self):
        rocket = game.CRocketInterface.getSingleton()
        self.assertEqual(rocket.RemoveCode("a < b & c"), "a &lt; b &amp; c")
        self.assertEqual(rocket.RemoveCode("&lt;>"), "&amp;lt;&gt;")
        self.assertEqual(rocket.RemoveCode(NAME), NAME)
        self.assertEqual(rocket.SetTextColor("x", game.ColourValue(1, 0.5, 0, 1)),
                         '<span style="color: rgba(255, 127, 0, 255)">x</span>')
        self.assertEqual(rocket.SetTextColor("", game.ColourValue()),
                         '<span style="color: rgba(255, 255, 255, 255)"></span>')

    def test_managers_and_lookups(self):
        self.assertEqual(game.CGame.getSingleton().GetVersion(), "1.1.0")
        self.assertEqual(game.CNetwork.getSingleton().GetDefaultServerPort(), 5454)
        server = game.CServersDataSource.getSingleton().GetServerDetails(game.SERVER_TYPE.LAN, 5)
        self.assertEqual((server.serverName, server.mapName, server.address), ("", "", ""))
        self.assertEqual(len(game.CSound.getSingleton().GetSoundOutputModes()), 0)
        self.assertEqual(list(game.CInput.getSingleton().GetKeyBindings(0)), [])
        self.assertIsNone(game.CRocketInterface.getSingleton().ShowWindow("menu"))
        groups = game.ResourceGroupManager.getSingleton()
        self.assertFalse(groups.resourceExists("NoSuchGroup", "x"))
        self.assertTrue(groups.resourceExists("Maps", "dm-firstblood.map"))
        self.assertEqual(game.CWorld.getSingleton().GetMapDetails("dm-firstblood").GetSize() in
                         ("Small", "Medium", "Large"), True)
        self.assertIn("dm-firstblood", list(game.CWorld.getSingleton().GetMapList()))
        # The server has no render system.
        self.assertIsNone(game.Root.getSingleton().getRenderSystem())
        self.assertEqual(list(game.GetAvailableRenderers()), [])
