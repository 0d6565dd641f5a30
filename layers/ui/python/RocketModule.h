// The UI library's Python module "rocket".
#pragma once

#ifndef Py_PYTHON_H
struct _object;
typedef struct _object PyObject;
#endif

// The module's entry, registered as a built-in module before the interpreter starts
// (PyImport_AppendInittab("rocket", PyInit_rocket)).
extern "C" PyObject* PyInit_rocket();
