// Cloth.h: a rectangular cloth of the physics scene with its own drawn mesh: the flags' banners.
#pragma once

#include <OgreMesh.h>
#include <OgreVector.h>

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace Ogre
{
class Entity;
class SceneManager;
class SceneNode;
}

namespace phys
{
class Cloth;
class Scene;
}

// A grid of columns x rows square cells standing in the XY plane from its position, simulated by
// the physics scene and drawn as the manual mesh "nx.cloth.<n>" (n counts every cloth made in
// the program). Only the flag makes one, and never on the dedicated server.
class CCloth
{
public:
    // The cloth, or nothing: when the cell size is not above 0, when the size holds no whole cell
    // (or more than maxCells along a side), when there is no physics scene or scene manager, and
    // on the dedicated server. Users check for one.
    static boost::shared_ptr<CCloth> Create(const Ogre::Vector3& position, float width, float height, float cellSize,
                                            const std::string& materialName);
    ~CCloth();
    CCloth(const CCloth&) = delete;
    CCloth& operator=(const CCloth&) = delete;

    // Copies the simulated particles into the drawn mesh; nothing while the cloth sleeps.
    void Update();
    // Shifts every particle and the drawn mesh by offset.
    void Move(const Ogre::Vector3& offset);

    phys::Cloth* GetCloth() const { return cloth; }
    const std::string& GetName() const { return name; }
    const std::string& GetMaterialName() const { return materialName; }
    unsigned GetColumns() const { return columns; }
    unsigned GetRows() const { return rows; }
    float GetCellSize() const { return cellSize; }
    int GetVertexCount() const { return vertexCount; }
    int GetIndexCount() const { return indexCount; }
    const std::vector<Ogre::Vector3>& GetPositions() const { return positions; }
    const std::vector<Ogre::Vector3>& GetNormals() const { return normals; }
    const std::vector<Ogre::Vector2>& GetTexCoords() const { return texCoords; }
    const std::vector<uint32_t>& GetIndices() const { return indices; }
    const Ogre::MeshPtr& GetMesh() const { return mesh; }
    Ogre::Entity* GetEntity() const { return ogreEntity; }
    Ogre::SceneNode* GetSceneNode() const { return sceneNode; }

    // Cells along one side of the grid: int(length / cellSize), or 0 when that makes no grid.
    static unsigned CellsAlong(float length, float cellSize);
    static constexpr unsigned maxCells = 256;

private:
    CCloth(const Ogre::Vector3& position, unsigned columns, unsigned rows, float cellSize,
           const std::string& materialName);
    void BuildGrid(const Ogre::Vector3& position);
    void WriteDrawnPositions();
    void WriteDrawnNormals();
    void UpdateBounds();

    std::string name;
    std::string materialName;
    unsigned columns = 0, rows = 0;
    float cellSize = 0.0f;
    phys::Scene* scene = nullptr;   // the scene the cloth lives in
    phys::Cloth* cloth = nullptr;
    Ogre::MeshPtr mesh;
    int vertexCount = 0, indexCount = 0;
    std::vector<Ogre::Vector3> positions, normals;  // world space
    std::vector<Ogre::Vector2> texCoords;
    std::vector<uint32_t> indices;
    Ogre::SceneManager* sceneManager = nullptr;
    Ogre::Entity* ogreEntity = nullptr;
    Ogre::SceneNode* sceneNode = nullptr;
};

typedef boost::shared_ptr<CCloth> ClothPtr;
