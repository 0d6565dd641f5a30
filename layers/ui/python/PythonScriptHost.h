// Python behind the UI library's documents: inline "on*" handlers and <script> bodies run
// in one namespace per document, listeners and data formatters call Python, and the calls
// scripts defer run at the next context update.
#pragma once

#include "ui/Controls.h"
#include "ui/Core.h"

#include <map>
#include <memory>
#include <set>
#include <vector>

#ifndef Py_PYTHON_H
struct _object;
typedef struct _object PyObject;
#endif

namespace ui
{
namespace python
{
class PythonListener;
class PythonFormatter;

// The host owns every Python object the library's side holds (namespaces, handler code,
// listeners' callables, formatters, deferred calls); none lives in static storage. Made by
// the program's interface host once the interpreter runs and "rocket" imported, it installs
// itself as the library's script host. Shutdown order: release the contexts (documents and
// their listeners go), then destroy this host, then ui::Shutdown.
//
// Without a running interpreter or "rocket" it installs itself but runs nothing: file
// documents load without their handlers.
class PythonScriptHost : public ui::ScriptHost
{
public:
    PythonScriptHost();
    ~PythonScriptHost() override;
    PythonScriptHost(const PythonScriptHost&) = delete;
    PythonScriptHost& operator=(const PythonScriptHost&) = delete;

    // The host installed as the library's script host, or null.
    static PythonScriptHost* Get();

    EventListener* CreateInlineListener(ElementDocument* document, Element* element, const String& eventType,
                                        const String& code) override;
    void RunDocumentScript(ElementDocument* document, const String& code, const String& source) override;
    void OnDocumentDestroy(ElementDocument* document) override;
    void OnContextUpdate(Context* context) override;

    // A listener calling the callable with the event, or running code text in the
    // element's document namespace; it deletes itself when detached. Null with a Python
    // error pending when the handler is neither.
    EventListener* CreateListener(Element* element, const String& type, bool capture, PyObject* handler);
    // The listener made for this handler (equal by ==) on the element, or null.
    EventListener* FindListener(Element* element, const String& type, PyObject* handler, bool capture);
    // Queues the callable for the start of the next update; one already queued (equal by
    // ==) is not queued again. False when the argument cannot be called.
    bool CallLater(PyObject* callable);
    int GetNumPendingCalls() const;
    // Listeners alive (inline and added by scripts); they go with their elements.
    int GetNumListeners() const { return (int)listeners.size(); }
    // Registers (or replaces) the named formatter: the callable gets the raw fields as a
    // list of str and returns the cell's markup.
    void RegisterDataFormatter(const String& name, PyObject* callable);

    // Runs compiled code with `event`, `element` (the listener's element) and `document` set
    // in the document's namespace; an exception prints its traceback once and goes no further.
    void RunHandler(PyObject* code, ElementDocument* document, Event& event);
    // Calls a listener's callable with the event; the same rule for exceptions.
    void CallListener(PyObject* callable, Event& event);

    // Bookkeeping of the listener class.
    void Forget(PythonListener* listener);

private:
    // The document's namespace (made on first use): a new reference, or null.
    PyObject* Namespace(ElementDocument* document);

    std::map<ElementDocument*, PyObject*> namespaces;
    std::set<PythonListener*> listeners;
    std::vector<std::unique_ptr<PythonFormatter>> formatters;
    std::vector<std::unique_ptr<PythonFormatter>> retired;   // replaced, released at the next update
    PyObject* pending = nullptr;   // list of deferred callables
    bool running = false;          // the interpreter was there when the host was made
};
}
}
