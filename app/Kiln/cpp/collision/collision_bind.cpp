#include "app/Kiln/cpp/collision/collision_bind.h"

#include <cmath>

#include "app/Kiln/cpp/collision/collision_organizer_tiled.h"
#include "app/Kiln/cpp/script_bind_table.h"
#include "app/Kiln/cpp/tiles/tile_world_physical.h"
#include "script/gmTableObject.h"

using namespace kiln;
namespace bind = kiln::bind;
using bind::Ctx;
using bind::FloatBits;
using bind::Int;
using bind::Number;
using bind::Obj;
using bind::OptInt;
using bind::Vec;

namespace {

Vec2 V(const Vec& v) { return {v.x, v.y}; }
Vec Out(Vec2 v) { return {v.x, v.y}; }

// --- CollisionObject ---------------------------------------------------------------------------

using Object = CollisionObject;

const gmBindingRecord kObjectRecords[] = {
    bind::Method<"Release", +[](Object& o) { o.Release(); }>(),
    bind::Method<"SetGameObject", +[](Object& o, Obj<GameObject> g) { o.SetGameObject(g.p); }>(),
    bind::Method<"SetPos", +[](Object& o, Vec v) { o.SetPos(v.x, v.y); }>(),
    bind::Method<"SetOffset", +[](Object& o, Vec v) { o.SetOffset(v.x, v.y); }>(),
    bind::Method<"SetVel", +[](Object& o, Vec v) { o.SetVel(v.x, v.y); }>(),
    bind::Method<"SetMass", +[](Object& o, Number m) { o.SetMass(m.v); }>(),
    bind::Method<"SetAngle", +[](Object& o, Number a) { o.SetAngle(a.v); }>(),
    bind::Method<"SetAABB", +[](Object& o, Vec size) { o.SetAABB(size.x, size.y); }>(),
    bind::Method<"SetCircle", +[](Object& o, Number r) { o.SetCircle(r.v); }>(),
    bind::Method<"SetSegment", +[](Object& o, Vec start, Vec end) { o.SetSegment(V(start), V(end)); }>(),
    bind::Method<"SetEnabled", +[](Object& o, Int on) { o.SetEnabled(on.v != 0); }>(),
    bind::Method<"SetIgnoreEntryCount", +[](Object& o, Int n) { o.SetIgnoreEntryCount(n.v); }>(),
    bind::Method<"IsEnabled", +[](Object& o) { return o.IsEnabled(); }>(),
    bind::Method<"GetGameObject",
                 +[](Object& o, Ctx& c) {
                     return o.GetGameObject() ? bind::NewWrapped(c.Machine(), o.GetGameObject()) : gmVariable();
                 }>(),
    bind::Method<"GetGameObjectUniqueId",
                 +[](Object& o) { return o.GetGameObject() ? o.GetGameObject()->GetUniqueId() : 0; }>(),
    bind::Method<"GetPos", +[](Object& o) { return Out(o.GetPos()); }>(),
    bind::Method<"GetOffset", +[](Object& o) { return Out(o.GetOffset()); }>(),
    bind::Method<"GetAngle", +[](Object& o) { return o.GetAngle(); }>(),
    bind::Method<"GetVel", +[](Object& o) { return Out(o.GetVel()); }>(),
    bind::Method<"GetWorldPos", +[](Object& o) { return Out(o.GetWorldPos()); }>(),
    bind::Method<"GetUniqueId", +[](Object& o) { return o.GetUniqueId(); }>(),
    bind::Method<"GetAABBMin", +[](Object& o) { return Vec{o.GetWorldShape().x, o.GetWorldShape().y}; }>(),
    bind::Method<"GetAABBMax", +[](Object& o) { return Vec{o.GetWorldShape().z, o.GetWorldShape().w}; }>(),
    bind::Method<"GetAABBSize", +[](Object& o) { return Out(o.GetParamA()); }>(),
    bind::Method<"GetAABBSizeHalf", +[](Object& o) { return Out(o.GetParamB()); }>(),
    bind::Method<"GetCircleRadius", +[](Object& o) { return o.GetParamA().x; }>(),
    bind::Method<"GetSegmentP0", +[](Object& o) { return Vec{o.GetWorldShape().x, o.GetWorldShape().y}; }>(),
    bind::Method<"GetSegmentP1", +[](Object& o) { return Vec{o.GetWorldShape().z, o.GetWorldShape().w}; }>(),
    bind::Method<"GetSegmentLength",
                 +[](Object& o) {
                     const Float4& s = o.GetWorldShape();
                     const f32 dx = s.z - s.x, dy = s.w - s.y;
                     return std::sqrt(dx * dx + dy * dy);
                 }>(),
    bind::Method<"HasCollided", +[](Object& o) { return o.HasCollided(); }>(),
    bind::Method<"DebugDraw", +[](Object&) {}>(),
};

// --- CollisionTable ----------------------------------------------------------------------------

const gmBindingRecord kTableRecords[] = {
    bind::Method<"Release", +[](CollisionTable& t) { t.Clear(); }>(),
    bind::Method<"SetInteractionGmCallback",
                 +[](CollisionTable& t, Ctx& c, Int a, Int b, bind::Value f) {
                     if (!t.InRange(a.v) || !t.InRange(b.v)) {
                         c.Fail("object types %d and %d: the table covers 0 to %d", a.v, b.v, t.GetDimension() - 1);
                         return;
                     }
                     gmFunctionObject* function = f.v.GetFunctionObjectSafe();
                     if (!function) {
                         t.SetPushApart(a.v, b.v);
                         return;
                     }
                     // The table refers to it now: mark it if a collection is under way.
                     c.Machine()->GetGC()->GreyIfUnmarked(reinterpret_cast<gmObject*>(function));
                     t.SetCallback(a.v, b.v, function);
                 }>(),
};

bool TraceTable(gmMachine*, gmUserObject* object, gmGarbageCollector* gc, int, int& workDone)
{
    if (const CollisionTable* table = static_cast<const CollisionTable*>(object->m_user)) table->Trace(gc, workDone);
    return true;
}

// --- CollisionOrganizerTiled -------------------------------------------------------------------------

using Grid = CollisionOrganizerTiled;
using Options = Grid::RaycastOptions;

// The operations a grid refuses while it answers its own pairs.
bool Refused(Ctx& c, bool done, const char* what)
{
    if (!done) c.Error("%s refused: the grid is answering the pairs of its own Execute", what);
    return !done;
}

Options Opt(OptInt any, OptInt all, OptInt none) { return {any.v, all.v, none.v}; }

const Grid::FoundObject* Found(Grid& g, Int i) { return g.GetFoundAt(i.v); }

const gmBindingRecord kGridRecords[] = {
    bind::Method<"Release", +[](Grid& g, Ctx& c) { Refused(c, g.Release(), "Release"); }>(),
    bind::Method<"SetTileWorld", +[](Grid& g, Obj<TileWorldPhysical> w) { g.SetTileWorld(w.p); }>(),
    bind::Method<"ClearEntryMap", +[](Grid& g, Ctx& c) { Refused(c, g.ClearEntryMap(), "ClearEntryMap"); }>(),
    bind::Method<"Entry", +[](Grid& g, Ctx& c, Obj<CollisionObject> o) { Refused(c, g.Entry(*o.p), "Entry"); }>(),
    bind::Method<"Execute", +[](Grid& g, Ctx& c) { Refused(c, g.Execute(c.Thread()), "Execute"); }>(),
    bind::Method<"FindNearestByCircle",
                 +[](Grid& g, Vec centre, FloatBits r, Int tags) { return g.FindNearestByCircle(V(centre), r.v, tags.v); }>(),
    bind::Method<"FindNearestByCircleWithRaycast",
                 +[](Grid& g, Vec centre, FloatBits r, Int tags, OptInt o0, OptInt o1, OptInt o2) {
                     return g.FindNearestByCircleWithRaycast(V(centre), r.v, tags.v, Opt(o0, o1, o2));
                 }>(),
    bind::Method<"FindByBounds",
                 +[](Grid& g, Vec min, Vec max, Int tags) { return g.FindByBounds(V(min), V(max), tags.v); }>(),
    bind::Method<"FindByCircle",
                 +[](Grid& g, Vec centre, FloatBits r, Int tags) { return g.FindByCircle(V(centre), r.v, tags.v); }>(),
    bind::Method<"FindByRay", +[](Grid& g, Vec from, Vec to, Int tags) { return g.FindByRay(V(from), V(to), tags.v); }>(),
    bind::Method<"FindByCircleWithRaycast",
                 +[](Grid& g, Vec centre, FloatBits r, Int tags, OptInt o0, OptInt o1, OptInt o2) {
                     return g.FindByCircleWithRaycast(V(centre), r.v, tags.v, Opt(o0, o1, o2));
                 }>(),
    bind::Method<"FindNearestByFanWithRaycast",
                 +[](Grid& g, Vec origin, FloatBits minDist, FloatBits maxDist, FloatBits direction,
                     FloatBits halfAngle, FloatBits weight, Int tags, OptInt o0, OptInt o1, OptInt o2) {
                     return g.FindNearestByFanWithRaycast(V(origin), minDist.v, maxDist.v, direction.v, halfAngle.v,
                                                          weight.v, tags.v, Opt(o0, o1, o2));
                 }>(),
    bind::Method<"FindByFanWithRaycast",
                 +[](Grid& g, Vec origin, FloatBits minDist, FloatBits maxDist, FloatBits direction,
                     FloatBits halfAngle, Int tags, OptInt o0, OptInt o1, OptInt o2) {
                     return g.FindByFanWithRaycast(V(origin), minDist.v, maxDist.v, direction.v, halfAngle.v, tags.v,
                                                   Opt(o0, o1, o2));
                 }>(),
    bind::Method<"GetFoundNumObjects", +[](Grid& g) { return i32(g.GetFound().size()); }>(),
    bind::Method<"GetFoundCollisionObjUniqueId",
                 +[](Grid& g, Int i) {
                     const Grid::FoundObject* r = Found(g, i);
                     return r ? r->object->GetUniqueId() : 0;
                 }>(),
    bind::Method<"GetFoundGameObjUniqueId",
                 +[](Grid& g, Int i) {
                     const Grid::FoundObject* r = Found(g, i);
                     const GameObject* o = r ? r->object->GetGameObject() : nullptr;
                     return o ? o->GetUniqueId() : 0;
                 }>(),
    bind::Method<"GetFoundPos",
                 +[](Grid& g, Int i) {
                     const Grid::FoundObject* r = Found(g, i);
                     return r ? Out(r->position) : Vec{};
                 }>(),
    bind::Method<"GetFoundDir",
                 +[](Grid& g, Int i) {
                     const Grid::FoundObject* r = Found(g, i);
                     if (!r || !r->hasDirection) return gmVariable();
                     return gmVariable::Vector(r->direction.x, r->direction.y, 0.0f);
                 }>(),
    bind::Method<"GetFoundLen",
                 +[](Grid& g, Int i) {
                     const Grid::FoundObject* r = Found(g, i);
                     return r ? r->length : 0.0f;
                 }>(),
    bind::Method<"GetFoundAngle",
                 +[](Grid& g, Int i) {
                     const Grid::FoundObject* r = Found(g, i);
                     return r && r->hasDirection ? gmVariable::Float(r->angle) : gmVariable();
                 }>(),
};

bool TraceGrid(gmMachine*, gmUserObject* object, gmGarbageCollector* gc, int, int& workDone)
{
    if (const Grid* grid = static_cast<const Grid*>(object->m_user)) grid->Trace(gc, workDone);
    return true;
}

// --- constructors and the table "CollisionObject" ----------------------------------------------------

gmVariable NewObject(Ctx& c) { return bind::NewWrapped(c.Machine(), new CollisionObject()); }

gmVariable NewTable(Ctx& c, Int n)
{
    if (n.v < 0 || n.v > CollisionTable::kMaxDimension) {
        c.Error("a collision table covers 0 to %d object types, not %d", CollisionTable::kMaxDimension, n.v);
        return gmVariable();
    }
    return bind::NewWrapped(c.Machine(), new CollisionTable(n.v));
}

gmVariable NewGrid(Ctx& c, Int width, Int height, FloatBits tileSize, bind::Value table, Int mapCount)
{
    if (!Grid::IsValidGeometry(width.v, height.v, tileSize.v, mapCount.v)) {
        c.Error("no collision grid of %d x %d cells of size %g in %d maps", width.v, height.v, f64(tileSize.v),
                mapCount.v);
        return gmVariable();
    }
    CollisionTable* t = StrongWrapper<CollisionTable>::FromVariable(c.Machine(), table.v);
    return bind::NewWrapped(c.Machine(), new Grid(width.v, height.v, tileSize.v, t, mapCount.v));
}

// Inside and Intersect take two collision objects.
using PairTest = bool (*)(const CollisionObject&, const CollisionObject&);
template <PairTest Test>
bool RunTest(Obj<CollisionObject> a, Obj<CollisionObject> b)
{
    return Test(*a.p, *b.p);
}

const gmFunctionEntry kFunctions[] = {
    bind::Function<"SetVisDebugChannel", +[](bind::Value) {}>(),
    bind::Function<"Inside", &RunTest<&CollisionObject::Inside>>(),
    bind::Function<"Intersect", &RunTest<&CollisionObject::Intersect>>(),
    bind::Function<"RegisterGameObjectFromId",
                   +[](Ctx& c, bind::Value table) { SetCollisionGameObjectTable(c.Machine(), table.v); }>(),
};

const gmBindingClass kObjectClass = bind::Class("CollisionObject", kObjectRecords);
const gmBindingClass kTableClass = bind::Class("CollisionTable", kTableRecords);
const gmBindingClass kGridClass = bind::Class("CollisionOrganizerTiled", kGridRecords);

}  // namespace

void RegisterCollisionLibrary(gmMachine* machine)
{
    StrongWrapper<CollisionObject>::Register(machine, kObjectClass,
                                             bind::FunctionOf<"NewCollisionObject", &NewObject>());
    StrongWrapper<CollisionTable>::Register(machine, kTableClass, bind::FunctionOf<"NewCollisionTable", &NewTable>(),
                                            &TraceTable);
    StrongWrapper<Grid>::Register(machine, kGridClass, bind::FunctionOf<"NewCollisionOrganizerTiled", &NewGrid>(),
                                  &TraceGrid);
    // Registered one at a time, as the game does.
    for (const gmFunctionEntry& f : kFunctions) machine->AddFunctionTable(&f, 1, "CollisionObject");
}
