// Geometry: the paint order of stacking contexts, batches per clip and texture, hit areas.
#include "Font.h"
#include "Internal.h"

#include <algorithm>
#include <cmath>

namespace ui
{
namespace detail
{
namespace
{
// Scales alpha by an opacity clamped to 0..1 and rounds to nearest: alpha 96 at 0.5 gives 48, and
// 255 at 0.5 gives 128.
Colourb Fade(Colourb c, float opacity)
{
    c.alpha = (unsigned char)std::lround(c.alpha * std::max(0.0f, std::min(1.0f, opacity)));
    return c;
}

// Turns one laid-out document into batches and hit areas, both appended in paint order. Prepare
// stores clip, scroll shift and opacity on the elements, StackingContext then emits the quads from
// them, and Finish hands the completed batches to the render interface.
class Painter
{
public:
    Painter(DocumentData& document, const Vector2i& viewport)
        : doc(document), view{0, 0, (float)viewport.x, (float)viewport.y}
    {
    }

    void Paint(ElementDocument* root)
    {
        if (!root->Data().displayed)
            return;
        const Rect none{0, 0, 0, 0};
        // Has to run before StackingContext, because Solid, Hit, Target and the text code read the
        // clip, shift and opacity it stores.
        Prepare(root, none, false, 0, 1);
        StackingContext(root);
    }

    void Finish()
    {
        RenderInterface* render = GetRenderInterface();
        // Compiling waits until now because Target may keep adding to the last batch until
        // painting ends.
        for (Batch& b : doc.batches)
            if (render && !b.indices.empty())
                b.compiled = render->CompileGeometry(b.vertices.data(), (int)b.vertices.size(), b.indices.data(),
                                                     (int)b.indices.size(), b.texture);
        // A batch can be left empty when Target opens it and Quad then rejects the quad.
        doc.batches.erase(std::remove_if(doc.batches.begin(), doc.batches.end(),
                                         [](const Batch& b) { return b.indices.empty(); }),
                          doc.batches.end());
    }

private:
    DocumentData& doc;
    Rect view;

    // False when nothing of the rectangle can show: outside the window or the element's clip.
    bool Visible(const Element* e, float x, float y, float w, float h) const
    {
        const Rect& area = e->Data().hasClip ? e->Data().clip : view;
        // The comparisons are strict, so a rectangle that merely touches the area's edge does not
        // count as visible.
        return x < area.x + area.width && y < area.y + area.height && x + w > area.x && y + h > area.y;
    }

    // Clip, scroll shift and opacity of every element, top-down.
    void Prepare(Element* e, Rect clip, bool clipped, float shift, float opacity)
    {
        ElementData& d = e->Data();
        // An absolute box takes the clip and scrolling its containing block's content has.
        Element* holder = ContainingParent(e);
        // The holder is an ancestor further up, so this top-down walk has already filled its child
        // values. Opacity is not taken from the holder: it still multiplies through the direct
        // parent.
        if (holder && holder != d.parent && d.parent)
        {
            const ElementData& h = holder->Data();
            clip = h.childClip;
            clipped = h.childHasClip;
            shift = h.childShift;
        }
        d.clip = clip;
        d.hasClip = clipped;
        d.scrollShift = shift;
        // A text node takes its parent's opacity unchanged so that it is not applied twice.
        // Elements multiply: 0.5 inside 0.5 gives 0.25.
        d.opacity = opacity * (d.isText ? 1.0f : d.style.opacity);
        // What the children inherit if this element does not clip or scroll.
        d.childClip = clip;
        d.childHasClip = clipped;
        d.childShift = shift;
        if (!d.displayed)
            return;
        if (!d.isText && d.style.overflow != Overflow::VISIBLE)
        {
            // The clip is the padding box where it appears on screen, so it moves with the
            // ancestors' scrolling but not with the element's own. Only the content gets
            // scrollTop: with a shift of -10 and a scrollTop of 30, children are shifted by -40.
            Rect padding = d.box.Padding();
            padding.y += shift;
            d.childClip = clipped ? clip.Intersect(padding) : padding;
            d.childHasClip = true;
            d.childShift = shift - d.scrollTop;
        }
        for (Element* child : d.children)
            Prepare(child, d.childClip, d.childHasClip, d.childShift, d.opacity);
    }

    // Finds the batch for the next quad. Only the last batch may be joined, since adding to an
    // earlier one would draw the quad beneath geometry painted in between. The returned reference
    // is good until the next call, which may grow the vector.
    Batch& Target(const Element* e, TextureHandle texture, const FontPage* page)
    {
        const ElementData& d = e->Data();
        if (!doc.batches.empty())
        {
            Batch& last = doc.batches.back();
            // The clip rectangles matter only when both sides are clipped.
            const bool sameClip = last.clipped == d.hasClip &&
                                  (!d.hasClip || (last.clip.x == d.clip.x && last.clip.y == d.clip.y &&
                                                  last.clip.width == d.clip.width &&
                                                  last.clip.height == d.clip.height));
            // Solid geometry joins a font batch through its opaque texel.
            if (sameClip && (last.texture == texture || (texture == 0 && last.hasWhite)))
                return last;
        }
        doc.batches.emplace_back();
        Batch& b = doc.batches.back();
        b.clipped = d.hasClip;
        b.clip = d.clip;
        b.texture = texture;
        // Remembers the page's opaque texel so that later backgrounds and borders can share this
        // batch.
        if (page)
        {
            b.hasWhite = true;
            b.whiteU = page->whiteU;
            b.whiteV = page->whiteV;
        }
        return b;
    }

    void Quad(Batch& b, float x, float y, float w, float h, Colourb top, Colourb bottom, float u0, float v0,
              float u1, float v1)
    {
        // Both ends must be transparent for a quad to be dropped; a gradient that fades to nothing
        // at one end is still drawn.
        if (w <= 0 || h <= 0 || (top.alpha == 0 && bottom.alpha == 0))
            return;
        // Indices count from the batch's current vertex total: with 8 vertices present, the two
        // triangles are 8, 11, 10 and 8, 10, 9.
        const int base = (int)b.vertices.size();
        b.vertices.push_back(Vertex{{x, y}, top, {u0, v0}});
        b.vertices.push_back(Vertex{{x + w, y}, top, {u1, v0}});
        b.vertices.push_back(Vertex{{x + w, y + h}, bottom, {u1, v1}});
        b.vertices.push_back(Vertex{{x, y + h}, bottom, {u0, v1}});
        // Counter-clockwise as seen on screen: the front faces of a host that culls clockwise
        // triangles, as the engine's 2-D state does.
        for (int i : {0, 3, 2, 0, 2, 1})
            b.indices.push_back(base + i);
    }

    void Solid(const Element* e, float x, float y, float w, float h, Colourb top, Colourb bottom)
    {
        // Tested before Target is called, so that an invisible rectangle does not open a batch and
        // break up a run that could have been shared.
        if (w <= 0 || h <= 0 || (top.alpha == 0 && bottom.alpha == 0) || !Visible(e, x, y, w, h))
            return;
        Batch& b = Target(e, 0, nullptr);
        // In a font batch all four corners sample the one opaque texel, which leaves the vertex
        // colour unchanged. An untextured batch ignores the point and gets 0, 0.
        const float u = b.texture ? b.whiteU : 0, v = b.texture ? b.whiteV : 0;
        Quad(b, x, y, w, h, top, bottom, u, v, u, v);
    }

    void Hit(Element* e, const Rect& r)
    {
        const ElementData& d = e->Data();
        // Entries follow paint order, so a later one lies above an earlier one. Areas outside the
        // window are recorded as well, and the clip is stored beside the rectangle instead of
        // cutting it.
        if (!d.style.pointerEvents || !d.style.visible || r.width <= 0 || r.height <= 0)
            return;
        doc.hits.push_back(HitEntry{e, r, d.hasClip, d.clip});
    }

    // Paints background, image and borders of one rectangle, from back to front. An inline element
    // broken over several lines calls this once per fragment: first allows the left border and
    // last the right one, so the inner breaks stay open.
    void BoxDecoration(Element* e, Rect r, bool first, bool last)
    {
        ElementData& d = e->Data();
        const ComputedStyle& s = d.style;
        if (!s.visible)
            return;
        const float o = d.opacity;
        // A gradient replaces the background colour; it is not laid over it.
        if (s.gradient)
            Solid(e, r.x, r.y, r.width, r.height, Fade(s.gradientTop, o), Fade(s.gradientBottom, o));
        else
            Solid(e, r.x, r.y, r.width, r.height, Fade(s.background, o), Fade(s.background, o));
        if (!s.backgroundImage.empty())
            BackgroundImage(e, r);
        // Borders are indexed 0 top, 1 right, 2 bottom, 3 left.
        const float* bw = d.box.borderWidth;
        const float left = first ? bw[3] : 0, right = last ? bw[1] : 0;
        Solid(e, r.x, r.y, r.width, bw[0], Fade(s.borderColour[0], o), Fade(s.borderColour[0], o));
        Solid(e, r.x, r.y + r.height - bw[2], r.width, bw[2], Fade(s.borderColour[2], o), Fade(s.borderColour[2], o));
        // The side borders run between the top and bottom ones. Overlapping corners would be
        // blended twice and show darker or denser with translucent colours.
        Solid(e, r.x, r.y + bw[0], left, r.height - bw[0] - bw[2], Fade(s.borderColour[3], o), Fade(s.borderColour[3], o));
        Solid(e, r.x + r.width - right, r.y + bw[0], right, r.height - bw[0] - bw[2], Fade(s.borderColour[1], o),
              Fade(s.borderColour[1], o));
    }

    // A background image repeats from the padding box's corner over the border box.
    void BackgroundImage(Element* e, const Rect& border)
    {
        const ElementData& d = e->Data();
        const Texture& t = GetTexture(d.style.backgroundImage);
        // A zero size would divide by zero below and keep the loops from advancing.
        if (!t.valid || t.size.x <= 0 || t.size.y <= 0)
            return;
        const Colourb c = Fade(Colourb{255, 255, 255, 255}, d.opacity);
        Batch& b = Target(e, t.handle, nullptr);
        const float tw = (float)t.size.x, th = (float)t.size.y;
        const float ox = border.x + d.box.borderWidth[3], oy = border.y + d.box.borderWidth[0];
        // Steps back by whole tiles from the padding corner until the border edge is covered. With
        // border.x 10, a left border of 3 and tiles 8 wide, ox is 13, one step back is needed and
        // the first tile starts at 5; the next starts at 13, on the corner.
        const float startX = ox - std::ceil((ox - border.x) / tw) * tw;
        const float startY = oy - std::ceil((oy - border.y) / th) * th;
        // Limits the geometry a tiny image on a large box can produce; tiling stops after 4096
        // tiles.
        int tiles = 0;
        for (float y = startY; y < border.y + border.height && tiles < 4096; y += th)
            for (float x = startX; x < border.x + border.width && tiles < 4096; x += tw, ++tiles)
            {
                const float x0 = std::max(x, border.x), y0 = std::max(y, border.y);
                const float x1 = std::min(x + tw, border.x + border.width), y1 = std::min(y + th, border.y + border.height);
                // Tiles are cut to the border box here, and the texture coordinates are cut to
                // match. In the example above the first tile shows from 10 on, so its u0 is (10 -
                // 5) / 8 = 0.625.
                Quad(b, x0, y0, x1 - x0, y1 - y0, c, c, (x0 - x) / tw, (y0 - y) / th, (x1 - x) / tw, (y1 - y) / th);
            }
    }

    void Image(Element* e)
    {
        ElementData& d = e->Data();
        const Texture& t = GetTexture(e->GetAttribute("src").CString());
        if (!t.valid || !d.style.visible)
            return;
        Rect c = d.box.Content();
        c.y += d.scrollShift;
        const Colourb colour = Fade(Colourb{255, 255, 255, 255}, d.opacity);
        Batch& b = Target(e, t.handle, nullptr);
        // The whole texture is stretched over the content box, whatever the image's own
        // proportions.
        Quad(b, c.x, c.y, c.width, c.height, colour, colour, 0, 0, 1, 1);
    }

    void Text(Element* e)
    {
        ElementData& d = e->Data();
        const ComputedStyle& s = d.style;
        if (!s.visible || !s.font)
            return;
        for (const TextRun& run : d.runs)
        {
            // The shadow is emitted before the glyphs of its run so that the letters cover it.
            if (s.shadow)
                Glyphs(e, run, s.shadowX, s.shadowY, Fade(s.shadowColour, d.opacity));
            Glyphs(e, run, 0, 0, Fade(s.colour, d.opacity));
        }
    }

    void Glyphs(Element* e, const TextRun& run, float dx, float dy, Colourb colour)
    {
        if (colour.alpha == 0)
            return;
        FontHandle* font = run.font;
        const auto& pages = font->GetPages();
        const ElementData& d = e->Data();
        float x = run.x + dx;
        // Rounded so that glyph bitmaps land on whole pixels vertically.
        const float baseline = std::round(run.baseline + dy + d.scrollShift);
        const float size = (float)font->GetSize();
        // The box is deliberately generous because glyphs can reach outside their advance widths.
        // At size 16 with a baseline of 100 it spans 68 to 116 vertically and one size beyond the
        // run on either side.
        if (!Visible(e, x - size, baseline - size * 2, run.width + size * 2, size * 3))
            return;
        size_t i = 0;
        unsigned int c, previous = 0;
        while (NextCodePoint(run.text, i, c))
        {
            // Kerning depends on the pair, so it is added before the glyph is placed. The first
            // glyph has 0 as its predecessor.
            x += font->GetKerning(previous, c);
            previous = c;
            const Glyph& g = font->GetGlyph(c);
            // A glyph without a usable page draws nothing but still moves the pen by its advance
            // below.
            if (g.page >= 0 && g.page < (int)pages.size() && pages[g.page].texture)
            {
                // Asked for again at each glyph, because neighbouring glyphs may lie on different
                // font pages.
                Batch& b = Target(e, pages[g.page].texture, &pages[g.page]);
                // Only the drawn position is rounded. The pen itself keeps its fraction, so
                // rounding errors do not add up along the line.
                const float gx = std::round(x) + g.left, gy = baseline - g.top;
                Quad(b, gx, gy, (float)g.width, (float)g.height, colour, colour, g.u0, g.v0, g.u1, g.v1);
            }
            x += g.advance;
        }
    }

    void Scrollbar(Element* e)
    {
        ElementData& d = e->Data();
        Rect track, thumb;
        if (!d.style.visible || !ScrollbarRects(e, track, thumb))
            return;
        // The bar belongs to the box, not its scrolled content: its own clip applies.
        const Colourb back = Fade(Colourb{0, 0, 0, 96}, d.opacity);
        Solid(e, track.x, track.y, track.width, track.height, back, back);
        const Colourb c = Fade(Colourb{176, 176, 176, 208}, d.opacity);
        Solid(e, thumb.x, thumb.y, thumb.width, thumb.height, c, c);
    }

    // Layout rectangles are stored unscrolled; this moves one to where it appears on screen.
    static Rect Shifted(const ElementData& d, Rect r)
    {
        r.y += d.scrollShift;
        return r;
    }

    static bool IsStacking(const Element* e)
    {
        const ComputedStyle& s = e->Data().style;
        // A positioned element with an explicit z-index, or any element that is partly
        // transparent, positioned or not.
        return (s.position != Position::STATIC && !s.zAuto) || s.opacity < 1.0f;
    }

    // Boxes that BlockBackgrounds leaves alone because StackingContext paints them whole in a
    // later layer.
    static bool IsAtomicPaint(const Element* e)
    {
        const ComputedStyle& s = e->Data().style;
        return s.position != Position::STATIC || s.floating != Float::NONE || s.display == Display::INLINE_BLOCK ||
               e->Data().tagName == "img";
    }

    struct Layers
    {
        std::vector<Element*> negative, floats, positioned, positive;
    };

    // Descendants that paint in a later layer of this stacking context.
    void Sort(Element* e, Layers& layers)
    {
        // Walks in document order and stops at each element it files in a layer. What lies below
        // such an element is sorted by that element's own StackingContext call, so it cannot rise
        // into this context's layers. Plain blocks and inlines are searched through.
        for (Element* child : e->Data().children)
        {
            const ElementData& d = child->Data();
            if (!d.displayed || d.isText)
                continue;
            const ComputedStyle& s = d.style;
            if (s.position != Position::STATIC)
            {
                if (IsStacking(child) && s.zIndex < 0)
                    layers.negative.push_back(child);
                else if (IsStacking(child) && s.zIndex > 0)
                    layers.positive.push_back(child);
                else
                    layers.positioned.push_back(child);
                continue;
            }
            // Only unpositioned elements with opacity below 1 get this far. They paint with the
            // positioned ones.
            if (IsStacking(child))
            {
                layers.positioned.push_back(child);
                continue;
            }
            if (s.floating != Float::NONE)
            {
                layers.floats.push_back(child);
                continue;
            }
            if (s.display == Display::INLINE_BLOCK)
                continue;   // painted whole in the inline layer
            Sort(child, layers);
        }
    }

    void StackingContext(Element* root)
    {
        // The order of the calls below is the paint order, back to front: own decoration, negative
        // z-index, block backgrounds, floats, inline content, scrollbar, positioned, positive
        // z-index. Moving one changes both what covers what and which element a pointer hits
        // first.
        ElementData& d = root->Data();
        // An inline box has one rectangle per line. Of three fragments, the first draws the left
        // border and the third the right one.
        if (d.style.display == Display::INLINE && !d.fragments.empty())
        {
            for (size_t i = 0; i < d.fragments.size(); ++i)
            {
                BoxDecoration(root, Shifted(d, d.fragments[i]), i == 0, i + 1 == d.fragments.size());
                Hit(root, Shifted(d, d.fragments[i]));
            }
        }
        else
        {
            BoxDecoration(root, Shifted(d, d.box.border), true, true);
            Hit(root, Shifted(d, d.box.border));
        }
        if (d.tagName == "img")
            Image(root);
        Layers layers;
        Sort(root, layers);
        auto byZ = [](Element* a, Element* b) { return a->Data().style.zIndex < b->Data().style.zIndex; };
        // The sort must be stable so that elements of equal z-index stay in document order.
        std::stable_sort(layers.negative.begin(), layers.negative.end(), byZ);
        std::stable_sort(layers.positive.begin(), layers.positive.end(), byZ);
        for (Element* e : layers.negative)
            StackingContext(e);
        BlockBackgrounds(root);
        for (Element* e : layers.floats)
            StackingContext(e);
        InlineContent(root);
        // Drawn after the flowing content so that it stays on top of it, but still below
        // positioned descendants.
        Scrollbar(root);
        for (Element* e : layers.positioned)
            StackingContext(e);
        for (Element* e : layers.positive)
            StackingContext(e);
    }

    void BlockBackgrounds(Element* e)
    {
        for (Element* child : e->Data().children)
        {
            ElementData& d = child->Data();
            // Skips the whole subtree as well, because the StackingContext call that paints this
            // child also covers what is inside it.
            if (!d.displayed || d.isText || IsAtomicPaint(child) || IsStacking(child))
                continue;
            if (d.style.display == Display::BLOCK)
            {
                BoxDecoration(child, Shifted(d, d.box.border), true, true);
                Hit(child, Shifted(d, d.box.border));
            }
            // Inline elements get no decoration in this pass but are still entered, since they may
            // contain blocks.
            BlockBackgrounds(child);
        }
    }

    void InlineContent(Element* e)
    {
        for (Element* child : e->Data().children)
        {
            ElementData& d = child->Data();
            if (!d.displayed)
                continue;
            if (d.isText)
            {
                Text(child);
                continue;
            }
            // These have been filed in a layer by Sort and would otherwise be painted twice.
            if (d.style.position != Position::STATIC || d.style.floating != Float::NONE || IsStacking(child))
                continue;
            if (d.style.display == Display::INLINE_BLOCK || d.tagName == "img")
            {
                // Inline blocks and images are painted whole at their place in the text flow.
                StackingContext(child);
                continue;
            }
            // The fragments are decorated before the recursion so that the element's text lands on
            // its own background.
            if (d.style.display == Display::INLINE)
                for (size_t i = 0; i < d.fragments.size(); ++i)
                {
                    BoxDecoration(child, Shifted(d, d.fragments[i]), i == 0, i + 1 == d.fragments.size());
                    Hit(child, Shifted(d, d.fragments[i]));
                }
            InlineContent(child);
            // Comes after the child's content so the bar covers it. Children without a scrollbar
            // are turned away inside the call.
            Scrollbar(child);
        }
    }
};
}

Element* ContainingParent(const Element* e)
{
    Element* parent = e->GetParentNode();
    if (e->IsTextNode() || e->Data().style.position != Position::ABSOLUTE)
        return parent;
    // An absolute element belongs to its nearest positioned ancestor. If there is none, the climb
    // ends at the topmost node, not at null.
    while (parent && parent->GetParentNode() && parent->Data().style.position == Position::STATIC)
        parent = parent->GetParentNode();
    return parent;
}

float ScrollShiftOf(const Element* e)
{
    // Follows the same chain of containing parents as Prepare but adds up the current scrollTop
    // values, so it does not rely on a shift stored by an earlier paint. An element's own
    // scrolling is not counted.
    float shift = 0;
    for (Element* a = ContainingParent(e); a; a = ContainingParent(a))
        if (a->Data().style.overflow != Overflow::VISIBLE)
            shift -= a->Data().scrollTop;
    return shift;
}

bool ScrollbarRects(Element* e, Rect& track, Rect& thumb)
{
    ElementData& d = e->Data();
    if (!d.scrollbar || !d.displayed)
        return false;
    Rect p = d.box.Padding();
    p.y += ScrollShiftOf(e);
    track = Rect{p.x + p.width - SCROLLBAR_WIDTH, p.y, SCROLLBAR_WIDTH, p.height};
    const float total = std::max(d.scrollHeight, p.height);
    // The thumb takes the visible share of the track: height 200 with content of 800 gives 50.
    // Content of 4000 would give 10, which is raised to 16, and the result never exceeds the
    // track.
    const float size = std::min(p.height, std::max(16.0f, p.height * p.height / std::max(1.0f, total)));
    // At least 1, so content that fits does not divide by zero. In the 200 by 800 case the range
    // is 600, and a scrollTop of 300 puts the thumb (200 - 50) * 0.5 = 75 below the top.
    const float range = std::max(1.0f, total - p.height);
    thumb = Rect{track.x + 2, p.y + (p.height - size) * (d.scrollTop / range), SCROLLBAR_WIDTH - 4, size};
    return true;
}

void BuildGeometry(ElementDocument* document)
{
    DocumentData& d = *document->Data().doc;
    // Painter only appends, so the previous geometry has to go first.
    d.ReleaseGeometry();
    // A document without a context has no window size; a 65536 square stands in so that ordinary
    // content is not culled.
    Painter painter(d, d.context ? d.context->GetDimensions() : Vector2i{1 << 16, 1 << 16});
    painter.Paint(document);
    painter.Finish();
    d.geometryDirty = false;
}
}
}
