// Fonts: FreeType faces, one handle per (face, pixel size), glyph atlas pages.
#pragma once

#include "ui/Core.h"

#include <string>
#include <unordered_map>
#include <vector>

namespace ui
{
namespace detail
{
struct FontFace;
}

struct Glyph
{
    float advance = 0;
    int left = 0, top = 0;     // bitmap offset from the pen (top: above the baseline)
    int width = 0, height = 0;
    int page = -1;             // -1: not yet in a page (or empty)
    float u0 = 0, v0 = 0, u1 = 0, v1 = 0;
    unsigned int index = 0;    // the face's glyph index
};

struct FontPage
{
    TextureHandle texture = 0;
    int width = 0, height = 0;
    float whiteU = 0, whiteV = 0;   // a fully opaque texel, for solid geometry
};

// One face at one pixel size: metrics, kerning and the pages its glyphs live in.
class FontHandle
{
public:
    FontHandle(detail::FontFace* face, int size);
    ~FontHandle();
    int GetSize() const { return size; }
    float GetAscent() const { return ascent; }
    float GetDescent() const { return descent; }
    float GetLineHeight() const { return lineHeight; }
    // The glyph of a code point (the face's missing glyph when it has none); a glyph not
    // yet in a page is queued for the next page.
    const Glyph& GetGlyph(unsigned int codePoint);
    float GetKerning(unsigned int left, unsigned int right);
    // Width of a UTF-8 text, kerning included.
    float GetStringWidth(const std::string& text, unsigned int previous = 0);
    const std::vector<FontPage>& GetPages() const { return pages; }
    // Makes one page of every queued glyph; false when nothing was queued.
    bool GeneratePendingPage();
    int GetGeneratedTextureCount() const { return (int)pages.size(); }

private:
    Glyph& Load(unsigned int codePoint);
    void BuildPage(const std::vector<unsigned int>& codePoints);
    detail::FontFace* face;
    void* sizeObject = nullptr;
    int size;
    float ascent = 0, descent = 0, lineHeight = 0;
    std::unordered_map<unsigned int, Glyph> glyphs;
    // The glyphs of the first code points by number (the map's elements never move).
    static const unsigned int DIRECT_GLYPHS = 256;
    Glyph* directGlyphs[DIRECT_GLYPHS] = {};
    std::unordered_map<unsigned long long, float> kerning;   // by (left << 32 | right)
    // Kerning of the ASCII pairs by (left << 7 | right), made when first asked; NaN: not yet known.
    static const unsigned int DIRECT_KERNING = 128;
    std::vector<float> directKerning;
    std::vector<unsigned int> pending;
    std::vector<FontPage> pages;
};

namespace detail
{
bool LoadFontFace(const std::string& path);
// The handle for a family list ("A, B"), weight, style and size; null when no face is loaded.
FontHandle* GetFontHandle(const std::string& families, bool bold, bool italic, int size);
// Pages for every glyph queued since the last call (at the end of Update).
void GenerateFontPages();
void ShutdownFonts();
}
}
