// The physics scene on Bullet: actors, joints, cooking, stepping, event collection and queries.
#include "Internal.h"

#include <BulletCollision/CollisionDispatch/btManifoldResult.h>
#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>

#include <algorithm>
#include <cmath>

// Wraps one Bullet dynamics world per scene and hangs an ActorData record on each body's user
// pointer, so filters, collectors and event code can get from a Bullet object back to its actor.
// CreateActor registers the actor under a rising serial and adds its body to the world; Simulate
// applies joint impulses, steps the world, then fills the contact and trigger lists by comparing
// with the pairs of the previous step. Queries gather serials in ordered sets, which makes their
// results follow creation order. Between BeginDispatch and EndDispatch, released objects leave the
// simulation at once but keep their memory until EndDispatch destroys them.
extern btScalar gDeactivationTime;

namespace phys
{
namespace
{
// Pairs combine friction and restitution by average.
btScalar AverageFriction(const btCollisionObject* a, const btCollisionObject* b)
{
    // Replaces Bullet's own rule, which multiplies the two values: 0.2 against 0.8 gives 0.5 here,
    // where the product would be 0.16.
    return (a->getFriction() + b->getFriction()) * btScalar(0.5);
}

btScalar AverageRestitution(const btCollisionObject* a, const btCollisionObject* b)
{
    return (a->getRestitution() + b->getRestitution()) * btScalar(0.5);
}

// Per-second damping coefficient c (velocity scales by about 1 - c dt) as Bullet's per-second
// fraction, which Bullet applies as (1 - d)^dt.
btScalar DampingFraction(float c)
{
    // Bullet's factor (1 - d)^dt with d = 1 - e^-c comes to e^(-c dt), close to 1 - c dt for small
    // steps. For c = 0.5, d is about 0.393, and a step of 0.02 scales velocity by about 0.990.
    // Zero and negative coefficients mean no damping.
    return c <= 0.0f ? btScalar(0) : btScalar(1.0 - std::exp(-double(c)));
}

// The pair cache asks this filter before it stores a new overlapping pair, so a pair refused here
// never reaches the narrow phase or gets a manifold. It reads live actor state through the scene
// reference, hence the scene deletes it after the world.
class OverlapFilter : public btOverlapFilterCallback
{
public:
    explicit OverlapFilter(const SceneData& scene) : scene(scene) {}
    bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override
    {
        const ActorData* a = SceneData::Of(static_cast<btCollisionObject*>(p0->m_clientObject));
        const ActorData* b = SceneData::Of(static_cast<btCollisionObject*>(p1->m_clientObject));
        // An object without an actor record has no group or mask to judge by, so it pairs with
        // nothing.
        if (!a || !b)
            return false;
        // Triggers are tested on their own after the step; bodies that cannot move make no contacts.
        if (a->trigger || b->trigger)
            return false;
        // Kinematic bodies count as unmoving here because they have zero mass in Bullet: a
        // kinematic against a static body has nothing for the solver to push. A kinematic against
        // a free body still passes.
        bool aMoves = !a->isStatic && !a->kinematic;
        bool bMoves = !b->isStatic && !b->kinematic;
        if (!aMoves && !bMoves)
            return false;
        return scene.PairAllowed(*a, *b);
    }

private:
    const SceneData& scene;
};

// Receives the line segments Bullet emits during debugDrawWorld and keeps them until GetDebugLines
// takes them away.
class DebugCollector : public btIDebugDraw
{
public:
    std::vector<DebugLine> lines;
    // The mode decides what debugDrawWorld emits; wireframe yields the shapes' outlines as lines,
    // the one primitive stored here.
    int mode = DBG_DrawWireframe;
    void drawLine(const btVector3& from, const btVector3& to, const btVector3& colour) override
    {
        DebugLine line;
        line.from = FromBt(from);
        line.to = FromBt(to);
        // Clamps to 0..1 before scaling and rounds to nearest, so an out-of-range component cannot
        // spill into its neighbour's bits. 0.5 becomes 127.5 + 0.5 = 128.
        auto byte = [](btScalar c) { return uint32_t(std::min(std::max(c, btScalar(0)), btScalar(1)) * 255.0f + 0.5f); };
        // Packed as 0xRRGGBB: the colour (1, 0.5, 0) becomes 0xFF8000.
        line.colour = (byte(colour.x()) << 16) | (byte(colour.y()) << 8) | byte(colour.z());
        lines.push_back(line);
    }
    void drawContactPoint(const btVector3&, const btVector3&, btScalar, int, const btVector3&) override {}
    void reportErrorWarning(const char*) override {}
    void draw3dText(const btVector3&, const char*) override {}
    void setDebugMode(int m) override { mode = m; }
    int getDebugMode() const override { return mode; }
};

// Long triangles are cut for collision (contacts of small bodies against huge triangles are
// unreliable); the given triangles stay what the mesh reports.
const btScalar MAX_TRIANGLE_EDGE = 10.0f;

// Halves the longest edge and recurses until no edge exceeds the limit. An edge is cut at its own
// midpoint exactly while it is too long, so two triangles sharing an edge cut it at the same
// points and no crack opens between them, as long as the depth limit is not reached.
void AddCut(btTriangleMesh& out, std::vector<int>& source, int original, const btVector3& a, const btVector3& b,
            const btVector3& c, int depth)
{
    // Squared lengths suffice for the comparisons and spare three square roots; the limit is
    // squared to match.
    btScalar ab = (b - a).length2(), bc = (c - b).length2(), ca = (a - c).length2();
    btScalar longest = std::max(ab, std::max(bc, ca));
    // Sides 12, 16 and 20 show the course: 20 is halved, leaving pieces with sides 10, 10, 16 and
    // 10, 10, 12; one more cut each gives four pieces of 6, 8, 10. The depth limit caps one
    // triangle at 2^12 = 4096 pieces, which also ends the recursion for huge or non-finite input.
    if (longest <= MAX_TRIANGLE_EDGE * MAX_TRIANGLE_EDGE || depth >= 12)
    {
        out.addTriangle(a, b, c, false);
        // Must stay in step with addTriangle: the position in this list is the collision
        // triangle's index, which SourceTriangle later turns back into the given triangle.
        source.push_back(original);
        return;
    }
    // The exact comparison works because longest is a copy of one of the three values; on a tie
    // the first match is cut.
    if (longest == ab)
    {
        // Both halves keep the winding of the triangle they come from, here and in the other two
        // branches. Ray queries drop back faces by winding, so a swapped pair of corners would
        // make a piece invisible from its front.
        btVector3 m = (a + b) * btScalar(0.5);
        AddCut(out, source, original, a, m, c, depth + 1);
        AddCut(out, source, original, m, b, c, depth + 1);
    }
    else if (longest == bc)
    {
        btVector3 m = (b + c) * btScalar(0.5);
        AddCut(out, source, original, a, b, m, depth + 1);
        AddCut(out, source, original, a, m, c, depth + 1);
    }
    else
    {
        btVector3 m = (c + a) * btScalar(0.5);
        AddCut(out, source, original, a, b, m, depth + 1);
        AddCut(out, source, original, m, b, c, depth + 1);
    }
}

// Gives CreateActor the volume from which it derives mass as density times volume.
float ShapeVolume(const ShapeDesc& s)
{
    const float pi = 3.14159265f;
    switch (s.type)
    {
    case SHAPE_SPHERE:
        return 4.0f / 3.0f * pi * s.radius * s.radius * s.radius;
    case SHAPE_BOX:
        // The extents are halves, so each side is twice its value and the product gains a factor
        // of 8.
        return 8.0f * s.halfExtents.x * s.halfExtents.y * s.halfExtents.z;
    case SHAPE_CAPSULE:
        // The height is that of the cylinder alone, the two caps adding one full sphere. Radius
        // 0.5 and height 1 give pi * 0.25 * (1 + 0.667), about 1.31.
        return pi * s.radius * s.radius * (s.height + 4.0f / 3.0f * s.radius);
    default:
        // Triangle meshes end here; CreateActor makes them static, so no mass is computed from
        // this zero.
        return 0.0f;
    }
}

// A query's filter and the actors it found, by creation number.
struct QueryFilter
{
    const SceneData& scene;
    ShapesType types;
    uint32_t groups;
    const GroupsMask* mask;
    // Kept as an ordered set: an actor reported through several contact points appears once, and
    // Overlap can hand results out in creation order.
    std::set<unsigned> found;

    QueryFilter(const SceneData& scene, ShapesType types, uint32_t groups, const GroupsMask* mask)
        : scene(scene), types(types), groups(groups), mask(mask)
    {
    }
    bool Accepts(const btBroadphaseProxy* proxy) const
    {
        // A proxy whose object has no actor record yields null, which QueryAccepts rejects through
        // Live.
        return scene.QueryAccepts(SceneData::Of(static_cast<btCollisionObject*>(proxy->m_clientObject)), types, groups,
                                  mask);
    }
};

// Collects the actors whose shapes meet a query shape, or whose bounds meet its bounds.
struct OverlapCollector : public btCollisionWorld::ContactResultCallback, public QueryFilter
{
    using QueryFilter::QueryFilter;
    bool needsCollision(btBroadphaseProxy* proxy) const override { return Accepts(proxy); }
    btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int,
                             const btCollisionObjectWrapper* w1, int, int) override
    {
        // Contact tests can also report points where the shapes are still apart; a positive
        // distance is such a gap and is not an overlap. Exact touching, distance 0, counts.
        if (cp.getDistance() > 0)
            return 0;
        // Either side may be the query's own probe. The probe has no user pointer, so Of gives
        // null for it and just the scene's actor is recorded, whichever order Bullet used.
        const ActorData* a = SceneData::Of(w0->getCollisionObject());
        const ActorData* b = SceneData::Of(w1->getCollisionObject());
        if (a)
            found.insert(a->serial);
        if (b)
            found.insert(b->serial);
        return 0;
    }
};

// Works on broadphase boxes alone, with no shape test, so it may report an actor whose bounds meet
// the query's while its shape does not.
struct BoundsCollector : public btBroadphaseAabbCallback, public QueryFilter
{
    using QueryFilter::QueryFilter;
    bool process(const btBroadphaseProxy* proxy) override
    {
        // Accepts has already ruled out a null record, which is what allows the dereference on the
        // next line.
        if (Accepts(proxy))
            found.insert(SceneData::Of(static_cast<btCollisionObject*>(proxy->m_clientObject))->serial);
        return true;
    }
};

// Closest ray hit; equal distances keep the actor created first, so the answer does not depend
// on the broadphase's order.
struct ClosestRay : public btCollisionWorld::RayResultCallback, public QueryFilter
{
    // Stays null until a hit is accepted; both raycasts read it as their found flag.
    const ActorData* best = nullptr;
    btVector3 normal;
    int face = -1;
    // Set when the caller needs just a yes or no, so that the first accepted hit ends the work.
    bool any;

    ClosestRay(const SceneData& scene, ShapesType types, uint32_t groups, const GroupsMask* mask, bool any)
        : QueryFilter(scene, types, groups, mask), any(any)
    {
        // Triangles seen from behind do not stop the ray; which side is the front follows from the
        // corner order given to CookTriangleMesh.
        m_flags = btTriangleRaycastCallback::kF_FilterBackfaces;
    }
    // In yes-or-no mode each remaining object is refused once something was hit, which skips its
    // narrow test.
    bool needsCollision(btBroadphaseProxy* proxy) const override { return !(any && best) && Accepts(proxy); }
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace) override
    {
        const ActorData* a = SceneData::Of(r.m_collisionObject);
        if (!a)
            return m_closestHitFraction;
        bool closer = r.m_hitFraction < m_closestHitFraction;
        bool tie = best && r.m_hitFraction == m_closestHitFraction && a->serial < best->serial;
        if (!best || closer || tie)
        {
            best = a;
            m_collisionObject = r.m_collisionObject;
            // Bullet compares later candidates with this fraction, so lowering it lets the rest of
            // the ray test discard anything farther away.
            m_closestHitFraction = r.m_hitFraction;
            // Some shapes report the normal in the object's own frame; rotating it by the object's
            // basis gives callers a world-space normal in both cases.
            normal = normalInWorldSpace ? r.m_hitNormalLocal
                                        : r.m_collisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
            // The shape info is present for mesh parts, not for plain primitives. Its index names
            // a cut piece, so it is mapped back to the triangle the mesh was given; primitives
            // report -1.
            face = r.m_localShapeInfo ? SceneData::SourceTriangle(a->mesh, r.m_localShapeInfo->m_triangleIndex) : -1;
        }
        return m_closestHitFraction;
    }
};
}

btQuaternion NormalisedRotation(const Quat& q)
{
    // Summed in double, since squaring large float components could overflow in single precision.
    double len = std::sqrt(double(q.w) * q.w + double(q.x) * q.x + double(q.y) * q.y + double(q.z) * q.z);
    // Written as a negated comparison so that a NaN length also ends in the identity, not just a
    // length near zero.
    if (!(len > 1e-12))
        return btQuaternion::getIdentity();
    // q and -q are the same rotation. A negative w takes a negative scale, flipping all four
    // parts: w = -2 with zeros elsewhere has length 2, scale -0.5 and becomes w = 1.
    double s = q.w < 0 ? -1.0 / len : 1.0 / len;
    // Bullet's constructor takes w last, whereas Quat takes it first.
    return btQuaternion(btScalar(q.x * s), btScalar(q.y * s), btScalar(q.z * s), btScalar(q.w * s));
}

// Gives corners in the mesh's own frame. There is no range check here: i must lie below the
// triangle count, as GetWorldTriangle ensures before calling.
void TriangleMesh::GetTriangle(int i, Vec3 corners[3]) const
{
    for (int k = 0; k < 3; ++k)
        corners[k] = points[indices[size_t(i) * 3 + k]];
}

// ---------------------------------------------------------------------------------------------
// SceneData

bool SceneData::PairAllowed(const ActorData& a, const ActorData& b) const
{
    // A released actor can still exist during dispatch, so the flag is tested as well as the
    // collision switch.
    if (a.released || b.released || !a.collision || !b.collision)
        return false;
    // One lookup is enough because SetGroupCollisionFlag writes both halves of the table.
    if (!collide[a.group][b.group])
        return false;
    // The masks work by exclusion: two actors that share something in their masks ignore each
    // other, even when their groups may collide.
    return !a.mask.Shares(b.mask);
}

// The common gate of ray and overlap queries. Triggers never answer a query, whatever types or
// groups are asked for.
bool SceneData::QueryAccepts(const ActorData* a, ShapesType types, uint32_t groups, const GroupsMask* mask) const
{
    if (!Live(a) || a->trigger)
        return false;
    // Kinematic actors are not static in this sense, so they are found under DYNAMIC_SHAPES.
    if (!(types & (a->isStatic ? STATIC_SHAPES : DYNAMIC_SHAPES)))
        return false;
    // One bit per group: an actor in group 3 needs bit value 8 set in the query's groups.
    if (!(groups & (1u << a->group)))
        return false;
    return !(mask && mask->Shares(a->mask));
}

void SceneData::ApplyContinuous(ActorData& a)
{
    // Static bodies do not travel, so they need no sweep.
    if (a.isStatic)
        return;
    // Swept by a sphere of half the body's smallest extent once it moves that far in a step.
    btScalar half = 0;
    if (continuous)
    {
        btVector3 min, max;
        // Measured at the identity transform, so the size is that of the shape itself and does not
        // depend on the body's current rotation.
        a.shape->getAabb(btTransform::getIdentity(), min, max);
        btVector3 size = max - min;
        // A shape measuring 1 by 0.4 by 2 gives 0.2. Half the thinnest extent keeps the swept
        // sphere inside the body's bounds.
        half = std::min(size.x(), std::min(size.y(), size.z())) * btScalar(0.5);
    }
    // With continuous collision off both values are 0, which Bullet takes as no sweep for this
    // body.
    a.body->setCcdMotionThreshold(half);
    a.body->setCcdSweptSphereRadius(half);
}

void SceneData::UpdateAabb(ActorData& a)
{
    // A body outside the world has no broadphase proxy to update; AddToWorld refreshes its bounds
    // when it enters.
    if (a.inWorld)
        world->updateSingleAabb(a.body);
}

void SceneData::Refilter(ActorData& a)
{
    // The broadphase asks the filter only when a pair first appears: leaving and entering the
    // world again has every pair of the actor looked at anew.
    if (!a.inWorld || a.released)
        return;
    // Entering the world can change the activation state, as Bullet puts static bodies to sleep
    // there. Restoring the saved state keeps a filter change from waking or resting an actor.
    int state = a.body->getActivationState();
    RemoveFromWorld(a);
    AddToWorld(a);
    a.body->forceActivationState(state);
}

void SceneData::AddToWorld(ActorData& a)
{
    if (a.inWorld)
        return;
    // Bullet hands a body the world's gravity at this point, unless its flag forbids it. That is
    // why an actor with gravity off gets its zero after the call, not before.
    world->addRigidBody(a.body);
    if (!a.gravity)
        a.body->setGravity(btVector3(0, 0, 0));
    // Must be set before UpdateAabb, which does nothing for an actor not marked as in the world.
    a.inWorld = true;
    UpdateAabb(a);
}

void SceneData::RemoveFromWorld(ActorData& a)
{
    if (!a.inWorld)
        return;
    // Also drops the broadphase proxy and its pairs. The inWorld guard makes a second removal
    // harmless, which DestroyActor relies on for actors already taken out during dispatch.
    world->removeRigidBody(a.body);
    a.inWorld = false;
}

void SceneData::DestroyJoint(Joint* joint)
{
    // There is no native constraint for distance joints, nor for joints that already lost an actor
    // in DestroyActor.
    if (joint->native)
    {
        btTypedConstraint* c = static_cast<btTypedConstraint*>(joint->native);
        // The world holds a raw pointer to the constraint, so it is taken out before the delete.
        world->removeConstraint(c);
        delete c;
        joint->native = nullptr;
    }
    for (Actor* actor : joint->desc.actors)
    {
        // DestroyActor nulls the slot of an actor that has gone, so one or both entries may be
        // empty.
        if (!actor || !actor->data)
            continue;
        auto& list = actor->data->joints;
        // Unlinking from the surviving actors matters because DestroyActor walks these lists and
        // would otherwise follow a pointer to a deleted joint.
        list.erase(std::remove(list.begin(), list.end(), joint), list.end());
    }
    joints.erase(std::remove(joints.begin(), joints.end(), joint), joints.end());
    delete joint;
}

// Takes apart everything that points at the actor before freeing it: constraints, cloth pins,
// queued events, world membership, lookup maps, then the memory. The serials left in the pair sets
// of the last step do no harm, as new actors take higher numbers.
void SceneData::DestroyActor(Actor* actor)
{
    ActorData* a = actor->data;
    // Joints on a released actor stop acting; their handles release them later.
    for (Joint* j : a->joints)
    {
        if (j->native)
        {
            // The constraint refers to both bodies, so it must go before this body is deleted. The
            // Joint object itself survives with native null until it is released.
            btTypedConstraint* c = static_cast<btTypedConstraint*>(j->native);
            world->removeConstraint(c);
            delete c;
            j->native = nullptr;
        }
        // Iterates by reference to clear the slot inside the joint; the per-step joint passes skip
        // a joint with an empty slot.
        for (Actor*& other : j->desc.actors)
            if (other == actor)
                other = nullptr;
    }
    DetachCloths(actor);
    // Events of a step not yet dispatched must not point at it.
    triggerEvents.erase(std::remove_if(triggerEvents.begin(), triggerEvents.end(),
                                       [actor](const TriggerEvent& e) { return e.trigger == actor || e.other == actor; }),
                        triggerEvents.end());
    contactEvents.erase(std::remove_if(contactEvents.begin(), contactEvents.end(),
                                       [actor](const ContactEvent& e) { return e.actors[0] == actor || e.actors[1] == actor; }),
                        contactEvents.end());
    RemoveFromWorld(*a);
    actors.erase(a->serial);
    movingActors.erase(a->serial);
    triggerActors.erase(a->serial);
    // The body uses the shape, so it goes first. A mesh shape is left alone, since it belongs to
    // the TriangleMesh and other actors may share it.
    delete a->body;
    if (a->ownsShape)
        delete a->shape;
    delete a;
    actor->data = nullptr;
    delete actor;
}

// Keeps two anchors within a distance range by changing velocities before the step, because these
// joints have no Bullet constraint. Nothing is applied while the distance is inside the range. dt
// must be positive, which Simulate checks first.
void SceneData::ApplyDistanceJoints(float dt)
{
    // The share of the distance error to be corrected in one step; below 1 it spreads the
    // correction over several steps.
    const btScalar beta = 0.2f;
    for (Joint* j : joints)
    {
        const JointDesc& d = j->desc;
        if (d.type != JOINT_DISTANCE || !d.actors[0] || !d.actors[1] || j->released)
            continue;
        ActorData* a = d.actors[0]->data;
        ActorData* b = d.actors[1]->data;
        // Anchors are stored in the actor's frame. ActorTransform removes the shape's local
        // offset, which the body's own transform includes.
        btVector3 pa = a->ActorTransform() * ToBt(d.localAnchors[0]);
        btVector3 pb = b->ActorTransform() * ToBt(d.localAnchors[1]);
        btVector3 delta = pb - pa;
        btScalar len = delta.length();
        // Coincident anchors give no direction to push along.
        if (len < btScalar(1e-6))
            continue;
        btVector3 n = delta / len;
        // Static and kinematic bodies have inverse mass 0, so the other body takes the whole
        // correction; with two of them there is nothing to move.
        btScalar ia = a->body->getInvMass();
        btScalar ib = b->body->getInvMass();
        if (ia + ib <= 0)
            continue;
        // Positive when the bodies separate along the line from the first anchor to the second.
        btScalar rel = (b->body->getLinearVelocity() - a->body->getLinearVelocity()).dot(n);
        btScalar target;
        bool act = false;
        if (d.maxDistance > 0 && len > d.maxDistance)
        {
            // Too far apart asks for a closing speed. With maxDistance 2, length 2.5 and dt 0.02
            // the target is -0.5 * 0.2 / 0.02 = -5. The test on rel leaves bodies alone that
            // already close faster than that.
            target = -(len - d.maxDistance) * beta / dt;
            act = rel > target;
        }
        else if (d.minDistance > 0 && len < d.minDistance)
        {
            // The mirrored case: too close asks for a separating speed, and bodies that already
            // part fast enough are left alone.
            target = (d.minDistance - len) * beta / dt;
            act = rel < target;
        }
        if (!act)
            continue;
        // Gives exactly the target speed along the line. For two unit masses with rel 1 and target
        // -5 it is -6 / 2 = -3: the first body gains 3 along n, the second loses 3, and rel
        // becomes -5.
        btScalar impulse = (target - rel) / (ia + ib);
        // Both are woken first, as a sleeping body would not be moved by the step.
        a->body->activate(true);
        b->body->activate(true);
        a->body->applyCentralImpulse(-n * impulse);
        b->body->applyCentralImpulse(n * impulse);
    }
}

// Spherical joint springs: a torque toward the relative rotation of the joint's creation and a
// damper on the relative spin, as one impulse per step (the damper implicit, so stiff settings on
// light bodies stay stable).
void SceneData::ApplyJointSprings(float dt)
{
    for (Joint* j : joints)
    {
        const JointDesc& d = j->desc;
        if (d.type != JOINT_SPHERICAL || j->released || !d.actors[0] || !d.actors[1] ||
            (d.springStiffness <= 0 && d.springDamping <= 0))
            continue;
        btRigidBody* a = d.actors[0]->data->body;
        btRigidBody* b = d.actors[1]->data->body;
        // Only awake bodies that the solver moves take the impulse: sleepers would store it.
        const bool movesA = a->getInvMass() > 0 && a->isActive();
        const bool movesB = b->getInvMass() > 0 && b->isActive();
        if (!movesA && !movesB)
            continue;
        // How much the relative spin changes per unit of angular impulse; a body that does not
        // take the impulse adds nothing.
        btMatrix3x3 k(0, 0, 0, 0, 0, 0, 0, 0, 0);
        if (movesA)
            k = k + a->getInvInertiaTensorWorld();
        if (movesB)
            k = k + b->getInvInertiaTensorWorld();
        // The orientation the second body would have if it had kept its place relative to the
        // first since creation. CreateJoint stores rest as inverse(a) * b, so a * rest equals b at
        // that moment and the error starts as the identity.
        const btQuaternion target = a->getOrientation() * ToBt(j->rest);
        btQuaternion error = b->getOrientation() * target.inverse();
        // Of the two quaternions for the same rotation, the one with w >= 0 turns by at most half
        // a circle, so the spring pulls the short way round.
        if (error.getW() < 0)
            error = -error;
        btVector3 angle(0, 0, 0);
        btScalar s = btVector3(error.getX(), error.getY(), error.getZ()).length();
        // Turns the quaternion into axis times angle. s is the sine of half the angle, so dividing
        // by it leaves a unit axis; near zero rotation the axis is undefined and the angle stays
        // zero.
        if (s > btScalar(1e-9))
            angle = btVector3(error.getX(), error.getY(), error.getZ()) * (error.getAngle() / s);
        btVector3 spin = b->getAngularVelocity() - a->getAngularVelocity();
        // Solves for the spin at the end of the step instead of damping by the spin at its start.
        // With k = 1, damping 100, dt 0.02 and spin 6, the factor is 3, the spin after is 2 and
        // the impulse -4, which does take 6 to 2. Damping by the starting spin would give -12 and
        // reverse the motion to -6.
        btMatrix3x3 implicit = btMatrix3x3::getIdentity() + k * (d.springDamping * dt);
        btVector3 spinAfter = implicit.inverse() * (spin - k * angle * (d.springStiffness * dt));
        btVector3 impulse = -(angle * d.springStiffness + spinAfter * d.springDamping) * dt;
        // Equal and opposite impulses, so the joint adds no net angular momentum when both bodies
        // move.
        if (movesB)
            b->applyTorqueImpulse(impulse);
        if (movesA)
            a->applyTorqueImpulse(-impulse);
    }
}

// Turns Bullet's manifolds into at most one event per actor pair, and tells a new touch from a
// continuing one by looking the pair up in the previous step's set.
void SceneData::CollectContacts()
{
    std::set<std::pair<unsigned, unsigned>> now;
    int count = dispatcher->getNumManifolds();
    for (int i = 0; i < count; ++i)
    {
        btPersistentManifold* m = dispatcher->getManifoldByIndexInternal(i);
        ActorData* a = Of(m->getBody0());
        ActorData* b = Of(m->getBody1());
        if (!a || !b || !Live(a) || !Live(b))
            continue;
        // Pairs without flags are skipped before they are recorded. If flags are set while the two
        // already touch, the next step therefore counts as the start of the touch.
        unsigned flags = pairFlags[a->group][b->group];
        if (!flags)
            continue;
        int last = -1;
        // A manifold may keep points whose surfaces have drifted apart, so a pair touches when at
        // least one point lies within contactDistance. The last such point represents the pair in
        // the event.
        for (int p = 0; p < m->getNumContacts(); ++p)
            if (m->getContactPoint(p).getDistance() <= desc.contactDistance)
                last = p;
        if (last < 0)
            continue;
        // Bullet may list a pair in either order. Ordering by serial gives one key per pair, so
        // the lookups in now and touching match across steps.
        bool swap = a->serial > b->serial;
        if (swap)
            std::swap(a, b);
        auto key = std::make_pair(a->serial, b->serial);
        if (!now.insert(key).second)
            continue;  // one event per pair and step
        bool start = touching.find(key) == touching.end();
        // The pair was recorded above even if no event follows, so a pair that asks just for start
        // events gets one and then stays quiet while contact lasts.
        unsigned events = start ? (flags & NOTIFY_ON_START_TOUCH) : (flags & NOTIFY_ON_TOUCH);
        if (!events)
            continue;
        const btManifoldPoint& pt = m->getContactPoint(last);
        // The manifold's normal points from its body 1 toward its body 0.
        btVector3 towardBody0 = pt.m_normalWorldOnB;
        ContactEvent e;
        e.actors[0] = a->owner;
        e.actors[1] = b->owner;
        e.events = events;
        e.hasPoints = true;
        // Halfway between the two surface points, which differ when the bodies overlap or leave a
        // small gap.
        e.point = FromBt((pt.getPositionWorldOnA() + pt.getPositionWorldOnB()) * btScalar(0.5));
        // Each normal points toward the actor of the same index. After a swap actor 0 is the
        // manifold's body 1, hence the reversed sign.
        e.normal[0] = FromBt(swap ? -towardBody0 : towardBody0);
        e.normal[1] = FromBt(swap ? towardBody0 : -towardBody0);
        // Recorded by Simulate before the joint impulses and the solver, so a handler sees the
        // impact speed and not the speed after the bounce. For static actors it stays zero.
        e.velocityBefore[0] = FromBt(a->velocityBefore);
        e.velocityBefore[1] = FromBt(b->velocityBefore);
        contactEvents.push_back(e);
    }
    // This step's pairs become the reference for the next one; a pair that parted simply drops
    // out, and touching again later is a new start.
    touching.swap(now);
    // Manifold order follows Bullet's internal bookkeeping, so events are sorted by serials to
    // give listeners a stable order.
    std::sort(contactEvents.begin(), contactEvents.end(), [](const ContactEvent& x, const ContactEvent& y) {
        return std::make_pair(x.actors[0]->GetSerial(), x.actors[1]->GetSerial()) <
               std::make_pair(y.actors[0]->GetSerial(), y.actors[1]->GetSerial());
    });
}

namespace
{
struct TriggerCollector : public btCollisionWorld::ContactResultCallback
{
    const SceneData& scene;
    const ActorData& trigger;
    float contactDistance;
    std::set<unsigned> found;

    TriggerCollector(const SceneData& scene, const ActorData& trigger, float contactDistance)
        : scene(scene), trigger(trigger), contactDistance(contactDistance)
    {
    }
    bool needsCollision(btBroadphaseProxy* proxy) const override
    {
        const ActorData* o = SceneData::Of(static_cast<btCollisionObject*>(proxy->m_clientObject));
        // Static actors and other triggers never set off a trigger; kinematic actors, character
        // capsules among them, do.
        if (!SceneData::Live(o) || o == &trigger || o->isStatic || o->trigger)
            return false;
        return scene.PairAllowed(trigger, *o);
    }
    btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int,
                             const btCollisionObjectWrapper* w1, int, int) override
    {
        if (cp.getDistance() > contactDistance)
            return 0;
        const ActorData* a = SceneData::Of(w0->getCollisionObject());
        const ActorData* b = SceneData::Of(w1->getCollisionObject());
        // The trigger may arrive on either side of the contact, so the other actor is whichever
        // record is not the trigger's own.
        const ActorData* other = a == &trigger ? b : a;
        if (other)
            found.insert(other->serial);
        return 0;
    }
};
}

// Raises an event when an actor enters a trigger, judged against the pairs of the previous step.
// Leaving raises none: the pair drops out of the set, so coming back in counts as entering again.
void SceneData::CollectTriggers()
{
    std::set<std::pair<unsigned, unsigned>> now;
    for (auto& entry : triggerActors)
    {
        ActorData* t = entry.second->data;
        if (!t->trigger || !Live(t))
            continue;
        TriggerCollector collector(*this, *t, desc.contactDistance);
        // Tested explicitly, because OverlapFilter keeps trigger pairs out of the world's normal
        // collision work and no manifold exists for them.
        world->contactTest(t->body, collector);
        for (unsigned other : collector.found)
        {
            auto key = std::make_pair(t->serial, other);
            now.insert(key);
            if (insideTriggers.find(key) == insideTriggers.end())
            {
                TriggerEvent e;
                e.trigger = t->owner;
                e.other = actors[other];
                triggerEvents.push_back(e);
            }
        }
    }
    // Replaces the old set as a whole, which also forgets pairs of triggers that were released or
    // switched off.
    insideTriggers.swap(now);
}

int SceneData::Overlap(btCollisionShape& shape, const btTransform& pose, ShapesType types, int maxShapes,
                       Actor** out, uint32_t groups, const GroupsMask* mask, bool accurate) const
{
    std::set<unsigned> found;
    if (accurate)
    {
        // The probe is never added to the world, so the query leaves the simulation untouched. It
        // borrows the caller's shape for the duration of the call.
        btCollisionObject probe;
        probe.setCollisionShape(&shape);
        probe.setWorldTransform(pose);
        OverlapCollector collector(*this, types, groups, mask);
        world->contactTest(&probe, collector);
        found.swap(collector.found);
    }
    else
    {
        btVector3 min, max;
        shape.getAabb(pose, min, max);
        BoundsCollector collector(*this, types, groups, mask);
        broadphase->aabbTest(min, max, collector);
        found.swap(collector.found);
    }
    int n = 0;
    // Walks serials upward, so when more actors match than fit in out, the ones created first are
    // returned: five found with maxShapes 3 gives the three lowest serials.
    for (unsigned serial : found)
    {
        if (n >= maxShapes)
            break;
        auto it = actors.find(serial);
        if (it != actors.end())
            out[n++] = it->second;
    }
    return n;
}

// ---------------------------------------------------------------------------------------------
// Scene

Scene::Scene(const SceneDesc& desc) : data(new SceneData)
{
    SceneData& d = *data;
    d.owner = this;
    d.desc = desc;
    for (int a = 0; a < MAX_GROUPS; ++a)
        for (int b = 0; b < MAX_GROUPS; ++b)
        {
            // By default each pair of groups collides and none reports contacts; events need
            // SetActorGroupPairFlags.
            d.collide[a][b] = true;
            d.pairFlags[a][b] = 0;
        }
    // Pools sized for an arena (Bullet's default of 4096 each holds about 4 MiB resident);
    // a busier step takes what it needs beyond them from the heap.
    btDefaultCollisionConstructionInfo pools;
    pools.m_defaultMaxPersistentManifoldPoolSize = 1024;
    pools.m_defaultMaxCollisionAlgorithmPoolSize = 1024;
    d.configuration = new btDefaultCollisionConfiguration(pools);
    d.dispatcher = new btCollisionDispatcher(d.configuration);
    d.broadphase = new btDbvtBroadphase();
    d.solver = new btSequentialImpulseConstraintSolver();
    d.world = new btDiscreteDynamicsWorld(d.dispatcher, d.broadphase, d.solver, d.configuration);
    d.filter = new OverlapFilter(d);
    // Set before any actor exists, so no pair can enter the cache unfiltered.
    d.world->getPairCache()->setOverlapFilterCallback(d.filter);
    // Bullet then refreshes the bounds of active objects alone, which spares the static blocks. In
    // return, code that moves a body itself has to call UpdateAabb, as the pose setters do.
    d.world->setForceUpdateAllAabbs(false);
    d.world->setGravity(ToBt(desc.gravity));
    // Bullet's default is 10; fewer iterations make the step cheaper and joints and stacks less
    // stiff.
    d.world->getSolverInfo().m_numIterations = 4;
    d.world->getSolverInfo().m_restitutionVelocityThreshold = desc.bounceThreshold;
    // GetDebugLines casts this pointer back to DebugCollector, so no other drawer type may be
    // stored here.
    d.debugDraw = new DebugCollector();
    d.world->setDebugDrawer(d.debugDraw);
    // The two combine callbacks and the deactivation time are globals of Bullet, so they apply to
    // every world in the process, not to this scene alone.
    gCalculateCombinedFrictionCallback = &AverageFriction;
    gCalculateCombinedRestitutionCallback = &AverageRestitution;
    gDeactivationTime = 0.4f;
}

Scene::~Scene()
{
    SceneData& d = *data;
    // Cloths go while the actors they may be pinned to still exist.
    for (Cloth* c : d.cloths)
        SceneData::DestroyCloth(c);
    d.cloths.clear();
    // Iterates over a copy, because ReleaseController erases from the list. The joints below are
    // copied for the same reason.
    for (Controller* c : std::vector<Controller*>(d.controllers))
        ReleaseController(c);
    for (Joint* j : std::vector<Joint*>(d.joints))
        d.DestroyJoint(j);
    // These were unlinked and lost their constraint in ReleaseJoint, so just the memory is left to
    // free.
    for (Joint* j : d.pendingJoints)
        delete j;
    // Actors released during dispatch are still in the actors map. DestroyActor erases them from
    // it, so the loop that follows does not meet them again.
    for (Actor* a : d.pendingActors)
        d.DestroyActor(a);
    while (!d.actors.empty())
        d.DestroyActor(d.actors.begin()->second);
    // Meshes come after the actors, whose bodies point at the mesh shapes.
    for (TriangleMesh* m : d.pendingMeshes)
        SceneData::DestroyMesh(m);
    for (TriangleMesh* m : d.meshes)
        SceneData::DestroyMesh(m);
    // The world goes first, since its teardown still uses the broadphase and dispatcher; the
    // configuration goes last, because the dispatcher was built on it.
    delete d.world;
    delete d.filter;
    delete d.debugDraw;
    delete d.solver;
    delete d.broadphase;
    delete d.dispatcher;
    delete d.configuration;
}

const SceneDesc& Scene::GetDesc() const { return data->desc; }

void Scene::SetGravity(const Vec3& g)
{
    data->desc.gravity = g;
    data->world->setGravity(ToBt(g));
    for (auto& entry : data->actors)
    {
        ActorData* a = entry.second->data;
        // Bullet passes a new world gravity to active bodies alone, so sleeping ones are updated
        // here and wake with the right value. Actors with gravity off are kept at zero.
        if (!a->isStatic && a->inWorld)
            a->body->setGravity(a->gravity ? ToBt(g) : btVector3(0, 0, 0));
    }
}

void Scene::SetBounceThreshold(float speed)
{
    data->desc.bounceThreshold = speed;
    data->world->getSolverInfo().m_restitutionVelocityThreshold = speed;
}

void Scene::SetSleepThresholds(float linear, float angular)
{
    // Stored as well as applied, so that actors created later start with the same thresholds.
    data->desc.sleepLinearVelocity = linear;
    data->desc.sleepAngularVelocity = angular;
    for (auto& entry : data->actors)
        entry.second->data->body->setSleepingThresholds(linear, angular);
}

// Takes effect at the end of the next step, where Simulate clamps the spin; zero or less turns the
// clamp off.
void Scene::SetMaxAngularVelocity(float w) { data->desc.maxAngularVelocity = w; }

void Scene::SetContinuousCollision(bool on)
{
    data->continuous = on;
    for (auto& entry : data->actors)
        data->ApplyContinuous(*entry.second->data);
}

void Scene::SetContactDistance(float distance) { data->desc.contactDistance = distance; }

namespace
{
// Guards the fixed-size group tables: setters ignore an index out of range, and getters answer
// false or 0.
bool ValidGroups(int a, int b)
{
    return a >= 0 && b >= 0 && a < MAX_GROUPS && b < MAX_GROUPS;
}
}

void Scene::SetGroupCollisionFlag(int a, int b, bool collide)
{
    if (ValidGroups(a, b))
        data->collide[a][b] = data->collide[b][a] = collide;
}

bool Scene::GetGroupCollisionFlag(int a, int b) const
{
    return ValidGroups(a, b) && data->collide[a][b];
}

void Scene::SetActorGroupPairFlags(int a, int b, unsigned flags)
{
    if (ValidGroups(a, b))
        data->pairFlags[a][b] = data->pairFlags[b][a] = flags;
}

unsigned Scene::GetActorGroupPairFlags(int a, int b) const
{
    return ValidGroups(a, b) ? data->pairFlags[a][b] : 0;
}

bool Scene::ShouldCollide(const Actor& a, const Actor& b) const { return data->PairAllowed(*a.data, *b.data); }

// Checks the shape first and returns null before any record exists. After that the order matters:
// record, body, flags, maps, and the world last, because entering the world already calls the pair
// filter.
Actor* Scene::CreateActor(const ActorDesc& desc)
{
    SceneData& d = *data;
    const ShapeDesc& s = desc.shape;
    btCollisionShape* shape = nullptr;
    bool ownsShape = true;
    switch (s.type)
    {
    case SHAPE_SPHERE:
        // The negated comparison rejects NaN as well as zero and negative sizes; the other cases
        // follow the same pattern.
        if (!(s.radius > 0))
            return nullptr;
        shape = new btSphereShape(s.radius);
        break;
    case SHAPE_BOX:
        if (!(s.halfExtents.x >= 0 && s.halfExtents.y >= 0 && s.halfExtents.z >= 0))
            return nullptr;
        shape = new btBoxShape(ToBt(s.halfExtents));
        // Caps the margin at 0.04 and leaves a smaller one as it is.
        shape->setMargin(std::min(btScalar(0.04), shape->getMargin()));
        break;
    case SHAPE_CAPSULE:
        if (!(s.radius > 0) || !(s.height >= 0))
            return nullptr;
        shape = new btCapsuleShape(s.radius, s.height);
        break;
    case SHAPE_TRIANGLE_MESH:
        if (!s.mesh || !s.mesh->native)
            return nullptr;
        // Shared by all actors made from this mesh and owned by the mesh, so DestroyActor must not
        // delete it.
        shape = static_cast<btBvhTriangleMeshShape*>(s.mesh->native);
        ownsShape = false;
        break;
    }
    // A mesh is static whatever its density, since Bullet's BVH mesh shape is meant for bodies
    // that do not move.
    bool isStatic = desc.density <= 0.0f || s.type == SHAPE_TRIANGLE_MESH;
    ActorData* a = new ActorData;
    a->scene = &d;
    a->shape = shape;
    a->ownsShape = ownsShape;
    a->shapeType = s.type;
    a->mesh = s.type == SHAPE_TRIANGLE_MESH ? s.mesh : nullptr;
    a->local = btTransform(NormalisedRotation(s.local.orientation), ToBt(s.local.position));
    // Clamped because the group indexes the tables and serves as a shift count in queries.
    a->group = std::min(std::max(desc.group, 0), MAX_GROUPS - 1);
    a->isStatic = isStatic;
    a->kinematic = !isStatic && desc.kinematic;
    a->trigger = s.trigger;
    a->gravity = desc.gravity;
    a->serial = d.nextSerial++;
    if (!isStatic)
    {
        a->mass = desc.density * ShapeVolume(s);
        // A box with a zero extent has no volume; a mass of 0 would make Bullet treat the body as
        // static, so it gets 1.
        if (!(a->mass > 0))
            a->mass = 1.0f;
        shape->calculateLocalInertia(a->mass, a->inertia);
    }
    // A kinematic body is massless to Bullet, while the record keeps the real mass and inertia for
    // SetKinematic to restore.
    btScalar mass = (isStatic || a->kinematic) ? btScalar(0) : btScalar(a->mass);
    btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, shape, mass > 0 ? a->inertia : btVector3(0, 0, 0));
    info.m_friction = d.desc.friction;
    info.m_restitution = d.desc.restitution;
    info.m_linearDamping = DampingFraction(desc.linearDamping);
    info.m_angularDamping = DampingFraction(desc.angularDamping);
    info.m_linearSleepingThreshold = d.desc.sleepLinearVelocity;
    info.m_angularSleepingThreshold = d.desc.sleepAngularVelocity;
    btTransform actorPose(NormalisedRotation(desc.pose.orientation), ToBt(desc.pose.position));
    // The body sits at the shape's place, not at the actor's origin. ActorTransform multiplies by
    // the inverse of local to get back.
    info.m_startWorldTransform = actorPose * a->local;
    a->body = new btRigidBody(info);
    // Needed before AddToWorld: the pair filter finds the actor through this pointer and refuses
    // objects without it.
    a->body->setUserPointer(a);
    int cf = a->body->getCollisionFlags();
    if (isStatic)
        cf |= btCollisionObject::CF_STATIC_OBJECT;
    if (a->kinematic)
    {
        cf |= btCollisionObject::CF_KINEMATIC_OBJECT;
        // A kinematic body must not fall asleep, or Bullet would stop tracking its motion and
        // bounds.
        a->body->setActivationState(DISABLE_DEACTIVATION);
    }
    if (a->trigger)
        cf |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
    a->body->setCollisionFlags(cf);
    if (!a->gravity)
        a->body->setFlags(a->body->getFlags() | BT_DISABLE_WORLD_GRAVITY);
    d.ApplyContinuous(*a);
    Actor* actor = new Actor;
    actor->data = a;
    actor->userData = desc.userData;
    a->owner = actor;
    d.actors[a->serial] = actor;
    // Kept apart from the full map so that the loops in Simulate skip static actors. A static
    // trigger is listed under triggers alone.
    if (!isStatic)
        d.movingActors[a->serial] = actor;
    if (a->trigger)
        d.triggerActors[a->serial] = actor;
    d.AddToWorld(*a);
    return actor;
}

void Scene::ReleaseActor(Actor* actor)
{
    if (!actor || !actor->data || actor->data->released)
        return;
    // A controller owns its actor, so the request goes to the controller. That call clears the
    // back pointer and comes here again, this time passing this test.
    if (actor->data->controller)
    {
        ReleaseController(actor->data->controller);
        return;
    }
    SceneData& d = *data;
    if (d.dispatching)
    {
        // The actor stops colliding and answering queries at once, but queued events and callers
        // may still hold its pointer, so the memory stays until EndDispatch. The flag also makes a
        // second release do nothing.
        actor->data->released = true;
        d.RemoveFromWorld(*actor->data);
        d.pendingActors.push_back(actor);
        return;
    }
    d.DestroyActor(actor);
}

Joint* Scene::CreateJoint(const JointDesc& desc)
{
    SceneData& d = *data;
    if (!desc.actors[0] || !desc.actors[1] || desc.actors[0] == desc.actors[1] || !desc.actors[0]->data ||
        !desc.actors[1]->data)
        return nullptr;
    ActorData* a = desc.actors[0]->data;
    ActorData* b = desc.actors[1]->data;
    Joint* joint = new Joint;
    joint->desc = desc;
    btTypedConstraint* constraint = nullptr;
    // Distance joints get no Bullet constraint; ApplyDistanceJoints handles them from the
    // description.
    if (desc.type != JOINT_DISTANCE)
    {
        btVector3 axis = ToBt(desc.globalAxis);
        if (axis.length2() < btScalar(1e-12))
            axis = btVector3(1, 0, 0);
        axis.normalize();
        // Joint frame: X along the axis.
        btQuaternion rot = shortestArcQuat(btVector3(1, 0, 0), axis);
        // For opposite vectors the shortest arc has no unique axis, so a half turn about Y is
        // used, which takes X to -X.
        if (axis.dot(btVector3(1, 0, 0)) < btScalar(-0.9999))
            rot = btQuaternion(btVector3(0, 1, 0), SIMD_PI);
        btTransform global(rot, ToBt(desc.globalAnchor));
        // The same world frame is expressed in each body's own frame, so the joint starts out
        // satisfied and does not snap when created.
        btTransform frameA = a->body->getWorldTransform().inverse() * global;
        btTransform frameB = b->body->getWorldTransform().inverse() * global;
        if (desc.type == JOINT_SPHERICAL)
        {
            btConeTwistConstraint* c = new btConeTwistConstraint(*a->body, *b->body, frameA, frameB);
            // The cone-twist takes one symmetric twist span, so the larger limit serves both ways:
            // limits of -0.2 and 0.5 allow 0.5 in either direction.
            btScalar twist = std::max(std::fabs(desc.twistLow), std::fabs(desc.twistHigh));
            c->setLimit(desc.swingLimit, desc.swingLimit, twist, btScalar(0.9), btScalar(0.3),
                        btScalar(1.0) - desc.limitRestitution * btScalar(0.5));
            // The relative orientation at creation, the rest position of the spring in
            // ApplyJointSprings.
            joint->rest = FromBt(a->body->getOrientation().inverse() * b->body->getOrientation());
            constraint = c;
        }
        else
        {
            // Hinge about the frame's X: Bullet hinges turn about Z (measuring the angle the other way
            // round), so the frames turn Z onto -X.
            btTransform toZ(btQuaternion(btVector3(0, 1, 0), -SIMD_HALF_PI));
            btHingeConstraint* c = new btHingeConstraint(*a->body, *b->body, frameA * toZ, frameB * toZ);
            c->setLimit(desc.twistLow, desc.twistHigh, btScalar(0.9), btScalar(0.3), desc.limitRestitution);
            constraint = c;
        }
        // Bullet's second argument disables collision between the linked bodies, hence the
        // negation.
        d.world->addConstraint(constraint, !desc.collideConnected);
    }
    joint->native = constraint;
    // Listed with both actors and with the scene; DestroyJoint and ReleaseJoint undo all three
    // entries.
    a->joints.push_back(joint);
    b->joints.push_back(joint);
    d.joints.push_back(joint);
    return joint;
}

void Scene::ReleaseJoint(Joint* joint)
{
    if (!joint || joint->released)
        return;
    SceneData& d = *data;
    if (d.dispatching)
    {
        // During dispatch the joint stops acting at once and leaves all lists, but the object
        // stays readable until EndDispatch deletes it.
        joint->released = true;
        if (joint->native)
        {
            btTypedConstraint* c = static_cast<btTypedConstraint*>(joint->native);
            d.world->removeConstraint(c);
            delete c;
            joint->native = nullptr;
        }
        for (Actor* actor : joint->desc.actors)
            if (actor && actor->data)
            {
                auto& list = actor->data->joints;
                list.erase(std::remove(list.begin(), list.end(), joint), list.end());
            }
        d.joints.erase(std::remove(d.joints.begin(), d.joints.end(), joint), d.joints.end());
        d.pendingJoints.push_back(joint);
        return;
    }
    d.DestroyJoint(joint);
}

TriangleMesh* Scene::CookTriangleMesh(const std::vector<Vec3>& points, const std::vector<uint32_t>& indices)
{
    // Drops a trailing incomplete triangle: 8 indices become 6.
    size_t whole = indices.size() / 3 * 3;
    if (points.empty() || whole == 0)
        return nullptr;
    // Checked once here, so that cooking and GetTriangle can index the points without further
    // tests.
    for (size_t i = 0; i < whole; ++i)
        if (indices[i] >= points.size())
            return nullptr;
    TriangleMesh* mesh = new TriangleMesh;
    mesh->points = points;
    mesh->indices.assign(indices.begin(), indices.begin() + whole);
    btTriangleMesh* triangles = new btTriangleMesh(true, false);
    for (size_t i = 0; i < whole; i += 3)
        AddCut(*triangles, mesh->source, int(i / 3), ToBt(points[indices[i]]), ToBt(points[indices[i + 1]]),
               ToBt(points[indices[i + 2]]), 0);
    // Neither Bullet object owns the other, so DestroyMesh deletes both.
    btBvhTriangleMeshShape* shape = new btBvhTriangleMeshShape(triangles, true);
    mesh->native = shape;
    data->meshes.push_back(mesh);
    return mesh;
}

void Scene::ReleaseTriangleMesh(TriangleMesh* mesh)
{
    if (!mesh)
        return;
    auto& list = data->meshes;
    auto it = std::find(list.begin(), list.end(), mesh);
    // Accepts just meshes this scene still lists; a second release, or a mesh of another scene,
    // ends here without being dereferenced.
    if (it == list.end())
        return;
    list.erase(it);
    // Actors released in the same dispatch still hold the mesh's shape until it ends.
    if (data->dispatching)
        data->pendingMeshes.push_back(mesh);
    else
        SceneData::DestroyMesh(mesh);
}

void SceneData::DestroyMesh(TriangleMesh* mesh)
{
    btBvhTriangleMeshShape* shape = static_cast<btBvhTriangleMeshShape*>(mesh->native);
    // The interface is fetched through the shape, so it has to be deleted before the shape is. No
    // body may still use the shape at this point.
    delete shape->getMeshInterface();
    delete shape;
    delete mesh;
}

// Events describe a single call, so both lists are emptied first. A positive dt runs joint
// impulses, the world step, the spin clamp, event collection and cloths, in that order; any other
// dt just refreshes bounds for queries.
void Scene::Simulate(float dt)
{
    SceneData& d = *data;
    d.triggerEvents.clear();
    d.contactEvents.clear();
    if (!(dt > 0))
    {
        // Queries only, no time passes: the bounds of what the last step moved. Walking
        // Bullet's list of every object instead costs a map's thousands of static blocks.
        if (d.boundsStale)
        {
            for (auto& entry : d.movingActors)
            {
                ActorData* a = entry.second->data;
                // Sleeping bodies were not moved by the last step, so their bounds still hold.
                if (a->inWorld && a->body->isActive())
                    d.world->updateSingleAabb(a->body);
            }
            d.boundsStale = false;
        }
        return;
    }
    for (auto& entry : d.movingActors)
    {
        ActorData* a = entry.second->data;
        // Taken before the joint passes, which change velocities, so contact events report the
        // speed from before this step.
        if (!a->isStatic)
            a->velocityBefore = a->body->getLinearVelocity();
    }
    // Joint impulses come before the step so that the solver works with them. Distance joints go
    // first and may wake bodies, which the spring pass then sees as active.
    d.ApplyDistanceJoints(dt);
    d.ApplyJointSprings(dt);
    // With 0 substeps Bullet advances once by exactly dt instead of splitting time into fixed
    // steps.
    d.world->stepSimulation(dt, 0);
    d.boundsStale = true;
    const btScalar maxW = d.desc.maxAngularVelocity;
    for (auto& entry : d.movingActors)
    {
        ActorData* a = entry.second->data;
        if (a->isStatic || a->kinematic)
            continue;
        btVector3 w = a->body->getAngularVelocity();
        // Keeps the spin axis and shortens the vector: a spin of 14 with a limit of 7 is halved.
        if (maxW > 0 && w.length2() > maxW * maxW)
            a->body->setAngularVelocity(w * (maxW / w.length()));
    }
    // Collected after the step, from its manifolds and final poses; the clamp above changed
    // velocities alone.
    d.CollectContacts();
    d.CollectTriggers();
    d.StepCloths(dt);
}

// Both lists are returned by reference and are emptied by the next Simulate or EndDispatch, so
// copy what must last longer.
const std::vector<TriggerEvent>& Scene::GetTriggerEvents() const { return data->triggerEvents; }
const std::vector<ContactEvent>& Scene::GetContactEvents() const { return data->contactEvents; }

void Scene::BeginDispatch() { data->dispatching = true; }

void Scene::EndDispatch()
{
    SceneData& d = *data;
    // Cleared before the destruction below, so that a release from here on acts at once instead of
    // joining the pending lists.
    d.dispatching = false;
    // The events hold plain actor pointers, so they go before the actors do.
    d.triggerEvents.clear();
    d.contactEvents.clear();
    std::vector<Actor*> actors;
    actors.swap(d.pendingActors);
    for (Actor* a : actors)
        d.DestroyActor(a);
    std::vector<Joint*> joints;
    joints.swap(d.pendingJoints);
    for (Joint* j : joints)
        delete j;
    std::vector<TriangleMesh*> meshes;
    meshes.swap(d.pendingMeshes);
    // Last, because the actors destroyed above may have used these shapes.
    for (TriangleMesh* m : meshes)
        SceneData::DestroyMesh(m);
}

bool Scene::IsDispatching() const { return data->dispatching; }

namespace
{
// The ray as a finite segment (queries need an end point); false for no direction or length.
bool RaySegment(const Vec3& origin, const Vec3& direction, float maxDistance, btVector3& from, btVector3& dir,
                btScalar& length)
{
    dir = ToBt(direction);
    // Rejects a near-zero direction, which could not be normalised, and by the negated test a NaN
    // distance too.
    if (!origin.IsFinite() || !direction.IsFinite() || dir.length2() < btScalar(1e-12) || !(maxDistance > 0))
        return false;
    dir.normalize();
    // An infinite or huge distance is cut to 100000, which keeps the end point finite. Since the
    // direction is normalised, fractions of this length are real distances.
    length = std::min(maxDistance, 1e5f);
    from = ToBt(origin);
    return true;
}
}

Actor* Scene::RaycastClosestShape(const Vec3& origin, const Vec3& direction, ShapesType types, RaycastHit& hit,
                                  uint32_t groups, float maxDistance, const GroupsMask* mask) const
{
    // Reset first, so a miss leaves the caller with an empty hit and not an old one.
    hit = RaycastHit();
    btVector3 from, dir;
    btScalar length;
    if (!RaySegment(origin, direction, maxDistance, from, dir, length))
        return nullptr;
    ClosestRay ray(*data, types, groups, mask, false);
    data->world->rayTest(from, from + dir * length, ray);
    if (!ray.best)
        return nullptr;
    hit.actor = ray.best->owner;
    // The ray reports a fraction of the segment: 0.25 on a length of 40 is a distance of 10.
    hit.distance = float(ray.m_closestHitFraction * length);
    hit.point = FromBt(from + dir * (ray.m_closestHitFraction * length));
    btVector3 n = ray.normal;
    if (n.length2() > 0)
        n.normalize();
    hit.normal = FromBt(n);
    hit.faceIndex = ray.face;
    return hit.actor;
}

bool Scene::RaycastAnyShape(const Vec3& origin, const Vec3& direction, ShapesType types, uint32_t groups,
                            float maxDistance, const GroupsMask* mask) const
{
    btVector3 from, dir;
    btScalar length;
    if (!RaySegment(origin, direction, maxDistance, from, dir, length))
        return false;
    // The last argument stops the search at the first accepted hit, so the actor found need not be
    // the nearest; just its existence is used.
    ClosestRay ray(*data, types, groups, mask, true);
    data->world->rayTest(from, from + dir * length, ray);
    return ray.best != nullptr;
}

int Scene::OverlapSphereShapes(const Vec3& centre, float radius, ShapesType types, int maxShapes, Actor** out,
                               uint32_t groups, const GroupsMask* mask, bool accurate) const
{
    if (!(radius > 0) || maxShapes <= 0 || !out)
        return 0;
    btSphereShape shape(radius);
    return data->Overlap(shape, btTransform(btQuaternion::getIdentity(), ToBt(centre)), types, maxShapes, out, groups,
                         mask, accurate);
}

// p0 and p1 are the centres of the two round ends. Points 2 apart with radius 0.5 make a capsule 3
// long overall, centred between them.
int Scene::OverlapCapsuleShapes(const Vec3& p0, const Vec3& p1, float radius, ShapesType types, int maxShapes,
                                Actor** out, uint32_t groups, const GroupsMask* mask, bool accurate) const
{
    if (!(radius > 0) || maxShapes <= 0 || !out)
        return 0;
    btVector3 a = ToBt(p0), b = ToBt(p1);
    btVector3 axis = b - a;
    btScalar length = axis.length();
    btQuaternion rot = btQuaternion::getIdentity();
    // Nearly equal points have no axis; the rotation stays the identity and the capsule is
    // practically a sphere.
    if (length > btScalar(1e-6))
    {
        axis /= length;
        // Bullet's capsule stands along Y. An axis pointing straight down is opposite to it and
        // has no unique shortest arc, so a half turn about X is used.
        rot = axis.dot(btVector3(0, 1, 0)) < btScalar(-0.9999) ? btQuaternion(btVector3(1, 0, 0), SIMD_PI)
                                                               : shortestArcQuat(btVector3(0, 1, 0), axis);
    }
    btCapsuleShape shape(radius, length);
    return data->Overlap(shape, btTransform(rot, (a + b) * btScalar(0.5)), types, maxShapes, out, groups, mask,
                         accurate);
}

int Scene::OverlapOBBShapes(const Vec3& centre, const Vec3& halfExtents, const Quat& orientation, ShapesType types,
                            int maxShapes, Actor** out, uint32_t groups, const GroupsMask* mask, bool accurate) const
{
    // Zero extents are allowed, so a flat box or a single point can be queried; negative and NaN
    // extents find nothing.
    if (maxShapes <= 0 || !out || !(halfExtents.x >= 0 && halfExtents.y >= 0 && halfExtents.z >= 0))
        return 0;
    btBoxShape shape(ToBt(halfExtents));
    shape.setMargin(0);
    return data->Overlap(shape, btTransform(NormalisedRotation(orientation), ToBt(centre)), types, maxShapes, out,
                         groups, mask, accurate);
}

int Scene::OverlapAABBShapes(const Vec3& min, const Vec3& max, ShapesType types, int maxShapes, Actor** out,
                             uint32_t groups, const GroupsMask* mask, bool accurate) const
{
    // Corners 2 and 6 on an axis give centre 4 and half extent 2. If min exceeds max, the half
    // extent is negative and the box query returns 0.
    Vec3 centre = (min + max) * 0.5f;
    Vec3 half = (max - min) * 0.5f;
    return OverlapOBBShapes(centre, half, Quat(), types, maxShapes, out, groups, mask, accurate);
}

void Scene::GetDebugLines(std::vector<DebugLine>& out) const
{
    DebugCollector* collector = static_cast<DebugCollector*>(data->debugDraw);
    collector->lines.clear();
    data->world->debugDrawWorld();
    // Hands the lines over without copying. The caller's old contents land in the collector, hence
    // the second clear.
    out.swap(collector->lines);
    collector->lines.clear();
}

void Scene::GetStatistics(std::vector<SceneStatistic>& out) const
{
    const SceneData& d = *data;
    int statics = 0, dynamics = 0, kinematics = 0, triggers = 0;
    for (auto& entry : d.actors)
    {
        const ActorData* a = entry.second->data;
        // Triggers are counted on top of the static, kinematic or dynamic count, so the four
        // numbers can add up to more than the actors present.
        if (a->trigger)
            ++triggers;
        if (a->isStatic)
            ++statics;
        else if (a->kinematic)
            ++kinematics;
        else
            ++dynamics;
    }
    auto add = [&d](const char* name, int value) {
        SceneStatistic s;
        s.name = name;
        s.current = value;
        // A name seen for the first time starts at 0. The maximum covers the values at calls of
        // this function, not peaks between them.
        int& highest = d.statisticMaxima[name];
        highest = std::max(highest, value);
        s.maximum = highest;
        return s;
    };
    std::vector<SceneStatistic> stats;
    stats.push_back(add("StaticActors", statics));
    stats.push_back(add("DynamicActors", dynamics));
    stats.push_back(add("KinematicActors", kinematics));
    stats.push_back(add("Triggers", triggers));
    stats.push_back(add("Joints", int(d.joints.size())));
    stats.push_back(add("Controllers", int(d.controllers.size())));
    stats.push_back(add("ContactManifolds", d.dispatcher->getNumManifolds()));
    stats.push_back(add("BroadphasePairs", d.broadphase->getOverlappingPairCache()->getNumOverlappingPairs()));
    out.swap(stats);
}

// Includes actors released during dispatch, which stay in the map until EndDispatch.
int Scene::GetActorCount() const { return int(data->actors.size()); }

// ---------------------------------------------------------------------------------------------
// Actor

int Actor::GetGroup() const { return data->group; }

void Actor::SetGroup(int group)
{
    group = std::min(std::max(group, 0), MAX_GROUPS - 1);
    // An unchanged group skips the refilter, which takes the body out of the world and back in.
    if (group == data->group)
        return;
    data->group = group;
    data->scene->Refilter(*data);
}

const GroupsMask& Actor::GetGroupsMask() const { return data->mask; }

void Actor::SetGroupsMask(const GroupsMask& mask)
{
    data->mask = mask;
    data->scene->Refilter(*data);
}

bool Actor::IsStatic() const { return data->isStatic; }
// True for kinematic actors as well; check IsKinematic to tell them apart.
bool Actor::IsDynamic() const { return !data->isStatic; }
bool Actor::IsKinematic() const { return data->kinematic; }
bool Actor::IsTrigger() const { return data->trigger; }
bool Actor::IsReleased() const { return data->released; }
ShapeType Actor::GetShapeType() const { return data->shapeType; }
const TriangleMesh* Actor::GetTriangleMesh() const { return data->mesh; }
unsigned Actor::GetSerial() const { return data->serial; }

Pose Actor::GetGlobalPose() const { return FromBt(data->ActorTransform()); }
Vec3 Actor::GetGlobalPosition() const { return GetGlobalPose().position; }
Quat Actor::GetGlobalOrientation() const { return GetGlobalPose().orientation; }

// Teleports the actor. A non-finite position is ignored, while a degenerate orientation becomes
// the identity.
void Actor::SetGlobalPose(const Pose& pose)
{
    if (!pose.position.IsFinite())
        return;
    btTransform t = btTransform(NormalisedRotation(pose.orientation), ToBt(pose.position)) * data->local;
    data->body->setCenterOfMassTransform(t);
    // Bullet derives a kinematic body's velocity from the gap between its interpolation transform
    // and its world transform. Setting both to the new pose leaves no gap, so the jump does not
    // shove what stands nearby.
    data->body->setInterpolationWorldTransform(t);
    data->scene->UpdateAabb(*data);
}

void Actor::SetGlobalPosition(const Vec3& p)
{
    if (!p.IsFinite())
        return;
    // What SetGlobalPose does with the orientation kept as it is: no round trip through a
    // quaternion, no new inertia tensor. Rewinding hit shapes for a shot moves dozens of them.
    btRigidBody& body = *data->body;
    btTransform t = body.getWorldTransform();
    // The body's basis is the actor's rotation times the local one. Multiplying by the transposed
    // local basis recovers the actor's rotation, which turns the local offset into world space;
    // adding p gives the body's origin. With no local offset the origin is simply p.
    t.setOrigin(t.getBasis() * (data->local.getBasis().transpose() * data->local.getOrigin()) + ToBt(p));
    body.setInterpolationLinearVelocity(body.getLinearVelocity());
    body.setInterpolationAngularVelocity(body.getAngularVelocity());
    body.setWorldTransform(t);
    body.setInterpolationWorldTransform(t);
    data->scene->UpdateAabb(*data);
}

void Actor::SetGlobalOrientation(const Quat& q)
{
    // Turns the actor about its own origin; with a local offset the shape's centre moves along an
    // arc.
    Pose pose = GetGlobalPose();
    pose.orientation = q;
    SetGlobalPose(pose);
}

void Actor::MoveGlobalPose(const Pose& pose)
{
    if (!pose.position.IsFinite())
        return;
    btTransform t = btTransform(NormalisedRotation(pose.orientation), ToBt(pose.position)) * data->local;
    // The interpolation transform keeps the old pose on purpose: for a kinematic body Bullet turns
    // the difference into a velocity at the next step, so it pushes bodies and carries them
    // instead of jumping.
    data->body->setWorldTransform(t);
    data->scene->UpdateAabb(*data);
}

Vec3 Actor::GetLinearVelocity() const { return FromBt(data->body->getLinearVelocity()); }

namespace
{
// Velocities of bodies only, and finite ones only; a colliding body wakes.
void SetBodyVelocity(ActorData& a, const Vec3& v, void (btRigidBody::*set)(const btVector3&))
{
    if (a.isStatic || !v.IsFinite())
        return;
    (a.body->*set)(ToBt(v));
    // With collision switched off the velocity is stored, but a sleeping body is not woken by it.
    if (a.collision)
        a.body->activate(true);
}
}

void Actor::SetLinearVelocity(const Vec3& v) { SetBodyVelocity(*data, v, &btRigidBody::setLinearVelocity); }

Vec3 Actor::GetAngularVelocity() const { return FromBt(data->body->getAngularVelocity()); }

void Actor::SetAngularVelocity(const Vec3& v) { SetBodyVelocity(*data, v, &btRigidBody::setAngularVelocity); }

bool Actor::IsCollisionEnabled() const { return data->collision; }

void Actor::SetCollisionEnabled(bool on)
{
    if (data->collision == on)
        return;
    data->collision = on;
    int cf = data->body->getCollisionFlags();
    // Switching collision on must not make a trigger solid, so a trigger keeps the no-response
    // flag either way.
    if (on && !data->trigger)
        cf &= ~btCollisionObject::CF_NO_CONTACT_RESPONSE;
    else
        cf |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
    data->body->setCollisionFlags(cf);
    // Existing pairs were judged with the old setting, so the actor is filtered anew.
    data->scene->Refilter(*data);
}

void Actor::SetKinematic(bool on)
{
    if (data->isStatic || data->kinematic == on)
        return;
    SceneData& s = *data->scene;
    bool wasIn = data->inWorld;
    // The body is out of the world while mass and flags change, because Bullet sorts it into
    // static or moving, and into its default collision filter, when it is added.
    s.RemoveFromWorld(*data);
    data->kinematic = on;
    btRigidBody* body = data->body;
    int cf = body->getCollisionFlags();
    if (on)
    {
        body->setMassProps(0, btVector3(0, 0, 0));
        body->setCollisionFlags(cf | btCollisionObject::CF_KINEMATIC_OBJECT);
        body->setLinearVelocity(btVector3(0, 0, 0));
        body->setAngularVelocity(btVector3(0, 0, 0));
        // Forced, as is the state in the other branch: the plain setter refuses to leave
        // DISABLE_DEACTIVATION, and a freed body would then never fall asleep.
        body->forceActivationState(DISABLE_DEACTIVATION);
    }
    else
    {
        // The mass clears Bullet's static flag, so the flags are read again after it: a body
        // made kinematic at creation would otherwise stay static and never move once freed.
        body->setMassProps(data->mass, data->inertia);
        body->setCollisionFlags(body->getCollisionFlags() & ~btCollisionObject::CF_KINEMATIC_OBJECT);
        body->forceActivationState(ACTIVE_TAG);
        body->setDeactivationTime(0);
    }
    body->updateInertiaTensor();
    // Aligns the two transforms so that no velocity is derived from a pose left over from before
    // the switch.
    body->setInterpolationWorldTransform(body->getWorldTransform());
    // Returns to the world just if it was there before; an actor released during dispatch stays
    // out.
    if (wasIn && !data->released)
        s.AddToWorld(*data);
}

void Actor::SetGravityEnabled(bool on)
{
    data->gravity = on;
    btRigidBody* body = data->body;
    if (on)
    {
        // Two parts are needed: the flag governs what Bullet does when the world's gravity changes
        // or the body is added again, and setGravity changes the value in force now.
        body->setFlags(body->getFlags() & ~BT_DISABLE_WORLD_GRAVITY);
        body->setGravity(ToBt(data->scene->desc.gravity));
    }
    else
    {
        body->setFlags(body->getFlags() | BT_DISABLE_WORLD_GRAVITY);
        body->setGravity(btVector3(0, 0, 0));
    }
}

void Actor::WakeUp(float)
{
    if (data->isStatic || data->kinematic)
        return;
    data->body->forceActivationState(ACTIVE_TAG);
    // Restarts the idle timer; a slow body could otherwise drop back to sleep almost at once.
    data->body->setDeactivationTime(0);
}

void Actor::PutToSleep()
{
    if (data->isStatic || data->kinematic)
        return;
    // Velocities are cleared so that the body does not resume its old motion when something wakes
    // it.
    data->body->setLinearVelocity(btVector3(0, 0, 0));
    data->body->setAngularVelocity(btVector3(0, 0, 0));
    data->body->forceActivationState(ISLAND_SLEEPING);
}

bool Actor::IsSleeping() const
{
    return !data->isStatic && !data->kinematic && data->body->getActivationState() == ISLAND_SLEEPING;
}

// A kinematic actor reports the mass it will have once freed, although Bullet holds it as massless
// meanwhile.
float Actor::GetMass() const { return data->isStatic ? 0.0f : data->mass; }

// Lists the given triangles, not the cut pieces, whose world-space bounds meet the box. It
// compares bounds alone, so a slanted triangle may be listed though it misses the box, and exact
// touching counts. The cost grows with the whole mesh, as no tree is used.
int Actor::OverlapAABBTriangles(const Vec3& worldMin, const Vec3& worldMax, std::vector<int>& out) const
{
    out.clear();
    if (!data->mesh)
        return 0;
    for (int i = 0; i < data->mesh->GetTriangleCount(); ++i)
    {
        Vec3 c[3];
        GetWorldTriangle(i, c);
        Vec3 lo(std::min({c[0].x, c[1].x, c[2].x}), std::min({c[0].y, c[1].y, c[2].y}), std::min({c[0].z, c[1].z, c[2].z}));
        Vec3 hi(std::max({c[0].x, c[1].x, c[2].x}), std::max({c[0].y, c[1].y, c[2].y}), std::max({c[0].z, c[1].z, c[2].z}));
        if (lo.x <= worldMax.x && hi.x >= worldMin.x && lo.y <= worldMax.y && hi.y >= worldMin.y &&
            lo.z <= worldMax.z && hi.z >= worldMin.z)
            out.push_back(i);
    }
    return int(out.size());
}

void Actor::GetWorldTriangle(int index, Vec3 corners[3]) const
{
    // An actor without a mesh or an index out of range gives three zero corners, so the output is
    // always filled.
    if (!data->mesh || index < 0 || index >= data->mesh->GetTriangleCount())
    {
        corners[0] = corners[1] = corners[2] = Vec3();
        return;
    }
    data->mesh->GetTriangle(index, corners);
    // Mesh corners are in the shape's frame, so the body's transform applies, which already
    // includes the local offset; the actor's pose would leave that offset out.
    const btTransform& t = data->body->getWorldTransform();
    for (int k = 0; k < 3; ++k)
        corners[k] = FromBt(t * ToBt(corners[k]));
}
}
