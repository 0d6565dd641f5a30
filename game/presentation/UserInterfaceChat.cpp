// The chat: its lines, the typing line, its overlay layout and ageing, and the match clock.
#include "presentation/UserInterface.h"

#include "app/Game.h"
#include "gameplay/GameMode.h"
#include "gameplay/Player.h"
#include "network/Network.h"
#include "presentation/Input.h"
#include "presentation/ColourCodeTextArea.h"
#include "presentation/KeyBinding.h"
#include "presentation/OverlayElements.h"
#include "presentation/RocketInterface.h"

#include <OgreFontManager.h>
#include <OgreMaterialManager.h>
#include <OgreOverlay.h>
#include <OgreOverlayContainer.h>
#include <OgreOverlayManager.h>
#include <OgreRenderWindow.h>

#include <algorithm>
#include <cstdio>

namespace
{
// Keyboard scan codes the chat input handles itself.
const int kKeyEscape = 1;
const int kKeyBack = 14;
const int kKeyReturn = 28;
const int kKeyNumpadEnter = 156;

// The chat overlay's geometry, in pixels: lines 18 apart, the panel's bottom 108 above the
// screen's bottom and 5 in from its sides.
const float kChatLineHeight = 18.0f;
const float kChatBottom = 108.0f;
const float kChatMargin = 5.0f;
const float kChatTextLeft = 10.0f;
const float kChatTextTop = 8.0f;
const float kChatCharHeight = 15.0f;
// Each line sits on a strip of the HUD's glass, so that it reads over bright floors: the strip
// reaches this far past the text on each side, and this far above it, one line high.
const float kChatBackdropPadding = 5.0f;
const float kChatBackdropAbove = 2.0f;
const char* const kChatBackdropMaterial = "HUD/Glass";
const char* const kChatPanel = "SayText";
const char* const kChatFont = "ChatFont";
const char* const kChatElementType = "ColourCodeTextArea";

CGame* Game()
{
    return CGame::getSingletonPtr();
}

CPlayer* LocalPlayer()
{
    CGame* game = Game();
    return game ? game->GetLocalPlayer().lock().get() : nullptr;
}

bool InTeamGame()
{
    CGame* game = Game();
    return game && game->GetGameMode() && game->GetGameMode()->TeamGame();
}

// The chat panel of the overlay "HUD", made on first use; null without the overlay.
Ogre::OverlayContainer* ChatPanel()
{
    Ogre::Overlay* hud = FindOverlay("HUD");
    if (!hud)
        return nullptr;
    Ogre::OverlayManager* overlays = Ogre::OverlayManager::getSingletonPtr();
    if (Ogre::OverlayContainer* panel = hud->getChild(kChatPanel))
        return panel;
    Ogre::OverlayContainer* panel =
        static_cast<Ogre::OverlayContainer*>(overlays->createOverlayElement("Panel", kChatPanel));
    panel->setMetricsMode(Ogre::GMM_PIXELS);
    panel->setHorizontalAlignment(Ogre::GHA_LEFT);
    panel->setVerticalAlignment(Ogre::GVA_BOTTOM);
    hud->add2D(panel);
    return panel;
}

// Line elements are coloured text areas; plain text areas with the codes removed stand in
// where that element type is not registered.
Ogre::OverlayElement* CreateChatLine(const std::string& name, const std::string& caption)
{
    Ogre::OverlayManager& overlays = Ogre::OverlayManager::getSingleton();
    const bool coloured = overlays.getOverlayElementFactoryMap().count(kChatElementType) > 0;
    Ogre::OverlayElement* line = overlays.createOverlayElement(coloured ? kChatElementType : "TextArea", name);
    line->setMetricsMode(Ogre::GMM_PIXELS);
    if (Ogre::FontManager* fonts = Ogre::FontManager::getSingletonPtr())
        if (fonts->resourceExists(kChatFont, Ogre::RGN_AUTODETECT))
            line->setParameter("font_name", kChatFont);
    line->setParameter("char_height", std::to_string(static_cast<int>(kChatCharHeight)));
    line->setCaption(ByteCaption(coloured ? caption : StripColorCodes(caption)));
    return line;
}

// The line's glass strip, holding its text; without the material the strip is not drawn.
Ogre::OverlayContainer* CreateChatBackdrop(const std::string& name)
{
    Ogre::OverlayManager& overlays = Ogre::OverlayManager::getSingleton();
    auto* backdrop = static_cast<Ogre::OverlayContainer*>(overlays.createOverlayElement("Panel", name));
    backdrop->setMetricsMode(Ogre::GMM_PIXELS);
    if (Ogre::MaterialManager* materials = Ogre::MaterialManager::getSingletonPtr())
        if (materials->resourceExists(kChatBackdropMaterial, Ogre::RGN_AUTODETECT))
            backdrop->setMaterialName(kChatBackdropMaterial);
    return backdrop;
}

// Removes the container's children and destroys them with everything they hold.
void DestroyChildren(Ogre::OverlayContainer* container)
{
    Ogre::OverlayManager& overlays = Ogre::OverlayManager::getSingleton();
    std::vector<Ogre::OverlayElement*> children;
    for (const auto& child : container->getChildren())
        children.push_back(child.second);
    for (Ogre::OverlayElement* child : children)
    {
        container->removeChild(child->getName());
        if (child->isContainer())
            DestroyChildren(static_cast<Ogre::OverlayContainer*>(child));
        overlays.destroyOverlayElement(child);
    }
}

// The overlays' viewport width, 0 before the first frame drew them.
int OverlayViewportWidth()
{
    const Ogre::OverlayManager* overlays = Ogre::OverlayManager::getSingletonPtr();
    return overlays ? overlays->getViewportWidth() : 0;
}

bool IsLineForCaption(const CHAT_MESSAGE& a, const CHAT_MESSAGE& b)
{
    // System lines on top; within each kind the older line first.
    if (a.systemLine != b.systemLine)
        return a.systemLine;
    return a.age > b.age;
}
}

void CUserInterface::AddChatMessage(const std::string& name, const std::string& text, CPlayer* sender, bool teamOnly)
{
    if (teamOnly)
    {
        // A team line reaches only a local player of the sender's team.
        const CPlayer* local = LocalPlayer();
        const int senderTeam = sender ? sender->team : NONE;
        if (!local || local->team != senderTeam)
            return;
    }
    // The dedicated server shows no chat and never ages its lines: it only prints them.
    CGame* game = Game();
    if (!(game && game->dedicated))
    {
        CHAT_MESSAGE line;
        line.name = name;
        line.text = text;
        line.colorIndex = GetPlayerColorIndex(sender);
        line.teamOnly = teamOnly;
        chatMessages.push_back(line);
        LayoutChat();
    }
    AppendConsole(name + (teamOnly ? " (TEAM)" : "") + ": " + text, false);
}

int CUserInterface::GetPlayerColorIndex(const CPlayer* player)
{
    if (!player)
        return 1;
    if (InTeamGame())
        return player->team == BLUE ? 3 : player->team == RED ? 2 : 1;
    // Upper hue bounds, in whole degrees, of the codes red, orange, yellow, green, cyan, blue
    // and magenta; red again above the last.
    static const int kHueCodes[][2] = {{15, 2}, {45, 5}, {90, 6}, {150, 4}, {210, 7}, {270, 3}, {330, 8}};
    for (const auto& entry : kHueCodes)
        if (player->color < entry[0])
            return entry[1];
    return 2;
}

void CUserInterface::StartChat(bool teamOnly)
{
    if (chatState == JUST_CLOSED)
        return;
    if (CPlayer* local = LocalPlayer())
    {
        if (CNetwork* network = CNetwork::getSingletonPtr())
            network->SendShowChatIcon(true);
        local->ShowChatIcon(true);
    }
    teamOnly = teamOnly && InTeamGame();
    chatInput.clear();
    chatState = teamOnly ? SAY_TEAM : SAY;
    LayoutChat();
}

void CUserInterface::FinishChat(bool send)
{
    CPlayer* local = LocalPlayer();
    if (local)
    {
        if (CNetwork* network = CNetwork::getSingletonPtr())
            network->SendShowChatIcon(false);
        local->ShowChatIcon(false);
    }
    if (send && !chatInput.empty())
    {
        const bool teamOnly = chatState == SAY_TEAM;
        CGame* game = Game();
        AddChatMessage(game ? game->GetPlayerName() : std::string(), chatInput, local, teamOnly);
        if (CNetwork* network = CNetwork::getSingletonPtr())
            network->SendChatMessage(chatInput, teamOnly);
    }
    chatInput.clear();
    chatState = JUST_CLOSED;
}

bool CUserInterface::CaptureBinding(int kind, int code)
{
    if (waitForKeyPress < 0 || waitForKeyPress >= NUM_ACTIONS)
        return false;
    if (CInput* input = CInput::getSingletonPtr())
    {
        if (kind == CAPTURE_KEY)
            input->BindKey(code, waitForKeyPress);
        else if (kind == CAPTURE_BUTTON)
            input->BindMouseButton(code, waitForKeyPress);
        else
            input->BindWheel(code, waitForKeyPress);
    }
    waitForKeyPress = -1;
    if (CRocketInterface* host = CRocketInterface::getSingletonPtr())
        host->NotifyKeyBound();
    return true;
}

bool CUserInterface::OnKeyPressed(int key, unsigned int character)
{
    if (CaptureBinding(CAPTURE_KEY, key))
        return true;
    if (chatState != SAY && chatState != SAY_TEAM)
        return false;
    if (key == kKeyEscape)
    {
        FinishChat(false);
    }
    else if (key == kKeyBack)
    {
        if (!chatInput.empty())
            chatInput.pop_back();
    }
    else if (key == kKeyReturn || key == kKeyNumpadEnter)
    {
        FinishChat(true);
    }
    else if (character >= 32 && character <= 255)
    {
        // The chat shows one character per byte: code points beyond a byte and control
        // characters are not typed at all.
        chatInput += static_cast<char>(static_cast<unsigned char>(character));
    }
    // A typed "^" and digit vanish together, so the input never holds a colour code.
    chatInput = StripColorCodes(chatInput);
    LayoutChat();
    return true;
}

bool CUserInterface::OnMouseButtonPressed(int button)
{
    return CaptureBinding(CAPTURE_BUTTON, button);
}

bool CUserInterface::OnMouseWheel(int direction)
{
    return CaptureBinding(CAPTURE_WHEEL, direction);
}

void CUserInterface::LayoutChat()
{
    std::vector<CHAT_MESSAGE> lines(chatMessages.begin(), chatMessages.end());
    if (chatState == SAY || chatState == SAY_TEAM)
    {
        CHAT_MESSAGE typing;
        typing.name = chatState == SAY_TEAM ? "Say team" : "Say";
        typing.text = chatInput + "_";
        lines.push_back(typing);
    }
    std::stable_sort(lines.begin(), lines.end(), IsLineForCaption);

    const int n = static_cast<int>(lines.size());
    const bool lastIsChat = n > 0 && !lines.back().systemLine;
    chatLayout.clear();
    for (int i = 0; i < n; ++i)
    {
        const CHAT_MESSAGE& line = lines[i];
        CHAT_LINE laid;
        if (line.systemLine)
            laid.caption = MakeColorCode(1) + line.text;
        else
            laid.caption = MakeColorCode(line.colorIndex) + line.name + (line.teamOnly ? " (TEAM)" : "") + ": " + line.text;
        // Names and text may come from peers: a control character would break the line.
        for (char& c : laid.caption)
            if (static_cast<unsigned char>(c) < 32)
                c = ' ';
        // One empty line parts the system lines from the chat lines below them.
        laid.top = kChatTextTop + kChatLineHeight * i - (line.systemLine && lastIsChat ? kChatLineHeight : 0.0f);
        chatLayout.push_back(laid);
    }

    CGame* game = Game();
    if (game && game->dedicated)
        return;
    Ogre::OverlayContainer* panel = ChatPanel();
    if (!panel)
        return;
    const float width = game && game->renderWindow ? static_cast<float>(game->renderWindow->getWidth()) : 0.0f;
    panel->setPosition(kChatMargin, -kChatBottom - kChatTextLeft - kChatLineHeight * n);
    panel->setDimensions(std::max(0.0f, width - 2 * kChatMargin), kChatLineHeight * n + kChatTextLeft);

    DestroyChildren(panel);
    // A line's width is known once the overlays have a viewport; until then its strip spans the
    // panel, and the next frame lays the chat out again.
    chatViewportWidth = OverlayViewportWidth();
    const float widest = std::max(0.0f, panel->getWidth() - 2 * kChatTextLeft);
    for (int i = 0; i < n; ++i)
    {
        const std::string name = std::string(kChatPanel) + "/" + std::to_string(i);
        Ogre::OverlayElement* line = CreateChatLine(name + "/Text", chatLayout[i].caption);
        const float measured = ColourCodeTextArea::GetTextWidth(line);
        const float textWidth = measured > 0 ? std::min(measured, widest) : widest;
        Ogre::OverlayContainer* backdrop = CreateChatBackdrop(name);
        backdrop->setPosition(kChatTextLeft - kChatBackdropPadding, chatLayout[i].top - kChatBackdropAbove);
        backdrop->setDimensions(textWidth + 2 * kChatBackdropPadding, kChatLineHeight);
        line->setPosition(kChatBackdropPadding, kChatBackdropAbove);
        backdrop->addChild(line);
        panel->addChild(backdrop);
    }
    if (n > 0)
        panel->show();
    else
        panel->hide();
}

void CUserInterface::UpdateChat(float dt)
{
    bool removed = false;
    while (static_cast<int>(chatMessages.size()) > std::max(0, maxChatMessages))
    {
        chatMessages.pop_front();
        removed = true;
    }
    for (auto it = chatMessages.begin(); it != chatMessages.end();)
    {
        it->age += dt;
        if (it->age > chatLifetime)
        {
            it = chatMessages.erase(it);
            removed = true;
        }
        else
        {
            ++it;
        }
    }
    if (removed || (!chatLayout.empty() && OverlayViewportWidth() != chatViewportWidth))
        LayoutChat();
    if (chatState == JUST_CLOSED)
        chatState = CLOSED;
}

std::string CUserInterface::GetClockText(float seconds)
{
    // Whole seconds; a clock before its start reads 00:00, one past a million hours stops there.
    const long s = seconds > 0.0f ? static_cast<long>(std::min(seconds, 3.6e9f)) : 0;
    char text[32];
    std::snprintf(text, sizeof text, "%02ld:%02ld", s / 60, s % 60);
    return text;
}
