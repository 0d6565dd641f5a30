// UTF-8 with surrogateescape between the core String and Python str.
#include <Python.h>

#include "ZEL/Core/Python/Text.h"

namespace ZEL {
namespace Core {
namespace Python {

namespace {

// The bytes of a str as a new bytes object, or null (no error pending) for anything else.
// A lone surrogate that surrogateescape cannot map back (not U+DC80..U+DCFF) fails; that
// text has no byte form.
PyObject* EncodeText(PyObject* object) {
  if (!object || !PyUnicode_Check(object))
    return nullptr;
  PyObject* bytes = PyUnicode_AsEncodedString(object, "utf-8", "surrogateescape");
  if (!bytes)
    PyErr_Clear();
  return bytes;
}

}

PyObject* Text::ToPython(const String& text) {
  return ToPython(text.CString(), text.Length());
}

PyObject* Text::ToPython(const char* data, size_t length) {
  return PyUnicode_DecodeUTF8(data, (Py_ssize_t)length, "surrogateescape");
}

bool Text::FromPython(String& out, PyObject* object) {
  std::string bytes;
  if (!FromPython(bytes, object))
    return false;
  if (bytes.empty())
    out.Clear();
  else
    out = String(bytes.data(), bytes.data() + bytes.size());
  return true;
}

bool Text::FromPython(std::string& out, PyObject* object) {
  PyObject* bytes = EncodeText(object);
  if (!bytes)
    return false;
  char* data = nullptr;
  Py_ssize_t length = 0;
  PyBytes_AsStringAndSize(bytes, &data, &length);
  out.assign(data, (size_t)length);
  Py_DECREF(bytes);
  return true;
}

}
}
}
