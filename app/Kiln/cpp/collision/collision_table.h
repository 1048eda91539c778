// The collision table: for every ordered pair of game-object types, how a
// colliding pair is answered (not at all, by a script function given both
// objects' ids, or by pushing their physics bodies apart), and the dispatch
// that runs the answer on the script thread executing the grid.
//
// Entry (a, b) answers a pair whose first object's game object has type a
// and whose second has type b. A type outside [0, N), and every pair after
// Clear, reads as "no response".
#pragma once
#include <vector>

#include "app/Kiln/cpp/collision/collision_object.h"
#include "engine/common/native_memory.h"

class gmMachine;
class gmThread;
class gmFunctionObject;
class gmGarbageCollector;
class gmTableObject;
struct gmVariable;

namespace kiln {

enum CollisionResponse : i32 {
    kCollisionResponseNone = 0,
    kCollisionResponseCall = 1,         // the function with the pair in order
    kCollisionResponseCallSwapped = 2,  // the function with the pair swapped
    kCollisionResponsePushApart = 3,
};

class CollisionTable : public common::StrongHandledObject<CollisionTable> {
public:
    // The largest dimension a table is made with.
    static constexpr i32 kMaxDimension = 1024;

    struct Interaction {
        i32 mode = kCollisionResponseNone;
        gmFunctionObject* function = nullptr;

        // Answers one pair (first and second as the grid met them).
        void Dispatch(gmThread* thread, GameObject& gA, CollisionObject& a, GameObject& gB, CollisionObject& b) const;
        // The function with (gA id, A id, gB id, B id) on the calling thread;
        // its result is ignored.
        void CallScript(gmThread* thread, GameObject& gA, CollisionObject& a, GameObject& gB,
                        CollisionObject& b) const;
    };

    // dimension is clamped into [0, kMaxDimension].
    explicit CollisionTable(i32 dimension);

    // (a, b) calls function in order, (b, a) swapped: the function always
    // receives the type-a object first. False when a type is out of range.
    bool SetCallback(i32 a, i32 b, gmFunctionObject* function);
    // Both directions push apart; the functions stay.
    bool SetPushApart(i32 a, i32 b);
    // Dimension 0: every pair from now on has no response. The entries stay
    // allocated until the table goes.
    void Clear();

    // The entry for the pair's types, or null (no response) when either type
    // lies outside [0, N).
    const Interaction* Find(i32 typeA, i32 typeB) const
    {
        if (u32(typeA) >= u32(m_dimension) || u32(typeB) >= u32(m_dimension)) return nullptr;
        return &m_entries[size_t(typeA) + size_t(typeB) * size_t(m_dimension)];
    }
    i32 GetDimension() const { return m_dimension; }
    bool InRange(i32 type) const { return u32(type) < u32(m_dimension); }

    // Marks the functions for the collector (from the wrappers that hold
    // the table).
    void Trace(gmGarbageCollector* gc, int& workDone) const;

private:
    std::vector<Interaction> m_entries;
    i32 m_entryCount = 0;
    i32 m_dimension = 0;
    common::NativeCharge m_charge;  // the entries (native_memory.h)
};

// The built-in response: pushes the bodies of P and Q apart, damps both and
// adds a small random jitter (P's draws first). A body that cannot be found
// through the game-object table is skipped.
void CollisionPushApart(gmThread* thread, GameObject& gP, CollisionObject& p, GameObject& gQ, CollisionObject& q);
// The same on two bodies (either may be null: that body is skipped).
class PhysicsBodyInterface;
void PushBodiesApart(PhysicsBodyInterface* bP, PhysicsBodyInterface* bQ);

// The script table from game-object unique id to each thing's table (whose
// member "phy" holds its body), kept per machine where the collector sees it.
// A value other than a table clears it.
void SetCollisionGameObjectTable(gmMachine* machine, const gmVariable& table);
gmTableObject* GetCollisionGameObjectTable(gmMachine* machine);

}  // namespace kiln
