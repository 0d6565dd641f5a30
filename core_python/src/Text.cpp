// UTF-8 with surrogateescape between the core String and Python str.
#include <Python.h>

#include "ZEL/Core/Python/Text.h"

namespace ZEL {
namespace Core {
namespace Python {

PyObject* Text::ToPython(const String& text) {
  return PyUnicode_DecodeUTF8(text.CString(), (Py_ssize_t)text.Length(), "surrogateescape");
}

bool Text::FromPython(String& out, PyObject* object) {
  if (!object || !PyUnicode_Check(object))
    return false;
  // A lone surrogate that surrogateescape cannot map back (not U+DC80..U+DCFF) fails;
  // that text has no byte form.
  PyObject* bytes = PyUnicode_AsEncodedString(object, "utf-8", "surrogateescape");
  if (!bytes) {
    PyErr_Clear();
    return false;
  }
  char* data = nullptr;
  Py_ssize_t length = 0;
  PyBytes_AsStringAndSize(bytes, &data, &length);
  if (length > 0)
    out = String(data, data + length);
  else
    out.Clear();
  Py_DECREF(bytes);
  return true;
}

}
}
}
