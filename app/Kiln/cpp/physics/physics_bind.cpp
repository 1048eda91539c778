/*
 * Exposes the physics types to the script machine. For the environment, the three body kinds, the
 * steering model and the tile interactor, it builds constant method-record lists from captureless
 * lambdas, wraps each in a binding class, and RegisterPhysicsLibrary registers each class with its
 * constructor function, then adds a gravity global and a one-function table. Body methods are
 * written once against PhysicsBodyInterface and stamped out per concrete class by BodyRecords<B>,
 * then joined with class-specific extras. The reference rows after that carry no behaviour and are
 * kept in step with the records by hand.
 */
#include "app/Kiln/cpp/physics/physics_bind.h"

#include "app/Kiln/cpp/physics/physics_body.h"
#include "app/Kiln/cpp/physics/steering_model.h"
#include "app/Kiln/cpp/script_bind_table.h"
#include "script/gmTableObject.h"

using namespace kiln;
namespace bind = kiln::bind;
using bind::Count;
using bind::Ctx;
using bind::Int;
using bind::Number;
using bind::Obj;
using bind::Vec;

namespace {

// The physics debug channel scripts choose; nothing reads it.
i32 g_physicsDebugChannel = 0;

// Widens a script vector to the Float4 the interactor calls take, keeping x and y and zeroing z
// and w, so a script's z never reaches them.
Float4 F4(const Vec& v) { return {v.x, v.y, 0, 0}; }

// --- PhysicsEnvironment ----------------------------------------------------------------------

const gmBindingRecord kEnvironmentRecords[] = {
    bind::Method<"Release", +[](PhysicsEnvironment& e) { e.Release(); }>(),
    bind::Method<"SetTileWorld", +[](PhysicsEnvironment& e, Obj<TileWorldPhysical> w) { e.SetTileWorld(w.p); }>(),
    bind::Method<"SetGameObjectManager",
                 +[](PhysicsEnvironment& e, Obj<GameObjectManager> m) { e.SetGameObjectManager(m.p); }>(),
    bind::Method<"SetGravityNormal", +[](PhysicsEnvironment& e, Vec v) { e.SetGravityNormal(v.x, v.y); }>(),
    bind::Method<"SetGravityStrength", +[](PhysicsEnvironment& e, Number g) { e.SetGravityStrength(g.v); }>(),
    bind::Method<"SetAirFriction", +[](PhysicsEnvironment& e, Vec v) { e.SetAirFriction(v.x, v.y); }>(),
    bind::Method<"GetGravity", +[](PhysicsEnvironment& e) { return e.GetGravity(); }>(),
    bind::Method<"GetGravityNormal", +[](PhysicsEnvironment& e) { return e.GetGravityNormal(); }>(),
    bind::Method<"GetGravityStrength", +[](PhysicsEnvironment& e) { return e.GetGravityStrength(); }>(),
    bind::Method<"GetAirFriction", +[](PhysicsEnvironment& e) { return e.GetAirFriction(); }>(),
};

// --- bodies ------------------------------------------------------------------------------------

// The operations every body class has, on the shared interface.
using Body = PhysicsBodyInterface;
// The unary + turns each captureless lambda into a plain function pointer, usable as a template
// argument, so BodyRecords can pass the same function for every body class; taking the shared
// interface lets one definition serve PhysicsBody, PhysicsBodyMinimal and PhysicsBodyFixed.
constexpr auto kSetPos = +[](Body& b, Vec v) { b.SetPos(v.x, v.y); };
constexpr auto kAddPos = +[](Body& b, Vec v) { b.AddPos(v.x, v.y); };
constexpr auto kSetVel = +[](Body& b, Vec v) { b.SetVel(v.x, v.y); };
constexpr auto kSetVelX = +[](Body& b, Number x) { b.SetVelX(x.v); };
constexpr auto kSetVelY = +[](Body& b, Number y) { b.SetVelY(y.v); };
constexpr auto kAddVel = +[](Body& b, Vec v) { b.AddVel(v.x, v.y); };
constexpr auto kMulVel = +[](Body& b, Vec v) { b.MulVel(v.x, v.y); };
constexpr auto kMaxVel = +[](Body& b, Number m) { b.MaxVel(m.v); };
constexpr auto kAddAcc = +[](Body& b, Vec v) { b.AddAcc(v.x, v.y); };
constexpr auto kSetForce = +[](Body& b, Vec v) { b.SetForce(v.x, v.y); };
constexpr auto kAddForce = +[](Body& b, Vec v) { b.AddForce(v.x, v.y); };
constexpr auto kReset = +[](Body& b) { b.Reset(); };
constexpr auto kGetPos = +[](Body& b) { return b.GetPos(); };
constexpr auto kGetVel = +[](Body& b) { return b.GetVel(); };
constexpr auto kGetAcc = +[](Body& b) { return b.GetAcc(); };
constexpr auto kGetForce = +[](Body& b) { return b.GetForce(); };
constexpr auto kGetMass = +[](Body& b) { return b.GetMass(); };
// Solve takes a StrongHandle, so the raw pointer the argument conversion gives is wrapped in one
// for the call.
constexpr auto kSolve = +[](Body& b, Obj<PhysicsTileInteractor> i) {
    b.Solve(common::StrongHandle<PhysicsTileInteractor>(i.p));
};
constexpr auto kSetAntiGravityStrength = +[](Body& b, Number s) { b.SetAntiGravityStrength(s.v); };
constexpr auto kSetAntiGravityScale = +[](Body& b, Number s) { b.SetAntiGravityScale(s.v); };

// Those operations' rows for body class B.
template <class B>
constexpr std::array<gmBindingRecord, 20> BodyRecords()
{
    // The array size 20 must equal the row count: more rows fail to compile, while fewer leave
    // value-initialised records at the end of the list.
    return {
        bind::MethodOf<"SetPos", kSetPos, B>(),
        bind::MethodOf<"AddPos", kAddPos, B>(),
        bind::MethodOf<"SetVel", kSetVel, B>(),
        bind::MethodOf<"SetVelX", kSetVelX, B>(),
        bind::MethodOf<"SetVelY", kSetVelY, B>(),
        bind::MethodOf<"AddVel", kAddVel, B>(),
        bind::MethodOf<"MulVel", kMulVel, B>(),
        bind::MethodOf<"MaxVel", kMaxVel, B>(),
        bind::MethodOf<"AddAcc", kAddAcc, B>(),
        bind::MethodOf<"SetForce", kSetForce, B>(),
        bind::MethodOf<"AddForce", kAddForce, B>(),
        bind::MethodOf<"Reset", kReset, B>(),
        bind::MethodOf<"GetPos", kGetPos, B>(),
        bind::MethodOf<"GetVel", kGetVel, B>(),
        bind::MethodOf<"GetAcc", kGetAcc, B>(),
        bind::MethodOf<"GetForce", kGetForce, B>(),
        bind::MethodOf<"GetMass", kGetMass, B>(),
        bind::MethodOf<"Solve", kSolve, B>(),
        bind::MethodOf<"SetAntiGravityStrength", kSetAntiGravityStrength, B>(),
        bind::MethodOf<"SetAntiGravityScale", kSetAntiGravityScale, B>(),
    };
}

// The full body gets the 20 shared rows plus 14 of its own, 34 in all; the extras take PhysicsBody
// directly because only that class has those methods.
constexpr auto kBodyRecords = bind::Join(
    BodyRecords<PhysicsBody>(),
    std::array{
        bind::Method<"GetAntiGravityStrength", +[](PhysicsBody& b) { return b.GetAntiGravityStrength(); }>(),
        bind::Method<"SetMass", +[](PhysicsBody& b, Number m) { b.SetMass(m.v); }>(),
        bind::Method<"SetCarryingMass", +[](PhysicsBody& b, Number m) { b.SetCarryingMass(m.v); }>(),
        bind::Method<"GetCarryingMass", +[](PhysicsBody& b) { return b.GetCarryingMass(); }>(),
        bind::Method<"SetGroundFriction", +[](PhysicsBody& b, Vec v) { b.SetGroundFriction(v.x, v.y); }>(),
        bind::Method<"SetCarryingGroundFriction",
                     +[](PhysicsBody& b, Vec v) { b.SetCarryingGroundFriction(v.x, v.y); }>(),
        bind::Method<"SetAirFriction", +[](PhysicsBody& b, Vec v) { b.SetAirFriction(v.x, v.y); }>(),
        bind::Method<"GetGroundFriction", +[](PhysicsBody& b) { return b.GetGroundFriction(); }>(),
        bind::Method<"GetAirFriction", +[](PhysicsBody& b) { return b.GetAirFriction(); }>(),
        bind::Method<"GetVelPrev", +[](PhysicsBody& b) { return b.GetVelPrev(); }>(),
        bind::Method<"OffsetGravity", +[](PhysicsBody& b) { b.OffsetGravity(); }>(),
        bind::Method<"GetWater", +[](PhysicsBody& b) { return b.GetWater(); }>(),
        bind::Method<"GetWaterPrev", +[](PhysicsBody& b) { return b.GetWaterPrev(); }>(),
        bind::Method<"SetWaterPhysicsEnable", +[](PhysicsBody& b, Int on) { b.SetWaterPhysicsEnable(on.v != 0); }>(),
    });

// The minimal body gets the shared rows plus Solve60FPS, which only it has, 21 in all.
constexpr auto kMinimalRecords = bind::Join(
    BodyRecords<PhysicsBodyMinimal>(),
    std::array{bind::Method<"Solve60FPS",
                            +[](PhysicsBodyMinimal& b, Obj<PhysicsTileInteractor> i) {
                                b.Solve60FPS(common::StrongHandle<PhysicsTileInteractor>(i.p));
                            }>()});

// The fixed body gets exactly the 20 shared rows and nothing else.
constexpr auto kFixedRecords = BodyRecords<PhysicsBodyFixed>();

// --- SteeringModel -----------------------------------------------------------------------------

const gmBindingRecord kSteeringRecords[] = {
    bind::Method<"SetPos", +[](SteeringModel& s, Vec v) { s.SetPos(v.x, v.y); }>(),
    bind::Method<"SetPosDragCoeff", +[](SteeringModel& s, Number c) { s.SetPosDragCoeff(c.v); }>(),
    bind::Method<"SetVel", +[](SteeringModel& s, Vec v) { s.SetVel(v.x, v.y); }>(),
    bind::Method<"SetMass", +[](SteeringModel& s, Number m) { s.SetMass(m.v); }>(),
    bind::Method<"SetAngle", +[](SteeringModel& s, Number a) { s.SetAngle(a.v); }>(),
    bind::Method<"SetAngleDragCoeff", +[](SteeringModel& s, Number c) { s.SetAngleDragCoeff(c.v); }>(),
    bind::Method<"SetInertia", +[](SteeringModel& s, Number i) { s.SetInertia(i.v); }>(),
    bind::Method<"SetWidth", +[](SteeringModel& s, Number w) { s.SetWidth(w.v); }>(),
    bind::Method<"SetLength", +[](SteeringModel& s, Number l) { s.SetLength(l.v); }>(),
    bind::Method<"Reset", +[](SteeringModel& s) { s.Reset(); }>(),
    bind::Method<"AddWorldForceToLocal", +[](SteeringModel& s, Vec f) { s.AddWorldForceToLocal(f.x, f.y); }>(),
    bind::Method<"Solve", +[](SteeringModel& s, Number dt) { s.Solve(dt.v); }>(),
    bind::Method<"GetPos", +[](SteeringModel& s) { return s.GetPos(); }>(),
    bind::Method<"GetVel", +[](SteeringModel& s) { return s.GetVel(); }>(),
    bind::Method<"GetWorldForce", +[](SteeringModel& s) { return s.GetWorldForce(); }>(),
    bind::Method<"GetAngle", +[](SteeringModel& s) { return s.GetAngle(); }>(),
    bind::Method<"GetWidth", +[](SteeringModel& s) { return s.GetWidth(); }>(),
    bind::Method<"GetLength", +[](SteeringModel& s) { return s.GetLength(); }>(),
};

// --- PhysicsTileInteractor -------------------------------------------------------------------------

using Interactor = PhysicsTileInteractor;

// The range test runs before the shift, so bits outside 0..3 answer false and no negative shift
// happens; flags 0b1001 mean bits 0 and 3, wall left and normal ground.
bool CollidedBit(const Interactor& i, i32 bit) { return bit >= 0 && bit < 4 && (i.GetCollidedFlags() >> bit) & 1u; }

// The collided entry i, or null after logging when i is outside the list.
const CollidedTile* CollidedEntry(Ctx& c, const Interactor& it, i32 i)
{
    // The index is checked before the list is indexed, so a script number past the last sweep's
    // list never reads out of bounds.
    const auto& tiles = it.GetCollidedTiles();
    if (i >= 0 && i < i32(tiles.size())) return &tiles[size_t(i)];
    // The message gives both the bad index and the list's size; the caller then picks its own
    // fallback value.
    c.Error("collided entry %d outside the %d of the last sweep", i, i32(tiles.size()));
    return nullptr;
}

// GetTouchSlot does the range check and gives null for a slot never queried; this helper only adds
// the logged error.
const TouchQuerySlot* TouchSlot(Ctx& c, const Interactor& it, i32 slot)
{
    const TouchQuerySlot* s = it.GetTouchSlot(slot);
    if (!s) c.Error("touch query slot %d outside the %d queried", slot, it.GetTouchSlotCount());
    return s;
}

// An adjacent slot is found by slot and direction together, and either one out of range yields
// null and one logged error.
const TouchQuerySlot* AdjacentSlot(Ctx& c, const Interactor& it, i32 slot, i32 direction)
{
    const TouchQuerySlot* s = it.GetAdjacentSlot(slot, direction);
    if (!s)
        c.Error("adjacent query slot %d direction %d outside the %d queried", slot, direction,
                it.GetAdjacentSlotCount());
    return s;
}

// An entry index of a slot list, checked (logging) against its count.
bool EntryInRange(Ctx& c, const TouchQuerySlot* s, i32 entry)
{
    // A null slot was already logged by TouchSlot or AdjacentSlot, so it returns false quietly; a
    // list of 3 rejects entry 3 or -1 with its own error.
    if (!s) return false;
    if (entry >= 0 && entry < i32(s->list.size())) return true;
    c.Error("query entry %d outside the %d found", entry, i32(s->list.size()));
    return false;
}

// Setting and box rows; std::array deduces its element type and count from the initialisers, so
// rows can be added without updating a size.
constexpr std::array kInteractorSettingRecords = {
    bind::Method<"SetEnabled", +[](Interactor& i, Int on) { i.SetEnabled(on.v != 0); }>(),
    bind::Method<"SetResolveVelocityX", +[](Interactor& i, Int on) { i.SetResolveVelocityX(on.v != 0); }>(),
    bind::Method<"SetAABBSize", +[](Interactor& i, Vec v) { i.SetSize(v.x, v.y); }>(),
    bind::Method<"SetAABBOffset", +[](Interactor& i, Vec v) { i.SetOffset(v.x, v.y); }>(),
    bind::Method<"GetAABBSize", +[](Interactor& i) { return i.GetSize(); }>(),
    bind::Method<"GetAABBSizeHalf", +[](Interactor& i) { return i.GetHalfSize(); }>(),
    bind::Method<"GetAABBOffset", +[](Interactor& i) { return i.GetOffset(); }>(),
    bind::Method<"SetOnewayPass", +[](Interactor& i, Int oneway, Int mask) { i.SetOnewayPass(oneway.v, u32(mask.v)); }>(),
    bind::Method<"SetIgnoreGameObject",
                 +[](Interactor& i, Ctx& c, bind::Value v) {
                     // Any value that is not a GameObject yields null here, and the id 1 is then
                     // stored in place of an object's unique id.
                     const GameObject* o = StrongWrapper<GameObject>::FromVariable(c.Machine(), v.v);
                     i.SetIgnoredGameObjectId(o ? o->GetUniqueId() : 1);
                 }>(),
    bind::Method<"DebugDraw", +[](Interactor&, Vec) {}>(),
};

// Contact rows answer from what the last sweep stored; none of them sweep again.
constexpr std::array kInteractorContactRecords = {
    bind::Method<"ResetCollided", +[](Interactor& i) { i.ResetCollided(); }>(),
    bind::Method<"IsCollided", +[](Interactor& i) { return i.IsCollided(); }>(),
    bind::Method<"IsCollidedDirection", +[](Interactor& i, Int d) { return CollidedBit(i, d.v); }>(),
    bind::Method<"GetCollidedNum", +[](Interactor& i) { return i32(i.GetCollidedTiles().size()); }>(),
    bind::Method<"GetCollidedTileIndex",
                 +[](Interactor& i, Ctx& c, Int n) {
                     // A bad entry logs and gives the zero vector; a good one gives the tile's
                     // column and row converted to floats.
                     const CollidedTile* t = CollidedEntry(c, i, n.v);
                     return t ? Float4{f32(t->x), f32(t->y), 0, 0} : Float4{};
                 }>(),
    bind::Method<"GetCollidedTileEdgeDirection",
                 +[](Interactor& i, Ctx& c, Int n) {
                     // A bad entry logs and gives -1, which no direction index uses.
                     const CollidedTile* t = CollidedEntry(c, i, n.v);
                     return t ? t->edgeDirection : -1;
                 }>(),
    bind::Method<"IsCollidedWall", +[](Interactor& i) { return CollidedBit(i, 0) || CollidedBit(i, 1); }>(),
    bind::Method<"IsCollidedWallL", +[](Interactor& i) { return CollidedBit(i, 0); }>(),
    bind::Method<"IsCollidedWallR", +[](Interactor& i) { return CollidedBit(i, 1); }>(),
    bind::Method<"IsCollidedGround", +[](Interactor& i) { return i.IsCollidedGround(); }>(),
    bind::Method<"IsCollidedNormalGround", +[](Interactor& i) { return CollidedBit(i, 3); }>(),
    bind::Method<"IsCollidedEscalatorGround",
                 +[](Interactor& i) { return (i.GetFlags() & Interactor::kEscalatorGround) != 0; }>(),
    bind::Method<"IsCollidedRoof", +[](Interactor& i) { return CollidedBit(i, 2); }>(),
    bind::Method<"SetCollidedEscalatorGround", +[](Interactor& i, Int on) { i.SetCollidedEscalatorGround(on.v != 0); }>(),
    bind::Method<"GetCollidedWallX", +[](Interactor& i) { return i.GetWallX(); }>(),
    bind::Method<"GetCollidedGroundY", +[](Interactor& i) { return i.GetGroundY(); }>(),
    bind::Method<"GetCollidedRoofY", +[](Interactor& i) { return i.GetGroundY(); }>(),
    bind::Method<"GetCollidedWallSpeed", +[](Interactor& i) { return i.GetWallSpeed(); }>(),
    bind::Method<"GetCollidedGroundSpeed", +[](Interactor& i) { return i.GetGroundSpeed(); }>(),
    bind::Method<"GetCollidedRoofSpeed", +[](Interactor& i) { return i.GetGroundSpeed(); }>(),
    // Without that contact in the last sweep: the zero vector.
    bind::Method<"GetCollidedWallNormal", +[](Interactor& i) { return DirectionNormal(i.GetWallNormalIndex()); }>(),
    bind::Method<"GetCollidedGroundNormal",
                 +[](Interactor& i) { return DirectionNormal(i.GetGroundNormalIndex()); }>(),
    bind::Method<"GetCollidedRoofNormal", +[](Interactor& i) { return DirectionNormal(i.GetGroundNormalIndex()); }>(),
};

// Every row here takes a body position, widened by F4, and answers for the box placed at that
// position rather than where the body is now.
constexpr std::array kInteractorPositionRecords = {
    bind::Method<"CalcP00", +[](Interactor& i, Vec p) { return i.CalcP00(F4(p)); }>(),
    bind::Method<"CalcP01", +[](Interactor& i, Vec p) { return i.CalcP01(F4(p)); }>(),
    bind::Method<"CalcP10", +[](Interactor& i, Vec p) { return i.CalcP10(F4(p)); }>(),
    bind::Method<"CalcP11", +[](Interactor& i, Vec p) { return i.CalcP11(F4(p)); }>(),
    bind::Method<"CalcCornerPos", +[](Interactor& i, Vec p, Int x, Int y) { return i.CalcCornerPos(F4(p), x.v, y.v); }>(),
    bind::Method<"CalcEdgePos", +[](Interactor& i, Vec p, Int d) { return i.CalcEdgePos(F4(p), d.v); }>(),
    bind::Method<"Eject", +[](Interactor& i, Vec p, Int d) { return i.Eject(F4(p), d.v); }>(),
    bind::Method<"EjectToGrounded",
                 +[](Interactor& i, Vec p, Count attempts, Count side) { return i.EjectToGrounded(F4(p), attempts.v, side.v); }>(),
    bind::Method<"HasGrounded", +[](Interactor& i, Vec p) { return i.HasGrounded(F4(p)); }>(),
    bind::Method<"CalcWater", +[](Interactor& i, Vec p) { return i.CalcWater(F4(p)); }>(),
    bind::Method<"CalcPoisonGas", +[](Interactor& i, Vec p) { return i.CalcPoisonGas(F4(p)); }>(),
    bind::Method<"AddPoisonGas", +[](Interactor& i, Vec p, Int amount) { i.AddPoisonGas(F4(p), amount.v); }>(),
    bind::Method<"ErasePoisonGas", +[](Interactor& i, Vec p) { i.ErasePoisonGas(F4(p)); }>(),
};

// Each Query call returns a slot number; the getters take that slot (and, for adjacent queries, a
// direction), resolve it through TouchSlot or AdjacentSlot, and check entries with EntryInRange
// before reading.
constexpr std::array kInteractorQueryRecords = {
    bind::Method<"ClearQuery", +[](Interactor& i) { i.ClearQuery(); }>(),
    bind::Method<"QueryTouchTileObjects",
                 +[](Interactor& i, Vec p, Vec m) { return i.QueryTouchTileObjects(F4(p), F4(m)); }>(),
    bind::Method<"QueryTouchBuildingTileObjects",
                 +[](Interactor& i, Vec p, Vec m) { return i.QueryTouchBuildingTileObjects(F4(p), F4(m)); }>(),
    bind::Method<"QueryTouchBuildings", +[](Interactor& i, Vec p, Vec m) { return i.QueryTouchBuildings(F4(p), F4(m)); }>(),
    bind::Method<"QueryTouchHasBuildingOxygenTileObjects",
                 +[](Interactor& i, Vec p, Vec m) { return i.QueryTouchHasBuildingOxygenTileObjects(F4(p), F4(m)); }>(),
    bind::Method<"GetQueriedTouchCount",
                 +[](Interactor& i, Ctx& c, Int s) { return Interactor::GetQueriedCount(TouchSlot(c, i, s.v)); }>(),
    bind::Method<"AnyQueriedTouchAnyAttributeOf",
                 +[](Interactor& i, Ctx& c, Int s, Int mask) {
                     // The slot pointer, null after a logged miss, is passed on as it is to a
                     // static helper that needs no interactor.
                     return Interactor::AnyQueriedAnyAttributeOf(TouchSlot(c, i, s.v), u32(mask.v));
                 }>(),
    bind::Method<"GetQueriedTouchTileObjectId",
                 +[](Interactor& i, Ctx& c, Int s, Int e) {
                     // Both checks run in turn: a bad slot logs in TouchSlot and then fails
                     // EntryInRange quietly, so one bad index logs once and gives -1.
                     const TouchQuerySlot* slot = TouchSlot(c, i, s.v);
                     return EntryInRange(c, slot, e.v) ? Interactor::GetQueriedTileObjectId(slot, e.v) : -1;
                 }>(),
    bind::Method<"GetQueriedTouchGameObjectId",
                 +[](Interactor& i, Ctx& c, Int s, Int e) {
                     // The same two checks as the tile-object id row, reading the owning game
                     // object's id instead.
                     const TouchQuerySlot* slot = TouchSlot(c, i, s.v);
                     return EntryInRange(c, slot, e.v) ? Interactor::GetQueriedGameObjectId(slot, e.v) : -1;
                 }>(),
    bind::Method<"FindQueriedTouchAnyAttributeOf",
                 +[](Interactor& i, Ctx& c, Int s, Int mask) {
                     // FindQueriedAnyAttributeOf and FindQueriedGameObjectType are members, unlike
                     // the static count and any-of helpers, so they are called on the interactor.
                     return i.FindQueriedAnyAttributeOf(TouchSlot(c, i, s.v), u32(mask.v));
                 }>(),
    bind::Method<"FindQueriedTouchGameObjectType",
                 +[](Interactor& i, Ctx& c, Int s, Int type) {
                     return i.FindQueriedGameObjectType(TouchSlot(c, i, s.v), type.v);
                 }>(),
    bind::Method<"QueryAdjacentTileObjects",
                 +[](Interactor& i, Vec p, Vec m, Vec s) { return i.QueryAdjacentTileObjects(F4(p), F4(m), F4(s)); }>(),
    bind::Method<"QueryAdjacentCollisionTileObjects",
                 +[](Interactor& i, Vec p, Vec m, Vec s) {
                     // The three vectors are position, margin and scale, each widened by F4 in
                     // that order.
                     return i.QueryAdjacentCollisionTileObjects(F4(p), F4(m), F4(s));
                 }>(),
    bind::Method<"QueryAdjacentBuildings",
                 +[](Interactor& i, Vec p, Vec m, Vec s) { return i.QueryAdjacentBuildings(F4(p), F4(m), F4(s)); }>(),
    bind::Method<"GetQueriedAdjacentCount",
                 +[](Interactor& i, Ctx& c, Int s, Int d) {
                     // Slot and direction are checked together by AdjacentSlot before the count is
                     // taken.
                     return Interactor::GetQueriedCount(AdjacentSlot(c, i, s.v, d.v));
                 }>(),
    bind::Method<"AnyQueriedAdjacentAnyAttributeOf",
                 +[](Interactor& i, Ctx& c, Int s, Int d, Int mask) {
                     return Interactor::AnyQueriedAnyAttributeOf(AdjacentSlot(c, i, s.v, d.v), u32(mask.v));
                 }>(),
    bind::Method<"GetQueriedAdjacentTileObjectId",
                 +[](Interactor& i, Ctx& c, Int s, Int d, Int e) {
                     // As with touch entries, a bad slot or direction logs once in AdjacentSlot
                     // and a bad entry logs in EntryInRange; either gives -1.
                     const TouchQuerySlot* slot = AdjacentSlot(c, i, s.v, d.v);
                     return EntryInRange(c, slot, e.v) ? Interactor::GetQueriedTileObjectId(slot, e.v) : -1;
                 }>(),
    bind::Method<"GetQueriedAdjacentGameObjectId",
                 +[](Interactor& i, Ctx& c, Int s, Int d, Int e) {
                     const TouchQuerySlot* slot = AdjacentSlot(c, i, s.v, d.v);
                     return EntryInRange(c, slot, e.v) ? Interactor::GetQueriedGameObjectId(slot, e.v) : -1;
                 }>(),
    bind::Method<"FindQueriedAdjacentAnyAttributeOf",
                 +[](Interactor& i, Ctx& c, Int s, Int d, Int mask) {
                     // The slot pointer passed on may be null after a logged miss.
                     return i.FindQueriedAnyAttributeOf(AdjacentSlot(c, i, s.v, d.v), u32(mask.v));
                 }>(),
    bind::Method<"FindQueriedAdjacentGameObjectType",
                 +[](Interactor& i, Ctx& c, Int s, Int d, Int type) {
                     return i.FindQueriedGameObjectType(AdjacentSlot(c, i, s.v, d.v), type.v);
                 }>(),
    bind::Method<"FindQueriedAdjacentHighest",
                 +[](Interactor& i, Ctx& c, Int s, Int d) { return i.FindQueriedHighest(AdjacentSlot(c, i, s.v, d.v)); }>(),
};

// Joins the ten setting, 23 contact, 13 position and 21 query rows into one list; the join order
// sets only the order of the records.
constexpr auto kInteractorRecords =
    bind::Join(bind::Join(kInteractorSettingRecords, kInteractorContactRecords),
               bind::Join(kInteractorPositionRecords, kInteractorQueryRecords));

// --- classes and constructors -------------------------------------------------------------------

const gmBindingClass kEnvironmentClass = bind::Class("PhysicsEnvironment", kEnvironmentRecords);
// Each class pairs the script-visible type name with its record list; the names must match the
// reference pages below.
const gmBindingClass kInteractorClass = bind::Class("PhysicsTileInteractor", kInteractorRecords);
// PhysicsBody, PhysicsBodyMinimal and PhysicsBodyFixed are separate script classes, each with its
// own joined record list.
const gmBindingClass kBodyClass = bind::Class("PhysicsBody", kBodyRecords);
const gmBindingClass kMinimalClass = bind::Class("PhysicsBodyMinimal", kMinimalRecords);
const gmBindingClass kFixedClass = bind::Class("PhysicsBodyFixed", kFixedRecords);
const gmBindingClass kSteeringClass = bind::Class("SteeringModel", kSteeringRecords);

// The constructors.
template <class T>
gmVariable NewWithEnvironment(Ctx& c, Obj<PhysicsEnvironment> e)
{
    // The argument is converted to a PhysicsEnvironment before the body runs, and the new object
    // is built on the environment's raw pointer and wrapped for the machine.
    return bind::NewWrapped(c.Machine(), new T(e.p));
}
template <class T>
gmVariable NewPlain(Ctx& c)
{
    // For the environment and the steering model, which take no arguments when built.
    return bind::NewWrapped(c.Machine(), new T());
}

// The single function only stores the channel in the file-level variable that
// GetPhysicsDebugChannel returns.
const gmFunctionEntry kInteractorTable[] = {
    bind::Function<"SetVisDebugChannel", +[](Int channel) { g_physicsDebugChannel = channel.v; }>(),
};

}  // namespace

// Registers each of the six classes together with its constructor function, then publishes the
// default gravity global and the debug table.
void RegisterPhysicsLibrary(gmMachine* machine)
{
    StrongWrapper<PhysicsEnvironment>::Register(
        machine, kEnvironmentClass, bind::FunctionOf<"NewPhysicsEnvironment", &NewPlain<PhysicsEnvironment>>());
    // The interactor and the three bodies are built through NewWithEnvironment, so their
    // constructor functions each expect an environment argument.
    StrongWrapper<PhysicsTileInteractor>::Register(
        machine, kInteractorClass,
        bind::FunctionOf<"NewPhysicsTileInteractor", &NewWithEnvironment<PhysicsTileInteractor>>());
    StrongWrapper<PhysicsBody>::Register(machine, kBodyClass,
                                         bind::FunctionOf<"NewPhysicsBody", &NewWithEnvironment<PhysicsBody>>());
    StrongWrapper<PhysicsBodyMinimal>::Register(
        machine, kMinimalClass, bind::FunctionOf<"NewPhysicsBodyMinimal", &NewWithEnvironment<PhysicsBodyMinimal>>());
    StrongWrapper<PhysicsBodyFixed>::Register(
        machine, kFixedClass, bind::FunctionOf<"NewPhysicsBodyFixed", &NewWithEnvironment<PhysicsBodyFixed>>());
    // The steering model and the environment take no environment and use NewPlain.
    StrongWrapper<SteeringModel>::Register(machine, kSteeringClass,
                                           bind::FunctionOf<"NewSteeringModel", &NewPlain<SteeringModel>>());
    // The global is read from kDefaultGravityStrength, so scripts see the same value the reference
    // rows state.
    machine->GetGlobals()->SetByName(machine, "g_DEFAULT_GRAVITY_STRENGTH", gmVariable::Float(kDefaultGravityStrength));
    // Registered under the same name as the interactor class but as a separate function table;
    // std::size keeps the count in step with the array.
    machine->AddFunctionTable(kInteractorTable, int(std::size(kInteractorTable)), "PhysicsTileInteractor");
}

// Gives the last channel a script set, or 0 if none was set.
i32 GetPhysicsDebugChannel() { return g_physicsDebugChannel; }

// --- reference rows -------------------------------------------------------------------------------

#include "script/gmDoc.h"

// Positions are world units from the tile world's lower-left corner, y growing upward; velocities are
// world units a step (a step is 1/60 s); forces are velocity changes times mass, gathered until the
// next step.

GM_DOC_TYPE_PAGE("PhysicsEnvironment", "physics",
                 "The surroundings the bodies and tile interactors of one world share: the tile world they sweep "
                 "through, the game objects they may ignore, and gravity (a normal and a strength, (0, -1) and "
                 "0.3 world units a step squared at first).",
                 "Made by `K.NewPhysicsEnvironment()`; `Release` drops its tile world, and it goes when the last "
                 "value, body or interactor holding it is collected.",
                 "physics.md");
// Each row gives, in order, the member's name, its arguments, its result and a description, and
// the rows follow the order of the environment records.
const gmDocRow kEnvironmentDocs[] = {
    {"Release", "", "nothing", "Drops the tile world; the game object manager stays."},
    {"SetTileWorld", "world: TileWorldPhysical -- the world swept through", "nothing",
     "Sets the tile world the bodies and interactors of this environment sweep through. A value of another "
     "kind is an error and the call fails."},
    {"SetGameObjectManager", "manager: GameObjectManager -- the game objects queries refer to", "nothing",
     "Sets the game objects the interactors' queries and ignore settings refer to. A value of another kind is "
     "an error and the call fails."},
    {"SetGravityNormal", "normal: vector -- direction (x, y), z ignored", "nothing",
     "Sets the direction gravity pulls in; (0, -1) pulls down. Not normalised."},
    {"SetGravityStrength", "val: float or int -- world units a step squared", "nothing",
     "Sets how much speed gravity adds each step (0.3 at first). Another kind is an error and the call fails."},
    {"SetAirFriction", "friction: vector -- (x, y)", "nothing",
     "Stores the environment's air friction; no step reads it (the bodies have their own)."},
    {"GetGravity", "", "vector -- normal times strength", "The gravity added each step, as a vector."},
    {"GetGravityNormal", "", "vector -- direction (x, y)", "The direction gravity pulls in."},
    {"GetGravityStrength", "", "float -- world units a step squared", "The speed gravity adds each step."},
    {"GetAirFriction", "", "vector -- (x, y)", "The air friction stored by `SetAirFriction`."},
};
// Attaches the environment rows to the PhysicsEnvironment page declared above.
GM_DOC_TYPE("PhysicsEnvironment", kEnvironmentDocs);

// Adjacent string literals join, so type and what are pasted into the text:
// BODY_PAGE("PhysicsBodyFixed", …) gives "Made by `K.NewPhysicsBodyFixed( environment )`" and ends
// the description with what.
#define BODY_PAGE(type, what)                                                                                  \
    GM_DOC_TYPE_PAGE(type, "physics",                                                                          \
                     "The moving point of a game object: position, velocity and the force gathered since the "  \
                     "last step, advanced once a frame through the tile world by `Solve`. " what,               \
                     "Made by `K.New" type "( environment )`; it goes when the last value or updater holding it " \
                     "is collected.",                                                                           \
                     "physics.md")
// The full body's page adds the features its 14 extra rows expose.
BODY_PAGE("PhysicsBody", "This full body has gravity, anti-gravity, buoyancy in water, ground and air friction and "
                         "a carried mass.");
// The minimal body's page sentence; its one extra row is Solve60FPS.
BODY_PAGE("PhysicsBodyMinimal", "This minimal body only adds its force to its velocity: no mass, gravity or friction.");
// The fixed body's page sentence; it gets only the shared rows.
BODY_PAGE("PhysicsBodyFixed", "This fixed body never moves: each step zeroes its velocity and force.");
#undef BODY_PAGE
// The 20 shared rows in the same order as BodyRecords, with notes where a body kind ignores a
// setting.
const gmDocRow kBodyDocs[] = {
    {"SetPos", "pos: vector -- world units, z ignored", "nothing", "Moves the body to the position."},
    {"AddPos", "delta: vector -- world units, z ignored", "nothing", "Moves the body by the offset."},
    {"SetVel", "vel: vector -- world units a step, z ignored", "nothing", "Sets the velocity."},
    {"SetVelX", "val: float or int -- world units a step", "nothing",
     "Sets the velocity's x. Another kind is an error and the call fails."},
    {"SetVelY", "val: float or int -- world units a step", "nothing",
     "Sets the velocity's y. Another kind is an error and the call fails."},
    {"AddVel", "delta: vector -- world units a step, z ignored", "nothing", "Adds to the velocity."},
    {"MulVel", "factor: vector -- (x, y) factors", "nothing", "Multiplies the velocity's x and y by the factors."},
    {"MaxVel", "val: float or int -- world units a step", "nothing",
     "Shortens the velocity to this length when it is longer, keeping its direction. Another kind is an error "
     "and the call fails."},
    {"AddAcc", "acc: vector -- world units a step squared", "nothing",
     "Adds the acceleration times the mass (mass plus carrying mass) to the force of the next step."},
    {"SetForce", "force: vector -- (x, y)", "nothing", "Replaces the force of the next step."},
    {"AddForce", "force: vector -- (x, y)", "nothing", "Adds to the force of the next step."},
    {"Reset", "", "nothing", "Sets the velocity and the force to zero; the position stays."},
    {"GetPos", "", "vector -- world units", "The position."},
    {"GetVel", "", "vector -- world units a step", "The velocity."},
    {"GetAcc", "", "vector -- world units a step squared", "The force gathered so far divided by the mass."},
    {"GetForce", "", "vector", "The force gathered for the next step."},
    {"GetMass", "", "float -- mass plus carrying mass", "The mass every step divides by (1 for the minimal and fixed "
     "bodies)."},
    {"Solve", "interactor: PhysicsTileInteractor -- the box swept through the tile world", "nothing",
     "One step: applies gravity, force and friction (per kind of body), then sweeps the interactor's box "
     "along the velocity, stopping at solid tiles, and clears the force. A fixed body only zeroes its "
     "velocity and force. A value of another kind is an error and the call fails."},
    {"SetAntiGravityStrength", "val: float or int -- world units a step squared", "nothing",
     "Sets the upward pull that counters gravity (full body; the others ignore it). Another kind is an error "
     "and the call fails."},
    {"SetAntiGravityScale", "val: float or int -- 1 cancels gravity", "nothing",
     "Sets the anti-gravity strength to the environment's gravity strength now times the scale (full body; "
     "the others ignore it). Another kind is an error and the call fails."},
};
// The name string lists the three classes that share these rows, matching the BodyRecords<B> rows
// each of them gets.
GM_DOC_TYPE("PhysicsBody PhysicsBodyMinimal PhysicsBodyFixed", kBodyDocs);
// The minimal body's one extra row, matching the Solve60FPS record.
const gmDocRow kMinimalDocs[] = {
    {"Solve60FPS", "interactor: PhysicsTileInteractor -- the box swept through the tile world", "nothing",
     "The minimal body's step without the frame-rate scaling: velocity plus force, swept as it is. A value "
     "of another kind is an error and the call fails."},
};
// Attached only to PhysicsBodyMinimal, the one class with that record.
GM_DOC_TYPE("PhysicsBodyMinimal", kMinimalDocs);
// The full body's 14 extra rows, in the order of the extras joined into its record list.
const gmDocRow kFullBodyDocs[] = {
    {"GetAntiGravityStrength", "", "float -- world units a step squared", "The anti-gravity strength."},
    {"SetMass", "val: float or int -- above 0", "nothing",
     "Sets the body's own mass (1 at first). Another kind is an error and the call fails."},
    {"SetCarryingMass", "val: float or int -- carried mass, 0 or more", "nothing",
     "Sets the mass of what the body carries, added to its own everywhere (0 at first). Another kind is an "
     "error and the call fails."},
    {"GetCarryingMass", "", "float", "The carried mass."},
    {"SetGroundFriction", "friction: vector -- (x, y), (1, 1) at first", "nothing",
     "Sets the friction that slows the body on the ground (x slows horizontal speed)."},
    {"SetCarryingGroundFriction", "friction: vector -- (x, y)", "nothing",
     "Sets the friction added to the ground friction while carrying (0 at first)."},
    {"SetAirFriction", "friction: vector -- (x, y), (1, 1) at first", "nothing",
     "Sets the factors of the drag that grows with speed and, much more, in water."},
    {"GetGroundFriction", "", "vector -- ground plus carrying ground friction", "The ground friction in use."},
    {"GetAirFriction", "", "vector", "The air friction."},
    {"GetVelPrev", "", "vector -- world units a step", "The velocity at the start of the last step."},
    {"OffsetGravity", "", "nothing", "Cancels exactly the gravity of the next step (for floating bodies)."},
    {"GetWater", "", "float -- 0-1", "How deep the body was in water in the last step; half under counts as 1."},
    {"GetWaterPrev", "", "float -- 0-1", "The same for the step before."},
    {"SetWaterPhysicsEnable", "flag: int -- non-zero on", "nothing",
     "Turns buoyancy and water drag on or off (on at first); `GetWater` is measured either way."},
};
// Attached only to PhysicsBody, the one class with these records.
GM_DOC_TYPE("PhysicsBody", kFullBodyDocs);

// The steering model's page; it states that the model does not touch the tile world, unlike the
// bodies.
GM_DOC_TYPE_PAGE("SteeringModel", "physics",
                 "A small rigid body for steered things: position, heading, linear and angular velocity, mass, "
                 "inertia and a width by length outline whose area scales a drag that grows with the square of "
                 "the speed. It does not touch the tile world.",
                 "Made by `K.NewSteeringModel()` (mass, inertia, width and length 1); it goes when the last value "
                 "holding it is collected.",
                 "physics.md");
// One row per steering record, in the same order.
const gmDocRow kSteeringDocs[] = {
    {"SetPos", "pos: vector -- world units, z ignored", "nothing", "Moves the model to the position."},
    {"SetPosDragCoeff", "val: float or int -- drag factor, 0 for none", "nothing",
     "Sets the factor of the drag against the linear motion (0 at first). Another kind is an error and the "
     "call fails."},
    {"SetVel", "vel: vector -- world units per unit of time, z ignored", "nothing", "Sets the velocity."},
    {"SetMass", "val: float or int -- above 0", "nothing", "Sets the mass. Another kind is an error and the call fails."},
    {"SetAngle", "val: float or int -- radians", "nothing",
     "Sets the heading (the local x axis points along it). Another kind is an error and the call fails."},
    {"SetAngleDragCoeff", "val: float or int -- drag factor, 0 for none", "nothing",
     "Sets the factor of the drag against turning (0 at first). Another kind is an error and the call fails."},
    {"SetInertia", "val: float or int -- above 0", "nothing",
     "Sets the moment of inertia. Another kind is an error and the call fails."},
    {"SetWidth", "val: float or int -- world units", "nothing", "Sets the outline's width. Another kind is an error "
     "and the call fails."},
    {"SetLength", "val: float or int -- world units", "nothing",
     "Sets the outline's length; forces act half of it ahead of the centre. Another kind is an error and the "
     "call fails."},
    {"Reset", "", "nothing", "Stops the model: velocity, turning speed and gathered force become zero; position and "
     "heading stay."},
    {"AddWorldForceToLocal", "force: vector -- world coordinates", "nothing",
     "Adds a force given in world coordinates to the model's own, turned into its frame."},
    {"Solve", "val: float or int -- time step", "nothing",
     "One step: drag, then the gathered force changes velocity and turning speed by the time step, position "
     "and heading move, and the force is cleared. Another kind is an error and the call fails."},
    {"GetPos", "", "vector -- world units", "The position."},
    {"GetVel", "", "vector -- world coordinates", "The velocity."},
    {"GetWorldForce", "", "vector -- world coordinates", "The gathered force turned into world coordinates."},
    {"GetAngle", "", "float -- radians", "The heading."},
    {"GetWidth", "", "float -- world units", "The outline's width."},
    {"GetLength", "", "float -- world units", "The outline's length."},
};
// Attaches the steering rows to the SteeringModel page.
GM_DOC_TYPE("SteeringModel", kSteeringDocs);

// The direction indices defined here (0 left, 1 right, 2 up, 3 down) are the ones the contact,
// position and query rows refer to.
GM_DOC_TYPE_PAGE("PhysicsTileInteractor", "physics",
                 "A box (size and offset in world units) that sweeps through the tile world for a body, records "
                 "the walls, ground and roof it touched, pushes boxes out of solid tiles, measures water and "
                 "poison gas, and finds tile objects and buildings touching or next to it. Direction indices are 0 "
                 "left (-x), 1 right (+x), 2 up (+y), 3 down (-y); positions are the body's position in world "
                 "units, the box lying at position plus offset.",
                 "Made by `K.NewPhysicsTileInteractor( environment )`; it goes when the last value, body or updater "
                 "holding it is collected.",
                 "physics.md");
// Builds a whole row from the name and one word: CORNER_ROW("CalcP01", "upper-left") describes
// "The upper-left corner of the box at that position."
#define CORNER_ROW(name, which)                                                                             \
    {name, "pos: vector -- body position, world units", "vector -- world units",                            \
     "The " which " corner of the box at that position."}
// Rows grouped in the same four groups as the interactor's record arrays; the fallbacks they state
// (0, -1, the zero vector) must follow the bindings when those change.
const gmDocRow kInteractorDocs[] = {
    // Box and settings.
    {"SetEnabled", "flag: int -- non-zero enables", "nothing",
     "Enables or disables the sweep; a disabled box moves through everything."},
    {"SetResolveVelocityX", "flag: int -- non-zero zeroes it", "nothing",
     "Whether hitting a wall zeroes the horizontal velocity (non-zero, at first) or keeps it (0)."},
    {"SetAABBSize", "size: vector -- (width, height) in world units", "nothing", "Sets the box's size."},
    {"SetAABBOffset", "offset: vector -- world units from the body position", "nothing", "Sets where the box's centre "
     "lies from the body's position."},
    {"GetAABBSize", "", "vector -- (width, height) in world units", "The box's size."},
    {"GetAABBSizeHalf", "", "vector -- world units", "Half the box's size."},
    {"GetAABBOffset", "", "vector -- world units", "The box's offset from the body's position."},
    {"SetOnewayPass", "oneway: int -- stored, unused; mask: int -- tile attribute bits", "nothing",
     "Sets the pass-through mask: tile objects with any of these attributes never block the box."},
    {"SetIgnoreGameObject", "object: GameObject or any -- the game object whose tiles let the box pass", "nothing",
     "Tiles owned by this game object no longer block the box; any other value ends the ignoring."},
    {"DebugDraw", "v: vector (ignored) -- unused", "nothing", "Draws nothing; kept for scripts that call it."},

    // Contacts of the last sweep.
    {"ResetCollided", "", "nothing", "Forgets the contacts of the last sweep (the escalator flag stays)."},
    {"IsCollided", "", "int -- 1 or 0", "Whether the last sweep touched a wall, the ground or the roof."},
    {"IsCollidedDirection", "bit: int -- 0 wall left, 1 wall right, 2 roof, 3 ground", "int -- 1 or 0",
     "Whether the last sweep touched that side; another number gives 0."},
    {"GetCollidedNum", "", "int", "The number of tiles the last sweep touched."},
    {"GetCollidedTileIndex", "entry: int -- 0 to GetCollidedNum() - 1", "vector -- tile (column, row)",
     "The tile of a touched entry. An entry outside the list logs an error and gives (0, 0)."},
    {"GetCollidedTileEdgeDirection", "entry: int -- 0 to GetCollidedNum() - 1", "int -- direction index",
     "Which face of the tile was touched (2 top, 1 right, 0 left, 3 bottom). An entry outside the list logs "
     "an error and gives -1."},
    {"IsCollidedWall", "", "int -- 1 or 0", "Whether the last sweep touched a wall on either side."},
    {"IsCollidedWallL", "", "int -- 1 or 0", "Whether the last sweep touched a wall on the left."},
    {"IsCollidedWallR", "", "int -- 1 or 0", "Whether the last sweep touched a wall on the right."},
    {"IsCollidedGround", "", "int -- 1 or 0", "Whether the box stands on ground or on an escalator."},
    {"IsCollidedNormalGround", "", "int -- 1 or 0", "Whether the last sweep landed on ground (escalators aside)."},
    {"IsCollidedEscalatorGround", "", "int -- 1 or 0", "Whether the escalator flag is set."},
    {"IsCollidedRoof", "", "int -- 1 or 0", "Whether the last sweep hit a roof."},
    {"SetCollidedEscalatorGround", "flag: int -- non-zero sets", "nothing",
     "Sets or clears the escalator flag, which counts as ground; sweeps never change it."},
    {"GetCollidedWallX", "", "float -- world units", "The x of the wall face touched last."},
    {"GetCollidedGroundY", "", "float -- world units", "The y of the ground or roof face touched last."},
    {"GetCollidedRoofY", "", "float -- world units", "The same as `GetCollidedGroundY`."},
    {"GetCollidedWallSpeed", "", "float -- world units a step", "The speed at which the box met the wall."},
    {"GetCollidedGroundSpeed", "", "float -- world units a step", "The speed at which the box met the ground or roof."},
    {"GetCollidedRoofSpeed", "", "float -- world units a step", "The same as `GetCollidedGroundSpeed`."},
    {"GetCollidedWallNormal", "", "vector -- unit normal", "The normal of the wall touched last; (0, 0) without one."},
    {"GetCollidedGroundNormal", "", "vector -- unit normal",
     "The normal of the ground or roof touched last; (0, 0) without one."},
    {"GetCollidedRoofNormal", "", "vector -- unit normal", "The same as `GetCollidedGroundNormal`."},

    // Box points, ejection, water and gas at a body position.
    CORNER_ROW("CalcP00", "lower-left"),
    CORNER_ROW("CalcP01", "upper-left"),
    CORNER_ROW("CalcP10", "lower-right"),
    CORNER_ROW("CalcP11", "upper-right"),
    {"CalcCornerPos", "pos: vector -- body position, world units; x: int -- direction 0 or 1; y: int -- direction 2 or 3",
     "vector -- world units", "The corner of the box on the two sides named by direction indices."},
    {"CalcEdgePos", "pos: vector -- body position, world units; direction: int -- direction index",
     "vector -- world units", "The middle of the box's side in that direction."},
    {"Eject", "pos: vector -- body position, world units; direction: int -- direction index", "vector -- world units",
     "Pushes the box out of the blocking tiles along that side, at most one tile and 0.01 units; the position "
     "unchanged when nothing blocks."},
    {"EjectToGrounded", "pos: vector -- body position, world units; attempts: int -- upward ejections tried; side: int -- sideways attempts",
     "vector -- world units",
     "Ejects the box upward until it rests on ground with at most one side blocked, then sideways; the "
     "position unchanged when the attempts run out. An attempt count that is not an int is an error and the "
     "call fails."},
    {"HasGrounded", "pos: vector -- body position, world units", "int -- 1 or 0",
     "Whether the box at that position rests on ground: its bottom edge less than 0.02 units above the top of a "
     "colliding tile with a free tile above it."},
    {"CalcWater", "pos: vector -- body position, world units", "float -- 0-1",
     "How much of the box at that position is under water."},
    {"CalcPoisonGas", "pos: vector -- body position, world units", "float -- 0-1",
     "How much poison gas fills the box at that position."},
    {"AddPoisonGas", "pos: vector -- body position, world units; amount: int -- added to each tile's level (0-255)", "nothing",
     "Adds poison gas to the tiles under the box."},
    {"ErasePoisonGas", "pos: vector -- body position, world units", "nothing",
     "Removes the poison gas from the tiles under the box."},

    // Queries: each adds a numbered slot, read afterwards.
    {"ClearQuery", "", "nothing", "Forgets every query slot; numbering starts at 0 again."},
    {"QueryTouchTileObjects", "pos: vector -- body position, world units; margin: vector -- world units",
     "int -- slot", "Lists the tile objects under the box grown by the margin into a new slot."},
    {"QueryTouchBuildingTileObjects", "pos: vector -- body position, world units; margin: vector -- world units",
     "int -- slot", "Lists the building tile objects under the grown box into a new slot."},
    {"QueryTouchBuildings", "pos: vector -- body position, world units; margin: vector -- world units",
     "int -- slot", "Lists the buildings under the grown box into a new slot."},
    {"QueryTouchHasBuildingOxygenTileObjects",
     "pos: vector -- body position, world units; margin: vector -- world units", "int -- slot",
     "Lists the tile objects under the grown box that hold a building's oxygen into a new slot."},
    {"GetQueriedTouchCount", "slot: int -- slot a Query call gave", "int",
     "The number of entries in a touch slot. A slot not queried logs an error and gives 0."},
    {"AnyQueriedTouchAnyAttributeOf", "slot: int -- slot a Query call gave; mask: int -- tile attribute bits", "int -- 1 or 0",
     "Whether any entry of the slot has one of the attributes. A slot not queried logs an error and gives 0."},
    {"GetQueriedTouchTileObjectId", "slot: int -- slot a Query call gave; "
     "entry: int -- 0 to GetQueriedTouchCount( slot ) - 1", "int -- tile-object id",
     "The tile object of an entry. A slot or entry outside the lists logs an error and gives -1."},
    {"GetQueriedTouchGameObjectId", "slot: int -- slot a Query call gave; "
     "entry: int -- 0 to GetQueriedTouchCount( slot ) - 1", "int -- game-object id",
     "The game object owning an entry's tile object. A slot or entry outside the lists logs an error and gives -1."},
    {"FindQueriedTouchAnyAttributeOf", "slot: int -- slot a Query call gave; mask: int -- tile attribute bits", "int -- entry or -1",
     "The first entry with one of the attributes. A slot not queried logs an error and gives -1."},
    {"FindQueriedTouchGameObjectType", "slot: int -- slot a Query call gave; type: int -- game-object type", "int -- entry or -1",
     "The first entry owned by a game object of that type. A slot not queried logs an error and gives -1."},
    {"QueryAdjacentTileObjects",
     "pos: vector -- body position, world units; margin: vector -- world units; scale: vector -- side length factors",
     "int -- slot",
     "Lists, per direction, the tile objects in the one-tile strips just beyond the box's four sides (the "
     "margin further out, the strips' length scaled) into a new slot; the ignored game object's are left out."},
    {"QueryAdjacentCollisionTileObjects",
     "pos: vector -- body position, world units; margin: vector -- world units; scale: vector -- side length factors",
     "int -- slot", "The same, listing only the tile objects that block from that side."},
    {"QueryAdjacentBuildings",
     "pos: vector -- body position, world units; margin: vector -- world units; scale: vector -- side length factors",
     "int -- slot", "The same, listing buildings."},
    {"GetQueriedAdjacentCount", "slot: int -- slot a Query call gave; direction: int -- direction index", "int",
     "The number of entries on that side. A slot or direction not queried logs an error and gives 0."},
    {"AnyQueriedAdjacentAnyAttributeOf", "slot: int -- slot a Query call gave; direction: int -- direction index; mask: int -- tile attribute bits",
     "int -- 1 or 0",
     "Whether any entry on that side has one of the attributes. A slot or direction not queried logs an error "
     "and gives 0."},
    {"GetQueriedAdjacentTileObjectId", "slot: int -- slot a Query call gave; direction: int -- direction index; "
     "entry: int -- 0 to GetQueriedAdjacentCount( slot, direction ) - 1",
     "int -- tile-object id",
     "The tile object of an entry on that side. An index outside the lists logs an error and gives -1."},
    {"GetQueriedAdjacentGameObjectId", "slot: int -- slot a Query call gave; direction: int -- direction index; "
     "entry: int -- 0 to GetQueriedAdjacentCount( slot, direction ) - 1",
     "int -- game-object id",
     "The game object owning an entry's tile object. An index outside the lists logs an error and gives -1."},
    {"FindQueriedAdjacentAnyAttributeOf", "slot: int -- slot a Query call gave; direction: int -- direction index; mask: int -- tile attribute bits",
     "int -- entry or -1",
     "The first entry on that side with one of the attributes. A slot or direction not queried logs an error "
     "and gives -1."},
    {"FindQueriedAdjacentGameObjectType", "slot: int -- slot a Query call gave; direction: int -- direction index; type: int -- game-object type",
     "int -- entry or -1",
     "The first entry on that side owned by a game object of that type. A slot or direction not queried logs "
     "an error and gives -1."},
    {"FindQueriedAdjacentHighest", "slot: int -- slot a Query call gave; direction: int -- direction index", "int -- entry or -1",
     "The entry on that side whose tile object lies highest (the first on ties). A slot or direction not "
     "queried logs an error and gives -1."},
};
#undef CORNER_ROW
// Attaches the interactor rows to the PhysicsTileInteractor page.
GM_DOC_TYPE("PhysicsTileInteractor", kInteractorDocs);

// A page for the function table registered under the interactor's name, kept apart from the class
// page of the same name.
GM_DOC_TABLE_PAGE("PhysicsTileInteractor", "physics", "The physics debug switch.", "physics.md");
// One row for the single function in the interactor's function table.
const gmDocRow kInteractorTableDocs[] = {
    {"SetVisDebugChannel", "channel: int -- debug channel, stored", "nothing", "Stores the physics debug channel; nothing draws from it yet."},
};
// Attaches that row to the table page.
GM_DOC_TABLE("PhysicsTileInteractor", kInteractorTableDocs);

// The six constructor functions registered with the classes, documented under K as the pages write
// them.
const gmDocRow kPhysicsConstructorDocs[] = {
    {"NewPhysicsEnvironment", "", "PhysicsEnvironment", "A new environment: no tile world, gravity (0, -1) at 0.3."},
    {"NewPhysicsTileInteractor", "environment: PhysicsEnvironment -- the world it belongs to", "PhysicsTileInteractor",
     "A new, enabled tile interactor of the environment with an empty box. A value of another kind is an error "
     "and the call fails."},
    {"NewPhysicsBody", "environment: PhysicsEnvironment -- the world it belongs to", "PhysicsBody",
     "A new full body at (0, 0) with mass 1. A value of another kind is an error and the call fails."},
    {"NewPhysicsBodyMinimal", "environment: PhysicsEnvironment -- the world it belongs to", "PhysicsBodyMinimal",
     "A new minimal body at (0, 0). A value of another kind is an error and the call fails."},
    {"NewPhysicsBodyFixed", "environment: PhysicsEnvironment -- the world it belongs to", "PhysicsBodyFixed",
     "A new body that never moves. A value of another kind is an error and the call fails."},
    {"NewSteeringModel", "", "SteeringModel", "A new steering model at rest at (0, 0), heading 0."},
};
// Attaches the constructor rows under the table name K.
GM_DOC_TABLE("K", kPhysicsConstructorDocs);

// The stated 0.3 must stay equal to kDefaultGravityStrength, which RegisterPhysicsLibrary
// publishes under this name.
const gmDocRow kPhysicsGlobalDocs[] = {
    {"g_DEFAULT_GRAVITY_STRENGTH", "", "float -- 0.3 world units a step squared",
     "The gravity strength a new environment starts with."},
};
// Attaches the global's row to the globals table.
GM_DOC_TABLE("globals", kPhysicsGlobalDocs);
