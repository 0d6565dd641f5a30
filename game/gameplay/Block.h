// Block.h: map blocks - the drawn piece of a square with its collider - and the factory that
// picks the block class by the catalogue mesh.
#pragma once

#include "gameplay/Entity.h"
#include "world/BlockType.h"

#include <OgreMesh.h>

#include <string>
#include <vector>

// A block placed on the grid. Owned by the world's block lists, not by the entity registry;
// every block class keeps the class name "CBlock".
class CBlock : public CEntity
{
public:
    CBlock(const std::string& meshName, const BLOCK_TYPE& type, const Ogre::Vector3& position, int rotation,
           bool cloneMaterials, bool trianglePiece, int triangleRotation);
    ~CBlock() override;

    // p is the square corner the block stands on; the block goes to p plus its rotation's corner.
    void SetPosition(const Ogre::Vector3& position) override;
    // Whether the world updates the block every physics step.
    virtual bool NeedsUpdate() { return false; }

    void MakeMeshUnique();
    int GetRotation() const { return rotation; }
    bool IsNotBaked() const { return notBaked; }

    // The border pieces of a square: bit i of the 12-bit mask makes piece i.
    static std::vector<CBlock*> CreateBorderBlocks(unsigned pieceMask, const std::string& meshName1,
                                                   const std::string& meshName2, const std::string& meshName3,
                                                   const Ogre::Vector3& position, bool trianglePiece,
                                                   int triangleRotation);

protected:
    void CloneMesh();

    int rotation;
    bool notBaked = false;   // markers the world keeps out of its static geometry
    Ogre::MeshPtr uniqueMesh;
};

// The quarter turn of a rotation 0..3 about +Y.
Ogre::Quaternion BlockRotation(int rotation);

// The block entity for a catalogue type: portal, jump pad, item spawner or plain block.
CBlock* CreateBlockEntity(const std::string& blockName, const BLOCK_TYPE& type, const Ogre::Vector3& position,
                          int rotation, bool cloneMaterials, bool trianglePiece, int triangleRotation);
