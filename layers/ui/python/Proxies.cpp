// The module's classes: Context, ElementDocument, Element and its controls, Event.
#include "Proxies.h"

#include "PythonScriptHost.h"

#include "ZEL/Core/Python/Text.h"
#include "ZEL/Core/Python/Utilities.h"
#include "ui/Controls.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

namespace ui
{
namespace python
{
namespace
{
// Sets the Python error and throws the Boost.Python exception that carries it back to the
// interpreter. Being noreturn, it lets callers go on after a failed check without a return of
// their own, as the Get methods below do when they dereference right after it.
[[noreturn]] void Raise(PyObject* type, const std::string& message)
{
    PyErr_SetString(type, message.c_str());
    throw bp::error_already_set();
}

// Works byte by byte. The lambda takes an unsigned char because tolower is undefined for negative
// values, which a plain char holding a byte above 127 could give.
std::string Lower(const String& text)
{
    std::string out = text.CString();
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return (char)std::tolower(c); });
    return out;
}

// Python text (or, for attributes and styles, any value's str()) as a core string.
String ToText(const bp::object& value)
{
    // Text passes unchanged and other values go through str(), so 5 becomes "5", True becomes
    // "True" and None becomes "None". A caller that wants None to mean something else must test
    // for it first, as SetStyle does.
    bp::object text = PyUnicode_Check(value.ptr()) ? value : bp::str(value);
    String out;
    if (!ZEL::Core::Python::Text::FromPython(out, text.ptr()))
        Raise(PyExc_UnicodeEncodeError, "text has no byte form");
    return out;
}


// --- Element ---

String TagName(const ElementRef& self) { return self.Get().GetTagName(); }
String GetId(const ElementRef& self) { return self.Get().GetId(); }
void SetId(const ElementRef& self, const String& id) { self.Get().SetId(id); }
String GetClassName(const ElementRef& self) { return self.Get().GetClassNames(); }
void SetClassName(const ElementRef& self, const String& names) { self.Get().SetClassNames(names); }
String GetInnerRml(const ElementRef& self) { return self.Get().GetInnerRML(); }
// Markup from scripts styles but never runs code (the library drops on* and <script>).
void SetInnerRml(const ElementRef& self, const String& rml) { self.Get().SetInnerRML(rml); }

// Presence decides, not content: an attribute set to the empty string returns "" and not the
// fallback. The fallback is handed back as the caller's own object without conversion to text, so
// it can be of another type, such as None or a number.
bp::object GetAttribute(const ElementRef& self, const String& name, bp::object fallback)
{
    Element& e = self.Get();
    if (!e.HasAttribute(name))
        return fallback;
    return bp::object(e.GetAttribute(name));
}
bp::object GetAttributeOrNone(const ElementRef& self, const String& name)
{
    return GetAttribute(self, name, bp::object());
}
void SetAttribute(const ElementRef& self, const String& name, bp::object value)
{
    self.Get().SetAttribute(name, ToText(value));
}
bool HasAttribute(const ElementRef& self, const String& name) { return self.Get().HasAttribute(name); }
void RemoveAttribute(const ElementRef& self, const String& name) { self.Get().RemoveAttribute(name); }
// Builds a fresh dict on each read. Changing that dict does not change the element; scripts must
// go through SetAttribute and RemoveAttribute.
bp::dict Attributes(const ElementRef& self)
{
    Element& e = self.Get();
    bp::dict out;
    int index = 0;
    String name, value;
    while (e.IterateAttributes(index, name, value))
        out[bp::object(name)] = bp::object(value);
    return out;
}
void SetClass(const ElementRef& self, const String& name, bool set) { self.Get().SetClass(name, set); }
bool IsClassSet(const ElementRef& self, const String& name) { return self.Get().IsClassSet(name); }

// A missing relative becomes None, because Wrap turns a null pointer into None. The same holds for
// the other tree properties here.
bp::object Parent(const ElementRef& self) { return Wrap(self.Get().GetParentNode()); }
bp::object FirstChild(const ElementRef& self) { return Wrap(self.Get().GetFirstChild()); }
bp::object LastChild(const ElementRef& self) { return Wrap(self.Get().GetLastChild()); }
bp::object NextSibling(const ElementRef& self) { return Wrap(self.Get().GetNextSibling()); }
bp::object PreviousSibling(const ElementRef& self) { return Wrap(self.Get().GetPreviousSibling()); }
bp::object OwnerDocument(const ElementRef& self) { return Wrap(self.Get().GetOwnerDocument()); }
// Returns a list filled before the script sees it, so removing or moving children while looping
// over it does not disturb the walk along the sibling pointers.
bp::list ChildNodes(const ElementRef& self)
{
    Element& e = self.Get();
    bp::list out;
    for (Element* child = e.GetFirstChild(); child; child = child->GetNextSibling())
        out.append(Wrap(child));
    return out;
}
bp::object GetElementById(const ElementRef& self, const String& id) { return Wrap(self.Get().GetElementById(id)); }
bp::list GetElementsByTagName(const ElementRef& self, const String& tag)
{
    std::vector<Element*> found;
    self.Get().GetElementsByTagName(found, tag);
    bp::list out;
    for (Element* e : found)
        out.append(Wrap(e));
    return out;
}
bool HasChildNodes(const ElementRef& self) { return self.Get().GetNumChildren() > 0; }
// An element that may move under the parent: not a document (the context owns those), not
// the parent or one of its ancestors.
Element& Movable(Element& parent, const ElementRef& child)
{
    // The child is resolved first, so a proxy whose element is gone raises here before the tree is
    // touched.
    Element& moved = child.Get();
    if (dynamic_cast<ElementDocument*>(&moved))
        Raise(PyExc_ValueError, "a document cannot move into an element");
    // The walk starts at the parent itself, so appending an element to itself is refused as well.
    // With b inside a, moving a under b visits b, then a, and raises. Without this check the tree
    // would hold a loop, and walks up the parent pointers such as this one would not end.
    for (Element* e = &parent; e; e = e->GetParentNode())
        if (e == &moved)
            Raise(PyExc_ValueError, "an element cannot hold its own ancestor");
    return moved;
}
// Moves an existing element (of any document) under this one.
void AppendChild(const ElementRef& self, const ElementRef& child)
{
    Element& parent = self.Get();
    parent.AppendChild(&Movable(parent, child));
}
void InsertBefore(const ElementRef& self, const ElementRef& child, const ElementRef& adjacent)
{
    Element& parent = self.Get();
    Element& moved = Movable(parent, child);
    Element& before = adjacent.Get();
    // Checked before the move, so a wrong anchor raises while the child is still in its old place.
    if (before.GetParentNode() != &parent)
        Raise(PyExc_ValueError, "the adjacent element is not a child");
    // Inserting an element before itself leaves it where it is. The library call is skipped
    // because the element would be both the node to move and the anchor that marks its new place.
    if (&before != &moved)
        parent.InsertBefore(&moved, &before);
}
// Gives False, not an exception, when the argument is not a child of this element. The parent's
// reference goes with the removal; if it was the last one the element is destroyed, and the Python
// object for it then raises from ElementRef::Get.
bool RemoveChild(const ElementRef& self, const ElementRef& child) { return self.Get().RemoveChild(&child.Get()); }

// A listener is identified by element, event type, handler and capture flag. Adding the same four
// again does nothing, so the handler is not attached twice, while the same handler may be attached
// once for capture and once for bubbling.
void AddEventListener(const ElementRef& self, const String& type, bp::object handler, bool capture)
{
    Element& e = self.Get();
    PythonScriptHost& host = RunningHost();
    if (host.FindListener(&e, type, handler.ptr(), capture))
        return;
    EventListener* listener = host.CreateListener(&e, type, capture, handler.ptr());
    // A null listener is taken to mean that the host has left a Python error pending; this throws
    // so that the interpreter reports that error. CreateListener must therefore set one before it
    // returns null.
    if (!listener)
        bp::throw_error_already_set();
    e.AddEventListener(type, listener, capture);
}
void AddBubbleListener(const ElementRef& self, const String& type, bp::object handler)
{
    AddEventListener(self, type, handler, false);
}
// The arguments must match those used to add the listener, the capture flag included: a handler
// added with capture set is not found by the two-argument form, which looks for the bubbling one.
// When nothing matches, the call does nothing.
void RemoveEventListener(const ElementRef& self, const String& type, bp::object handler, bool capture)
{
    Element& e = self.Get();
    if (EventListener* listener = RunningHost().FindListener(&e, type, handler.ptr(), capture))
        e.RemoveEventListener(type, listener, capture);
}
void RemoveBubbleListener(const ElementRef& self, const String& type, bp::object handler)
{
    RemoveEventListener(self, type, handler, false);
}

// Converts a script's event parameters for the library; None gives an empty dictionary. It is the
// counterpart of ToDict, which turns parameters back into Python values for handlers.
Dictionary FromDict(const bp::object& parameters)
{
    Dictionary out;
    if (parameters.is_none())
        return out;
    // Constructing the dict copies the argument the way Python's dict() does, so a list of pairs
    // works too and the loop does not walk the caller's own object.
    bp::dict items(parameters);
    bp::list keys = items.keys();
    for (long i = 0; i < bp::len(keys); ++i)
    {
        bp::object key = keys[i];
        ZEL::Core::Variant value;
        // One value that cannot be converted fails the whole call, so no event is dispatched with
        // part of its parameters.
        if (!ZEL::Core::Python::Utilities::ConvertToVariant(value, bp::object(items[key]).ptr()))
            Raise(PyExc_TypeError, "event parameters are numbers or text");
        // Keys are turned into text like attribute values are, so a key of 5 is stored as "5".
        out.Set(ToText(key), value);
    }
    return out;
}
// Returns the library's answer: False when a handler stopped propagation or prevented the default
// action. Stopping works only for events dispatched as interruptible, and the two shorter
// overloads below pass false for that.
bool DispatchEvent(const ElementRef& self, const String& type, bp::object parameters, bool interruptible)
{
    Element& e = self.Get();
    return e.DispatchEvent(type, FromDict(parameters), interruptible);
}
bool DispatchEventPlain(const ElementRef& self, const String& type, bp::object parameters)
{
    return DispatchEvent(self, type, parameters, false);
}
bool DispatchEventBare(const ElementRef& self, const String& type) { return DispatchEvent(self, type, bp::object(), false); }
void Focus(const ElementRef& self) { self.Get().Focus(); }
void Blur(const ElementRef& self) { self.Get().Blur(); }
void Click(const ElementRef& self) { self.Get().Click(); }
void ScrollIntoView(const ElementRef& self, bool alignTop) { self.Get().ScrollIntoView(alignTop); }
void ScrollIntoViewTop(const ElementRef& self) { self.Get().ScrollIntoView(true); }

float AbsoluteLeft(const ElementRef& self) { return self.Get().GetAbsoluteLeft(); }
float AbsoluteTop(const ElementRef& self) { return self.Get().GetAbsoluteTop(); }
float OffsetWidth(const ElementRef& self) { return self.Get().GetOffsetWidth(); }
float OffsetHeight(const ElementRef& self) { return self.Get().GetOffsetHeight(); }
float ClientWidth(const ElementRef& self) { return self.Get().GetClientWidth(); }
float ClientHeight(const ElementRef& self) { return self.Get().GetClientHeight(); }
float GetScrollTop(const ElementRef& self) { return self.Get().GetScrollTop(); }
void SetScrollTop(const ElementRef& self, float top) { self.Get().SetScrollTop(top); }
float ScrollHeight(const ElementRef& self) { return self.Get().GetScrollHeight(); }
bool IsVisible(const ElementRef& self) { return self.Get().IsVisible(); }

// Takes a plain object so that comparing with None or an unrelated type gives False and not an
// argument error. Wrap makes a new Python object on each call, so scripts have to compare elements
// with == and not with "is".
bool Equal(const ElementRef& a, bp::object b)
{
    bp::extract<const ElementRef&> other(b);
    return other.check() && other().address == a.address;
}
bool NotEqual(const ElementRef& a, bp::object b) { return !Equal(a, b); }
// Uses the same address as Equal, so two proxies of one element land on the same dict or set
// entry. The shift drops the low four bits, which alignment tends to leave equal: 0x5010 gives
// 0x501. It does not go through the handle, so the hash stays the same after the element is
// destroyed.
long Hash(const ElementRef& self) { return (long)(reinterpret_cast<uintptr_t>(self.address) >> 4); }
bp::str Repr(const ElementRef& self)
{
    // Asks the handle directly and not through Get, which would raise: printing a proxy has to
    // work even when its element is gone, for example while an error is being logged.
    Element* e = self.handle.Get();
    if (!e)
        return bp::str("<rocket element (gone)>");
    std::string text = "<rocket element " + std::string(e->GetTagName().CString());
    const String id = e->GetId();
    if (!id.Empty())
        text += "#" + std::string(id.CString());
    return bp::str(text + ">");
}

// --- Style: element.style.color, element.style['background-color'] ---

struct StyleRef
{
    ElementRef element;
};
// Python attribute names cannot contain a dash, so background_color stands for background-color.
// Names given in brackets pass through here too, and those already written with dashes are
// unchanged.
std::string PropertyName(const String& name)
{
    std::string out = name.CString();
    std::replace(out.begin(), out.end(), '_', '-');
    return out;
}
StyleRef Style(const ElementRef& self)
{
    // The result is dropped on purpose; the call is there to raise now if the element is gone, and
    // not later when the style object is first used.
    self.Get();
    return StyleRef{self};
}
// Reads the computed value, not just the inline declaration. An unknown property gives None and
// does not raise, for attribute and bracket access alike.
bp::object GetStyle(const StyleRef& self, const String& name)
{
    Element& e = self.element.Get();
    const String value = e.GetProperty(PropertyName(name).c_str());
    if (value.Empty())
        return bp::object();
    return bp::object(value);
}
void SetStyle(const StyleRef& self, const String& name, bp::object value)
{
    Element& e = self.element.Get();
    // Assigning None removes the inline declaration, the same as del does. Without this test
    // ToText would pass the word "None" as the value. A later read may still give a value, since
    // GetStyle returns the computed one.
    if (value.is_none())
        e.RemoveProperty(PropertyName(name).c_str());
    else
        e.SetProperty(PropertyName(name).c_str(), ToText(value));
}
void RemoveStyle(const StyleRef& self, const String& name)
{
    self.element.Get().RemoveProperty(PropertyName(name).c_str());
}

// --- Documents ---

String GetTitle(const DocumentRef& self) { return self.Document().GetTitle(); }
void SetTitle(const DocumentRef& self, const String& title) { self.Document().SetTitle(title); }
String SourceUrl(const DocumentRef& self) { return self.Document().GetSourceURL(); }
void Show(const DocumentRef& self, int flags) { self.Document().Show(flags); }
void ShowFocused(const DocumentRef& self) { self.Document().Show(ElementDocument::FOCUS); }
void Hide(const DocumentRef& self) { self.Document().Hide(); }
void Close(const DocumentRef& self) { self.Document().Close(); }
void PullToFront(const DocumentRef& self) { self.Document().PullToFront(); }
void PushToBack(const DocumentRef& self) { self.Document().PushToBack(); }
bool IsModal(const DocumentRef& self) { return self.Document().IsModal(); }
bool IsShown(const DocumentRef& self) { return self.Document().IsShown(); }
bp::object DocumentContext(const DocumentRef& self)
{
    // A document that is no longer in a context gives None. Otherwise the context is handed out by
    // name, and ContextRef::Get looks it up again on each use.
    Context* context = self.Document().GetContext();
    if (!context)
        return bp::object();
    return bp::object(ContextRef{context->GetName()});
}

// --- Form controls ---

String GetValue(const FormControlRef& self) { return controls::GetValue(&self.Get()); }
void SetValue(const FormControlRef& self, bp::object value) { controls::SetValue(&self.Get(), ToText(value)); }
// The state is the presence of the attribute, whatever its value: disabled="false" in the markup
// still reads as True. The setter therefore removes the attribute to enable the control and does
// not write a value.
bool GetDisabled(const FormControlRef& self) { return self.Get().HasAttribute("disabled"); }
void SetDisabled(const FormControlRef& self, bool disabled)
{
    if (disabled)
        self.Get().SetAttribute("disabled", "");
    else
        self.Get().RemoveAttribute("disabled");
}
// Follows the same rule as disabled: the attribute's presence is the ticked state, and its value
// is not looked at.
bool GetChecked(const InputRef& self) { return self.Get().HasAttribute("checked"); }
void SetChecked(const InputRef& self, bool checked)
{
    if (checked)
        self.Get().SetAttribute("checked", "");
    else
        self.Get().RemoveAttribute("checked");
}

int NumOptions(const SelectRef& self) { return controls::GetNumOptions(&self.Get()); }
int GetSelection(const SelectRef& self) { return controls::GetSelection(&self.Get()); }
void SetSelection(const SelectRef& self, int index) { controls::SetSelection(&self.Get(), index); }
// The option's text is markup (it styles, never runs); the value is plain text.
int AddOption(const SelectRef& self, const String& rml, bp::object value, int before)
{
    return controls::AddOption(&self.Get(), rml, ToText(value), before);
}
// Passes -1 as the position, the library's default for AddOption when no option to insert before
// is given.
int AppendOption(const SelectRef& self, const String& rml, bp::object value) { return AddOption(self, rml, value, -1); }
void RemoveOption(const SelectRef& self, int index) { controls::RemoveOption(&self.Get(), index); }
void RemoveAllOptions(const SelectRef& self)
{
    Element& select = self.Get();
    // Removes from the end so that the remaining indices stay valid. With three options the test
    // reads 3, 2, 1 while the body sees 2, 1, 0; with none the body does not run. Counting upwards
    // would skip options, as each removal shifts the later ones down.
    for (int i = controls::GetNumOptions(&select); i-- > 0;)
        controls::RemoveOption(&select, i);
}

int NumRows(const GridRef& self) { return controls::GetNumGridRows(&self.Get()); }
bp::object GetRow(const GridRef& self, int index)
{
    Element& grid = self.Get();
    // The count leaves out the header, so index 0 is the first data row. Negative indices are
    // refused here, unlike in DocumentAt, where they count from the end.
    if (index < 0 || index >= controls::GetNumGridRows(&grid))
        Raise(PyExc_IndexError, "no such row");
    return Wrap(controls::GetGridRow(&grid, index));
}

// --- Events ---

String EventType(const EventRef& self) { return self.Get().GetType(); }
bp::object TargetElement(const EventRef& self) { return Wrap(self.Get().GetTargetElement()); }
bp::object CurrentElement(const EventRef& self) { return Wrap(self.Get().GetCurrentElement()); }
// Handlers see the number of the EventPhase value: 1 for capture, 2 for target, 4 for bubble.
int Phase(const EventRef& self) { return (int)self.Get().GetPhase(); }
// Each read makes a new dict, so what a handler writes into it does not reach the event or the
// handlers after it.
bp::dict Parameters(const EventRef& self) { return ToDict(*self.Get().GetParameters()); }
bool Interruptible(const EventRef& self) { return self.Get().IsInterruptible(); }
void StopPropagation(const EventRef& self) { self.Get().StopPropagation(); }
void PreventDefault(const EventRef& self) { self.Get().PreventDefault(); }
bool DefaultPrevented(const EventRef& self) { return self.Get().IsDefaultPrevented(); }

// --- Contexts ---

struct DocumentList
{
    ContextRef context;
};
String ContextName(const ContextRef& self) { return self.Get().GetName(); }
bp::tuple Dimensions(const ContextRef& self)
{
    const Vector2i size = self.Get().GetDimensions();
    return bp::make_tuple(size.x, size.y);
}
// Returns a light view that holds only the context's proxy, so its length and lookups reflect the
// documents present at the time of each call. The Get call here just makes a vanished context
// raise at once.
DocumentList Documents(const ContextRef& self)
{
    self.Get();
    return DocumentList{self};
}
// The context keeps the document; the load's own reference is given back at once.
bp::object LoadDocument(const ContextRef& self, const String& path)
{
    // A failed load gives None and does not raise, so scripts have to test the result.
    ElementDocument* document = self.Get().LoadDocument(path);
    if (!document)
        return bp::object();
    // The proxy is made while the load's reference is still held, so the document cannot go away
    // between loading and wrapping.
    bp::object face = Wrap(document);
    document->RemoveReference();
    return face;
}
bp::object GetDocument(const ContextRef& self, const String& id) { return Wrap(self.Get().GetDocument(id)); }
void UnloadAllDocuments(const ContextRef& self) { self.Get().UnloadAllDocuments(); }
bp::object FocusElement(const ContextRef& self) { return Wrap(self.Get().GetFocusElement()); }
bp::object HoverElement(const ContextRef& self) { return Wrap(self.Get().GetHoverElement()); }

int NumDocuments(const DocumentList& self) { return self.context.Get().GetNumDocuments(); }
// Accepts a document id as text or an integer index. A missing id raises KeyError and an index out
// of range raises IndexError, as Python containers do, whereas the context's GetDocument method
// returns None for an unknown id.
bp::object DocumentAt(const DocumentList& self, bp::object key)
{
    Context& context = self.context.Get();
    if (PyUnicode_Check(key.ptr()))
    {
        ElementDocument* document = context.GetDocument(ToText(key));
        if (!document)
        {
            // Sets the key object itself as the exception's argument, as a Python dict does, which
            // Raise cannot do because it takes only a message.
            PyErr_SetObject(PyExc_KeyError, key.ptr());
            throw bp::error_already_set();
        }
        return Wrap(document);
    }
    bp::extract<int> index(key);
    if (!index.check())
        Raise(PyExc_TypeError, "documents are found by id or index");
    int i = index();
    // Negative indices count from the end. With three documents, -1 becomes 2, the last one, while
    // -4 becomes -1 and fails the range check below.
    if (i < 0)
        i += context.GetNumDocuments();
    if (i < 0 || i >= context.GetNumDocuments())
        Raise(PyExc_IndexError, "no such document");
    return Wrap(context.GetDocument(i));
}
bool HasDocument(const DocumentList& self, const String& id) { return self.context.Get().GetDocument(id) != nullptr; }
// A snapshot: closing documents while walking them skips none.
bp::object IterateDocuments(const DocumentList& self)
{
    Context& context = self.context.Get();
    bp::list documents;
    for (int i = 0; i < context.GetNumDocuments(); ++i)
        documents.append(Wrap(context.GetDocument(i)));
    // The iterator keeps the list alive, so the snapshot lasts as long as the script's loop needs
    // it.
    return documents.attr("__iter__")();
}
}

// Gives the running script host or raises a Python RuntimeError, so that callers can use the
// reference without a null check.
PythonScriptHost& RunningHost()
{
    PythonScriptHost* host = PythonScriptHost::Get();
    if (!host)
        Raise(PyExc_RuntimeError, "document scripting is not running");
    return *host;
}

// The gate that the element functions pass through before they touch the library. A script may
// keep a proxy longer than its element lives; the handle then yields null and the script gets a
// RuntimeError. The returned reference is meant for the current call and must not be stored.
Element& ElementRef::Get() const
{
    Element* element = handle.Get();
    if (!element)
        Raise(PyExc_RuntimeError, "the element no longer exists");
    return *element;
}

ElementDocument& DocumentRef::Document() const
{
    // The cast is not checked at run time, so a DocumentRef must be built from an ElementDocument.
    // Wrap ensures this by testing with dynamic_cast before it makes one.
    return static_cast<ElementDocument&>(Get());
}

Event& EventRef::Get() const
{
    // Copies of an event proxy share one slot. Once the slot's pointer is null, a script that kept
    // the event after its handler returned gets an error from each of those copies and does not
    // reach a dead event.
    if (!slot || !slot->event)
        Raise(PyExc_RuntimeError, "the event is over");
    return *slot->event;
}

Context& ContextRef::Get() const
{
    // Looks the context up by name on each use and keeps no pointer to it. If a context is
    // released and another is created under the same name, an old proxy reaches the new one.
    Context* context = ui::GetContext(name);
    if (!context)
        Raise(PyExc_RuntimeError, "the context \"" + std::string(name.CString()) + "\" no longer exists");
    return *context;
}

// Picks the proxy type, and with it the Python class a script sees. Boost.Python goes by the
// static C++ type given to bp::object, so each kind needs its own return. Documents are tested
// first, by type and not by tag, since a document's tag can vary; tags are compared in lower case,
// so INPUT also gets the input class. Null becomes None, and other elements get the plain Element
// class.
bp::object Wrap(Element* element)
{
    if (!element)
        return bp::object();
    if (dynamic_cast<ElementDocument*>(element))
        return bp::object(DocumentRef(element));
    const std::string tag = Lower(element->GetTagName());
    if (tag == "input")
        return bp::object(InputRef(element));
    if (tag == "select")
        return bp::object(SelectRef(element));
    if (tag == "datagrid")
        return bp::object(GridRef(element));
    return bp::object(ElementRef(element));
}

bp::object WrapEvent(const std::shared_ptr<EventSlot>& slot)
{
    EventRef face;
    face.slot = slot;
    return bp::object(face);
}

// Turns event parameters into Python numbers and text. The small integer and character kinds all
// become int. Entries with a null value or of a kind not listed are left out, so a missing key
// does not prove that the event lacked that parameter.
bp::dict ToDict(const Dictionary& dictionary)
{
    bp::dict out;
    int position = 0;
    String key;
    ZEL::Core::Variant* value = nullptr;
    while (dictionary.Iterate(position, key, value))
    {
        if (!value)
            continue;
        switch (value->GetType())
        {
        case ZEL::Core::Variant::FLOAT:
        {
            float f = 0;
            value->GetInto(f);
            out[bp::object(key)] = (double)f;
            break;
        }
        case ZEL::Core::Variant::INT:
        case ZEL::Core::Variant::BYTE:
        case ZEL::Core::Variant::CHAR:
        case ZEL::Core::Variant::WORD:
        {
            int i = 0;
            value->GetInto(i);
            out[bp::object(key)] = i;
            break;
        }
        case ZEL::Core::Variant::STRING:
        {
            String s;
            value->GetInto(s);
            out[bp::object(key)] = bp::object(s);
            break;
        }
        default:
            break;
        }
    }
    return out;
}

void RegisterProxyClasses()
{
    // The classes have no constructor in Python; scripts get their objects from Wrap and the other
    // functions above. Several methods are registered twice or more because a function pointer
    // does not carry default arguments: each shorter form is a separate function, and Boost.Python
    // chooses by the arguments given.
    bp::class_<ElementRef>("Element", bp::no_init)
        .add_property("tag_name", &TagName)
        .add_property("id", &GetId, &SetId)
        .add_property("class_name", &GetClassName, &SetClassName)
        .add_property("inner_rml", &GetInnerRml, &SetInnerRml)
        .add_property("attributes", &Attributes)
        .add_property("style", &Style)
        .add_property("parent_node", &Parent)
        .add_property("first_child", &FirstChild)
        .add_property("last_child", &LastChild)
        .add_property("next_sibling", &NextSibling)
        .add_property("previous_sibling", &PreviousSibling)
        .add_property("child_nodes", &ChildNodes)
        .add_property("owner_document", &OwnerDocument)
        .add_property("absolute_left", &AbsoluteLeft)
        .add_property("absolute_top", &AbsoluteTop)
        .add_property("offset_width", &OffsetWidth)
        .add_property("offset_height", &OffsetHeight)
        .add_property("client_width", &ClientWidth)
        .add_property("client_height", &ClientHeight)
        .add_property("scroll_top", &GetScrollTop, &SetScrollTop)
        .add_property("scroll_height", &ScrollHeight)
        .add_property("visible", &IsVisible)
        .def("GetAttribute", &GetAttribute)
        .def("GetAttribute", &GetAttributeOrNone)
        .def("SetAttribute", &SetAttribute)
        .def("HasAttribute", &HasAttribute)
        .def("RemoveAttribute", &RemoveAttribute)
        .def("SetClass", &SetClass)
        .def("IsClassSet", &IsClassSet)
        .def("GetElementById", &GetElementById)
        .def("GetElementsByTagName", &GetElementsByTagName)
        .def("HasChildNodes", &HasChildNodes)
        .def("AppendChild", &AppendChild)
        .def("InsertBefore", &InsertBefore)
        .def("RemoveChild", &RemoveChild)
        .def("AddEventListener", &AddEventListener)
        .def("AddEventListener", &AddBubbleListener)
        .def("RemoveEventListener", &RemoveEventListener)
        .def("RemoveEventListener", &RemoveBubbleListener)
        .def("DispatchEvent", &DispatchEvent)
        .def("DispatchEvent", &DispatchEventPlain)
        .def("DispatchEvent", &DispatchEventBare)
        .def("Focus", &Focus)
        .def("Blur", &Blur)
        .def("Click", &Click)
        .def("ScrollIntoView", &ScrollIntoView)
        .def("ScrollIntoView", &ScrollIntoViewTop)
        .def("__eq__", &Equal)
        .def("__ne__", &NotEqual)
        .def("__hash__", &Hash)
        .def("__repr__", &Repr);

    // Attribute and bracket access share the same functions, so style.color and style['color']
    // mean the same. Since __setattr__ is replaced, an assignment on a style object goes to the
    // element's style and does not create a Python attribute.
    bp::class_<StyleRef>("ElementStyle", bp::no_init)
        .def("__getattr__", &GetStyle)
        .def("__setattr__", &SetStyle)
        .def("__getitem__", &GetStyle)
        .def("__setitem__", &SetStyle)
        .def("__delitem__", &RemoveStyle)
        .def("__delattr__", &RemoveStyle);

    // Boost.Python needs a base class to be registered before a class that names it in bases, so
    // Element has to come before this one, and the form control class before input and select.
    bp::class_<DocumentRef, bp::bases<ElementRef>>("ElementDocument", bp::no_init)
        .add_property("title", &GetTitle, &SetTitle)
        .add_property("source_url", &SourceUrl)
        .add_property("context", &DocumentContext)
        .add_property("modal", &IsModal)
        .add_property("shown", &IsShown)
        .def("Show", &Show)
        .def("Show", &ShowFocused)
        .def("Hide", &Hide)
        .def("Close", &Close)
        .def("PullToFront", &PullToFront)
        .def("PushToBack", &PushToBack);

    // Wrap does not create this class itself; it holds the value and disabled properties that
    // input and select share.
    bp::class_<FormControlRef, bp::bases<ElementRef>>("ElementFormControl", bp::no_init)
        .add_property("value", &GetValue, &SetValue)
        .add_property("disabled", &GetDisabled, &SetDisabled);
    bp::class_<InputRef, bp::bases<FormControlRef>>("ElementFormControlInput", bp::no_init)
        .add_property("checked", &GetChecked, &SetChecked);
    bp::class_<SelectRef, bp::bases<FormControlRef>>("ElementFormControlSelect", bp::no_init)
        .add_property("num_options", &NumOptions)
        .add_property("selection", &GetSelection, &SetSelection)
        .def("Add", &AddOption)
        .def("Add", &AppendOption)
        .def("Remove", &RemoveOption)
        .def("RemoveAll", &RemoveAllOptions);
    // Derives from Element directly, so a grid has no value or disabled property.
    bp::class_<GridRef, bp::bases<ElementRef>>("ElementDataGrid", bp::no_init)
        .add_property("num_rows", &NumRows)
        .def("GetRow", &GetRow);

    bp::class_<EventRef>("Event", bp::no_init)
        .add_property("type", &EventType)
        .add_property("target_element", &TargetElement)
        .add_property("current_element", &CurrentElement)
        .add_property("phase", &Phase)
        .add_property("parameters", &Parameters)
        .add_property("interruptible", &Interruptible)
        .add_property("default_prevented", &DefaultPrevented)
        .def("StopPropagation", &StopPropagation)
        .def("PreventDefault", &PreventDefault);

    // The bracket form takes an id or an index, but the "in" test takes only an id.
    bp::class_<DocumentList>("DocumentList", bp::no_init)
        .def("__len__", &NumDocuments)
        .def("__getitem__", &DocumentAt)
        .def("__contains__", &HasDocument)
        .def("__iter__", &IterateDocuments);

    bp::class_<ContextRef>("Context", bp::no_init)
        .add_property("name", &ContextName)
        .add_property("dimensions", &Dimensions)
        .add_property("documents", &Documents)
        .add_property("focus_element", &FocusElement)
        .add_property("hover_element", &HoverElement)
        .def("LoadDocument", &LoadDocument)
        .def("GetDocument", &GetDocument)
        .def("UnloadAllDocuments", &UnloadAllDocuments);
}
}
}
