// Style sheets: parsing of declarations and selectors, the cascade and computed values.
#include "Style.h"

#include "Font.h"
#include "Internal.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace ui
{
namespace detail
{
namespace
{
struct PropertyInfo
{
    const char* name;
    bool inherited;
};

// The table is indexed by PropertyId: ParseProperty searches it by name and casts the row number
// back to an id, so the rows must stand in the order of the ids. The four sides of a group must
// also stay next to each other as top, right, bottom, left, because the code reaches a side by
// adding 0 to 3 to the first id. A missing row would leave a null name for the string comparison
// to trip over.
const PropertyInfo PROPERTIES[P_COUNT] = {
    {"display", false}, {"position", false}, {"top", false}, {"right", false},
    {"bottom", false}, {"left", false}, {"width", false}, {"height", false},
    {"min-width", false}, {"max-width", false}, {"min-height", false}, {"max-height", false},
    {"margin-top", false}, {"margin-right", false}, {"margin-bottom", false}, {"margin-left", false},
    {"padding-top", false}, {"padding-right", false}, {"padding-bottom", false},
    {"padding-left", false}, {"border-top-width", false}, {"border-right-width", false},
    {"border-bottom-width", false}, {"border-left-width", false}, {"border-top-style", false},
    {"border-right-style", false}, {"border-bottom-style", false}, {"border-left-style", false},
    {"border-top-color", false}, {"border-right-color", false}, {"border-bottom-color", false},
    {"border-left-color", false}, {"box-sizing", false}, {"float", false}, {"clear", false},
    {"overflow", false}, {"z-index", false}, {"visibility", true}, {"pointer-events", true},
    {"background-color", false}, {"background-image", false}, {"opacity", false},
    {"color", true}, {"font-family", true}, {"font-size", true}, {"font-weight", true},
    {"font-style", true}, {"line-height", true}, {"text-align", true}, {"white-space", true},
    {"text-shadow", true}, {"cursor", true}};

// The position of a name here is also the offset added to the first id of a border group, so the
// order has to match PROPERTIES.
const char* SIDES[4] = {"top", "right", "bottom", "left"};

// Splits a value at white space and commas outside parentheses; commas are kept as tokens.
std::vector<std::string> Tokens(const std::string& text)
{
    // Parentheses shield their contents: "1px solid rgb(1, 2, 3)" gives the three tokens "1px",
    // "solid" and "rgb(1, 2, 3)". Quotes do not shield, so a quoted name with a space becomes two
    // tokens.
    std::vector<std::string> out;
    std::string current;
    int depth = 0;
    for (char c : text)
    {
        if (c == '(')
            ++depth;
        // A stray closing parenthesis is not counted, since a negative depth would stop all later
        // separators from splitting.
        if (c == ')' && depth > 0)
            --depth;
        if (depth == 0 && (isspace((unsigned char)c) || c == ','))
        {
            if (!current.empty())
                out.push_back(current);
            current.clear();
            if (c == ',')
                out.push_back(",");
            continue;
        }
        current += c;
    }
    if (!current.empty())
        out.push_back(current);
    return out;
}

// strtod takes the longest numeric prefix and whatever follows becomes the unit in lower case:
// "2EM" gives 2 and "em", "50%" gives 50 and "%", and "7" gives an empty unit. Judging the unit is
// left to the caller. On failure neither output is written.
bool ParseNumber(const std::string& text, float& number, std::string& unit)
{
    if (text.empty())
        return false;
    const char* begin = text.c_str();
    char* end = nullptr;
    double value = strtod(begin, &end);
    // No progress by strtod means there was no number at all. The finite test refuses "inf" and
    // "nan", which strtod accepts, and numbers that overflow a double, such as "1e999".
    if (end == begin || !std::isfinite(value))
        return false;
    // A number like "1e30" is legal; it is clamped where it is used.
    if (value > 1e9)
        value = 1e9;
    if (value < -1e9)
        value = -1e9;
    number = (float)value;
    unit = Lower(end);
    return true;
}

float ClampLength(float v)
{
    return std::max(-MAX_LENGTH, std::min(MAX_LENGTH, v));
}

// px, em, % or a bare 0 (or any bare number when numberAllowed).
bool ParseLength(const std::string& text, Value& value, bool percentAllowed, bool numberAllowed = false)
{
    float n;
    std::string unit;
    if (!ParseNumber(text, n, unit))
        return false;
    // The order of the tests matters for a bare 0. With numberAllowed it becomes a NUMBER, so
    // "line-height: 0" is a factor like any other bare number; elsewhere it counts as 0 pixels.
    // Any other bare number is refused where numberAllowed is false.
    if (unit == "px")
        value.unit = Unit::PX;
    else if (unit == "em")
        value.unit = Unit::EM;
    else if (unit == "%" && percentAllowed)
        value.unit = Unit::PERCENT;
    else if (unit.empty() && numberAllowed)
        value.unit = Unit::NUMBER;
    else if (unit.empty() && n == 0)
        value.unit = Unit::PX;
    else
        return false;
    value.number = n;
    return true;
}

// The allowed words must be given in lower case, because the text is lowered before the
// comparison. The lowered form is also what gets stored, so ComputeElement can compare with plain
// literals. Without a match the value is left untouched, which lets callers go on to try another
// kind of value.
bool Keyword(const std::string& text, std::initializer_list<const char*> allowed, Value& value)
{
    const std::string lower = Lower(text);
    for (const char* k : allowed)
        if (lower == k)
        {
            value.unit = Unit::KEYWORD;
            value.text = lower;
            return true;
        }
    return false;
}

// Gives -1 for anything that is no hex digit. ParseColour checks the whole string with it first
// and can then combine digits without testing again.
int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    c = (char)tolower((unsigned char)c);
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

unsigned char ClampByte(float v)
{
    // Written as a negated comparison so that NaN ends up as 0 together with the negative numbers.
    // Both bounds are tested before the cast because converting a float outside the range of the
    // type is undefined. A fraction is cut off: 127.5 becomes 127.
    if (!(v > 0))
        return 0;
    if (v > 255)
        return 255;
    return (unsigned char)v;
}

bool ParseUrl(const std::string& text, std::string& out)
{
    // The prefix is tested first, so back() is not reached for an empty string. A bare "url("
    // fails on its last character, so from here on the text has at least five characters and
    // size() - 5 cannot wrap around.
    if (Lower(text.substr(0, 4)) != "url(" || text.back() != ')')
        return false;
    std::string inner = Trim(text.substr(4, text.size() - 5));
    // Quotes are removed only as a matching pair; a single quote mark at one end stays part of the
    // address.
    if (inner.size() >= 2 && (inner[0] == '"' || inner[0] == '\'') && inner.back() == inner[0])
        inner = inner.substr(1, inner.size() - 2);
    out = inner;
    return true;
}

// Accepts exactly two colours running from top to bottom. "linear-gradient(to bottom, red, blue)"
// splits into three parts, loses the direction and passes with two. With "to top" the direction
// stays, three parts remain and the value is refused.
bool ParseGradient(const std::string& text, Value& value)
{
    const std::string lower = Lower(text);
    if (lower.compare(0, 16, "linear-gradient(") != 0 || text.back() != ')')
        return false;
    std::string inner = text.substr(16, text.size() - 17);
    // Colours are separated by commas outside parentheses.
    std::vector<std::string> parts;
    std::string current;
    int depth = 0;
    for (char c : inner)
    {
        if (c == '(')
            ++depth;
        if (c == ')')
            --depth;
        if (c == ',' && depth == 0)
        {
            parts.push_back(Trim(current));
            current.clear();
        }
        else
            current += c;
    }
    parts.push_back(Trim(current));
    if (!parts.empty() && (Lower(parts[0]) == "to bottom" || Lower(parts[0]) == "180deg"))
        parts.erase(parts.begin());
    if (parts.size() != 2)
        return false;
    if (!ParseColour(parts[0], value.colour) || !ParseColour(parts[1], value.colour2))
        return false;
    value.unit = Unit::GRADIENT;
    return true;
}

// Appends without looking for an earlier declaration of the same property; the cascade settles
// duplicates. The important flag is set afterwards by ParseDeclarations.
void Add(Declarations& out, PropertyId id, const Value& value)
{
    Declaration d;
    d.id = id;
    d.value = value;
    out.push_back(d);
}

// One to four values for the four sides, in CSS order.
bool FourSides(const std::vector<std::string>& tokens, PropertyId first,
               const std::function<bool(const std::string&, Value&)>& parse, Declarations& out)
{
    if (tokens.empty() || tokens.size() > 4)
        return false;
    Value v[4];
    // Every token is parsed before anything is added, so one bad token refuses the whole shorthand
    // and leaves the list as it was.
    for (size_t i = 0; i < tokens.size(); ++i)
        if (!parse(tokens[i], v[i]))
            return false;
    // Missing sides copy their opposite: "1px 2px" gives top 1, right 2, bottom 1, left 2, and
    // "1px 2px 3px" gives the left side the 2 of the right one. A single value goes to all four.
    if (tokens.size() == 1)
        v[1] = v[2] = v[3] = v[0];
    else if (tokens.size() == 2)
    {
        v[2] = v[0];
        v[3] = v[1];
    }
    else if (tokens.size() == 3)
        v[3] = v[1];
    for (int i = 0; i < 4; ++i)
        Add(out, (PropertyId)(first + i), v[i]);
    return true;
}

bool ParseBorderWidth(const std::string& t, Value& v)
{
    // The words are turned into pixels here, thin 1, medium 3 and thick 5, so that the cascade has
    // only lengths to deal with. Percentages are refused.
    if (Keyword(t, {"thin", "medium", "thick"}, v))
    {
        v.number = v.text == "thin" ? 1.0f : v.text == "medium" ? 3.0f : 5.0f;
        v.unit = Unit::PX;
        return true;
    }
    return ParseLength(t, v, false);
}

bool ParseBorderStyle(const std::string& t, Value& v)
{
    // Other CSS styles such as dashed make the declaration invalid. "none" and "hidden" end up
    // alike, since ComputeElement gives a border width only to "solid".
    return Keyword(t, {"none", "hidden", "solid"}, v);
}

bool ParseColourValue(const std::string& t, Value& v)
{
    if (!ParseColour(t, v.colour))
        return false;
    v.unit = Unit::COLOUR;
    return true;
}

// "border" and "border-<side>": width, style and colour in any order.
bool ParseBorderShorthand(const std::vector<std::string>& tokens, int firstSide, int lastSide,
                          Declarations& out)
{
    // Parts that are not named still get a value: the width is 3 pixels (medium) and the style is
    // none. So "border: 1px red" sets a width and a colour but shows no border, because the style
    // is reset to none.
    Value width, style, colour;
    width.unit = Unit::PX;
    width.number = 3;
    style.unit = Unit::KEYWORD;
    style.text = "none";
    bool haveColour = false;
    // The three kinds do not overlap, so the order of the tests does not change the result. A kind
    // named twice keeps its last value, and a token of no kind refuses everything before anything
    // has been added.
    for (const std::string& t : tokens)
    {
        Value v;
        if (ParseBorderStyle(t, v))
            style = v;
        else if (ParseBorderWidth(t, v))
            width = v;
        else if (ParseColourValue(t, v))
        {
            colour = v;
            haveColour = true;
        }
        else
            return false;
    }
    // The side numbers run 0 to 3 for "border", while "border-left" passes 3 as both first and
    // last. A colour is added only if one was named; otherwise the side's colour is decided by
    // other declarations, or by the text colour in ComputeElement.
    for (int side = firstSide; side <= lastSide; ++side)
    {
        Add(out, (PropertyId)(P_BORDER_TOP_WIDTH + side), width);
        Add(out, (PropertyId)(P_BORDER_TOP_STYLE + side), style);
        if (haveColour)
            Add(out, (PropertyId)(P_BORDER_TOP_COLOR + side), colour);
    }
    return true;
}

// Leaves one of three units behind, which ComputeElement tells apart: KEYWORD for none, GRADIENT
// with two colours, or STRING with the address. The address keeps its upper and lower case; only
// the comparisons use lowered text.
bool ParseBackgroundImage(const std::string& text, Value& v)
{
    if (Lower(text) == "none")
    {
        v.unit = Unit::KEYWORD;
        v.text = "none";
        return true;
    }
    if (ParseGradient(text, v))
        return true;
    std::string url;
    if (ParseUrl(text, url))
    {
        v.unit = Unit::STRING;
        v.text = url;
        return true;
    }
    return false;
}

// Checks and converts the value of a single property. Some branches write into v before they find
// the value invalid, so a caller must throw v away when the result is false; ParseProperty and
// FourSides both do.
bool ParseLonghand(PropertyId id, const std::string& text, Value& v)
{
    const std::vector<std::string> tokens = Tokens(text);
    // Most properties take one token. When this holds, the text is not empty, which is what allows
    // the branches below to look at text[0].
    const bool single = tokens.size() == 1;
    switch (id)
    {
    case P_DISPLAY:
        return single && Keyword(text, {"none", "block", "inline", "inline-block"}, v);
    case P_POSITION:
        return single && Keyword(text, {"static", "relative", "absolute"}, v);
    case P_TOP: case P_RIGHT: case P_BOTTOM: case P_LEFT: case P_WIDTH: case P_HEIGHT:
    case P_MARGIN_TOP: case P_MARGIN_RIGHT: case P_MARGIN_BOTTOM: case P_MARGIN_LEFT:
        if (single && Lower(text) == "auto")
        {
            v.unit = Unit::AUTO;
            return true;
        }
        // Looks at the sign character and not at the number, so "-0px" is refused too. Offsets and
        // margins skip this test and may be negative.
        if ((id == P_WIDTH || id == P_HEIGHT) && single && text[0] == '-')
            return false;   // negative sizes are invalid
        return single && ParseLength(text, v, true);
    // Only the maximum sizes know "none". Any other text falls through to the length check shared
    // with minimum sizes and padding, where both "none" and "auto" fail because ParseLength knows
    // neither.
    case P_MAX_WIDTH: case P_MAX_HEIGHT:
        if (single && Lower(text) == "none")
        {
            v.unit = Unit::KEYWORD;
            v.text = "none";
            return true;
        }
        // fallthrough
    case P_MIN_WIDTH: case P_MIN_HEIGHT:
    case P_PADDING_TOP: case P_PADDING_RIGHT: case P_PADDING_BOTTOM: case P_PADDING_LEFT:
        return single && text[0] != '-' && ParseLength(text, v, true);
    case P_BORDER_TOP_WIDTH: case P_BORDER_RIGHT_WIDTH: case P_BORDER_BOTTOM_WIDTH:
    case P_BORDER_LEFT_WIDTH:
        return single && text[0] != '-' && ParseBorderWidth(text, v);
    case P_BORDER_TOP_STYLE: case P_BORDER_RIGHT_STYLE: case P_BORDER_BOTTOM_STYLE:
    case P_BORDER_LEFT_STYLE:
        return single && ParseBorderStyle(text, v);
    // No token count is needed, since ParseColour has to recognise the whole text: "red blue"
    // matches no name and is refused.
    case P_BORDER_TOP_COLOR: case P_BORDER_RIGHT_COLOR: case P_BORDER_BOTTOM_COLOR:
    case P_BORDER_LEFT_COLOR: case P_COLOR: case P_BACKGROUND_COLOR:
        return ParseColourValue(text, v);
    case P_BOX_SIZING:
        return single && Keyword(text, {"content-box", "border-box"}, v);
    case P_FLOAT:
        return single && Keyword(text, {"none", "left", "right"}, v);
    case P_CLEAR:
        return single && Keyword(text, {"none", "left", "right", "both"}, v);
    case P_OVERFLOW:
        if (single && Keyword(text, {"visible", "hidden", "auto", "scroll"}, v))
        {
            // Folded into "auto" so that the computed style has just visible, hidden and auto to
            // tell apart.
            if (v.text == "scroll")
                v.text = "auto";
            return true;
        }
        return false;
    case P_Z_INDEX:
        if (single && Lower(text) == "auto")
        {
            v.unit = Unit::AUTO;
            return true;
        }
        {
            // Accepts whole numbers without a unit: "5" passes, "5px" and "1.5" do not. The clamp
            // to a million either way keeps the later cast to int in ComputeElement within range.
            std::string unit;
            if (!single || !ParseNumber(text, v.number, unit) || !unit.empty() ||
                v.number != std::floor(v.number))
                return false;
            v.number = std::max(-1e6f, std::min(1e6f, v.number));
            v.unit = Unit::NUMBER;
            return true;
        }
    case P_VISIBILITY:
        if (single && Keyword(text, {"visible", "hidden", "collapse"}, v))
        {
            // Folded into "hidden", as ComputeElement only asks whether the word is "visible".
            if (v.text == "collapse")
                v.text = "hidden";
            return true;
        }
        return false;
    case P_POINTER_EVENTS:
        return single && Keyword(text, {"auto", "none"}, v);
    case P_BACKGROUND_IMAGE:
        return ParseBackgroundImage(Trim(text), v);
    case P_OPACITY:
    {
        std::string unit;
        if (!single || !ParseNumber(text, v.number, unit) || !unit.empty())
            return false;
        // Values outside the range are pulled in and not refused: 2.5 becomes 1 and -1 becomes 0.
        // A percentage fails above because it has a unit.
        v.number = std::max(0.0f, std::min(1.0f, v.number));
        v.unit = Unit::NUMBER;
        return true;
    }
    case P_FONT_FAMILY:
        // Taken whole, with its case, spaces and commas, because an unquoted name such as DejaVu
        // Sans would otherwise be two tokens.
        v.unit = Unit::STRING;
        v.text = Trim(text);
        return !v.text.empty();
    case P_FONT_SIZE:
        if (single && Keyword(text, {"small", "medium", "large", "x-large", "xx-large"}, v))
        {
            // The size words become fixed pixel sizes, so they do not depend on the parent. The em
            // and percent forms accepted below are resolved against the parent's font size in
            // ComputeElement.
            v.number = v.text == "small" ? 13 : v.text == "medium" ? 16 : v.text == "large" ? 18
                     : v.text == "x-large" ? 24 : 32;
            v.unit = Unit::PX;
            return true;
        }
        return single && text[0] != '-' && ParseLength(text, v, true);
    case P_FONT_WEIGHT:
        if (single && Keyword(text, {"normal", "bold", "bolder", "lighter"}, v))
            return true;
        {
            // Numeric weights are reduced to two: 600 and above is bold, so "700" gives bold and
            // "500" gives normal. The number must have no unit.
            std::string unit;
            if (single && ParseNumber(text, v.number, unit) && unit.empty())
            {
                v.unit = Unit::KEYWORD;
                v.text = v.number >= 600 ? "bold" : "normal";
                return true;
            }
        }
        return false;
    case P_FONT_STYLE:
        return single && Keyword(text, {"normal", "italic", "oblique"}, v);
    case P_LINE_HEIGHT:
        if (single && Lower(text) == "normal")
        {
            v.unit = Unit::KEYWORD;
            v.text = "normal";
            return true;
        }
        // The last argument lets a bare number through as Unit::NUMBER. ComputeElement keeps it as
        // a factor that descendants multiply by their own font size, unlike "150%" or "1.5em",
        // which are inherited as a finished pixel height.
        return single && text[0] != '-' && ParseLength(text, v, true, true);
    case P_TEXT_ALIGN:
        return single && Keyword(text, {"left", "right", "center", "justify"}, v);
    case P_WHITE_SPACE:
        return single && Keyword(text, {"normal", "pre", "nowrap"}, v);
    case P_TEXT_SHADOW:
    {
        if (single && Lower(text) == "none")
        {
            v.unit = Unit::KEYWORD;
            v.text = "none";
            return true;
        }
        // Offsets and colour may come in any order. "1px 0.1em black" gives the lengths 1 and 0.1,
        // the units "pe" and black. The units are kept as text because em can be resolved only
        // once the element's font size is known. A comma is neither a length nor a colour, so a
        // list of several shadows is refused.
        std::vector<float> lengths;
        std::string units;   // per offset: 'e' em, 'p' pixels
        bool haveColour = false;
        for (const std::string& t : tokens)
        {
            Value part;
            if (ParseLength(t, part, false))
            {
                lengths.push_back(part.number);
                units += part.unit == Unit::EM ? 'e' : 'p';
            }
            else if (!haveColour && ParseColour(t, v.colour))
                haveColour = true;
            else
                return false;
        }
        // A third length, the blur radius in CSS, is accepted but not stored; just the two offsets
        // go into the value.
        if (lengths.size() < 2 || lengths.size() > 3)
            return false;
        if (!haveColour)
            v.colour = Colourb{0, 0, 0, 255};
        v.number = ClampLength(lengths[0]);
        v.number2 = ClampLength(lengths[1]);
        v.text = units;
        v.unit = Unit::SHADOW;
        return true;
    }
    case P_CURSOR:
        // Any single word is accepted here, in lower case; the value is filled in before the token
        // count decides the result.
        v.unit = Unit::STRING;
        v.text = Lower(Trim(text));
        return single;
    default:
        return false;
    }
}
}

// Ids outside the table give an empty string and not a null pointer.
const char* PropertyName(PropertyId id)
{
    return id >= 0 && id < P_COUNT ? PROPERTIES[id].name : "";
}

// Reads #rgb, #rgba, #rrggbb, #rrggbbaa, rgb(), rgba() and a short list of names, regardless of
// case. The output is written only on success, so a caller can use this to test whether a token is
// a colour.
bool ParseColour(const std::string& input, Colourb& colour)
{
    const std::string text = Lower(Trim(input));
    if (text.empty())
        return false;
    if (text[0] == '#')
    {
        std::string hex = text.substr(1);
        for (char c : hex)
            if (HexDigit(c) < 0)
                return false;
        // The short forms double each digit: "#f80" becomes "ff8800", which is 255, 136, 0.
        if (hex.size() == 3 || hex.size() == 4)
        {
            std::string wide;
            for (char c : hex)
            {
                wide += c;
                wide += c;
            }
            hex = wide;
        }
        if (hex.size() != 6 && hex.size() != 8)
            return false;
        // Alpha starts opaque and is replaced only when the text has eight digits after widening.
        // Each pair is high digit times 16 plus low digit, so "88" is 8 * 16 + 8 = 136.
        unsigned char b[4] = {0, 0, 0, 255};
        for (size_t i = 0; i < hex.size() / 2; ++i)
            b[i] = (unsigned char)(HexDigit(hex[2 * i]) * 16 + HexDigit(hex[2 * i + 1]));
        colour = Colourb{b[0], b[1], b[2], b[3]};
        return true;
    }
    const bool rgba = text.compare(0, 5, "rgba(") == 0;
    if (rgba || text.compare(0, 4, "rgb(") == 0)
    {
        if (text.back() != ')')
            return false;
        // The text starts with "rgb(" or "rgba(" and ends in a closing parenthesis, so it is at
        // least "rgb()" long and the length below cannot go negative.
        const size_t open = text.find('(');
        std::string inner = text.substr(open + 1, text.size() - open - 2);
        std::vector<float> parts;
        size_t start = 0;
        // Splits at commas, with the last part ending at the end of the string. An empty part, as
        // in "rgb(1,,2)", fails in ParseNumber and refuses the colour.
        for (;;)
        {
            const size_t comma = inner.find(',', start);
            std::string part = Trim(inner.substr(start, comma == std::string::npos ? std::string::npos
                                                                                  : comma - start));
            float n;
            std::string unit;
            if (!ParseNumber(part, n, unit))
                return false;
            // Percentages are scaled to the byte range: 50% is 127.5, which ClampByte cuts to 127.
            // The same applies to the alpha part.
            if (unit == "%")
                n = n * 255.0f / 100.0f;
            else if (!unit.empty())
                return false;
            parts.push_back(n);
            if (comma == std::string::npos)
                break;
            start = comma + 1;
        }
        if (parts.size() != (rgba ? 4u : 3u))
            return false;
        // The alpha of rgba() runs 0-255 like the colour channels.
        colour = Colourb{ClampByte(parts[0]), ClampByte(parts[1]), ClampByte(parts[2]),
                         rgba ? ClampByte(parts[3]) : (unsigned char)255};
        return true;
    }
    // The names must be lower case, as they are compared with lowered text. "transparent" is black
    // with alpha 0.
    static const struct
    {
        const char* name;
        unsigned char r, g, b, a;
    } NAMED[] = {{"black", 0, 0, 0, 255},       {"white", 255, 255, 255, 255},
                 {"red", 255, 0, 0, 255},       {"green", 0, 128, 0, 255},
                 {"blue", 0, 0, 255, 255},      {"yellow", 255, 255, 0, 255},
                 {"gray", 128, 128, 128, 255},  {"grey", 128, 128, 128, 255},
                 {"silver", 192, 192, 192, 255}, {"maroon", 128, 0, 0, 255},
                 {"purple", 128, 0, 128, 255},  {"fuchsia", 255, 0, 255, 255},
                 {"lime", 0, 255, 0, 255},      {"olive", 128, 128, 0, 255},
                 {"navy", 0, 0, 128, 255},      {"teal", 0, 128, 128, 255},
                 {"aqua", 0, 255, 255, 255},    {"orange", 255, 165, 0, 255},
                 {"transparent", 0, 0, 0, 0}};
    for (const auto& n : NAMED)
        if (text == n.name)
        {
            colour = Colourb{n.r, n.g, n.b, n.a};
            return true;
        }
    return false;
}

// Turns one name and value into one or more longhand declarations, so the cascade does not have to
// know shorthands. "inherit" is handled first because ParseLonghand does not know it, then the
// longhands from the table, then the shorthands. On failure nothing has been added to the list, so
// the caller has nothing to roll back.
bool ParseProperty(const std::string& rawName, const std::string& rawValue, Declarations& out)
{
    const std::string name = Lower(Trim(rawName));
    const std::string value = Trim(rawValue);
    if (value.empty())
        return false;
    if (Lower(value) == "inherit")
    {
        // Shorthands expand "inherit" to their longhands.
        Value v;
        v.unit = Unit::INHERIT;
        for (int i = 0; i < P_COUNT; ++i)
            if (name == PROPERTIES[i].name)
            {
                Add(out, (PropertyId)i, v);
                return true;
            }
        const char* groups[] = {"margin", "padding", "border-width", "border-color", "border-style"};
        // Runs parallel to the group names above: entry g is the top side of group g, and the
        // other three sides follow it.
        const PropertyId firsts[] = {P_MARGIN_TOP, P_PADDING_TOP, P_BORDER_TOP_WIDTH,
                                     P_BORDER_TOP_COLOR, P_BORDER_TOP_STYLE};
        for (int g = 0; g < 5; ++g)
            if (name == groups[g])
            {
                for (int i = 0; i < 4; ++i)
                    Add(out, (PropertyId)(firsts[g] + i), v);
                return true;
            }
        return false;
    }
    // A name found in the table is settled here; if its value is invalid, the shorthands below are
    // not tried.
    for (int i = 0; i < P_COUNT; ++i)
        if (name == PROPERTIES[i].name)
        {
            Value v;
            if (!ParseLonghand((PropertyId)i, value, v))
                return false;
            Add(out, (PropertyId)i, v);
            return true;
        }
    const std::vector<std::string> tokens = Tokens(value);
    // Binds ParseLonghand to one property so that it fits the callback of FourSides. The rules of
    // the top side serve for all four sides, which is how "margin: 0 auto" gets its auto.
    auto longhand = [](PropertyId id) {
        return [id](const std::string& t, Value& v) { return ParseLonghand(id, t, v); };
    };
    if (name == "margin")
        return FourSides(tokens, P_MARGIN_TOP, longhand(P_MARGIN_TOP), out);
    if (name == "padding")
        return FourSides(tokens, P_PADDING_TOP, longhand(P_PADDING_TOP), out);
    if (name == "border-width")
        return FourSides(tokens, P_BORDER_TOP_WIDTH, ParseBorderWidth, out);
    if (name == "border-style")
        return FourSides(tokens, P_BORDER_TOP_STYLE, ParseBorderStyle, out);
    if (name == "border-color")
        return FourSides(tokens, P_BORDER_TOP_COLOR, ParseColourValue, out);
    if (name == "border")
        return ParseBorderShorthand(tokens, 0, 3, out);
    // Names such as "border-top-width" were already handled by the table, so only the whole-side
    // shorthands are left to compare.
    for (int side = 0; side < 4; ++side)
        if (name == std::string("border-") + SIDES[side])
            return ParseBorderShorthand(tokens, side, side, out);
    if (name == "background")
    {
        // Both longhands are always set, and a part that is not named is reset to transparent or
        // none. That way "background: red" also removes an image given by a weaker rule. A token
        // that is neither colour nor image refuses the whole value.
        Value colour, image;
        colour.unit = Unit::COLOUR;
        colour.colour = Colourb{0, 0, 0, 0};
        image.unit = Unit::KEYWORD;
        image.text = "none";
        for (const std::string& t : tokens)
        {
            Value v;
            if (ParseColourValue(t, v))
                colour = v;
            else if (ParseBackgroundImage(t, v))
                image = v;
            else
                return false;
        }
        Add(out, P_BACKGROUND_COLOR, colour);
        Add(out, P_BACKGROUND_IMAGE, image);
        return true;
    }
    return false;
}

// Appends the declarations in the order of the text, which the cascade relies on for letting the
// later of two equals win. An item that cannot be read is logged and skipped, and the rest of the
// text still counts. Serves the bodies of sheet rules through StyleSheet::Parse.
void ParseDeclarations(const std::string& text, Declarations& out, const std::string& source)
{
    size_t start = 0;
    while (start < text.size())
    {
        // Semicolons inside parentheses or quotes belong to the value.
        size_t end = start;
        int depth = 0;
        char quote = 0;
        for (; end < text.size(); ++end)
        {
            const char c = text[end];
            // Inside quotes nothing but the matching quote mark has a meaning, so the other kind
            // of quote, parentheses and semicolons pass as text.
            if (quote)
            {
                if (c == quote)
                    quote = 0;
                continue;
            }
            if (c == '"' || c == '\'')
                quote = c;
            else if (c == '(')
                ++depth;
            else if (c == ')')
                --depth;
            else if (c == ';' && depth <= 0)
                break;
        }
        const std::string item = Trim(text.substr(start, end - start));
        // Steps over the semicolon. For the last item this is one past the end of the text, which
        // ends the loop.
        start = end + 1;
        if (item.empty())
            continue;
        // Only the first colon separates name and value, so a colon inside an address stays in the
        // value.
        const size_t colon = item.find(':');
        if (colon == std::string::npos)
        {
            Log(LT_WARNING, "Ignored style text '%s' in %s.", item.c_str(), source.c_str());
            continue;
        }
        std::string value = Trim(item.substr(colon + 1));
        bool important = false;
        // Searches from the end and trims, so "red ! important" works as well. If something else
        // follows the mark, the text stays in the value and ParseProperty has to judge it.
        const size_t bang = value.rfind('!');
        if (bang != std::string::npos && Lower(Trim(value.substr(bang + 1))) == "important")
        {
            important = true;
            value = Trim(value.substr(0, bang));
        }
        // One property may add several longhands. Remembering the old size lets the loop below
        // mark all of them, for instance the four that "margin: 0 !important" adds.
        const size_t first = out.size();
        if (!ParseProperty(item.substr(0, colon), value, out))
        {
            Log(LT_WARNING, "Ignored property '%s: %s' in %s.", Trim(item.substr(0, colon)).c_str(),
                value.c_str(), source.c_str());
            continue;
        }
        for (size_t i = first; i < out.size(); ++i)
            out[i].important = important;
    }
}

namespace
{
// Adds its bit to those already there, so ":hover:focus" asks for both states. An unknown name
// makes ParseSelector refuse the selector.
bool ParsePseudo(const std::string& name, unsigned& bits)
{
    static const struct
    {
        const char* name;
        unsigned bit;
    } PSEUDO[] = {{"hover", PSEUDO_HOVER}, {"active", PSEUDO_ACTIVE}, {"focus", PSEUDO_FOCUS},
                  {"checked", PSEUDO_CHECKED}, {"disabled", PSEUDO_DISABLED}};
    for (const auto& p : PSEUDO)
        if (Lower(name) == p.name)
        {
            bits |= p.bit;
            return true;
        }
    return false;
}

bool IsNameChar(char c)
{
    // Bytes from 0x80 up count as name characters, which keeps multi-byte UTF-8 letters together.
    // The cast is needed because isalnum is undefined for negative char values.
    return isalnum((unsigned char)c) || c == '-' || c == '_' || (unsigned char)c >= 0x80;
}

// Fills the parts from left to right. The child flag sits on the right-hand part: "div > p" gives
// div without it and p with it, and a plain space leaves it off. On failure the selector may be
// half filled, so the caller passes a fresh one each time.
bool ParseSelector(const std::string& text, Selector& selector)
{
    size_t i = 0;
    bool pendingChild = false;
    int ids = 0, others = 0, tags = 0;
    while (i < text.size())
    {
        if (isspace((unsigned char)text[i]))
        {
            ++i;
            continue;
        }
        if (text[i] == '>')
        {
            // Refuses a selector that begins with the child sign or has two in a row; a trailing
            // one is caught after the loop.
            if (selector.parts.empty() || pendingChild)
                return false;
            pendingChild = true;
            ++i;
            continue;
        }
        CompoundSelector compound;
        compound.child = pendingChild;
        pendingChild = false;
        bool any = false;
        while (i < text.size() && !isspace((unsigned char)text[i]) && text[i] != '>')
        {
            const char c = text[i];
            // The star adds neither a condition nor weight; a compound made of it alone matches
            // any element that is not text.
            if (c == '*')
            {
                ++i;
                any = true;
                continue;
            }
            size_t j = i + ((c == '#' || c == '.' || c == ':') ? 1 : 0);
            if (c == '[')
            {
                const size_t close = text.find(']', i);
                if (close == std::string::npos)
                    return false;
                std::string inner = text.substr(i + 1, close - i - 1);
                CompoundSelector::Attribute attribute;
                // "[type=text]" gives the name "type" and the value "text", while "[checked]" has
                // no value and asks only that the attribute exists.
                const size_t eq = inner.find('=');
                attribute.hasValue = eq != std::string::npos;
                attribute.name = Lower(Trim(inner.substr(0, eq)));
                if (attribute.hasValue)
                {
                    std::string v = Trim(inner.substr(eq + 1));
                    if (v.size() >= 2 && (v[0] == '"' || v[0] == '\'') && v.back() == v[0])
                        v = v.substr(1, v.size() - 2);
                    if (!attribute.name.empty() && !IsNameChar(attribute.name.back()))
                        return false;   // ~= |= and friends are not supported
                    attribute.value = v;
                }
                if (attribute.name.empty())
                    return false;
                compound.attributes.push_back(attribute);
                ++others;
                i = close + 1;
                any = true;
                continue;
            }
            while (j < text.size() && IsNameChar(text[j]))
                ++j;
            // The leading sign is left out of the name: for ".title" the name starts one character
            // later and is one shorter, for "div" it starts at once. Sibling signs such as '+' end
            // in the last branch below, which refuses the selector.
            const std::string name = text.substr(i + (j > i && !IsNameChar(c) ? 1 : 0),
                                                 j - i - (IsNameChar(c) ? 0 : 1));
            if (name.empty())
                return false;
            if (c == '#')
            {
                compound.id = name;
                ++ids;
            }
            else if (c == '.')
            {
                compound.classes.push_back(name);
                ++others;
            }
            else if (c == ':')
            {
                if (!ParsePseudo(name, compound.pseudo))
                    return false;
                ++others;
            }
            else if (IsNameChar(c))
            {
                compound.tag = Lower(name);
                ++tags;
            }
            else
                return false;
            any = true;
            i = j;
        }
        if (!any)
            return false;
        selector.parts.push_back(compound);
    }
    if (selector.parts.empty() || pendingChild)
        return false;
    // Up to 99 matches of one kind cannot outweigh one of the next. "input[type=text]" has one
    // attribute and one tag and gets 101; "#menu li.on" gets 10000 + 100 + 2 = 10102.
    // Pseudo-classes and attributes count like classes.
    selector.specificity = ids * 10000 + others * 100 + tags;
    return true;
}
}

// Adds to the rules already present, so a sheet can be built from several texts, and at equal
// specificity a later text wins.
void StyleSheet::Parse(const std::string& input, const std::string& source)
{
    // The index stores positions in the rule list, so it has to be rebuilt after rules are added.
    indexed = false;
    // Comments go first.
    std::string text;
    for (size_t i = 0; i < input.size(); ++i)
    {
        if (input[i] == '/' && i + 1 < input.size() && input[i + 1] == '*')
        {
            const size_t end = input.find("*/", i + 2);
            // A comment that is not closed swallows the rest of the text.
            if (end == std::string::npos)
                break;
            // Stops on the closing slash; the loop's own increment then steps past it.
            i = end + 1;
            continue;
        }
        text += input[i];
    }
    size_t i = 0;
    // Numbering continues after the last rule, so order keeps rising across calls.
    int order = rules.empty() ? 0 : rules.back().order + 1;
    while (i < text.size())
    {
        const size_t open = text.find('{', i);
        if (open == std::string::npos)
            break;
        // Blocks nest only inside at-rules, which are skipped whole.
        size_t close = open + 1;
        int depth = 1;
        for (; close < text.size() && depth > 0; ++close)
        {
            if (text[close] == '{')
                ++depth;
            else if (text[close] == '}')
                --depth;
        }
        const std::string prelude = Trim(text.substr(i, open - i));
        // After the loop close is one past the closing brace. For "p{a:b}" open is 1 and close is
        // 6, so the body has 6 - 1 - 2 = 3 characters. If the text ends right after the opening
        // brace the subtraction wraps around, and the size test turns that into an empty body.
        const std::string body = text.substr(open + 1, close - open - 2 < text.size() ? close - open - 2 : 0);
        i = close;
        if (!prelude.empty() && prelude[0] == '@')
        {
            Log(LT_WARNING, "Ignored rule %s in %s.", prelude.c_str(), source.c_str());
            continue;
        }
        // Shared between all selectors of a comma list, so the declarations are parsed and stored
        // once.
        auto declarations = std::make_shared<Declarations>();
        ParseDeclarations(body, *declarations, source);
        size_t start = 0;
        // Each selector of the list becomes a rule of its own, because each has its own
        // specificity. A selector that cannot be read is logged and dropped while the others on
        // the list stay.
        for (;;)
        {
            const size_t comma = prelude.find(',', start);
            const std::string one = Trim(prelude.substr(start, comma == std::string::npos
                                                                    ? std::string::npos
                                                                    : comma - start));
            Selector selector;
            if (ParseSelector(one, selector))
            {
                Rule rule;
                rule.selector = selector;
                rule.declarations = declarations;
                rule.order = order++;
                rules.push_back(rule);
            }
            else
                Log(LT_WARNING, "Ignored selector '%s' in %s.", one.c_str(), source.c_str());
            if (comma == std::string::npos)
                break;
            start = comma + 1;
        }
    }
}

// Puts every rule into exactly one bucket, chosen by the rightmost compound: its id, else its
// first class, else its tag, else the universal list. An element lacking that key cannot match the
// rule, so Candidates may skip it. For example, "selectbox option:hover" is filed under the tag
// "option". ParseSelector refuses selectors without parts, which back() depends on.
void StyleSheet::BuildIndex() const
{
    byId.clear();
    byClass.clear();
    byTag.clear();
    universal.clear();
    for (size_t i = 0; i < rules.size(); ++i)
    {
        const CompoundSelector& last = rules[i].selector.parts.back();
        if (!last.id.empty())
            byId[last.id].push_back(i);
        else if (!last.classes.empty())
            byClass[last.classes.front()].push_back(i);
        else if (!last.tag.empty())
            byTag[last.tag].push_back(i);
        else
            universal.push_back(i);
    }
    indexed = true;
}

// Collects the rules that might apply, judged by the rightmost compound alone; Match has to
// decide. The index is built on the first call after a change. The results point into the rule
// list, so they must not be kept across a Parse or Append.
void StyleSheet::Candidates(const std::string& tag, const std::string& id, const std::vector<std::string>& classes,
                            std::vector<const Rule*>& out) const
{
    if (!indexed)
        BuildIndex();
    static thread_local std::vector<size_t> found;
    found.clear();
    auto add = [&](const std::map<std::string, std::vector<size_t>>& bucket, const std::string& key) {
        auto it = bucket.find(key);
        if (it != bucket.end())
            found.insert(found.end(), it->second.begin(), it->second.end());
    };
    if (!id.empty())
        add(byId, id);
    for (const std::string& c : classes)
        add(byClass, c);
    add(byTag, tag);
    found.insert(found.end(), universal.begin(), universal.end());
    // Sorting restores the order of the rules, which the buckets had mixed. Duplicates appear when
    // an element lists the same class twice, since that bucket is then added twice.
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
    out.clear();
    for (size_t i : found)
        out.push_back(&rules[i]);
}

// Copies the rules behind the existing ones and numbers them on, so at equal weight the appended
// sheet wins. Their order among themselves is kept.
void StyleSheet::Append(const StyleSheet& other)
{
    indexed = false;
    int order = rules.empty() ? 0 : rules.back().order + 1;
    for (Rule rule : other.rules)
    {
        rule.order = order++;
        rules.push_back(rule);
    }
}

const StyleSheet& DefaultStyleSheet()
{
    // Specificity matters within this text too: "input[type=range]" with 101 beats "input" with 1,
    // so the slider loses the general border. Margins in em refer to the element's own font size:
    // in a 14 pixel body, h1 is 28 pixels high and its top margin is 0.67 * 28 = 18.76 pixels.
    static const char* TEXT =
        "body, div, p, h1, h2, h3, datagrid, datagridheader, datagridbody, datagridrow, "
        "selectbox, option { display: block; }"
        "body { font-family: DejaVu Sans; font-size: 14px; color: #ffffff; }"
        "h1 { font-size: 2em; font-weight: bold; margin: 0.67em 0; }"
        "h2 { font-size: 1.5em; font-weight: bold; margin: 0.83em 0; }"
        "h3 { font-size: 1.17em; font-weight: bold; margin: 1em 0; }"
        "p { margin: 1em 0; }"
        "b { font-weight: bold; } i { font-style: italic; }"
        "title, style, script, link, head, col { display: none; }"
        "img, button, input, select { display: inline-block; }"
        "button { cursor: link; }"
        "input { border: 1px solid #808080; padding: 1px 3px; }"
        "input[type=text], input[type=password] { width: 150px; height: 1.25em; line-height: 1.25em; "
        "cursor: text; white-space: pre; overflow: hidden; background-color: #202020; }"
        "input[type=checkbox] { width: 12px; height: 12px; background-color: #202020; }"
        "input[type=range] { width: 150px; height: 12px; border: 0px none; padding: 0px; }"
        "rangetrack { display: block; position: absolute; left: 0px; right: 0px; top: 5px; "
        "height: 2px; background-color: #808080; }"
        "rangethumb { display: block; position: absolute; top: 0px; width: 8px; height: 12px; "
        "background-color: #d0d0d0; }"
        "input[type=range] { position: relative; }"
        "select { position: relative; width: 150px; border: 1px solid #808080; padding: 1px 3px; "
        "background-color: #202020; }"
        "selectvalue { display: block; white-space: nowrap; overflow: hidden; height: 1.2em; }"
        "selectbox { position: absolute; left: -1px; top: 100%; width: 100%; z-index: 1000; "
        "background-color: #202020; border: 1px solid #808080; }"
        "selectbox option:hover { background-color: #404060; }"
        "datagridheader, datagridrow { white-space: nowrap; }"
        "datagridcolumn, datagridcell { display: inline-block; overflow: hidden; }";
    // Parsed once, on the first call; later calls return the same sheet.
    static StyleSheet sheet = [] {
        StyleSheet s;
        s.Parse(TEXT, "the library's default style");
        return s;
    }();
    return sheet;
}

// --- The cascade ---
namespace
{
// Tests one compound against one element and returns false at the first condition that fails. Tags
// are compared exactly with the selector's lowered tag, so the element's tag name has to be in
// lower case. Ids, classes and attribute values are case-sensitive. Text nodes match nothing, not
// even the star.
bool MatchCompound(const CompoundSelector& c, const Element* e)
{
    const ElementData& d = e->Data();
    if (d.isText)
        return false;
    if (!c.tag.empty() && c.tag != d.tagName)
        return false;
    if (!c.id.empty())
    {
        auto id = d.attributes.find("id");
        if (id == d.attributes.end() || id->second != c.id)
            return false;
    }
    for (const std::string& cls : c.classes)
        if (std::find(d.classes.begin(), d.classes.end(), cls) == d.classes.end())
            return false;
    for (const auto& a : c.attributes)
    {
        auto found = d.attributes.find(a.name);
        if (found == d.attributes.end() || (a.hasValue && found->second != a.value))
            return false;
    }
    if (c.pseudo)
    {
        // Checked and disabled may come from the element's state bits or from the mere presence of
        // the attribute, whatever its value. All bits the selector asks for must be set.
        unsigned bits = d.pseudo;
        if (d.attributes.count("checked"))
            bits |= PSEUDO_CHECKED;
        if (d.attributes.count("disabled"))
            bits |= PSEUDO_DISABLED;
        if ((bits & c.pseudo) != c.pseudo)
            return false;
    }
    return true;
}

// Works from right to left: the last part must match the element itself, and the parts before it
// are looked for among its ancestors.
bool Match(const Selector& s, const Element* e)
{
    int part = (int)s.parts.size() - 1;
    if (!MatchCompound(s.parts[part], e))
        return false;
    const Element* current = e;
    while (part > 0)
    {
        // The flag describes the link between this part and the one to its left, so it is read
        // before stepping to the left.
        const bool child = s.parts[part].child;
        --part;
        const Element* ancestor = current->GetParentNode();
        if (child)
        {
            if (!ancestor || !MatchCompound(s.parts[part], ancestor))
                return false;
            current = ancestor;
            continue;
        }
        while (ancestor && !MatchCompound(s.parts[part], ancestor))
            ancestor = ancestor->GetParentNode();
        if (!ancestor)
            return false;
        current = ancestor;
    }
    return true;
}

// One declaration that applies to the element, with its sort keys. The pointer refers to a rule or
// to the inline style and is used only during one ComputeElement call.
struct Applied
{
    const Declaration* declaration;
    int weight;   // important, then specificity
    int order;
};

// Em is resolved to pixels here, 1.5em at a font size of 14 being 21 pixels, while percentages are
// kept as such. A keyword means "none", as in "max-width: none".
Length ToLength(const Value& v, float em)
{
    Length l;
    switch (v.unit)
    {
    case Unit::PX: l.kind = Length::PX; l.value = ClampLength(v.number); break;
    case Unit::EM: l.kind = Length::PX; l.value = ClampLength(v.number * em); break;
    case Unit::PERCENT: l.kind = Length::PERCENT; l.value = std::max(-1e6f, std::min(1e6f, v.number)); break;
    case Unit::AUTO: l.kind = Length::AUTO; break;
    case Unit::KEYWORD: l.kind = Length::NONE; break;
    default: l.kind = Length::PX; l.value = 0; break;
    }
    return l;
}

// Runs the cascade for one element and writes its whole computed style. The parent's style must be
// finished already, because inherited values and relative font sizes are read from it; ComputeTree
// goes from the top down for that reason.
void ComputeElement(Element* element, const ComputedStyle* parent, const StyleSheet& sheet)
{
    ElementData& d = element->Data();
    ComputedStyle& s = d.style;
    if (d.isText)
    {
        // A text node takes over the complete style of its parent, then gives up the parent's
        // display, position and float so that it sits inline.
        s = parent ? *parent : ComputedStyle();
        s.display = Display::INLINE;
        s.position = Position::STATIC;
        s.floating = Float::NONE;
        return;
    }
    // Specified values: sheet rules by weight and order, then the inline style.
    static thread_local std::vector<Applied> applied;
    // Both buffers are kept between calls to save allocations. That works because ComputeElement
    // does not call itself: ComputeTree descends only after it has returned.
    static thread_local std::vector<const Rule*> candidates;
    applied.clear();
    auto id = d.attributes.find("id");
    sheet.Candidates(d.tagName, id == d.attributes.end() ? std::string() : id->second, d.classes, candidates);
    for (const Rule* rule : candidates)
        if (Match(rule->selector, element))
            for (const Declaration& decl : *rule->declarations)
                applied.push_back({&decl, (decl.important ? 2000000 : 0) + rule->selector.specificity,
                                   rule->order});
    // Inline style weighs a million and importance adds two million. So "#a" with 10000 loses to
    // inline style, an important tag rule with 2000001 beats it, and important inline style with
    // 3000000 beats that. The large order number puts inline style last among equals.
    for (const Declaration& decl : d.inlineStyle)
        applied.push_back({&decl, (decl.important ? 2000000 : 0) + 1000000, 1 << 30});
    // Sorted from weakest to strongest, so that the loop below simply lets the later one
    // overwrite. The sort must be stable: declarations of one rule have equal keys, and "color:
    // red; color: blue" has to end in blue.
    std::stable_sort(applied.begin(), applied.end(), [](const Applied& a, const Applied& b) {
        return a.weight != b.weight ? a.weight < b.weight : a.order < b.order;
    });
    // A null entry means that no declaration set the property. The others point at values owned by
    // the sheet or the inline style.
    const Value* specified[P_COUNT] = {};
    for (const Applied& a : applied)
        specified[a.declaration->id] = &a.declaration->value;

    ComputedStyle initial;
    // The root has no parent and inherits from a default style.
    const ComputedStyle& inherit = parent ? *parent : initial;
    // Starts afresh so that nothing from an earlier computation survives a rule that no longer
    // applies.
    s = ComputedStyle();
    // Inherited properties start from the parent.
    s.visible = inherit.visible;
    s.pointerEvents = inherit.pointerEvents;
    s.colour = inherit.colour;
    s.fontFamily = inherit.fontFamily;
    s.fontSize = inherit.fontSize;
    s.bold = inherit.bold;
    s.italic = inherit.italic;
    s.lineHeight = inherit.lineHeight;
    s.textAlign = inherit.textAlign;
    s.whiteSpace = inherit.whiteSpace;
    s.shadow = inherit.shadow;
    s.shadowX = inherit.shadowX;
    s.shadowY = inherit.shadowY;
    s.shadowColour = inherit.shadowColour;
    s.cursor = inherit.cursor;

    // Treats "inherit" like an unset property. For the properties copied above that is already the
    // right answer, as they hold the parent's value; the others must ask the inherits helper
    // below.
    auto get = [&](PropertyId id) -> const Value* {
        const Value* v = specified[id];
        if (v && v->unit == Unit::INHERIT)
            return nullptr;
        return v;
    };
    auto inherits = [&](PropertyId id) { return specified[id] && specified[id]->unit == Unit::INHERIT; };

    // Font size first: em elsewhere refers to it.
    if (const Value* v = get(P_FONT_SIZE))
    {
        // Em and percent refer to the parent's font size and not to the element's own: 1.5em below
        // a 20 pixel parent gives 30.
        if (v->unit == Unit::EM)
            s.fontSize = v->number * inherit.fontSize;
        else if (v->unit == Unit::PERCENT)
            s.fontSize = v->number * inherit.fontSize / 100.0f;
        else
            s.fontSize = v->number;
    }
    // The negated comparison also catches NaN, which would pass both limits if they were written
    // the plain way.
    if (!(s.fontSize >= MIN_FONT_SIZE))
        s.fontSize = MIN_FONT_SIZE;
    if (s.fontSize > MAX_FONT_SIZE)
        s.fontSize = MAX_FONT_SIZE;
    const float em = s.fontSize;
    // A line height given as a number is inherited as a factor and multiplied again: with 1.5, a
    // 14 pixel parent has 21 pixels and its 20 pixel child has 30. A negative factor means there
    // is none, and the pixel height copied from the parent stays.
    s.lineHeightFactor = inherit.lineHeightFactor;
    if (s.lineHeightFactor >= 0)
        s.lineHeight = std::min(MAX_LENGTH, s.lineHeightFactor * em);

    // An empty string stands for unset, "inherit" and values that are no keyword, so such a
    // property keeps what it had wherever the caller tests for it.
    auto keyword = [&](PropertyId id) -> std::string {
        const Value* v = get(id);
        return v && v->unit == Unit::KEYWORD ? v->text : std::string();
    };
    // With no declaration the target is left alone and keeps its default.
    auto length = [&](PropertyId id, Length& out, const Length& parentValue) {
        if (inherits(id))
            out = parentValue;
        else if (const Value* v = get(id))
            out = ToLength(*v, em);
    };

    const std::string display = keyword(P_DISPLAY);
    if (display == "none") s.display = Display::NONE;
    else if (display == "block") s.display = Display::BLOCK;
    else if (display == "inline-block") s.display = Display::INLINE_BLOCK;
    else if (inherits(P_DISPLAY)) s.display = inherit.display;
    const std::string position = keyword(P_POSITION);
    if (position == "relative") s.position = Position::RELATIVE;
    else if (position == "absolute") s.position = Position::ABSOLUTE;
    for (int i = 0; i < 4; ++i)
    {
        length((PropertyId)(P_TOP + i), s.offset[i], inherit.offset[i]);
        length((PropertyId)(P_MARGIN_TOP + i), s.margin[i], inherit.margin[i]);
        length((PropertyId)(P_PADDING_TOP + i), s.padding[i], inherit.padding[i]);
        if (s.padding[i].kind == Length::AUTO)
            s.padding[i] = Length{Length::PX, 0};
        std::string style = keyword((PropertyId)(P_BORDER_TOP_STYLE + i));
        // The computed style stores border widths but no border style, so an inherited style is
        // read off the parent's width: anything above 0 counts as solid.
        if (inherits((PropertyId)(P_BORDER_TOP_STYLE + i)))
            style = inherit.border[i] > 0 ? "solid" : "none";
        if (style == "solid")
        {
            // A solid border without a declared width is 3 pixels wide. With any other style the
            // declared width is ignored.
            Length w{Length::PX, 3};
            length((PropertyId)(P_BORDER_TOP_WIDTH + i), w, Length{Length::PX, inherit.border[i]});
            s.border[i] = std::max(0.0f, w.Resolve(0));
        }
        s.borderColour[i] = s.colour;   // replaced below once colour is known
    }
    length(P_WIDTH, s.width, inherit.width);
    length(P_HEIGHT, s.height, inherit.height);
    length(P_MIN_WIDTH, s.minWidth, inherit.minWidth);
    length(P_MAX_WIDTH, s.maxWidth, inherit.maxWidth);
    length(P_MIN_HEIGHT, s.minHeight, inherit.minHeight);
    length(P_MAX_HEIGHT, s.maxHeight, inherit.maxHeight);
    if (s.minWidth.kind == Length::AUTO || s.minWidth.kind == Length::NONE)
        s.minWidth = Length{Length::PX, 0};
    if (s.minHeight.kind == Length::AUTO || s.minHeight.kind == Length::NONE)
        s.minHeight = Length{Length::PX, 0};
    s.borderBox = keyword(P_BOX_SIZING) == "border-box" || (inherits(P_BOX_SIZING) && inherit.borderBox);
    const std::string floating = keyword(P_FLOAT);
    s.floating = floating == "left" ? Float::LEFT : floating == "right" ? Float::RIGHT : Float::NONE;
    const std::string clear = keyword(P_CLEAR);
    s.clear = clear == "left" ? Clear::LEFT : clear == "right" ? Clear::RIGHT
            : clear == "both" ? Clear::BOTH : Clear::NONE;
    const std::string overflow = keyword(P_OVERFLOW);
    s.overflow = overflow == "hidden" ? Overflow::HIDDEN : overflow == "auto" ? Overflow::AUTO
               : Overflow::VISIBLE;
    if (const Value* v = get(P_Z_INDEX))
    {
        s.zAuto = v->unit == Unit::AUTO;
        s.zIndex = (int)v->number;
    }
    if (const Value* v = get(P_VISIBILITY))
        s.visible = v->text == "visible";
    if (const Value* v = get(P_POINTER_EVENTS))
        s.pointerEvents = v->text == "auto";
    // Must come before the loop over the border colours, which falls back to the element's final
    // text colour.
    if (const Value* v = get(P_COLOR))
        s.colour = v->colour;
    for (int i = 0; i < 4; ++i)
    {
        s.borderColour[i] = s.colour;
        if (const Value* v = get((PropertyId)(P_BORDER_TOP_COLOR + i)))
            s.borderColour[i] = v->colour;
        else if (inherits((PropertyId)(P_BORDER_TOP_COLOR + i)))
            s.borderColour[i] = inherit.borderColour[i];
    }
    if (const Value* v = get(P_BACKGROUND_COLOR))
        s.background = v->colour;
    else if (inherits(P_BACKGROUND_COLOR))
        s.background = inherit.background;
    if (const Value* v = get(P_BACKGROUND_IMAGE))
    {
        if (v->unit == Unit::GRADIENT)
        {
            s.gradient = true;
            s.gradientTop = v->colour;
            s.gradientBottom = v->colour2;
        }
        else if (v->unit == Unit::STRING)
            s.backgroundImage = v->text;
    }
    if (const Value* v = get(P_OPACITY))
        s.opacity = v->number;
    if (const Value* v = get(P_FONT_FAMILY))
        s.fontFamily = v->text;
    if (const Value* v = get(P_FONT_WEIGHT))
    {
        // "bolder" counts as bold without regard to the parent; "normal" and "lighter" both switch
        // bold off.
        if (v->text == "bold" || v->text == "bolder")
            s.bold = true;
        else
            s.bold = false;
    }
    if (const Value* v = get(P_FONT_STYLE))
        s.italic = v->text != "normal";
    if (const Value* v = get(P_LINE_HEIGHT))
    {
        // A declared line height replaces the inherited factor, so it is cleared first and set
        // again only for a plain number. A line height of -1 stands for "normal".
        s.lineHeightFactor = -1;
        if (v->unit == Unit::KEYWORD)
            s.lineHeight = -1;
        else if (v->unit == Unit::NUMBER)
        {
            s.lineHeight = std::min(MAX_LENGTH, v->number * em);
            s.lineHeightFactor = v->number;
        }
        else if (v->unit == Unit::PERCENT)
            s.lineHeight = std::min(MAX_LENGTH, v->number * em / 100.0f);
        else if (v->unit == Unit::EM)
            s.lineHeight = std::min(MAX_LENGTH, v->number * em);
        else
            s.lineHeight = ClampLength(v->number);
    }
    const std::string align = keyword(P_TEXT_ALIGN);
    if (!align.empty())
        s.textAlign = align == "right" ? TextAlign::RIGHT : align == "center" ? TextAlign::CENTER
                    : align == "justify" ? TextAlign::JUSTIFY : TextAlign::LEFT;
    const std::string whiteSpace = keyword(P_WHITE_SPACE);
    if (!whiteSpace.empty())
        s.whiteSpace = whiteSpace == "pre" ? WhiteSpace::PRE : whiteSpace == "nowrap" ? WhiteSpace::NOWRAP
                     : WhiteSpace::NORMAL;
    if (const Value* v = get(P_TEXT_SHADOW))
    {
        // Any other unit here is the keyword none, which switches off an inherited shadow. The
        // text holds one letter per offset: with "pe", offsets 1 and 0.1 and a 20 pixel font, the
        // shadow lies 1 pixel across and 2 pixels down.
        s.shadow = v->unit == Unit::SHADOW;
        s.shadowX = ClampLength(v->number * (v->text.size() > 0 && v->text[0] == 'e' ? em : 1.0f));
        s.shadowY = ClampLength(v->number2 * (v->text.size() > 1 && v->text[1] == 'e' ? em : 1.0f));
        s.shadowColour = v->colour;
    }
    if (const Value* v = get(P_CURSOR))
        s.cursor = v->text;

    // CSS 2.1 9.7: floats and absolute boxes are blocks.
    if (s.position == Position::ABSOLUTE)
        s.floating = Float::NONE;
    // Has to follow the step that drops the float of absolute boxes, and needs display, float and
    // position settled. An element with display none is not changed.
    if ((s.floating != Float::NONE || s.position == Position::ABSOLUTE) && s.display == Display::INLINE)
        s.display = Display::BLOCK;
    if ((s.floating != Float::NONE || s.position == Position::ABSOLUTE) && s.display == Display::INLINE_BLOCK)
        s.display = Display::BLOCK;
    // Comes last because family, weight, slant and size must all be final. The font is requested
    // in whole pixels, while em lengths above used the unrounded size.
    s.font = GetFontHandle(s.fontFamily, s.bold, s.italic, (int)std::lround(s.fontSize));
}

// Only dirty subtrees are computed again: selectors look at ancestors, never at siblings.
void ComputeTree(Element* element, const ComputedStyle* parent, const StyleSheet& sheet, int depth, bool forced)
{
    // Once an element is computed again, its whole subtree is forced too, because inherited values
    // and ancestor matches below it may have changed. Clean elements are still walked through,
    // since a dirty one may sit further down.
    const bool dirty = forced || element->Data().styleDirty;
    if (dirty)
    {
        ComputeElement(element, parent, sheet);
        element->Data().styleDirty = false;
    }
    // Bounds the recursion. The element that reaches the limit has had its own style computed, but
    // its children are not visited.
    if (depth > MAX_TREE_DEPTH + 2)
        return;
    // The children get the address of this element's style, which is up to date by now.
    for (Element* child : element->Data().children)
        ComputeTree(child, &element->Data().style, sheet, depth + 1, dirty);
}
}

// Updates the document's tree against the given sheet. Work is driven by the dirty flags alone, so
// after exchanging the sheet the caller has to mark the document dirty, or the old styles remain.
void ComputeDocumentStyle(ElementDocument* document, const StyleSheet& sheet)
{
    ComputeTree(document, nullptr, sheet, 0, false);
}
}
}
