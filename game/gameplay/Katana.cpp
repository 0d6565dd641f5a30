// Katana.cpp: the swing, its sweeps and its trail.
#include "gameplay/Katana.h"

#include "app/Game.h"
#include "gameplay/GameMode.h"
#include "gameplay/Player.h"
#include "presentation/ParticleEffects.h"
#include "presentation/Sound.h"
#include "world/MaterialUtilities.h"

#include <OgreEntity.h>
#include <OgreManualObject.h>
#include <OgreMaterialManager.h>
#include <OgreTechnique.h>
#include <OgreSceneManager.h>
#include <OgreSceneNode.h>
#include <OgreSubEntity.h>

namespace
{
// The blade in the wrist's frame: the tip and the hilt.
const Ogre::Vector3 kBladeTip(-1, 0.33f, -6);
const Ogre::Vector3 kBladeBase(-1, 0.33f, 0);
}

CKatana::CKatana() : CWeapon(KATANA, true)
{
    fireInterval = 0.9f;
    clipSize = 1;
    clip = 1;
    maxReserve = 0;
    reserve = 0;
    groundLifetime = 10.0f;
    CGame* game = CGame::getSingletonPtr();
    Ogre::SceneManager* sceneManager = GetSceneManager();
    // A dedicated server or a missing scene leaves the node null; the swing and its sweeps work
    // without it, so each use of the node checks it first.
    if (sceneManager && !(game && game->dedicated))
        trailNode = sceneManager->getRootSceneNode()->createChildSceneNode(Ogre::Vector3::ZERO,
                                                                          Ogre::Quaternion::IDENTITY);
}

CKatana::~CKatana()
{
    Ogre::SceneManager* sceneManager = GetSceneManager();
    if (!sceneManager)
        return;
    if (trailObject)
    {
        trailObject->detachFromParent();
        sceneManager->destroyManualObject(trailObject);
    }
    if (trailNode)
        sceneManager->getRootSceneNode()->removeAndDestroyChild(trailNode);
}

Ogre::Vector3 CKatana::GetMuzzleOffset(bool)
{
    // The half turn about X flips y and z, which takes the tip (-1, 0.33, -6) to (-1, -0.33, 6).
    // Both hands get the same offset.
    return Ogre::Quaternion(Ogre::Degree(180), Ogre::Vector3::UNIT_X) * kBladeTip;
}

void CKatana::PrimaryFire()
{
    CPlayer* holder = Holder();
    if (!holder)
        return;
    const Ogre::Vector3 a = holder->GetAimDirection();
    // The lunge replaces the holder's velocity. Only the horizontal part of the aim counts, so
    // aiming steeply up or down shortens it, while the hop is always half the jump speed.
    holder->SetLinearVelocity(Ogre::Vector3(holder->maxSpeed * a.x, holder->jumpSpeed / 2, holder->maxSpeed * a.z));
    PlaySound(18, holder->GetPosition());
    // Every shot makes all players hittable again, even one fired during a running swing, whose
    // time is not extended.
    struckPlayers.clear();
    if (!swinging)
    {
        swingTimeLeft = 0.38f;
        swinging = true;
        trailSamples.clear();
        if (trailNode)
            trailNode->setVisible(true, true);
    }
    SetSwingMeshVisible(true);
}

void CKatana::Update(float dt)
{
    // This timer has two uses: the rest of the swing while swinging, then the rest of the trail's
    // fade.
    swingTimeLeft -= dt;
    if (swinging)
    {
        sampleTimeLeft -= dt;
        // At most one sample is kept per update, so updates of 0.01 s or longer keep one each. The
        // fraction, in sample intervals, later spaces the newest pair of the trail.
        if (sampleTimeLeft <= 0)
        {
            sampleTimeLeft += sampleInterval;
            sampleFraction = dt / sampleInterval;
            AddTrailSample(true);
        }
        else
            sampleFraction += dt / sampleInterval;
        if (swingTimeLeft <= 0)
        {
            swinging = false;
            // The trail fades over 20 * 0.01 = 0.2 s; the samples stay until then.
            swingTimeLeft = maxSamples * sampleInterval;
        }
    }
    if (!swinging && swingTimeLeft <= 0)
    {
        if (trailNode)
            trailNode->setVisible(false, true);
        trailSamples.clear();
    }
    CWeapon::Update(dt);
}

void CKatana::AddTrailSample(bool keep)
{
    CPlayer* holder = Holder();
    if (!holder)
        return;
    Ogre::Vector3 wrist;
    Ogre::Quaternion r;
    holder->GetBoneWorldTransform("poignet_droite", wrist, r);
    const SAMPLE sample{wrist + r * kBladeTip, wrist + r * kBladeBase};
    // A kept sample is swept against the newest stored one and appended. A per-frame sample
    // replaces the newest instead, so the trail's head follows the blade without lengthening the
    // deque or testing hits.
    if (keep)
    {
        if (trailSamples.size() >= 2)
            SweepHit(trailSamples.back(), sample);
    }
    else if (!trailSamples.empty())
        trailSamples.pop_back();
    trailSamples.push_back(sample);
    while (int(trailSamples.size()) > maxSamples)
        trailSamples.pop_front();
}

void CKatana::SweepHit(const SAMPLE& a, const SAMPLE& b)
{
    CPlayer* holder = Holder();
    CPhysics* physics = CPhysics::getSingletonPtr();
    if (!holder || !physics)
        return;
    // Each sum is twice the average edge, so a quarter of its length is the box's half extent. A 6
    // long blade moved sideways by 2 gives lengths 4 and 12, hence hx = 1 and hy = 3.
    Ogre::Vector3 x = (b.tip - a.tip) + (b.base - a.base);
    Ogre::Vector3 y = (a.base - a.tip) + (b.base - b.tip);
    const float hx = x.length() / 4, hy = y.length() / 4;
    // Written as negated comparisons so that NaN is rejected along with tiny lengths, before the
    // divisions below.
    if (!(hx > 1e-6f) || !(hy > 1e-6f))
        return;
    x /= hx * 4;
    y /= hy * 4;
    Ogre::Vector3 z = x.crossProduct(y);
    // A blade moving along itself sweeps no area: no box to test.
    if (!(z.squaredLength() > 1e-8f))
        return;
    z.normalise();
    // The blade need not be perpendicular to its motion; y is rebuilt from z and x because the
    // quaternion needs orthogonal axes.
    y = z.crossProduct(x);
    const Ogre::Vector3 centre = (a.tip + a.base + b.tip + b.base) / 4;
    Ogre::Quaternion orientation(x, y, z);
    orientation.normalise();
    phys::Actor* found[10];
    const int count = physics->GetScene()->OverlapOBBShapes(ToPhys(centre), phys::Vec3(hx, hy, 0.05f),
                                                            ToPhys(orientation), phys::DYNAMIC_SHAPES, 10, found,
                                                            1u << PLAYER);
    // Each victim is held while struck: a death may take it out of the registry.
    std::vector<boost::shared_ptr<CPlayer>> victims;
    for (int i = 0; i < count; ++i)
    {
        CPlayer* v = found[i] ? dynamic_cast<CPlayer*>(static_cast<CEntity*>(found[i]->userData)) : nullptr;
        if (!v || v == holder || struckPlayers.count(v))
            continue;
        // Recorded before the block test, so a blocked strike also uses up this swing's hit on the
        // player, and a player found through several shapes is struck once.
        struckPlayers.insert(v);
        if (auto shared = boost::dynamic_pointer_cast<CPlayer>(v->SharedFromThis()))
            victims.push_back(shared);
    }
    for (const auto& v : victims)
    {
        Ogre::Vector3 d = v->GetPosition() - holder->GetPosition();
        // Two players at the same position give no direction to normalise, so the aim stands in.
        d = d.isZeroLength() ? holder->GetAimDirection() : d.normalisedCopy();
        if (v->TryBlock(d, DAMAGE_KATANA))
            continue;
        v->Damage(50, DAMAGE_KATANA, d, holder);
        if (CParticleEffects* effects = CParticleEffects::getSingletonPtr())
            effects->SpawnBloodSplat(50, v->GetPosition());
        PlaySound(17, centre);
    }
}

void CKatana::UpdateTrail()
{
    CPlayer* holder = Holder();
    if (!holder)
        return;
    // During the fade no sample is added; the stored ones are redrawn with shifted coordinates
    // until the time runs out.
    if (swinging)
        AddTrailSample(false);
    else if (swingTimeLeft <= 0)
        return;
    const int n = int(trailSamples.size());
    // After the swing u starts further along the texture as time passes: with 0.05 s of 0.2 s left
    // it starts at 0.75.
    float u = swinging ? 0.0f : 1.0f - swingTimeLeft / (maxSamples * sampleInterval);
    // Fewer than three samples have no spacing to spread over.
    const float step = n >= 3 ? 1.0f / float(n - 2) : 0.0f;
    trailCoordinates.clear();
    // Runs from newest to oldest, and only the first gap is scaled by the fraction. Five samples
    // with a fraction of 0.4 have a step of 1/3 and give 0, 0.13, 0.47, 0.8 and 1.13.
    for (int i = n - 1; i >= 0; --i)
    {
        trailCoordinates.push_back(u);
        u += step * (i == n - 1 ? sampleFraction : 1.0f);
    }
    Ogre::SceneManager* sceneManager = GetSceneManager();
    if (!trailNode || !sceneManager)
        return;
    if (!trailObject)
    {
        // Manual object names must be unique within a scene manager, so a katana without an entity
        // takes a number.
        static int unnamed = 0;
        const std::string name = ogreEntity ? ogreEntity->getName() : "Katana-" + std::to_string(++unnamed);
        trailObject = sceneManager->createManualObject("WeaponTrail" + name);
        trailObject->setDynamic(true);
        trailNode->attachObject(trailObject);
    }
    if (n == 0)
        return;
    // An existing section is rewritten in place and keeps its material; the holder's colour is
    // read only when the section is first begun.
    if (!trailObject->getSections().empty())
        trailObject->beginUpdate(0);
    else
    {
        trailObject->estimateVertexCount(2 * n);
        trailObject->begin(CMaterialUtilities::GetKatanaTraceMaterial(holder->color),
                           Ogre::RenderOperation::OT_TRIANGLE_STRIP);
    }
    for (int k = 0; k < n; ++k)
    {
        // Reversed to newest first, to match the order of the coordinates.
        const SAMPLE& s = trailSamples[n - 1 - k];
        trailObject->position(s.base);
        trailObject->textureCoord(trailCoordinates[k], 1.0f);
        trailObject->position(s.tip);
        trailObject->textureCoord(trailCoordinates[k], 0.0f);
    }
    trailObject->end();
    // The node stays at the origin: the scene learns the trail's new bounds only when told.
    trailNode->needUpdate();
}

void CKatana::SetTeamColor(int colorIndex)
{
    // Dropping the section makes the next UpdateTrail begin a new one and fetch the material
    // again, by the holder's colour and not by colorIndex.
    if (trailObject)
        trailObject->clear();
    if (ogreEntity)
        CMaterialUtilities::SetEntityHue(ogreEntity, colorIndex);
    if (subWeapon && subWeapon->GetOgreEntity())
        CMaterialUtilities::SetEntityHue(subWeapon->GetOgreEntity(), colorIndex);
}

void CKatana::PickUp(CPlayer* holder)
{
    CWeapon::PickUp(holder);
    SetSwingMeshVisible(false);
}

void CKatana::Drop()
{
    CWeapon::Drop();
    SetSwingMeshVisible(true);
}

void CKatana::SetAlpha(float alpha)
{
    // The base class goes first, so the blending set below for the swing mesh has the last word.
    CWeapon::SetAlpha(alpha);
    if (!ogreEntity || ogreEntity->getNumSubEntities() < 2)
        return;
    const Ogre::MaterialPtr& material = ogreEntity->getSubEntity(1)->getMaterial();
    if (!material)
        return;
    for (Ogre::Technique* technique : material->getTechniques())
        if (technique->getSchemeName() == Ogre::MaterialManager::DEFAULT_SCHEME_NAME)
            for (Ogre::Pass* pass : technique->getPasses())
            {
                pass->setSceneBlending(Ogre::SBT_TRANSPARENT_ALPHA);
                pass->setDepthWriteEnabled(false);
            }
}

void CKatana::SetSwingMeshVisible(bool visible)
{
    if (ogreEntity && ogreEntity->getNumSubEntities() > 1)
        ogreEntity->getSubEntity(1)->setVisible(visible);
}
