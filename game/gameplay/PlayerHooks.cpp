// PlayerHooks.cpp: how a player shows itself - minimap dot, name tag, chat icon, blob shadow,
// footprints and landing sound, team colours, the flash and the viewed player's HUD. The
// player keeps the state itself; the overlays and effects draw it where their media exist.
#include "gameplay/Player.h"

#include "app/Game.h"
#include "gameplay/GameMode.h"
#include "network/Network.h"
#include "presentation/Decal.h"
#include "presentation/FloatingText.h"
#include "presentation/MiniMap.h"
#include "presentation/OverlayElements.h"
#include "presentation/ParticleEffects.h"
#include "presentation/Sound.h"
#include "presentation/UserInterface.h"
#include "world/MaterialUtilities.h"
#include "world/Square.h"
#include "world/World.h"

#include <OgrePanelOverlayElement.h>
#include <OgreEntity.h>
#include <OgreFontManager.h>
#include <OgreRenderQueue.h>
#include <OgreSceneManager.h>
#include <OgreSceneNode.h>
#include <OgreStringConverter.h>
#include <OgreSubEntity.h>

#include <cmath>
#include <strings.h>

namespace
{
// Indexed by weapon slot. Slot 0 is the empty hand and has no element, so loops over this table
// start at 1; its null must not reach a std::string. Each name is also the prefix of the slot's
// "/AmmoBarFilled" element.
const char* const kWeaponHudNames[WEAPON_SLOTS] = {nullptr,
                                                   "Weapons/Katana",
                                                   "Weapons/MachineGun",
                                                   "Weapons/Shotgun",
                                                   "Weapons/BananaCocktail",
                                                   "Weapons/RocketLauncher",
                                                   "Weapons/ShockRifle",
                                                   "Weapons/CocoFlash"};

// Silent where no sound system exists, so callers need no check of their own.
void PlaySound(int event, const Ogre::Vector3& position, float volume)
{
    if (CSound* sound = CSound::getSingletonPtr())
        sound->PlayEvent3D(event, position, Ogre::Vector3::ZERO, volume);
}

// The ground under a point: the first static world shape straight down within maxDistance.
bool GroundBelow(const Ogre::Vector3& from, float maxDistance, phys::RaycastHit& hit)
{
    CPhysics* physics = CPhysics::getSingletonPtr();
    // The direction has length 1, so hit.distance comes out in world units. Only shapes of the
    // WORLD group count, which keeps players and items from being taken for ground. When this
    // returns false, hit must not be read.
    return physics && physics->GetScene()->RaycastClosestShape(ToPhys(from), phys::Vec3(0, -1, 0),
                                                               phys::STATIC_SHAPES, hit, 1u << WORLD, maxDistance);
}
}

std::string CPlayer::GetColoredName() const
{
    // Code 0 closes the name so that text appended after it does not take on the player's colour.
    return MakeColorCode(CUserInterface::GetPlayerColorIndex(this)) + name + MakeColorCode(0);
}

// The team is stored first, because the tag colour, the body hue and the map dot below are all
// derived from it.
void CPlayer::SetTeam(int value)
{
    // Deathmatch has no sides: a request for RED or BLUE ends up as NEUTRAL there.
    CGame* game = CGame::getSingletonPtr();
    if (game && game->GetGameMode() && game->GetGameMode()->GetGameModeType() == DM && value != NEUTRAL)
        value = NEUTRAL;
    team = value;
    // Only the tint changes with the team. The alpha belongs to the fade in UpdateTags, and
    // resetting it would make a hidden tag pop up or a visible one jump.
    const float alpha = nameTagColour.a;
    if (team == BLUE)
        nameTagColour = Ogre::ColourValue(0.75f, 0.75f, 1, alpha);
    else if (team == RED)
        nameTagColour = Ogre::ColourValue(1, 0.5f, 0.5f, alpha);
    else
        nameTagColour = Ogre::ColourValue(1, 1, 1, alpha);
    if (nameTag)
        nameTag->setColor(nameTagColour);
    // A player without a team keeps the hue already in color. SetColor also recolours the weapons
    // held at this moment.
    SetColor(team == BLUE ? 220 : team == RED ? 10 : color);
    RefreshMiniMapDot();
}

void CPlayer::SetColor(int hue)
{
    color = hue;
    if (ogreEntity)
        CMaterialUtilities::SetEntityHue(ogreEntity, hue);
    // Slots without a weapon hold null pointers.
    for (const WeaponPtr& weapon : weapons)
        if (weapon)
            weapon->SetTeamColor(hue);
}

namespace
{
// The floating name tag's font and glyph height.
const char* const kNameTagFont = "BigFont";
const float kNameTagCharacterHeight = 2.0f;
}

void CPlayer::CreateNameTag()
{
    // The tag needs the body's scene node and the font; without them only its state is kept.
    Ogre::FontManager* fonts = Ogre::FontManager::getSingletonPtr();
    if (!ogreEntity || !fonts || !fonts->resourceExists(kNameTagFont, Ogre::RGN_AUTODETECT))
        return;
    // The entity's name keeps tag names apart between players. Caption and colour come from the
    // kept state, so a tag created late shows what was set before it existed, including its
    // current alpha.
    nameTag.reset(new FloatingText("NameTag-" + ogreEntity->getName(), nameTagCaption, kNameTagFont,
                                   kNameTagCharacterHeight, nameTagColour));
    nameTag->setTextAlignment(1, 2);
    // Raised by the full body height above the scene node's origin.
    nameTag->setPositionOffset(Ogre::Vector3(0, height, 0));
    // Drawn after the world.
    if (Ogre::SceneManager* scene = GetSceneManager())
        nameTag->setRenderQueueGroup(scene->getRenderQueue()->getDefaultQueueGroup() + 9);
}

// Records the wish and attaches the tag when it is to appear. Hiding does not detach here:
// UpdateTags first fades the tag out and then detaches it.
void CPlayer::ShowNameTag(bool show)
{
    if (show && !nameTagAttached)
    {
        // Set even when there is no tag object, so the state runs the same way with and without
        // graphics.
        nameTagAttached = true;
        if (nameTag && sceneNode && !nameTag->isAttached())
            sceneNode->attachObject(nameTag.get());
    }
    nameTagShown = show;
}

void CPlayer::ShowChatIcon(bool show)
{
    if (show && !chatIconExists)
    {
        CGame* game = CGame::getSingletonPtr();
        if (CParticleEffects* effects = CParticleEffects::getSingletonPtr())
            chatIcon = effects->CreateChatIcon();
        // The dedicated server has no billboards to show.
        chatIconExists = chatIcon || (game && !game->dedicated);
        // Starts invisible; UpdateTags raises it from here.
        chatIconAlpha = 0.0f;
    }
    chatIconShown = show;
}

// Moves both fades one step towards the wishes set by ShowNameTag and ShowChatIcon, and releases
// what has faded out completely.
void CPlayer::UpdateTags(float dt)
{
    float a = nameTagColour.a;
    // Fading in is practically instant: at 60 updates a second one step adds about 1.67, which the
    // limit cuts to 0.75. Fading out from there takes one second.
    if (nameTagShown && a < 0.75f)
        a = std::min(0.75f, a + 100.0f * dt);
    else if (!nameTagShown && a > 0)
    {
        a -= 0.75f * dt;
        if (a <= 0)
        {
            a = 0;
            // Cleared together with the detaching, so that the next ShowNameTag(true) attaches the
            // tag again.
            nameTagAttached = false;
            if (nameTag && nameTag->isAttached())
                nameTag->detachFromParent();
        }
    }
    nameTagColour.a = a;
    if (nameTag)
        nameTag->setColor(nameTagColour);
    if (chatIconExists)
    {
        // At 4 per second the icon needs a quarter of a second for a full fade in either
        // direction.
        if (chatIconShown)
            chatIconAlpha = std::min(1.0f, chatIconAlpha + 4.0f * dt);
        else
        {
            chatIconAlpha -= 4.0f * dt;
            if (chatIconAlpha <= 0)
            {
                if (CParticleEffects* effects = CParticleEffects::getSingletonPtr())
                    effects->RemoveChatIcon(chatIcon);
                // Dropped once the icon is handed back, so that the next ShowChatIcon(true)
                // creates a new one instead of reusing a removed one.
                chatIcon = nullptr;
                chatIconExists = false;
                chatIconAlpha = 0;
            }
        }
    }
}

void CPlayer::UpdateMiniMapDot()
{
    const Ogre::Vector3 p = GetPosition();
    const Ogre::Vector2 uv = CMiniMap::WorldToMiniMap(p.x, p.z);
    Ogre::OverlayElement* map = FindOverlayElement("MiniMap");
    // Without a map element the map counts as 1 by 1 at the origin, and the dot position is then
    // the plain map coordinate. With a map 200 wide and high at left 10, top 20, the coordinate
    // (0.5, 0.25) gives (110, 70).
    const float width = map ? map->getWidth() : 1.0f, heightOfMap = map ? map->getHeight() : 1.0f;
    const float left = map ? map->getLeft() : 0.0f, top = map ? map->getTop() : 0.0f;
    miniMapDotPosition = Ogre::Vector2(uv.x * width + left, uv.y * heightOfMap + top);
}

// Builds the material name from two choices, such as "MiniMapDotCurrentRed" for the viewed player
// on the red team. It has to run again whenever the team or the viewed player changes.
void CPlayer::RefreshMiniMapDot()
{
    const std::string colour = team == BLUE ? "Blue" : team == RED ? "Red" : "White";
    miniMapDotMaterial = (IsViewedPlayer() ? "MiniMapDotCurrent" : "MiniMapDot") + colour;
}

void CPlayer::SetMiniMapDotVisible(bool visible)
{
    miniMapDotVisible = visible;
}

void CPlayer::PlaceBlobShadow()
{
    CGame* game = CGame::getSingletonPtr();
    // Hidden first, so that each early return below leaves no stale shadow behind.
    blobShadowVisible = false;
    if (!blobShadow || !game || health <= 0 || game->shadowType == SHADOW_DYNAMIC)
        return;
    phys::RaycastHit hit;
    // The range is large enough to find ground far below a falling player.
    if (!GroundBelow(GetPosition(), 1e6f, hit))
        return;
    blobShadow->SetPositionAndNormal(ToOgre(hit.point), ToOgre(hit.normal));
    // The shadow shrinks with height: ground 30 units below the player's position gives a scale of
    // 0.7, and from 100 units on it is 0.
    blobShadow->SetScale(std::max(0.0f, 1.0f - 0.01f * hit.distance));
    blobShadowVisible = true;
}

// Foot 0 and foot 1 each leave one print; any other value leaves both, as for a landing.
void CPlayer::LeaveFootprint(int foot)
{
    CWorld* world = CWorld::getSingletonPtr();
    const Ogre::Vector3 p = GetPosition();
    CSquare* square = world ? world->GetSquareAt(Ogre::Vector2(p.x, p.z)) : nullptr;
    if (!square || !square->LeavesFootprints())
        return;
    phys::RaycastHit hit;
    // The player's position lies half a height above the feet, so the ray reaches one unit below
    // them. A player higher in the air leaves no print.
    if (!GroundBelow(p, height / 2 + 1, hit))
        return;
    const Ogre::Vector3 at = ToOgre(hit.point);
    const Ogre::Vector3 n = ToOgre(hit.normal).normalisedCopy();
    // The direction the body faces, which is the yaw less the twist, not the plain view direction.
    const Ogre::Vector3 a = Ogre::Quaternion(Ogre::Radian(yaw - twist), Ogre::Vector3::UNIT_Y) *
                            Ogre::Vector3::NEGATIVE_UNIT_Z;
    // On flat ground, facing (0, 0, -1), this gives (-1, 0, 0), the player's left. Foot 0
    // therefore prints on the right and foot 1 on the left.
    Ogre::Vector3 side = n.crossProduct(a);
    // The cross product vanishes when the facing runs along the normal, and there is then no
    // direction to lay the print in.
    if (side.squaredLength() < 1e-12f)
        return;
    side.normalise();
    // The facing laid flat onto the slope. With side and the normal it forms a right-handed set of
    // axes, which the quaternion below requires.
    const Ogre::Vector3 forward = side.crossProduct(n);
    const Ogre::Quaternion orientation(forward, side, n);
    if (foot == 0)
        SpawnOrientedDecal(3, at - side, orientation, 5.0f, false);
    else if (foot == 1)
        SpawnOrientedDecal(4, at + side, orientation, 5.0f, false);
    else
    {
        // The right print is set one unit further back, so the pair does not stand level.
        SpawnOrientedDecal(3, at - side - forward, orientation, 5.0f, false);
        SpawnOrientedDecal(4, at + side, orientation, 5.0f, false);
    }
}

void CPlayer::PlayFootstep(float volume)
{
    CWorld* world = CWorld::getSingletonPtr();
    const Ogre::Vector3 p = GetPosition();
    CSquare* square = world ? world->GetSquareAt(Ogre::Vector2(p.x, p.z)) : nullptr;
    if (!square)
        return;
    // The order is tied to the sound events: the index is added to 23, so "Sand" at index 3 plays
    // event 26. Ground of another material stays silent.
    static const char* const materials[] = {"Concrete", "Dirt", "Leaves", "Sand", "Wood"};
    const std::string ground = square->GetGroundMaterial();
    for (int i = 0; i < 5; ++i)
        if (strcasecmp(ground.c_str(), materials[i]) == 0)
        {
            PlaySound(23 + i, GetFeetPosition(), volume);
            return;
        }
}

void CPlayer::Flash(float strength, bool fromNetwork)
{
    // NaN would slip through the clamp and spoil the timer.
    if (!std::isfinite(strength))
        return;
    strength = Ogre::Math::Clamp(strength, 0.0f, 1.0f);
    if (!fromNetwork)
    {
        // A client drops a flash it worked out itself and waits for the one sent by the server.
        // The server passes it on and then applies it locally too.
        CNetwork* network = CNetwork::getSingletonPtr();
        if (network && network->IsClient())
            return;
        if (network && network->IsServer())
            network->SendPlayerFlashed(this, strength);
    }
    // A running flash yields only to one at least as strong as what is left of it. With an
    // interval of 4 and 1 elapsed, 0.75 is left, so a new flash of 0.5 is ignored.
    if (flashTimer.repeatsLeft != 0 && strength < (flashTimer.interval - flashTimer.elapsed) / flashTimer.interval)
        return;
    // A weaker flash starts partway through the timer: strength 0.5 begins at half the interval,
    // so the remaining fraction equals the strength.
    flashTimer.elapsed = flashTimer.interval * (1.0f - strength);
    flashTimer.repeatsLeft = 1;
}

void CPlayer::UpdateHealthHud()
{
    if (!IsViewedPlayer())
        return;
    healthHud.text = std::to_string(health);
    healthHud.armorText = std::to_string(armor);
    // Health above 100 still fills the bar only once, while the text shows the real number. At
    // health 50 the height is 45 and the top 45, so the lower edge stays at 90.
    const float f = Ogre::Math::Clamp(float(health) / 100.0f, 0.0f, 1.0f);
    healthHud.height = int(f * 90);
    healthHud.top = 90 - healthHud.height;
    // At 25 and below the bar takes its picture from another column of the texture.
    const bool low = health < 26;
    healthHud.u1 = low ? 0.183594f : 0.357422f;
    healthHud.u2 = low ? 0.347656f : 0.521484f;
    // The upper texture edge moves with the fill, so the picture is cropped from above rather than
    // squeezed.
    healthHud.v1 = 0.185547f - 0.175781f * f;
    healthHud.v2 = 0.185547f;
    if (Ogre::OverlayElement* text = FindOverlayElement("HealthBar/Text"))
        text->setCaption(ByteCaption(healthHud.text));
    if (Ogre::OverlayElement* text = FindOverlayElement("HealthBar/ArmorText"))
        text->setCaption(ByteCaption(healthHud.armorText));
    if (Ogre::OverlayElement* bar = FindOverlayElement("HealthBar/Filled"))
    {
        bar->setTop(float(healthHud.top));
        bar->setHeight(float(healthHud.height));
        if (Ogre::PanelOverlayElement* panel = dynamic_cast<Ogre::PanelOverlayElement*>(bar))
            panel->setUV(healthHud.u1, healthHud.v1, healthHud.u2, healthHud.v2);
    }
}

void CPlayer::UpdateWeaponHud()
{
    if (!IsViewedPlayer())
        return;
    for (int slot = 1; slot < WEAPON_SLOTS; ++slot)
    {
        WEAPON_HUD_SLOT& entry = weaponHud[slot];
        entry.shown = weapons[slot] != nullptr;
        // Half the ammunition gives int(10.5) = 10 and a top of 12; the lower edge stays at 22. An
        // empty slot must not be asked for its fraction.
        entry.height = entry.shown ? int(21 * weapons[slot]->GetAmmoFraction()) : 0;
        entry.top = 22 - entry.height;
        Ogre::OverlayElement* element = FindOverlayElement(kWeaponHudNames[slot]);
        // The entry above is kept up to date even where the overlay has no such element.
        if (!element)
            continue;
        if (!entry.shown)
        {
            element->hide();
            continue;
        }
        element->show();
        if (Ogre::OverlayElement* bar = FindOverlayElement(std::string(kWeaponHudNames[slot]) + "/AmmoBarFilled"))
        {
            bar->setHeight(float(entry.height));
            bar->setTop(float(entry.top));
        }
    }
}

void CPlayer::RefreshHud()
{
    RefreshMiniMapDot();
    UpdateHealthHud();
    // A weapon in hand updates its own ammunition status; with an empty hand there is none to ask
    // and the slots are redrawn directly.
    if (WeaponPtr weapon = GetCurrentWeapon())
        weapon->UpdateAmmoStatus();
    else
        UpdateWeaponHud();
}
