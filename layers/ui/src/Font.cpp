// Fonts on FreeType: the face registry, per-size handles and their glyph pages.
#include "Font.h"

#include "Internal.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SIZES_H

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <map>
#include <memory>

namespace ui
{
namespace detail
{
// Faces are loaded into a shared list, and GetFontHandle picks the closest one for a family list
// and style, then hands out one cached handle per face and pixel size. A handle measures and
// rasterizes a starting set of characters at once. Characters first met later are measured
// immediately but queued, and get a texture only when GenerateFontPages runs, so until then they
// have metrics and no page. Handles point into the faces and the faces depend on the FreeType
// library, which fixes the teardown order in ShutdownFonts.
struct FontFace
{
    FT_Face face = nullptr;
    std::string family;   // lower case
    bool bold = false, italic = false;
    // Must outlive the FT_Face, because FreeType keeps pointing into this buffer instead of
    // copying it.
    std::vector<unsigned char> bytes;   // FreeType reads the face from memory
};

namespace
{
FT_Library library = nullptr;
std::vector<std::unique_ptr<FontFace>> faces;
// Handles stay until ShutdownFonts, so a pointer from GetFontHandle remains valid as the map
// grows.
std::map<std::pair<FontFace*, int>, std::unique_ptr<FontHandle>> handles;
// Keyed by the raw family list plus style, for example "arial|bi", "arial|i" or "arial|" for
// regular.
std::map<std::string, FontFace*> familyCache;

// Largest file accepted as a font.
constexpr size_t MAX_FONT_BYTES = 64u * 1024u * 1024u;
// Widest and tallest page a handle makes.
constexpr int MAX_PAGE_SIZE = 2048;
// Preloaded beyond Latin-1: bullet, ellipsis, arrows, check mark.
const unsigned int EXTRA_PRELOAD[] = {0x2022, 0x2026, 0x2190, 0x2191, 0x2192, 0x2193, 0x2713};

// Gives list entries the form FontFace::family has: ' "Open Sans" ' becomes 'open sans'. One
// matching pair of quotes is removed, and the inner text is trimmed again.
std::string StripQuotes(std::string text)
{
    text = Trim(text);
    if (text.size() >= 2 && (text[0] == '"' || text[0] == '\'') && text.back() == text[0])
        text = text.substr(1, text.size() - 2);
    return Lower(Trim(text));
}

// Returns null only when no face has the family; a wrong style still matches with score 0.
FontFace* FindFace(const std::string& family, bool bold, bool italic)
{
    FontFace* best = nullptr;
    int bestScore = -1;
    for (auto& f : faces)
    {
        if (f->family != family)
            continue;
        // Italic outweighs bold: for a bold italic request, a bold face scores 1 and an italic
        // face 2, so italic wins. Duplicates are refused at load, so two faces of one family
        // cannot tie.
        const int score = (f->italic == italic ? 2 : 0) + (f->bold == bold ? 1 : 0);
        if (score > bestScore)
        {
            best = f.get();
            bestScore = score;
        }
    }
    return best;
}
}

bool LoadFontFace(const std::string& path)
{
    if (!library && FT_Init_FreeType(&library) != 0)
    {
        library = nullptr;
        Log(LT_ERROR, "FreeType could not start.");
        return false;
    }
    std::string bytes;
    if (!ReadFileCapped(path, MAX_FONT_BYTES, "Font face", bytes) || bytes.empty())
        return false;
    auto face = std::make_unique<FontFace>();
    face->bytes.assign(bytes.begin(), bytes.end());
    const size_t size = bytes.size();
    if (FT_New_Memory_Face(library, face->bytes.data(), (FT_Long)size, 0, &face->face) != 0)
    {
        Log(LT_ERROR, "Font face %s is not a font FreeType reads.", path.c_str());
        return false;
    }
    // Handles ask for any pixel size from 1 to 256, which needs outlines and not fixed bitmap
    // strikes. From here on, each early exit must call FT_Done_Face itself, since FontFace does
    // not release it.
    if (!(face->face->face_flags & FT_FACE_FLAG_SCALABLE))
    {
        FT_Done_Face(face->face);
        Log(LT_ERROR, "Font face %s is not scalable.", path.c_str());
        return false;
    }
    FT_Select_Charmap(face->face, FT_ENCODING_UNICODE);
    face->family = Lower(face->face->family_name ? face->face->family_name : "");
    face->bold = (face->face->style_flags & FT_STYLE_FLAG_BOLD) != 0;
    face->italic = (face->face->style_flags & FT_STYLE_FLAG_ITALIC) != 0;
    for (auto& f : faces)
        if (f->family == face->family && f->bold == face->bold && f->italic == face->italic)
        {
            // The same face twice: keep the first.
            FT_Done_Face(face->face);
            return true;
        }
    faces.push_back(std::move(face));
    // Lists resolved earlier may have settled for a fallback that the new face now beats. Handles
    // can stay, as the faces they use are not removed.
    familyCache.clear();
    return true;
}

FontHandle* GetFontHandle(const std::string& familyList, bool bold, bool italic, int size)
{
    if (faces.empty())
        return nullptr;
    // Clamping before the lookup keeps it to at most 256 handles per face; size 0 and size 1 share
    // one.
    size = std::max(1, std::min(256, size));
    const std::string key = familyList + (bold ? "|b" : "|") + (italic ? "i" : "");
    FontFace* face = nullptr;
    auto cached = familyCache.find(key);
    if (cached != familyCache.end())
        face = cached->second;
    else
    {
        size_t start = 0;
        // Takes the first listed family that is loaded, even if its style is a poor match and a
        // later family has the exact one.
        while (!face && start <= familyList.size())
        {
            const size_t comma = familyList.find(',', start);
            const std::string family = StripQuotes(familyList.substr(
                start, comma == std::string::npos ? std::string::npos : comma - start));
            face = FindFace(family, bold, italic);
            if (comma == std::string::npos)
                break;
            start = comma + 1;
        }
        // No listed family is loaded: use the family of the first face loaded, in the nearest
        // style. This cannot be null, as faces is not empty here.
        if (!face)
            face = FindFace(faces.front()->family, bold, italic);
        familyCache[key] = face;
    }
    auto& handle = handles[{face, size}];
    if (!handle)
        handle = std::make_unique<FontHandle>(face, size);
    return handle.get();
}

void GenerateFontPages()
{
    for (auto& h : handles)
        h.second->GeneratePendingPage();
}

// Handles go first, because their destructors call FT_Done_Size on faces that must still be open.
// The render interface must also still be set, or their textures are not released.
void ShutdownFonts()
{
    handles.clear();
    familyCache.clear();
    for (auto& f : faces)
        FT_Done_Face(f->face);
    faces.clear();
    if (library)
        FT_Done_FreeType(library);
    library = nullptr;
}
}

FontHandle::FontHandle(detail::FontFace* fontFace, int pixelSize) : face(fontFace), size(pixelSize)
{
    FT_Size ftSize = nullptr;
    // Handles of different sizes share one FT_Face, so each owns an FT_Size and must activate it
    // before loading glyphs or reading kerning.
    if (FT_New_Size(face->face, &ftSize) == 0)
    {
        sizeObject = ftSize;
        FT_Activate_Size(ftSize);
        FT_Set_Pixel_Sizes(face->face, 0, (FT_UInt)size);
        const FT_Size_Metrics& m = face->face->size->metrics;
        // Metrics are 26.6 fixed point, 64 units to a pixel. The descender is negative below the
        // baseline, so -320 gives a descent of 5.
        ascent = m.ascender / 64.0f;
        descent = -m.descender / 64.0f;
        lineHeight = m.height / 64.0f;
    }
    if (lineHeight <= 0)
        lineHeight = (float)size * 1.2f;
    std::vector<unsigned int> preload;
    for (unsigned int c = 0x20; c <= 0xFF; ++c)
        preload.push_back(c);
    for (unsigned int c : detail::EXTRA_PRELOAD)
        preload.push_back(c);
    // Load is used and not GetGlyph, which would also queue these for a second page.
    for (unsigned int c : preload)
        Load(c);
    BuildPage(preload);
}

FontHandle::~FontHandle()
{
    if (RenderInterface* render = GetRenderInterface())
        for (const FontPage& page : pages)
            if (page.texture)
                render->ReleaseTexture(page.texture);
    if (sizeObject)
        FT_Done_Size(static_cast<FT_Size>(sizeObject));
}

Glyph& FontHandle::Load(unsigned int codePoint)
{
    if (codePoint < DIRECT_GLYPHS && directGlyphs[codePoint])
        return *directGlyphs[codePoint];
    auto found = glyphs.find(codePoint);
    if (found != glyphs.end())
        return found->second;
    // directGlyphs keeps the address of this entry, so entries must not be erased or moved while
    // the handle lives.
    Glyph& glyph = glyphs[codePoint];
    if (codePoint < DIRECT_GLYPHS)
        directGlyphs[codePoint] = &glyph;
    if (!sizeObject)
        return glyph;
    FT_Activate_Size(static_cast<FT_Size>(sizeObject));
    // Index 0 means the face lacks the character; its "missing" glyph is then loaded and measured
    // like any other.
    glyph.index = FT_Get_Char_Index(face->face, codePoint);
    if (FT_Load_Glyph(face->face, glyph.index, FT_LOAD_DEFAULT) == 0)
    {
        glyph.advance = face->face->glyph->advance.x / 64.0f;
        // Provisional placement, rounded outward: a top bearing of 650 units is 10.16 pixels and
        // gives 11. BuildPage replaces both values with those of the real bitmap.
        glyph.left = face->face->glyph->metrics.horiBearingX >> 6;
        glyph.top = (int)std::ceil(face->face->glyph->metrics.horiBearingY / 64.0);
    }
    return glyph;
}

const Glyph& FontHandle::GetGlyph(unsigned int codePoint)
{
    if (codePoint < DIRECT_GLYPHS && directGlyphs[codePoint])
        return *directGlyphs[codePoint];
    const bool known = glyphs.count(codePoint) != 0;
    Glyph& glyph = Load(codePoint);
    // Queued only on first sight. Blank glyphs such as the space keep a negative page for good,
    // and without this test each use would queue them again.
    if (!known && glyph.page < 0)
        pending.push_back(codePoint);
    return glyph;
}

float FontHandle::GetKerning(unsigned int left, unsigned int right)
{
    // A left of 0 means there is no previous character.
    if (!left || !sizeObject || !FT_HAS_KERNING(face->face))
        return 0;
    float* direct = nullptr;
    if (left < DIRECT_KERNING && right < DIRECT_KERNING)
    {
        // NaN marks a pair not measured yet, since 0 is a valid and common kerning value. The
        // table is allocated on first use.
        if (directKerning.empty())
            directKerning.assign(DIRECT_KERNING * DIRECT_KERNING, std::numeric_limits<float>::quiet_NaN());
        direct = &directKerning[left * DIRECT_KERNING + right];
        if (!std::isnan(*direct))
            return *direct;
    }
    const unsigned long long key = ((unsigned long long)left << 32) | right;
    auto cached = kerning.find(key);
    if (cached != kerning.end())
        return cached->second;
    // Reference a must survive the insertion that fetching b can cause. Measuring also queues
    // unseen characters for the next page.
    const Glyph& a = GetGlyph(left);
    const Glyph& b = GetGlyph(right);
    FT_Activate_Size(static_cast<FT_Size>(sizeObject));
    FT_Vector amount;
    float value = 0;
    if (FT_Get_Kerning(face->face, a.index, b.index, FT_KERNING_DEFAULT, &amount) == 0)
        value = amount.x / 64.0f;
    if (direct)
    {
        *direct = value;
        return value;
    }
    if (kerning.size() > 65536)
        kerning.clear();   // text of every kind passed by: start again rather than grow
    kerning.emplace(key, value);
    return value;
}

// Passing the last character of the preceding run as previous keeps kerning across a split: with
// advances 10 and 9 and kerning -1, "AV" measures 18 whole or in two calls.
float FontHandle::GetStringWidth(const std::string& text, unsigned int previous)
{
    float width = 0;
    size_t i = 0;
    unsigned int c;
    while (detail::NextCodePoint(text, i, c))
    {
        width += GetKerning(previous, c) + GetGlyph(c).advance;
        previous = c;
    }
    return width;
}

// True means a queue was processed, not that a page was added: a batch of blanks adds none.
bool FontHandle::GeneratePendingPage()
{
    if (pending.empty())
        return false;
    std::vector<unsigned int> codePoints;
    codePoints.swap(pending);
    BuildPage(codePoints);
    return true;
}

void FontHandle::BuildPage(const std::vector<unsigned int>& codePoints)
{
    RenderInterface* render = GetRenderInterface();
    if (!sizeObject || !render)
        return;
    FT_Activate_Size(static_cast<FT_Size>(sizeObject));
    struct Bitmap
    {
        unsigned int codePoint;
        int width, height;
        std::vector<unsigned char> coverage;
    };
    std::vector<Bitmap> bitmaps;
    long area = 16;
    for (unsigned int c : codePoints)
    {
        Glyph& glyph = Load(c);
        if (FT_Load_Glyph(face->face, glyph.index, FT_LOAD_RENDER) != 0)
            continue;
        const FT_Bitmap& b = face->face->glyph->bitmap;
        // Blanks have no bitmap, and only 8-bit coverage can be copied below.
        if (b.width == 0 || b.rows == 0 || b.pixel_mode != FT_PIXEL_MODE_GRAY)
            continue;
        glyph.left = face->face->glyph->bitmap_left;
        glyph.top = face->face->glyph->bitmap_top;
        Bitmap bitmap{c, (int)b.width, (int)b.rows, {}};
        bitmap.coverage.resize((size_t)b.width * b.rows);
        // Copied row by row because pitch may exceed width, and copied at all because the next
        // FT_Load_Glyph reuses the slot.
        for (unsigned int y = 0; y < b.rows; ++y)
            std::copy(b.buffer + y * b.pitch, b.buffer + y * b.pitch + b.width,
                      bitmap.coverage.begin() + (size_t)y * b.width);
        area += (long)(bitmap.width + 1) * (bitmap.height + 1);
        bitmaps.push_back(std::move(bitmap));
    }
    // The first page is made even without glyphs, as it still carries the opaque block.
    if (bitmaps.empty() && !pages.empty())
        return;   // nothing visible to add: no texture
    int width = 64;
    // A quarter is added for packing waste. With 200 glyphs of 9x12, area is 16 + 200 * 10 * 13 =
    // 26016, raised to 32520; 128 squared is too small, so width becomes 256.
    while (width < detail::MAX_PAGE_SIZE && (long)width * width < area * 5 / 4)
        width *= 2;
    // Shelves, tallest glyphs first; a 4x4 opaque block sits at the top-left corner.
    std::vector<size_t> order(bitmaps.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        return bitmaps[a].height > bitmaps[b].height;
    });
    struct Place
    {
        int x, y;
    };
    std::vector<Place> places(bitmaps.size(), Place{-1, -1});
    // Starts right of the block with a one-pixel gap. The shelf height of 4 keeps the next row
    // below the block even if this row stays empty.
    int x = 5, y = 0, shelf = 4;
    for (size_t i : order)
    {
        const Bitmap& b = bitmaps[i];
        if (b.width + 1 > width)
            continue;
        if (x + b.width + 1 > width)
        {
            x = 0;
            y += shelf + 1;
            shelf = 0;
        }
        if (y + b.height + 1 > detail::MAX_PAGE_SIZE)
            continue;   // does not fit: drawn as nothing
        places[i] = Place{x, y};
        x += b.width + 1;
        shelf = std::max(shelf, b.height);
    }
    int height = 16;
    while (height < y + shelf + 1 && height < detail::MAX_PAGE_SIZE)
        height *= 2;
    std::vector<unsigned char> rgba((size_t)width * height * 4, 0);
    // Colour is white everywhere and coverage goes into alpha alone, so filtering at glyph edges
    // does not blend in black.
    for (size_t i = 0; i < rgba.size(); i += 4)
        rgba[i] = rgba[i + 1] = rgba[i + 2] = 255;
    for (int py = 0; py < 4; ++py)
        for (int px = 0; px < 4; ++px)
            rgba[((size_t)py * width + px) * 4 + 3] = 255;
    const int pageIndex = (int)pages.size();
    for (size_t i = 0; i < bitmaps.size(); ++i)
    {
        if (places[i].x < 0)
            continue;
        const Bitmap& b = bitmaps[i];
        for (int by = 0; by < b.height; ++by)
            for (int bx = 0; bx < b.width; ++bx)
                rgba[((size_t)(places[i].y + by) * width + places[i].x + bx) * 4 + 3] =
                    b.coverage[(size_t)by * b.width + bx];
        Glyph& glyph = glyphs[b.codePoint];
        glyph.page = pageIndex;
        glyph.width = b.width;
        glyph.height = b.height;
        // A glyph 12 wide placed at x = 5 on a page 256 wide spans u from 5/256 to 17/256.
        glyph.u0 = places[i].x / (float)width;
        glyph.v0 = places[i].y / (float)height;
        glyph.u1 = (places[i].x + b.width) / (float)width;
        glyph.v1 = (places[i].y + b.height) / (float)height;
    }
    FontPage page;
    page.width = width;
    page.height = height;
    // The centre of the 4x4 block, so filtered sampling there touches only opaque texels.
    page.whiteU = 2.0f / width;
    page.whiteV = 2.0f / height;
    Vector2i dimensions{width, height};
    if (!render->GenerateTexture(page.texture, rgba.data(), dimensions))
        page.texture = 0;
    // Added even when the texture failed, so that the page index stored in the glyphs stays valid;
    // the destructor skips texture 0.
    pages.push_back(page);
}
}
