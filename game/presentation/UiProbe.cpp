// A JSON picture of the interface for window tests.
#include "presentation/UiProbe.h"

#include "app/Game.h"
#include "gameplay/Player.h"
#include "gameplay/Weapon.h"
#include "presentation/Input.h"
#include "presentation/RocketInterface.h"
#include "presentation/UserInterface.h"
#include "world/MapEditor.h"
#include "world/World.h"

#include <OgreCamera.h>
#include <OgreOverlay.h>
#include <OgreOverlayContainer.h>
#include <OgreOverlayManager.h>
#include <OgreSceneNode.h>

#include "ui/Controls.h"
#include "ui/Core.h"

#include <cstdio>
#include <fstream>
#include <map>
#include <set>

namespace
{
// One registry shared by every probe. As a function-local static it is built on first use, so a
// section can be added before any probe exists. The map keeps sections in name order, which keeps
// the output order stable.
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
    // NaN fails the comparison with itself and is written as 0, since JSON has no NaN. "%g" keeps
    // six significant digits, so 1234.5678 becomes 1234.57.
    std::snprintf(text, sizeof text, "%g", value == value ? double(value) : 0.0);
    return text;
}

// Every element with an id under the element, by id (the first of a repeated id wins).
void DescribeElements(ui::Element* element, std::set<std::string>& seen, std::string& out)
{
    // Walks depth first, parent before children. The set and the output are shared by the whole
    // recursion, so ids are unique across the document and not just among siblings.
    for (int i = 0; i < element->GetNumChildren(); ++i)
    {
        ui::Element* child = element->GetChild(i);
        if (child->IsTextNode())
            continue;
        const std::string id = child->GetId().CString();
        if (!id.empty() && seen.insert(id).second)
        {
            // The id was inserted just above, so a size of 1 means this is the first entry and
            // takes no comma. This relies on the caller passing an empty set.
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
        // Outside the id test on purpose: an element without an id, or with a repeated one, may
        // still hold children that have their own.
        DescribeElements(child, seen, out);
    }
}
}

// The game under the interface, section "play": the local player's pose, health, armour,
// weapon and ammunition; every overlay with its elements' visibility and captions; the chat
// as laid out; whether the scoreboard is open; the editor's block count, undo depth and camera.
namespace
{
std::string Vector(const Ogre::Vector3& v)
{
    return "[" + Number(v.x) + ", " + Number(v.y) + ", " + Number(v.z) + "]";
}

// Nested elements are written flat into the overlay's one "elements" object. The flag is passed by
// reference so that the recursion knows whether a comma is due.
void DescribeOverlayElement(Ogre::OverlayElement* element, bool& first, std::string& out)
{
    out += first ? "\n        " : ",\n        ";
    first = false;
    out += UiProbe::Quote(element->getName()) + ": {\"visible\": " + (element->isVisible() ? "true" : "false") +
           ", \"caption\": " + UiProbe::Quote(element->getCaption().asUTF8()) + "}";
    // The cast is valid because isContainer has just been checked; plain elements end the
    // recursion.
    if (element->isContainer())
        for (const auto& child : static_cast<Ogre::OverlayContainer*>(element)->getChildren())
            DescribeOverlayElement(child.second, first, out);
}

// Builds the section's JSON by hand, called through the registry on each Describe. Where a manager
// or the player is absent, its part becomes null, empty, zero or is left out, so the braces and
// commas still match.
std::string DescribePlay()
{
    const CGame* game = CGame::getSingletonPtr();
    std::string out = "{\n    \"player\": ";
    // Locking the weak pointer keeps the player alive while its fields are read; without a game or
    // a player it is null.
    const boost::shared_ptr<CPlayer> player = game ? game->GetLocalPlayer().lock() : boost::shared_ptr<CPlayer>();
    if (player)
    {
        const WeaponPtr weapon = player->GetCurrentWeapon();
        out += "{\"position\": " + Vector(player->GetPosition()) + ", \"yaw\": " + Number(player->yaw) +
               ", \"pitch\": " + Number(player->pitch) + ", \"health\": " + std::to_string(player->health) +
               ", \"armor\": " + std::to_string(player->armor) + ", \"weapon\": " + std::to_string(player->currentWeapon) +
               ", \"clip\": " + std::to_string(weapon ? weapon->GetClip() : 0) +
               ", \"reserve\": " + std::to_string(weapon ? weapon->GetReserve() : 0) +
               ", \"frags\": " + std::to_string(player->frags) + ", \"deaths\": " + std::to_string(player->deaths) + "}";
    }
    else
        out += "null";

    out += ",\n    \"overlays\": {";
    bool firstOverlay = true;
    if (Ogre::OverlayManager* overlays = Ogre::OverlayManager::getSingletonPtr())
        for (auto it = overlays->getOverlayIterator(); it.hasMoreElements();)
        {
            Ogre::Overlay* overlay = it.getNext();
            out += firstOverlay ? "\n      " : ",\n      ";
            firstOverlay = false;
            out += UiProbe::Quote(overlay->getName()) + ": {\"visible\": " + (overlay->isVisible() ? "true" : "false") +
                   ", \"elements\": {";
            bool firstElement = true;
            for (Ogre::OverlayContainer* element : overlay->get2DElements())
                DescribeOverlayElement(element, firstElement, out);
            // Two braces close "elements" and then the overlay; an overlay without elements gives
            // "{}" on one line.
            out += firstElement ? "}}" : "\n      }}";
        }
    out += firstOverlay ? "}" : "\n    }";

    out += ",\n    \"chat\": [";
    if (const CUserInterface* ui = CUserInterface::getSingletonPtr())
    {
        const std::vector<CHAT_LINE>& lines = ui->GetChatLayout();
        for (size_t i = 0; i < lines.size(); ++i)
            out += (i ? ", " : "") + UiProbe::Quote(lines[i].caption);
        // This bracket closes the chat array; the else branch below closes it when there is no
        // user interface.
        out += "],\n    \"chatState\": " + std::to_string(int(ui->GetChatState())) +
               ",\n    \"consoleShown\": " + (ui->IsConsoleShown() ? "true" : "false");
    }
    else
        out += "]";
    const CRocketInterface* host = CRocketInterface::getSingletonPtr();
    out += std::string(",\n    \"scoreboardShown\": ") + (host && host->IsScoreBoardShown() ? "true" : "false");

    // The settings document's binding rows: each action's bind button, its box and text.
    out += ",\n    \"keyRows\": [";
    // Null when there is no host, no context or no open settings document; "keyRows" is then an
    // empty array.
    ui::ElementDocument* settings = host && host->GetContext() ? host->GetContext()->GetDocument("settings") : nullptr;
    if (ui::Element* keys = settings ? settings->GetElementById("keys") : nullptr)
    {
        bool first = true;
        for (int i = 0; i < keys->GetNumChildren(); ++i)
        {
            ui::Element* row = keys->GetChild(i);
            for (int j = 0; j < row->GetNumChildren(); ++j)
            {
                ui::Element* bind = row->GetChild(j);
                // Only the direct children of each row are examined, and those without the class
                // "bind" are passed over.
                if (!bind->IsClassSet("bind"))
                    continue;
                out += first ? "\n      " : ",\n      ";
                first = false;
                out += "{\"box\": [" + Number(bind->GetAbsoluteLeft()) + ", " + Number(bind->GetAbsoluteTop()) + ", " +
                       Number(bind->GetOffsetWidth()) + ", " + Number(bind->GetOffsetHeight()) +
                       "], \"text\": " + UiProbe::Quote(bind->GetInnerText().CString()) + "}";
            }
        }
        if (!first)
            out += "\n    ";
    }
    out += "]";

    // Every player's name, and its position in the same order.
    std::string names, positions;
    if (game)
        for (const auto& entity : game->GetEntities())
            if (CPlayer* other = dynamic_cast<CPlayer*>(entity.second.get()))
            {
                // Names and positions are filled in the same pass, so the same index in both
                // arrays means the same player. An empty string is a sound test for the first
                // entry because Quote gives at least the two quotation marks.
                names += (names.empty() ? "" : ", ") + UiProbe::Quote(other->name);
                positions += (positions.empty() ? "" : ", ") + Vector(other->GetPosition());
            }
    out += ",\n    \"players\": [" + names + "],\n    \"positions\": [" + positions + "]";

    const CWorld* world = CWorld::getSingletonPtr();
    // The object is left open here; the fields that need a game or an attached camera are appended
    // next, and the brace after them closes it.
    out += ",\n    \"editor\": {\"blocks\": " + std::to_string(world ? world->GetNumBlocks() : 0) +
           ", \"undoDepth\": " + std::to_string(game && game->mapEditor ? game->mapEditor->GetHistory().GetUndoDepth() : 0);
    if (game)
        out += ", \"selected\": " + UiProbe::Quote(game->selectedBlockType) +
               ", \"rotation\": " + std::to_string(game->editorRotation);
    // The derived position includes the transforms of the parent nodes, so this is the camera
    // node's place in the world, not its offset from its parent.
    if (game && game->camera && game->camera->getParentSceneNode())
        out += ", \"camera\": " + Vector(game->camera->getParentSceneNode()->_getDerivedPosition());
    out += "}";
    // The input's normalised pointer, which the interface's cursor follows.
    if (const CInput* input = CInput::getSingletonPtr())
        out += ",\n    \"pointer\": [" + Number(input->pointerX) + ", " + Number(input->pointerY) + "]";
    return out + "\n  }";
}
}

UiProbe::UiProbe(const std::string& path) : path(path)
{
    // Registers in the shared registry, so a further probe just replaces the entry with the same
    // function.
    AddSection("play", DescribePlay);
}

std::string UiProbe::Quote(const std::string& text)
{
    std::string out = "\"";
    // The unsigned type matters: as signed characters, bytes from 0x80 up would be negative and
    // fall under the control test. As it is they pass unchanged, which keeps UTF-8 text intact.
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
    // A section of the same name is replaced. The function is kept and called on every Describe,
    // so whatever it refers to must live until RemoveSection.
    Sections()[name] = std::move(value);
}

void UiProbe::RemoveSection(const std::string& name)
{
    Sections().erase(name);
}

std::string UiProbe::Describe(ui::Context& context) const
{
    std::string out = "{\n";
    // Without a game both fields are left out. The trailing comma is fine because "documents"
    // always follows.
    if (const CGame* game = CGame::getSingletonPtr())
        out += "  \"gameState\": " + Quote(StateName(game->GetGameState())) + ",\n  \"loading\": " +
               (game->IsLoading() ? "true" : "false") + ",\n";
    out += "  \"documents\": {";
    std::set<std::string> documents;
    for (int i = 0; i < context.GetNumDocuments(); ++i)
    {
        ui::ElementDocument* document = context.GetDocument(i);
        std::string id = document->GetId().CString();
        // A document without an id is listed under its source URL, so it still gets a key.
        if (id.empty())
            id = document->GetSourceURL().CString();
        // Keys must be unique within the object, so the first document of a repeated id is kept
        // and later ones are skipped.
        if (!documents.insert(id).second)
            continue;
        out += documents.size() == 1 ? "\n    " : ",\n    ";
        out += Quote(id) + ": {\"shown\": " + (document->IsShown() ? "true" : "false") +
               ", \"modal\": " + (document->IsModal() ? "true" : "false") + ", \"elements\": {";
        // A fresh set for each document: the same id may appear in two documents, and the comma
        // logic of DescribeElements starts from an empty set.
        std::set<std::string> seen;
        DescribeElements(document, seen, out);
        out += seen.empty() ? "}}" : "\n    }}";
    }
    out += documents.empty() ? "}" : "\n  }";
    // Each function runs now and its result is inserted unquoted, so it must return a complete
    // JSON value; plain text has to go through Quote first.
    for (const auto& section : Sections())
        out += ",\n  " + Quote(section.first) + ": " + section.second();
    return out + "\n}\n";
}

void UiProbe::Write(ui::Context& context)
{
    const std::string text = Describe(context);
    // An unchanged picture leaves the file alone, so it is rewritten only when something in it
    // differs.
    if (text == written)
        return;
    // The text goes to a neighbouring file and takes the real name only once complete, so a reader
    // of path does not meet half a picture.
    const std::string temporary = path + ".tmp";
    {
        // The inner scope closes the stream before the rename.
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << text;
        // Also true when the file could not be opened. The stored text stays as it was, so the
        // next call tries again.
        if (!out.flush())
            return;
    }
    // Remembered only after the rename succeeded; otherwise a failed write would count as done and
    // the same picture would not be retried.
    if (std::rename(temporary.c_str(), path.c_str()) == 0)
        written = text;
}
