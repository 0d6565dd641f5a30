// Controls: buttons, text and password fields, checkboxes, ranges, selects, data grids.
#include "ui/Controls.h"

#include "Font.h"
#include "Internal.h"

#include "ZEL/Core/DataSource.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>

namespace ui
{
using namespace detail;

namespace controls
{
namespace
{
// Created at first use, so a formatter that is itself a global object can register before main
// whatever the order of initialisation. The map does not own the formatters.
std::map<std::string, DataFormatter*>& Formatters()
{
    static std::map<std::string, DataFormatter*> formatters;
    return formatters;
}

// The creation reference is dropped once the parent holds the child, so the result is borrowed and
// lives as long as the parent keeps it. The generated flag tells control parts from content that
// came from markup.
Element* MakeGenerated(Element* parent, const char* tag)
{
    Element* e = CreateElement(tag);
    e->Data().generated = true;
    parent->AppendChild(e);
    e->RemoveReference();
    return e;
}

Element* MakeGeneratedText(Element* parent, const std::string& text)
{
    Element* t = CreateTextNode(text);
    t->Data().generated = true;
    parent->AppendChild(t);
    t->RemoveReference();
    return t;
}

// An element counts as inside itself, and a null element is inside nothing.
bool Inside(const Element* e, const Element* ancestor)
{
    for (; e; e = e->GetParentNode())
        if (e == ancestor)
            return true;
    return false;
}

// Counts characters rather than bytes: an accented letter stored in two bytes counts once. Length
// limits and password bullets depend on this.
size_t CodePoints(const std::string& text)
{
    size_t n = 0, i = 0;
    unsigned int c;
    while (NextCodePoint(text, i, c))
        ++n;
    return n;
}

// Byte index of the code point before / after index.
size_t PreviousIndex(const std::string& text, size_t index)
{
    if (index == 0)
        return 0;
    // Steps back over UTF-8 continuation bytes, which have the form 10xxxxxx. In the letter a
    // followed by a euro sign (bytes 61 E2 82 AC), index 4 passes 3 and 2 and stops at 1.
    --index;
    while (index > 0 && ((unsigned char)text[index] & 0xC0) == 0x80)
        --index;
    return index;
}

size_t NextIndex(const std::string& text, size_t index)
{
    if (index >= text.size())
        return text.size();
    unsigned int c;
    NextCodePoint(text, index, c);
    return index;
}

// Bytes of multi-byte characters count as word characters, so a word with accented letters is not
// split. The cast matters, as isalnum is undefined for negative values.
bool IsWordChar(char c)
{
    return isalnum((unsigned char)c) || c == '_' || (unsigned char)c >= 0x80;
}

// Turns Return, keypad Enter and Space into a click on an enabled button. The event must be aimed
// at the button itself, so a key pressed in a focused child does not set it off.
class ButtonElement : public Element
{
public:
    explicit ButtonElement(const String& tag) : Element(tag) {}
    void ProcessDefaultAction(Event& event) override
    {
        if (event.GetCurrentElement() != this || event.GetTargetElement() != this || event.GetType() != "keydown")
            return;
        const int key = event.GetParameter<int>("key_identifier", 0);
        if ((key == KI_RETURN || key == KI_NUMPADENTER || key == KI_SPACE) && !HasAttribute("disabled"))
            Click();
    }
};

// One class for text, password, checkbox and range inputs. Handlers edit value, and Changed then
// passes it on to the attribute, the display parts and a change event. The text or thumb children
// exist only after the first OnUpdate.
class InputElement : public Element
{
public:
    explicit InputElement(const String& tag) : Element(tag) { Data().wantsUpdate = true; }

    std::string Type() const { return Lower(GetAttribute("type", "text").CString()); }
    // Anything but a checkbox or a range is edited as text, including password fields and unknown
    // types.
    bool IsText() const
    {
        const std::string t = Type();
        return t != "checkbox" && t != "range";
    }
    bool IsFocusable() const override { return !HasAttribute("disabled"); }

    // The working copy of the value attribute, filled at the first update. User edits change this
    // first and the attribute after it.
    std::string value;
    // A byte index into value, not a character count. Key moves it with PreviousIndex and
    // NextIndex, which step over whole characters.
    size_t caret = 0;
    // Elapsed time of the last key or text input. DrawImmediateParts counts the caret's blinking
    // from here.
    float lastEdit = 0;
    float scrollX = 0;   // how far the text is moved left to keep the caret in view
    // False until the first update. Before that Refresh does nothing, and GetValue reads the
    // attribute instead of value.
    bool built = false;
    // A range has a thumb and no text, the other types the reverse. The choice is made once in
    // OnUpdate, so a later change of type does not exchange the children.
    Element* text = nullptr;
    Element* thumb = nullptr;

    void OnAttributeChange(const String& name) override
    {
        if (name == "value")
        {
            value = GetAttribute("value").CString();
            // The new value may be shorter than the old one, and a caret beyond its end would make
            // the next insert fail.
            caret = std::min(caret, value.size());
            Refresh();
        }
        else if (name == "checked" || name == "type" || name == "min" || name == "max")
            Refresh();
    }

    void OnUpdate() override
    {
        // The parts are made at the first update rather than in the constructor, because the type
        // attribute that decides between them is not set yet at construction.
        if (!built)
        {
            built = true;
            value = GetAttribute("value").CString();
            caret = value.size();
            const std::string t = Type();
            if (t == "range")
            {
                MakeGenerated(this, "rangetrack");
                thumb = MakeGenerated(this, "rangethumb");
            }
            else
                text = MakeGeneratedText(this, "");
            Refresh();
        }
    }

    // The text to show, which is not always the value: a password gives one bullet per character,
    // a checkbox a tick or nothing.
    std::string Display() const
    {
        const std::string t = Type();
        if (t == "password")
        {
            std::string bullets;
            for (size_t i = CodePoints(value); i > 0; --i)
                AppendUtf8(bullets, 0x2022);
            return bullets;
        }
        if (t == "checkbox")
            return HasAttribute("checked") ? "\xE2\x9C\x93" : "";
        return value;
    }

    float Min() const { return (float)atof(GetAttribute("min", "0").CString()); }
    float Max() const { return (float)atof(GetAttribute("max", "100").CString()); }
    float Step() const
    {
        const float step = (float)atof(GetAttribute("step", "1").CString());
        // A zero, negative or unreadable step becomes 1, which also keeps SetRangeFromX from
        // dividing by zero.
        return step > 0 ? step : 1;
    }

    void Refresh()
    {
        if (!built)
            return;
        if (text)
        {
            text->Data().text = Display();
            MarkLayoutDirty(this);
        }
        if (thumb)
        {
            const float lo = Min(), hi = Max();
            float v = (float)atof(value.c_str());
            // If max is below min, this yields min, and the fraction below is then 0 instead of a
            // division by zero or a negative number.
            v = std::max(lo, std::min(hi, v));
            const float fraction = hi > lo ? (v - lo) / (hi - lo) : 0;
            // The thumb (8 px wide) travels the track whatever its laid-out width.
            char left[64], margin[64];
            // A value of 50 in 0 to 200 gives left 25% and a margin of -2px. On a track of 108
            // pixels that is 27 - 2 = 25, a quarter of the 100 pixels the thumb can travel.
            snprintf(left, sizeof left, "%g%%", fraction * 100);
            snprintf(margin, sizeof margin, "%gpx", -fraction * 8);
            thumb->SetProperty("left", left);
            thumb->SetProperty("margin-left", margin);
        }
    }

    // The attribute and the display are updated before the event goes out, so a handler that reads
    // the control sees the new value.
    void Changed()
    {
        SetAttributeQuietly();
        Refresh();
        Dictionary parameters;
        parameters.Set("value", MakeVariant(String(value.c_str())));
        DispatchEvent("change", parameters, false);
    }

    void SetAttributeQuietly()
    {
        // Writes the map directly, so OnAttributeChange does not run for an edit that came from
        // the control itself.
        Data().attributes["value"] = value;
        MarkLayoutDirty(this);
    }

    // Inserts text at the caret without control characters, so line breaks in pasted text
    // disappear. Sends a change event only if something was left to insert.
    void Insert(const std::string& data)
    {
        // Counted in characters, with a negative limit meaning none. With maxlength 5 and the
        // value abc, inserting xyz adds xy and drops the rest.
        const long limit = atol(GetAttribute("maxlength", "-1").CString());
        std::string insert;
        size_t count = CodePoints(value);
        size_t i = 0;
        unsigned int c;
        while (NextCodePoint(data, i, c))
        {
            if (c < 32 || c == 127)
                continue;
            if (limit >= 0 && (long)count >= limit)
                break;
            AppendUtf8(insert, c);
            ++count;
        }
        if (insert.empty())
            return;
        value.insert(caret, insert);
        caret += insert.size();
        Changed();
    }

    // Skips separators first, then the word before them. In "foo, bar" the caret goes from 8 to 5,
    // and from 5 past the space and comma to 0.
    size_t WordLeft(size_t i) const
    {
        while (i > 0 && !IsWordChar(value[i - 1]))
            i = PreviousIndex(value, i);
        while (i > 0 && IsWordChar(value[i - 1]))
            i = PreviousIndex(value, i);
        return i;
    }

    // The mirror of WordLeft, stopping at the end of a word: in "foo, bar" from 0 to 3, then from
    // 3 to 8.
    size_t WordRight(size_t i) const
    {
        while (i < value.size() && !IsWordChar(value[i]))
            i = NextIndex(value, i);
        while (i < value.size() && IsWordChar(value[i]))
            i = NextIndex(value, i);
        return i;
    }

    // Moves the caret or deletes, by whole words with ctrl. A change event is sent only when bytes
    // were removed.
    void Key(int key, bool ctrl)
    {
        switch (key)
        {
        case KI_LEFT:
            caret = ctrl ? WordLeft(caret) : PreviousIndex(value, caret);
            break;
        case KI_RIGHT:
            caret = ctrl ? WordRight(caret) : NextIndex(value, caret);
            break;
        case KI_HOME:
            caret = 0;
            break;
        case KI_END:
            caret = value.size();
            break;
        case KI_BACK:
            if (caret > 0)
            {
                const size_t from = ctrl ? WordLeft(caret) : PreviousIndex(value, caret);
                value.erase(from, caret - from);
                caret = from;
                Changed();
            }
            break;
        case KI_DELETE:
            if (caret < value.size())
            {
                const size_t to = ctrl ? WordRight(caret) : NextIndex(value, caret);
                value.erase(caret, to - caret);
                Changed();
            }
            break;
        // Other keys leave the method here, so they cause no new layout.
        default:
            return;
        }
        // Even a plain caret move needs a layout, because OnLayout is what scrolls the text to
        // keep the caret in view.
        MarkLayoutDirty(this);
    }

    // The caret's byte index nearest to a window x.
    size_t IndexAt(float x)
    {
        // With no laid-out text, the caret goes to the end of the value.
        if (!text || text->Data().runs.empty() || !text->Data().style.font)
            return value.size();
        const TextRun& run = text->Data().runs.front();
        FontHandle* font = text->Data().style.font;
        // Starts with the position before the first character and keeps the nearest. With
        // characters 10 wide, a run at 100 and x at 117, the distances are 17, 7, 3 and so on,
        // giving index 2. A tie keeps the earlier position.
        size_t best = 0, i = 0;
        float bestDistance = std::fabs(x - run.x);
        while (i < value.size())
        {
            i = NextIndex(value, i);
            const float w = font->GetStringWidth(DisplayPrefix(i));
            const float distance = std::fabs(x - (run.x + w));
            if (distance < bestDistance)
            {
                best = i;
                bestDistance = distance;
            }
        }
        return best;
    }

    // The displayed text up to a byte index of value. Caret positions must be measured with this,
    // since password bullets differ in width and byte length from the characters they hide.
    std::string DisplayPrefix(size_t index) const
    {
        if (Type() != "password")
            return value.substr(0, index);
        std::string bullets;
        for (size_t n = CodePoints(value.substr(0, index)); n > 0; --n)
            AppendUtf8(bullets, 0x2022);
        return bullets;
    }

    void SetRangeFromX(float x)
    {
        const Rect c = Data().box.Content();
        // The thumb is 8 pixels wide, so its centre travels the width less 8, starting 4 pixels
        // in. The lower bound of 1 avoids dividing by zero in a very narrow control.
        const float usable = std::max(1.0f, c.width - 8);
        float fraction = (x - c.x - 4) / usable;
        fraction = std::max(0.0f, std::min(1.0f, fraction));
        const float lo = Min(), hi = Max(), step = Step();
        float v = lo + fraction * (hi - lo);
        // Steps are counted from the minimum, not from zero. With 0 to 100 in steps of 10, a
        // content box at 100 that is 108 wide and x 141, the fraction is 0.37 and the value 40.
        v = lo + std::round((v - lo) / step) * step;
        // Rounding can pass the maximum: with 0 to 10 in steps of 4, the right end rounds to 12
        // and is brought back to 10.
        v = std::max(lo, std::min(hi, v));
        char buffer[64];
        snprintf(buffer, sizeof buffer, "%g", v);
        // Compared as text, so dragging within one step sends no further change events.
        if (value != buffer)
        {
            value = buffer;
            Changed();
        }
    }

    // The target is not compared, so events that bubble up from the generated children, such as a
    // press on the thumb, are handled as well.
    void ProcessDefaultAction(Event& event) override
    {
        if (event.GetCurrentElement() != this || HasAttribute("disabled"))
            return;
        const std::string t = Type();
        const String& type = event.GetType();
        if (t == "checkbox")
        {
            if (type == "click" || (type == "keydown" && event.GetParameter<int>("key_identifier", 0) == KI_SPACE))
            {
                // The presence of the attribute is the checkbox's whole state; value plays no
                // part. It is switched before the change event, which reports "on" or an empty
                // string.
                if (HasAttribute("checked"))
                    RemoveAttribute("checked");
                else
                    SetAttribute("checked", "");
                Dictionary parameters;
                parameters.Set("value", MakeVariant(String(HasAttribute("checked") ? "on" : "")));
                DispatchEvent("change", parameters, false);
            }
            return;
        }
        if (t == "range")
        {
            if (type == "mousedown" || type == "drag")
                SetRangeFromX((float)event.GetParameter<int>("mouse_x", 0));
            else if (type == "keydown")
            {
                const int key = event.GetParameter<int>("key_identifier", 0);
                if (key == KI_LEFT || key == KI_RIGHT)
                {
                    float v = (float)atof(value.c_str()) + (key == KI_LEFT ? -Step() : Step());
                    v = std::max(Min(), std::min(Max(), v));
                    char buffer[64];
                    snprintf(buffer, sizeof buffer, "%g", v);
                    value = buffer;
                    Changed();
                }
            }
            return;
        }
        if (type == "keydown")
        {
            const int key = event.GetParameter<int>("key_identifier", 0);
            Key(key, event.GetParameter<int>("ctrl_key", 0) != 0);
            lastEdit = GetSystemInterface() ? GetSystemInterface()->GetElapsedTime() : 0;
        }
        else if (type == "textinput")
        {
            String data;
            if (Variant* v = event.GetParameters()->Get("data"))
                v->GetInto(data);
            Insert(data.CString());
            lastEdit = GetSystemInterface() ? GetSystemInterface()->GetElapsedTime() : 0;
        }
        else if (type == "mousedown")
        {
            // IndexAt measures against the laid-out run, which has to be current before the
            // pointer can be matched to a character.
            EnsureLayout(this);
            caret = IndexAt((float)event.GetParameter<int>("mouse_x", 0));
            MarkLayoutDirty(this);
        }
    }

    // Keeps the caret inside the field: the text moves left when the caret passes the right
    // edge and back when it comes near the left one.
    void OnLayout() override
    {
        // Nothing to scroll: other types, or no text laid out yet.
        if (!IsText() || !text || text->Data().runs.empty() || !text->Data().style.font)
        {
            scrollX = 0;
            return;
        }
        const Rect content = Data().box.Content();
        TextRun& run = text->Data().runs.front();
        const float caretX = text->Data().style.font->GetStringWidth(DisplayPrefix(caret));
        // With a content width of 100 and the caret at 130, scrollX becomes 31 and the caret
        // appears at 99, the last pixel inside the field.
        if (caretX - scrollX > content.width - 1)
            scrollX = caretX - content.width + 1;
        if (caretX - scrollX < 0)
            scrollX = caretX;
        // Limits the shift to what the text needs, so that after a deletion it moves back to the
        // right instead of leaving a gap at the end.
        scrollX = std::max(0.0f, std::min(scrollX, std::max(0.0f, run.width - content.width + 1)));
        // Moves the runs in place, so it relies on layout having just positioned them. A second
        // call on the same runs would shift them twice.
        for (TextRun& r : text->Data().runs)
            r.x -= scrollX;
    }

    // Caret rectangle in window pixels; false when there is none to draw.
    bool CaretRect(Rect& r)
    {
        if (!IsText() || !text || !text->Data().style.font)
            return false;
        FontHandle* font = text->Data().style.font;
        const Rect content = Data().box.Content();
        float x = content.x;
        // An empty field has no run to take a position from, so the caret is placed where the
        // first line of text would start.
        float baseline = content.y + font->GetAscent();
        if (!text->Data().runs.empty())
        {
            x = text->Data().runs.front().x;
            baseline = text->Data().runs.front().baseline;
        }
        x += font->GetStringWidth(DisplayPrefix(caret));
        // One pixel wide, on a whole pixel, and as tall as the font. The run's x already includes
        // scrollX from OnLayout; the vertical scroll offset is added here.
        r = Rect{std::round(x), baseline - font->GetAscent() + Data().scrollShift, 1,
                 font->GetAscent() + font->GetDescent()};
        return true;
    }
};

// A drop-down made of a box showing the chosen option and a list holding the options. Build makes
// the parts once, on first need from any method. Selection is an index into Options, and Select is
// the way to change it with the box and the event kept in step.
class SelectElement : public Element
{
public:
    explicit SelectElement(const String& tag) : Element(tag) { Data().wantsUpdate = true; }
    bool IsFocusable() const override { return !HasAttribute("disabled"); }

    Element* valueBox = nullptr;
    Element* list = nullptr;
    // Minus one means that nothing is selected.
    int selection = -1;
    bool open = false;

    void Build()
    {
        // list doubles as the built flag. It is set before ShowSelection runs below, so the Build
        // call inside Options returns at once instead of recursing.
        if (list)
            return;
        valueBox = MakeGenerated(this, "selectvalue");
        list = MakeGenerated(this, "selectbox");
        list->SetProperty("display", "none");
        // Options move into the list.
        std::vector<Element*> options;
        // Collected first and moved afterwards, since AppendChild takes the option out of the very
        // list being walked.
        for (Element* child : Data().children)
            if (child->Data().tagName == "option")
                options.push_back(child);
        for (Element* option : options)
            list->AppendChild(option);
        // If several options are marked as selected, the last one wins; if none is, the first
        // option is taken.
        for (size_t i = 0; i < options.size(); ++i)
            if (options[i]->HasAttribute("selected"))
                selection = (int)i;
        if (selection < 0 && !options.empty())
            selection = 0;
        ShowSelection();
    }

    void OnUpdate() override { Build(); }

    // Gathered anew on each call, so added and removed options are seen. The pointers are borrowed
    // and should not be kept.
    std::vector<Element*> Options()
    {
        Build();
        std::vector<Element*> options;
        for (Element* child : list->Data().children)
            if (child->Data().tagName == "option")
                options.push_back(child);
        return options;
    }

    void ShowSelection()
    {
        std::vector<Element*> options = Options();
        // The box gets a copy of the option's markup, or becomes empty when the selection is out
        // of range.
        valueBox->SetInnerRML(selection >= 0 && selection < (int)options.size() ? options[selection]->GetInnerRML()
                                                                                 : String());
    }

    void SetOpen(bool show)
    {
        Build();
        if (open == show)
            return;
        open = show;
        list->SetProperty("display", show ? "block" : "none");
    }

    // An index of -1 clears the selection. Choosing the current option again or an index out of
    // range does nothing and sends no event. Calls from code pass notify as false; user actions
    // pass true.
    void Select(int index, bool notify)
    {
        std::vector<Element*> options = Options();
        if (index < -1 || index >= (int)options.size() || index == selection)
            return;
        selection = index;
        ShowSelection();
        if (notify)
        {
            Dictionary parameters;
            parameters.Set("value", MakeVariant(Value()));
            DispatchEvent("change", parameters, false);
        }
    }

    String Value()
    {
        std::vector<Element*> options = Options();
        return selection >= 0 && selection < (int)options.size() ? options[selection]->GetAttribute("value")
                                                                 : String();
    }

    void ProcessDefaultAction(Event& event) override
    {
        if (event.GetCurrentElement() != this || HasAttribute("disabled"))
            return;
        // An event may arrive before the first update, when the parts do not exist yet.
        Build();
        const String& type = event.GetType();
        Element* target = event.GetTargetElement();
        if (type == "click")
        {
            if (Inside(target, list))
            {
                std::vector<Element*> options = Options();
                for (size_t i = 0; i < options.size(); ++i)
                    if (Inside(target, options[i]))
                    {
                        // Closed before the selection changes, so a change handler finds the list
                        // already shut.
                        SetOpen(false);
                        Select((int)i, true);
                        return;
                    }
                // A click in the list but on no option, on its padding for example, leaves it
                // open.
                return;
            }
            SetOpen(!open);
        }
        else if (type == "blur")
            SetOpen(false);
        else if (type == "keydown")
        {
            const int key = event.GetParameter<int>("key_identifier", 0);
            // Up stops at the first option, where Select would otherwise accept -1. Down needs no
            // such check, because Select refuses an index past the end.
            if (key == KI_UP && selection > 0)
                Select(selection - 1, true);
            else if (key == KI_DOWN)
                Select(selection + 1, true);
            else if (key == KI_RETURN || key == KI_ESCAPE)
                SetOpen(false);
        }
    }
};

// Shows a table of a data source as rows of cells. Listener calls only set dirty, and OnUpdate
// then looks up the source if needed and rebuilds once, however many changes came in between.
class DataGridElement : public Element, public ZEL::Core::DataSourceListener
{
public:
    explicit DataGridElement(const String& tag) : Element(tag) { Data().wantsUpdate = true; }
    ~DataGridElement() override
    {
        // The source must not keep a pointer to a grid that is gone.
        if (source)
            source->DetachListener(this);
    }

    struct Column
    {
        // The data fields this column reads. A formatter gets the values of all of them; without
        // one the first value is shown.
        std::vector<String> fields;
        String formatter;
        std::string width;
        String header;
    };

    // Borrowed, and null while unresolved. OnDataSourceDestroy clears it, so it does not outlive
    // the source.
    ZEL::Core::DataSource* source = nullptr;
    String table;
    std::string sourceName;
    bool warned = false;
    bool capWarned = false;
    bool dirty = true;
    bool built = false;
    std::vector<Column> columns;
    Element* header = nullptr;
    Element* body = nullptr;
    std::vector<std::vector<std::string>> cellMarkup;   // per built row, each cell's markup

    void OnAttributeChange(const String& name) override
    {
        if (name == "source")
        {
            // Detaches from the old source at once; the new name is looked up at the next update.
            // Setting dirty makes the old rows go even if that lookup fails.
            if (source)
                source->DetachListener(this);
            source = nullptr;
            warned = false;
            dirty = true;
        }
    }

    void Resolve()
    {
        const std::string name = GetAttribute("source").CString();
        const size_t dot = name.find('.');
        // The name needs exactly one dot: "stats.players" is table players of source stats, while
        // "stats" and "a.b.c" count as not found.
        if (dot != std::string::npos && name.find('.', dot + 1) == std::string::npos)
            if (ZEL::Core::DataSource* found = ZEL::Core::DataSource::GetDataSource(name.substr(0, dot).c_str()))
            {
                source = found;
                table = name.substr(dot + 1).c_str();
                source->AttachListener(this);
                dirty = true;
                return;
            }
        // Warns once per source name. The lookup runs again at each update, so the log would
        // otherwise fill up.
        if (!warned)
        {
            Log(LT_WARNING, "Data grid source '%s' not found; it is looked for again at each update.", name.c_str());
            warned = true;
        }
    }

    // Runs once, at the first update. Columns declared or altered later are not picked up.
    void Build()
    {
        built = true;
        for (Element* child : Data().children)
        {
            if (child->Data().tagName != "col")
                continue;
            Column column;
            std::vector<String> fields;
            const std::string list = child->GetAttribute("fields").CString();
            size_t start = 0;
            for (;;)
            {
                // Splits at commas, trims the pieces and drops empty ones: "name, ,score" gives
                // name and score.
                const size_t comma = list.find(',', start);
                const std::string field = Trim(list.substr(start, comma == std::string::npos ? std::string::npos
                                                                                             : comma - start));
                if (!field.empty())
                    column.fields.push_back(field.c_str());
                if (comma == std::string::npos)
                    break;
                start = comma + 1;
            }
            column.formatter = child->GetAttribute("formatter");
            column.width = child->GetAttribute("width").CString();
            column.header = child->GetInnerRML();
            columns.push_back(column);
            // The heading shows in the header row, not where the column was declared.
            child->SetProperty("display", "none");
        }
        // Made after the loop, since adding children to the grid would disturb the iteration over
        // them.
        header = MakeGenerated(this, "datagridheader");
        for (const Column& column : columns)
        {
            Element* cell = MakeGenerated(header, "datagridcolumn");
            if (!column.width.empty())
                cell->SetProperty("width", column.width.c_str());
            cell->SetInnerRML(column.header);
        }
        body = MakeGenerated(this, "datagridbody");
    }

    // Rows and cells are kept from the last build: only a cell whose markup changed is set
    // again, so a refresh that moves a few numbers restyles a few cells. A cell's old content
    // moves to a cell of its column that now shows the same markup (rows that changed places)
    // instead of being parsed again.
    void Rebuild()
    {
        // Cleared first, so a change reported while rows are being read leads to another rebuild
        // at the next update.
        dirty = false;
        // Without a source there are no rows, and the loop below removes the ones on show.
        int rows = source ? source->GetNumRows(table) : 0;
        if (rows > MAX_GRID_ROWS)
        {
            if (!capWarned)
                Log(LT_WARNING, "Data grid %s shows the first %d of %d rows.", sourceName.c_str(), MAX_GRID_ROWS, rows);
            capWarned = true;
            rows = MAX_GRID_ROWS;
        }
        rows = std::max(rows, 0);
        // Rows are taken from the end, so each remaining row keeps the index attribute it got when
        // it was made.
        while (body->GetNumChildren() > rows)
            body->RemoveChild(body->GetLastChild());
        cellMarkup.resize(static_cast<size_t>(body->GetNumChildren()));
        // The fields of all columns in one list, so each row is read with a single call.
        std::vector<String> fields;
        for (const Column& column : columns)
            fields.insert(fields.end(), column.fields.begin(), column.fields.end());
        std::vector<std::vector<std::string>> fresh;   // per row, each cell's new markup
        std::vector<std::vector<Element*>> cells;
        for (int i = 0; i < rows && source; ++i)
        {
            std::vector<String> values;
            source->GetRow(values, table, i, fields);
            // A source may return fewer values than asked for. Padding with empty strings keeps
            // the slices below within range.
            values.resize(fields.size());
            Element* row = body->GetChild(i);
            if (!row)
            {
                row = MakeGenerated(body, "datagridrow");
                char index[32];
                snprintf(index, sizeof index, "%d", i);
                row->Data().attributes["index"] = index;
                cellMarkup.emplace_back();
            }
            std::vector<std::string>& markup = cellMarkup[static_cast<size_t>(i)];
            markup.resize(columns.size());
            fresh.emplace_back(columns.size());
            cells.emplace_back(columns.size());
            size_t at = 0;
            for (size_t c = 0; c < columns.size(); ++c)
            {
                const Column& column = columns[c];
                // at runs along the values: with columns of two and one fields, the first takes
                // values 0 and 1, the second value 2.
                std::vector<String> raw(values.begin() + (long)at, values.begin() + (long)(at + column.fields.size()));
                at += column.fields.size();
                String text;
                // Looked up at each rebuild, so no pointer to a formatter that has since been
                // destroyed is kept.
                DataFormatter* formatter = column.formatter.Empty() ? nullptr
                                                                     : DataFormatter::GetDataFormatter(column.formatter);
                if (formatter)
                    formatter->FormatData(text, raw);
                else if (!raw.empty())
                    text = raw.front();
                fresh.back()[c] = text.CString();
                Element* cell = row->GetChild(static_cast<int>(c));
                if (!cell)
                {
                    cell = MakeGenerated(row, "datagridcell");
                    if (!column.width.empty())
                        cell->SetProperty("width", column.width.c_str());
                    // Unlike any markup: a new cell is always set.
                    markup[c] = fresh.back()[c] + " ";
                }
                cells.back()[c] = cell;
            }
        }
        // Each column takes two passes: first the content of all changed cells is taken out, then
        // the cells are filled. When rows A and B swap, both contents must be in spare before
        // either is looked for.
        for (size_t c = 0; c < columns.size(); ++c)
        {
            // The content of each cell that changes, by the markup it was made from.
            std::multimap<std::string, std::vector<Element*>> spare;
            for (size_t i = 0; i < fresh.size(); ++i)
            {
                if (cellMarkup[i][c] == fresh[i][c])
                    continue;
                Element* cell = cells[i][c];
                std::vector<Element*> nodes;
                for (Element* child : cell->Data().children)
                    if (!child->Data().generated)
                        nodes.push_back(child);
                for (Element* node : nodes)
                {
                    // This reference keeps the node alive between leaving its old cell and joining
                    // a new one. It is dropped on reuse or, for leftovers, in the loop at the end.
                    node->AddReference();
                    cell->RemoveChild(node);
                }
                spare.emplace(cellMarkup[i][c], std::move(nodes));
            }
            for (size_t i = 0; i < fresh.size(); ++i)
            {
                if (cellMarkup[i][c] == fresh[i][c])
                    continue;
                Element* cell = cells[i][c];
                const auto found = spare.find(fresh[i][c]);
                if (found != spare.end())
                {
                    for (Element* node : found->second)
                    {
                        cell->AppendChild(node);
                        node->RemoveReference();
                    }
                    // Removed from spare, because a node can be in one cell only. A second cell
                    // with the same markup needs another entry or is parsed.
                    spare.erase(found);
                }
                else
                {
                    // Cell text is markup from code: styled, never run.
                    cell->SetInnerRML(fresh[i][c].c_str());
                }
                // Recorded only now, as the comparison and lookup above need the old markup.
                cellMarkup[i][c] = fresh[i][c];
            }
            for (auto& entry : spare)
                for (Element* node : entry.second)
                    node->RemoveReference();
        }
    }

    // The order matters: Build creates the body that Rebuild fills, and a source found by Resolve
    // sets dirty, so its rows appear in the same update.
    void OnUpdate() override
    {
        if (!built)
            Build();
        sourceName = GetAttribute("source").CString();
        if (!source)
            Resolve();
        if (dirty)
            Rebuild();
    }

    void OnDataSourceDestroy(ZEL::Core::DataSource* gone) override
    {
        // No detaching here, as the source is going away. The next update empties the grid and
        // looks for the name again.
        if (gone == source)
        {
            source = nullptr;
            dirty = true;
        }
    }
    // The table is not compared, so a change in another table of the same source also causes a
    // rebuild. Cells whose markup is the same are then left alone.
    void OnRowAdd(ZEL::Core::DataSource*, const String&, int, int) override { dirty = true; }
    void OnRowRemove(ZEL::Core::DataSource*, const String&, int, int) override { dirty = true; }
    void OnRowChange(ZEL::Core::DataSource*, const String&) override { dirty = true; }
    void OnRowChange(ZEL::Core::DataSource*, const String&, int, int) override { dirty = true; }

    void ProcessDefaultAction(Event& event) override
    {
        if (event.GetCurrentElement() != this)
            return;
        const bool click = event.GetType() == "click", activate = event.GetType() == "dblclick";
        if (!click && !activate)
            return;
        // Walks up from the clicked element to a row directly in this grid's body. Clicks on the
        // header find none and send nothing, and rows of a grid nested in a cell are passed over.
        for (Element* e = event.GetTargetElement(); e && e != this; e = e->GetParentNode())
            if (e->Data().tagName == "datagridrow" && e->GetParentNode() == body)
            {
                Dictionary parameters;
                parameters.Set("index", MakeVariant(atoi(e->GetAttribute("index").CString())));
                DispatchEvent(click ? "rowselect" : "rowactivate", parameters, false);
                return;
            }
    }
};

template <typename T> Element* Make(const String& tag)
{
    return new T(tag);
}
}

DataFormatter::DataFormatter(const String& formatterName) : name(formatterName)
{
    // A formatter registered under a name already in use takes its place.
    Formatters()[name.CString()] = this;
}

DataFormatter::~DataFormatter()
{
    auto found = Formatters().find(name.CString());
    // Removes the entry only if it is still this formatter's own; a later one of the same name
    // keeps its place.
    if (found != Formatters().end() && found->second == this)
        Formatters().erase(found);
}

DataFormatter* DataFormatter::GetDataFormatter(const String& name)
{
    auto found = Formatters().find(name.CString());
    return found == Formatters().end() ? nullptr : found->second;
}

// Needs the core library to be initialised first and returns false otherwise. Registers the tags
// from which markup and CreateElement make these controls.
bool Initialise()
{
    if (!IsInitialised())
        return false;
    RegisterElementInstancer("button", Make<ButtonElement>);
    RegisterElementInstancer("input", Make<InputElement>);
    RegisterElementInstancer("select", Make<SelectElement>);
    RegisterElementInstancer("datagrid", Make<DataGridElement>);
    return true;
}

String GetValue(Element* control)
{
    if (auto* input = dynamic_cast<InputElement*>(control))
    {
        if (input->Type() == "checkbox")
            return input->HasAttribute("checked") ? "on" : "";
        // Before the first update value has not been filled yet, so the attribute is read instead.
        return input->built ? String(input->value.c_str()) : input->GetAttribute("value");
    }
    if (auto* select = dynamic_cast<SelectElement*>(control))
        return select->Value();
    return control ? control->GetAttribute("value") : String();
}

// Sends no change event for a select, and a value that matches no option leaves the selection
// alone. Other elements get the attribute, from which an input updates itself.
void SetValue(Element* control, const String& value)
{
    if (auto* select = dynamic_cast<SelectElement*>(control))
    {
        std::vector<Element*> options = select->Options();
        for (size_t i = 0; i < options.size(); ++i)
            if (options[i]->GetAttribute("value") == value)
                select->Select((int)i, false);
        return;
    }
    if (control)
        control->SetAttribute("value", value);
}

int GetNumOptions(Element* select)
{
    auto* s = dynamic_cast<SelectElement*>(select);
    return s ? (int)s->Options().size() : 0;
}

int GetSelection(Element* select)
{
    auto* s = dynamic_cast<SelectElement*>(select);
    if (!s)
        return -1;
    // The initial selection is worked out in Build, so a call before the first update would
    // otherwise give -1.
    s->Build();
    return s->selection;
}

void SetSelection(Element* select, int index)
{
    if (auto* s = dynamic_cast<SelectElement*>(select))
        s->Select(index, false);
}

// Returns the new option's index, or -1 if the element is not a select. An index out of range
// appends the option.
int AddOption(Element* select, const String& rml, const String& value, int before)
{
    auto* s = dynamic_cast<SelectElement*>(select);
    if (!s)
        return -1;
    std::vector<Element*> options = s->Options();
    Element* option = CreateElement("option");
    option->SetAttribute("value", value);
    option->SetInnerRML(rml);
    Element* adjacent = before >= 0 && before < (int)options.size() ? options[before] : nullptr;
    s->list->InsertBefore(option, adjacent);
    option->RemoveReference();
    // An option added to a select with nothing chosen makes the first one the selection, without
    // an event.
    if (s->selection < 0)
        s->Select(0, false);
    // options was read before the insertion, so its size is the index of an appended option.
    return adjacent ? before : (int)options.size();
}

void RemoveOption(Element* select, int index)
{
    auto* s = dynamic_cast<SelectElement*>(select);
    if (!s)
        return;
    std::vector<Element*> options = s->Options();
    if (index < 0 || index >= (int)options.size())
        return;
    s->list->RemoveChild(options[index]);
    // options still counts the removed one. With three options and the last selected, removing one
    // moves the selection from 2 to 1; removing a sole option gives -1.
    if (s->selection >= (int)options.size() - 1)
        s->selection = (int)options.size() - 2;
    s->ShowSelection();
}

bool IsSelectOpen(Element* select)
{
    auto* s = dynamic_cast<SelectElement*>(select);
    return s && s->open;
}

int GetNumGridRows(Element* grid)
{
    auto* g = dynamic_cast<DataGridElement*>(grid);
    // body is null until the grid's first update, which counts as no rows.
    return g && g->body ? g->body->GetNumChildren() : 0;
}

Element* GetGridRow(Element* grid, int index)
{
    auto* g = dynamic_cast<DataGridElement*>(grid);
    return g && g->body ? g->body->GetChild(index) : nullptr;
}
}

// The caret of the focused text field: drawn each frame, blinking after the last edit.
void DrawImmediateParts(ContextData& context)
{
    auto* input = dynamic_cast<controls::InputElement*>(context.focus);
    RenderInterface* render = GetRenderInterface();
    if (!input || !render || !input->GetOwnerDocument() || !input->GetOwnerDocument()->IsShown())
        return;
    const float now = GetSystemInterface() ? GetSystemInterface()->GetElapsedTime() : 0;
    // The caret shows for the first half of each second since the last edit: with an edit at 10.0
    // it is visible at 10.3 and hidden at 10.7. Typing therefore keeps it visible.
    if (std::fmod(std::max(0.0f, now - input->lastEdit), 1.0f) >= 0.5f)
        return;
    Rect r;
    if (!input->CaretRect(r))
        return;
    const Colourb c = input->Data().style.colour;
    Vertex v[4] = {{{r.x, r.y}, c, {0, 0}},
                   {{r.x + r.width, r.y}, c, {0, 0}},
                   {{r.x + r.width, r.y + r.height}, c, {0, 0}},
                   {{r.x, r.y + r.height}, c, {0, 0}}};
    int indices[6] = {0, 3, 2, 0, 2, 1};   // counter-clockwise on screen, as every quad
    // The caret is drawn outside the document's batches, so the field's clip has to be applied
    // here, or a caret scrolled out of view would show over other content.
    const bool clipped = input->Data().hasClip;
    if (clipped)
    {
        const Rect& k = input->Data().clip;
        render->SetScissorRegion((int)k.x, (int)k.y, (int)std::ceil(k.width), (int)std::ceil(k.height));
    }
    render->RenderGeometry(v, 4, indices, 6, 0, Vector2f{0, 0});
    if (clipped)
        render->EnableScissorRegion(false);
}
}
