#include "app/Kiln/cpp/physics/physics_bind.h"

#include "app/Kiln/cpp/physics/physics_body.h"
#include "app/Kiln/cpp/physics/steering_model.h"
#include "app/Kiln/cpp/script_bind_table.h"
#include "script/gmTableObject.h"

using namespace kiln;
namespace bind = kiln::bind;
using bind::Ctx;
using bind::Int;
using bind::Number;
using bind::Obj;
using bind::Vec;

namespace {

// The physics debug channel scripts choose; nothing reads it.
i32 g_physicsDebugChannel = 0;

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
constexpr auto kSolve = +[](Body& b, Obj<PhysicsTileInteractor> i) {
    b.Solve(common::StrongHandle<PhysicsTileInteractor>(i.p));
};
constexpr auto kSetAntiGravityStrength = +[](Body& b, Number s) { b.SetAntiGravityStrength(s.v); };
constexpr auto kSetAntiGravityScale = +[](Body& b, Number s) { b.SetAntiGravityScale(s.v); };

// Those operations' rows for body class B.
template <class B>
constexpr std::array<gmBindingRecord, 20> BodyRecords()
{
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

constexpr auto kMinimalRecords = bind::Join(
    BodyRecords<PhysicsBodyMinimal>(),
    std::array{bind::Method<"Solve60FPS",
                            +[](PhysicsBodyMinimal& b, Obj<PhysicsTileInteractor> i) {
                                b.Solve60FPS(common::StrongHandle<PhysicsTileInteractor>(i.p));
                            }>()});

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

bool CollidedBit(const Interactor& i, i32 bit) { return bit >= 0 && bit < 4 && (i.GetCollidedFlags() >> bit) & 1u; }

// The collided entry i, or null after logging when i is outside the list.
const CollidedTile* CollidedEntry(Ctx& c, const Interactor& it, i32 i)
{
    const auto& tiles = it.GetCollidedTiles();
    if (i >= 0 && i < i32(tiles.size())) return &tiles[size_t(i)];
    c.Error("collided entry %d outside the %d of the last sweep", i, i32(tiles.size()));
    return nullptr;
}

const TouchQuerySlot* TouchSlot(Ctx& c, const Interactor& it, i32 slot)
{
    const TouchQuerySlot* s = it.GetTouchSlot(slot);
    if (!s) c.Error("touch query slot %d outside the %d queried", slot, it.GetTouchSlotCount());
    return s;
}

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
    if (!s) return false;
    if (entry >= 0 && entry < i32(s->list.size())) return true;
    c.Error("query entry %d outside the %d found", entry, i32(s->list.size()));
    return false;
}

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
                     const GameObject* o = StrongWrapper<GameObject>::FromVariable(c.Machine(), v.v);
                     i.SetIgnoredGameObjectId(o ? o->GetUniqueId() : 1);
                 }>(),
    bind::Method<"DebugDraw", +[](Interactor&, Vec) {}>(),
};

constexpr std::array kInteractorContactRecords = {
    bind::Method<"ResetCollided", +[](Interactor& i) { i.ResetCollided(); }>(),
    bind::Method<"IsCollided", +[](Interactor& i) { return i.IsCollided(); }>(),
    bind::Method<"IsCollidedDirection", +[](Interactor& i, Int d) { return CollidedBit(i, d.v); }>(),
    bind::Method<"GetCollidedNum", +[](Interactor& i) { return i32(i.GetCollidedTiles().size()); }>(),
    bind::Method<"GetCollidedTileIndex",
                 +[](Interactor& i, Ctx& c, Int n) {
                     const CollidedTile* t = CollidedEntry(c, i, n.v);
                     return t ? Float4{f32(t->x), f32(t->y), 0, 0} : Float4{};
                 }>(),
    bind::Method<"GetCollidedTileEdgeDirection",
                 +[](Interactor& i, Ctx& c, Int n) {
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

constexpr std::array kInteractorPositionRecords = {
    bind::Method<"CalcP00", +[](Interactor& i, Vec p) { return i.CalcP00(F4(p)); }>(),
    bind::Method<"CalcP01", +[](Interactor& i, Vec p) { return i.CalcP01(F4(p)); }>(),
    bind::Method<"CalcP10", +[](Interactor& i, Vec p) { return i.CalcP10(F4(p)); }>(),
    bind::Method<"CalcP11", +[](Interactor& i, Vec p) { return i.CalcP11(F4(p)); }>(),
    bind::Method<"CalcCornerPos", +[](Interactor& i, Vec p, Int x, Int y) { return i.CalcCornerPos(F4(p), x.v, y.v); }>(),
    bind::Method<"CalcEdgePos", +[](Interactor& i, Vec p, Int d) { return i.CalcEdgePos(F4(p), d.v); }>(),
    bind::Method<"Eject", +[](Interactor& i, Vec p, Int d) { return i.Eject(F4(p), d.v); }>(),
    bind::Method<"EjectToGrounded",
                 +[](Interactor& i, Vec p, Int attempts, Int side) { return i.EjectToGrounded(F4(p), attempts.v, side.v); }>(),
    bind::Method<"HasGrounded", +[](Interactor& i, Vec p) { return i.HasGrounded(F4(p)); }>(),
    bind::Method<"CalcWater", +[](Interactor& i, Vec p) { return i.CalcWater(F4(p)); }>(),
    bind::Method<"CalcPoisonGas", +[](Interactor& i, Vec p) { return i.CalcPoisonGas(F4(p)); }>(),
    bind::Method<"AddPoisonGas", +[](Interactor& i, Vec p, Int amount) { i.AddPoisonGas(F4(p), amount.v); }>(),
    bind::Method<"ErasePoisonGas", +[](Interactor& i, Vec p) { i.ErasePoisonGas(F4(p)); }>(),
};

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
                     return Interactor::AnyQueriedAnyAttributeOf(TouchSlot(c, i, s.v), u32(mask.v));
                 }>(),
    bind::Method<"GetQueriedTouchTileObjectId",
                 +[](Interactor& i, Ctx& c, Int s, Int e) {
                     const TouchQuerySlot* slot = TouchSlot(c, i, s.v);
                     return EntryInRange(c, slot, e.v) ? Interactor::GetQueriedTileObjectId(slot, e.v) : -1;
                 }>(),
    bind::Method<"GetQueriedTouchGameObjectId",
                 +[](Interactor& i, Ctx& c, Int s, Int e) {
                     const TouchQuerySlot* slot = TouchSlot(c, i, s.v);
                     return EntryInRange(c, slot, e.v) ? Interactor::GetQueriedGameObjectId(slot, e.v) : -1;
                 }>(),
    bind::Method<"FindQueriedTouchAnyAttributeOf",
                 +[](Interactor& i, Ctx& c, Int s, Int mask) {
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
                     return i.QueryAdjacentCollisionTileObjects(F4(p), F4(m), F4(s));
                 }>(),
    bind::Method<"QueryAdjacentBuildings",
                 +[](Interactor& i, Vec p, Vec m, Vec s) { return i.QueryAdjacentBuildings(F4(p), F4(m), F4(s)); }>(),
    bind::Method<"GetQueriedAdjacentCount",
                 +[](Interactor& i, Ctx& c, Int s, Int d) {
                     return Interactor::GetQueriedCount(AdjacentSlot(c, i, s.v, d.v));
                 }>(),
    bind::Method<"AnyQueriedAdjacentAnyAttributeOf",
                 +[](Interactor& i, Ctx& c, Int s, Int d, Int mask) {
                     return Interactor::AnyQueriedAnyAttributeOf(AdjacentSlot(c, i, s.v, d.v), u32(mask.v));
                 }>(),
    bind::Method<"GetQueriedAdjacentTileObjectId",
                 +[](Interactor& i, Ctx& c, Int s, Int d, Int e) {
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
                     return i.FindQueriedAnyAttributeOf(AdjacentSlot(c, i, s.v, d.v), u32(mask.v));
                 }>(),
    bind::Method<"FindQueriedAdjacentGameObjectType",
                 +[](Interactor& i, Ctx& c, Int s, Int d, Int type) {
                     return i.FindQueriedGameObjectType(AdjacentSlot(c, i, s.v, d.v), type.v);
                 }>(),
    bind::Method<"FindQueriedAdjacentHighest",
                 +[](Interactor& i, Ctx& c, Int s, Int d) { return i.FindQueriedHighest(AdjacentSlot(c, i, s.v, d.v)); }>(),
};

constexpr auto kInteractorRecords =
    bind::Join(bind::Join(kInteractorSettingRecords, kInteractorContactRecords),
               bind::Join(kInteractorPositionRecords, kInteractorQueryRecords));

// --- classes and constructors -------------------------------------------------------------------

const gmBindingClass kEnvironmentClass = bind::Class("PhysicsEnvironment", kEnvironmentRecords);
const gmBindingClass kInteractorClass = bind::Class("PhysicsTileInteractor", kInteractorRecords);
const gmBindingClass kBodyClass = bind::Class("PhysicsBody", kBodyRecords);
const gmBindingClass kMinimalClass = bind::Class("PhysicsBodyMinimal", kMinimalRecords);
const gmBindingClass kFixedClass = bind::Class("PhysicsBodyFixed", kFixedRecords);
const gmBindingClass kSteeringClass = bind::Class("SteeringModel", kSteeringRecords);

// The constructors.
template <class T>
gmVariable NewWithEnvironment(Ctx& c, Obj<PhysicsEnvironment> e)
{
    return bind::NewWrapped(c.Machine(), new T(e.p));
}
template <class T>
gmVariable NewPlain(Ctx& c)
{
    return bind::NewWrapped(c.Machine(), new T());
}

const gmFunctionEntry kInteractorTable[] = {
    bind::Function<"SetVisDebugChannel", +[](Int channel) { g_physicsDebugChannel = channel.v; }>(),
};

}  // namespace

void RegisterPhysicsLibrary(gmMachine* machine)
{
    StrongWrapper<PhysicsEnvironment>::Register(
        machine, kEnvironmentClass, bind::FunctionOf<"NewPhysicsEnvironment", &NewPlain<PhysicsEnvironment>>());
    StrongWrapper<PhysicsTileInteractor>::Register(
        machine, kInteractorClass,
        bind::FunctionOf<"NewPhysicsTileInteractor", &NewWithEnvironment<PhysicsTileInteractor>>());
    StrongWrapper<PhysicsBody>::Register(machine, kBodyClass,
                                         bind::FunctionOf<"NewPhysicsBody", &NewWithEnvironment<PhysicsBody>>());
    StrongWrapper<PhysicsBodyMinimal>::Register(
        machine, kMinimalClass, bind::FunctionOf<"NewPhysicsBodyMinimal", &NewWithEnvironment<PhysicsBodyMinimal>>());
    StrongWrapper<PhysicsBodyFixed>::Register(
        machine, kFixedClass, bind::FunctionOf<"NewPhysicsBodyFixed", &NewWithEnvironment<PhysicsBodyFixed>>());
    StrongWrapper<SteeringModel>::Register(machine, kSteeringClass,
                                           bind::FunctionOf<"NewSteeringModel", &NewPlain<SteeringModel>>());
    machine->GetGlobals()->SetByName(machine, "g_DEFAULT_GRAVITY_STRENGTH", gmVariable::Float(kDefaultGravityStrength));
    machine->AddFunctionTable(kInteractorTable, int(std::size(kInteractorTable)), "PhysicsTileInteractor");
}

i32 GetPhysicsDebugChannel() { return g_physicsDebugChannel; }
