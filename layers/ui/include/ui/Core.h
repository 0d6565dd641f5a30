// The UI document library: contexts of RML documents styled by RCSS, laid out and drawn
// through a host's render interface, driven by the host's input and clock.
#pragma once

#include "ZEL/Core/Dictionary.h"
#include "ZEL/Core/String.h"
#include "ZEL/Core/Variant.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace ui
{
using ZEL::Core::Dictionary;
using ZEL::Core::String;
using ZEL::Core::Variant;

class Context;
class Element;
class ElementDocument;
class Event;
class EventListener;

namespace detail
{
struct ElementData;
struct ContextData;
}

struct Vector2i
{
    int x = 0, y = 0;
};

struct Vector2f
{
    float x = 0, y = 0;
};

struct Colourb
{
    unsigned char red = 255, green = 255, blue = 255, alpha = 255;
};

// One vertex as the library hands it to the host: 20 bytes.
struct Vertex
{
    Vector2f position;
    Colourb colour;
    Vector2f texCoord;
};

typedef uintptr_t TextureHandle;            // 0: no texture
typedef uintptr_t CompiledGeometryHandle;   // 0: compiling is not supported

// What the library asks of the host's renderer. Geometry is in window pixels, y down;
// colours are straight (not premultiplied) and blended source-alpha over the target.
class RenderInterface
{
public:
    virtual ~RenderInterface();
    virtual void RenderGeometry(Vertex* vertices, int numVertices, int* indices, int numIndices,
                                TextureHandle texture, const Vector2f& translation) = 0;
    // Returns 0 when the host does not compile: the library then draws immediately.
    virtual CompiledGeometryHandle CompileGeometry(Vertex* vertices, int numVertices, int* indices,
                                                   int numIndices, TextureHandle texture);
    virtual void RenderCompiledGeometry(CompiledGeometryHandle geometry, const Vector2f& translation);
    virtual void ReleaseCompiledGeometry(CompiledGeometryHandle geometry);
    virtual void EnableScissorRegion(bool enable) = 0;
    virtual void SetScissorRegion(int x, int y, int width, int height) = 0;
    // The source is the document's text verbatim (a file name or a render target's name).
    virtual bool LoadTexture(TextureHandle& texture, Vector2i& dimensions, const String& source);
    // Bytes are red, green, blue, alpha per pixel, rows top to bottom.
    virtual bool GenerateTexture(TextureHandle& texture, const unsigned char* source,
                                 const Vector2i& dimensions);
    virtual void ReleaseTexture(TextureHandle texture);
    virtual float GetHorizontalTexelOffset();
    virtual float GetVerticalTexelOffset();
};

// Library log levels as handed to SystemInterface::LogMessage.
enum LogType
{
    LT_ALWAYS = 0,
    LT_ERROR = 1,
    LT_ASSERT = 2,
    LT_WARNING = 3,
    LT_INFO = 4,
    LT_DEBUG = 5
};

// Time and logging from the host. Messages end in a line feed.
class SystemInterface
{
public:
    virtual ~SystemInterface();
    virtual float GetElapsedTime() = 0;
    virtual int TranslateString(String& translated, const String& input);
    virtual bool LogMessage(LogType type, const String& message);
};

// Runs the code of file documents: inline "on*" handlers and <script> bodies. Markup that
// comes from C++ or from scripts never reaches it.
class ScriptHost
{
public:
    virtual ~ScriptHost();
    // A listener running the handler text, or null; the element owns what it returns.
    virtual EventListener* CreateInlineListener(ElementDocument* document, Element* element,
                                                const String& eventType, const String& code) = 0;
    // Runs a <script> body of a file document (source names the file, for messages).
    virtual void RunDocumentScript(ElementDocument* document, const String& code,
                                   const String& source) = 0;
    // The document is being destroyed: forget its namespace.
    virtual void OnDocumentDestroy(ElementDocument* document);
    // A context's Update begins (before styles, layout and geometry): deferred calls run here.
    virtual void OnContextUpdate(Context* context);
};

void SetRenderInterface(RenderInterface* renderInterface);
RenderInterface* GetRenderInterface();
void SetSystemInterface(SystemInterface* systemInterface);
SystemInterface* GetSystemInterface();
void SetScriptHost(ScriptHost* host);
ScriptHost* GetScriptHost();

// Starts the library; the render and system interfaces must be set. False without them.
bool Initialise();
// Releases every context, font and texture; the interfaces are left to their owner.
void Shutdown();
bool IsInitialised();
// Adds a font face (TrueType/OpenType file); its family, weight and style come from the file.
bool LoadFontFace(const String& fileName);
// A new context; the library keeps it until it is released (RemoveReference) or shut down.
// Null when the name is taken or the library is not initialised.
Context* CreateContext(const String& name, const Vector2i& dimensions);
Context* GetContext(const String& name);
// Elements of a tag are made by this function (controls register theirs).
typedef Element* (*ElementInstancer)(const String& tag);
void RegisterElementInstancer(const String& tag, ElementInstancer instancer);
// Messages go to the system interface (the trailing line feed is added here).
void Log(LogType type, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Key identifiers: the numbers the host's key map produces.
enum KeyIdentifier
{
    KI_UNKNOWN = 0,
    KI_SPACE = 1,
    KI_0 = 2,
    KI_9 = 11,
    KI_A = 12,
    KI_C = 14,
    KI_V = 33,
    KI_X = 35,
    KI_Z = 37,
    KI_OEM_3 = 44,   // grave
    KI_NUMPADENTER = 61,
    KI_BACK = 69,
    KI_TAB = 70,
    KI_RETURN = 72,
    KI_ESCAPE = 81,
    KI_PRIOR = 86,
    KI_NEXT = 87,
    KI_END = 88,
    KI_HOME = 89,
    KI_LEFT = 90,
    KI_UP = 91,
    KI_RIGHT = 92,
    KI_DOWN = 93,
    KI_INSERT = 98,
    KI_DELETE = 99,
    KI_F1 = 107,
    KI_LSHIFT = 138,
    KI_RSHIFT = 139,
    KI_LCONTROL = 140,
    KI_RCONTROL = 141,
    KI_LMENU = 142,
    KI_RMENU = 143
};

// Modifier bits passed with every input call.
enum KeyModifier
{
    KM_CTRL = 1,
    KM_SHIFT = 2,
    KM_ALT = 4,
    KM_META = 8,
    KM_CAPSLOCK = 16,
    KM_NUMLOCK = 32,
    KM_SCROLLLOCK = 64
};

enum EventPhase
{
    PHASE_UNKNOWN = 0,
    PHASE_CAPTURE = 1,
    PHASE_TARGET = 2,
    PHASE_BUBBLE = 4
};

// One dispatched event: type, target, phase, parameters and the propagation flags.
class Event
{
public:
    Event(Element* target, const String& type, const Dictionary& parameters, bool interruptible);
    const String& GetType() const { return type; }
    Element* GetTargetElement() const { return target; }
    Element* GetCurrentElement() const { return current; }
    EventPhase GetPhase() const { return phase; }
    const Dictionary* GetParameters() const { return &parameters; }
    Dictionary* GetParameters() { return &parameters; }
    // A parameter converted to T, or the default when absent or of another kind.
    template <typename T> T GetParameter(const char* key, const T& defaultValue) const
    {
        T value = defaultValue;
        if (Variant* v = parameters.Get(key))
            if (!v->GetInto(value))
                value = defaultValue;
        return value;
    }
    // Ignored when the event is not interruptible.
    void StopPropagation();
    bool IsPropagating() const { return propagating; }
    bool IsInterruptible() const { return interruptible; }
    // The control's default action is skipped.
    void PreventDefault() { defaultPrevented = true; }
    bool IsDefaultPrevented() const { return defaultPrevented; }

private:
    friend class Element;
    String type;
    Element* target;
    Element* current = nullptr;
    EventPhase phase = PHASE_UNKNOWN;
    Dictionary parameters;
    bool interruptible;
    bool propagating = true;
    bool defaultPrevented = false;
};

class EventListener
{
public:
    virtual ~EventListener();
    virtual void ProcessEvent(Event& event) = 0;
    virtual void OnAttach(Element* element);
    // Called when the listener is removed or its element is destroyed.
    virtual void OnDetach(Element* element);
};

// A weak reference to an element: empty once the element is destroyed.
class ElementHandle
{
public:
    ElementHandle() = default;
    explicit ElementHandle(Element* element);
    Element* Get() const;
    explicit operator bool() const { return Get() != nullptr; }

private:
    std::weak_ptr<Element*> alive;
};

// A node of a document: elements and text. Reference counted: a parent holds one
// reference to each child.
class Element
{
public:
    explicit Element(const String& tag);
    virtual ~Element();
    Element(const Element&) = delete;
    Element& operator=(const Element&) = delete;

    void AddReference();
    void RemoveReference();
    int GetReferenceCount() const;

    const String& GetTagName() const;
    String GetId() const;
    void SetId(const String& id);

    // Tree.
    Element* GetParentNode() const;
    Element* GetFirstChild() const;
    Element* GetLastChild() const;
    Element* GetNextSibling() const;
    Element* GetPreviousSibling() const;
    int GetNumChildren() const;
    Element* GetChild(int index) const;
    // Takes a reference to the child (detaching it from its old parent first).
    void AppendChild(Element* child);
    void InsertBefore(Element* child, Element* adjacent);
    // Drops the parent's reference; false when it is not a child.
    bool RemoveChild(Element* child);
    ElementDocument* GetOwnerDocument() const;
    Context* GetContext() const;
    Element* GetElementById(const String& id);
    void GetElementsByTagName(std::vector<Element*>& elements, const String& tag);
    bool IsTextNode() const;
    // The element's text content (text nodes and descendants).
    String GetInnerText() const;

    // Attributes; a change restyles (and, for controls, updates their state).
    void SetAttribute(const String& name, const String& value);
    String GetAttribute(const String& name, const String& defaultValue = String()) const;
    bool HasAttribute(const String& name) const;
    void RemoveAttribute(const String& name);
    int GetNumAttributes() const;
    bool IterateAttributes(int& index, String& name, String& value) const;

    void SetClass(const String& name, bool set);
    bool IsClassSet(const String& name) const;
    void SetClassNames(const String& names);
    String GetClassNames() const;
    void SetPseudoClass(const String& name, bool set);
    bool IsPseudoClassSet(const String& name) const;

    // Inline style: one declaration, or a whole "a: b; c: d" list via the style attribute.
    bool SetProperty(const String& name, const String& value);
    void RemoveProperty(const String& name);
    // The computed value as text ("" when unknown).
    String GetProperty(const String& name);

    // Markup from code: parsed as RML, styled, but never runs code.
    void SetInnerRML(const String& rml);
    String GetInnerRML() const;

    // Events.
    void AddEventListener(const String& type, EventListener* listener, bool inCapturePhase = false);
    void RemoveEventListener(const String& type, EventListener* listener, bool inCapturePhase = false);
    // False when propagation was stopped or the default action prevented.
    bool DispatchEvent(const String& type, const Dictionary& parameters, bool interruptible = false);
    void Focus();
    void Blur();
    void Click();

    // Geometry, in context pixels (a query lays out a changed document first).
    float GetAbsoluteLeft();
    float GetAbsoluteTop();
    float GetOffsetWidth();
    float GetOffsetHeight();
    float GetClientWidth();
    float GetClientHeight();
    float GetScrollTop();
    void SetScrollTop(float scrollTop);
    float GetScrollHeight();
    void ScrollIntoView(bool alignTop = true);
    bool IsVisible();

    // Library internals (defined in the library's sources only).
    detail::ElementData& Data() { return *data; }
    const detail::ElementData& Data() const { return *data; }
    std::weak_ptr<Element*> GetAliveToken() const { return alive; }

    // Control hooks.
    virtual void ProcessDefaultAction(Event& event);
    virtual void OnAttributeChange(const String& name);
    // Called once per Update while the element is in a shown document.
    virtual void OnUpdate();
    // True when a left press may focus this element.
    virtual bool IsFocusable() const;
    // Called when the element's box and its children's are laid out (before relative offsets).
    virtual void OnLayout();

private:
    std::unique_ptr<detail::ElementData> data;
    std::shared_ptr<Element*> alive;
};

// The root of one document: a body with its style sheet, title and lifetime in a context.
class ElementDocument : public Element
{
public:
    enum FocusFlags
    {
        NONE = 0,
        FOCUS = 2,
        MODAL = 4
    };
    ElementDocument();
    ~ElementDocument() override;

    const String& GetTitle() const;
    void SetTitle(const String& title);
    const String& GetSourceURL() const;
    void Show(int flags = FOCUS);
    void Hide();
    // At once out of rendering, input and GetDocument; "unload" fires and the release
    // follows at the end of the outermost dispatch or Update.
    void Close();
    void PullToFront();
    void PushToBack();
    bool IsModal() const;
    bool IsShown() const;
    bool IsClosed() const;
    // True when the document came from a file and may run its handlers.
    bool IsTrusted() const;
    bool IsFocusable() const override;
};

// A set of documents sharing one size, input and focus.
class Context
{
public:
    Context(const String& name, const Vector2i& dimensions);
    ~Context();
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

    void AddReference();
    void RemoveReference();

    const String& GetName() const;
    void SetDimensions(const Vector2i& dimensions);
    Vector2i GetDimensions() const;

    // Restyles and lays out changed documents, rebuilds data grids, makes glyph pages and
    // geometry, releases closed documents.
    bool Update();
    bool Render();

    // The caller owns one reference; the context keeps another until the document closes.
    ElementDocument* LoadDocument(const String& path);
    ElementDocument* LoadDocumentFromMemory(const String& rml, const String& sourceName = String());
    ElementDocument* CreateDocument(const String& tag = "body");
    // Loads a cursor document; its <title> names it. The first loaded is the default.
    ElementDocument* LoadMouseCursor(const String& path);
    void ShowMouseCursor(bool show);
    ElementDocument* GetDocument(const String& id);
    ElementDocument* GetDocument(int index);
    int GetNumDocuments() const;
    void UnloadAllDocuments();
    Element* GetFocusElement();
    Element* GetHoverElement();
    Vector2i GetMousePosition() const;
    // The cursor name in force at the pointer.
    String GetActiveCursorName();

    // Input; each returns false when the UI consumed nothing.
    bool ProcessKeyDown(KeyIdentifier key, int modifiers);
    bool ProcessKeyUp(KeyIdentifier key, int modifiers);
    bool ProcessTextInput(unsigned int codePoint);
    bool ProcessTextInput(const String& text);
    bool ProcessMouseMove(int x, int y, int modifiers);
    bool ProcessMouseButtonDown(int button, int modifiers);
    bool ProcessMouseButtonUp(int button, int modifiers);
    bool ProcessMouseWheel(int delta, int modifiers);

    detail::ContextData& Data() { return *data; }

private:
    std::unique_ptr<detail::ContextData> data;
};

}
