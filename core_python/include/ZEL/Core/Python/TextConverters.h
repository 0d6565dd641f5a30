// Boost.Python conversions of a text type by the rule of Text (UTF-8 with surrogateescape).
#pragma once

#include <boost/python.hpp>

#include "ZEL/Core/Python/Text.h"

#include <new>
#include <string>

namespace ZEL {
namespace Core {
namespace Python {

// For String or std::string (or a type derived from it): the type becomes a str, and any
// str with a byte form becomes the type. Register once the interpreter runs; a second call
// does nothing (the converter registry lives as long as the process).
template <typename T>
class TextConverters {
public:
  static void Register() {
    static bool registered = false;
    if (registered)
      return;
    registered = true;
    boost::python::to_python_converter<T, TextConverters, true>();
    boost::python::converter::registry::push_back(&Convertible, &Construct, boost::python::type_id<T>(),
                                                  &get_pytype);
  }

  // The binding library's to-Python interface.
  static PyObject* convert(const T& text) {
    PyObject* object = ToPython(text);
    if (!object)
      boost::python::throw_error_already_set();
    return object;
  }
  static const PyTypeObject* get_pytype() { return &PyUnicode_Type; }

private:
  static PyObject* ToPython(const String& text) { return Text::ToPython(text); }
  static PyObject* ToPython(const std::string& text) { return Text::ToPython(text.data(), text.size()); }

  static void* Convertible(PyObject* object) { return PyUnicode_Check(object) ? object : nullptr; }

  static void Construct(PyObject* object, boost::python::converter::rvalue_from_python_stage1_data* data) {
    void* storage =
        reinterpret_cast<boost::python::converter::rvalue_from_python_storage<T>*>(data)->storage.bytes;
    T* text = new (storage) T();
    if (!Text::FromPython(*text, object)) {
      text->~T();
      PyErr_SetString(PyExc_UnicodeEncodeError, "text has no byte form");
      boost::python::throw_error_already_set();
    }
    data->convertible = storage;
  }
};

}
}
}
