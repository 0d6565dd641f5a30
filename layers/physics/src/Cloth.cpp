// Cloth with its own position-based solver, stepped after the rigid world: the world keeps its
// stepping, and the cloth's collisions go through the scene's queries, so groups and masks rule
// them as well.
#include "Internal.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <set>
#include <utility>

namespace phys
{
struct ClothData
{
    SceneData* scene = nullptr;
    Cloth* owner = nullptr;
    // The particles: positions, positions before the step, velocities, unit normals, 1/mass
    // (0 while pinned).
    std::vector<btVector3> x, q, v, n;
    std::vector<btScalar> im;
    // A distance constraint; `shareA` and `shareB` are each end's part of the correction:
    // stiffness x its 1/mass over the sum of both (0 and 0 between two pinned particles).
    struct Link
    {
        int a, b;
        btScalar stiffness, restSquared, shareA, shareB;
    };
    std::vector<Link> links;
    std::vector<std::array<int, 3>> faces;
    int passes = 1;
    btScalar damping = 0;
    int group = 0;
    btScalar thickness = 0;
    Vec3 wind;
    const Actor* attached = nullptr;
    std::vector<std::pair<int, btVector3>> anchors;  // particle and its place in the shape's frame
    std::vector<btScalar> freeInverseMass;           // each particle's 1/mass when not pinned
    std::vector<char> pinned;
    std::vector<btVector3> rest;                     // the points as given, for rest distances
    struct Tether
    {
        int particle, anchor;
        btScalar length;
    };
    std::vector<Tether> tethers;                     // each free particle to its nearest pinned one
    btTransform anchorPose;                          // the shape's pose at the last step
    bool asleep = false;
    bool held = false;                               // put to sleep on purpose
    float wakeCounter = 0.4f;

    // The transform of the actor's one shape in the world.
    static const btTransform& ShapePose(const Actor* actor) { return actor->data->body->getWorldTransform(); }
    static const ActorData& Of(const Actor* actor) { return *actor->data; }
    int Count() const { return int(x.size()); }
    void Step(float dt);
    void UpdateLinkWeights();
    void SolveLinks();
    void UpdateNormals();
    void PinToAnchors();
    void ApplyTethers();
    void Collide(btScalar floorFrom);
    void Detach();
    void Wake(float counter)
    {
        asleep = false;
        held = false;
        wakeCounter = std::max(counter, 0.0f);
    }
};

namespace
{
const float DEFAULT_WAKE = 0.4f;
const int MAX_NEARBY = 8;

// Whether the local point lies inside the shape grown by `margin`, and the way out when it does:
// the closest point on the grown surface, in the same frame.
bool PushOut(const ActorData& a, const btVector3& p, btScalar margin, btVector3& out)
{
    switch (a.shapeType)
    {
    case SHAPE_SPHERE:
    case SHAPE_CAPSULE:
    {
        btVector3 axis(0, 0, 0);
        btScalar radius;
        if (a.shapeType == SHAPE_SPHERE)
        {
            radius = static_cast<const btSphereShape*>(a.shape)->getRadius();
        }
        else
        {
            const btCapsuleShape* capsule = static_cast<const btCapsuleShape*>(a.shape);
            radius = capsule->getRadius();
            btScalar half = capsule->getHalfHeight();
            axis.setY(std::max(-half, std::min(half, p.y())));
        }
        radius += margin;
        btVector3 d = p - axis;
        btScalar len2 = d.length2();
        if (len2 >= radius * radius)
            return false;
        btScalar len = std::sqrt(len2);
        // On the axis itself any way across it will do.
        const btVector3 across = a.shapeType == SHAPE_SPHERE ? btVector3(0, 1, 0) : btVector3(1, 0, 0);
        out = axis + (len > btScalar(1e-6) ? d / len : across) * radius;
        return true;
    }
    case SHAPE_BOX:
    {
        btVector3 h = static_cast<const btBoxShape*>(a.shape)->getHalfExtentsWithoutMargin() +
                      btVector3(margin, margin, margin);
        btScalar depth[3];
        for (int i = 0; i < 3; ++i)
        {
            depth[i] = h[i] - std::fabs(p[i]);
            if (depth[i] <= 0)
                return false;
        }
        int axis = 0;
        for (int i = 1; i < 3; ++i)
            if (depth[i] < depth[axis])
                axis = i;
        out = p;
        out[axis] = p[axis] < 0 ? -h[axis] : h[axis];
        return true;
    }
    default:
        return false;
    }
}

// Moves a particle out of a body and takes away its velocity into the body.
void ResolveAgainst(const ActorData& a, btVector3& x, btVector3& v, btScalar margin)
{
    const btTransform& pose = a.body->getWorldTransform();
    btVector3 local = pose.invXform(x);
    btVector3 outside;
    if (!PushOut(a, local, margin, outside))
        return;
    btVector3 moved = pose(outside);
    btVector3 normal = moved - x;
    x = moved;
    btScalar len = normal.length();
    if (len > btScalar(1e-6))
    {
        normal /= len;
        btScalar into = v.dot(normal);
        if (into < 0)
            v -= normal * into;
    }
}
}

void ClothData::UpdateLinkWeights()
{
    for (Link& l : links)
    {
        const btScalar sum = im[size_t(l.a)] + im[size_t(l.b)];
        l.shareA = sum > 0 ? l.stiffness * im[size_t(l.a)] / sum : 0;
        l.shareB = sum > 0 ? l.stiffness * im[size_t(l.b)] / sum : 0;
    }
}

// One pass over the links in order, each moving its two particles toward its rest length by
// their shares. The correction d (r^2 - |d|^2) / (r^2 + |d|^2) is the projection's first-order
// form, needing no square root.
void ClothData::SolveLinks()
{
    for (const Link& l : links)
    {
        btVector3& a = x[size_t(l.a)];
        btVector3& b = x[size_t(l.b)];
        const btVector3 d = b - a;
        const btScalar len2 = d.length2();
        const btScalar sum = l.restSquared + len2;
        if (!(sum > SIMD_EPSILON))
            continue;
        const btVector3 k = d * ((l.restSquared - len2) / sum);
        a -= k * l.shareA;
        b += k * l.shareB;
    }
}

// Each particle's normal: the area-weighted mean of its triangles' normals.
void ClothData::UpdateNormals()
{
    for (btVector3& normal : n)
        normal.setZero();
    for (const auto& f : faces)
    {
        const btVector3 c = (x[size_t(f[1])] - x[size_t(f[0])]).cross(x[size_t(f[2])] - x[size_t(f[0])]);
        for (int k : f)
            n[size_t(k)] += c;
    }
    for (btVector3& normal : n)
    {
        const btScalar len = normal.length();
        if (len > SIMD_EPSILON)
            normal /= len;
    }
}

void ClothData::PinToAnchors()
{
    if (!attached)
        return;
    const btTransform& pose = ShapePose(attached);
    for (const auto& anchor : anchors)
    {
        const size_t i = size_t(anchor.first);
        x[i] = pose(anchor.second);
        q[i] = x[i];
        v[i].setZero();
    }
}

// A free particle never gets farther from its nearest pinned particle than in the rest shape:
// the sheet cannot stretch away from what holds it however few solver passes run.
void ClothData::ApplyTethers()
{
    for (const Tether& t : tethers)
    {
        btVector3& p = x[size_t(t.particle)];
        btVector3& u = v[size_t(t.particle)];
        const btVector3 d = p - x[size_t(t.anchor)];
        const btScalar len = d.length();
        if (len <= t.length || !(len > 0))
            continue;
        const btVector3 dir = d / len;
        p -= dir * (len - t.length);
        const btScalar out = u.dot(dir);
        if (out > 0)
            u -= dir * out;
    }
}

void ClothData::Collide(btScalar floorFrom)
{
    const int count = Count();
    btVector3 lo = x[0], hi = x[0];
    for (int i = 1; i < count; ++i)
    {
        lo.setMin(x[size_t(i)]);
        hi.setMax(x[size_t(i)]);
    }

    // The groups the cloth meets, by the scene's table.
    uint32_t groups = 0;
    for (int g = 0; g < MAX_GROUPS; ++g)
        if (scene->collide[group][g])
            groups |= 1u << g;

    // The shape it hangs from, at its own surface: the pinned particles lie inside it.
    if (attached)
    {
        const ActorData& a = Of(attached);
        for (size_t i = 0; i < size_t(count); ++i)
            if (!pinned[i])
                ResolveAgainst(a, x[i], v[i], 0);
    }

    // Bodies nearby, such as players walking through the banner.
    const btVector3 grow(thickness, thickness, thickness);
    Actor* near[MAX_NEARBY];
    const int found = scene->owner->OverlapAABBShapes(FromBt(lo - grow), FromBt(hi + grow), DYNAMIC_SHAPES,
                                                      MAX_NEARBY, near, groups, nullptr, false);
    for (int k = 0; k < found; ++k)
    {
        if (near[k] == attached)
            continue;
        const ActorData& a = Of(near[k]);
        for (size_t i = 0; i < size_t(count); ++i)
            if (!pinned[i])
                ResolveAgainst(a, x[i], v[i], thickness);
    }

    // The floor last, so nothing pushes a particle through it: one ray straight down under the
    // middle of the cloth, from the height of its lowest particle before the step, so a ledge
    // above the cloth is never taken for the floor.
    const btScalar top = std::max(floorFrom, lo.y()) + thickness;
    const btScalar reach = top - lo.y() + thickness + btScalar(1);
    RaycastHit hit;
    const Vec3 origin(float((lo.x() + hi.x()) * 0.5f), float(top), float((lo.z() + hi.z()) * 0.5f));
    if (scene->owner->RaycastClosestShape(origin, Vec3(0, -1, 0), STATIC_SHAPES, hit, groups, float(reach)))
    {
        const btScalar floor = hit.point.y + thickness;
        for (size_t i = 0; i < size_t(count); ++i)
        {
            if (pinned[i] || x[i].y() >= floor)
                continue;
            x[i].setY(floor);
            btVector3& u = v[i];
            if (u.y() < 0)
                u.setY(0);
            // Ground friction: a cloth lying down comes to rest.
            u.setX(u.x() * btScalar(0.8));
            u.setZ(u.z() * btScalar(0.8));
        }
    }
}

void ClothData::Step(float dt)
{
    if (attached)
    {
        const btTransform& pose = ShapePose(attached);
        const bool moved = !(pose.getOrigin() == anchorPose.getOrigin()) ||
                           !(pose.getRotation() == anchorPose.getRotation());
        anchorPose = pose;
        if (moved && asleep && !held)
            Wake(DEFAULT_WAKE);
        else if (moved && !asleep)
            wakeCounter = std::max(wakeCounter, DEFAULT_WAKE);
    }
    if (asleep)
        return;

    PinToAnchors();
    // Gravity and the wind's part along each normal move the free particles; the links then
    // pull them together, and the velocities follow from how far each particle went.
    const size_t count = size_t(Count());
    btScalar lowest = x[0].y();
    const btVector3 wind = ToBt(this->wind), gravity = ToBt(scene->desc.gravity);
    for (size_t i = 0; i < count; ++i)
    {
        lowest = std::min(lowest, x[i].y());
        q[i] = x[i];
        if (im[i] > 0)
        {
            v[i] += (gravity + n[i] * n[i].dot(wind)) * dt;
            x[i] += v[i] * dt;
        }
    }
    for (int pass = 0; pass < passes; ++pass)
        SolveLinks();
    const btScalar keep = (1 - damping) / dt;
    for (size_t i = 0; i < count; ++i)
        v[i] = (x[i] - q[i]) * keep;
    ApplyTethers();
    Collide(lowest);
    PinToAnchors();
    UpdateNormals();

    // Settling: every particle slow for the whole wake counter.
    const btScalar sleepSpeed = scene->desc.sleepLinearVelocity;
    bool slow = true;
    for (size_t i = 0; i < count && slow; ++i)
        slow = v[i].length2() < sleepSpeed * sleepSpeed;
    if (!slow)
    {
        wakeCounter = std::max(wakeCounter, DEFAULT_WAKE);
        return;
    }
    wakeCounter -= dt;
    if (wakeCounter <= 0)
    {
        asleep = true;
        wakeCounter = 0;
        for (btVector3& u : v)
            u.setZero();
    }
}

void ClothData::Detach()
{
    if (!attached)
        return;
    for (const auto& anchor : anchors)
    {
        im[size_t(anchor.first)] = freeInverseMass[size_t(anchor.first)];
        pinned[size_t(anchor.first)] = 0;
    }
    anchors.clear();
    tethers.clear();
    attached = nullptr;
    UpdateLinkWeights();
}

// ---------------------------------------------------------------------------------------------
// Scene

Cloth* Scene::CreateCloth(const ClothDesc& desc)
{
    const size_t count = desc.points.size();
    const size_t triangles = desc.indices.size() / 3;
    if (count < 3 || triangles == 0 || count > (1u << 20))
        return nullptr;
    for (const Vec3& p : desc.points)
        if (!p.IsFinite())
            return nullptr;
    for (size_t i = 0; i < triangles * 3; ++i)
        if (desc.indices[i] >= count)
            return nullptr;
    if (!desc.globalPose.position.IsFinite() || !(desc.density > 0) || !std::isfinite(desc.density))
        return nullptr;

    ClothData* c = new ClothData;
    c->scene = data.get();
    c->group = std::max(0, std::min(MAX_GROUPS - 1, desc.group));
    c->thickness = std::isfinite(desc.thickness) ? std::max(0.0f, desc.thickness) : 0.0f;

    const btTransform pose(NormalisedRotation(desc.globalPose.orientation), ToBt(desc.globalPose.position));
    std::vector<btVector3>& x = c->x;
    x.resize(count);
    for (size_t i = 0; i < count; ++i)
        x[i] = pose(ToBt(desc.points[i]));
    // Mass from the area: each triangle gives a third of its mass to each of its corners.
    std::vector<btScalar> mass(count, 0);
    double area = 0;
    for (size_t t = 0; t < triangles; ++t)
    {
        const uint32_t* tri = &desc.indices[t * 3];
        btScalar a = (x[tri[1]] - x[tri[0]]).cross(x[tri[2]] - x[tri[0]]).length() * btScalar(0.5);
        area += a;
        for (int k = 0; k < 3; ++k)
            mass[tri[k]] += a * desc.density / 3;
    }
    const btScalar fallback = btScalar(area > 0 ? area * desc.density / count : desc.density);
    c->im.resize(count);
    for (size_t i = 0; i < count; ++i)
        c->im[i] = 1 / (mass[i] > 0 ? mass[i] : fallback);

    auto clampUnit = [](float k) { return std::isfinite(k) ? std::max(0.01f, std::min(1.0f, k)) : 1.0f; };
    auto addLink = [c, &x](uint32_t a, uint32_t b, btScalar stiffness) {
        c->links.push_back(ClothData::Link{int(a), int(b), stiffness, (x[b] - x[a]).length2(), 0, 0});
    };
    const btScalar stretch = clampUnit(desc.stretchingStiffness);
    std::set<std::pair<uint32_t, uint32_t>> edges;
    for (size_t t = 0; t < triangles; ++t)
    {
        const uint32_t* tri = &desc.indices[t * 3];
        if (tri[0] == tri[1] || tri[1] == tri[2] || tri[0] == tri[2])
            continue;
        for (int k = 0; k < 3; ++k)
        {
            uint32_t a = tri[k], b = tri[(k + 1) % 3];
            if (edges.insert(std::make_pair(std::min(a, b), std::max(a, b))).second)
                addLink(a, b, stretch);
        }
        c->faces.push_back({int(tri[0]), int(tri[1]), int(tri[2])});
    }
    if (desc.bending && desc.bendingStiffness > 0)
    {
        // Bending links span two edges that continue each other in a straight line: over two
        // cells along the rows, the columns and the diagonals of a grid.
        const btScalar bend = clampUnit(desc.bendingStiffness);
        std::vector<std::vector<uint32_t>> neighbours(count);
        for (const auto& e : edges)
        {
            neighbours[e.first].push_back(e.second);
            neighbours[e.second].push_back(e.first);
        }
        std::set<std::pair<uint32_t, uint32_t>> spans;
        for (uint32_t middle = 0; middle < count; ++middle)
        {
            const std::vector<uint32_t>& around = neighbours[middle];
            for (size_t i = 0; i < around.size(); ++i)
                for (size_t j = i + 1; j < around.size(); ++j)
                {
                    btVector3 a = x[around[i]] - x[middle], b = x[middle] - x[around[j]];
                    const btScalar la = a.length(), lb = b.length();
                    if (!(la > 0 && lb > 0) || a.dot(b) < btScalar(0.999) * la * lb)
                        continue;
                    const uint32_t u = std::min(around[i], around[j]), v = std::max(around[i], around[j]);
                    if (edges.count(std::make_pair(u, v)) == 0 && spans.insert(std::make_pair(u, v)).second)
                        addLink(u, v, bend);
                }
        }
    }
    // Links that share no particle commute, so any order that keeps each particle's links in
    // their order gives the same cloth. Ranked by how deep each one sits in those chains, the
    // links of one rank share no particle: the processor overlaps them instead of waiting on
    // every position just written.
    {
        std::vector<int> depth(count, 0), rank;
        rank.reserve(c->links.size());
        for (const ClothData::Link& l : c->links)
        {
            const int r = std::max(depth[size_t(l.a)], depth[size_t(l.b)]) + 1;
            depth[size_t(l.a)] = depth[size_t(l.b)] = r;
            rank.push_back(r);
        }
        std::vector<size_t> order(c->links.size());
        for (size_t k = 0; k < order.size(); ++k)
            order[k] = k;
        std::stable_sort(order.begin(), order.end(), [&rank](size_t a, size_t b) { return rank[a] < rank[b]; });
        std::vector<ClothData::Link> ranked;
        ranked.reserve(order.size());
        for (size_t k : order)
            ranked.push_back(c->links[k]);
        c->links.swap(ranked);
    }
    c->damping = std::isfinite(desc.damping) ? std::max(0.0f, std::min(1.0f, desc.damping)) : 0.0f;
    c->passes = std::max(1, std::min(50, desc.solverIterations));
    c->q = x;
    c->v.assign(count, btVector3(0, 0, 0));
    c->n.assign(count, btVector3(0, 0, 0));
    c->UpdateLinkWeights();
    c->UpdateNormals();
    c->freeInverseMass = c->im;
    c->pinned.assign(count, 0);
    c->rest = x;

    Cloth* cloth = new Cloth;
    cloth->data = c;
    cloth->userData = desc.userData;
    c->owner = cloth;
    data->cloths.push_back(cloth);
    return cloth;
}

void Scene::ReleaseCloth(Cloth* cloth)
{
    if (!cloth || !cloth->data)
        return;
    SceneData& d = *data;
    d.cloths.erase(std::remove(d.cloths.begin(), d.cloths.end(), cloth), d.cloths.end());
    SceneData::DestroyCloth(cloth);
}

int Scene::GetClothCount() const { return int(data->cloths.size()); }

void SceneData::DestroyCloth(Cloth* cloth)
{
    delete cloth->data;
    cloth->data = nullptr;
    delete cloth;
}

void SceneData::StepCloths(float dt)
{
    for (Cloth* cloth : cloths)
        cloth->data->Step(dt);
}

void SceneData::DetachCloths(const Actor* actor)
{
    for (Cloth* cloth : cloths)
        if (cloth->data->attached == actor)
            cloth->data->Detach();
}

// ---------------------------------------------------------------------------------------------
// Cloth

int Cloth::GetGroup() const { return data->group; }

int Cloth::GetParticleCount() const { return data->Count(); }

Vec3 Cloth::GetPosition(int particle) const
{
    if (particle < 0 || particle >= GetParticleCount())
        return Vec3();
    return FromBt(data->x[size_t(particle)]);
}

void Cloth::GetPositions(Vec3* out, int count) const
{
    const int n = std::min(std::max(count, 0), GetParticleCount());
    for (int i = 0; i < n; ++i)
        out[i] = FromBt(data->x[size_t(i)]);
}

void Cloth::GetNormals(Vec3* out, int count) const
{
    const int n = std::min(std::max(count, 0), GetParticleCount());
    for (int i = 0; i < n; ++i)
        out[i] = FromBt(data->n[size_t(i)]);
}

void Cloth::SetPositions(const Vec3* positions, int count)
{
    const int n = std::min(std::max(count, 0), GetParticleCount());
    for (int i = 0; i < n; ++i)
    {
        if (!positions[i].IsFinite())
            continue;
        const size_t k = size_t(i);
        data->x[k] = ToBt(positions[i]);
        data->q[k] = data->x[k];
        data->v[k].setZero();
    }
}

void Cloth::SetWindAcceleration(const Vec3& acceleration)
{
    if (!acceleration.IsFinite() || acceleration == data->wind)
        return;
    data->wind = acceleration;
    if (data->asleep && !data->held)
        data->Wake(DEFAULT_WAKE);
}

Vec3 Cloth::GetWindAcceleration() const { return data->wind; }

int Cloth::AttachToShape(const Actor* actor)
{
    if (!actor || !actor->data || actor->data->released || actor->data->scene != data->scene)
        return 0;
    ClothData& c = *data;
    c.Detach();
    const ActorData& a = *actor->data;
    const btTransform& pose = ClothData::ShapePose(actor);
    btVector3 unused;
    for (int i = 0; i < c.Count(); ++i)
    {
        const size_t k = size_t(i);
        btVector3 local = pose.invXform(c.x[k]);
        if (!PushOut(a, local, 0, unused))
            continue;
        c.anchors.push_back(std::make_pair(i, local));
        c.pinned[k] = 1;
        c.im[k] = 0;
        c.v[k].setZero();
    }
    if (c.anchors.empty())
        return 0;
    for (int i = 0; i < c.Count(); ++i)
    {
        if (c.pinned[size_t(i)])
            continue;
        ClothData::Tether t = {i, -1, 0};
        for (const auto& anchor : c.anchors)
        {
            const btScalar len = (c.rest[size_t(i)] - c.rest[size_t(anchor.first)]).length();
            if (t.anchor < 0 || len < t.length)
                t = ClothData::Tether{i, anchor.first, len};
        }
        c.tethers.push_back(t);
    }
    c.attached = actor;
    c.anchorPose = pose;
    c.UpdateLinkWeights();
    return int(c.anchors.size());
}

bool Cloth::IsPinned(int particle) const
{
    return particle >= 0 && particle < GetParticleCount() && data->pinned[size_t(particle)] != 0;
}

void Cloth::WakeUp(float wakeCounter) { data->Wake(std::isfinite(wakeCounter) ? wakeCounter : DEFAULT_WAKE); }

void Cloth::PutToSleep()
{
    data->asleep = true;
    data->held = true;
    data->wakeCounter = 0;
    for (btVector3& u : data->v)
        u.setZero();
}

bool Cloth::IsSleeping() const { return data->asleep; }
}
