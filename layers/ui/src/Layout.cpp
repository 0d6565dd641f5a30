// Layout: block flow with margin collapsing, line boxes, shrink-to-fit, floats, positioning.
#include "Font.h"
#include "Internal.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>

namespace ui
{
namespace detail
{
namespace
{
// Turns a document's computed styles into boxes, line fragments and text runs in context
// coordinates. LayoutDocument runs one Layouter per call: blocks recurse through LayoutBlockBox,
// LayoutBlockContents and LayoutChildren, and inline content goes to LayoutInline, which cuts it
// into segments and hands each line to FinishLine. Inline blocks and floats are laid out at the
// origin first and moved with ShiftSubtree once their place is known. Floats share state through
// the Bfc passed down, absolute boxes wait on absStack until their positioned ancestor has its
// size, and margins still open travel upward as MarginSets.
constexpr float NO_HEIGHT = -1.0f;

// Adjoining margins: the largest positive plus the most negative.
struct MarginSet
{
    // Two extremes are kept instead of a sum because more margins may still join before the gap is
    // fixed. Margins of 20, 30 and -10 leave 30 and -10, so Value gives 20.
    float positive = 0, negative = 0;
    void Add(float m)
    {
        if (m > 0)
            positive = std::max(positive, m);
        else
            negative = std::min(negative, m);
    }
    // Merging both extremes makes the result independent of the order of gathering. Adding a
    // finished Value would not: 30 and -10 joined by 25 must give 20, while 20 joined by 25 would
    // give 25.
    void Add(const MarginSet& o)
    {
        positive = std::max(positive, o.positive);
        negative = std::min(negative, o.negative);
    }
    float Value() const { return positive + negative; }
};

// A placed float as later content sees it. The rectangle is the margin box, so text keeps clear of
// the float's margins as well as its border.
struct FloatBox
{
    Rect margin;
    bool left;
};

// A block formatting context: the floats its lines and blocks flow around.
struct Bfc
{
    std::vector<FloatBox> floats;

    // Narrows the span x0 to x1 by the floats that cross the strip from y to y + height. Floats on
    // both sides can leave right below left, so callers must cope with a negative width.
    void Band(float y, float height, float x0, float x1, float& left, float& right) const
    {
        left = x0;
        right = x1;
        // The minimum height lets a query of height zero still meet a float that starts exactly at
        // y. A float that ends exactly at y does not count: one from 0 to 50 has no effect on a
        // band at 50.
        const float h = std::max(height, 0.01f);
        for (const FloatBox& f : floats)
            if (f.margin.y < y + h && f.margin.y + f.margin.height > y)
            {
                if (f.left)
                    left = std::max(left, f.margin.x + f.margin.width);
                else
                    right = std::min(right, f.margin.x);
            }
    }
    // Lowest bottom among the floats that the clear value names. Without a match it is minus
    // infinity, which leaves the caller's own y in force when the two are compared.
    float ClearY(Clear clear) const
    {
        float y = -std::numeric_limits<float>::infinity();
        for (const FloatBox& f : floats)
            if (clear == Clear::BOTH || (clear == Clear::LEFT && f.left) || (clear == Clear::RIGHT && !f.left))
                y = std::max(y, f.margin.y + f.margin.height);
        return y;
    }
    // The lowest float bottom below y, or y when there is none.
    float NextBottom(float y) const
    {
        float best = std::numeric_limits<float>::infinity();
        for (const FloatBox& f : floats)
        {
            const float bottom = f.margin.y + f.margin.height;
            if (bottom > y)
                best = std::min(best, bottom);
        }
        // Handing back y itself is the signal that moving down gains nothing; callers compare the
        // two before they try again, which is what stops their search.
        return std::isfinite(best) ? best : y;
    }
    // Lets a formatting root grow around its floats: if its text needs 40 pixels and a float ends
    // 100 below the content top, LayoutBlockContents ends up with 100.
    float MaxBottom(float floor) const
    {
        for (const FloatBox& f : floats)
            floor = std::max(floor, f.margin.y + f.margin.height);
        return floor;
    }
};

// An absolute box met during the flow, held back until its containing block has a height. The
// static position is where it goes on an axis whose two offsets are both auto.
struct AbsolutePending
{
    Element* element;
    float staticX, staticY;
};

// One step of flattened inline content. OPEN and CLOSE bracket an inline element's children and
// carry its left and right edge widths; FLOAT and ABSOLUTE keep their place in the order but add
// nothing to a line's width.
struct Item
{
    enum Kind { WORD, SPACE, ATOMIC, BREAK, OPEN, CLOSE, FLOAT, ABSOLUTE } kind;
    Element* element;   // the text node, or the element itself
    std::string text;
    float width = 0;
    bool breakable = true;   // spaces
};

// The smallest stretch of items a line may take or leave, as the half-open range begin to end.
// Trailing spaces are counted apart so that they may hang over the line's end without forcing a
// wrap.
struct Segment
{
    size_t begin, end;    // items
    float width = 0;      // without trailing spaces
    float trailing = 0;   // trailing spaces
    bool forced = false;  // ends with a line break
    bool floatOnly = false;
};

// Keeps bad style numbers out of the geometry: NaN is the one value unequal to itself and becomes
// 0, and infinities end at the MAX_LENGTH limits. One NaN let through would spread to each
// position computed from it.
float Clamp(float v)
{
    if (!(v == v))
        return 0;
    return std::max(-MAX_LENGTH, std::min(MAX_LENGTH, v));
}

// Over-constrained sizes: auto margins share what is left (both auto: halves, none below
// zero on the start side), or one auto margin takes it all.
void ResolveAutoMargins(float rest, bool startAuto, bool endAuto, float& start, float& end)
{
    // A rest of 100 gives 50 and 50; a rest of -20 gives 0 at the start and -20 at the end, so an
    // oversized box sticks out at the end side. With neither margin auto, both stay as they were.
    if (startAuto && endAuto)
    {
        start = end = std::max(0.0f, rest) / 2;
        if (rest < 0)
            end = rest;
    }
    else if (startAuto)
        start = rest;
    else if (endAuto)
        end = rest;
}

bool IsReplaced(const Element* e)
{
    return e->Data().tagName == "img";
}

// A box for which this holds gets its own float list, and its margins do not collapse with its
// children's. LayoutBlockBox and TopChain both ask here, so that the margin chain and the actual
// layout agree on where collapsing stops.
bool IsBfcRoot(const Element* e)
{
    const ComputedStyle& s = e->Data().style;
    return s.floating != Float::NONE || s.position == Position::ABSOLUTE ||
           s.display == Display::INLINE_BLOCK || s.overflow != Overflow::VISIBLE ||
           dynamic_cast<const ElementDocument*>(e) != nullptr;
}

bool IsWhitespaceText(const Element* e)
{
    if (!e->IsTextNode())
        return false;
    // Preformatted spaces are content, so under PRE nothing but an empty string counts as blank.
    if (e->Data().style.whiteSpace == WhiteSpace::PRE)
        return e->Data().text.empty();
    // The cast matters because text is UTF-8: bytes from 128 up may be negative as plain char, and
    // isspace is undefined for such values.
    for (char c : e->Data().text)
        if (!isspace((unsigned char)c))
            return false;
    return true;
}

// Decides between the two ways of laying out children: one child for which this holds is enough to
// put the whole parent into block flow, with its inline children grouped into runs.
bool InFlowBlock(const Element* e)
{
    const ComputedStyle& s = e->Data().style;
    return !e->IsTextNode() && s.display == Display::BLOCK && !s.IsOutOfFlow();
}

// Moves a finished layout without flowing it again. Box, fragments and runs hold absolute
// positions and not offsets from the parent, so all three must move, and so must each descendant.
void ShiftSubtree(Element* e, float dx, float dy)
{
    if (dx == 0 && dy == 0)
        return;
    ElementData& d = e->Data();
    d.box.border.x += dx;
    d.box.border.y += dy;
    for (Rect& r : d.fragments)
    {
        r.x += dx;
        r.y += dy;
    }
    for (TextRun& run : d.runs)
    {
        run.x += dx;
        run.baseline += dy;
    }
    for (Element* child : d.children)
        ShiftSubtree(child, dx, dy);
}

// Layout begins with everything hidden and switches displayed on for the elements it reaches, so
// the content of a display:none box stays hidden without a visit of its own.
void HideSubtree(Element* e)
{
    e->Data().displayed = false;
    for (Element* child : e->Data().children)
        HideSubtree(child);
}

// Distances from the baseline, ascent upward and descent downward; their sum is a line height.
struct TextMetrics
{
    float ascent, descent;
};

// The half-leading box of a style's font.
TextMetrics Strut(const ComputedStyle& s)
{
    FontHandle* f = s.font;
    const float ascent = f ? f->GetAscent() : s.fontSize * 0.8f;
    const float descent = f ? f->GetDescent() : s.fontSize * 0.2f;
    const float lineHeight = s.lineHeight >= 0 ? s.lineHeight : (f ? f->GetLineHeight() : s.fontSize * 1.2f);
    // The difference between line height and glyph height is split above and below. Ascent 12,
    // descent 4 and line height 20 give 14 and 6; a line height of 10 gives 9 and 1, so lines may
    // be tighter than the font.
    const float a = ascent + (lineHeight - (ascent + descent)) / 2;
    return {a, lineHeight - a};
}

// State of one layout run. The intrinsic and float size caches are keyed by element and do not
// notice style changes, so an instance must not outlive the run it was made for.
class Layouter
{
public:
    explicit Layouter(const Vector2i& size) : viewport(size) {}

    void Document(ElementDocument* document)
    {
        // Must come before any layout: the methods below set displayed to true and leave the rest
        // alone, so elements shown last time would otherwise keep their flag.
        HideSubtree(document);
        ComputedStyle& s = document->Data().style;
        if (s.display == Display::NONE)
            return;
        // Collects the absolute boxes that have no positioned ancestor; they are placed against
        // the viewport after the flow is finished. The list must be on the stack before any
        // contents are laid out, since the flow writes to its top entry.
        std::vector<AbsolutePending> rootList;
        absStack.push_back(&rootList);
        const Rect view{0, 0, (float)viewport.x, (float)viewport.y};
        if (s.position == Position::ABSOLUTE)
            LayoutAbsolute(document, view, 0, 0);
        else
        {
            Bfc bfc;
            MarginSet escape;
            ResolveEdges(document, view.width);
            LayoutBlockBox(document, 0, view.width, view.height, document->Data().box.margin[0], bfc, escape);
        }
        absStack.pop_back();
        LayoutAbsolutes(rootList, view);
    }

private:
    Vector2i viewport;
    // One list per positioned box now being laid out, innermost last. The pointers refer to local
    // variables of the calls in progress, so each push needs its pop before that call returns.
    std::vector<std::vector<AbsolutePending>*> absStack;
    // Results are measured without a containing width, so they stay valid when a box is flowed
    // again at another width.
    std::unordered_map<const Element*, std::pair<float, float>> intrinsic;

    // Fills in the used edges, which later steps read from the box and not from the style. All
    // four sides, top and bottom included, take percentages from the containing block's width. It
    // overwrites margins, so it has to run before auto margins are resolved.
    static void ResolveEdges(Element* e, float cbWidth)
    {
        ElementData& d = e->Data();
        const ComputedStyle& s = d.style;
        for (int i = 0; i < 4; ++i)
        {
            d.box.padding[i] = std::max(0.0f, Clamp(s.padding[i].Resolve(cbWidth)));
            d.box.borderWidth[i] = Clamp(s.border[i]);
            d.box.margin[i] = Clamp(s.margin[i].Resolve(cbWidth, 0));
        }
    }

    static float ExtrasX(const LayoutBox& b)
    {
        return b.padding[1] + b.padding[3] + b.borderWidth[1] + b.borderWidth[3];
    }

    static float ExtrasY(const LayoutBox& b)
    {
        return b.padding[0] + b.padding[2] + b.borderWidth[0] + b.borderWidth[2];
    }

    // Works on content widths. With border-box sizing the limits include padding and border, so
    // these are taken off first: a maximum of 200 with extras of 20 limits the content to 180.
    static float ClampWidth(const ComputedStyle& s, float w, float cbWidth, float extras)
    {
        const float adjust = s.borderBox ? extras : 0;
        if (s.maxWidth.kind == Length::PX || s.maxWidth.kind == Length::PERCENT)
            w = std::min(w, s.maxWidth.Resolve(cbWidth) - adjust);
        // The minimum is applied after the maximum and so wins a conflict: 300 with a maximum of
        // 200 and a minimum of 250 becomes 250.
        w = std::max(w, s.minWidth.Resolve(cbWidth) - adjust);
        return std::max(0.0f, Clamp(w));
    }

    // Gives the content height the style asks for, or NO_HEIGHT when it is auto or a percentage of
    // a height not known yet. Callers test for a negative value, as 0 is a real height.
    static float SpecifiedHeight(const ComputedStyle& s, float cbHeight, float extras)
    {
        if (s.height.IsAuto() || (s.height.kind == Length::PERCENT && cbHeight < 0))
            return NO_HEIGHT;
        float h = s.height.Resolve(cbHeight);
        if (s.borderBox)
            h -= extras;
        return std::max(0.0f, Clamp(h));
    }

    // Percentage limits are skipped while the containing height is unknown; resolving them against
    // the negative marker would produce a meaningless limit. As with widths, the minimum is
    // applied last.
    static float ClampHeight(const ComputedStyle& s, float h, float cbHeight, float extras)
    {
        const float adjust = s.borderBox ? extras : 0;
        if (s.maxHeight.kind == Length::PX || (s.maxHeight.kind == Length::PERCENT && cbHeight >= 0))
            h = std::min(h, s.maxHeight.Resolve(cbHeight) - adjust);
        if (s.minHeight.kind == Length::PX || (s.minHeight.kind == Length::PERCENT && cbHeight >= 0))
            h = std::max(h, s.minHeight.Resolve(cbHeight) - adjust);
        return std::max(0.0f, Clamp(h));
    }

    // --- Intrinsic widths (content box): the narrowest and the widest without wrapping ---

    std::pair<float, float> Intrinsic(Element* e)
    {
        // Nested shrink-to-fit boxes would otherwise measure the same descendants again at each
        // level.
        auto cached = intrinsic.find(e);
        if (cached != intrinsic.end())
            return cached->second;
        std::pair<float, float> result{0, 0};
        if (IsReplaced(e))
        {
            const float w = ReplacedSize(e, -1).x;
            result = {w, w};
        }
        else if (HasBlockChildren(e))
        {
            std::vector<Element*> run;
            // Neighbouring inline children share lines, so they are measured together; a block or
            // float ends the group. The box needs the widest of the groups and not their sum.
            auto flush = [&]() {
                if (run.empty())
                    return;
                auto r = IntrinsicInline(run);
                result.first = std::max(result.first, r.first);
                result.second = std::max(result.second, r.second);
                run.clear();
            };
            for (Element* child : e->Data().children)
            {
                const ComputedStyle& cs = child->Data().style;
                if (cs.display == Display::NONE || cs.position == Position::ABSOLUTE)
                    continue;
                if (InFlowBlock(child) || cs.floating != Float::NONE)
                {
                    flush();
                    auto r = OuterIntrinsic(child);
                    result.first = std::max(result.first, r.first);
                    result.second = std::max(result.second, r.second);
                }
                else
                    run.push_back(child);
            }
            flush();
        }
        else
            result = IntrinsicInline(e->Data().children);
        intrinsic[e] = result;
        return result;
    }

    // Margin-box intrinsic widths of a child box.
    std::pair<float, float> OuterIntrinsic(Element* e)
    {
        // Without a containing width percentages have no base, so percentage margins and paddings
        // count as 0 here.
        const ComputedStyle& s = e->Data().style;
        float extras = 0;
        for (int i : {1, 3})
        {
            extras += s.margin[i].kind == Length::PX ? s.margin[i].value : 0;
            extras += s.padding[i].kind == Length::PX ? s.padding[i].value : 0;
            extras += s.border[i];
        }
        if (s.width.kind == Length::PX)
        {
            float w = s.width.value;
            // The extras are removed here and added back on return, so the outer size is right: a
            // border-box width of 100 with padding 10 and border 1 on both sides gives 78 + 22 =
            // 100.
            if (s.borderBox)
                w -= s.border[1] + s.border[3] + (s.padding[1].kind == Length::PX ? s.padding[1].value : 0) +
                     (s.padding[3].kind == Length::PX ? s.padding[3].value : 0);
            w = std::max(0.0f, w);
            return {w + extras, w + extras};
        }
        auto r = Intrinsic(e);
        if (s.maxWidth.kind == Length::PX)
        {
            r.first = std::min(r.first, s.maxWidth.value);
            r.second = std::min(r.second, s.maxWidth.value);
        }
        if (s.minWidth.kind == Length::PX)
        {
            r.first = std::max(r.first, s.minWidth.value);
            r.second = std::max(r.second, s.minWidth.value);
        }
        return {r.first + extras, r.second + extras};
    }

    // Tracks two sums: run is the width since the last chance to wrap, line the width since the
    // last forced break. Words of 40 and 45 around a space of 5 give a minimum of 45 and a maximum
    // of 90.
    std::pair<float, float> IntrinsicInline(const std::vector<Element*>& nodes)
    {
        std::vector<Item> items;
        for (Element* n : nodes)
            Collect(n, items);
        float minWidth = 0, maxWidth = 0, line = 0, run = 0;
        for (Item& item : items)
        {
            switch (item.kind)
            {
            case Item::WORD:
            case Item::OPEN:
            case Item::CLOSE:
                run += item.width;
                line += item.width;
                break;
            case Item::SPACE:
                if (item.breakable)
                {
                    minWidth = std::max(minWidth, run);
                    run = 0;
                }
                else
                    run += item.width;
                line += item.width;
                break;
            // A box in the line ends the unbreakable stretch before it and starts a new one after
            // it, but still adds its widest size to the unwrapped line.
            case Item::ATOMIC:
            {
                auto r = OuterIntrinsic(item.element);
                minWidth = std::max(minWidth, std::max(run, r.first));
                run = 0;
                line += r.second;
                break;
            }
            // A float does not interrupt the text around it, so run is kept. Its widest size joins
            // the line because float and text stand side by side when there is room.
            case Item::FLOAT:
            {
                auto r = OuterIntrinsic(item.element);
                minWidth = std::max(minWidth, r.first);
                line += r.second;
                break;
            }
            case Item::BREAK:
                minWidth = std::max(minWidth, run);
                maxWidth = std::max(maxWidth, line);
                run = line = 0;
                break;
            case Item::ABSOLUTE:
                break;
            }
        }
        minWidth = std::max(minWidth, run);
        maxWidth = std::max(maxWidth, line);
        return {minWidth, std::max(minWidth, maxWidth)};
    }

    // --- Inline content ---

    static bool HasBlockChildren(const Element* e)
    {
        for (const Element* child : e->Data().children)
            if (InFlowBlock(child))
                return true;
        return false;
    }

    // Flattens a node and its descendants into items in document order. Also used for measuring
    // intrinsic widths, and it clears old runs and fragments; measuring must therefore come before
    // the same nodes are placed, or their finished runs would be lost.
    void Collect(Element* e, std::vector<Item>& items)
    {
        ElementData& d = e->Data();
        const ComputedStyle& s = d.style;
        if (d.isText)
        {
            d.displayed = true;
            d.runs.clear();
            CollectText(e, items);
            return;
        }
        if (s.display == Display::NONE)
            return;
        d.displayed = true;
        // The order of these tests decides what an element is: absolute wins over float, and float
        // over an atomic box. The subtrees of all three are laid out apart, so their children add
        // no items here.
        if (s.position == Position::ABSOLUTE)
        {
            items.push_back({Item::ABSOLUTE, e, {}, 0});
            return;
        }
        if (s.floating != Float::NONE)
        {
            items.push_back({Item::FLOAT, e, {}, 0});
            return;
        }
        // A block found inside inline content is treated like an inline-block and travels along
        // the line as one piece.
        if (s.display == Display::INLINE_BLOCK || s.display == Display::BLOCK || IsReplaced(e))
        {
            items.push_back({Item::ATOMIC, e, {}, 0});
            return;
        }
        if (d.tagName == "br")
        {
            items.push_back({Item::BREAK, e, {}, 0});
            return;
        }
        d.fragments.clear();
        Item open{Item::OPEN, e, {}, 0};
        // Left margin, border and padding take room on the line where the element opens, and the
        // right ones where it closes. On a wrapped element the lines between get no side edges.
        open.width = Clamp(s.margin[3].Resolve(0)) + s.border[3] + std::max(0.0f, s.padding[3].Resolve(0));
        items.push_back(open);
        for (Element* child : d.children)
            Collect(child, items);
        Item close{Item::CLOSE, e, {}, 0};
        close.width = Clamp(s.margin[1].Resolve(0)) + s.border[1] + std::max(0.0f, s.padding[1].Resolve(0));
        items.push_back(close);
    }

    // Words of a text node, measured again only when its text, font or white space changed.
    static void CollectText(Element* e, std::vector<Item>& items)
    {
        ElementData& d = e->Data();
        TextCache& cache = d.textCache;
        // Compares every input the split and the widths depend on. Anything new that affects
        // measuring has to join this test, or stale widths would be reused.
        if (cache.font != d.style.font || cache.whiteSpace != (int)d.style.whiteSpace || cache.text != d.text)
        {
            std::vector<Item> fresh;
            SplitText(e, fresh);
            cache.font = d.style.font;
            cache.whiteSpace = (int)d.style.whiteSpace;
            cache.text = d.text;
            cache.pieces.clear();
            // Pieces are stored without the element pointer; the items built below get the current
            // node put in again.
            for (const Item& item : fresh)
                cache.pieces.push_back({(int)item.kind, item.text, item.width, item.breakable});
        }
        for (const TextCache::Piece& piece : cache.pieces)
        {
            Item item{(Item::Kind)piece.kind, e, piece.text, piece.width};
            item.breakable = piece.breakable;
            items.push_back(item);
        }
    }

    // Cuts a text node into words, spaces and breaks. It goes byte by byte, which is sound for
    // UTF-8 because the separators are ASCII and such bytes do not occur inside longer sequences.
    static void SplitText(Element* e, std::vector<Item>& items)
    {
        const ComputedStyle& s = e->Data().style;
        FontHandle* font = s.font;
        const std::string& text = e->Data().text;
        auto measure = [&](const std::string& t) { return font ? font->GetStringWidth(t) : 0.0f; };
        const float space = font ? font->GetGlyph(' ').advance : 0;
        if (s.whiteSpace == WhiteSpace::PRE)
        {
            // Under PRE a whole source line becomes one WORD, spaces included, so it cannot wrap.
            // A tab counts as four spaces whatever its column, and carriage returns are dropped.
            std::string current;
            for (char c : text)
            {
                if (c == '\n')
                {
                    if (!current.empty())
                        items.push_back({Item::WORD, e, current, measure(current)});
                    items.push_back({Item::BREAK, e, {}, 0});
                    current.clear();
                }
                else if (c == '\t')
                    current += "    ";
                else if (c != '\r')
                    current += c;
            }
            if (!current.empty())
                items.push_back({Item::WORD, e, current, measure(current)});
            return;
        }
        // Outside PRE, white space collapses in both remaining modes; what differs is whether a
        // line may end at the space.
        const bool wrap = s.whiteSpace == WhiteSpace::NORMAL;
        std::string word;
        bool spaced = false;
        auto flushWord = [&]() {
            if (!word.empty())
                items.push_back({Item::WORD, e, word, measure(word)});
            word.clear();
        };
        for (char c : text)
        {
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f')
            {
                flushWord();
                spaced = true;
                continue;
            }
            // The space is emitted when the next word starts, so any number of blanks gives a
            // single item: "a", three blanks and "b" become WORD, SPACE, WORD.
            if (spaced)
            {
                Item sp{Item::SPACE, e, " ", space};
                sp.breakable = wrap;
                items.push_back(sp);
                spaced = false;
            }
            word += c;
        }
        flushWord();
        if (spaced)
        {
            Item sp{Item::SPACE, e, " ", space};
            sp.breakable = wrap;
            items.push_back(sp);
        }
    }

    // Margin-box size and baseline of a box laid out at the origin. They are handed around by
    // value, so clearing the float size cache cannot disturb a result in use.
    struct AtomicResult
    {
        float outerWidth, outerHeight;
        float baseline;   // from the margin-box top; -1: none
    };

    // Content size of an image: natural size, then the attributes, then the style. A negative
    // cbWidth means the containing width is unknown, and a percentage width is then ignored.
    Vector2f ReplacedSize(Element* e, float cbWidth)
    {
        const ComputedStyle& s = e->Data().style;
        const Texture& t = GetTexture(e->GetAttribute("src").CString());
        float iw = t.valid ? (float)t.size.x : 0, ih = t.valid ? (float)t.size.y : 0;
        // Text that is no number gives 0 from atof and so leaves the natural size in place, just
        // like a missing attribute.
        const float aw = (float)atof(e->GetAttribute("width", "0").CString());
        const float ah = (float)atof(e->GetAttribute("height", "0").CString());
        if (aw > 0)
            iw = std::min(aw, MAX_LENGTH);
        if (ah > 0)
            ih = std::min(ah, MAX_LENGTH);
        const bool fixedW = s.width.kind == Length::PX || (s.width.kind == Length::PERCENT && cbWidth >= 0);
        const bool fixedH = s.height.kind == Length::PX;
        float w = fixedW ? Clamp(s.width.Resolve(cbWidth)) : iw;
        float h = fixedH ? Clamp(s.height.value) : ih;
        // With one side fixed by the style, the other follows the proportions: a 200 by 100 image
        // with a style width of 50 becomes 25 high. The tests on iw and ih keep a missing image
        // from dividing by zero.
        if (fixedW && !fixedH && iw > 0)
            h = w * ih / iw;
        if (fixedH && !fixedW && ih > 0)
            w = h * iw / ih;
        return Vector2f{std::max(0.0f, w), std::max(0.0f, h)};
    }

    // Lays out an atomic inline (inline-block or image) with its border box at (0, 0).
    AtomicResult LayoutAtomic(Element* e, float cbWidth)
    {
        ElementData& d = e->Data();
        // Edges first: the width computation below reads the margins, padding and border from the
        // box.
        ResolveEdges(e, cbWidth);
        LayoutBox& b = d.box;
        if (IsReplaced(e))
        {
            const Vector2f size = ReplacedSize(e, cbWidth);
            b.border = Rect{0, 0, size.x + ExtrasX(b), size.y + ExtrasY(b)};
            d.baseline = -1;
            return {b.border.width + b.margin[1] + b.margin[3], b.border.height + b.margin[0] + b.margin[2], -1};
        }
        const float width = ShrinkWidth(e, cbWidth);
        b.border = Rect{0, 0, width + ExtrasX(b), 0};
        MarginSet escape;
        // An atomic box starts with no floats, so those outside do not narrow its lines and its
        // own do not leak out.
        Bfc bfc;
        LayoutBlockContents(e, cbWidth < 0 ? NO_HEIGHT : NO_HEIGHT, bfc, true, escape);
        // Fields keep the baseline of their text, whatever their overflow.
        const float baseline = (d.baseline >= 0 && (d.style.overflow == Overflow::VISIBLE || d.tagName == "input" ||
                                                    d.tagName == "select"))
                                   ? b.margin[0] + d.baseline - b.border.y : -1;
        // The baseline is returned as a distance from the margin-box top, because the box stands
        // at the origin and its final line is not known yet.
        return {b.border.width + b.margin[1] + b.margin[3], b.border.height + b.margin[0] + b.margin[2], baseline};
    }

    // Shrink-to-fit content width.
    float ShrinkWidth(Element* e, float cbWidth)
    {
        ElementData& d = e->Data();
        const ComputedStyle& s = d.style;
        const LayoutBox& b = d.box;
        const float extras = ExtrasX(b);
        if (!s.width.IsAuto() && !(s.width.kind == Length::PERCENT && cbWidth < 0))
        {
            float w = s.width.Resolve(cbWidth);
            if (s.borderBox)
                w -= extras;
            return ClampWidth(s, w, cbWidth, extras);
        }
        // Takes the available width but stays between the two intrinsic ones. With 40 and 200, an
        // available 120 gives 120, 20 gives 40, and 300 gives 200.
        const auto r = Intrinsic(e);
        const float available = (cbWidth < 0 ? MAX_LENGTH : cbWidth) - b.margin[1] - b.margin[3] - extras;
        return ClampWidth(s, std::min(std::max(r.first, available), r.second), cbWidth, extras);
    }

    // Lines of inline content from x0 over width, starting at y0; returns the height used.
    float LayoutInline(Element* container, const std::vector<Element*>& nodes, float x0, float y0,
                       float width, Bfc& bfc, float& lastBaseline)
    {
        // Works in three stages: flatten the nodes to items, group the items into segments that
        // cannot be broken, then fill lines with segments. The result is the height used, and
        // lastBaseline keeps its value if no line has content.
        std::vector<Item> items;
        for (Element* n : nodes)
            Collect(n, items);
        if (items.empty())
            return 0;
        // Atomic boxes are laid out first, at the origin.
        std::unordered_map<Element*, AtomicResult> atomics;
        // Lines are filled by width, so the size of each atomic box must be known before any line
        // is begun.
        for (Item& item : items)
            if (item.kind == Item::ATOMIC)
            {
                AtomicResult r = LayoutAtomic(item.element, width);
                atomics[item.element] = r;
                item.width = r.outerWidth;
            }
        // Segments between break opportunities.
        std::vector<Segment> segments;
        Segment current{0, 0};
        // Set after an atomic box, to let the end edges of surrounding inline elements stay on its
        // line. Anything else that follows starts a new segment.
        bool closeAfter = false;
        // Closes the running segment before item end and begins the next one there. An empty range
        // is dropped, so calling it twice at the same place does no harm.
        auto finish = [&](size_t end) {
            current.end = end;
            if (current.end > current.begin)
                segments.push_back(current);
            current = Segment{end, end};
        };
        for (size_t i = 0; i < items.size(); ++i)
        {
            Item& item = items[i];
            if (item.kind == Item::SPACE && item.breakable)
            {
                // The space belongs to the segment it ends, as trailing width. For words of 60 and
                // 35 with a space of 5, the segments are 60 + 5 and 35.
                current.trailing += item.width;
                finish(i + 1);
                closeAfter = false;
                continue;
            }
            if (closeAfter && item.kind != Item::CLOSE)
            {
                finish(i);
                closeAfter = false;
            }
            // Atomic boxes are break opportunities where the text around them may wrap.
            const bool wraps = item.kind == Item::FLOAT ||
                               (item.kind == Item::ATOMIC && item.element->GetParentNode() &&
                                item.element->GetParentNode()->Data().style.whiteSpace == WhiteSpace::NORMAL);
            // Where the parent does not wrap, the box just widens the current segment, as a word
            // would.
            if (item.kind == Item::ATOMIC && !wraps)
            {
                if (current.trailing > 0)
                    finish(i);
                current.width += item.width;
                continue;
            }
            if (item.kind == Item::ATOMIC || item.kind == Item::FLOAT)
            {
                // A float gets a segment of its own holding exactly that item; the line loop
                // relies on this when it takes the float's element from the segment's first item.
                finish(i);
                current.width += item.width;
                current.floatOnly = item.kind == Item::FLOAT;
                if (item.kind == Item::FLOAT)
                {
                    finish(i + 1);
                    continue;
                }
                closeAfter = true;
                continue;
            }
            if (current.trailing > 0)
                finish(i);
            if (item.kind == Item::BREAK)
            {
                // The break item stays inside the segment it ends, so even a segment with nothing
                // else in it yields a line with height.
                current.forced = true;
                finish(i + 1);
                continue;
            }
            current.width += item.width;
        }
        finish(items.size());

        const ComputedStyle& cs = container->Data().style;
        const TextMetrics strut = Strut(cs);
        float y = y0;
        size_t k = 0;
        std::vector<Element*> openInline;   // inline elements open across lines
        std::vector<Element*> deferredFloats;
        while (k < segments.size())
        {
            float left, right;
            // The room beside floats is looked up with the container's strut height, since the
            // real height of the line is not known until its segments are chosen.
            bfc.Band(y, strut.ascent + strut.descent, x0, x0 + width, left, right);
            std::vector<size_t> line;
            // Width taken so far, trailing spaces included, as they do count once another segment
            // follows them.
            float pos = 0;
            bool forced = false;
            size_t next = k;
            for (; next < segments.size(); ++next)
            {
                const Segment& seg = segments[next];
                if (seg.floatOnly)
                {
                    Element* f = items[seg.begin].element;
                    const AtomicResult r = MeasureFloat(f, width);
                    if (line.empty() || pos + r.outerWidth <= right - left)
                    {
                        // A float that still fits beside the segments already chosen joins the
                        // current line, and the band is read again because the line just became
                        // narrower. Its text is not positioned yet, so it shifts along with the
                        // new left edge.
                        PlaceFloat(f, r, x0, width, y, bfc);
                        bfc.Band(y, strut.ascent + strut.descent, x0, x0 + width, left, right);
                    }
                    else
                        deferredFloats.push_back(f);
                    continue;
                }
                // Trailing spaces of the candidate are left out of the test. In 100 pixels, 60 + 5
                // is followed by 35 and fits exactly; 36 would wrap. The small tolerance absorbs
                // rounding in summed widths.
                if (!line.empty() && pos + seg.width > right - left + 0.01f)
                    break;
                if (line.empty() && seg.width > right - left + 0.01f && (left > x0 || right < x0 + width))
                {
                    // Beside floats and too wide: try below the next float.
                    break;
                }
                line.push_back(next);
                pos += seg.width + seg.trailing;
                if (seg.forced)
                {
                    forced = true;
                    ++next;
                    break;
                }
            }
            if (line.empty())
            {
                if (next < segments.size() && !segments[next].floatOnly)
                {
                    const float below = bfc.NextBottom(y);
                    if (below > y)
                    {
                        y = below;
                        continue;
                    }
                    // Nothing to move past: the segment overflows on its own line.
                    line.push_back(next++);
                }
                else
                {
                    k = next;
                    continue;
                }
            }
            // Justified text stretches every line but the last and those ended by a break.
            const bool stretch = !forced && next < segments.size();
            // The whole line is positioned in one go after its band is final. openInline carries
            // the elements still open over to the next line.
            y += FinishLine(container, items, segments, line, left, right, y, strut, openInline, atomics,
                            lastBaseline, stretch);
            for (Element* f : deferredFloats)
                PlaceFloat(f, MeasureFloat(f, width), x0, width, y, bfc);
            deferredFloats.clear();
            k = next;
        }
        for (Element* f : deferredFloats)
            PlaceFloat(f, MeasureFloat(f, width), x0, width, y, bfc);
        // Absolute boxes: their static position is where they were met.
        for (Item& item : items)
            if (item.kind == Item::ABSOLUTE)
                absStack.back()->push_back({item.element, x0, y0});
        return y - y0;
    }

    // Positions one line's items; returns the line's height (0 for a line with nothing in it).
    float FinishLine(Element* container, std::vector<Item>& items, const std::vector<Segment>& segments,
                     const std::vector<size_t>& line, float left, float right, float top,
                     const TextMetrics& strut, std::vector<Element*>& openInline,
                     std::unordered_map<Element*, AtomicResult>& atomics, float& lastBaseline, bool stretch)
    {
        const ComputedStyle& cs = container->Data().style;
        // Segments of a line are contiguous, so the first and last one bound its items; floats
        // caught between them are skipped below.
        size_t first = segments[line.front()].begin;
        size_t last = segments[line.back()].end;
        // Drop trailing spaces of the line's last segment and leading spaces.
        while (last > first && items[last - 1].kind == Item::SPACE && items[last - 1].breakable)
            --last;
        while (first < last && items[first].kind == Item::SPACE)
            ++first;
        // A line with nothing visible takes no height, so blank text between floats leaves no gap.
        // A break counts as content, which gives an empty line the height of the strut.
        bool content = false;
        float lineWidth = 0;
        for (size_t i = first; i < last; ++i)
        {
            const Item& item = items[i];
            if (item.kind == Item::FLOAT || item.kind == Item::ABSOLUTE)
                continue;
            lineWidth += item.width;
            if (item.kind == Item::WORD || item.kind == Item::ATOMIC || item.kind == Item::BREAK ||
                (item.kind == Item::SPACE && cs.whiteSpace != WhiteSpace::NORMAL) ||
                ((item.kind == Item::OPEN || item.kind == Item::CLOSE) && item.width > 0))
                content = true;
        }
        if (!content)
        {
            // Inline boxes opened or closed here still change state.
            for (size_t i = first; i < last; ++i)
            {
                // Keeps the list in step even though no line is made; otherwise a later CLOSE
                // would remove the wrong element.
                if (items[i].kind == Item::OPEN)
                    openInline.push_back(items[i].element);
                else if (items[i].kind == Item::CLOSE && !openInline.empty())
                    openInline.pop_back();
            }
            return 0;
        }
        float offset = 0;
        // Room left over: with 30 pixels free, centred text moves by 15 and right-aligned text by
        // 30.
        const float free = (right - left) - lineWidth;
        if (cs.textAlign == TextAlign::CENTER)
            offset = free / 2;
        else if (cs.textAlign == TextAlign::RIGHT)
            offset = free;
        // A line wider than its band starts at the left edge, so its beginning stays in view.
        if (offset < 0 && cs.textAlign != TextAlign::LEFT)
            offset = 0;
        float spread = 0;   // added to each space of a justified line
        if (cs.textAlign == TextAlign::JUSTIFY && stretch && free > 0)
        {
            // Spaces dropped at the ends were cut off before, so only inner ones share the rest:
            // 12 free pixels over 3 spaces add 4 to each.
            int spaces = 0;
            for (size_t i = first; i < last; ++i)
                if (items[i].kind == Item::SPACE)
                    ++spaces;
            if (spaces > 0)
                spread = free / spaces;
        }
        // Vertical metrics.
        float ascent = strut.ascent, descent = strut.descent;
        // Elements opened on earlier lines still affect this one's height, though their OPEN item
        // is not among its items.
        for (Element* e : openInline)
        {
            const TextMetrics m = Strut(e->Data().style);
            ascent = std::max(ascent, m.ascent);
            descent = std::max(descent, m.descent);
        }
        for (size_t i = first; i < last; ++i)
        {
            const Item& item = items[i];
            if (item.kind == Item::WORD || item.kind == Item::SPACE || item.kind == Item::OPEN)
            {
                const TextMetrics m = Strut(item.element->Data().style);
                ascent = std::max(ascent, m.ascent);
                descent = std::max(descent, m.descent);
            }
            else if (item.kind == Item::ATOMIC)
            {
                const AtomicResult& r = atomics[item.element];
                // A box without a baseline stands on the line with its bottom margin edge, so its
                // full height goes above the baseline.
                const float a = r.baseline >= 0 ? r.baseline : r.outerHeight;
                ascent = std::max(ascent, a);
                descent = std::max(descent, r.outerHeight - a);
            }
        }
        const float baseline = top + ascent;
        // Overwritten by each line with content, so the caller ends up with the baseline of the
        // last one.
        lastBaseline = baseline;
        // Horizontal placement.
        struct OpenBox
        {
            Element* element;
            float start;
        };
        std::vector<OpenBox> open;
        float x = left + offset;
        // Elements continued from the line before start at this line's beginning, with no left
        // edge of their own.
        for (Element* e : openInline)
            open.push_back({e, x});
        TextRun* run = nullptr;
        Element* runOwner = nullptr;
        for (size_t i = first; i < last; ++i)
        {
            Item& item = items[i];
            switch (item.kind)
            {
            case Item::WORD:
            case Item::SPACE:
            {
                ElementData& d = item.element->Data();
                // Neighbouring pieces of one text node are joined into a single run. The pointer
                // stays valid because the next push to the same vector also replaces it.
                if (runOwner == item.element && run)
                {
                    run->text += item.text;
                    run->width += item.width;
                }
                else
                {
                    d.runs.push_back(TextRun{x, baseline, item.width, item.text, d.style.font});
                    run = &d.runs.back();
                    runOwner = item.element;
                }
                x += item.width;
                if (item.kind == Item::SPACE && spread > 0)
                {
                    // A run stores one start and one unbroken text, so it cannot express the extra
                    // gap after a stretched space.
                    x += spread;
                    runOwner = nullptr;   // the next word starts a run of its own
                }
                break;
            }
            case Item::ATOMIC:
            {
                const AtomicResult& r = atomics[item.element];
                const LayoutBox& b = item.element->Data().box;
                const float a = r.baseline >= 0 ? r.baseline : r.outerHeight;
                // Moves the border box from wherever it was laid out to its place on the line.
                // Subtracting the current position makes this right whatever offset the box had
                // before.
                ShiftSubtree(item.element, x + b.margin[3] - b.border.x,
                             baseline - a + b.margin[0] - b.border.y);
                x += item.width;
                runOwner = nullptr;
                break;
            }
            case Item::OPEN:
                // The fragment starts after the left margin, so that it covers the border box,
                // while x moves on by margin, border and padding together.
                open.push_back({item.element, x + Clamp(item.element->Data().style.margin[3].Resolve(0))});
                openInline.push_back(item.element);
                x += item.width;
                runOwner = nullptr;
                break;
            case Item::CLOSE:
            {
                const ComputedStyle& s = item.element->Data().style;
                const float end = x + s.border[1] + std::max(0.0f, s.padding[1].Resolve(0));
                // Searched from the innermost entry outward, as elements close in the reverse
                // order of opening.
                for (size_t o = open.size(); o-- > 0;)
                    if (open[o].element == item.element)
                    {
                        AddFragment(item.element, open[o].start, end, baseline);
                        open.erase(open.begin() + (long)o);
                        break;
                    }
                if (!openInline.empty())
                    openInline.pop_back();
                x += item.width;
                runOwner = nullptr;
                break;
            }
            default:
                break;
            }
        }
        // What is still open at the line's end gets a fragment up to here and goes on with another
        // on the next line.
        for (const OpenBox& o : open)
            AddFragment(o.element, o.start, x, baseline);
        return ascent + descent;
    }

    // Records one line's piece of an inline element. Its height comes from the font and not from
    // the line height, so backgrounds hug the text however far apart the lines are.
    static void AddFragment(Element* e, float start, float end, float baseline)
    {
        ElementData& d = e->Data();
        const ComputedStyle& s = d.style;
        const float ascent = s.font ? s.font->GetAscent() : s.fontSize * 0.8f;
        const float descent = s.font ? s.font->GetDescent() : s.fontSize * 0.2f;
        const float top = baseline - ascent - std::max(0.0f, s.padding[0].Resolve(0)) - s.border[0];
        const float bottom = baseline + descent + std::max(0.0f, s.padding[2].Resolve(0)) + s.border[2];
        d.fragments.push_back(Rect{start, top, std::max(0.0f, end - start), bottom - top});
        Rect& box = d.box.border;
        // The first fragment replaces whatever box the last layout left; later ones widen it to
        // the rectangle around all of them. This relies on Collect having emptied the fragments.
        if (d.fragments.size() == 1)
            box = d.fragments.back();
        else
        {
            const float l = std::min(box.x, start), t = std::min(box.y, top);
            const float r = std::max(box.x + box.width, end), b = std::max(box.y + box.height, bottom);
            box = Rect{l, t, r - l, b - t};
        }
        for (int i = 0; i < 4; ++i)
        {
            d.box.borderWidth[i] = s.border[i];
            d.box.padding[i] = std::max(0.0f, s.padding[i].Resolve(0));
        }
    }

    // --- Floats ---

    AtomicResult MeasureFloat(Element* e, float cbWidth)
    {
        // The same float is asked for while a line is tried and again when it is finally placed;
        // the cache keeps its contents from being laid out each time.
        auto found = floatSizes.find(e);
        if (found != floatSizes.end())
            return found->second;
        AtomicResult r = LayoutAtomic(e, cbWidth);
        floatSizes[e] = r;
        return r;
    }
    std::unordered_map<Element*, AtomicResult> floatSizes;

    // Finds the highest place at or below y where the float fits, moves the finished box there and
    // records it, so that the lines and floats that follow make way.
    void PlaceFloat(Element* e, const AtomicResult& r, float cbX, float cbWidth, float y, Bfc& bfc)
    {
        const ComputedStyle& s = e->Data().style;
        if (s.clear != Clear::NONE)
            y = std::max(y, bfc.ClearY(s.clear));
        // Not above an earlier float.
        for (const FloatBox& f : bfc.floats)
            y = std::max(y, f.margin.y);
        float left, right;
        // Steps down from one float bottom to the next until the width suffices. If no float
        // narrows the band, the box is placed although it is too wide, since going lower would not
        // help.
        for (int guard = 0; guard < 10000; ++guard)
        {
            bfc.Band(y, r.outerHeight, cbX, cbX + cbWidth, left, right);
            if (right - left >= r.outerWidth || (left <= cbX && right >= cbX + cbWidth))
                break;
            const float below = bfc.NextBottom(y);
            if (below <= y)
                break;
            y = below;
        }
        const float x = s.floating == Float::LEFT ? left : right - r.outerWidth;
        const LayoutBox& b = e->Data().box;
        ShiftSubtree(e, x + b.margin[3] - b.border.x, y + b.margin[0] - b.border.y);
        // Recorded with margins, using the measured outer size; Band and ClearY work from this
        // rectangle.
        bfc.floats.push_back({Rect{x, y, r.outerWidth, r.outerHeight}, s.floating == Float::LEFT});
    }

    // --- Blocks ---

    // The margins that meet at a block's top edge: its own and, through an open top, its
    // first child's.
    MarginSet TopChain(Element* e, float cbWidth, int depth = 0)
    {
        // A parent needs its first child's margin before that child is laid out, so the chain is
        // worked out ahead from the styles. A parent margin of 10 over a first child's 25 gives
        // 25.
        MarginSet set;
        const ComputedStyle& s = e->Data().style;
        set.Add(Clamp(s.margin[0].Resolve(cbWidth, 0)));
        // Border, padding or a formatting root separates the child's margin from the parent's:
        // with a 1 pixel border the chain above would stay at 10. The depth test bounds the
        // recursion.
        if (depth > MAX_TREE_DEPTH || IsBfcRoot(e) || s.border[0] > 0 || s.padding[0].Resolve(cbWidth) > 0)
            return set;
        // The first child that takes part in the flow decides. Hidden, floating, absolute and
        // blank ones are passed over; inline content ends the search without adding a margin.
        for (Element* child : e->Data().children)
        {
            const ComputedStyle& cs = child->Data().style;
            if (cs.display == Display::NONE || cs.IsOutOfFlow() || IsWhitespaceText(child))
                continue;
            if (InFlowBlock(child) && cs.clear == Clear::NONE)
                set.Add(TopChain(child, cbWidth, depth + 1));
            break;
        }
        return set;
    }

    // Lays out a block in normal flow with its border top at borderTop.
    void LayoutBlockBox(Element* e, float cbX, float cbWidth, float cbHeight, float borderTop, Bfc& parentBfc,
                        MarginSet& escape)
    {
        ElementData& d = e->Data();
        d.displayed = true;
        const ComputedStyle& s = d.style;
        ResolveEdges(e, cbWidth);
        LayoutBox& b = d.box;
        const float extras = ExtrasX(b);
        // Read from the style, because the box holds plain numbers after ResolveEdges and no
        // longer shows which margins were auto.
        const bool autoLeft = s.margin[3].IsAuto(), autoRight = s.margin[1].IsAuto();
        float width;
        bool fixed = !s.width.IsAuto();
        if (fixed)
        {
            width = s.width.Resolve(cbWidth);
            if (s.borderBox)
                width -= extras;
        }
        else
            width = cbWidth - b.margin[1] - b.margin[3] - extras;
        const float clamped = ClampWidth(s, width, cbWidth, extras);
        // An automatic width cut by a limit counts as fixed, so that auto margins can centre it:
        // in 800 pixels a maximum of 600 leaves 100 on each side.
        if (clamped != width)
            fixed = true;
        width = clamped;
        if (fixed)
        {
            const float rest = cbWidth - width - extras - (autoLeft ? 0 : b.margin[3]) - (autoRight ? 0 : b.margin[1]);
            ResolveAutoMargins(rest, autoLeft, autoRight, b.margin[3], b.margin[1]);
        }
        b.border = Rect{cbX + b.margin[3], borderTop, width + extras, 0};
        const bool root = IsBfcRoot(e);
        Bfc own;
        // A formatting root keeps its floats to itself; other blocks add theirs to the parent's
        // list, so a float can reach past its own block and narrow the following ones.
        Bfc& bfc = root ? own : parentBfc;
        if (root && !parentBfc.floats.empty() && !fixed)
        {
            // A new formatting context does not overlap the floats beside it.
            float left, right;
            parentBfc.Band(borderTop, 1, cbX, cbX + cbWidth, left, right);
            if (left > cbX || right < cbX + cbWidth)
            {
                // The box takes the gap instead of running under the float: in 500 pixels beside a
                // left float of 120 it starts at 120 and is 380 wide, less its margins.
                b.border.x = left + b.margin[3];
                b.border.width = std::max(0.0f, right - left - b.margin[1] - b.margin[3]);
            }
        }
        LayoutBlockContents(e, cbHeight, bfc, root, escape);
        (void)cbWidth;
    }

    // Children of a block whose border box x, y and width are set; sets its height.
    // A forced height (an absolute box stretched between top and bottom) stands for the
    // specified one.
    void LayoutBlockContents(Element* e, float cbHeight, Bfc& bfc, bool root, MarginSet& escape,
                             float forcedHeight = NO_HEIGHT)
    {
        ElementData& d = e->Data();
        d.displayed = true;
        const ComputedStyle& s = d.style;
        LayoutBox& b = d.box;
        const float extrasY = ExtrasY(b);
        const float specified = forcedHeight >= 0 ? forcedHeight : SpecifiedHeight(s, cbHeight, extrasY);
        const bool positioned = s.position != Position::STATIC;
        std::vector<AbsolutePending> mine;
        // A positioned box is the containing block of the absolute boxes below it, so it gathers
        // them in its own list. Others leave them to the list of an outer box.
        if (positioned)
            absStack.push_back(&mine);
        // Marks for undoing the first pass. Without them a second pass would queue the same
        // absolute boxes and record the same floats twice.
        const size_t pendingMark = absStack.back()->size();
        const size_t floatMark = bfc.floats.size();

        d.scrollbar = false;
        float need = 0;
        MarginSet inner;
        // The second pass runs just for overflow:auto boxes whose content proves too tall; the
        // scrollbar narrows the lines and so changes the height, which means everything must flow
        // again.
        for (int pass = 0; pass < 2; ++pass)
        {
            inner = MarginSet();
            need = LayoutChildren(e, specified >= 0 ? specified : NO_HEIGHT, bfc, root, inner);
            // A formatting root contains its floats, even where they reach below its text and
            // blocks.
            if (root)
                need = std::max(need, bfc.MaxBottom(0) - b.Content().y);
            if (s.overflow != Overflow::AUTO || d.scrollbar)
                break;
            float limit = specified;
            if (s.maxHeight.kind == Length::PX)
                limit = limit >= 0 ? std::min(limit, s.maxHeight.value) : s.maxHeight.value;
            if (limit < 0 || need <= limit + 0.01f)
                break;
            // Too tall: make room for the scrollbar and flow again.
            d.scrollbar = true;
            absStack.back()->resize(pendingMark);
            bfc.floats.resize(floatMark);
            // Float sizes were measured against the wider content and are no longer valid.
            floatSizes.clear();
        }
        float height = specified >= 0 ? specified : need;
        height = ClampHeight(s, height, cbHeight, extrasY);
        b.border.height = height + extrasY;
        // Padding is included because ClampScroll compares this with the height of the padding
        // box.
        d.scrollHeight = need + b.padding[0] + b.padding[2];
        const bool passesBottom = !root && b.borderWidth[2] == 0 && b.padding[2] == 0 && s.height.IsAuto();
        // Hands the margins at the bottom edge to the parent: the box's own and, through an open
        // bottom, those left over from its children.
        escape = MarginSet();
        if (passesBottom)
            escape.Add(inner);
        escape.Add(b.margin[2]);
        if (positioned)
        {
            // Absolute descendants wait until here because offsets from the bottom need the height
            // set above. The list leaves the stack first, so nothing can be added while it is
            // walked.
            absStack.pop_back();
            LayoutAbsolutes(mine, b.Padding());
        }
        ClampScroll(e);
        e->OnLayout();
        // Comes last, so that the offset carries the whole finished subtree along, absolute
        // descendants placed above included.
        if (s.position == Position::RELATIVE)
            ApplyRelative(e);
    }

    void ApplyRelative(Element* e)
    {
        // Left wins over right and top over bottom when both are set: left 10 with right 5 moves
        // the box 10 to the right. Offsets from right and bottom change sign.
        const ComputedStyle& s = e->Data().style;
        Element* parent = e->GetParentNode();
        const Rect cb = parent ? parent->Data().box.Content() : Rect{0, 0, (float)viewport.x, (float)viewport.y};
        float dx = 0, dy = 0;
        if (!s.offset[3].IsAuto())
            dx = s.offset[3].Resolve(cb.width);
        else if (!s.offset[1].IsAuto())
            dx = -s.offset[1].Resolve(cb.width);
        if (!s.offset[0].IsAuto())
            dy = s.offset[0].Resolve(cb.height);
        else if (!s.offset[2].IsAuto())
            dy = -s.offset[2].Resolve(cb.height);
        ShiftSubtree(e, Clamp(dx), Clamp(dy));
    }

    // Returns the content height the children need.
    float LayoutChildren(Element* e, float ownHeight, Bfc& bfc, bool root, MarginSet& bottom)
    {
        ElementData& d = e->Data();
        LayoutBox& b = d.box;
        Rect content = b.Content();
        // The flag set after the first pass takes effect here: a content width of 300 becomes 288.
        if (d.scrollbar)
            content.width = std::max(0.0f, content.width - SCROLLBAR_WIDTH);
        const float top = b.border.y + b.borderWidth[0] + b.padding[0];
        d.baseline = -1;
        if (!HasBlockChildren(e))
        {
            float baseline = -1;
            const float h = LayoutInline(e, d.children, content.x, top, content.width, bfc, baseline);
            d.baseline = baseline;
            return h;
        }
        // With an open top, the first child's margin was already counted in TopChain when this box
        // was positioned, so it must not be applied again inside.
        const bool absorbsTop = !root && b.borderWidth[0] == 0 && b.padding[0] == 0;
        float cursor = top;
        // Margins since the last solid content, not yet turned into distance because the next
        // block's may still collapse with them. The next free position is cursor plus their value.
        MarginSet pending;
        bool first = true;
        std::vector<Element*> run;
        auto flushRun = [&]() {
            if (run.empty())
                return;
            bool visible = false;
            for (Element* n : run)
                if (!IsWhitespaceText(n))
                    visible = true;
            // White space between blocks makes no line and leaves the pending margins alone, so
            // the blocks around it still collapse with each other.
            if (!visible)
            {
                for (Element* n : run)
                    n->Data().displayed = true;
                run.clear();
                return;
            }
            const float y = cursor + pending.Value();
            float baseline = -1;
            const float h = LayoutInline(e, run, content.x, y, content.width, bfc, baseline);
            // Only a line with height separates margins. A run holding just floats, for instance,
            // returns 0 and changes neither cursor nor pending margins.
            if (h > 0)
            {
                cursor = y + h;
                pending = MarginSet();
                first = false;
                if (baseline >= 0)
                    d.baseline = baseline;
            }
            run.clear();
        };
        for (Element* child : d.children)
        {
            ElementData& cd = child->Data();
            const ComputedStyle& cs = cd.style;
            if (!child->IsTextNode() && cs.display == Display::NONE)
                continue;
            if (!InFlowBlock(child))
            {
                if (!child->IsTextNode() && cs.position == Position::ABSOLUTE)
                {
                    cd.displayed = true;
                    // The static position is where the box would have stood in the flow, with the
                    // margins known so far.
                    absStack.back()->push_back({child, content.x, cursor + pending.Value()});
                    continue;
                }
                // With inline content waiting, the float joins that run instead, so that it can
                // share a line with the text before it.
                if (!child->IsTextNode() && cs.floating != Float::NONE && run.empty())
                {
                    cd.displayed = true;
                    const AtomicResult r = MeasureFloat(child, content.width);
                    PlaceFloat(child, r, content.x, content.width, cursor + pending.Value(), bfc);
                    continue;
                }
                run.push_back(child);
                continue;
            }
            flushRun();
            const MarginSet chain = TopChain(child, content.width);
            float y;
            if (first && absorbsTop)
                y = cursor;
            else
            {
                // Collapses the margins above and below the gap: 20 left over from the last block
                // and a chain of 30 give 30, not 50; a chain of -10 gives 10.
                MarginSet m = pending;
                m.Add(chain);
                y = cursor + m.Value();
            }
            if (cs.clear != Clear::NONE)
            {
                const float clearY = bfc.ClearY(cs.clear);
                // Clearing may push the block down past the floats but does not pull it up.
                if (y < clearY)
                    y = clearY;
            }
            MarginSet childBottom;
            LayoutBlockBox(child, content.x, content.width, ownHeight, y, bfc, childBottom);
            const LayoutBox& cb = cd.box;
            // Measured on the used box after layout, so a block that merely turned out to have no
            // height qualifies as well.
            const bool empty = cb.border.height == 0 && cb.borderWidth[0] == 0 && cb.borderWidth[2] == 0 &&
                               cb.padding[0] == 0 && cb.padding[2] == 0;
            if (empty && cs.clear == Clear::NONE)
            {
                // Margins collapse through an empty block.
                if (!(first && absorbsTop))
                    pending.Add(chain);
                // The block leaves no trace but its margins: 10 pending, then an empty block with
                // 20 above and 15 below, still add up to a gap of 20.
                pending.Add(childBottom);
                continue;
            }
            first = false;
            cursor = y + cb.border.height;   // relative offsets do not move the flow
            pending = childBottom;
            if (cd.baseline >= 0)
                d.baseline = cd.baseline;
        }
        flushRun();
        // With an open bottom the last margins belong outside the box, so they are returned
        // through bottom and left out of the height.
        const bool passesBottom = !root && b.borderWidth[2] == 0 && b.padding[2] == 0 && ownHeight < 0;
        if (passesBottom)
        {
            bottom = pending;
            return cursor - top;
        }
        // Here the last margin stays inside and adds to the height; a negative one is ignored
        // rather than shrinking the box.
        return cursor + std::max(0.0f, pending.Value()) - top;
    }

    // --- Absolute boxes ---

    void LayoutAbsolutes(std::vector<AbsolutePending>& list, const Rect& cb)
    {
        for (size_t i = 0; i < list.size(); ++i)
            LayoutAbsolute(list[i].element, cb, list[i].staticX, list[i].staticY);
    }

    // Settles the horizontal axis first, then lays the contents out with the border top at 0, and
    // finds the top last, because an offset from the bottom needs the resulting height.
    void LayoutAbsolute(Element* e, const Rect& cb, float staticX, float staticY)
    {
        ElementData& d = e->Data();
        d.displayed = true;
        const ComputedStyle& s = d.style;
        ResolveEdges(e, cb.width);
        LayoutBox& b = d.box;
        const float extrasX = ExtrasX(b), extrasY = ExtrasY(b);
        const bool leftAuto = s.offset[3].IsAuto(), rightAuto = s.offset[1].IsAuto();
        const bool topAuto = s.offset[0].IsAuto(), bottomAuto = s.offset[2].IsAuto();
        float left = s.offset[3].Resolve(cb.width), right = s.offset[1].Resolve(cb.width);
        float top = s.offset[0].Resolve(cb.height), bottom = s.offset[2].Resolve(cb.height);
        const bool mlAuto = s.margin[3].IsAuto(), mrAuto = s.margin[1].IsAuto();
        const bool mtAuto = s.margin[0].IsAuto(), mbAuto = s.margin[2].IsAuto();
        float width;
        if (s.width.IsAuto())
        {
            // Both offsets set and no width: the box fills the space between them. In 400 pixels,
            // left 10 and right 20 leave 370 for margins, edges and content.
            if (!leftAuto && !rightAuto)
                width = ClampWidth(s, cb.width - left - right - b.margin[1] - b.margin[3] - extrasX, cb.width, extrasX);
            else
            {
                const float available = cb.width - (leftAuto ? 0 : left) - (rightAuto ? 0 : right);
                width = ShrinkWidth(e, available);
            }
        }
        else
            width = ShrinkWidth(e, cb.width);
        if (leftAuto && rightAuto)
            left = staticX - cb.x;
        else if (leftAuto)
            left = cb.width - right - b.margin[1] - b.margin[3] - extrasX - width;
        else if (!rightAuto && (mlAuto || mrAuto))
        {
            const float rest = cb.width - left - right - width - extrasX - (mlAuto ? 0 : b.margin[3]) -
                               (mrAuto ? 0 : b.margin[1]);
            // Centres a box held on both sides. This also covers an automatic width cut by a
            // limit: 400 pixels with offsets of 0 and a maximum of 200 leave 100 on each side.
            ResolveAutoMargins(rest, mlAuto, mrAuto, b.margin[3], b.margin[1]);
        }
        b.border = Rect{cb.x + Clamp(left) + b.margin[3], 0, width + extrasX, 0};
        Bfc bfc;
        MarginSet escape;
        // With top and bottom set and no height, the box stretches.
        const bool stretch = s.height.IsAuto() && !topAuto && !bottomAuto;
        const float stretched =
            stretch ? ClampHeight(s, cb.height - top - bottom - b.margin[0] - b.margin[2] - extrasY, cb.height, extrasY)
                    : NO_HEIGHT;
        // The fresh Bfc and root set to true keep the box's floats and margins apart from the flow
        // around it. The escaping margin is dropped, as no neighbour collapses with it.
        LayoutBlockContents(e, cb.height, bfc, true, escape, stretched);
        const float height = b.border.height - extrasY;
        if (topAuto && bottomAuto)
            top = staticY - cb.y;
        else if (topAuto)
            top = cb.height - bottom - b.margin[0] - b.margin[2] - extrasY - height;
        else if (!bottomAuto && !s.height.IsAuto() && (mtAuto || mbAuto))
        {
            const float rest = cb.height - top - bottom - height - extrasY - (mtAuto ? 0 : b.margin[0]) -
                               (mbAuto ? 0 : b.margin[2]);
            ResolveAutoMargins(rest, mtAuto, mbAuto, b.margin[0], b.margin[2]);
        }
        // Moves everything laid out from the provisional top of 0 down to the real one, absolute
        // descendants included.
        ShiftSubtree(e, 0, cb.y + Clamp(top) + b.margin[0] - b.border.y);
    }
};
}

void LayoutDocument(ElementDocument* document, const Vector2i& viewport)
{
    // A new instance for each call, so the size caches start empty and reflect the current styles
    // and fonts.
    Layouter layouter(viewport);
    layouter.Document(document);
}

void ClampScroll(Element* element)
{
    ElementData& d = element->Data();
    // The furthest useful scroll brings the end of the content to the bottom of the visible area:
    // 500 of content in a height of 300 allows 200. Content that fits allows 0.
    const float limit = std::max(0.0f, d.scrollHeight - d.box.Padding().height);
    if (d.style.overflow == Overflow::VISIBLE)
        d.scrollTop = 0;
    // Run after each layout of a box too, so a scroll position left over from longer content is
    // pulled back into range.
    d.scrollTop = std::max(0.0f, std::min(d.scrollTop, limit));
}
}
}
