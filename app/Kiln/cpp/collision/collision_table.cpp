/*
 * Holds the response for each ordered pair of game-object types in one flat block and runs it when
 * the grid meets a colliding pair. SetCallback and SetPushApart write both directions of a pair,
 * so Find yields the right entry whichever object the grid met first. Dispatch picks the script
 * call, the swapped call or the push-apart by the entry's mode. The push-apart finds each body
 * through the game-object table, which is stored in the type variables of the CollisionTable
 * script type.
 */
#include "app/Kiln/cpp/collision/collision_table.h"

#include <algorithm>
#include <cmath>

#include "app/Kiln/cpp/physics/physics_body.h"
#include "engine/core/random.h"
#include "script/gmBind.h"
#include "script/gmCall.h"
#include "script/gmTableObject.h"

namespace kiln {

CollisionTable::CollisionTable(i32 dimension)
{
    // A negative dimension gives an empty table on which every Find fails; 2000 becomes 1024, so
    // the block holds 1,048,576 entries.
    const i32 n = std::clamp(dimension, 0, kMaxDimension);
    m_entries.resize(size_t(n) * size_t(n));
    m_charge.Set(common::CapacityBytes(m_entries));
    m_entryCount = n * n;
    m_dimension = n;
}

bool CollisionTable::SetCallback(i32 a, i32 b, gmFunctionObject* function)
{
    if (!InRange(a) || !InRange(b)) return false;
    const size_t n = size_t(m_dimension);
    // Entries are laid out with b as the row: with n = 4, (1, 2) is index 9 and its mirror (2, 1)
    // is index 6.
    m_entries[size_t(a) + size_t(b) * n] = {kCollisionResponseCall, function};
    // For a == b there is one entry, and it keeps the in-order mode.
    if (a != b) m_entries[size_t(b) + size_t(a) * n] = {kCollisionResponseCallSwapped, function};
    return true;
}

bool CollisionTable::SetPushApart(i32 a, i32 b)
{
    if (!InRange(a) || !InRange(b)) return false;
    const size_t n = size_t(m_dimension);
    // Only the mode changes, so a function set earlier stays in the entry and is still marked by
    // Trace.
    m_entries[size_t(a) + size_t(b) * n].mode = kCollisionResponsePushApart;
    if (a != b) m_entries[size_t(b) + size_t(a) * n].mode = kCollisionResponsePushApart;
    return true;
}

void CollisionTable::Clear()
{
    // With dimension 0, every unsigned range test in Find and InRange fails, so the table answers
    // nothing while its memory stays charged.
    m_entryCount = 0;
    m_dimension = 0;
}

void CollisionTable::Trace(gmGarbageCollector* gc, int& workDone) const
{
    // The whole block: entries keep their functions after Clear too.
    for (const Interaction& e : m_entries) {
        if (e.function) {
            gc->GreyObject(reinterpret_cast<gmObject*>(e.function));
            ++workDone;
        }
    }
}

void CollisionTable::Interaction::Dispatch(gmThread* thread, GameObject& gA, CollisionObject& a, GameObject& gB,
                                           CollisionObject& b) const
{
    // Push-apart takes the second object as P, so the second object's body draws its jitter first.
    switch (mode) {
        case kCollisionResponseCall: CallScript(thread, gA, a, gB, b); break;
        case kCollisionResponseCallSwapped: CallScript(thread, gB, b, gA, a); break;
        case kCollisionResponsePushApart: CollisionPushApart(thread, gB, b, gA, a); break;
        default: break;
    }
}

void CollisionTable::Interaction::CallScript(gmThread* thread, GameObject& gA, CollisionObject& a, GameObject& gB,
                                             CollisionObject& b) const
{
    // Without a thread or a function the pair is silently not answered.
    if (!thread || !function) return;
    // The ids are read before the call: the callback may release any of
    // the four objects.
    const i32 ids[4] = {gA.GetUniqueId(), a.GetUniqueId(), gB.GetUniqueId(), b.GetUniqueId()};
    gmCall call;
    // When the call cannot be started, the parameters are not pushed and nothing runs.
    if (!call.BeginFunction(thread->GetMachine(), function, gmVariable(), false, true)) return;
    for (i32 id : ids) call.AddParamInt(id);
    call.End();
}

namespace {

gmStaticKey g_gameObjectTableKey("game objects from id");
gmStaticKey g_physicsKey("phy");

// Where the game-object table is kept: the variables of the CollisionTable
// type, which the collector marks with the machine's roots.
gmTableObject* KeeperTable(gmMachine* machine)
{
    // A type id of 0 means the CollisionTable type is not registered on this machine, so there is
    // no keeper table.
    const i32 type = machine ? StrongWrapper<CollisionTable>::TypeId(machine) : 0;
    return type ? machine->GetTypeVariables(type) : nullptr;
}

PhysicsBodyInterface* FindBody(gmMachine* machine, gmTableObject* objects, const GameObject& g)
{
    if (!objects) return nullptr;
    // A missing id, or a value that is not a table, gives null and the body is skipped.
    gmTableObject* thing = objects->Get(gmVariable::Int(g.GetUniqueId())).GetTableObjectSafe();
    if (!thing) return nullptr;
    return GetPhysicsBodyFromVariable(machine, thing->Get(g_physicsKey.Get(machine)));
}

f32 Length(f32 lengthSq) { return f32(std::sqrt(f64(lengthSq))); }

void AddJitter(PhysicsBodyInterface& body)
{
    // A point of the unit disc (away from its centre), drawn in pairs from
    // the shared noise sequence.
    for (i32 attempt = 0; attempt < 1000; ++attempt) {
        const f32 x = NoiseRandomFloat();
        const f32 y = NoiseRandomFloat();
        const f32 lengthSq = x * x + y * y;
        if (lengthSq >= 1e-6f && lengthSq <= 1.0f) {
            const f32 length = Length(lengthSq);
            body.AddForce(x / length * 0.005f, y / length * 0.005f);
            return;
        }
    }
}

void Damp(PhysicsBodyInterface& body)
{
    const Float4 v = body.GetVel();
    // Each velocity component is scaled by 0.985, so 2.0 becomes 1.97.
    body.SetVel(v.x + v.x * -0.015f, v.y + v.y * -0.015f);
}

}  // namespace

void SetCollisionGameObjectTable(gmMachine* machine, const gmVariable& table)
{
    if (gmTableObject* keeper = KeeperTable(machine))
        keeper->Set(machine, g_gameObjectTableKey.Get(machine), table.GetTableObjectSafe() ? table : gmVariable());
}

gmTableObject* GetCollisionGameObjectTable(gmMachine* machine)
{
    gmTableObject* keeper = KeeperTable(machine);
    return keeper ? keeper->Get(g_gameObjectTableKey.Get(machine)).GetTableObjectSafe() : nullptr;
}

void PushBodiesApart(PhysicsBodyInterface* bP, PhysicsBodyInterface* bQ)
{
    if (bP && bQ) {
        f32 dx = bP->GetPos().x - bQ->GetPos().x;
        f32 dy = bP->GetPos().y - bQ->GetPos().y;
        const f32 lengthSq = dx * dx + dy * dy;
        // Bodies closer than 0.001 keep their tiny raw offset as the direction; P at (3, 4) and Q
        // at (0, 0) give the unit vector (0.6, 0.8), so P gets (0.021, 0.028) and Q gets the
        // opposite.
        if (lengthSq > 1e-6f) {
            const f32 length = Length(lengthSq);
            dx = dx / length;
            dy = dy / length;
        }
        bP->AddForce(dx * 0.035f, dy * 0.035f);
        bQ->AddForce(dx * -0.035f, dy * -0.035f);
    }
    // Damping and jitter still apply to a body found alone.
    if (bP) Damp(*bP);
    if (bQ) Damp(*bQ);
    if (bP) AddJitter(*bP);
    if (bQ) AddJitter(*bQ);
}

void CollisionPushApart(gmThread* thread, GameObject& gP, CollisionObject&, GameObject& gQ, CollisionObject&)
{
    gmMachine* machine = thread ? thread->GetMachine() : nullptr;
    if (!machine) return;
    gmTableObject* objects = GetCollisionGameObjectTable(machine);
    PushBodiesApart(FindBody(machine, objects, gP), FindBody(machine, objects, gQ));
}

}  // namespace kiln
