// PlayerAim.cpp: aim from the mouse in two views, the shot origin's side offset, raising the aim
// over walls, line of sight, and the camera that follows the viewed player.
#include "gameplay/Player.h"

#include "app/Game.h"
#include "network/Network.h"
#include "presentation/CompositorEffects.h"
#include "presentation/Input.h"

#include <OgreCamera.h>
#include <OgreRay.h>
#include <OgreSceneNode.h>

#include <cmath>

namespace
{
// Short of vertical on purpose: at 90 degrees cos(pitch) is zero and yaw would no longer change
// the aim direction.
const float kMaxPitch = Ogre::Degree(85.0f).valueRadians();
// Aiming into the sky aims at this height.
const float kSkyHeight = 30.0f;

// The shot origin's sideways offset of a weapon in hand.
float SideOffset(int weaponType)
{
    switch (weaponType)
    {
    case MACHINE_GUN: return 1.6f;
    case SHOTGUN: return 1.8f;
    case ROCKET_LAUNCHER: return 1.2f;
    case SHOCK_RIFLE: return 2.8f;
    default: return 0.0f;
    }
}

uint32_t AimGroups(int weaponType)
{
    switch (weaponType)
    {
    case ROCKET_LAUNCHER: return (1u << WORLD) | (1u << WALK_THROUGH);
    case SHOCK_RIFLE: return (1u << WORLD) | (1u << WALK_THROUGH) | (1u << PLAYER) | (1u << PROJECTILE_HIT_BOX);
    default: return (1u << WORLD) | (1u << WALK_THROUGH) | (1u << PLAYER);
    }
}

// Degrees of an angle brought into [0, 360).
float Degrees360(float radians)
{
    float d = Ogre::Radian(WrapAngle(radians)).valueDegrees();
    return d < 0 ? d + 360.0f : d;
}

// The ray's fraction to its first static hit of groups 1 and 3, or 1 when clear.
float BlockedFraction(const Ogre::Vector3& origin, const Ogre::Vector3& target, const phys::GroupsMask* mask)
{
    CPhysics* physics = CPhysics::getSingletonPtr();
    const Ogre::Vector3 d = target - origin;
    const float length = d.length();
    if (!physics || !(length > 0))
        return 1.0f;
    phys::RaycastHit hit;
    if (!physics->GetScene()->RaycastClosestShape(ToPhys(origin), ToPhys(d / length), phys::STATIC_SHAPES, hit,
                                                  (1u << WORLD) | (1u << WALK_THROUGH), length, mask))
        return 1.0f;
    // The ray direction has unit length, so the hit distance is in world units: a hit at 15 on the
    // way to a target 60 away gives 0.25.
    return hit.distance / length;
}
}

void CPlayer::SetPitch(float value)
{
    if (std::isfinite(value))
        pitch = WrapAngle(value);
}

void CPlayer::SetYaw(float value)
{
    if (std::isfinite(value))
        yaw = WrapAngle(value);
}

// A unit vector: yaw 0 looks along +Z, yaw 90 degrees along +X, and a positive pitch looks up.
// UpdateAim takes yaw as atan2(x, z) to match.
Ogre::Vector3 CPlayer::GetAimDirection() const
{
    return Ogre::Vector3(std::sin(yaw) * std::cos(pitch), std::sin(pitch), std::cos(yaw) * std::cos(pitch));
}

// In the first-person view the aim turns by the mouse movement, given in degrees; otherwise it
// points at what the mouse ray meets. It stands still for a dead player and until the blend
// between the two views has finished.
void CPlayer::UpdateAim(const Ogre::Ray& mouseRay, float yawChange, float pitchChange)
{
    if (health <= 0 || (!inEyes && inEyesBlend > 0) || (inEyes && inEyesBlend < 1))
        return;
    if (inEyes)
    {
        if (!std::isfinite(yawChange) || !std::isfinite(pitchChange))
            return;
        CInput* input = CInput::getSingletonPtr();
        const bool invert = input && input->invertMouse;
        yaw -= Ogre::Degree(yawChange).valueRadians();
        pitch += (invert ? 1.0f : -1.0f) * Ogre::Degree(pitchChange).valueRadians();
        pitch = Ogre::Math::Clamp(pitch, -kMaxPitch, kMaxPitch);
        yaw = Ogre::Degree(Degrees360(yaw)).valueRadians();
        return;
    }
    const Ogre::Vector3 rayOrigin = mouseRay.getOrigin();
    const Ogre::Vector3 rayDir = mouseRay.getDirection().normalisedCopy();
    if (!std::isfinite(rayOrigin.x + rayOrigin.y + rayOrigin.z + rayDir.x + rayDir.y + rayDir.z))
        return;
    CPhysics* physics = CPhysics::getSingletonPtr();
    const int type = currentWeapon;
    if (physics && (type == MACHINE_GUN || type == SHOTGUN || type == ROCKET_LAUNCHER || type == SHOCK_RIFLE))
    {
        const bool rocket = type == ROCKET_LAUNCHER;
        phys::RaycastHit hit;
        phys::Actor* found = physics->GetScene()->RaycastClosestShape(
            ToPhys(rayOrigin), ToPhys(rayDir), phys::ALL_SHAPES, hit, AimGroups(type), 1e6f, &groupsMask);
        // Only the height of this target counts unless the ray is almost level: x and z are then
        // taken from the mouse ray at that height. A ray from (0, 90, 0) along (0.6, -0.8, 0) with
        // a target height of 2 runs 110 units and ends at (66, 2, 0).
        Ogre::Vector3 target;
        if (found && found->GetGroup() == PLAYER && found->userData)
            target = static_cast<CEntity*>(found->userData)->GetPosition();
        else if (found && found->GetGroup() == PROJECTILE_HIT_BOX)
            target = ToOgre(hit.point) - Ogre::Vector3(0, 1.0f, 0);
        else if (found)
            target = ToOgre(hit.point) + Ogre::Vector3(0, rocket ? 0.0f : height / 2, 0);
        else
            target = Ogre::Vector3(0, kSkyHeight + (rocket ? 0.0f : height / 2), 0);
        // Along the mouse ray to the horizontal plane of the target's height.
        if (std::fabs(rayDir.y) > 1e-6f)
            target = rayOrigin + rayDir * ((target.y - rayOrigin.y) / rayDir.y);
        Ogre::Vector3 origin = GetPosition() + Ogre::Vector3(0, rocket ? 2.5f : 0.0f, 0);
        // The origin moves sideways first, since the obstacle test has to start from the moved
        // point. The angles come last, from the moved origin to the raised target.
        ApplyShotSideOffset(origin, target);
        RaiseAimOverObstacles(origin, target);
        const Ogre::Vector3 a = target - origin;
        const float length = a.length();
        aimDistance = length;
        if (!(length > 0) || !std::isfinite(length))
            return;
        yaw = std::atan2(a.x, a.z);
        pitch = std::asin(Ogre::Math::Clamp(a.y / length, -1.0f, 1.0f));
        return;
    }
    const Ogre::Vector3 position = GetPosition();
    // With the other weapons the aim is level. The plane faces the mouse ray and passes through
    // the player, so the two meet at the ray's nearest point to the player. If the player lies
    // behind the ray's start there is no such point and the aim keeps its values.
    const Ogre::Plane plane(rayDir, position);
    const std::pair<bool, Ogre::Real> meet = mouseRay.intersects(plane);
    if (!meet.first)
        return;
    const Ogre::Vector3 a = mouseRay.getPoint(meet.second) - position;
    aimDistance = a.length();
    yaw = std::atan2(a.x, a.z);
    pitch = 0;
}

// Moves the origin horizontally to the right of the line to the target, at the same height. Aiming
// along +Z with the shotgun shifts it by 1.8 toward -X.
void CPlayer::ApplyShotSideOffset(Ogre::Vector3& origin, const Ogre::Vector3& target)
{
    const WeaponPtr weapon = GetCurrentWeapon();
    if (currentWeapon == MACHINE_GUN && weapon && weapon->IsDual())
        return;
    Ogre::Vector3 side = (target - origin).crossProduct(Ogre::Vector3::UNIT_Y);
    if (side.squaredLength() < 1e-12f)
        return;
    side.normalise();
    origin += side * SideOffset(currentWeapon);
}

// Changes only the target's height. The search climbs in steps of 10 degrees to the first clear
// angle, then halves the gap between the blocked and the clear one.
void CPlayer::RaiseAimOverObstacles(const Ogre::Vector3& origin, Ogre::Vector3& target)
{
    const float distance = (target - origin).length();
    if (!(distance > 0) || !std::isfinite(distance))
        return;
    // A hit in the last hundredth of the way is taken as the aimed surface itself, not as an
    // obstacle.
    float f = BlockedFraction(origin, target, &groupsMask);
    if (f >= 0.99f)
        return;
    // h is the horizontal distance and stays fixed while the angle changes: 50 units with d.y =
    // 0.6 give h = 40, so 45 degrees would aim 40 above the origin.
    const Ogre::Vector3 d = (target - origin) / distance;
    const float h = distance * std::sqrt(std::max(0.0f, 1.0f - d.y * d.y));
    const float e = Ogre::Radian(std::asin(Ogre::Math::Clamp(d.y, -1.0f, 1.0f))).valueDegrees();
    auto heightAt = [&](float degrees) { return origin.y + h * std::tan(Ogre::Degree(degrees).valueRadians()); };
    float low = e, high = 89.0f;
    for (float angle = e + 10.0f; angle <= 89.0f; angle += 10.0f)
    {
        Ogre::Vector3 trial = target;
        trial.y = heightAt(angle);
        const float fraction = BlockedFraction(origin, trial, &groupsMask);
        if (fraction >= 1.0f)
        {
            high = angle;
            break;
        }
        low = angle;
        f = fraction;
    }
    // f is the fraction at which the last blocked ray was stopped. Raising the far end by 1.5 / f
    // lifts the line by 1.5 at that fraction, so an obstacle a quarter of the way along adds 6 at
    // the target. Five halvings narrow a gap of 10 degrees to about 0.3.
    float mid = (low + high) / 2;
    for (int i = 0; i < 5; ++i)
    {
        mid = (low + high) / 2;
        Ogre::Vector3 trial = target;
        trial.y = heightAt(mid);
        const float fraction = BlockedFraction(origin, trial, &groupsMask);
        if (fraction < 1.0f)
        {
            low = mid;
            f = fraction;
        }
        else
            high = mid;
    }
    // A ray starting at or inside a surface reports a fraction near 0: keep the margin finite.
    target.y = heightAt(mid) + 1.5f / std::max(f, 0.01f);
}

// Points beyond 60 in x or 50 in z are out of sight whatever their height. Only the WORLD group
// blocks the view, so WALK_THROUGH shapes hide nothing. Without physics, a point in range counts
// as seen.
bool CPlayer::CanSee(const Ogre::Vector3& point)
{
    const Ogre::Vector3 position = GetPosition();
    const Ogre::Vector3 d = point - position;
    if (std::fabs(d.x) > 60.0f || std::fabs(d.z) > 50.0f)
        return false;
    const float length = d.length();
    CPhysics* physics = CPhysics::getSingletonPtr();
    if (!(length > 0) || !physics)
        return true;
    return !physics->GetScene()->RaycastAnyShape(ToPhys(position), ToPhys(d / length), phys::ALL_SHAPES,
                                                 1u << WORLD, length);
}

// A call with the current value does nothing, so the network is not told twice. On leaving, the
// mouse is centred only if the view had fully reached the eyes.
void CPlayer::SetInEyes(bool on)
{
    if (inEyes == on)
        return;
    inEyes = on;
    if (on)
        pitch = 0;
    else if (IsViewedPlayer() && inEyesBlend == 1.0f)
        if (CInput* input = CInput::getSingletonPtr())
            input->CenterMouse();
    if (CNetwork* network = CNetwork::getSingletonPtr())
        network->NotifyPlayerInEyes(this, on);
}

// Yaw 0 faces +Z but an unturned camera looks along -Z, hence the 180 degrees. At full blend a yaw
// of 90 adds -90, which looks along +X; at none only cameraHeading is left.
float CPlayer::GetCameraYaw() const
{
    return cameraHeading + Ogre::Degree((Degrees360(yaw) - 180.0f) * inEyesBlend).valueRadians();
}

float CPlayer::GetCameraPitch() const
{
    CGame* game = CGame::getSingletonPtr();
    const float elevation = Ogre::Degree(game ? game->cameraElevation : 80.0f).valueRadians();
    return -elevation + (pitch + elevation) * inEyesBlend;
}

// The camera comes closer as the player climbs: at height 40 a distance of 90 becomes 60. The
// result stays at 20 or more, and heights below zero change nothing.
float CPlayer::GetCameraDistance()
{
    CGame* game = CGame::getSingletonPtr();
    const float distance = (game ? game->cameraDistance : 90.0f) - 0.75f * std::max(0.0f, GetPosition().y);
    return std::max(20.0f, distance);
}

void CPlayer::UpdateCamera(Ogre::Camera* camera, const Ogre::Vector3& offset)
{
    const float f = CCompositorEffects::GetCameraFlash(flashTimer.interval > 0 ? flashTimer.elapsed / flashTimer.interval
                                                                              : 1.0f);
    const bool flashing = flashTimer.repeatsLeft != 0;
    // Must be set before GetCameraYaw below, which reads it.
    cameraHeading = flashing ? Ogre::Degree(-offset.x * f).valueRadians() : 0.0f;
    Ogre::Quaternion q = Ogre::Quaternion(Ogre::Radian(GetCameraYaw()), Ogre::Vector3::UNIT_Y) *
                         Ogre::Quaternion(Ogre::Radian(GetCameraPitch()), Ogre::Vector3::UNIT_X);
    // Taken before the flash turns q further, so that turn swings the view without moving the
    // camera.
    const Ogre::Vector3 d = q * Ogre::Vector3::NEGATIVE_UNIT_Z;
    float dist = GetCameraDistance();
    Ogre::Vector3 used = offset;
    if (flashing)
    {
        q = q * Ogre::Quaternion(Ogre::Degree(-offset.z * f), Ogre::Vector3::UNIT_X) *
            Ogre::Quaternion(Ogre::Degree(-offset.x * f), Ogre::Vector3::UNIT_Y);
        dist *= 1.0f - offset.length() * 0.01f * f;
        used = offset * (1.0f - f);
    }
    const Ogre::Vector3 position = GetPosition() - (1.0f - inEyesBlend) * (d * dist - used);
    if (!camera)
        return;
    Ogre::SceneNode* node = camera->getParentSceneNode();
    // The node carries the whole transform, so the camera's own is cleared; otherwise the two
    // would add up.
    if (node)
    {
        node->setPosition(position);
        node->setOrientation(q);
        camera->setPosition(Ogre::Vector3::ZERO);
        camera->setOrientation(Ogre::Quaternion::IDENTITY);
    }
    else
    {
        camera->setPosition(position);
        camera->setOrientation(q);
    }
}
