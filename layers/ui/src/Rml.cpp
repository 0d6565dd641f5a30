// RML reading: text repair, entities, and the tree builder on the core XML reader.
#include "Internal.h"

#include "ZEL/Core/StreamMemory.h"
#include "ZEL/Core/XMLParser.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>

namespace ui
{
namespace detail
{
std::string Lower(const std::string& text)
{
    std::string out(text);
    // The cast matters: tolower is undefined for negative char values other than EOF, which bytes
    // from 0x80 up may be.
    for (char& c : out)
        c = (char)tolower((unsigned char)c);
    return out;
}

std::string Trim(const std::string& text)
{
    size_t begin = 0, end = text.size();
    while (begin < end && isspace((unsigned char)text[begin]))
        ++begin;
    while (end > begin && isspace((unsigned char)text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

void AppendUtf8(std::string& out, unsigned int c)
{
    // Surrogates and values above the Unicode range have no UTF-8 form and become the replacement
    // character U+FFFD.
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        c = 0xFFFD;
    if (c < 0x80)
        out += (char)c;
    else if (c < 0x800)
    {
        // For example 0xE9 becomes the bytes C3 A9: the upper bits give 0xC0 | 3, the lower six
        // 0x80 | 0x29.
        out += (char)(0xC0 | (c >> 6));
        out += (char)(0x80 | (c & 0x3F));
    }
    else if (c < 0x10000)
    {
        out += (char)(0xE0 | (c >> 12));
        out += (char)(0x80 | ((c >> 6) & 0x3F));
        out += (char)(0x80 | (c & 0x3F));
    }
    else
    {
        out += (char)(0xF0 | (c >> 18));
        out += (char)(0x80 | ((c >> 12) & 0x3F));
        out += (char)(0x80 | ((c >> 6) & 0x3F));
        out += (char)(0x80 | (c & 0x3F));
    }
}

namespace
{
// Length of a well-formed UTF-8 sequence at i, 0 when the bytes there are not one.
size_t SequenceLength(const std::string& s, size_t i, unsigned int& c)
{
    // The index must be inside the string. When 0 is returned, c may hold a partial value and must
    // not be used.
    const unsigned char b = (unsigned char)s[i];
    if (b < 0x80)
    {
        c = b;
        return 1;
    }
    size_t n;
    // The smallest value that needs this many bytes. Anything lower is an overlong form and is
    // rejected at the end: C0 80 decodes to 0, which is below 0x80.
    unsigned int min;
    if ((b & 0xE0) == 0xC0)
    {
        n = 2;
        c = b & 0x1F;
        min = 0x80;
    }
    else if ((b & 0xF0) == 0xE0)
    {
        n = 3;
        c = b & 0x0F;
        min = 0x800;
    }
    else if ((b & 0xF8) == 0xF0)
    {
        n = 4;
        c = b & 0x07;
        min = 0x10000;
    }
    else
        return 0;
    // The sequence is cut off by the end of the string.
    if (i + n > s.size())
        return 0;
    for (size_t k = 1; k < n; ++k)
    {
        const unsigned char t = (unsigned char)s[i + k];
        if ((t & 0xC0) != 0x80)
            return 0;
        c = (c << 6) | (t & 0x3F);
    }
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        return 0;
    return n;
}
}

// Every successful call moves index on by at least one byte, so a loop over malformed text still
// ends.
bool NextCodePoint(const std::string& text, size_t& index, unsigned int& codePoint)
{
    if (index >= text.size())
        return false;
    const size_t n = SequenceLength(text, index, codePoint);
    if (n == 0)
    {
        codePoint = (unsigned char)text[index];   // a stray byte reads as Latin-1
        ++index;
    }
    else
        index += n;
    return true;
}

// Valid sequences are copied as they are, and any other byte is read as Latin-1 and encoded anew,
// so a lone E9 becomes C3 A9. NUL characters are dropped, since the text is later passed on as C
// strings that would end there.
std::string RepairUtf8(const std::string& bytes)
{
    // ASCII without NUL needs no repair.
    if (std::all_of(bytes.begin(), bytes.end(), [](char c) { return c != 0 && (unsigned char)c < 0x80; }))
        return bytes;
    std::string out;
    out.reserve(bytes.size());
    size_t i = 0;
    while (i < bytes.size())
    {
        unsigned int c;
        const size_t n = SequenceLength(bytes, i, c);
        if (n == 0)
        {
            AppendUtf8(out, (unsigned char)bytes[i]);
            ++i;
        }
        else
        {
            if (c != 0)
                out.append(bytes, i, n);
            i += n;
        }
    }
    return out;
}

std::string DecodeEntities(const std::string& text)
{
    if (text.find('&') == std::string::npos)
        return text;
    static const struct
    {
        const char* name;
        unsigned int code;
    } NAMED[] = {{"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"quot", '"'}, {"apos", '\''},
                 {"nbsp", 0xA0}, {"copy", 0xA9}, {"reg", 0xAE}, {"deg", 0xB0},
                 {"hellip", 0x2026}, {"bull", 0x2022}, {"larr", 0x2190}, {"uarr", 0x2191},
                 {"rarr", 0x2192}, {"darr", 0x2193}};
    std::string out;
    out.reserve(text.size());
    // A single pass: decoded characters are not scanned again, so an escaped ampersand followed by
    // "lt;" stays text and does not turn into a bracket.
    for (size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] != '&')
        {
            out += text[i];
            continue;
        }
        const size_t semi = text.find(';', i + 1);
        // At most 11 characters may stand between the ampersand and the semicolon. This keeps a
        // bare ampersand in prose from pairing with a semicolon much further on.
        if (semi == std::string::npos || semi - i > 12)
        {
            out += '&';
            continue;
        }
        const std::string name = text.substr(i + 1, semi - i - 1);
        bool decoded = false;
        // A lone '#' has no digits and falls through to the name table, where it matches nothing.
        if (name.size() > 1 && name[0] == '#')
        {
            const bool hex = name[1] == 'x' || name[1] == 'X';
            const std::string digits = name.substr(hex ? 2 : 1);
            bool ok = !digits.empty();
            unsigned long value = 0;
            for (char c : digits)
            {
                // A digit's value, or -1 for a character that does not belong to the base. Hex E9
                // gives 14 * 16 + 9 = 233, the same as decimal 233.
                const int d = hex ? (isxdigit((unsigned char)c) ? (isdigit((unsigned char)c) ? c - '0' : (tolower(c) - 'a' + 10)) : -1)
                                  : (isdigit((unsigned char)c) ? c - '0' : -1);
                if (d < 0)
                {
                    ok = false;
                    break;
                }
                value = value * (hex ? 16 : 10) + (unsigned long)d;
                // Held just above the Unicode range so that a long row of digits cannot overflow.
                // AppendUtf8 later turns it into U+FFFD.
                if (value > 0x10FFFF)
                    value = 0x110000;
            }
            if (ok)
            {
                // Zero is replaced as well, so a numeric entity cannot put a NUL into the text.
                AppendUtf8(out, value == 0 ? 0xFFFD : (unsigned int)value);
                decoded = true;
            }
        }
        else
        {
            for (const auto& n : NAMED)
                if (name == n.name)
                {
                    AppendUtf8(out, n.code);
                    decoded = true;
                    break;
                }
        }
        if (decoded)
            i = semi;
        else
            out += '&';   // an unknown entity stays as written
    }
    return out;
}

// Escapes the characters that would end text or a double-quoted attribute; DecodeEntities reverses
// it. Apostrophes stay as they are, so the result does not suit single-quoted attributes.
std::string EscapeRml(const std::string& text)
{
    std::string out;
    for (char c : text)
    {
        if (c == '&')
            out += "&amp;";
        else if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else if (c == '"')
            out += "&quot;";
        else
            out += c;
    }
    return out;
}

namespace
{
// Closes the fragment so that text after the last tag reaches the builder.
const char* END_MARK = "rml-end-of-markup";

// Tag and attribute names: a letter or underscore, then letters, digits, '-', '_', ':', '.'.
bool IsName(const std::string& name)
{
    if (name.empty() || !(isalpha((unsigned char)name[0]) || name[0] == '_'))
        return false;
    for (char c : name)
        if (!(isalnum((unsigned char)c) || c == '-' || c == '_' || c == ':' || c == '.'))
            return false;
    return true;
}

// Elements that never hold content. A data grid's "col" does: its content is the column's
// heading.
bool IsVoidTag(const std::string& tag)
{
    // The builder does not push these on its stack, so what follows becomes a sibling even without
    // an end tag.
    return tag == "br" || tag == "img" || tag == "input" || tag == "link";
}

// Builds elements under a parent from the reader's callbacks. The stack always holds one entry
// more than openTags: stack[0] is the parent passed in, and openTags[i] belongs to stack[i + 1].
// Code that pushes or pops one must do the same to the other.
class RmlBuilder : public ZEL::Core::XMLParser
{
public:
    RmlBuilder(Element* parent, bool allowCode, bool documentLoad, const std::string& source)
        : root(parent), trusted(allowCode), source(source)
    {
        // Null unless this is a document load into an actual document. The head handling, style
        // sheets and scripts below all depend on it.
        document = documentLoad ? dynamic_cast<ElementDocument*>(parent) : nullptr;
        stack.push_back(parent);
        // Lets script and style text arrive as raw data, so that a '<' inside it does not start a
        // tag.
        RegisterCDATATag("script");
        RegisterCDATATag("style");
    }

    void HandleElementStart(const ZEL::Core::String& rawName, const ZEL::Core::Dictionary& attributes) override
    {
        const std::string tag = Lower(RepairUtf8(rawName.CString()));
        if (tag == END_MARK || !IsName(tag))
            return;   // broken markup such as "a<b" keeps only its text
        if (skipping > 0)
        {
            // Counts the nesting inside skipped markup, so that building resumes only after the
            // end tag that balances the first skipped one.
            ++skipping;
            return;
        }
        if (tag == "rml" || tag == "head")
        {
            // These tags create no element. Repeating the current parent lets their children
            // attach to it, while the end tag still finds a pair to pop.
            stack.push_back(stack.back());
            openTags.push_back(tag);
            return;
        }
        if (tag == "title" || tag == "style" || tag == "script")
        {
            // Style and script count only while loading a document, and script also needs trusted
            // markup. A title passes in either case.
            if ((tag != "title" && !document) || (tag == "script" && !trusted))
            {
                skipping = 1;   // markup from code runs no script and brings no sheet
                return;
            }
            capture = tag;
            captured.clear();
            captureTarget = document && tag == "title" ? 1 : 0;
            openTags.push_back(tag);
            stack.push_back(stack.back());
            if (tag == "title" && !document)
            {
                // A title outside a document's head is an ordinary hidden element.
                capture.clear();
                // Undoes the two pushes above so that both lists match again. Control then falls
                // through to the ordinary element code, which makes its own pushes.
                stack.pop_back();
                openTags.pop_back();
            }
            else
                return;
        }
        if (tag == "link")
        {
            if (document)
                LoadLink(attributes);
            return;
        }
        Element* element;
        if (tag == "body" && document)
            element = document;
        else
            element = CreateElement(tag);
        ElementData& d = element->Data();
        d.trusted = trusted;
        int position = 0;
        ZEL::Core::String key;
        ZEL::Core::Variant* value;
        // Handlers wait until the element is in the tree, because AttachHandler asks it for its
        // owner document. By then all its attributes are set too.
        std::vector<std::pair<std::string, std::string>> handlers;
        while (attributes.Iterate(position, key, value))
        {
            ZEL::Core::String text;
            value->GetInto(text);
            const std::string name = Lower(RepairUtf8(key.CString()));
            if (!IsName(name))
                continue;
            // Repair comes before decoding, so entities are looked for in valid UTF-8 and their
            // results are added as valid UTF-8.
            const std::string v = DecodeEntities(RepairUtf8(text.CString()));
            if (name.size() > 2 && name.compare(0, 2, "on") == 0)
            {
                if (trusted)
                    handlers.emplace_back(name.substr(2), v);
                continue;   // code from code-built markup is dropped
            }
            element->SetAttribute(name.c_str(), v.c_str());
        }
        if (element != document)
        {
            Element* parent = stack.back();
            // The stack itself keeps growing past the limit so that end tags still match. Only the
            // attachment point is held at stack[MAX_TREE_DEPTH], which turns deeper elements into
            // siblings there.
            if ((int)stack.size() > MAX_TREE_DEPTH)
            {
                parent = stack[MAX_TREE_DEPTH];
                if (!depthWarned)
                {
                    Log(LT_WARNING, "Markup of %s nests deeper than %d elements: the rest is attached flat.",
                        source.c_str(), MAX_TREE_DEPTH);
                    depthWarned = true;
                }
            }
            parent->AppendChild(element);
            // Gives up the reference from creation, leaving the element to its parent.
            element->RemoveReference();
        }
        for (const auto& h : handlers)
            AttachHandler(element, h.first, h.second);
        if (IsVoidTag(tag))
            return;
        stack.push_back(element);
        openTags.push_back(tag);
    }

    void HandleElementEnd(const ZEL::Core::String& rawName) override
    {
        const std::string tag = Lower(RepairUtf8(rawName.CString()));
        if (tag == END_MARK || !IsName(tag))
            return;
        if (skipping > 0)
        {
            --skipping;
            return;
        }
        // An end tag closes the innermost open element of its name; a stray one is ignored.
        for (size_t i = openTags.size(); i-- > 0;)
            if (openTags[i] == tag)
            {
                // Has to happen before the entries are removed, while the captured text is still
                // pending.
                if (tag == capture)
                    FinishCapture();
                openTags.resize(i);
                stack.resize(i + 1);
                return;
            }
    }

    void HandleData(const ZEL::Core::String& data) override
    {
        if (skipping > 0)
            return;
        if (!capture.empty())
        {
            // Collected raw because scripts and style sheets must not have entities decoded.
            // FinishCapture does that for titles alone.
            captured += data.CString();
            return;
        }
        const std::string text = DecodeEntities(RepairUtf8(data.CString()));
        if (text.empty())
            return;
        Element* parent = stack.back();
        if ((int)stack.size() > MAX_TREE_DEPTH)
            parent = stack[MAX_TREE_DEPTH];
        // Drops the line breaks between top-level tags of a document. Elsewhere blank text is
        // kept, since a space between two inline elements is visible.
        if (parent == root && document && Trim(text).empty())
            return;
        // Adjacent data (split by a comment or CDATA) joins one text node.
        Element* last = parent->GetLastChild();
        // The lastText test limits joining to a node this builder made, so text that was already
        // in the parent is left alone.
        if (last && last->IsTextNode() && lastText == last)
        {
            last->Data().text += text;
            return;
        }
        Element* node = CreateTextNode(text);
        parent->AppendChild(node);
        node->RemoveReference();
        lastText = node;
    }

    // To be called once, after the last Parse. A title, style or script still open at the end of
    // the markup takes effect here. Scripts run only now, in document order, when the whole tree
    // exists for them to use.
    void Finish()
    {
        if (!capture.empty())
            FinishCapture();
        if (document && !scripts.empty() && GetScriptHost())
            for (const std::string& code : scripts)
                GetScriptHost()->RunDocumentScript(document, code.c_str(), source.c_str());
    }

private:
    void FinishCapture()
    {
        if (capture == "title" && document)
            document->SetTitle(Trim(DecodeEntities(RepairUtf8(captured))).c_str());
        else if (capture == "style" && document)
        {
            document->Data().doc->sheet.Parse(RepairUtf8(captured), source);
            // Dropped whenever the sheet gains rules, so that no combination made without them
            // stays in use.
            document->Data().doc->combined.reset();
        }
        else if (capture == "script" && document)
            scripts.push_back(RepairUtf8(captured));
        capture.clear();
        captured.clear();
    }

    void LoadLink(const ZEL::Core::Dictionary& attributes)
    {
        ZEL::Core::String type, href;
        if (ZEL::Core::Variant* v = attributes.Get("type"))
            v->GetInto(type);
        if (ZEL::Core::Variant* v = attributes.Get("href"))
            v->GetInto(href);
        if (Lower(type.CString()) != "text/rcss" || href.Empty())
            return;
        std::string path = href.CString();
        const size_t slash = source.rfind('/');
        // A relative path starts from the folder of the markup's source: "base.rcss" linked from
        // "ui/main.rml" becomes "ui/base.rcss". Paths that begin with a slash stay as written.
        if (!path.empty() && path[0] != '/' && slash != std::string::npos)
            path = source.substr(0, slash + 1) + path;
        std::string text;
        // An unreadable sheet is skipped and the document goes on loading without it.
        if (!ReadFileCapped(path, MAX_DOCUMENT_BYTES, "Style sheet", text))
            return;
        document->Data().doc->sheet.Parse(RepairUtf8(text), path);
        document->Data().doc->combined.reset();
    }

    void AttachHandler(Element* element, const std::string& type, const std::string& code)
    {
        ScriptHost* host = GetScriptHost();
        if (!host)
            return;
        ElementDocument* owner = element->GetOwnerDocument();
        EventListener* listener = host->CreateInlineListener(owner, element, type.c_str(), code.c_str());
        if (!listener)
            return;
        element->AddEventListener(type.c_str(), listener, false);
        auto& listeners = element->Data().listeners;
        // The flag goes on the entry just added. The check on the last entry keeps it off another
        // listener if this one was not appended there.
        if (!listeners.empty() && listeners.back().listener == listener)
            listeners.back().owned = true;
    }

    Element* root;
    ElementDocument* document;
    bool trusted;
    // Names the markup in warnings and script runs, and is the base for relative links.
    std::string source;
    std::vector<Element*> stack;
    std::vector<std::string> openTags;
    std::string capture, captured;
    int captureTarget = 0;
    int skipping = 0;
    bool depthWarned = false;
    // Only compared with a parent's last child, never followed.
    Element* lastText = nullptr;
    std::vector<std::string> scripts;
};
}

void ParseRmlInto(Element* parent, const std::string& rml, bool allowCode, bool documentLoad,
                  const std::string& source)
{
    std::string text = rml;
    text += "<";
    text += END_MARK;
    text += "/>";
    ZEL::Core::StreamMemory* stream =
        new ZEL::Core::StreamMemory(text.data(), (unsigned int)text.size());
    RmlBuilder builder(parent, allowCode, documentLoad, source);
    // The reader stops where its first top-level element ends; fragments have several.
    unsigned int position = stream->Tell();
    // Each round parses one top-level element and continues where the last one stopped. The loop
    // ends at the end of the stream or when a round consumes nothing, which would otherwise repeat
    // for ever.
    for (int round = 0; round < 1000000; ++round)
    {
        builder.Parse(stream);
        const unsigned int now = stream->Tell();
        if (now >= stream->Length() || now <= position)
            break;
        position = now;
    }
    // Comes after all rounds, because a script must see the siblings that later rounds add.
    builder.Finish();
    stream->RemoveReference();
}
}
}
