// Builds low-poly OGRE meshes from primitives and writes them with the engine's serializer.
#pragma once

#include <OgreMatrix4.h>
#include <OgreMesh.h>
#include <OgreVector.h>

#include <string>
#include <vector>

namespace mediagen
{

struct UvRect
{
    float u0 = 0, v0 = 0, u1 = 1, v1 = 1;
};

// Geometry is collected per material (one sub-mesh each). Every polygon becomes one chart of the
// second texture-coordinate set, packed without overlap into the unit square per sub-mesh, so the
// light baker can give each sub-entity its own rectangle of a light-map page.
class MeshBuilder
{
public:
    MeshBuilder();

    void SetMaterial(const std::string& material);
    // Rigid skinning: geometry added from now on follows this bone index (-1: no bone).
    void SetBone(int boneIndex) { bone = boneIndex; }
    // Texture mapping: world-projected with `unitsPerRepeat` (the default), or each face fitted into `rect`.
    void SetWorldUv(float unitsPerRepeat) { useRect = false; uvScale = unitsPerRepeat; }
    void SetUvRect(const UvRect& rect) { useRect = true; uvRect = rect; }

    void PushTransform(const Ogre::Matrix4& m);
    void PopTransform();

    // A convex planar polygon (counter-clockwise seen from the front), flat shaded.
    void Polygon(const std::vector<Ogre::Vector3>& points);
    // A polygon with explicit normals and texture coordinates (smooth surfaces).
    void Polygon(const std::vector<Ogre::Vector3>& points, const std::vector<Ogre::Vector3>& normals,
                 const std::vector<Ogre::Vector2>& uvs);
    void Quad(const Ogre::Vector3& a, const Ogre::Vector3& b, const Ogre::Vector3& c, const Ogre::Vector3& d)
    {
        Polygon({a, b, c, d});
    }
    void Box(const Ogre::Vector3& min, const Ogre::Vector3& max, bool bottom = true);
    // A frustum along +Y from `base`, radii r0 (bottom) and r1 (top); smooth sides, flat caps.
    void Cylinder(const Ogre::Vector3& base, float r0, float r1, float height, int segments, bool caps = true,
                  bool smooth = true);
    // A frustum between two points (any direction).
    void Segment(const Ogre::Vector3& a, const Ogre::Vector3& b, float ra, float rb, int segments, bool caps = true);
    // An ellipsoid (sphere scaled by `radii`), smooth.
    void Sphere(const Ogre::Vector3& centre, const Ogre::Vector3& radii, int segments, int rings);
    // A vertical prism over a convex or star-free polygon in XZ (counter-clockwise seen from above).
    void Prism(const std::vector<Ogre::Vector2>& outlineXZ, float y0, float y1, bool bottom = true);
    // A torus in the XY plane around `centre` (ring radius R, tube radius r).
    void Torus(const Ogre::Vector3& centre, float R, float r, int segments, int sides);

    bool Empty() const;
    Ogre::AxisAlignedBox Bounds() const;

    // Creates the mesh in the engine (manual, group "General"). `padding` enlarges the bounds (animated meshes).
    Ogre::MeshPtr Build(const std::string& name, const std::string& skeletonName = "", float padding = 0.0f);

private:
    struct Vertex
    {
        Ogre::Vector3 pos, normal;
        Ogre::Vector2 uv0, uv1;
        int bone;
    };
    struct Chart
    {
        size_t firstVertex, vertexCount;
        Ogre::Vector2 min, max; // planar extent in world units
        std::vector<Ogre::Vector2> planar;
    };
    struct Part
    {
        std::string material;
        std::vector<Vertex> vertices;
        std::vector<uint32_t> indices;
        std::vector<Chart> charts;
    };

    Part& Current();
    Ogre::Vector3 Xf(const Ogre::Vector3& p) const;
    Ogre::Vector3 XfNormal(const Ogre::Vector3& n) const;
    void PackCharts(Part& part);

    std::vector<Part> parts;
    size_t current = 0;
    std::vector<Ogre::Matrix4> transforms;
    int bone = -1;
    bool useRect = false;
    float uvScale = 10.0f;
    UvRect uvRect;
};

// Writes a built mesh to a file (the engine's current mesh format).
void SaveMesh(const Ogre::MeshPtr& mesh, const std::string& path);

} // namespace mediagen
