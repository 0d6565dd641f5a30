// Elements: the tree, attributes, classes, inline style, events and geometry queries.
#include "Internal.h"

#include <algorithm>
#include <cstring>

namespace ui
{
using namespace detail;

// Sets what stays fixed for one dispatch; DispatchEvent fills in the current element and the phase
// as it walks the path.
Event::Event(Element* targetElement, const String& eventType, const Dictionary& eventParameters,
             bool isInterruptible)
    : type(eventType), target(targetElement), parameters(eventParameters), interruptible(isInterruptible)
{
}

void Event::StopPropagation()
{
    // Events sent as not interruptible ignore the request. The flag is tested between elements, so
    // the remaining listeners on the current element still run.
    if (interruptible)
        propagating = false;
}

EventListener::~EventListener() {}
void EventListener::OnAttach(Element*) {}
void EventListener::OnDetach(Element*) {}

ElementHandle::ElementHandle(Element* element)
{
    // A null element leaves the handle without a token, and Get then returns null.
    if (element)
        alive = element->GetAliveToken();
}

Element* ElementHandle::Get() const
{
    // Locking keeps the token alive for this read, not the element. The result is a plain pointer
    // with no reference added, so a caller that holds on to it must call AddReference.
    std::shared_ptr<Element*> token = alive.lock();
    return token ? *token : nullptr;
}

// The alive token is a shared cell holding this pointer. Handles watch the cell, so they can
// outlive the element without touching freed memory.
Element::Element(const String& tag) : data(new ElementData), alive(std::make_shared<Element*>(this))
{
    data->self = this;
    // The tag keeps the spelling it was given for GetTagName, while tagName is the lowercase form
    // used for matching and for writing markup.
    data->tag = tag;
    data->tagName = Lower(tag.CString());
    data->isText = data->tagName == "#text";
}

// The token is cleared first because its cell still exists during destruction. A handle read from
// an OnDetach call below then yields null and not a half-destroyed element.
Element::~Element()
{
    *alive = nullptr;
    // The list is moved out before the callbacks run, so an OnDetach that calls
    // RemoveEventListener finds an empty list and cannot disturb this loop or delete a listener
    // twice.
    std::vector<ListenerEntry> listeners;
    listeners.swap(data->listeners);
    for (const ListenerEntry& entry : listeners)
    {
        entry.listener->OnDetach(this);
        if (entry.owned)
            delete entry.listener;
    }
    for (Element* child : data->children)
    {
        // The back pointer must go before the reference is dropped: a child that someone else
        // still references lives on and would otherwise point to a dead parent.
        child->data->parent = nullptr;
        child->RemoveReference();
    }
}

void Element::AddReference()
{
    ++data->references;
}

void Element::RemoveReference()
{
    // May destroy the object, so nothing may touch the element after this call unless the caller
    // holds another reference.
    if (--data->references <= 0)
        delete this;
}

int Element::GetReferenceCount() const
{
    return data->references;
}

const String& Element::GetTagName() const
{
    return data->tag;
}

String Element::GetId() const
{
    return GetAttribute("id");
}

void Element::SetId(const String& id)
{
    SetAttribute("id", id);
}

Element* Element::GetParentNode() const
{
    return data->parent;
}

Element* Element::GetFirstChild() const
{
    return data->children.empty() ? nullptr : data->children.front();
}

Element* Element::GetLastChild() const
{
    return data->children.empty() ? nullptr : data->children.back();
}

// Siblings are not linked to each other. The position comes from a linear search in the parent's
// list, so stepping through n children this way costs on the order of n squared; GetChild by index
// avoids that.
Element* Element::GetNextSibling() const
{
    if (!data->parent)
        return nullptr;
    const auto& siblings = data->parent->data->children;
    auto it = std::find(siblings.begin(), siblings.end(), this);
    return it == siblings.end() || it + 1 == siblings.end() ? nullptr : *(it + 1);
}

Element* Element::GetPreviousSibling() const
{
    if (!data->parent)
        return nullptr;
    const auto& siblings = data->parent->data->children;
    auto it = std::find(siblings.begin(), siblings.end(), this);
    return it == siblings.end() || it == siblings.begin() ? nullptr : *(it - 1);
}

int Element::GetNumChildren() const
{
    return (int)data->children.size();
}

Element* Element::GetChild(int index) const
{
    // An index outside 0 to the child count minus one gives null, so callers can probe without
    // checking the count first.
    return index >= 0 && index < (int)data->children.size() ? data->children[index] : nullptr;
}

namespace
{
void SetDocument(Element* element, ElementDocument* document)
{
    // The owner is cached on each element, so the whole subtree has to be rewritten when it is
    // attached or detached. Otherwise descendants would mark the wrong document dirty and reach
    // the wrong context.
    element->Data().document = document;
    for (Element* child : element->Data().children)
        SetDocument(child, document);
}

bool IsAncestorOrSelf(const Element* ancestor, const Element* element)
{
    for (const Element* e = element; e; e = e->GetParentNode())
        if (e == ancestor)
            return true;
    return false;
}
}

void Element::AppendChild(Element* child)
{
    InsertBefore(child, nullptr);
}

// Moves the child here, taking it from its old parent if it has one. The parent holds its own
// reference, so a caller that created the child still has to release the one it started with. An
// adjacent element that is null or not in this list means the end.
void Element::InsertBefore(Element* child, Element* adjacent)
{
    // Documents are roots and can't be nested. Inserting an ancestor under its own descendant
    // would close a loop, and the parent walks in DepthOf and DispatchEvent would not end.
    if (!child || child == this || dynamic_cast<ElementDocument*>(child) || IsAncestorOrSelf(child, this))
        return;
    // DepthOf counts the root as 1, so a parent at depth MAX_TREE_DEPTH still accepts a child and
    // one a level deeper refuses it. The limit bounds recursive walks such as SetDocument and
    // WriteRml.
    if (DepthOf(this) >= MAX_TREE_DEPTH + 1)
    {
        Log(LT_WARNING, "An element nested deeper than %d levels was not added.", MAX_TREE_DEPTH);
        return;
    }
    // Taken before the removal below, because the old parent may hold the last reference and
    // RemoveChild would then destroy the child.
    child->AddReference();
    if (child->data->parent)
        child->data->parent->RemoveChild(child);
    auto& children = data->children;
    // The position is looked up after the removal. When the child moves within the same parent,
    // that removal shifts the list and would invalidate an earlier iterator.
    auto at = adjacent ? std::find(children.begin(), children.end(), adjacent) : children.end();
    children.insert(at, child);
    child->data->parent = this;
    ElementDocument* document = data->document;
    // A document does not record itself as its own owner, so its direct children get it through
    // the cast. In a detached tree both are null and the subtree stays without a document.
    if (!document)
        document = dynamic_cast<ElementDocument*>(this);
    SetDocument(child, document);
    MarkDirty(child);   // only the new subtree: no selector looks at siblings
}

// Detaches a direct child and drops the parent's reference, which may destroy it. Callers that
// need the child afterwards must hold their own reference. Returns false for anything that isn't a
// direct child.
bool Element::RemoveChild(Element* child)
{
    auto& children = data->children;
    auto it = std::find(children.begin(), children.end(), child);
    if (it == children.end())
        return false;
    // Has to run while the child is still attached: ForgetElement reaches the context through the
    // document that SetDocument clears below.
    ForgetElement(child);
    // Layout alone is enough here, since the styles of the remaining elements don't depend on the
    // one that left.
    MarkLayoutDirty(this);
    children.erase(it);
    child->data->parent = nullptr;
    SetDocument(child, nullptr);
    child->RemoveReference();
    return true;
}

ElementDocument* Element::GetOwnerDocument() const
{
    if (data->document)
        return data->document;
    return const_cast<ElementDocument*>(dynamic_cast<const ElementDocument*>(this));
}

Context* Element::GetContext() const
{
    ElementDocument* document = GetOwnerDocument();
    // Null for a detached element, and also for a document that isn't in a context.
    return document && document->Data().doc ? document->Data().doc->context : nullptr;
}

Element* Element::GetElementById(const String& id)
{
    if (id.Empty())
        return nullptr;
    // Breadth-first, so the shallowest match wins.
    std::vector<Element*> queue{this};
    // The queue grows while it is read, so it is walked by index; push_back may reallocate and
    // break iterators. The search starts with this element itself, and ids compare
    // case-sensitively.
    for (size_t i = 0; i < queue.size(); ++i)
    {
        Element* e = queue[i];
        auto found = e->data->attributes.find("id");
        if (found != e->data->attributes.end() && found->second == id.CString())
            return e;
        for (Element* child : e->data->children)
            queue.push_back(child);
    }
    return nullptr;
}

void Element::GetElementsByTagName(std::vector<Element*>& elements, const String& tag)
{
    // Appends matches in document order without clearing the vector, and leaves this element out.
    // Tags compare in lowercase, so "DIV" finds "div".
    const std::string lower = Lower(tag.CString());
    for (Element* child : data->children)
    {
        if (child->data->tagName == lower)
            elements.push_back(child);
        child->GetElementsByTagName(elements, tag);
    }
}

bool Element::IsTextNode() const
{
    return data->isText;
}

String Element::GetInnerText() const
{
    if (data->isText)
        return data->text.c_str();
    // Joins the text of all descendants in document order with no separator: two children holding
    // "ab" and "cd" give "abcd".
    std::string text;
    for (Element* child : data->children)
        text += child->GetInnerText().CString();
    return text.c_str();
}

void Element::SetAttribute(const String& name, const String& value)
{
    const std::string key = Lower(name.CString());
    if (key.empty())
        return;
    auto& attributes = data->attributes;
    auto found = attributes.find(key);
    // Setting an equal value does nothing, which saves a restyle and the change callback. A new
    // attribute with an empty value still gets stored, because presence alone matters for names
    // such as "disabled".
    if (found != attributes.end() && found->second == value.CString())
        return;
    attributes[key] = value.CString();
    if (key == "class")
    {
        data->classes.clear();
        std::string current;
        for (const char* c = value.CString();; ++c)
        {
            // The terminating zero is treated as a separator too, so the last name is flushed
            // before the loop ends. " a  b" gives "a" and "b", as the empty pieces between spaces
            // are dropped.
            if (*c == 0 || isspace((unsigned char)*c))
            {
                if (!current.empty())
                    data->classes.push_back(current);
                current.clear();
                if (*c == 0)
                    break;
            }
            else
                current += *c;
        }
    }
    else if (key == "style")
    {
        // The new text replaces all inline declarations, including those added through
        // SetProperty.
        data->inlineStyle.clear();
        ParseDeclarations(value.CString(), data->inlineStyle, "a style attribute");
    }
    MarkDirty(this);
    // Called last, so an override sees the stored value and the parsed classes or inline style.
    // The name it receives is in lowercase.
    OnAttributeChange(key.c_str());
}

String Element::GetAttribute(const String& name, const String& defaultValue) const
{
    auto found = data->attributes.find(Lower(name.CString()));
    return found == data->attributes.end() ? defaultValue : String(found->second.c_str());
}

bool Element::HasAttribute(const String& name) const
{
    return data->attributes.count(Lower(name.CString())) != 0;
}

void Element::RemoveAttribute(const String& name)
{
    const std::string key = Lower(name.CString());
    // Nothing was erased, so there is no style to recompute and no change to report.
    if (!data->attributes.erase(key))
        return;
    if (key == "class")
        data->classes.clear();
    else if (key == "style")
        data->inlineStyle.clear();
    MarkDirty(this);
    OnAttributeChange(key.c_str());
}

int Element::GetNumAttributes() const
{
    return (int)data->attributes.size();
}

// The index is the caller's cursor: start at 0 and call until it returns false. It counts
// positions in the container, so adding or removing attributes between calls can skip or repeat
// entries.
bool Element::IterateAttributes(int& index, String& name, String& value) const
{
    if (index < 0 || index >= (int)data->attributes.size())
        return false;
    auto it = data->attributes.begin();
    std::advance(it, index);
    name = it->first.c_str();
    value = it->second.c_str();
    ++index;
    return true;
}

void Element::SetClass(const String& name, bool set)
{
    const std::string cls = name.CString();
    auto& classes = data->classes;
    auto found = std::find(classes.begin(), classes.end(), cls);
    // Returns when the class is already in the wanted state. Past this point, removing implies
    // that the iterator is valid and adding implies that the name is absent.
    if (set == (found != classes.end()) || cls.empty())
        return;
    if (set)
        classes.push_back(cls);
    else
        classes.erase(found);
    // Rebuilds the attribute from the list so that GetClassNames and written markup agree with it:
    // "a" and "b" become "a b". It is stored directly, so the string isn't split into classes
    // again.
    std::string joined;
    for (const std::string& c : classes)
        joined += (joined.empty() ? "" : " ") + c;
    data->attributes["class"] = joined;
    MarkDirty(this);
}

bool Element::IsClassSet(const String& name) const
{
    return std::find(data->classes.begin(), data->classes.end(), std::string(name.CString())) !=
           data->classes.end();
}

void Element::SetClassNames(const String& names)
{
    SetAttribute("class", names);
}

String Element::GetClassNames() const
{
    return GetAttribute("class");
}

namespace
{
// Maps a lowercase name to its bit. Zero stands for an unknown name, which SetPseudoClass ignores
// and IsPseudoClassSet reports as not set.
unsigned PseudoBit(const std::string& name)
{
    if (name == "hover") return PSEUDO_HOVER;
    if (name == "active") return PSEUDO_ACTIVE;
    if (name == "focus") return PSEUDO_FOCUS;
    if (name == "checked") return PSEUDO_CHECKED;
    if (name == "disabled") return PSEUDO_DISABLED;
    return 0;
}
}

void Element::SetPseudoClass(const String& name, bool set)
{
    const unsigned bit = PseudoBit(Lower(name.CString()));
    // An unchanged state leaves early, so repeated hover or focus updates don't force a restyle.
    if (!bit || ((data->pseudo & bit) != 0) == set)
        return;
    if (set)
        data->pseudo |= bit;
    else
        data->pseudo &= ~bit;
    MarkDirty(this);
}

bool Element::IsPseudoClassSet(const String& name) const
{
    return (data->pseudo & PseudoBit(Lower(name.CString()))) != 0;
}

bool Element::SetProperty(const String& name, const String& value)
{
    Declarations parsed;
    // A value that fails to parse leaves the existing inline style untouched.
    if (!ParseProperty(name.CString(), value.CString(), parsed))
    {
        Log(LT_WARNING, "Ignored property '%s: %s'.", name.CString(), value.CString());
        return false;
    }
    auto& style = data->inlineStyle;
    for (const Declaration& d : parsed)
    {
        // One name may parse into several declarations. Removing the earlier entry with the same
        // id keeps the list at one entry per property, and the new value goes to the end.
        style.erase(std::remove_if(style.begin(), style.end(),
                                   [&](const Declaration& o) { return o.id == d.id; }),
                    style.end());
        style.push_back(d);
    }
    MarkDirty(this);
    return true;
}

void Element::RemoveProperty(const String& name)
{
    Declarations parsed;
    // Any value names the longhands a shorthand covers.
    if (!ParseProperty(name.CString(), "inherit", parsed))
        return;
    auto& style = data->inlineStyle;
    for (const Declaration& d : parsed)
        style.erase(std::remove_if(style.begin(), style.end(),
                                   [&](const Declaration& o) { return o.id == d.id; }),
                    style.end());
    MarkDirty(this);
}

// Reports computed style, not the laid-out box: a width of auto comes back as "auto", and
// GetOffsetWidth gives the pixels. A name without a case here returns an empty string, even if
// SetProperty accepts it.
String Element::GetProperty(const String& name)
{
    // Brings pending style changes up to date first, so a value set just before the call is the
    // one read.
    EnsureLayout(this);
    const ComputedStyle& s = data->style;
    const std::string n = Lower(name.CString());
    char buffer[96];
    auto colour = [&](const Colourb& c) {
        snprintf(buffer, sizeof buffer, "rgba(%d, %d, %d, %d)", c.red, c.green, c.blue, c.alpha);
        return String(buffer);
    };
    auto length = [&](const Length& l) {
        if (l.kind == Length::AUTO)
            return String("auto");
        if (l.kind == Length::NONE)
            return String("none");
        // Percentages keep their unit and are not resolved: a percent length of 50 gives "50%",
        // while a pixel length of 12.5 gives "12.5px".
        snprintf(buffer, sizeof buffer, l.kind == Length::PERCENT ? "%g%%" : "%gpx", l.value);
        return String(buffer);
    };
    if (n == "color") return colour(s.colour);
    if (n == "background-color") return colour(s.background);
    if (n == "width") return length(s.width);
    if (n == "height") return length(s.height);
    if (n == "font-size")
    {
        snprintf(buffer, sizeof buffer, "%gpx", s.fontSize);
        return buffer;
    }
    if (n == "display")
        return s.display == Display::NONE ? "none" : s.display == Display::BLOCK ? "block"
             : s.display == Display::INLINE_BLOCK ? "inline-block" : "inline";
    if (n == "opacity")
    {
        snprintf(buffer, sizeof buffer, "%g", s.opacity);
        return buffer;
    }
    if (n == "cursor") return s.cursor.c_str();
    if (n == "font-weight") return s.bold ? "bold" : "normal";
    if (n == "font-style") return s.italic ? "italic" : "normal";
    if (n == "visibility") return s.visible ? "visible" : "hidden";
    for (int i = 0; i < 4; ++i)
    {
        // The order of the names must match the index order of the margin, padding and offset
        // arrays, with 0 for top, then clockwise.
        static const char* SIDE[4] = {"top", "right", "bottom", "left"};
        if (n == std::string("margin-") + SIDE[i]) return length(s.margin[i]);
        if (n == std::string("padding-") + SIDE[i]) return length(s.padding[i]);
        if (n == std::string(SIDE[i])) return length(s.offset[i]);
    }
    return String();
}

void Element::SetInnerRML(const String& rml)
{
    // Generated parts of controls stay.
    std::vector<Element*> old;
    // Collected first because RemoveChild erases from the very list being walked.
    for (Element* child : data->children)
        if (!child->data->generated)
            old.push_back(child);
    for (Element* child : old)
        RemoveChild(child);
    // Text without tags or entities (a number, a name) is its own text node: the parser would
    // make the same.
    const char* text = rml.CString();
    // Only "<" or "&" calls for the parser. "42" takes the short path, and an empty string just
    // removes the old content.
    if (!std::strpbrk(text, "<&"))
    {
        const std::string repaired = RepairUtf8(text);
        if (!repaired.empty())
        {
            Element* node = CreateTextNode(repaired);
            AppendChild(node);
            // AppendChild took the parent's reference, so the creator's is released and the tree
            // alone keeps the node.
            node->RemoveReference();
        }
        return;
    }
    ParseRmlInto(this, text, false, false, "markup set from code");
}

namespace
{
// Writes one element and its subtree. Parts generated by controls are left out with everything
// beneath them, matching SetInnerRML, which keeps them in place when content is replaced.
void WriteRml(const Element* e, std::string& out)
{
    const ElementData& d = e->Data();
    if (d.generated)
        return;
    if (d.isText)
    {
        out += EscapeRml(d.text);
        return;
    }
    out += "<" + d.tagName;
    for (const auto& a : d.attributes)
        out += " " + a.first + "=\"" + EscapeRml(a.second) + "\"";
    // Elements without children are written in the short form, as in "<br/>". The test counts
    // generated children too, so an element holding nothing else gets an open and a close tag.
    if (d.children.empty())
    {
        out += "/>";
        return;
    }
    out += ">";
    for (Element* child : d.children)
        WriteRml(child, out);
    out += "</" + d.tagName + ">";
}
}

String Element::GetInnerRML() const
{
    std::string out;
    for (Element* child : data->children)
        WriteRml(child, out);
    return out.c_str();
}

void Element::AddEventListener(const String& type, EventListener* listener, bool inCapturePhase)
{
    if (!listener)
        return;
    // The final false means the element doesn't own the listener: the caller must keep it alive
    // until it is removed or the element dies. Duplicates are not filtered, so adding twice makes
    // it run twice.
    data->listeners.push_back({type, listener, inCapturePhase, false});
    listener->OnAttach(this);
}

void Element::RemoveEventListener(const String& type, EventListener* listener, bool inCapturePhase)
{
    auto& listeners = data->listeners;
    // Type, listener and phase must all match, and one registration is removed per call.
    for (auto it = listeners.begin(); it != listeners.end(); ++it)
        if (it->listener == listener && it->capture == inCapturePhase && it->type == type)
        {
            // Copied before the erase invalidates the iterator. OnDetach runs after the entry is
            // gone and before an owned listener is deleted.
            const bool owned = it->owned;
            listeners.erase(it);
            listener->OnDetach(this);
            if (owned)
                delete listener;
            return;
        }
}

namespace
{
// Events that stay at their target (capture still runs).
bool Bubbles(const String& type)
{
    static const char* STAY[] = {"load", "unload", "show", "hide", "focus", "blur", "resize", "scroll"};
    for (const char* t : STAY)
        if (type == t)
            return false;
    return true;
}

// Runs the element's listeners of one phase over a snapshot; a listener removed meanwhile
// is skipped.
void RunListeners(Element* element, Event& event, bool capture, bool target)
{
    // Handlers may add or remove listeners while running, so the live list can't be iterated. Ones
    // added during this phase wait for a later dispatch. At the target, capture and bubble
    // listeners both run, in order of registration.
    std::vector<ListenerEntry> snapshot;
    for (const ListenerEntry& entry : element->Data().listeners)
        if (entry.type == event.GetType() && (target || entry.capture == capture))
            snapshot.push_back(entry);
    for (const ListenerEntry& entry : snapshot)
    {
        const auto& current = element->Data().listeners;
        bool present = false;
        // Compares stored fields and does not follow the listener pointer, since an owned listener
        // removed by an earlier handler has already been deleted.
        for (const ListenerEntry& e : current)
            if (e.listener == entry.listener && e.type == entry.type && e.capture == entry.capture)
                present = true;
        if (present)
            entry.listener->ProcessEvent(event);
    }
}
}

// Sends an event from the root down to this element, then back up if the type bubbles, then runs
// default actions. Returns true when nobody stopped propagation or prevented the default; an event
// dropped by a limit returns false. Elements without a context dispatch too, but without the
// limits.
bool Element::DispatchEvent(const String& type, const Dictionary& parameters, bool interruptible)
{
    ContextData* context = ContextOf(this);
    if (context && context->dispatchDepth >= MAX_DISPATCH_DEPTH)
    {
        Log(LT_WARNING, "Event %s not sent: events nest deeper than %d.", type.CString(), MAX_DISPATCH_DEPTH);
        return false;
    }
    // The depth limit catches handlers that recurse; this one catches a handler that sends events
    // in a loop at shallow depth. The count covers everything nested in one outermost dispatch,
    // and DispatchGuard resets it when the next one begins.
    if (context && context->dispatchDepth > 0 && ++context->nestedDispatches > MAX_NESTED_DISPATCHES)
    {
        // Equality with the first count over the limit logs the warning once rather than for each
        // dropped event.
        if (context->nestedDispatches == MAX_NESTED_DISPATCHES + 1)
            Log(LT_WARNING, "Event %s not sent: handlers dispatched more than %d events inside one.", type.CString(),
                MAX_NESTED_DISPATCHES);
        return false;
    }
    // Declared before the path work, so it ends after the path references are released. Documents
    // closed by handlers are let go at that moment if this is the outermost dispatch.
    DispatchGuard guard(context);
    Event event(this, type, parameters, interruptible);
    // The path is held alive while handlers run, whatever they remove.
    std::vector<Element*> path;
    // path[0] is the target and the last entry is the root. The route is fixed here, so moving
    // elements in a handler doesn't change who receives the event.
    for (Element* e = this; e; e = e->data->parent)
    {
        e->AddReference();
        path.push_back(e);
    }
    // The decrement happens after the comparison, so a path of 3 runs indices 2 and 1 and stops
    // before 0, which is the target.
    for (size_t i = path.size(); i-- > 1 && event.propagating;)
    {
        event.current = path[i];
        event.phase = PHASE_CAPTURE;
        RunListeners(path[i], event, true, false);
    }
    if (event.propagating)
    {
        event.current = this;
        event.phase = PHASE_TARGET;
        RunListeners(this, event, false, true);
    }
    if (Bubbles(type))
        for (size_t i = 1; i < path.size() && event.propagating; ++i)
        {
            event.current = path[i];
            event.phase = PHASE_BUBBLE;
            RunListeners(path[i], event, false, false);
        }
    // Stopping propagation doesn't cancel default actions; preventing the default does. The flag
    // is read once, before the walk from the target up to the root, so each element on the path
    // gets its turn.
    if (!event.defaultPrevented)
        for (Element* e : path)
        {
            event.current = e;
            e->ProcessDefaultAction(event);
        }
    const bool result = event.propagating && !event.defaultPrevented;
    for (Element* e : path)
        e->RemoveReference();
    return result;
}

void Element::Focus()
{
    ContextData* context = ContextOf(this);
    if (!context || context->focus == this)
        return;
    Element* old = context->focus;
    // The new focus is recorded before any event goes out, so a blur handler already sees where
    // focus went. The extra reference keeps this element alive through the handlers.
    context->focus = this;
    AddReference();
    if (old)
    {
        old->SetPseudoClass("focus", false);
        old->DispatchEvent("blur", Dictionary(), false);
    }
    // The blur handler may have moved focus elsewhere or removed this element. In that case the
    // focus state and event are skipped.
    if (context->focus == this)
    {
        SetPseudoClass("focus", true);
        DispatchEvent("focus", Dictionary(), false);
    }
    RemoveReference();
}

void Element::Blur()
{
    ContextData* context = ContextOf(this);
    if (!context || context->focus != this)
        return;
    // Cleared before the event, so handlers see no focused element and may focus another one.
    context->focus = nullptr;
    SetPseudoClass("focus", false);
    DispatchEvent("blur", Dictionary(), false);
}

void Element::Click()
{
    DispatchEvent("click", Dictionary(), true);
}

float Element::GetAbsoluteLeft()
{
    EnsureLayout(this);
    return data->box.border.x;
}

float Element::GetAbsoluteTop()
{
    EnsureLayout(this);
    // Box positions are stored without scrolling, so the shift is added on reading. The left edge
    // needs no such step, as scrolling here is vertical.
    return data->box.border.y + ScrollShiftOf(this);
}

float Element::GetOffsetWidth()
{
    EnsureLayout(this);
    return data->box.border.width;
}

float Element::GetOffsetHeight()
{
    EnsureLayout(this);
    return data->box.border.height;
}

float Element::GetClientWidth()
{
    EnsureLayout(this);
    // The scrollbar takes its width from inside the padding box when one is shown; the height is
    // not reduced.
    return data->box.Padding().width - (data->scrollbar ? SCROLLBAR_WIDTH : 0);
}

float Element::GetClientHeight()
{
    EnsureLayout(this);
    return data->box.Padding().height;
}

float Element::GetScrollTop()
{
    EnsureLayout(this);
    return data->scrollTop;
}

void Element::SetScrollTop(float scrollTop)
{
    // Layout must be current because the clamp below depends on the size of the content.
    EnsureLayout(this);
    // Only NaN differs from itself. It becomes 0, because a NaN would pass through ordinary range
    // comparisons.
    if (!(scrollTop == scrollTop))
        scrollTop = 0;
    data->scrollTop = scrollTop;
    ClampScroll(this);
    // Scrolling moves what is drawn without changing sizes or styles, so layout is kept.
    MarkGeometryDirty(this);
    DispatchEvent("scroll", Dictionary(), false);
}

float Element::GetScrollHeight()
{
    EnsureLayout(this);
    return data->scrollHeight;
}

// Scrolls the nearest ancestor whose overflow isn't visible and stops there; outer scrollers stay
// put. Without such an ancestor nothing happens.
void Element::ScrollIntoView(bool alignTop)
{
    EnsureLayout(this);
    for (Element* e = data->parent; e; e = e->data->parent)
        if (e->data->style.overflow != Overflow::VISIBLE)
        {
            const Rect padding = e->data->box.Padding();
            // Both edges are in the scroller's content coordinates. With padding.y 100, height 200
            // and an element at y 350 of height 50, top is 250 and bottom 300; from scroll 0 the
            // bottom lies past 200, so the new scroll is 100. With alignTop it would be 250 before
            // clamping. An element already in view keeps the scroll.
            const float top = data->box.border.y - padding.y;
            const float bottom = top + data->box.border.height;
            float scroll = e->data->scrollTop;
            if (alignTop || top < scroll)
                scroll = top;
            else if (bottom > scroll + padding.height)
                scroll = bottom - padding.height;
            e->SetScrollTop(scroll);
            return;
        }
}

bool Element::IsVisible()
{
    EnsureLayout(this);
    ElementDocument* document = GetOwnerDocument();
    return data->displayed && data->style.visible && document && document->IsShown();
}

// Empty hooks for derived elements. An override of ProcessDefaultAction is also called for events
// aimed at descendants, so it has to check the target when that matters.
void Element::ProcessDefaultAction(Event&) {}
void Element::OnAttributeChange(const String&) {}
void Element::OnUpdate() {}
void Element::OnLayout() {}

bool Element::IsFocusable() const
{
    // Presence decides, not the value, and "disabled" wins over both the button tag and
    // "tabindex".
    if (data->attributes.count("disabled"))
        return false;
    return data->tagName == "button" || data->attributes.count("tabindex") != 0;
}

// --- Documents ---

ElementDocument::ElementDocument() : Element("body")
{
    Data().doc.reset(new DocumentData);
}

ElementDocument::~ElementDocument()
{
    // The script host is told here, while the children still exist; the base destructor releases
    // them afterwards.
    if (ScriptHost* host = GetScriptHost())
        host->OnDocumentDestroy(this);
    if (Data().doc)
        Data().doc->ReleaseGeometry();
}

const String& ElementDocument::GetTitle() const
{
    return Data().doc->title;
}

void ElementDocument::SetTitle(const String& title)
{
    Data().doc->title = title;
}

const String& ElementDocument::GetSourceURL() const
{
    return Data().doc->source;
}

bool ElementDocument::IsModal() const
{
    // Either source is enough: the flag set by the last Show call or the attribute in the markup.
    return Data().doc->modal || HasAttribute("modal");
}

bool ElementDocument::IsShown() const
{
    return Data().doc->shown && !Data().doc->closed;
}

bool ElementDocument::IsClosed() const
{
    return Data().doc->closed;
}

bool ElementDocument::IsTrusted() const
{
    return Data().trusted;
}

// Focus doesn't consult this, so Show can still give focus to the document itself.
bool ElementDocument::IsFocusable() const
{
    return false;
}

void ElementDocument::Show(int flags)
{
    DocumentData& d = *Data().doc;
    if (d.closed || !d.context)
        return;
    // Replaced on each call, so showing a modal document again without the flag clears it.
    d.modal = (flags & MODAL) != 0;
    const bool wasShown = d.shown;
    d.shown = true;
    d.geometryDirty = true;
    if (flags & (FOCUS | MODAL))
    {
        PullToFront();
        ContextData* context = &d.context->Data();
        Element* focus = context->focus;
        // Focus already inside this document is left where it is, so showing it again doesn't take
        // the user out of a field.
        if (!focus || focus->GetOwnerDocument() != this)
            Focus();
    }
    if (!wasShown)
        DispatchEvent("show", Dictionary(), false);
    d.context->Data().UpdateHover();
}

void ElementDocument::Hide()
{
    DocumentData& d = *Data().doc;
    if (!d.shown)
        return;
    d.shown = false;
    // Hover, press, drag and focus pointers into the document are dropped before the event, with
    // no blur sent. Hide handlers see the document already hidden.
    ForgetElement(this);
    DispatchEvent("hide", Dictionary(), false);
}

// Takes the document out of use at once but delays its release, since the call may come from one
// of its own handlers.
void ElementDocument::Close()
{
    DocumentData& d = *Data().doc;
    if (d.closed || !d.context)
        return;
    // Keeps the object alive past the inner block, where the guard's destructor may release the
    // context's reference.
    AddReference();
    {
        ContextData* context = &d.context->Data();
        DispatchGuard guard(context);
        // Set before the unload event, so a handler that calls Close again returns at the check
        // above.
        d.closed = true;
        d.shown = false;
        ForgetElement(this);
        auto& documents = context->documents;
        auto it = std::find(documents.begin(), documents.end(), this);
        if (it != documents.end())
        {
            documents.erase(it);
            context->closing.push_back(this);   // keeps the context's reference until release
        }
        DispatchEvent("unload", Dictionary(), false);
        context->UpdateHover();
    }
    RemoveReference();
}

namespace
{
// Moves a document to the top (front) or the bottom of its context's order.
void Reorder(ElementDocument* document, bool front)
{
    DocumentData& d = *document->Data().doc;
    if (!d.context)
        return;
    auto& documents = d.context->Data().documents;
    auto it = std::find(documents.begin(), documents.end(), document);
    if (it == documents.end())
        return;
    // The end of the list is the top. Both insert positions are taken after the erase, which
    // invalidates older iterators.
    documents.erase(it);
    documents.insert(front ? documents.end() : documents.begin(), document);
}
}

void ElementDocument::PullToFront()
{
    Reorder(this, true);
}

void ElementDocument::PushToBack()
{
    Reorder(this, false);
}

// --- Shared helpers ---
namespace detail
{
ContextData* ContextOf(const Element* element)
{
    Context* context = element ? element->GetContext() : nullptr;
    return context ? &context->Data() : nullptr;
}

int DepthOf(const Element* element)
{
    int depth = 0;
    for (const Element* e = element; e; e = e->GetParentNode())
        ++depth;
    return depth;
}

// Flags this element for restyling and raises all three document flags, because new styles can
// change layout and layout changes what is drawn. A detached element just keeps its own flag, and
// InsertBefore marks the document once it is attached.
void MarkDirty(Element* element)
{
    element->Data().styleDirty = true;
    ElementDocument* document = element->GetOwnerDocument();
    if (document && document->Data().doc)
    {
        DocumentData& d = *document->Data().doc;
        d.styleDirty = d.layoutDirty = d.geometryDirty = true;
    }
}

// Layout has no flag on the element; the whole document is marked.
void MarkLayoutDirty(Element* element)
{
    ElementDocument* document = element->GetOwnerDocument();
    if (document && document->Data().doc)
    {
        DocumentData& d = *document->Data().doc;
        d.layoutDirty = d.geometryDirty = true;
    }
}

void MarkGeometryDirty(Element* element)
{
    ElementDocument* document = element->GetOwnerDocument();
    if (document && document->Data().doc)
        document->Data().doc->geometryDirty = true;
}

// Clears the context's raw pointers to this element or anything inside it. They hold no
// references, so one left behind could dangle once the subtree is destroyed. No events are sent.
void ForgetElement(Element* element)
{
    ContextData* context = ContextOf(element);
    if (!context)
        return;
    // Walks up from the remembered element, so a hovered label inside a removed panel is caught as
    // well. This relies on parent links still being intact.
    auto inside = [&](Element* e) { return e && IsAncestorOrSelf(element, e); };
    if (inside(context->focus))
        context->focus = nullptr;
    if (inside(context->pressed))
        context->pressed = nullptr;
    if (inside(context->drag))
        context->drag = nullptr;
    if (inside(context->scrollDrag))
        context->scrollDrag = nullptr;
    if (inside(context->lastClick))
        context->lastClick = nullptr;
    if (inside(context->hover))
        context->hover = nullptr;
    auto prune = [&](std::vector<Element*>& chain) {
        chain.erase(std::remove_if(chain.begin(), chain.end(), inside), chain.end());
    };
    prune(context->hoverChain);
    prune(context->activeChain);
    prune(context->updateElements);
}

DispatchGuard::DispatchGuard(ContextData* c) : context(c)
{
    // The old depth is compared, so just the outermost guard resets the nested count.
    if (context && context->dispatchDepth++ == 0)
        context->nestedDispatches = 0;
}

DispatchGuard::~DispatchGuard()
{
    if (!context)
        return;
    // Closed documents wait until no handler is running. If a click handler closes its document,
    // depth goes 1, 2, 1, and the release happens when the click dispatch itself reaches 0. During
    // a context update it is not done here.
    if (--context->dispatchDepth == 0 && !context->updating)
        context->ReleaseClosed();
}

Rect Rect::Intersect(const Rect& o) const
{
    const float left = std::max(x, o.x), top = std::max(y, o.y);
    const float right = std::min(x + width, o.x + o.width), bottom = std::min(y + height, o.y + o.height);
    // Rectangles that don't meet would give a negative size, which is held at 0: spans 0 to 10 and
    // 20 to 25 give left 20, right 10 and width 0.
    return Rect{left, top, std::max(0.0f, right - left), std::max(0.0f, bottom - top)};
}

Element* CreateTextNode(const std::string& text)
{
    // The caller owns the first reference and must release it after handing the node to a parent,
    // as SetInnerRML does.
    Element* node = new Element("#text");
    node->Data().text = text;
    return node;
}
}
}
