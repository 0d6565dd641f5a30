// A JSON picture of the interface for window tests.
#include "presentation/UiProbe.h"

#include "app/Game.h"

#include "ui/Controls.h"
#include "ui/Core.h"

#include <cstdio>
#include <fstream>
#include <map>
#include <set>

namespace
{
std::map<std::string, std::function<std::string()>>& Sections()
{
    static std::map<std::string, std::function<std::string()>> sections;
    return sections;
}

// The game state as scripts name it.
const char* StateName(GAME_STATE state)
{
    switch (state)
    {
    case PLAY:
        return "PLAY";
    case EDIT:
        return "EDIT";
    case MAIN_MENU:
        return "MAIN_MENU";
    }
    return "?";
}

std::string Number(float value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", value == value ? double(value) : 0.0);
    return text;
}

// Every element with an id under the element, by id (the first of a repeated id wins).
void DescribeElements(ui::Element* element, std::set<std::string>& seen, std::string& out)
{
    for (int i = 0; i < element->GetNumChildren(); ++i)
    {
        ui::Element* child = element->GetChild(i);
        if (child->IsTextNode())
            continue;
        const std::string id = child->GetId().CString();
        if (!id.empty() && seen.insert(id).second)
        {
            out += seen.size() == 1 ? "\n      " : ",\n      ";
            out += UiProbe::Quote(id) + ": {\"tag\": " + UiProbe::Quote(child->GetTagName().CString()) +
                   ", \"box\": [" + Number(child->GetAbsoluteLeft()) + ", " + Number(child->GetAbsoluteTop()) + ", " +
                   Number(child->GetOffsetWidth()) + ", " + Number(child->GetOffsetHeight()) +
                   "], \"visible\": " + (child->IsVisible() ? "true" : "false") +
                   ", \"text\": " + UiProbe::Quote(child->GetInnerText().CString());
            const std::string tag = child->GetTagName().CString();
            if (tag == "input" || tag == "select")
                out += ", \"value\": " + UiProbe::Quote(ui::controls::GetValue(child).CString());
            out += "}";
        }
        DescribeElements(child, seen, out);
    }
}
}

UiProbe::UiProbe(const std::string& path) : path(path)
{
}

std::string UiProbe::Quote(const std::string& text)
{
    std::string out = "\"";
    for (unsigned char c : text)
    {
        if (c == '"' || c == '\\')
        {
            out += '\\';
            out += char(c);
        }
        else if (c < 0x20 || c == 0x7f)
        {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        }
        else
            out += char(c);
    }
    return out + "\"";
}

void UiProbe::AddSection(const std::string& name, std::function<std::string()> value)
{
    Sections()[name] = std::move(value);
}

void UiProbe::RemoveSection(const std::string& name)
{
    Sections().erase(name);
}

std::string UiProbe::Describe(ui::Context& context) const
{
    std::string out = "{\n";
    if (const CGame* game = CGame::getSingletonPtr())
        out += "  \"gameState\": " + Quote(StateName(game->GetGameState())) + ",\n  \"loading\": " +
               (game->IsLoading() ? "true" : "false") + ",\n";
    out += "  \"documents\": {";
    std::set<std::string> documents;
    for (int i = 0; i < context.GetNumDocuments(); ++i)
    {
        ui::ElementDocument* document = context.GetDocument(i);
        std::string id = document->GetId().CString();
        if (id.empty())
            id = document->GetSourceURL().CString();
        if (!documents.insert(id).second)
            continue;
        out += documents.size() == 1 ? "\n    " : ",\n    ";
        out += Quote(id) + ": {\"shown\": " + (document->IsShown() ? "true" : "false") +
               ", \"modal\": " + (document->IsModal() ? "true" : "false") + ", \"elements\": {";
        std::set<std::string> seen;
        DescribeElements(document, seen, out);
        out += seen.empty() ? "}}" : "\n    }}";
    }
    out += documents.empty() ? "}" : "\n  }";
    for (const auto& section : Sections())
        out += ",\n  " + Quote(section.first) + ": " + section.second();
    return out + "\n}\n";
}

void UiProbe::Write(ui::Context& context)
{
    const std::string text = Describe(context);
    if (text == written)
        return;
    const std::string temporary = path + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << text;
        if (!out.flush())
            return;
    }
    if (std::rename(temporary.c_str(), path.c_str()) == 0)
        written = text;
}
