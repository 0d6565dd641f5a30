// Style sheets: properties, values, selectors, parsing, the cascade and computed style.
#pragma once

#include "ui/Core.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace ui
{
class FontHandle;

namespace detail
{
enum PropertyId
{
    P_DISPLAY, P_POSITION, P_TOP, P_RIGHT, P_BOTTOM, P_LEFT,
    P_WIDTH, P_HEIGHT, P_MIN_WIDTH, P_MAX_WIDTH, P_MIN_HEIGHT, P_MAX_HEIGHT,
    P_MARGIN_TOP, P_MARGIN_RIGHT, P_MARGIN_BOTTOM, P_MARGIN_LEFT,
    P_PADDING_TOP, P_PADDING_RIGHT, P_PADDING_BOTTOM, P_PADDING_LEFT,
    P_BORDER_TOP_WIDTH, P_BORDER_RIGHT_WIDTH, P_BORDER_BOTTOM_WIDTH, P_BORDER_LEFT_WIDTH,
    P_BORDER_TOP_STYLE, P_BORDER_RIGHT_STYLE, P_BORDER_BOTTOM_STYLE, P_BORDER_LEFT_STYLE,
    P_BORDER_TOP_COLOR, P_BORDER_RIGHT_COLOR, P_BORDER_BOTTOM_COLOR, P_BORDER_LEFT_COLOR,
    P_BOX_SIZING, P_FLOAT, P_CLEAR, P_OVERFLOW, P_Z_INDEX, P_VISIBILITY, P_POINTER_EVENTS,
    P_BACKGROUND_COLOR, P_BACKGROUND_IMAGE, P_OPACITY, P_COLOR,
    P_FONT_FAMILY, P_FONT_SIZE, P_FONT_WEIGHT, P_FONT_STYLE, P_LINE_HEIGHT,
    P_TEXT_ALIGN, P_WHITE_SPACE, P_TEXT_SHADOW, P_CURSOR,
    P_COUNT
};

enum class Unit : unsigned char
{
    NONE,      // no value
    PX,
    PERCENT,
    EM,
    NUMBER,
    AUTO,
    KEYWORD,   // text holds the keyword
    COLOUR,
    STRING,    // text holds the string (font family, image, cursor name)
    GRADIENT,  // vertical: colour on top, colour2 at the bottom
    INHERIT,
    SHADOW     // text-shadow: number = x, number2 = y, colour
};

struct Value
{
    Unit unit = Unit::NONE;
    float number = 0, number2 = 0;
    Colourb colour, colour2;
    std::string text;
};

struct Declaration
{
    PropertyId id;
    Value value;
    bool important = false;
};

typedef std::vector<Declaration> Declarations;

// Parses "name: value; ..." into declarations; shorthands are expanded, unknown properties
// and values are skipped with a warning naming the source.
void ParseDeclarations(const std::string& text, Declarations& out, const std::string& source);
// One property's value (longhand or shorthand); false when not understood.
bool ParseProperty(const std::string& name, const std::string& value, Declarations& out);
const char* PropertyName(PropertyId id);
bool ParseColour(const std::string& text, Colourb& colour);

// One compound selector (tag, id, classes, attributes, pseudo-classes) and the combinator
// that links it to the compound on its left.
struct CompoundSelector
{
    std::string tag;   // empty: any
    std::string id;
    std::vector<std::string> classes;
    struct Attribute
    {
        std::string name, value;
        bool hasValue;
    };
    std::vector<Attribute> attributes;
    unsigned pseudo = 0;
    bool child = false;   // ">" to the compound on the left; else descendant
};

struct Selector
{
    std::vector<CompoundSelector> parts;   // left to right
    int specificity = 0;
};

struct Rule
{
    Selector selector;
    std::shared_ptr<const Declarations> declarations;
    int order = 0;
};

class StyleSheet
{
public:
    void Parse(const std::string& text, const std::string& source);
    const std::vector<Rule>& Rules() const { return rules; }
    void Append(const StyleSheet& other);
    // Rules whose rightmost part may match an element of this tag, id and classes, in
    // sheet order.
    void Candidates(const std::string& tag, const std::string& id, const std::vector<std::string>& classes,
                    std::vector<const Rule*>& out) const;

private:
    void BuildIndex() const;
    std::vector<Rule> rules;
    // Rules by the rightmost part's id, else first class, else tag, else any element.
    mutable bool indexed = false;
    mutable std::map<std::string, std::vector<size_t>> byId, byClass, byTag;
    mutable std::vector<size_t> universal;
};

// The library's own defaults for the RML tags.
const StyleSheet& DefaultStyleSheet();

enum class Display : unsigned char { NONE, BLOCK, INLINE, INLINE_BLOCK };
enum class Position : unsigned char { STATIC, RELATIVE, ABSOLUTE };
enum class Float : unsigned char { NONE, LEFT, RIGHT };
enum class Clear : unsigned char { NONE, LEFT, RIGHT, BOTH };
enum class Overflow : unsigned char { VISIBLE, HIDDEN, AUTO };
enum class TextAlign : unsigned char { LEFT, RIGHT, CENTER, JUSTIFY };
enum class WhiteSpace : unsigned char { NORMAL, PRE, NOWRAP };

// A length as used by layout: em already resolved to pixels.
struct Length
{
    enum Kind : unsigned char { PX, PERCENT, AUTO, NONE } kind = AUTO;
    float value = 0;
    bool IsAuto() const { return kind == AUTO; }
    // Pixels against a reference (percentages); auto and none give fallback.
    float Resolve(float reference, float fallback = 0) const
    {
        if (kind == PX)
            return value;
        if (kind == PERCENT)
            return reference * value / 100.0f;
        return fallback;
    }
};

struct ComputedStyle
{
    Display display = Display::INLINE;
    Position position = Position::STATIC;
    Length offset[4];                  // top right bottom left
    Length width, height;
    Length minWidth{Length::PX, 0}, maxWidth{Length::NONE, 0};
    Length minHeight{Length::PX, 0}, maxHeight{Length::NONE, 0};
    Length margin[4] = {{Length::PX, 0}, {Length::PX, 0}, {Length::PX, 0}, {Length::PX, 0}};
    Length padding[4] = {{Length::PX, 0}, {Length::PX, 0}, {Length::PX, 0}, {Length::PX, 0}};
    float border[4] = {0, 0, 0, 0};
    Colourb borderColour[4];
    bool borderBox = false;
    Float floating = Float::NONE;
    Clear clear = Clear::NONE;
    Overflow overflow = Overflow::VISIBLE;
    bool zAuto = true;
    int zIndex = 0;
    bool visible = true;
    bool pointerEvents = true;
    Colourb background{0, 0, 0, 0};
    bool gradient = false;
    Colourb gradientTop, gradientBottom;
    std::string backgroundImage;
    float opacity = 1;
    Colourb colour{255, 255, 255, 255};
    std::string fontFamily;
    float fontSize = 12;
    bool bold = false;
    bool italic = false;
    float lineHeight = -1;             // pixels; -1: normal (from the font)
    float lineHeightFactor = -1;       // a unitless line-height inherits as a factor
    TextAlign textAlign = TextAlign::LEFT;
    WhiteSpace whiteSpace = WhiteSpace::NORMAL;
    bool shadow = false;
    float shadowX = 0, shadowY = 0;
    Colourb shadowColour{0, 0, 0, 255};
    std::string cursor;
    FontHandle* font = nullptr;

    bool IsBlockLevel() const { return display == Display::BLOCK; }
    bool IsOutOfFlow() const { return floating != Float::NONE || position == Position::ABSOLUTE; }
};

// Largest magnitude of a length, in pixels: larger values are clamped.
constexpr float MAX_LENGTH = 100000.0f;
constexpr float MIN_FONT_SIZE = 1.0f;
constexpr float MAX_FONT_SIZE = 256.0f;

// Restyles a document's whole tree.
void ComputeDocumentStyle(ElementDocument* document, const StyleSheet& sheet);
}
}
