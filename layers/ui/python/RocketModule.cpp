// The module "rocket": conversions between the core String and Python's str.
#include <boost/python.hpp>

#include "RocketModule.h"

#include "ZEL/Core/Python/TextConverters.h"
#include "ZEL/Core/String.h"

BOOST_PYTHON_MODULE(rocket)
{
    ZEL::Core::Python::TextConverters<ZEL::Core::String>::Register();
}
