// Katana.h: the melee weapon every player spawns with - a lunging swing whose blade is swept
// against living players, drawing a trail in the holder's colour.
#pragma once

#include "gameplay/Weapon.h"

#include <deque>
#include <set>

namespace Ogre
{
class ManualObject;
class SceneNode;
}

class CKatana : public CWeapon
{
public:
    // One blade sample: where the tip and the base of the blade were.
    struct SAMPLE
    {
        Ogre::Vector3 tip;
        Ogre::Vector3 base;
    };

    CKatana();
    ~CKatana() override;

    void Update(float dt) override;
    // The blade fades as any weapon; the swing's blur stays translucent.
    void SetAlpha(float alpha) override;
    bool CanFire() override { return true; }
    bool CanSecondaryFire() override { return false; }
    void PrimaryFire() override;
    bool StartReload() override { return false; }
    void SetTeamColor(int colorIndex) override;
    void Drop() override;
    bool CanBePickedUp() override { return false; }
    void PickUp(CPlayer* holder) override;
    Ogre::Vector3 GetMuzzleOffset(bool leftHand) override;

    // The trail follows the blade; once per frame from the holder.
    void UpdateTrail();
    // Sub-entity 1, the blade's swing mesh.
    void SetSwingMeshVisible(bool visible);
    // Tests what the blade swept between two samples; a degenerate sweep tests nothing.
    void SweepHit(const SAMPLE& a, const SAMPLE& b);

    bool IsSwinging() const { return swinging; }
    float GetSwingTimeLeft() const { return swingTimeLeft; }
    const std::deque<SAMPLE>& GetTrailSamples() const { return trailSamples; }
    Ogre::ManualObject* GetTrailObject() const { return trailObject; }
    Ogre::SceneNode* GetTrailNode() const { return trailNode; }
    // The texture coordinate u of each trail vertex pair, newest first, as last built.
    const std::vector<float>& GetTrailCoordinates() const { return trailCoordinates; }

private:
    void AddTrailSample(bool keep);

    Ogre::ManualObject* trailObject = nullptr;
    Ogre::SceneNode* trailNode = nullptr;
    float sampleInterval = 0.01f;
    float sampleTimeLeft = 0.0f;
    float sampleFraction = 0.0f;
    float swingTimeLeft = 0.0f;
    std::deque<SAMPLE> trailSamples;
    bool swinging = false;
    int maxSamples = 20;
    std::set<CPlayer*> struckPlayers;
    std::vector<float> trailCoordinates;
};
