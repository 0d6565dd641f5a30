// Cloth on Bullet's soft-body solver, stepped on its own: the rigid world keeps its stepping, and
// the cloth's collisions go through the scene's queries, so groups and masks rule them as well.
#include "Internal.h"

#include <BulletSoftBody/btSoftBody.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <utility>

namespace phys
{
struct ClothData
{
    SceneData* scene = nullptr;
    Cloth* owner = nullptr;
    btSoftBodyWorldInfo info;                        // Bullet's own forces stay unused
    btSoftBody* body = nullptr;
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
    void Step(float dt);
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
void ResolveAgainst(const ActorData& a, btSoftBody::Node& n, btScalar margin)
{
    const btTransform& pose = a.body->getWorldTransform();
    btVector3 local = pose.invXform(n.m_x);
    btVector3 outside;
    if (!PushOut(a, local, margin, outside))
        return;
    btVector3 moved = pose(outside);
    btVector3 normal = moved - n.m_x;
    n.m_x = moved;
    btScalar len = normal.length();
    if (len > btScalar(1e-6))
    {
        normal /= len;
        btScalar into = n.m_v.dot(normal);
        if (into < 0)
            n.m_v -= normal * into;
    }
}
}

void ClothData::PinToAnchors()
{
    if (!attached)
        return;
    const btTransform& pose = ShapePose(attached);
    for (const auto& anchor : anchors)
    {
        btSoftBody::Node& n = body->m_nodes[anchor.first];
        n.m_x = pose(anchor.second);
        n.m_q = n.m_x;
        n.m_v.setZero();
    }
}

// A free particle never gets farther from its nearest pinned particle than in the rest shape:
// the sheet cannot stretch away from what holds it however few solver passes run.
void ClothData::ApplyTethers()
{
    for (const Tether& t : tethers)
    {
        btSoftBody::Node& n = body->m_nodes[t.particle];
        const btVector3 d = n.m_x - body->m_nodes[t.anchor].m_x;
        const btScalar len = d.length();
        if (len <= t.length || !(len > 0))
            continue;
        const btVector3 dir = d / len;
        n.m_x -= dir * (len - t.length);
        const btScalar out = n.m_v.dot(dir);
        if (out > 0)
            n.m_v -= dir * out;
    }
}

void ClothData::Collide(btScalar floorFrom)
{
    btAlignedObjectArray<btSoftBody::Node>& nodes = body->m_nodes;
    const int count = nodes.size();
    btVector3 lo = nodes[0].m_x, hi = nodes[0].m_x;
    for (int i = 1; i < count; ++i)
    {
        lo.setMin(nodes[i].m_x);
        hi.setMax(nodes[i].m_x);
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
        for (int i = 0; i < count; ++i)
            if (!pinned[size_t(i)])
                ResolveAgainst(a, nodes[i], 0);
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
        for (int i = 0; i < count; ++i)
            if (!pinned[size_t(i)])
                ResolveAgainst(a, nodes[i], thickness);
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
        for (int i = 0; i < count; ++i)
        {
            btSoftBody::Node& n = nodes[i];
            if (pinned[size_t(i)] || n.m_x.y() >= floor)
                continue;
            n.m_x.setY(floor);
            if (n.m_v.y() < 0)
                n.m_v.setY(0);
            // Ground friction: a cloth lying down comes to rest.
            n.m_v.setX(n.m_v.x() * btScalar(0.8));
            n.m_v.setZ(n.m_v.z() * btScalar(0.8));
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
    // Gravity and the wind's part along each normal move the free particles; the solver then
    // holds the links from where every particle was.
    btAlignedObjectArray<btSoftBody::Node>& nodes = body->m_nodes;
    const int count = nodes.size();
    btScalar lowest = nodes[0].m_x.y();
    const btVector3 wind = ToBt(this->wind), gravity = ToBt(scene->desc.gravity);
    for (int i = 0; i < count; ++i)
    {
        btSoftBody::Node& n = nodes[i];
        lowest = std::min(lowest, n.m_x.y());
        n.m_q = n.m_x;
        if (n.m_im > 0)
        {
            n.m_v += (gravity + n.m_n * n.m_n.dot(wind)) * dt;
            n.m_x += n.m_v * dt;
        }
    }
    btSoftBody::SolverState& state = body->m_sst;
    state.sdt = dt;
    state.isdt = 1 / dt;
    body->solveConstraints();
    ApplyTethers();
    Collide(lowest);
    PinToAnchors();
    body->updateNormals();

    // Settling: every particle slow for the whole wake counter.
    const btScalar sleepSpeed = scene->desc.sleepLinearVelocity;
    bool slow = true;
    for (int i = 0; i < count && slow; ++i)
        slow = nodes[i].m_v.length2() < sleepSpeed * sleepSpeed;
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
        for (int i = 0; i < count; ++i)
            nodes[i].m_v.setZero();
    }
}

void ClothData::Detach()
{
    if (!attached)
        return;
    for (const auto& anchor : anchors)
    {
        body->m_nodes[anchor.first].m_im = freeInverseMass[size_t(anchor.first)];
        pinned[size_t(anchor.first)] = 0;
    }
    anchors.clear();
    tethers.clear();
    attached = nullptr;
    body->updateLinkConstants();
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
    c->info.m_gravity = btVector3(0, 0, 0);
    c->info.air_density = 0;

    const btTransform pose(NormalisedRotation(desc.globalPose.orientation), ToBt(desc.globalPose.position));
    std::vector<btVector3> x(count);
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
    for (btScalar& m : mass)
        if (!(m > 0))
            m = fallback;

    btSoftBody* body = new btSoftBody(&c->info, int(count), x.data(), mass.data());
    c->body = body;
    auto clampUnit = [](float k) { return std::isfinite(k) ? std::max(0.01f, std::min(1.0f, k)) : 1.0f; };
    btSoftBody::Material* stretch = body->m_materials[0];
    stretch->m_kLST = clampUnit(desc.stretchingStiffness);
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
                body->appendLink(int(a), int(b), stretch, false);
        }
        body->appendFace(int(tri[0]), int(tri[1]), int(tri[2]), stretch);
    }
    if (desc.bending && desc.bendingStiffness > 0)
    {
        // Bending links span two edges that continue each other in a straight line: over two
        // cells along the rows, the columns and the diagonals of a grid.
        btSoftBody::Material* bend = body->appendMaterial();
        bend->m_kLST = clampUnit(desc.bendingStiffness);
        bend->m_kAST = 1;
        bend->m_kVST = 1;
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
                    {
                        body->appendLink(int(u), int(v), bend, false);
                        body->m_links[body->m_links.size() - 1].m_bbending = 1;
                    }
                }
        }
    }
    btSoftBody::Config& cfg = body->m_cfg;
    cfg.kDP = std::isfinite(desc.damping) ? std::max(0.0f, std::min(1.0f, desc.damping)) : 0.0f;
    cfg.piterations = std::max(1, std::min(50, desc.solverIterations));
    cfg.viterations = 0;
    cfg.diterations = 0;
    cfg.citerations = 0;
    cfg.collisions = 0;
    cfg.m_vsequence.clear();
    cfg.m_psequence.clear();
    cfg.m_psequence.push_back(btSoftBody::ePSolver::Linear);
    cfg.m_dsequence.clear();
    // Rest lengths and solver constants from the points as given, once.
    body->updateConstants();
    body->m_bUpdateRtCst = false;
    body->updateNormals();

    c->freeInverseMass.resize(count);
    for (size_t i = 0; i < count; ++i)
        c->freeInverseMass[i] = body->m_nodes[int(i)].m_im;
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
    delete cloth->data->body;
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

int Cloth::GetParticleCount() const { return data->body->m_nodes.size(); }

Vec3 Cloth::GetPosition(int particle) const
{
    if (particle < 0 || particle >= GetParticleCount())
        return Vec3();
    return FromBt(data->body->m_nodes[particle].m_x);
}

void Cloth::GetPositions(Vec3* out, int count) const
{
    const int n = std::min(std::max(count, 0), GetParticleCount());
    for (int i = 0; i < n; ++i)
        out[i] = FromBt(data->body->m_nodes[i].m_x);
}

void Cloth::GetNormals(Vec3* out, int count) const
{
    const int n = std::min(std::max(count, 0), GetParticleCount());
    for (int i = 0; i < n; ++i)
        out[i] = FromBt(data->body->m_nodes[i].m_n);
}

void Cloth::SetPositions(const Vec3* positions, int count)
{
    const int n = std::min(std::max(count, 0), GetParticleCount());
    for (int i = 0; i < n; ++i)
    {
        if (!positions[i].IsFinite())
            continue;
        btSoftBody::Node& node = data->body->m_nodes[i];
        node.m_x = ToBt(positions[i]);
        node.m_q = node.m_x;
        node.m_v.setZero();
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
    for (int i = 0; i < c.body->m_nodes.size(); ++i)
    {
        btSoftBody::Node& n = c.body->m_nodes[i];
        btVector3 local = pose.invXform(n.m_x);
        if (!PushOut(a, local, 0, unused))
            continue;
        c.anchors.push_back(std::make_pair(i, local));
        c.pinned[size_t(i)] = 1;
        n.m_im = 0;
        n.m_v.setZero();
    }
    if (c.anchors.empty())
        return 0;
    for (int i = 0; i < c.body->m_nodes.size(); ++i)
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
    c.body->updateLinkConstants();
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
    for (int i = 0; i < data->body->m_nodes.size(); ++i)
        data->body->m_nodes[i].m_v.setZero();
}

bool Cloth::IsSleeping() const { return data->asleep; }
}
