// Capsule character controller: up pass (step offset), side pass (collide and slide), down pass
// (landing, slope limit), each on convex sweeps of the capsule through the scene.
#include "Internal.h"

#include <algorithm>
#include <cmath>
#include <tuple>

namespace phys
{
namespace
{
const int MAX_SLIDES = 8;
// Hits closer than this to one another count as simultaneous.
const btScalar TIE_DISTANCE = btScalar(1e-3);

struct SweepHit
{
    bool found = false;
    btScalar distance = 0;
    btVector3 normal;      // contact normal, toward the capsule
    btVector3 faceNormal;  // the touched face's normal (the contact normal on primitives)
    btVector3 point;
    const ActorData* actor = nullptr;
};

struct CapsuleSweep : public btCollisionWorld::ConvexResultCallback
{
    const SceneData& scene;
    const ActorData* self;
    uint32_t groups;
    const GroupsMask* mask;
    btVector3 dir;
    btScalar length;
    SweepHit best;

    // The swept capsule at its start: centre, radius, cylinder height.
    btVector3 from;
    btScalar radius, height;

    CapsuleSweep(const SceneData& scene, const ActorData* self, uint32_t groups, const GroupsMask* mask,
                 const btVector3& dir, btScalar length, const btVector3& from, btScalar radius, btScalar height)
        : scene(scene), self(self), groups(groups), mask(mask), dir(dir), length(length), from(from),
          radius(radius), height(height)
    {
    }

    bool needsCollision(btBroadphaseProxy* proxy) const override
    {
        const ActorData* a = SceneData::Of(static_cast<btCollisionObject*>(proxy->m_clientObject));
        if (a == self || !SceneData::Live(a) || a->trigger)
            return false;
        if (!(groups & (1u << a->group)))
            return false;
        if (mask && mask->Shares(a->mask))
            return false;
        return !(a->controller && LeavingController(*a->controller, a->body->getWorldTransform().getOrigin()));
    }

    // Another controller the capsule starts inside and moves away from (or exactly shares a
    // place with): the hit would be dropped as a surface the motion leaves, so it is left out
    // before Bullet's penetration solver spends its time on it. Crowds at a spawn point would
    // otherwise cost a penetration solve per neighbour per sweep.
    bool LeavingController(const Controller& other, const btVector3& centre) const
    {
        const btVector3 d = from - centre;
        const btScalar across = std::sqrt(d.x() * d.x() + d.z() * d.z());
        const btScalar gap = std::max(std::fabs(d.y()) - (height + other.GetHeight()) * btScalar(0.5), btScalar(0));
        const btScalar reach = radius + other.GetRadius();
        if (across * across + gap * gap >= reach * reach * btScalar(0.9))
            return false;
        btVector3 n(d.x(), d.y() < 0 ? -gap : gap, d.z());
        if (n.length2() < btScalar(1e-12))
            return true;
        return n.normalized().dot(dir) >= btScalar(-1e-4);
    }

    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool normalInWorldSpace) override
    {
        const ActorData* a = SceneData::Of(r.m_hitCollisionObject);
        if (!a)
            return m_closestHitFraction;
        btVector3 n = normalInWorldSpace ? r.m_hitNormalLocal
                                         : r.m_hitCollisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
        if (n.length2() < btScalar(1e-12))
            return m_closestHitFraction;
        n.normalize();
        // Surfaces the motion leaves (or starts inside while moving out of) do not stop it.
        if (n.dot(dir) >= btScalar(-1e-4))
            return m_closestHitFraction;
        btVector3 face = n;
        int triangle = r.m_localShapeInfo ? SceneData::SourceTriangle(a->mesh, r.m_localShapeInfo->m_triangleIndex) : -1;
        if (triangle >= 0)
        {
            Vec3 c[3];
            a->mesh->GetTriangle(triangle, c);
            const btTransform& t = a->body->getWorldTransform();
            btVector3 p0 = t * ToBt(c[0]), p1 = t * ToBt(c[1]), p2 = t * ToBt(c[2]);
            btVector3 f = (p1 - p0).cross(p2 - p0);
            if (f.length2() > btScalar(1e-12))
            {
                f.normalize();
                face = f.dot(n) < 0 ? -f : f;
            }
        }
        btScalar distance = r.m_hitFraction * length;
        bool better = !best.found || distance < best.distance - TIE_DISTANCE;
        if (!better && std::fabs(distance - best.distance) <= TIE_DISTANCE)
        {
            // Simultaneous hits: the face most against the motion wins (the top of a step
            // rather than its side), then the nearer, then the contact normal's components.
            btScalar a0 = face.dot(dir), b0 = best.faceNormal.dot(dir);
            if (a0 != b0)
                better = a0 < b0;
            else if (distance != best.distance)
                better = distance < best.distance;
            else
                better = std::make_tuple(n.x(), n.y(), n.z()) <
                         std::make_tuple(best.normal.x(), best.normal.y(), best.normal.z());
        }
        if (better)
        {
            best.found = true;
            best.distance = distance;
            best.normal = n;
            best.faceNormal = face;
            best.point = r.m_hitPointLocal;
            best.actor = a;
        }
        return btScalar(1);
    }
};
}

Controller::Controller(Scene& owner, const ControllerDesc& d) : scene(owner), desc(d), position(d.position)
{
    ActorDesc ad;
    ad.shape.type = SHAPE_CAPSULE;
    ad.shape.radius = desc.radius;
    ad.shape.height = desc.height;
    ad.pose.position = position;
    ad.density = 1.0f;
    ad.kinematic = true;
    ad.group = desc.group;
    ad.userData = desc.userData;
    actor = scene.CreateActor(ad);
    if (actor)
        actor->data->controller = this;
}

Controller::~Controller() = default;

Controller* Scene::CreateController(const ControllerDesc& desc)
{
    if (!(desc.radius > 0) || !(desc.height >= 0))
        return nullptr;
    Controller* c = new Controller(*this, desc);
    if (!c->actor)
    {
        delete c;
        return nullptr;
    }
    data->controllers.push_back(c);
    return c;
}

void Scene::ReleaseController(Controller* controller)
{
    if (!controller)
        return;
    auto& list = data->controllers;
    auto it = std::find(list.begin(), list.end(), controller);
    if (it == list.end())
        return;
    list.erase(it);
    if (controller->actor && controller->actor->data)
    {
        controller->actor->data->controller = nullptr;
        controller->actor->userData = nullptr;
        ReleaseActor(controller->actor);
    }
    delete controller;
}

Vec3 Controller::GetPosition() const { return position; }

void Controller::SetPosition(const Vec3& p)
{
    if (!p.IsFinite())
        return;
    position = p;
    PlaceActor(true);
}

void Controller::PlaceActor(bool teleport)
{
    if (!actor || !actor->data || actor->data->released)
        return;
    Pose pose;
    pose.position = position;
    if (teleport)
        actor->SetGlobalPose(pose);
    else
        actor->MoveGlobalPose(pose);
}

// Sweeps the capsule from `position` along disp; slides along what it touches when asked, with
// the normals flattened to walls where they are steeper than the slope limit.
bool Controller::SlidePass(const Vec3& disp, uint32_t groups, float minDistance, const GroupsMask* mask,
                           bool flattenNormals, bool slide, Vec3* touchNormal, Vec3* touchPoint, bool report)
{
    SceneData& d = *scene.data;
    btCapsuleShape capsule(desc.radius, desc.height);
    const btScalar skin = desc.skinWidth;
    btVector3 pos = ToBt(position);
    btVector3 remaining = ToBt(disp);
    const btVector3 original = remaining;
    bool touched = false;
    for (int i = 0; i < MAX_SLIDES; ++i)
    {
        btScalar len = remaining.length();
        if (len < minDistance || len < btScalar(1e-7))
            break;
        btVector3 dir = remaining / len;
        btScalar sweepLength = len + skin;
        CapsuleSweep sweep(d, actor ? actor->data : nullptr, groups, mask, dir, sweepLength, pos, desc.radius,
                           desc.height);
        btTransform start(btQuaternion::getIdentity(), pos);
        btTransform end(btQuaternion::getIdentity(), pos + dir * sweepLength);
        d.world->convexSweepTest(&capsule, start, end, sweep, 0);
        if (!sweep.best.found)
        {
            pos += remaining;
            break;
        }
        const SweepHit& hit = sweep.best;
        btScalar advance = std::min(std::max(hit.distance - skin, btScalar(0)), len);
        pos += dir * advance;
        touched = true;
        if (touchNormal)
            *touchNormal = FromBt(hit.faceNormal);
        if (touchPoint)
            *touchPoint = FromBt(hit.point);
        if (report && desc.hitReport)
        {
            if (hit.actor->controller)
            {
                ControllersHit ch;
                ch.controller = this;
                ch.other = hit.actor->controller;
                desc.hitReport->OnControllerHit(ch);
            }
            else
            {
                ControllerShapeHit sh;
                sh.controller = this;
                sh.shape = hit.actor->owner;
                sh.worldPos = FromBt(hit.point);
                sh.worldNormal = FromBt(hit.normal);
                sh.dir = FromBt(dir);
                sh.length = float(len);
                desc.hitReport->OnShapeHit(sh);
            }
        }
        if (!slide)
            break;
        btVector3 n = hit.normal;
        if (flattenNormals && !(desc.slopeLimit > 0 && hit.faceNormal.y() >= desc.slopeLimit))
        {
            n.setY(0);
            if (n.length2() < btScalar(1e-8))
                break;
            n.normalize();
        }
        btVector3 rest = dir * (len - advance);
        rest -= n * rest.dot(n);
        // Never slide back against the wanted motion.
        if (rest.dot(original) <= 0)
            break;
        remaining = rest;
    }
    position = FromBt(pos);
    return touched;
}

unsigned Controller::Move(const Vec3& disp, uint32_t activeGroups, float minDistance, float, const GroupsMask* mask)
{
    flags = 0;
    if (!actor || !actor->data || actor->data->released || !disp.IsFinite())
        return 0;
    const Vec3 start = position;
    const Vec3 side(disp.x, 0, disp.z);
    const bool hasSide = side.Length() >= minDistance;
    const float up = disp.y > 0 ? disp.y : 0.0f;
    const float down = disp.y < 0 ? -disp.y : 0.0f;

    // A walk that meets nothing at its own height needs no step up: the lifted walk would come
    // back down to the same place, so the way down is only the move's own (two sweeps instead
    // of three). Anything in the way takes the full lifted walk below.
    if (hasSide && disp.y <= 0 && desc.stepOffset > 0)
    {
        if (!SlidePass(side, activeGroups, minDistance, mask, true, false, nullptr, nullptr, false))
        {
            const float sideY = position.y;
            const bool landed = SlidePass(Vec3(0, -std::max(down, minDistance), 0), activeGroups, minDistance, mask,
                                          false, false, nullptr, nullptr, true);
            if (!landed)
                position.y = sideY - down;
            flags = landed ? COLLISION_DOWN : 0;
            PlaceActor(false);
            return flags;
        }
        position = start;
    }

    for (int attempt = 0; attempt < 2; ++attempt)
    {
        // The step offset lifts a walk that does not go up; a steep landing cancels it.
        const float lift = (attempt == 0 && hasSide && disp.y <= 0) ? desc.stepOffset : 0.0f;
        position = start;
        unsigned f = 0;
        float lifted = 0.0f;
        if (up + lift > 0)
        {
            float before = position.y;
            bool hit = SlidePass(Vec3(0, up + lift, 0), activeGroups, minDistance, mask, false, false, nullptr, nullptr,
                                 lift == 0.0f || up > 0);
            lifted = position.y - before;
            if (hit && up > 0 && lifted < up + lift)
                f |= COLLISION_UP;
        }
        if (hasSide && SlidePass(side, activeGroups, minDistance, mask, true, true, nullptr, nullptr, true))
            f |= COLLISION_SIDES;
        float descend = (lift > 0 ? lifted : 0.0f) + down;
        Vec3 landing(0, 1, 0), contact;
        bool landed = false;
        if (descend > 0)
            landed = SlidePass(Vec3(0, -descend, 0), activeGroups, minDistance, mask, false, false, &landing,
                               &contact, true);
        if (landed)
            f |= COLLISION_DOWN;
        // A stepped walk must land on a walkable face no higher than the step offset above the
        // bottom it started from; the rounded bottom does not climb higher.
        const float bottom = start.y - desc.height * 0.5f - desc.radius;
        bool steep = landed && desc.slopeLimit > 0 && landing.y < desc.slopeLimit;
        bool tooHigh = landed && contact.y > bottom + desc.stepOffset;
        if (lift > 0 && (steep || tooHigh) && position.y > start.y + 1e-4f)
            continue;
        flags = f;
        break;
    }
    PlaceActor(false);
    return flags;
}
}
