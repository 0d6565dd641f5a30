// Text crossing between the core String and Python str.
#pragma once

#include "ZEL/Core/Python/Platform.h"
#include "ZEL/Core/String.h"

#include <cstddef>
#include <string>

namespace ZEL {
namespace Core {
namespace Python {

// Game text is bytes and may hold anything (names from the network, map authors). It reaches
// Python decoded as UTF-8 with surrogateescape and comes back encoded the same way, so valid
// UTF-8 reads naturally and any other byte string makes the round trip unchanged.
class ZELCOREPYTHON_API Text {
public:
  // A new str of the text, or null with the Python error pending.
  static PyObject* ToPython(const String& text);
  // The bytes of a str; false (out untouched, no error pending) for anything else.
  static bool FromPython(String& out, PyObject* object);
  // The same for the standard library's strings, which the game's own bindings carry.
  static PyObject* ToPython(const char* data, size_t length);
  static bool FromPython(std::string& out, PyObject* object);

private:
  Text();
};

}
}
}
