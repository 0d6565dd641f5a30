// Export macro of the Python bridge and the interpreter's object type for its headers.
#pragma once

#define ZELCOREPYTHON_API __attribute__((visibility("default")))

// The headers name Python objects without pulling in the interpreter's headers (which must
// come first in a translation unit that uses them).
#ifndef Py_PYTHON_H
struct _object;
typedef struct _object PyObject;
#endif
