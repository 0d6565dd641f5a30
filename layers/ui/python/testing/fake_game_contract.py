# The fake module "game" (game.py beside this file) against the real one, run inside a game
# object where "game" is the real module: the same public names at module level, the same
# members in every class and the same enumerators with the same numbers.
import importlib.util
import os
import unittest

import game as real

_path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "game.py")
_spec = importlib.util.spec_from_file_location("fake_game", _path)
fake = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(fake)

FAKE_ONLY = {"fake"}   # the recorder's own namespace


def public(thing):
    # The binding library's own entry classes of its map wrappers are no part of the module's face.
    return {name for name in dir(thing) if not name.startswith("_") and not name.startswith("map_indexing_suite_")}


def enumerations(module):
    return [name for name in public(module)
            if isinstance(getattr(module, name), type) and hasattr(getattr(module, name), "values")
            and isinstance(getattr(getattr(module, name), "values"), dict)]


class Contract(unittest.TestCase):
    def test_module_names(self):
        self.assertEqual(sorted(public(fake) - FAKE_ONLY), sorted(public(real)))

    def test_class_members(self):
        for name in sorted(public(real) & public(fake)):
            ours, theirs = getattr(fake, name), getattr(real, name)
            if isinstance(theirs, type):
                with self.subTest(cls=name):
                    self.assertTrue(isinstance(ours, type), name + " is a class in the game")
                    self.assertEqual(sorted(public(ours)), sorted(public(theirs)))

    def test_enumerators(self):
        for name in enumerations(real):
            with self.subTest(enumeration=name):
                theirs = {key: int(value) for key, value in getattr(real, name).names.items()}
                ours = {key: int(value) for key, value in getattr(fake, name).names.items()}
                self.assertEqual(ours, theirs)


if __name__ == "__main__":
    unittest.main()
