"""A stand-in for the game's module "game" in headless document tests.

Every public name of the real module is here, with the same members (a contract test run
inside the game checks that). Manager calls are recorded in `fake.calls` as
"Class.Member(arguments)", property writes as "Class.member = value"; results come from
`fake.results["Class.Member"]` (a value, or a function of the call's arguments) and
otherwise from the defaults below, which are those of a fresh game at the main menu.
`CRocketInterface.ShowWindow` loads from `fake.document_directory` into the context "main"
when that is set, as the game loads from its "rocket/" folder.
"""
import os as _os


class fake:
    """The recorder: calls, results, the documents' folder and a reset between tests."""

    calls = []
    results = {}
    document_directory = None

    @staticmethod
    def record(text):
        fake.calls.append(text)

    @staticmethod
    def take_calls():
        taken = list(fake.calls)
        del fake.calls[:]
        return taken

    @staticmethod
    def reset():
        del fake.calls[:]
        fake.results.clear()
        fake.document_directory = None
        for cls in _MANAGERS:
            cls._instance = None
        _STATE["console"] = []
        _STATE["history"] = []
        _STATE["bots"] = []


_STATE = {"console": [], "history": [], "bots": []}


def _arguments(args):
    return ", ".join(repr(a) for a in args)


# --- Enumerations: ints with their names, as the real module's enumerations are ---

class _Enumeration(int):
    names = {}
    values = {}

    @property
    def name(self):
        for key, value in type(self).names.items():
            if int(value) == int(self):
                return key
        return None

    def __repr__(self):
        return "game.%s.%s" % (type(self).__name__, self.name)

    __str__ = __repr__


def _enumeration(name, members):
    cls = type(name, (_Enumeration,), {})
    cls.names = {}
    cls.values = {}
    for key, number in members:
        value = cls(number)
        setattr(cls, key, value)
        cls.names[key] = value
        cls.values[number] = value
    return cls


TEAM = _enumeration("TEAM", [("NONE", 0), ("BLUE", 1), ("RED", 2), ("NEUTRAL", 3)])
MODE = _enumeration("MODE", [("CTF", 0), ("DM", 1), ("TDM", 2)])
STATE = _enumeration("STATE", [("PLAY", 0), ("EDIT", 1), ("MAIN_MENU", 2)])
SHADOW = _enumeration("SHADOW", [("NONE", 0), ("STATIC", 1), ("DYNAMIC", 2)])
SKILL = _enumeration("SKILL", [("STATIC", 0), ("EASY", 1), ("MEDIUM", 2), ("HARD", 3), ("INSTANT", 4)])
ACTION = _enumeration("ACTION", [("NUM", 22)])
SERVER_TYPE = _enumeration("SERVER_TYPE", [("INTERNET", 0), ("LAN", 1)])


# --- Containers: sequences and maps whose entries have key() and data() ---

class _Sequence:
    def __init__(self, items=()):
        self._items = list(items)

    def append(self, item):
        self._items.append(item)

    def extend(self, items):
        self._items.extend(items)

    def __len__(self):
        return len(self._items)

    def __getitem__(self, index):
        return self._items[index]

    def __setitem__(self, index, value):
        self._items[index] = value

    def __delitem__(self, index):
        del self._items[index]

    def __iter__(self):
        return iter(self._items)

    def __contains__(self, item):
        return item in self._items


class StringVector(_Sequence):
    pass


class RenderSystemList(_Sequence):
    pass


class BotVector(_Sequence):
    pass


class _Entry:
    def __init__(self, key, data):
        self._key, self._data = key, data

    def key(self):
        return self._key

    def data(self):
        return self._data


class _Map:
    def __init__(self, items=None):
        self._items = dict(items or {})

    def __len__(self):
        return len(self._items)

    def __getitem__(self, key):
        return self._items[key]

    def __setitem__(self, key, value):
        self._items[key] = value

    def __delitem__(self, key):
        del self._items[key]

    def __contains__(self, key):
        return key in self._items

    def __iter__(self):
        return iter([_Entry(key, self._items[key]) for key in sorted(self._items)])


class ConfigOptionMap(_Map):
    pass


class IntStringMap(_Map):
    pass


class StringThemeMap(_Map):
    pass


class StringBlockTypeMap(_Map):
    pass


# --- Records ---

class _Record:
    _fields = {}

    def __init__(self):
        for key, value in type(self)._fields.items():
            setattr(self, key, value)


def _record(name, fields, members=None):
    cls = type(name, (_Record,), dict(members or {}))
    cls._fields = dict(fields)
    for key, value in fields.items():
        setattr(cls, key, value)
    return cls


def _map_size(details):
    area = details.width * details.height
    return "Small" if area < 500 else ("Large" if area >= 800 else "Medium")


MAP_DETAILS = _record("MAP_DETAILS", {"author": "", "width": 0, "height": 0}, {"GetSize": _map_size})
SERVER = _record("SERVER", {"address": "", "serverName": "", "mapName": "", "version": "", "localPort": 0,
                            "numPlayers": 0, "maxPlayers": 0, "needsPassword": False})
THEME = _record("THEME", {})
BLOCK_TYPE = _record("BLOCK_TYPE", {"group": ""})
ConfigOption = _record("ConfigOption", {"name": "", "currentValue": "", "possibleValues": None,
                                        "immutable": False})
CPlayer = _record("CPlayer", {"name": "", "team": TEAM.NONE})


class CPlayerBot(CPlayer):
    pass


class CPlayerBotSharedPtr:
    """A weak entry of the bot list: get() raises once the bot is removed."""

    def __init__(self, bot):
        self._bot = bot

    def get(self):
        if self._bot not in _STATE["bots"]:
            raise RuntimeError("the bot no longer exists")
        return self._bot


class ColourValue:
    r = g = b = a = 1.0

    def __init__(self, r=1.0, g=1.0, b=1.0, a=1.0):
        self.r, self.g, self.b, self.a = r, g, b, a


# --- Managers: one instance each, calls recorded ---

def _method(cls_name, name, default):
    key = "%s.%s" % (cls_name, name)

    def call(self, *args):
        fake.record("%s(%s)" % (key, _arguments(args)))
        result = fake.results.get(key, default)
        return result(*args) if callable(result) and not isinstance(result, type) else result

    call.__name__ = name
    return call


def _property(cls_name, name, default):
    key = "%s.%s" % (cls_name, name)

    def get(self):
        return self._values.get(name, default)

    def set(self, value):
        fake.record("%s = %r" % (key, value))
        self._values[name] = value

    return property(get, set)


_MANAGERS = []


def _manager(name, methods=(), properties=(), singleton=True):
    members = {}
    for method, default in methods:
        members[method] = _method(name, method, default)
    for prop, default in properties:
        members[prop] = _property(name, prop, default)
    cls = type(name, (), members)
    cls._instance = None

    def construct(self):
        self._values = {}

    cls.__init__ = construct
    if singleton:
        def get_singleton():
            if cls._instance is None:
                cls._instance = cls()
            return cls._instance

        cls.getSingleton = staticmethod(get_singleton)
        _MANAGERS.append(cls)
    return cls


def _remove_code(text):
    return text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")


def _colour_byte(component):
    return int(component * 255)


def _set_text_color(text, colour):
    return '<span style="color: rgba(%d, %d, %d, %d)">%s</span>' % (
        _colour_byte(colour.r), _colour_byte(colour.g), _colour_byte(colour.b), _colour_byte(colour.a), text)


def _show_window(name, modal=False):
    if not fake.document_directory:
        return None
    import rocket
    document = rocket.contexts["main"].LoadDocument(_os.path.join(fake.document_directory, name))
    if document is not None:
        document.Show(rocket.MODAL if modal else rocket.FOCUS)
    return document


def _add_bot(team, skill=None):
    bot = CPlayerBot()
    bot.name = "Bot %d" % (len(_STATE["bots"]) + 1)
    bot.team = team
    _STATE["bots"].append(bot)


def _remove_bot(which):
    for bot in _STATE["bots"]:
        if bot.name == which or bot.team == which:
            _STATE["bots"].remove(bot)
            return True
    return False


def _parse_console_input(line):
    _STATE["history"].insert(0, line)
    del _STATE["history"][100:]


CGameMode = _manager("CGameMode", [("TeamGame", lambda: False)], [("gameMode", MODE.DM)], singleton=False)

CGame = _manager("CGame", [
    ("AddBot", _add_bot), ("AutoSelectTeam", TEAM.NEUTRAL), ("ChangeTeam", None), ("CreateLightMaps", None),
    ("DeleteEntities", None), ("GetGameMode", lambda: _game_mode()), ("GetGameState", STATE.MAIN_MENU),
    ("GetVersion", "1.1.0"), ("Quit", None), ("RedoBlockOperation", None), ("RemoveBot", _remove_bot),
    ("GetBots", lambda: BotVector(CPlayerBotSharedPtr(bot) for bot in _STATE["bots"])),
    ("SetGameMode", None), ("SetGameState", None), ("SetMap", True), ("SetSelectedBlockType", None),
    ("UndoBlockOperation", None),
], [
    ("autoSwitch", False), ("captureLimit", 5), ("dmFragLimit", 30), ("friendlyFire", False), ("maxDecals", 100),
    ("noBlood", False), ("playerColor", 0), ("playerName", "Player"), ("renderBotAim", False),
    ("shadowType", SHADOW.STATIC), ("showFPS", False), ("showNames", True), ("tdmFragLimit", 100),
    ("timeLimit", 30),
])


def _game_mode():
    game = CGame.getSingleton()
    if "mode" not in game._values:
        game._values["mode"] = CGameMode()
    return game._values["mode"]


CNetwork = _manager("CNetwork", [
    ("Connect", False), ("Disconnect", True), ("GetDefaultServerPort", 5454), ("IsClient", False),
    ("IsConnected", False), ("IsServer", False), ("SetPassword", None),
], [("maxPlayers", 8), ("password", ""), ("serverName", ""), ("serverPort", 5454)])

CRocketInterface = _manager("CRocketInterface", [
    ("DecrementNumWindows", None), ("IncrementNumWindows", None), ("RemoveCode", _remove_code),
    ("SetTextColor", _set_text_color), ("ShowWindow", _show_window),
], [("mouseOverMap", False)])

CUserInterface = _manager("CUserInterface", [
    ("AppendConsole", lambda text: _STATE["console"].append(text)),
    ("AutoCompleteConsoleInput", lambda text: text), ("EnterMapEditor", None),
    ("GetConsoleHistory", lambda: StringVector(_STATE["history"])),
    ("GetConsoleText", lambda: StringVector(_STATE["console"])), ("ParseConsoleInput", _parse_console_input),
    ("SetPlayerColor", None), ("ShowGameMode", None), ("ShowLoadMap", None), ("ShowNextMenu", None),
    ("ShowStartServer", None), ("SinglePlayer", None),
], [("waitForKeyPress", False)])

CWorld = _manager("CWorld", [
    ("CanPlayMode", True), ("CreateGrid", True), ("CreateWorld", None), ("GetBlockGroups", lambda: StringVector()),
    ("GetBlockTypes", lambda: StringBlockTypeMap()), ("GetCurrentMapName", ""), ("GetHeight", 10),
    ("GetMapDetails", lambda name: MAP_DETAILS()), ("GetMapList", lambda: StringVector()),
    ("GetSelectedThemeName", "Desert"), ("GetThemes", lambda: StringThemeMap({"Desert": THEME()})),
    ("GetWidth", 10), ("MoveBlocks", True), ("ResizeGrid", True), ("SaveMapToFile", True), ("SetAuthor", None),
    ("SetCurrentMapName", True), ("SetTheme", True),
], [("numBlocks", 0), ("numTriangles", 0)])

CSound = _manager("CSound", [("GetSoundOutputModes", lambda: IntStringMap({0: "Default"}))],
                  [("atmosphericSoundsEnabled", True), ("outputMode", 0), ("soundsEnabled", True), ("volume", 1.0)])

CInput = _manager("CInput", [
    ("BackupKeys", None), ("GetActionName", lambda action: "Action %d" % action),
    ("GetKeyBindings", lambda action: StringVector()), ("RestoreKeys", None), ("SetDefaultKeys", None),
    ("UnBindAction", None),
], [("inEyesSensitivity", 0.2), ("invertMouse", False), ("mouseSensitivity", 1.0)])

CMasterClient = _manager("CMasterClient", [("GetListFromMasterServer", False)])
CLANFinder = _manager("CLANFinder", [("SearchServers", False)])
CServersDataSource = _manager("CServersDataSource", [("GetServerDetails", lambda kind, index: SERVER())])
CMiniMap = _manager("CMiniMap", [("UpdateMiniMap", None)])
CCompositorEffects = _manager("CCompositorEffects", [], [("basicFlash", True)])
ResourceGroupManager = _manager("ResourceGroupManager", [("resourceExists", False)])

RenderSystem = _manager("RenderSystem", [
    ("getConfigOptions", lambda: ConfigOptionMap()), ("getName", "OpenGL Rendering Subsystem"),
    ("setConfigOption", None),
], singleton=False)

Root = _manager("Root", [
    ("getAvailableRenderers", lambda: RenderSystemList([RenderSystem()])),
    ("getRenderSystem", lambda: RenderSystem()), ("getRenderSystemByName", lambda name: RenderSystem()),
    ("saveConfig", None),
])


def GetAvailableRenderers():
    fake.record("GetAvailableRenderers()")
    return Root.getSingleton().getAvailableRenderers()
