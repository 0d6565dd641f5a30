// The module "rocket": conversions between the core String and Python's str.
#include <boost/python.hpp>

#include "RocketModule.h"

#include "ZEL/Core/Python/Text.h"
#include "ZEL/Core/String.h"

namespace
{
namespace bp = boost::python;
using ZEL::Core::String;
using ZEL::Core::Python::Text;

// A String becomes a str: UTF-8 with surrogateescape, so any bytes arrive.
struct StringToPython
{
    static PyObject* convert(const String& text)
    {
        PyObject* object = Text::ToPython(text);
        if (!object)
            bp::throw_error_already_set();
        return object;
    }
    static const PyTypeObject* get_pytype() { return &PyUnicode_Type; }
};

// A str becomes a String byte for byte; anything else is not a String.
struct StringFromPython
{
    static void* convertible(PyObject* object) { return PyUnicode_Check(object) ? object : nullptr; }

    static void construct(PyObject* object, bp::converter::rvalue_from_python_stage1_data* data)
    {
        void* storage = reinterpret_cast<bp::converter::rvalue_from_python_storage<String>*>(data)->storage.bytes;
        String* text = new (storage) String();
        if (!Text::FromPython(*text, object))
        {
            text->~String();
            PyErr_SetString(PyExc_UnicodeEncodeError, "text has no byte form");
            bp::throw_error_already_set();
        }
        data->convertible = storage;
    }
};

// Registered once per process: the converter registry outlives a module object.
void RegisterStringConverters()
{
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    bp::to_python_converter<String, StringToPython, true>();
    bp::converter::registry::push_back(&StringFromPython::convertible, &StringFromPython::construct,
                                       bp::type_id<String>(), &StringToPython::get_pytype);
}
}

BOOST_PYTHON_MODULE(rocket)
{
    RegisterStringConverters();
}
