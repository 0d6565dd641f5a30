// Internal state of elements and contexts, shared by the library's sources.
#pragma once

#include "ui/Core.h"
#include "Style.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace ui
{
class FontHandle;

namespace detail
{
// Deepest nesting of elements; deeper markup is attached flat at this depth.
constexpr int MAX_TREE_DEPTH = 128;
// Nested dispatches beyond this are refused (a handler dispatching from itself).
constexpr int MAX_DISPATCH_DEPTH = 32;
// Events dispatched inside one outermost dispatch or update beyond this are refused: a
// handler dispatching twice from itself would otherwise run 2^32 handlers within the depth.
constexpr int MAX_NESTED_DISPATCHES = 10000;
// Largest document file read, in bytes.
constexpr unsigned int MAX_DOCUMENT_BYTES = 4u * 1024u * 1024u;
// Width of the vertical scrollbar of overflow:auto boxes, in pixels.
constexpr float SCROLLBAR_WIDTH = 12.0f;

enum PseudoClass : unsigned
{
    PSEUDO_HOVER = 1,
    PSEUDO_ACTIVE = 2,
    PSEUDO_FOCUS = 4,
    PSEUDO_CHECKED = 8,
    PSEUDO_DISABLED = 16
};

struct Rect
{
    float x = 0, y = 0, width = 0, height = 0;
    bool Contains(float px, float py) const
    {
        return px >= x && py >= y && px < x + width && py < y + height;
    }
    Rect Intersect(const Rect& o) const;
};

// One placed piece of text.
struct TextRun
{
    float x = 0, baseline = 0, width = 0;
    std::string text;   // UTF-8
    FontHandle* font = nullptr;
};

struct ListenerEntry
{
    String type;
    EventListener* listener;
    bool capture;
    bool owned;   // inline handlers belong to the element
};

// Layout results: border box in context coordinates before scrolling.
struct LayoutBox
{
    Rect border;
    float margin[4] = {0, 0, 0, 0};   // top right bottom left
    float borderWidth[4] = {0, 0, 0, 0};
    float padding[4] = {0, 0, 0, 0};
    Rect Padding() const
    {
        return {border.x + borderWidth[3], border.y + borderWidth[0],
                border.width - borderWidth[1] - borderWidth[3],
                border.height - borderWidth[0] - borderWidth[2]};
    }
    Rect Content() const
    {
        Rect p = Padding();
        return {p.x + padding[3], p.y + padding[0], p.width - padding[1] - padding[3],
                p.height - padding[0] - padding[2]};
    }
};

struct DocumentData;

// A text node's words as the last layout measured them, kept while its text and font stay.
struct TextCache
{
    struct Piece
    {
        int kind;
        std::string text;
        float width;
        bool breakable;
    };
    FontHandle* font = nullptr;
    int whiteSpace = -1;
    std::string text;
    std::vector<Piece> pieces;
};

struct ElementData
{
    Element* self = nullptr;
    String tag;
    std::string tagName;    // lower case
    Element* parent = nullptr;
    std::vector<Element*> children;
    ElementDocument* document = nullptr;
    int references = 1;
    bool isText = false;
    std::string text;       // text nodes: UTF-8, entities decoded
    std::map<std::string, std::string> attributes;
    std::vector<std::string> classes;
    unsigned pseudo = 0;
    Declarations inlineStyle;
    std::vector<ListenerEntry> listeners;

    // Style and layout, valid after the document's Update.
    ComputedStyle style;
    bool displayed = false;
    LayoutBox box;
    std::vector<Rect> fragments;      // inline elements: one rectangle per line
    std::vector<TextRun> runs;        // text nodes and text fields
    TextCache textCache;              // text nodes
    float scrollTop = 0;
    float scrollHeight = 0;
    bool scrollbar = false;
    float baseline = -1;              // last line's baseline, -1 when none
    Rect clip;                        // visible area in window coordinates (after scrolling)
    float scrollShift = 0;            // total scrolling of the ancestors
    bool hasClip = false;
    float opacity = 1;                // including the ancestors'
    Rect childClip;                   // what the element's in-flow children are clipped to
    bool childHasClip = false;
    float childShift = 0;
    bool wantsUpdate = false;         // controls: OnUpdate is called each Update
    bool generated = false;           // made by a control, not part of its markup
    bool trusted = false;             // came from a file document
    bool styleDirty = true;           // the subtree's style must be computed again
    std::unique_ptr<DocumentData> doc;   // documents only
};

// One draw call: geometry sharing a clip rectangle and a texture.
struct Batch
{
    bool clipped = false;
    Rect clip;
    TextureHandle texture = 0;
    float whiteU = 0, whiteV = 0;   // an opaque texel of the texture, for solid quads
    bool hasWhite = false;
    std::vector<Vertex> vertices;
    std::vector<int> indices;
    CompiledGeometryHandle compiled = 0;
};

// What the pointer can hit, in paint order.
struct HitEntry
{
    Element* element;
    Rect rect;
    bool clipped;
    Rect clip;
};

struct DocumentData
{
    Context* context = nullptr;
    String title;
    String source;
    StyleSheet sheet;
    std::shared_ptr<StyleSheet> combined;   // the defaults and the document's own, built once
    bool shown = false;
    bool modal = false;
    bool closed = false;
    bool styleDirty = true;
    bool layoutDirty = true;
    bool geometryDirty = true;
    bool depthWarned = false;
    std::vector<Batch> batches;
    std::vector<HitEntry> hits;
    void ReleaseGeometry();
};

struct ContextData
{
    Context* self = nullptr;
    String name;
    Vector2i size;
    int references = 1;
    std::vector<ElementDocument*> documents;   // bottom to top; each holds a reference
    std::vector<ElementDocument*> closing;     // closed, released after the outermost dispatch
    std::vector<ElementDocument*> cursors;
    bool showCursor = true;
    Element* focus = nullptr;
    Element* hover = nullptr;
    std::vector<Element*> hoverChain;
    std::vector<Element*> activeChain;
    Element* pressed = nullptr;
    Element* drag = nullptr;                   // receives moves while a button is held
    Element* scrollDrag = nullptr;             // a scrollbar thumb being dragged
    float scrollGrab = 0;                      // pointer offset into that thumb
    Element* lastClick = nullptr;
    float lastClickTime = -100;
    int mouseX = -1, mouseY = -1;   // no pointer seen yet
    int dispatchDepth = 0;
    int nestedDispatches = 0;   // events dispatched since the outermost dispatch began
    bool updating = false;
    std::vector<Element*> updateElements;      // controls that want OnUpdate

    ElementDocument* TopInputDocument() const;
    void ReleaseClosed();
    void UpdateHover();
    Element* HitTest(int x, int y);
};

// Keeps a context's dispatch depth; the outermost guard releases closed documents.
class DispatchGuard
{
public:
    explicit DispatchGuard(ContextData* context);
    ~DispatchGuard();

private:
    ContextData* context;
};

// Images by source text, loaded once and kept until shutdown.
struct Texture
{
    TextureHandle handle = 0;
    Vector2i size;
    bool valid = false;
};
const Texture& GetTexture(const std::string& source);
void ReleaseTextures();

void LayoutDocument(ElementDocument* document, const Vector2i& viewport);
void BuildGeometry(ElementDocument* document);
// Makes sure style and layout of the element's document are current.
void EnsureLayout(Element* element);
void ClampScroll(Element* element);
// The element whose content box this one lies in for clipping and scrolling: the parent, or
// for an absolute box the nearest positioned ancestor (overflow between them does not apply).
Element* ContainingParent(const Element* element);
// Vertical movement of the element by the scrolling of the boxes it lies in.
float ScrollShiftOf(const Element* element);
// The vertical scrollbar of an overflow:auto box in window pixels (with the ancestors'
// scrolling); false when it has none.
bool ScrollbarRects(Element* element, Rect& track, Rect& thumb);

struct ContextData;

void MarkDirty(Element* element);                 // restyle its subtree, relayout its document
void MarkLayoutDirty(Element* element);           // relayout its document
void MarkGeometryDirty(Element* element);         // redraw only (scrolling, caret)
ContextData* ContextOf(const Element* element);
template <typename T> Variant MakeVariant(const T& value)
{
    Variant v;
    v.Set(value);
    return v;
}
int DepthOf(const Element* element);
// Builds children from RML under parent. Only allowCode keeps handlers and scripts; only a
// document load reads a head (title, style sheets).
void ParseRmlInto(Element* parent, const std::string& rml, bool allowCode, bool documentLoad,
                  const std::string& source);
// Text helpers.
std::string DecodeEntities(const std::string& text);
std::string RepairUtf8(const std::string& bytes);
std::string EscapeRml(const std::string& text);
bool NextCodePoint(const std::string& text, size_t& index, unsigned int& codePoint);
void AppendUtf8(std::string& out, unsigned int codePoint);
Element* CreateElement(const std::string& tag);
Element* CreateTextNode(const std::string& text);
std::string Lower(const std::string& text);
// Reads a whole file of at most maxBytes; what names the kind of file in the messages.
bool ReadFileCapped(const std::string& path, size_t maxBytes, const char* what, std::string& text);
std::string Trim(const std::string& text);
// The whole subtree is detached from the context's focus, hover and active chains.
void ForgetElement(Element* element);
}
}
