// Python behind the UI library's documents.
#include <Python.h>

#include "PythonScriptHost.h"

#include "Proxies.h"

#include "ZEL/Core/Python/Text.h"
#include "ZEL/Core/Python/Utilities.h"

#include <string>

namespace ui
{
namespace python
{
namespace
{
PythonScriptHost* installed = nullptr;

// The pending error's traceback on sys.stderr (the console in the game), then cleared.
void PrintError()
{
    ZEL::Core::Python::Utilities::PrintError(true);
}

// Compiled code of a handler or script; null with the error printed.
PyObject* Compile(const String& code, const std::string& fileName)
{
    PyObject* compiled = Py_CompileString(code.CString(), fileName.c_str(), Py_file_input);
    if (!compiled)
        PrintError();
    return compiled;
}

// A name of a namespace set for a scope; the value it had (or its absence) comes back after,
// with a pending error kept across.
class ScopedName
{
public:
    ScopedName(PyObject* space, const char* name, PyObject* value) : space(space), name(name)
    {
        old = PyDict_GetItemString(space, name);   // borrowed
        Py_XINCREF(old);
        PyDict_SetItemString(space, name, value);
    }
    ~ScopedName()
    {
        PyObject *type, *value, *traceback;
        PyErr_Fetch(&type, &value, &traceback);
        if (old)
            PyDict_SetItemString(space, name, old);
        else if (PyDict_DelItemString(space, name) != 0)
            PyErr_Clear();
        Py_XDECREF(old);
        PyErr_Restore(type, value, traceback);
    }
    ScopedName(const ScopedName&) = delete;
    ScopedName& operator=(const ScopedName&) = delete;

private:
    PyObject* space;
    const char* name;
    PyObject* old;
};

// Makes the call with the event's face (a new reference or null back); an exception prints
// its traceback once and goes no further. The face raises once the call is over.
template <typename Call>
void WithEventFace(Event& event, Call call)
{
    auto slot = std::make_shared<EventSlot>(&event);
    try
    {
        bp::object face = WrapEvent(slot);
        PyObject* result = call(face.ptr());
        if (!result)
            PrintError();
        Py_XDECREF(result);
    }
    catch (const bp::error_already_set&)
    {
        PrintError();
    }
    slot->event = nullptr;
}
}

// A listener running Python: inline handlers (compiled code, owned by their element) or the
// handlers scripts add (a callable or code text, owned by the host's bookkeeping and deleted
// when detached, after a call in progress has returned).
class PythonListener : public EventListener
{
public:
    PythonListener(PythonScriptHost* owner, Element* element, const String& eventType, bool inCapture,
                   PyObject* handlerKey, PyObject* compiled, bool ownedByElement)
        : host(owner), target(element), type(eventType), capture(inCapture), key(handlerKey), code(compiled),
          document(element ? element->GetOwnerDocument() : nullptr), elementOwned(ownedByElement)
    {
        Py_XINCREF(key);
    }

    ~PythonListener() override
    {
        if (host)
            host->Forget(this);
        Release();
    }

    void ProcessEvent(Event& event) override
    {
        if (!host)
            return;
        ++running;
        if (code)
            host->RunHandler(code, static_cast<ElementDocument*>(document.Get()), event);
        else if (key)
            host->CallListener(key, event);
        --running;
        if (detached && running == 0)
            delete this;
    }

    void OnDetach(Element*) override
    {
        if (elementOwned)
            return;   // the element deletes it
        detached = true;
        if (running == 0)
            delete this;
    }

    // Lets go of the Python objects; the listener stays attached but runs nothing.
    void Release()
    {
        Py_CLEAR(key);
        Py_CLEAR(code);
        host = nullptr;
    }

    bool Matches(Element* element, const String& eventType, PyObject* handler, bool inCapture) const
    {
        if (detached || !key || capture != inCapture || type != eventType || target.Get() != element)
            return false;
        const int equal = PyObject_RichCompareBool(key, handler, Py_EQ);
        if (equal < 0)
            PyErr_Clear();
        return equal == 1;
    }

private:
    PythonScriptHost* host;
    ElementHandle target;
    String type;
    bool capture;
    PyObject* key;    // the callable or code text a script added; null for inline handlers
    PyObject* code;   // compiled handler text, or null for a callable
    ElementHandle document;
    bool elementOwned;
    int running = 0;
    bool detached = false;
};

// A data formatter calling Python with the raw fields; a failing formatter prints its first
// error only (a grid rebuilds many cells) and gives empty cells.
class PythonFormatter : public controls::DataFormatter
{
public:
    PythonFormatter(const String& name, PyObject* function) : DataFormatter(name), callable(function)
    {
        Py_INCREF(callable);
    }
    ~PythonFormatter() override { Py_CLEAR(callable); }

    void FormatData(String& formatted, const std::vector<String>& rawData) override
    {
        formatted = String();
        if (!callable)
            return;
        PyObject* fields = PyList_New((Py_ssize_t)rawData.size());
        for (size_t i = 0; fields && i < rawData.size(); ++i)
        {
            PyObject* field = ZEL::Core::Python::Text::ToPython(rawData[i]);
            if (!field)
            {
                Py_CLEAR(fields);
                break;
            }
            PyList_SET_ITEM(fields, (Py_ssize_t)i, field);
        }
        PyObject* result = fields ? PyObject_CallOneArg(callable, fields) : nullptr;
        Py_XDECREF(fields);
        if (result && !PyUnicode_Check(result))
        {
            PyErr_Format(PyExc_TypeError, "the formatter \"%s\" returned %s instead of str", GetName().CString(),
                         Py_TYPE(result)->tp_name);
            Py_CLEAR(result);
        }
        if (result && !ZEL::Core::Python::Text::FromPython(formatted, result))
            formatted = String();
        Py_XDECREF(result);
        if (PyErr_Occurred())
        {
            if (reported)
                PyErr_Clear();
            else
                PrintError();
            reported = true;
        }
    }

private:
    PyObject* callable;
    bool reported = false;
};

// Scripts run only where the interpreter runs and "rocket" imported: the faces need its classes.
PythonScriptHost::PythonScriptHost()
    : running(Py_IsInitialized() && PyDict_GetItemString(PyImport_GetModuleDict(), "rocket") != nullptr)
{
    if (running)
        pending = PyList_New(0);
    installed = this;
    SetScriptHost(this);
}

PythonScriptHost::~PythonScriptHost()
{
    if (GetScriptHost() == this)
        SetScriptHost(nullptr);
    if (installed == this)
        installed = nullptr;
    formatters.clear();
    retired.clear();
    std::set<PythonListener*> kept;
    kept.swap(listeners);
    for (PythonListener* listener : kept)
        listener->Release();
    for (auto& entry : namespaces)
        Py_DECREF(entry.second);
    namespaces.clear();
    Py_CLEAR(pending);
}

PythonScriptHost* PythonScriptHost::Get()
{
    return installed;
}

PyObject* PythonScriptHost::Namespace(ElementDocument* document)
{
    if (!document)
        return nullptr;
    auto found = namespaces.find(document);
    if (found != namespaces.end())
    {
        Py_INCREF(found->second);
        return found->second;
    }
    PyObject* space = PyDict_New();
    if (!space)
        return nullptr;
    bool ok = PyDict_SetItemString(space, "__builtins__", PyEval_GetBuiltins()) == 0;
    PyObject* name = ok ? ZEL::Core::Python::Text::ToPython(document->GetSourceURL()) : nullptr;
    ok = name && PyDict_SetItemString(space, "__name__", name) == 0;
    Py_XDECREF(name);
    try
    {
        bp::object face = Wrap(document);
        ok = ok && PyDict_SetItemString(space, "document", face.ptr()) == 0;
    }
    catch (const bp::error_already_set&)
    {
        ok = false;
    }
    if (!ok)
    {
        Py_DECREF(space);
        return nullptr;
    }
    namespaces[document] = space;
    Py_INCREF(space);
    return space;
}

EventListener* PythonScriptHost::CreateInlineListener(ElementDocument* document, Element* element,
                                                      const String& eventType, const String& code)
{
    if (!running || !element)
        return nullptr;
    const std::string where = std::string(document ? document->GetSourceURL().CString() : "") + ":on" +
                              eventType.CString();
    PyObject* compiled = Compile(code, where);
    if (!compiled)
        return nullptr;
    // Inline handlers belong to their element, which deletes them.
    auto* listener = new PythonListener(this, element, eventType, false, nullptr, compiled, true);
    listeners.insert(listener);
    return listener;
}

EventListener* PythonScriptHost::CreateListener(Element* element, const String& type, bool capture,
                                                PyObject* handler)
{
    if (!running || !element || !handler)
    {
        PyErr_SetString(PyExc_RuntimeError, "document scripting is not running");
        return nullptr;
    }
    PyObject* compiled = nullptr;
    if (PyUnicode_Check(handler))
    {
        String text;
        if (!ZEL::Core::Python::Text::FromPython(text, handler))
            return nullptr;
        if (std::char_traits<char>::length(text.CString()) != text.Length())
        {
            PyErr_SetString(PyExc_ValueError, "source code string cannot contain null bytes");
            return nullptr;
        }
        ElementDocument* document = element->GetOwnerDocument();
        const std::string where = std::string(document ? document->GetSourceURL().CString() : "") + ":" +
                                  type.CString() + " listener";
        compiled = Py_CompileString(text.CString(), where.c_str(), Py_file_input);
        if (!compiled)
            return nullptr;
    }
    else if (!PyCallable_Check(handler))
    {
        PyErr_SetString(PyExc_TypeError, "a listener is a callable or code text");
        return nullptr;
    }
    auto* listener = new PythonListener(this, element, type, capture, handler, compiled, false);
    listeners.insert(listener);
    return listener;
}

EventListener* PythonScriptHost::FindListener(Element* element, const String& type, PyObject* handler,
                                              bool capture)
{
    // A snapshot: a handler's __eq__ may add or remove listeners while it is compared.
    const std::vector<PythonListener*> candidates(listeners.begin(), listeners.end());
    for (PythonListener* listener : candidates)
        if (listeners.count(listener) && listener->Matches(element, type, handler, capture))
            return listener;
    return nullptr;
}

void PythonScriptHost::Forget(PythonListener* listener)
{
    listeners.erase(listener);
}

void PythonScriptHost::RunDocumentScript(ElementDocument* document, const String& code, const String& source)
{
    if (!running || !document)
        return;
    PyObject* space = Namespace(document);
    if (!space)
    {
        PrintError();
        return;
    }
    PyObject* compiled = Compile(code, source.CString());
    if (compiled)
    {
        PyObject* result = PyEval_EvalCode(compiled, space, space);
        if (!result)
            PrintError();
        Py_XDECREF(result);
        Py_DECREF(compiled);
    }
    Py_DECREF(space);
}

void PythonScriptHost::RunHandler(PyObject* code, ElementDocument* document, Event& event)
{
    PyObject* space = Namespace(document);
    if (!space)
    {
        if (PyErr_Occurred())
            PrintError();
        return;
    }
    WithEventFace(event, [&](PyObject* eventFace) {
        bp::object elementFace = Wrap(event.GetCurrentElement());
        // Nested dispatch from a handler gets its own names; the outer ones come back after.
        ScopedName eventName(space, "event", eventFace);
        ScopedName elementName(space, "element", elementFace.ptr());
        return PyEval_EvalCode(code, space, space);
    });
    Py_DECREF(space);
}

void PythonScriptHost::CallListener(PyObject* callable, Event& event)
{
    Py_INCREF(callable);   // the handler may remove itself
    WithEventFace(event, [&](PyObject* eventFace) { return PyObject_CallOneArg(callable, eventFace); });
    Py_DECREF(callable);
}

void PythonScriptHost::OnDocumentDestroy(ElementDocument* document)
{
    auto found = namespaces.find(document);
    if (found == namespaces.end())
        return;
    PyObject* space = found->second;
    namespaces.erase(found);
    Py_DECREF(space);
}

void PythonScriptHost::OnContextUpdate(Context*)
{
    retired.clear();
    if (!pending || PyList_GET_SIZE(pending) == 0)
        return;
    // Calls queued while these run wait for the next update.
    PyObject* calls = pending;
    pending = PyList_New(0);
    for (Py_ssize_t i = 0; i < PyList_GET_SIZE(calls); ++i)
    {
        PyObject* result = PyObject_CallNoArgs(PyList_GET_ITEM(calls, i));
        if (!result)
            PrintError();
        Py_XDECREF(result);
    }
    Py_DECREF(calls);
}

bool PythonScriptHost::CallLater(PyObject* callable)
{
    if (!pending || !PyCallable_Check(callable))
        return false;
    for (Py_ssize_t i = 0; pending && i < PyList_GET_SIZE(pending); ++i)
    {
        PyObject* queued = PyList_GET_ITEM(pending, i);
        Py_INCREF(queued);   // a comparison may run Python that changes the queue
        const int equal = PyObject_RichCompareBool(queued, callable, Py_EQ);
        Py_DECREF(queued);
        if (equal < 0)
            PyErr_Clear();
        if (equal == 1)
            return true;
    }
    return pending && PyList_Append(pending, callable) == 0;
}

int PythonScriptHost::GetNumPendingCalls() const
{
    return pending ? (int)PyList_GET_SIZE(pending) : 0;
}

void PythonScriptHost::RegisterDataFormatter(const String& name, PyObject* callable)
{
    // The newest formatter of a name is the one grids find. The one it replaces may be
    // formatting right now (a formatter registering its own name): it goes at the next update.
    std::unique_ptr<PythonFormatter> formatter(new PythonFormatter(name, callable));
    for (auto it = formatters.begin(); it != formatters.end(); ++it)
        if ((*it)->GetName() == name)
        {
            retired.push_back(std::move(*it));
            formatters.erase(it);
            break;
        }
    formatters.push_back(std::move(formatter));
}
}
}
