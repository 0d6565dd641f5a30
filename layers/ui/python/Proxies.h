// The module's Python faces of contexts, documents, elements and events. Every face is weak:
// it names its object without keeping it, and a call on an object that is gone raises
// RuntimeError instead of reaching freed memory.
#pragma once

#include <boost/python.hpp>

#include "ui/Core.h"

#include <memory>

namespace ui
{
namespace python
{
namespace bp = boost::python;

// An element (or document, control, grid) by weak handle; the address only for == and hash.
struct ElementRef
{
    ElementRef() = default;
    explicit ElementRef(Element* element) : handle(element), address(element) {}
    // The element, or a RuntimeError raised into Python.
    Element& Get() const;

    ElementHandle handle;
    const void* address = nullptr;
};
struct DocumentRef : ElementRef
{
    using ElementRef::ElementRef;
    ElementDocument& Document() const;
};
struct FormControlRef : ElementRef
{
    using ElementRef::ElementRef;
};
struct InputRef : FormControlRef
{
    using FormControlRef::FormControlRef;
};
struct SelectRef : FormControlRef
{
    using FormControlRef::FormControlRef;
};
struct GridRef : ElementRef
{
    using ElementRef::ElementRef;
};

// The event of a running listener: cleared when the listener returns, so a kept event raises.
struct EventSlot
{
    explicit EventSlot(Event* e) : event(e) {}
    Event* event;
};
struct EventRef
{
    Event& Get() const;
    std::shared_ptr<EventSlot> slot;
};

// A context by name, looked up at every use.
struct ContextRef
{
    Context& Get() const;
    String name;
};

// The element's face of the right class (document, input, select, grid, element); None for null.
bp::object Wrap(Element* element);
bp::object WrapEvent(const std::shared_ptr<EventSlot>& slot);
// A dictionary's values as a Python dict (numbers, text); other kinds are left out.
bp::dict ToDict(const Dictionary& dictionary);

class PythonScriptHost;
// The installed script host, or a RuntimeError raised into Python (none on the dedicated
// server, none after shutdown).
PythonScriptHost& RunningHost();

// Registers the classes in the current module scope.
void RegisterProxyClasses();
}
}
