// Contexts: documents and their order, update and render, input routing, cursors.
#include "Font.h"
#include "Internal.h"

#include <algorithm>
#include <cmath>
#include <fstream>

namespace ui
{
using namespace detail;

namespace detail
{
// Declared here because the destructor calls it first, before it starts to tear down the
// documents.
void ForgetContext(Context* context);

// Gives compiled handles back to the render interface, then drops the batches and the hit list
// together, so no hit entry is left pointing at an element. Without a render interface the handles
// are skipped and the lists are still emptied. geometryDirty is left as it was.
void DocumentData::ReleaseGeometry()
{
    RenderInterface* render = GetRenderInterface();
    for (Batch& b : batches)
        if (b.compiled && render)
            render->ReleaseCompiledGeometry(b.compiled);
    batches.clear();
    hits.clear();
}

// The end of documents is the top of the stack, as Render draws from the front. A shown modal
// document wins even from below: with a modal A under a plain B, both shown, the result is A. Null
// when no document is shown.
ElementDocument* ContextData::TopInputDocument() const
{
    for (auto it = documents.rbegin(); it != documents.rend(); ++it)
        if ((*it)->IsShown() && (*it)->IsModal())
            return *it;
    for (auto it = documents.rbegin(); it != documents.rend(); ++it)
        if ((*it)->IsShown())
            return *it;
    return nullptr;
}

// Drops the context's reference to the documents waiting in closing. Update calls it last, once
// its own references are gone and its dispatch guard has ended.
void ContextData::ReleaseClosed()
{
    // The batch is swapped out before the loop, so a document added to closing while this one is
    // being released cannot upset the iteration. The outer loop then picks it up.
    while (!closing.empty())
    {
        std::vector<ElementDocument*> released;
        released.swap(closing);
        for (ElementDocument* document : released)
        {
            // What the context still remembers in it (a click that closed it, say) goes first.
            detail::ForgetElement(document);
            // Must come before RemoveReference, which may destroy the document.
            document->Data().doc->ReleaseGeometry();
            document->RemoveReference();
        }
    }
}

namespace
{
// Layout goes first because it may set geometryDirty itself. Testing the flag earlier would leave
// geometry from the old layout on screen.
void EnsureGeometry(ElementDocument* document)
{
    EnsureLayout(document);
    if (document->Data().doc->geometryDirty)
        BuildGeometry(document);
}

// Unlike TopInputDocument this has no fallback: null means that no modal document is shown, which
// HitTest and KeyTarget need to know.
ElementDocument* ModalDocument(const ContextData& context)
{
    for (auto it = context.documents.rbegin(); it != context.documents.rend(); ++it)
        if ((*it)->IsShown() && (*it)->IsModal())
            return *it;
    return nullptr;
}
}

// Finds the topmost element under a window position, searching documents from the top down and the
// hit entries of each from the last to the first. Null when nothing is hit.
Element* ContextData::HitTest(int x, int y)
{
    // While a modal document is shown, the others are skipped, even those drawn above it, so a
    // miss in the modal one returns null.
    ElementDocument* modal = ModalDocument(*this);
    // A copy, so that a change to documents during the layout work below does not invalidate the
    // iterators.
    const std::vector<ElementDocument*> order(documents);
    for (auto it = order.rbegin(); it != order.rend(); ++it)
    {
        ElementDocument* document = *it;
        if (!document->IsShown() || (modal && document != modal))
            continue;
        EnsureGeometry(document);
        const auto& hits = document->Data().doc->hits;
        // A point must be inside the entry's rectangle and, if it is clipped, inside the clip too.
        // With a rectangle 100 high clipped to its upper 50, a point at 70 falls through to what
        // lies beneath.
        for (auto h = hits.rbegin(); h != hits.rend(); ++h)
            if (h->rect.Contains((float)x, (float)y) && (!h->clipped || h->clip.Contains((float)x, (float)y)))
                return h->element;
    }
    return nullptr;
}

// Brings hover and hoverChain in line with the stored mouse position, then sends mouseout and
// mouseover if the target changed. Pseudo classes are updated even when the target is the same,
// since its ancestors may differ.
void ContextData::UpdateHover()
{
    Element* target = HitTest(mouseX, mouseY);
    // Runs from the target up to its root, so an ancestor counts as hovered along with the element
    // under the pointer.
    std::vector<Element*> chain;
    for (Element* e = target; e; e = e->GetParentNode())
        chain.push_back(e);
    Element* old = hover;
    // Keep the elements alive while events run.
    std::vector<Element*> held(chain);
    held.insert(held.end(), hoverChain.begin(), hoverChain.end());
    if (old)
        held.push_back(old);
    for (Element* e : held)
        e->AddReference();
    // Only elements that left the chain lose the class. Moving between two children of one panel
    // leaves the panel's hover untouched.
    for (Element* e : hoverChain)
        if (std::find(chain.begin(), chain.end(), e) == chain.end())
            e->SetPseudoClass("hover", false);
    for (Element* e : chain)
        e->SetPseudoClass("hover", true);
    // Stored before the events go out, so a handler that asks for the hover element gets the new
    // one.
    hoverChain = chain;
    hover = target;
    if (old != target)
    {
        Dictionary parameters;
        parameters.Set("mouse_x", MakeVariant(mouseX));
        parameters.Set("mouse_y", MakeVariant(mouseY));
        if (old && old->GetOwnerDocument() && !old->GetOwnerDocument()->IsClosed())
            old->DispatchEvent("mouseout", parameters, true);
        // The mouseout handler may have changed the hover. In that case this target is out of date
        // and gets no mouseover.
        if (target && hover == target)
            target->DispatchEvent("mouseover", parameters, true);
    }
    for (Element* e : held)
        e->RemoveReference();
}

// Brings the style and layout of the element's document up to date, doing only the stages marked
// dirty. A style pass always leads to a layout pass, and a layout pass marks the geometry for
// rebuilding. Does nothing for an element whose document has no context.
void EnsureLayout(Element* element)
{
    ElementDocument* document = element->GetOwnerDocument();
    if (!document || !document->Data().doc || !document->Data().doc->context)
        return;
    DocumentData& d = *document->Data().doc;
    if (d.styleDirty)
    {
        // The merged sheet is kept between calls and built only when absent, so code that changes
        // the document's own sheet has to reset combined for the change to show.
        if (!d.combined)
        {
            d.combined = std::make_shared<StyleSheet>(DefaultStyleSheet());
            d.combined->Append(d.sheet);
            document->Data().styleDirty = true;   // a new sheet restyles everything
        }
        ComputeDocumentStyle(document, *d.combined);
        d.styleDirty = false;
        d.layoutDirty = true;
    }
    if (d.layoutDirty)
    {
        LayoutDocument(document, d.context->GetDimensions());
        d.layoutDirty = false;
        d.geometryDirty = true;
    }
}
}

Context::Context(const String& name, const Vector2i& dimensions) : data(new ContextData)
{
    // The way back from the shared data to its Context, for code that is handed only a
    // ContextData.
    data->self = this;
    data->name = name;
    data->size = dimensions;
}

// Tears down documents, closing documents and cursors alike. The lists and remembered elements are
// emptied before the first reference is dropped, so code that runs during the release finds
// nothing stale in the context.
Context::~Context()
{
    ForgetContext(this);
    // Released silently: no unload events.
    std::vector<ElementDocument*> all(data->documents);
    all.insert(all.end(), data->closing.begin(), data->closing.end());
    all.insert(all.end(), data->cursors.begin(), data->cursors.end());
    data->documents.clear();
    data->closing.clear();
    data->cursors.clear();
    data->focus = data->hover = data->pressed = data->drag = data->scrollDrag = data->lastClick = nullptr;
    data->hoverChain.clear();
    data->activeChain.clear();
    for (ElementDocument* document : all)
    {
        document->Data().doc->ReleaseGeometry();
        // A caller may still hold a reference and keep the document alive. Marked closed and
        // without a context, it is passed over by EnsureLayout and by the checks on IsClosed.
        document->Data().doc->closed = true;
        document->Data().doc->context = nullptr;
        document->RemoveReference();
    }
}

void Context::AddReference()
{
    ++data->references;
}

// Deletes the context when the count reaches zero, so the caller must not touch it afterwards.
void Context::RemoveReference()
{
    if (--data->references <= 0)
        delete this;
}

const String& Context::GetName() const
{
    return data->name;
}

// An unchanged size returns early, so a host may call this each frame without causing layout.
// Otherwise documents and cursors are only marked, and the work happens at the next EnsureLayout.
void Context::SetDimensions(const Vector2i& dimensions)
{
    if (dimensions.x == data->size.x && dimensions.y == data->size.y)
        return;
    data->size = dimensions;
    for (ElementDocument* document : data->documents)
        MarkLayoutDirty(document);
    for (ElementDocument* document : data->cursors)
        MarkLayoutDirty(document);
}

Vector2i Context::GetDimensions() const
{
    return data->size;
}

namespace
{
// Updates an element before its children. The child list is read after OnUpdate, so children it
// has just created, such as the rows of a data grid, are visited in the same pass.
void CallUpdates(Element* element)
{
    element->OnUpdate();
    const std::vector<Element*>& current = element->Data().children;
    // Elements with no children but text stop here, which saves the copy and the reference
    // counting below.
    if (std::none_of(current.begin(), current.end(), [](const Element* child) { return !child->IsTextNode(); }))
        return;
    // OnUpdate may rebuild children: walk a snapshot that holds them.
    std::vector<Element*> children(current);
    for (Element* child : children)
        child->AddReference();
    for (Element* child : children)
    {
        // An earlier sibling's update may have moved or removed this child. It is then skipped,
        // but its reference is still dropped.
        if (child->GetParentNode() == element && !child->IsTextNode())
            CallUpdates(child);
        child->RemoveReference();
    }
}
}

// Runs one frame of work in fixed stages: the script host, element updates, layout, font pages,
// geometry, and last the release of closed documents. Each stage uses the results of the one
// before.
bool Context::Update()
{
    data->updating = true;
    {
        DispatchGuard guard(data.get());
        if (ScriptHost* host = GetScriptHost())
            host->OnContextUpdate(this);
        // Updates may load or close documents, so the stages work on a referenced copy. A document
        // loaded meanwhile is not in the copy, and Render brings it up to date through
        // EnsureGeometry.
        std::vector<ElementDocument*> documents(data->documents);
        for (ElementDocument* document : documents)
            document->AddReference();
        for (ElementDocument* document : documents)
        {
            if (!document->IsClosed())
                CallUpdates(document);
        }
        // Closed is tested again in each stage, because the updates above may have closed a
        // document that was open when they began.
        for (ElementDocument* document : documents)
            if (!document->IsClosed())
                EnsureLayout(document);
        for (ElementDocument* document : data->cursors)
            EnsureLayout(document);
        // Stands between the stages on purpose: the layout of documents and cursors is done by
        // now, and no geometry has been built from it yet.
        GenerateFontPages();
        for (ElementDocument* document : documents)
            if (!document->IsClosed() && document->Data().doc->geometryDirty)
                BuildGeometry(document);
        for (ElementDocument* document : data->cursors)
            if (document->Data().doc->geometryDirty)
                BuildGeometry(document);
        for (ElementDocument* document : documents)
            document->RemoveReference();
    }
    data->updating = false;
    // Waits until the guard and the references above are gone, so a document closed by its own
    // handler is not released while that handler runs.
    data->ReleaseClosed();
    return true;
}

namespace
{
// Draws batches in order, moved by translation. With immediate set, the vertex arrays are used
// even where a compiled handle exists; they also serve batches that were never compiled.
void DrawBatches(std::vector<Batch>& batches, const Vector2f& translation, bool immediate)
{
    RenderInterface* render = GetRenderInterface();
    bool scissor = false;
    render->EnableScissorRegion(false);
    for (Batch& b : batches)
    {
        if (b.clipped)
        {
            // The clip is rounded outwards to whole pixels so that partly covered ones are kept: x
            // 10.4 with width 5.2 gives 10 to 16, a width of 6.
            const int x = (int)std::floor(b.clip.x), y = (int)std::floor(b.clip.y);
            const int right = (int)std::ceil(b.clip.x + b.clip.width);
            const int bottom = (int)std::ceil(b.clip.y + b.clip.height);
            if (right <= x || bottom <= y)
                continue;
            render->SetScissorRegion(x, y, right - x, bottom - y);
            scissor = true;
        }
        else if (scissor)
        {
            // The flag remembers the state across batches, so the region is switched off only when
            // an unclipped batch follows a clipped one.
            render->EnableScissorRegion(false);
            scissor = false;
        }
        if (b.compiled && !immediate)
            render->RenderCompiledGeometry(b.compiled, translation);
        else
            render->RenderGeometry(b.vertices.data(), (int)b.vertices.size(), b.indices.data(),
                                   (int)b.indices.size(), b.texture, translation);
    }
    if (scissor)
        render->EnableScissorRegion(false);
}

// The document named as a cursor, by title.
ElementDocument* FindCursor(ContextData& context, const std::string& name)
{
    for (ElementDocument* cursor : context.cursors)
        if (name == cursor->GetTitle().CString())
            return cursor;
    return nullptr;
}
}

// Defined in Controls.cpp, where it draws the caret of the focused input.
void DrawImmediateParts(ContextData& context);

// Draws documents from the bottom up, then the caret, then the mouse cursor, so later parts cover
// earlier ones. Returns false without a render interface.
bool Context::Render()
{
    if (!GetRenderInterface())
        return false;
    for (ElementDocument* document : data->documents)
    {
        if (!document->IsShown())
            continue;
        // Covers documents loaded or changed since the last Update.
        EnsureGeometry(document);
        DrawBatches(document->Data().doc->batches, Vector2f{0, 0}, false);
    }
    DrawImmediateParts(*data);
    if (data->showCursor && !data->cursors.empty())
    {
        // A style may name a cursor that was never loaded. The first one loaded then stands in.
        ElementDocument* cursor = FindCursor(*data, GetActiveCursorName().CString());
        if (!cursor)
            cursor = data->cursors.front();
        EnsureGeometry(cursor);
        // The cursor is laid out at the origin like any document, and the translation puts that
        // origin at the pointer.
        DrawBatches(cursor->Data().doc->batches, Vector2f{(float)data->mouseX, (float)data->mouseY}, true);
    }
    return true;
}

namespace
{
bool ReadDocumentFile(const std::string& path, std::string& text)
{
    return ReadFileCapped(path, MAX_DOCUMENT_BYTES, "Document", text);
}

// Context, source and code permission are set before parsing starts, so they are in place for
// whatever the parser creates. The caller receives the first reference.
ElementDocument* MakeDocument(Context* context, const std::string& text, const std::string& source,
                              bool allowCode)
{
    ElementDocument* document = new ElementDocument();
    document->Data().doc->context = context;
    document->Data().doc->source = source.c_str();
    document->Data().trusted = allowCode;
    ParseRmlInto(document, text, allowCode, true, source);
    return document;
}

// The reference from new goes to the list and a second one to the caller, who must release it. The
// document is listed before the load event, so a handler can already find it in the context.
ElementDocument* AddDocument(ContextData& context, ElementDocument* document)
{
    context.documents.push_back(document);   // the context's reference
    document->AddReference();                // the caller's
    document->DispatchEvent("load", Dictionary(), false);
    return document;
}
}

ElementDocument* Context::LoadDocument(const String& path)
{
    std::string text;
    if (!ReadDocumentFile(path.CString(), text))
        return nullptr;
    return AddDocument(*data, MakeDocument(this, text, path.CString(), true));
}

// Text of exactly MAX_DOCUMENT_BYTES is accepted. Unlike LoadDocument, this passes false for
// allowCode.
ElementDocument* Context::LoadDocumentFromMemory(const String& rml, const String& sourceName)
{
    if (rml.Length() > MAX_DOCUMENT_BYTES)
    {
        Log(LT_ERROR, "Document text is larger than %u bytes: refused.", MAX_DOCUMENT_BYTES);
        return nullptr;
    }
    const std::string source = sourceName.Empty() ? "a document from memory" : sourceName.CString();
    return AddDocument(*data, MakeDocument(this, rml.CString(), source, false));
}

// Makes an empty document whatever the tag. No markup is parsed and no load event is sent; the
// references work as in AddDocument.
ElementDocument* Context::CreateDocument(const String& tag)
{
    (void)tag;
    ElementDocument* document = new ElementDocument();
    document->Data().doc->context = this;
    data->documents.push_back(document);
    document->AddReference();
    return document;
}

// Cursors live in their own list, so they take no part in hit testing, key routing or GetDocument.
// With no load event and no call to show them, the shown flag is set directly.
ElementDocument* Context::LoadMouseCursor(const String& path)
{
    std::string text;
    if (!ReadDocumentFile(path.CString(), text))
        return nullptr;
    ElementDocument* cursor = MakeDocument(this, text, path.CString(), false);
    cursor->Data().doc->shown = true;
    data->cursors.push_back(cursor);
    cursor->AddReference();
    return cursor;
}

void Context::ShowMouseCursor(bool show)
{
    data->showCursor = show;
}

ElementDocument* Context::GetDocument(const String& id)
{
    for (ElementDocument* document : data->documents)
        if (document->GetId() == id)
            return document;
    return nullptr;
}

ElementDocument* Context::GetDocument(int index)
{
    return index >= 0 && index < (int)data->documents.size() ? data->documents[index] : nullptr;
}

int Context::GetNumDocuments() const
{
    return (int)data->documents.size();
}

void Context::UnloadAllDocuments()
{
    // Works on a copy, because closing a document may change the list.
    std::vector<ElementDocument*> documents(data->documents);
    for (ElementDocument* document : documents)
        document->Close();
}

Element* Context::GetFocusElement()
{
    return data->focus;
}

Element* Context::GetHoverElement()
{
    return data->hover;
}

Vector2i Context::GetMousePosition() const
{
    return Vector2i{data->mouseX, data->mouseY};
}

// The nearest element from the hovered one upwards that names a cursor decides; an empty value and
// "auto" defer to the parent. Otherwise the first loaded cursor's title is used, or an empty
// string if there are none.
String Context::GetActiveCursorName()
{
    for (Element* e = data->hover; e; e = e->GetParentNode())
        if (!e->Data().style.cursor.empty() && e->Data().style.cursor != "auto")
            return e->Data().style.cursor.c_str();
    return data->cursors.empty() ? String() : data->cursors.front()->GetTitle();
}

// --- Input ---
namespace
{
// Flags are sent as 1 or 0 rather than left out, so a handler can read them as integers, as
// InputElement does with ctrl_key.
void AddModifiers(Dictionary& parameters, int modifiers)
{
    parameters.Set("ctrl_key", MakeVariant((modifiers & KM_CTRL) ? 1 : 0));
    parameters.Set("shift_key", MakeVariant((modifiers & KM_SHIFT) ? 1 : 0));
    parameters.Set("alt_key", MakeVariant((modifiers & KM_ALT) ? 1 : 0));
    parameters.Set("meta_key", MakeVariant((modifiers & KM_META) ? 1 : 0));
    parameters.Set("caps_lock_key", MakeVariant((modifiers & KM_CAPSLOCK) ? 1 : 0));
    parameters.Set("num_lock_key", MakeVariant((modifiers & KM_NUMLOCK) ? 1 : 0));
    parameters.Set("scroll_lock_key", MakeVariant((modifiers & KM_SCROLLLOCK) ? 1 : 0));
}

Dictionary MouseParameters(const ContextData& context, int button, int modifiers)
{
    Dictionary parameters;
    parameters.Set("mouse_x", MakeVariant(context.mouseX));
    parameters.Set("mouse_y", MakeVariant(context.mouseY));
    // Moves and wheel events pass -1, which leaves the parameter out altogether.
    if (button >= 0)
        parameters.Set("button", MakeVariant(button));
    AddModifiers(parameters, modifiers);
    return parameters;
}

// Keys go to the focus; without one (or when a modal document holds input elsewhere) to the
// topmost document taking input.
Element* KeyTarget(ContextData& context)
{
    ElementDocument* modal = ModalDocument(context);
    Element* focus = context.focus;
    if (focus)
    {
        ElementDocument* document = focus->GetOwnerDocument();
        // Focus in a hidden document, or in one behind a modal document, is passed over but not
        // cleared, so it gets the keys again when the obstacle is gone.
        if (document && document->IsShown() && (!modal || document == modal))
            return focus;
    }
    return context.TopInputDocument();
}

// Double clicks: the second click on one element within this time.
constexpr float DOUBLE_CLICK_TIME = 0.5f;
}

// Returns whether the interface has something under the pointer. While a scrollbar thumb is held,
// the move only scrolls: hover stays as it is and no events are sent.
bool Context::ProcessMouseMove(int x, int y, int modifiers)
{
    data->mouseX = x;
    data->mouseY = y;
    DispatchGuard guard(data.get());
    if (Element* bar = data->scrollDrag)
    {
        // The thumb follows the pointer along the track.
        Rect track, thumb;
        // A thumb as tall as its track has no way to travel, and the division below would be by
        // zero.
        if (ScrollbarRects(bar, track, thumb) && track.height > thumb.height)
        {
            const float range = std::max(0.0f, bar->Data().scrollHeight - bar->Data().box.Padding().height);
            // scrollGrab keeps the pointer on the spot of the thumb it pressed. With a track at
            // 100 of height 200, a thumb of 50, a grab of 10 and y 185, top is 75; 75 / 150
            // scrolls to half the range.
            const float top = (float)y - data->scrollGrab - track.y;
            bar->SetScrollTop(top / (track.height - thumb.height) * range);
        }
        return true;
    }
    data->UpdateHover();
    Dictionary parameters = MouseParameters(*data, -1, modifiers);
    // Goes to the element that was pressed, even when the pointer has left it. A range input
    // relies on this to follow the pointer beyond its edges.
    if (Element* drag = data->drag)
    {
        drag->AddReference();
        drag->DispatchEvent("drag", parameters, true);
        drag->RemoveReference();
    }
    if (Element* hover = data->hover)
    {
        hover->AddReference();
        hover->DispatchEvent("mousemove", parameters, true);
        hover->RemoveReference();
    }
    // Read again, since the handlers above may have changed the hover.
    return data->hover != nullptr;
}

// Finds the element under the pointer, handles scrollbars, focus and the active state for button
// 0, then sends mousedown. False means the press hit nothing, and the host may use it.
bool Context::ProcessMouseButtonDown(int button, int modifiers)
{
    DispatchGuard guard(data.get());
    // The layout may have changed since the last move, so the target is looked up afresh.
    data->UpdateHover();
    Element* target = data->hover;
    if (!target)
    {
        if (button == 0 && data->focus)
            data->focus->Blur();
        return false;
    }
    target->AddReference();
    if (button == 0)
    {
        // A press on a scrollbar grabs its thumb, or pages towards the pointer.
        for (Element* e = target; e; e = e->GetParentNode())
        {
            Rect track, thumb;
            // The search goes outwards from the target, so the innermost scrollbar under the
            // pointer takes the press.
            if (!ScrollbarRects(e, track, thumb) || !track.Contains((float)data->mouseX, (float)data->mouseY))
                continue;
            const float y = (float)data->mouseY;
            if (y >= thumb.y && y < thumb.y + thumb.height)
            {
                data->scrollDrag = e;
                data->scrollGrab = y - thumb.y;
            }
            else
            {
                const float page = e->Data().box.Padding().height;
                e->SetScrollTop(e->Data().scrollTop + (y < thumb.y ? -page : page));
            }
            // A press on a scrollbar ends here: focus and the active state stay as they were, and
            // no mousedown is sent.
            target->RemoveReference();
            return true;
        }
        // Focus goes to the nearest focusable ancestor, so pressing the text inside a button
        // focuses the button. If there is none, the present focus is lost.
        Element* focusable = target;
        while (focusable && !focusable->IsFocusable())
            focusable = focusable->GetParentNode();
        if (focusable)
            focusable->Focus();
        else if (data->focus)
            data->focus->Blur();
        for (Element* e : data->activeChain)
            e->SetPseudoClass("active", false);
        data->activeChain.clear();
        for (Element* e = target; e; e = e->GetParentNode())
        {
            e->SetPseudoClass("active", true);
            data->activeChain.push_back(e);
        }
        // pressed is compared at release to decide on a click; drag receives the drag events until
        // then. Neither holds a reference.
        data->pressed = target;
        data->drag = target;
    }
    target->DispatchEvent("mousedown", MouseParameters(*data, button, modifiers), true);
    target->RemoveReference();
    return true;
}

bool Context::ProcessMouseButtonUp(int button, int modifiers)
{
    DispatchGuard guard(data.get());
    // Letting go of a scrollbar thumb sends neither mouseup nor click.
    if (button == 0 && data->scrollDrag)
    {
        data->scrollDrag = nullptr;
        data->UpdateHover();
        return true;
    }
    data->UpdateHover();
    Element* target = data->hover;
    if (button == 0)
    {
        for (Element* e : data->activeChain)
            e->SetPseudoClass("active", false);
        data->activeChain.clear();
        if (data->drag)
        {
            Element* drag = data->drag;
            // Cleared before the event, so a handler that moves the mouse state on does not find a
            // drag still running.
            data->drag = nullptr;
            drag->AddReference();
            drag->DispatchEvent("dragend", MouseParameters(*data, button, modifiers), true);
            drag->RemoveReference();
        }
    }
    if (!target)
    {
        // Forgets the press, so a later release over the same element cannot count as its click.
        data->pressed = nullptr;
        return false;
    }
    target->AddReference();
    const Dictionary parameters = MouseParameters(*data, button, modifiers);
    target->DispatchEvent("mouseup", parameters, true);
    if (button == 0)
    {
        // A click needs the press and the release on one element.
        const bool click = data->pressed == target;
        data->pressed = nullptr;
        if (click)
        {
            target->DispatchEvent("click", parameters, true);
            const float now = GetSystemInterface() ? GetSystemInterface()->GetElapsedTime() : 0;
            if (data->lastClick == target && now - data->lastClickTime < DOUBLE_CLICK_TIME)
            {
                // Forgetting the click makes a third one start a new pair: clicks at 1.0, 1.3 and
                // 1.5 seconds give one double click, at 1.3.
                data->lastClick = nullptr;
                target->DispatchEvent("dblclick", parameters, true);
            }
            else if (ContextOf(target) == data.get())
            {
                // Only an element still in the context is remembered: a handler may have
                // taken the clicked one out (a list rebuilt on its own click).
                data->lastClick = target;
                data->lastClickTime = now;
            }
        }
    }
    target->RemoveReference();
    return true;
}

// Uses the hover from the last mouse event without a new hit test. The content scrolls only if
// DispatchEvent returned true and the document is still open.
bool Context::ProcessMouseWheel(int delta, int modifiers)
{
    DispatchGuard guard(data.get());
    Element* target = data->hover;
    if (!target)
        return false;
    target->AddReference();
    Dictionary parameters = MouseParameters(*data, -1, modifiers);
    parameters.Set("wheel_delta", MakeVariant(delta));
    const bool proceed = target->DispatchEvent("mousescroll", parameters, true);
    if (proceed && target->GetOwnerDocument() && !target->GetOwnerDocument()->IsClosed())
    {
        for (Element* e = target; e; e = e->GetParentNode())
        {
            ElementData& d = e->Data();
            // The nearest scrollable ancestor with content taller than its box takes the wheel.
            // The search stops there, so an outer area does not move even if the inner one is
            // already at its end.
            if (d.style.overflow == Overflow::AUTO && d.scrollHeight > d.box.Padding().height)
            {
                // Two lines per wheel unit: a line height of 18 and a delta of 1 scroll by 36
                // pixels.
                const float step = d.style.font ? d.style.font->GetLineHeight() * 2 : 20.0f;
                e->SetScrollTop(d.scrollTop + delta * step);
                break;
            }
        }
    }
    target->RemoveReference();
    return true;
}

namespace
{
// True means that a target existed, not that a handler made use of the key.
bool SendKey(ContextData& context, const char* type, KeyIdentifier key, int modifiers)
{
    DispatchGuard guard(&context);
    Element* target = KeyTarget(context);
    if (!target)
        return false;
    Dictionary parameters;
    parameters.Set("key_identifier", MakeVariant((int)key));
    AddModifiers(parameters, modifiers);
    target->AddReference();
    target->DispatchEvent(type, parameters, true);
    target->RemoveReference();
    return true;
}
}

bool Context::ProcessKeyDown(KeyIdentifier key, int modifiers)
{
    return SendKey(*data, "keydown", key, modifiers);
}

bool Context::ProcessKeyUp(KeyIdentifier key, int modifiers)
{
    return SendKey(*data, "keyup", key, modifiers);
}

bool Context::ProcessTextInput(unsigned int codePoint)
{
    // Control codes are refused as text. Backspace and Delete reach a field as keys, through
    // ProcessKeyDown.
    if (codePoint < 32 || codePoint == 127)
        return false;
    std::string text;
    AppendUtf8(text, codePoint);
    return ProcessTextInput(String(text.c_str()));
}

bool Context::ProcessTextInput(const String& text)
{
    DispatchGuard guard(data.get());
    Element* target = KeyTarget(*data);
    if (!target || text.Empty())
        return false;
    Dictionary parameters;
    parameters.Set("data", MakeVariant(String(RepairUtf8(text.CString()).c_str())));
    target->AddReference();
    target->DispatchEvent("textinput", parameters, true);
    target->RemoveReference();
    return true;
}
}
