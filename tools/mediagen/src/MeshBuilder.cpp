// Builds low-poly OGRE meshes from primitives and writes them with the engine's serializer.
#include "MeshBuilder.h"

#include <OgreHardwareBufferManager.h>
#include <OgreMaterialManager.h>
#include <OgreMeshManager.h>
#include <OgreMeshSerializer.h>
#include <OgreSubMesh.h>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace mediagen
{

using Ogre::Vector2;
using Ogre::Vector3;

// The transform stack starts with an identity so that transforms.back() has something to return,
// and the first part is an empty placeholder that SetMaterial renames while it is still unused.
MeshBuilder::MeshBuilder()
{
    transforms.push_back(Ogre::Matrix4::IDENTITY);
    parts.push_back(Part{"BaseWhite", {}, {}, {}});
}

// Parts are looked up by material name, so going back to an earlier material continues its part.
// Build therefore makes one sub-mesh per material, however often the caller switches.
void MeshBuilder::SetMaterial(const std::string& material)
{
    for (size_t i = 0; i < parts.size(); ++i)
        if (parts[i].material == material)
        {
            current = i;
            return;
        }
    // The untouched placeholder takes over the name instead of staying behind as an empty part.
    if (parts.size() == 1 && parts[0].vertices.empty())
    {
        parts[0].material = material;
        current = 0;
        return;
    }
    parts.push_back(Part{material, {}, {}, {}});
    current = parts.size() - 1;
}

// The reference points into the parts vector, and a SetMaterial call that adds a part can
// reallocate it, so do not hold the reference across such a call.
MeshBuilder::Part& MeshBuilder::Current() { return parts[current]; }

// The new matrix is multiplied on the right, so it applies to a point first and the older
// transforms follow. Nested pushes thus work in the local space of the enclosing one.
void MeshBuilder::PushTransform(const Ogre::Matrix4& m) { transforms.push_back(transforms.back() * m); }

void MeshBuilder::PopTransform()
{
    // The bottom identity is never popped, so a surplus pop has no effect and Xf keeps a valid
    // matrix.
    if (transforms.size() > 1)
        transforms.pop_back();
}

Vector3 MeshBuilder::Xf(const Vector3& p) const { return transforms.back() * p; }

// Uses the inverse transpose so that normals stay perpendicular under non-uniform scale. With a
// scale of (2, 1, 1), the direction (1, 1, 0) becomes (0.5, 1, 0) before normalising. The linear
// part must be invertible.
Vector3 MeshBuilder::XfNormal(const Vector3& n) const
{
    Ogre::Matrix3 m3 = transforms.back().linear();
    Vector3 r = m3.Inverse().Transpose() * n;
    return r.normalisedCopy();
}

namespace
{

// Dominant-axis projection used for texture coordinates: floors map (x, z), walls (z or x, -y).
Vector2 Project(const Vector3& p, const Vector3& n)
{
    Vector3 a(std::fabs(n.x), std::fabs(n.y), std::fabs(n.z));
    // Ties go to the floor mapping, so a surface sloping at exactly 45 degrees is textured like a
    // floor.
    if (a.y >= a.x && a.y >= a.z)
        return {p.x, p.z};
    // The sign of u depends on which way the wall faces, so that the texture is not mirrored when
    // seen from outside. Negating y puts the top of the texture at the upper edge.
    if (a.x >= a.z)
        return {n.x > 0 ? -p.z : p.z, -p.y};
    return {n.z > 0 ? p.x : -p.x, -p.y};
}

// An orthonormal projection into the polygon's plane, for the light-map charts.
std::vector<Vector2> PlaneCoords(const std::vector<Vector3>& pts, const Vector3& n)
{
    // The reference axis must not be nearly parallel to n, or the cross product vanishes. A unit n
    // with |n.y| below 0.9 gives a length of at least about 0.43 with Y; steeper ones use X.
    Vector3 t = std::fabs(n.y) < 0.9f ? Vector3::UNIT_Y.crossProduct(n) : Vector3::UNIT_X.crossProduct(n);
    if (t.squaredLength() < 1e-8f)
        t = Vector3::UNIT_Z;
    t.normalise();
    // With n and t both unit length and perpendicular, b is too, so lengths in the chart equal
    // lengths on the polygon.
    Vector3 b = n.crossProduct(t);
    std::vector<Vector2> out;
    for (const Vector3& p : pts)
        out.emplace_back(p.dotProduct(t), p.dotProduct(b));
    return out;
}

// Newell's method: summing over all edges gives a usable normal even if the first three points are
// collinear. The normal points to the side from which the points run counter-clockwise, and its
// length before normalising is twice the area.
Vector3 PolygonNormal(const std::vector<Vector3>& pts)
{
    Vector3 n = Vector3::ZERO;
    for (size_t i = 0; i < pts.size(); ++i)
    {
        const Vector3& a = pts[i];
        const Vector3& b = pts[(i + 1) % pts.size()];
        n.x += (a.y - b.y) * (a.z + b.z);
        n.y += (a.z - b.z) * (a.x + b.x);
        n.z += (a.x - b.x) * (a.y + b.y);
    }
    // A polygon with almost no area has no direction to normalise, so it counts as facing up.
    if (n.squaredLength() < 1e-12f)
        return Vector3::UNIT_Y;
    return n.normalisedCopy();
}

} // namespace

// Flat-shaded variant: every vertex gets the face normal. Points are transformed before
// projection, so texture coordinates follow the final position and size, and neighbouring coplanar
// faces continue the same pattern.
void MeshBuilder::Polygon(const std::vector<Vector3>& points)
{
    if (points.size() < 3)
        return;
    std::vector<Vector3> world;
    for (const Vector3& p : points)
        world.push_back(Xf(p));
    Vector3 n = PolygonNormal(world);
    std::vector<Vector2> uvs;
    std::vector<Vector2> proj;
    for (const Vector3& p : world)
        proj.push_back(Project(p, n));
    // Stretches the polygon's projected bounding box over uvRect. If u0 is 0.25 and u1 is 0.5, a
    // point halfway across gets u = 0.375.
    if (useRect)
    {
        Vector2 lo = proj[0], hi = proj[0];
        for (const Vector2& q : proj)
        {
            lo.makeFloor(q);
            hi.makeCeil(q);
        }
        Vector2 size = hi - lo;
        for (const Vector2& q : proj)
        {
            // An axis without extent would divide by zero, so its points take the middle of the
            // rectangle.
            float fu = size.x > 1e-6f ? (q.x - lo.x) / size.x : 0.5f;
            float fv = size.y > 1e-6f ? (q.y - lo.y) / size.y : 0.5f;
            uvs.emplace_back(uvRect.u0 + (uvRect.u1 - uvRect.u0) * fu, uvRect.v0 + (uvRect.v1 - uvRect.v0) * fv);
        }
    }
    else
    {
        // uvScale is the length covered by one texture repeat: 3 units at a scale of 2 give 1.5
        // repeats.
        for (const Vector2& q : proj)
            uvs.push_back(q / uvScale);
    }
    // Already transformed: add with an identity transform.
    transforms.push_back(Ogre::Matrix4::IDENTITY);
    Polygon(world, std::vector<Vector3>(world.size(), n), uvs);
    transforms.pop_back();
}

// The other shapes end up here. Normals and uvs must hold an entry for each point. Vertices are
// never shared between polygons, which lets each polygon have its own normals and its own place in
// the light map.
void MeshBuilder::Polygon(const std::vector<Vector3>& points, const std::vector<Vector3>& normals,
                          const std::vector<Vector2>& uvs)
{
    if (points.size() < 3)
        return;
    Part& part = Current();
    size_t first = part.vertices.size();
    std::vector<Vector3> world;
    for (size_t i = 0; i < points.size(); ++i)
    {
        Vertex v;
        v.pos = Xf(points[i]);
        v.normal = XfNormal(normals[i]);
        v.uv0 = uvs[i];
        // Only a placeholder until PackCharts assigns the light-map position during Build.
        v.uv1 = Vector2::ZERO;
        v.bone = bone;
        part.vertices.push_back(v);
        world.push_back(v.pos);
    }
    // Triangle fan around the first point: four points give (0, 1, 2) and (0, 2, 3). This covers
    // the outline correctly for convex polygons; a concave one may spill outside.
    for (size_t i = 1; i + 1 < points.size(); ++i)
    {
        part.indices.push_back(uint32_t(first));
        part.indices.push_back(uint32_t(first + i));
        part.indices.push_back(uint32_t(first + i + 1));
    }
    Chart chart;
    chart.firstVertex = first;
    chart.vertexCount = points.size();
    // The plane comes from the positions, not from the given normals, because smooth shapes pass
    // normals that differ from vertex to vertex.
    chart.planar = PlaneCoords(world, PolygonNormal(world));
    chart.min = chart.max = chart.planar[0];
    for (const Vector2& q : chart.planar)
    {
        chart.min.makeFloor(q);
        chart.max.makeCeil(q);
    }
    part.charts.push_back(chart);
}

void MeshBuilder::Box(const Vector3& lo, const Vector3& hi, bool bottom)
{
    // Corners 0 to 3 lie at lo.z and 4 to 7 at hi.z, in the same order. Each face lists its
    // corners counter-clockwise from outside, which holds only while lo is below hi on every axis.
    Vector3 c[8] = {{lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {hi.x, hi.y, lo.z}, {lo.x, hi.y, lo.z},
                    {lo.x, lo.y, hi.z}, {hi.x, lo.y, hi.z}, {hi.x, hi.y, hi.z}, {lo.x, hi.y, hi.z}};
    Quad(c[4], c[5], c[6], c[7]); // +Z
    Quad(c[1], c[0], c[3], c[2]); // -Z
    Quad(c[5], c[1], c[2], c[6]); // +X
    Quad(c[0], c[4], c[7], c[3]); // -X
    Quad(c[7], c[6], c[2], c[3]); // +Y
    if (bottom)
        Quad(c[0], c[1], c[5], c[4]); // -Y
}

void MeshBuilder::Cylinder(const Vector3& base, float r0, float r1, float height, int segments, bool caps, bool smooth)
{
    // Tilts the side normals to match the taper. With r0 = 1, r1 = 0 and height = 1 the slope is
    // 1, so normals point 45 degrees upward; equal radii give 0. The lower limit on height avoids
    // dividing by zero.
    const float slope = (r0 - r1) / std::max(1e-4f, height);
    std::vector<Vector3> ringLo, ringHi, normals;
    // The rings hold segments + 1 points, the last repeating the first, so that the closing face
    // ends at u = 1 instead of running back to 0.
    for (int i = 0; i <= segments; ++i)
    {
        float a = Ogre::Math::TWO_PI * i / segments;
        float s = std::sin(a), c = std::cos(a);
        ringLo.push_back(base + Vector3(s * r0, 0, c * r0));
        ringHi.push_back(base + Vector3(s * r1, height, c * r1));
        normals.push_back(Vector3(s, slope, c).normalisedCopy());
    }
    for (int i = 0; i < segments; ++i)
    {
        if (smooth)
        {
            float u0 = float(i) / segments, u1 = float(i + 1) / segments;
            auto uv = [&](float u, float v) {
                return useRect ? Vector2(uvRect.u0 + (uvRect.u1 - uvRect.u0) * u, uvRect.v0 + (uvRect.v1 - uvRect.v0) * v)
                               : Vector2(u * Ogre::Math::TWO_PI * std::max(r0, r1) / uvScale, v * height / uvScale);
            };
            Polygon({ringLo[i], ringLo[i + 1], ringHi[i + 1], ringHi[i]},
                    {normals[i], normals[i + 1], normals[i + 1], normals[i]},
                    {uv(u0, 1), uv(u1, 1), uv(u1, 0), uv(u0, 0)});
        }
        else
            Polygon({ringLo[i], ringLo[i + 1], ringHi[i + 1], ringHi[i]});
    }
    if (caps)
    {
        // Skips the repeated closing point, then the second reversal restores the original order,
        // which is counter-clockwise from above. The bottom ring is reversed once so that it faces
        // down.
        std::vector<Vector3> top(ringHi.rbegin() + 1, ringHi.rend());
        std::reverse(top.begin(), top.end());
        // A radius near zero is a cone tip, whose cap would have no area.
        if (r1 > 1e-4f)
            Polygon(top);
        std::vector<Vector3> bot(ringLo.begin(), ringLo.end() - 1);
        std::reverse(bot.begin(), bot.end());
        if (r0 > 1e-4f)
            Polygon(bot);
    }
}

// Builds a tapered cylinder along Y and moves it onto the line from a to b. Both ends are in the
// caller's current space, since the placement is pushed on top of the existing transforms.
void MeshBuilder::Segment(const Vector3& a, const Vector3& b, float ra, float rb, int segments, bool caps)
{
    Vector3 d = b - a;
    float len = d.length();
    if (len < 1e-5f)
        return;
    // The second argument is the axis to turn about when b lies straight below a, where a half
    // turn has no unique axis.
    Ogre::Quaternion q = Vector3::UNIT_Y.getRotationTo(d / len, Vector3::UNIT_X);
    Ogre::Matrix4 m;
    m.makeTransform(a, Vector3::UNIT_SCALE, q);
    PushTransform(m);
    Cylinder(Vector3::ZERO, ra, rb, len, segments, caps);
    PopTransform();
}

void MeshBuilder::Sphere(const Vector3& centre, const Vector3& radii, int segments, int rings)
{
    auto point = [&](int i, int j, Vector3& pos, Vector3& nrm, Vector2& uv) {
        float a = Ogre::Math::TWO_PI * i / segments;
        float e = Ogre::Math::PI * j / rings - Ogre::Math::HALF_PI;
        Vector3 unit(std::sin(a) * std::cos(e), std::sin(e), std::cos(a) * std::cos(e));
        pos = centre + unit * radii;
        // On an ellipsoid the normal is not the direction from the centre; dividing by the radii
        // corrects it. Radii (2, 1, 1) turn (0.7, 0.7, 0) into (0.35, 0.7, 0) before normalising.
        // No radius may be zero.
        nrm = (unit / radii).normalisedCopy();
        float u = float(i) / segments, v = 1.0f - float(j) / rings;
        uv = useRect ? Vector2(uvRect.u0 + (uvRect.u1 - uvRect.u0) * u, uvRect.v0 + (uvRect.v1 - uvRect.v0) * v)
                     : Vector2(u * Ogre::Math::TWO_PI * radii.x / uvScale, v * Ogre::Math::PI * radii.y / uvScale);
    };
    for (int j = 0; j < rings; ++j)
        for (int i = 0; i < segments; ++i)
        {
            Vector3 p[4], n[4];
            Vector2 t[4];
            point(i, j, p[0], n[0], t[0]);
            point(i + 1, j, p[1], n[1], t[1]);
            point(i + 1, j + 1, p[2], n[2], t[2]);
            point(i, j + 1, p[3], n[3], t[3]);
            // At the bottom pole p[0] and p[1] coincide, and at the top pole p[2] and p[3] do, so
            // those rings emit triangles instead of quads with a zero-length edge. This needs at
            // least two rings.
            if (j == 0)
                Polygon({p[0], p[2], p[3]}, {n[0], n[2], n[3]}, {t[0], t[2], t[3]});
            else if (j == rings - 1)
                Polygon({p[0], p[1], p[2]}, {n[0], n[1], n[2]}, {t[0], t[1], t[2]});
            else
                Polygon({p[0], p[1], p[2], p[3]}, {n[0], n[1], n[2], n[3]}, {t[0], t[1], t[2], t[3]});
        }
}

// Extrudes an outline given as (x, z) pairs from y0 up to y1. The caps go through the triangle fan
// in Polygon, so the outline should be convex.
void MeshBuilder::Prism(const std::vector<Vector2>& outline, float y0, float y1, bool bottom)
{
    size_t n = outline.size();
    if (n < 3)
        return;
    // Orient the outline so that the top face looks up whatever the given winding.
    std::vector<Vector2> ordered = outline;
    std::vector<Vector3> probe;
    for (const Vector2& q : ordered)
        probe.emplace_back(q.x, 0, q.y);
    // A negative y means the outline runs clockwise from above. For example, (0, 0), (1, 0), (1,
    // 1) gives -1 before normalising and is reversed. The side walls rely on this order to face
    // outwards.
    if (PolygonNormal(probe).y < 0)
        std::reverse(ordered.begin(), ordered.end());
    const std::vector<Vector2>& outlineRef = ordered;
    std::vector<Vector3> top, bot;
    for (size_t i = 0; i < n; ++i)
    {
        // Counter-clockwise seen from above (+Y) means clockwise in (x, z) with z pointing down the page.
        top.emplace_back(outlineRef[i].x, y1, outlineRef[i].y);
        bot.emplace_back(outlineRef[n - 1 - i].x, y0, outlineRef[n - 1 - i].y);
    }
    Polygon(top);
    if (bottom)
        Polygon(bot);
    for (size_t i = 0; i < n; ++i)
    {
        const Vector2& a = outlineRef[i];
        const Vector2& b = outlineRef[(i + 1) % n];
        Quad({a.x, y0, a.y}, {b.x, y0, b.y}, {b.x, y1, b.y}, {a.x, y1, a.y});
    }
}

// The ring lies in the XY plane around the Z axis: R reaches from the centre to the middle of the
// tube, r is the tube's own radius. Angle a runs along the ring, b around the tube.
void MeshBuilder::Torus(const Vector3& centre, float R, float r, int segments, int sides)
{
    auto point = [&](int i, int j, Vector3& pos, Vector3& nrm, Vector2& uv) {
        float a = Ogre::Math::TWO_PI * i / segments;
        float b = Ogre::Math::TWO_PI * j / sides;
        Vector3 dir(std::cos(a), std::sin(a), 0);
        nrm = dir * std::cos(b) + Vector3::UNIT_Z * std::sin(b);
        pos = centre + dir * R + nrm * r;
        float u = float(i) / segments, v = float(j) / sides;
        uv = useRect ? Vector2(uvRect.u0 + (uvRect.u1 - uvRect.u0) * u, uvRect.v0 + (uvRect.v1 - uvRect.v0) * v)
                     : Vector2(u * Ogre::Math::TWO_PI * R / uvScale, v * Ogre::Math::TWO_PI * r / uvScale);
    };
    for (int i = 0; i < segments; ++i)
        for (int j = 0; j < sides; ++j)
        {
            Vector3 p[4], n[4];
            Vector2 t[4];
            point(i, j, p[0], n[0], t[0]);
            point(i, j + 1, p[1], n[1], t[1]);
            point(i + 1, j + 1, p[2], n[2], t[2]);
            point(i + 1, j, p[3], n[3], t[3]);
            Polygon({p[0], p[1], p[2], p[3]}, {n[0], n[1], n[2], n[3]}, {t[0], t[1], t[2], t[3]});
        }
}

// Looks at indices, not at the number of parts, because the placeholder part exists from
// construction.
bool MeshBuilder::Empty() const
{
    for (const Part& p : parts)
        if (!p.indices.empty())
            return false;
    return true;
}

Ogre::AxisAlignedBox MeshBuilder::Bounds() const
{
    Ogre::AxisAlignedBox box;
    for (const Part& p : parts)
        for (const Vertex& v : p.vertices)
            box.merge(v.pos);
    return box;
}

// Lays the charts out in rows, tallest first, and writes the result to uv1. One common divisor
// scales them all, so light-map detail per unit of surface is the same across the part.
void MeshBuilder::PackCharts(Part& part)
{
    if (part.charts.empty())
        return;
    float area = 0, largest = 0;
    for (const Chart& c : part.charts)
    {
        Vector2 s = c.max - c.min;
        // Slivers count as at least 0.01 wide, so that a part made of thin faces still gets a
        // usable area estimate.
        area += std::max(s.x, 0.01f) * std::max(s.y, 0.01f);
        largest = std::max(largest, std::max(s.x, s.y));
    }
    // Gap and row width follow the total area: an area of 100 gives a gap of 0.21 and rows 11.5
    // wide, unless the largest chart needs more.
    float pad = std::sqrt(area) * 0.02f + 0.01f;
    float rowWidth = std::max(largest + 2 * pad, std::sqrt(area) * 1.15f);

    std::vector<size_t> order(part.charts.size());
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        return (part.charts[a].max.y - part.charts[a].min.y) > (part.charts[b].max.y - part.charts[b].min.y);
    });
    std::vector<Vector2> offsets(part.charts.size());
    float x = pad, y = pad, shelf = 0, usedWidth = 0;
    for (size_t idx : order)
    {
        Vector2 s = part.charts[idx].max - part.charts[idx].min;
        if (x + s.x + pad > rowWidth && x > pad)
        {
            x = pad;
            y += shelf + pad;
            shelf = 0;
        }
        // Planar coordinates can start anywhere, so subtracting the chart's minimum puts its
        // corner at (x, y).
        offsets[idx] = Vector2(x, y) - part.charts[idx].min;
        x += s.x + pad;
        usedWidth = std::max(usedWidth, x);
        shelf = std::max(shelf, s.y);
    }
    // The larger of width and height becomes the side of a square, keeping uv1 within 0 to 1
    // without distortion. With a side of 10, an edge of 2 units covers 0.2.
    float side = std::max(usedWidth, y + shelf + pad);
    for (size_t i = 0; i < part.charts.size(); ++i)
    {
        const Chart& c = part.charts[i];
        for (size_t k = 0; k < c.vertexCount; ++k)
            part.vertices[c.firstVertex + k].uv1 = (c.planar[k] + offsets[i]) / side;
    }
}

Ogre::MeshPtr MeshBuilder::Build(const std::string& name, const std::string& skeletonName, float padding)
{
    Ogre::MeshManager& mm = Ogre::MeshManager::getSingleton();
    // Creating a resource under a name already in use fails, so an earlier mesh of that name is
    // removed first.
    if (mm.resourceExists(name, "General"))
        mm.remove(name, "General");
    Ogre::MeshPtr mesh = mm.createManual(name, "General");
    Ogre::AxisAlignedBox box;
    for (Part& part : parts)
    {
        if (part.indices.empty())
            continue;
        // Must come before the vertices are copied, since it fills in the uv1 values written to
        // buffer 1.
        PackCharts(part);
        Ogre::SubMesh* sm = mesh->createSubMesh();
        sm->useSharedVertices = false;
        // The sub-mesh keeps a material object: a stand-in carries the name into the file.
        Ogre::MaterialManager& materials = Ogre::MaterialManager::getSingleton();
        if (!materials.resourceExists(part.material, "General"))
            materials.create(part.material, "General");
        sm->setMaterialName(part.material, "General");
        // The sub-mesh takes ownership of this object and deletes it.
        sm->vertexData = new Ogre::VertexData();
        sm->vertexData->vertexCount = part.vertices.size();
        // Positions and normals in buffer 0, texture coordinates in buffer 1: software skinning
        // replaces buffer 0 only, so the coordinates must not share it.
        Ogre::VertexDeclaration* decl = sm->vertexData->vertexDeclaration;
        size_t offset0 = 0, offset1 = 0;
        // Each element starts where the previous one ended, giving strides of 24 and 16 bytes.
        // These must match the six and four floats per vertex collected below.
        offset0 += decl->addElement(0, offset0, Ogre::VET_FLOAT3, Ogre::VES_POSITION).getSize();
        offset0 += decl->addElement(0, offset0, Ogre::VET_FLOAT3, Ogre::VES_NORMAL).getSize();
        offset1 += decl->addElement(1, offset1, Ogre::VET_FLOAT2, Ogre::VES_TEXTURE_COORDINATES, 0).getSize();
        offset1 += decl->addElement(1, offset1, Ogre::VET_FLOAT2, Ogre::VES_TEXTURE_COORDINATES, 1).getSize();
        std::vector<float> geometry, coords;
        geometry.reserve(part.vertices.size() * 6);
        coords.reserve(part.vertices.size() * 4);
        for (const Vertex& v : part.vertices)
        {
            geometry.insert(geometry.end(), {v.pos.x, v.pos.y, v.pos.z, v.normal.x, v.normal.y, v.normal.z});
            coords.insert(coords.end(), {v.uv0.x, v.uv0.y, v.uv1.x, v.uv1.y});
            box.merge(v.pos);
        }
        Ogre::HardwareBufferManager& hbm = Ogre::HardwareBufferManager::getSingleton();
        Ogre::HardwareVertexBufferSharedPtr vbuf0 =
            hbm.createVertexBuffer(offset0, part.vertices.size(), Ogre::HardwareBuffer::HBU_STATIC_WRITE_ONLY);
        vbuf0->writeData(0, vbuf0->getSizeInBytes(), geometry.data(), true);
        Ogre::HardwareVertexBufferSharedPtr vbuf1 =
            hbm.createVertexBuffer(offset1, part.vertices.size(), Ogre::HardwareBuffer::HBU_STATIC_WRITE_ONLY);
        vbuf1->writeData(0, vbuf1->getSizeInBytes(), coords.data(), true);
        sm->vertexData->vertexBufferBinding->setBinding(0, vbuf0);
        sm->vertexData->vertexBufferBinding->setBinding(1, vbuf1);

        // Up to 65535 vertices the highest index is 65534, which fits 16 bits, so the narrowing
        // copy below loses nothing.
        bool wide = part.vertices.size() > 65535;
        Ogre::HardwareIndexBufferSharedPtr ibuf = Ogre::HardwareBufferManager::getSingleton().createIndexBuffer(
            wide ? Ogre::HardwareIndexBuffer::IT_32BIT : Ogre::HardwareIndexBuffer::IT_16BIT, part.indices.size(),
            Ogre::HardwareBuffer::HBU_STATIC_WRITE_ONLY);
        if (wide)
            ibuf->writeData(0, ibuf->getSizeInBytes(), part.indices.data(), true);
        else
        {
            std::vector<uint16_t> small(part.indices.begin(), part.indices.end());
            ibuf->writeData(0, ibuf->getSizeInBytes(), small.data(), true);
        }
        sm->indexData->indexBuffer = ibuf;
        sm->indexData->indexCount = part.indices.size();
        sm->indexData->indexStart = 0;

        if (!skeletonName.empty())
            for (size_t i = 0; i < part.vertices.size(); ++i)
                if (part.vertices[i].bone >= 0)
                    sm->addBoneAssignment(
                        Ogre::VertexBoneAssignment{uint32_t(i), uint16_t(part.vertices[i].bone), 1.0f});
    }
    if (padding > 0)
    {
        box.setMinimum(box.getMinimum() - Vector3(padding));
        box.setMaximum(box.getMaximum() + Vector3(padding));
    }
    // The false argument keeps OGRE from adding its own margin, so the padding parameter alone
    // decides it.
    mesh->_setBounds(box, false);
    mesh->_setBoundingSphereRadius(std::max(box.getMinimum().length(), box.getMaximum().length()));
    if (!skeletonName.empty())
        mesh->setSkeletonName(skeletonName);
    mesh->load();
    return mesh;
}

void SaveMesh(const Ogre::MeshPtr& mesh, const std::string& path)
{
    Ogre::MeshSerializer serializer;
    serializer.exportMesh(mesh.get(), path);
}

} // namespace mediagen
