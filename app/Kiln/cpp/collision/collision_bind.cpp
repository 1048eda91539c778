/*
 * Exposes collision objects, collision tables and the tiled collision grid to scripts. Each class
 * is a list of bind::Method records whose lambdas take the receiver first. The parameter types
 * that follow (Vec, Int, Float, Number, Count, OptInt, Obj, Value, Ctx) decide how the script
 * arguments are read, and any value a lambda returns becomes the script result.
 * RegisterCollisionLibrary registers the three classes with their constructors, adding trace
 * callbacks for the table and the grid, and adds the loose functions under the table name
 * "CollisionObject". Reference rows for script writers follow.
 */
#include "app/Kiln/cpp/collision/collision_bind.h"

#include <cmath>

#include "app/Kiln/cpp/collision/collision_organizer_tiled.h"
#include "app/Kiln/cpp/script_bind_table.h"
#include "app/Kiln/cpp/tiles/tile_world_physical.h"
#include "script/gmTableObject.h"

using namespace kiln;
namespace bind = kiln::bind;
using bind::Count;
using bind::Ctx;
using bind::Float;
using bind::Int;
using bind::Number;
using bind::Obj;
using bind::OptInt;
using bind::Vec;

namespace {

// These convert between script vectors and Vec2, keeping only x and y; a script vector's z is
// dropped on the way in.
Vec2 V(const Vec& v) { return {v.x, v.y}; }
Vec Out(Vec2 v) { return {v.x, v.y}; }

// --- CollisionObject ---------------------------------------------------------------------------

using Object = CollisionObject;

// The getters that read GetWorldShape report the shape as placed at the last grid entry. That
// Float4 holds two points, (x, y) and (z, w): the box's min and max corners, or the segment's
// start and end. This is why the AABB readers and the segment readers share the same fields.
// GetParamA and GetParamB read the same fields whatever the shape, so GetCircleRadius on a box
// returns the box's width.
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
                     // A null variable stands for "no game object"; otherwise the game object is
                     // wrapped for this machine.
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
                     // The length is measured between the two world-space end points. A segment
                     // from (1, 1) to (4, 5) gives dx 3, dy 4 and a length of 5.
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
                     // Both types are checked before the table is touched, so an out-of-range pair
                     // leaves it unchanged. Fail makes the script call fail, as the reference row
                     // states.
                     if (!t.InRange(a.v) || !t.InRange(b.v)) {
                         // The upper bound in the message is the dimension minus one, for example
                         // "0 to 7" for a table of 8 types.
                         c.Fail("object types %d and %d: the table covers 0 to %d", a.v, b.v, t.GetDimension() - 1);
                         return;
                     }
                     // Any argument that is not a function, whether null, a number or missing,
                     // selects the push apart instead of a callback.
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

// The collector calls this for each wrapped table, and it forwards to the table's own Trace so the
// functions stored there are marked. A wrapper holding no table traces nothing and still returns
// true.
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
    // Each guarded grid method reports whether it ran; false means the grid is inside its own
    // Execute, for example when a collision callback calls back into the grid. Refused logs the
    // error in that case and returns true.
    if (!done) c.Error("%s refused: the grid is answering the pairs of its own Execute", what);
    return !done;
}

// The three options are passed in the order any, all, none; any that are left out read as 0, as
// the reference rows state.
Options Opt(OptInt any, OptInt all, OptInt none) { return {any.v, all.v, none.v}; }

// The readers below treat a null result as an index outside the last query's list. In that case
// they fall back to 0, (0, 0) or null.
const Grid::FoundObject* Found(Grid& g, Int i) { return g.GetFoundAt(i.v); }

// Release, ClearEntryMap, Entry and Execute go through Refused and log an error when the grid
// refuses them. Execute is given the calling thread, on which the table's callbacks run. Each Find
// query returns the number of objects it found, and the GetFound readers index that query's
// results until the next query.
const gmBindingRecord kGridRecords[] = {
    bind::Method<"Release", +[](Grid& g, Ctx& c) { Refused(c, g.Release(), "Release"); }>(),
    bind::Method<"SetTileWorld", +[](Grid& g, Obj<TileWorldPhysical> w) { g.SetTileWorld(w.p); }>(),
    bind::Method<"ClearEntryMap", +[](Grid& g, Ctx& c) { Refused(c, g.ClearEntryMap(), "ClearEntryMap"); }>(),
    bind::Method<"Entry", +[](Grid& g, Ctx& c, Obj<CollisionObject> o) { Refused(c, g.Entry(*o.p), "Entry"); }>(),
    bind::Method<"Execute", +[](Grid& g, Ctx& c) { Refused(c, g.Execute(c.Thread()), "Execute"); }>(),
    bind::Method<"FindNearestByCircle",
                 +[](Grid& g, Vec centre, Float r, Int tags) { return g.FindNearestByCircle(V(centre), r.v, tags.v); }>(),
    bind::Method<"FindNearestByCircleWithRaycast",
                 +[](Grid& g, Vec centre, Float r, Int tags, OptInt o0, OptInt o1, OptInt o2) {
                     // The three optional masks become the raycast options for the visibility test
                     // from the centre.
                     return g.FindNearestByCircleWithRaycast(V(centre), r.v, tags.v, Opt(o0, o1, o2));
                 }>(),
    bind::Method<"FindByBounds",
                 +[](Grid& g, Vec min, Vec max, Int tags) { return g.FindByBounds(V(min), V(max), tags.v); }>(),
    bind::Method<"FindByCircle",
                 +[](Grid& g, Vec centre, Float r, Int tags) { return g.FindByCircle(V(centre), r.v, tags.v); }>(),
    bind::Method<"FindByRay", +[](Grid& g, Vec from, Vec to, Int tags) { return g.FindByRay(V(from), V(to), tags.v); }>(),
    bind::Method<"FindByCircleWithRaycast",
                 +[](Grid& g, Vec centre, Float r, Int tags, OptInt o0, OptInt o1, OptInt o2) {
                     return g.FindByCircleWithRaycast(V(centre), r.v, tags.v, Opt(o0, o1, o2));
                 }>(),
    bind::Method<"FindNearestByFanWithRaycast",
                 +[](Grid& g, Vec origin, Float minDist, Float maxDist, Float direction,
                     Float halfAngle, Float weight, Int tags, OptInt o0, OptInt o1, OptInt o2) {
                     // The weight is passed straight through; per the reference row it balances
                     // closeness to the direction against distance when a single best object is
                     // chosen.
                     return g.FindNearestByFanWithRaycast(V(origin), minDist.v, maxDist.v, direction.v, halfAngle.v,
                                                          weight.v, tags.v, Opt(o0, o1, o2));
                 }>(),
    bind::Method<"FindByFanWithRaycast",
                 +[](Grid& g, Vec origin, Float minDist, Float maxDist, Float direction,
                     Float halfAngle, Int tags, OptInt o0, OptInt o1, OptInt o2) {
                     // The same ring sector as above, without a weight, returns every visible
                     // match instead of one.
                     return g.FindByFanWithRaycast(V(origin), minDist.v, maxDist.v, direction.v, halfAngle.v, tags.v,
                                                   Opt(o0, o1, o2));
                 }>(),
    bind::Method<"GetFoundNumObjects", +[](Grid& g) { return i32(g.GetFound().size()); }>(),
    bind::Method<"GetFoundCollisionObjUniqueId",
                 +[](Grid& g, Int i) {
                     // 0 is also the answer for an index outside the list.
                     const Grid::FoundObject* r = Found(g, i);
                     return r ? r->object->GetUniqueId() : 0;
                 }>(),
    bind::Method<"GetFoundGameObjUniqueId",
                 +[](Grid& g, Int i) {
                     const Grid::FoundObject* r = Found(g, i);
                     // A found object without a game object also yields 0, so the result cannot
                     // tell that case apart from a bad index.
                     const GameObject* o = r ? r->object->GetGameObject() : nullptr;
                     return o ? o->GetUniqueId() : 0;
                 }>(),
    bind::Method<"GetFoundPos",
                 +[](Grid& g, Int i) {
                     const Grid::FoundObject* r = Found(g, i);
                     // Vec{} gives the (0, 0) that the reference row promises for an index outside
                     // the list.
                     return r ? Out(r->position) : Vec{};
                 }>(),
    bind::Method<"GetFoundDir",
                 +[](Grid& g, Int i) {
                     const Grid::FoundObject* r = Found(g, i);
                     // An object with no direction, such as one lying on the query point, reads as
                     // null rather than a zero vector; otherwise the result is a vector with z set
                     // to 0.
                     if (!r || !r->hasDirection) return gmVariable();
                     return gmVariable::Vector(r->direction.x, r->direction.y, 0.0f);
                 }>(),
    bind::Method<"GetFoundLen",
                 +[](Grid& g, Int i) {
                     const Grid::FoundObject* r = Found(g, i);
                     // 0.0f for a bad index is the same value an object lying on the query point
                     // would report.
                     return r ? r->length : 0.0f;
                 }>(),
    bind::Method<"GetFoundAngle",
                 +[](Grid& g, Int i) {
                     const Grid::FoundObject* r = Found(g, i);
                     // Both branches are built as gmVariable so the lambda has a single return
                     // type.
                     return r && r->hasDirection ? gmVariable::Float(r->angle) : gmVariable();
                 }>(),
};

// Forwards to the grid's own Trace so the script objects it refers to are marked, just as
// TraceTable does for tables; a wrapper without a grid still returns true.
bool TraceGrid(gmMachine*, gmUserObject* object, gmGarbageCollector* gc, int, int& workDone)
{
    if (const Grid* grid = static_cast<const Grid*>(object->m_user)) grid->Trace(gc, workDone);
    return true;
}

// --- constructors and the table "CollisionObject" ----------------------------------------------------

gmVariable NewObject(Ctx& c) { return bind::NewWrapped(c.Machine(), new CollisionObject()); }

// A count outside 0 to kMaxDimension logs an error and returns a null variable instead of failing
// the call. A count that is not an int is rejected by Count before this runs.
gmVariable NewTable(Ctx& c, Count n)
{
    if (n.v < 0 || n.v > CollisionTable::kMaxDimension) {
        c.Error("a collision table covers 0 to %d object types, not %d", CollisionTable::kMaxDimension, n.v);
        return gmVariable();
    }
    return bind::NewWrapped(c.Machine(), new CollisionTable(n.v));
}

// The geometry is checked before anything is built; a bad width, height, tile size or map count
// logs an error and yields null.
gmVariable NewGrid(Ctx& c, Count width, Count height, Float tileSize, bind::Value table, Count mapCount)
{
    if (!Grid::IsValidGeometry(width.v, height.v, tileSize.v, mapCount.v)) {
        c.Error("no collision grid of %d x %d cells of size %g in %d maps", width.v, height.v, f64(tileSize.v),
                mapCount.v);
        return gmVariable();
    }
    // Any value other than a CollisionTable leaves t null, and the grid is then built without a
    // table, as the constructor row describes.
    CollisionTable* t = StrongWrapper<CollisionTable>::FromVariable(c.Machine(), table.v);
    return bind::NewWrapped(c.Machine(), new Grid(width.v, height.v, tileSize.v, t, mapCount.v));
}

// Inside and Intersect take two collision objects.
using PairTest = bool (*)(const CollisionObject&, const CollisionObject&);
// Turns a two-object test into a script function. Because the parameters are Obj, an argument that
// is not a CollisionObject fails the call, as the reference rows state, and the test then does not
// run.
template <PairTest Test>
bool RunTest(Obj<CollisionObject> a, Obj<CollisionObject> b)
{
    return Test(*a.p, *b.p);
}

// These are loose functions, registered under the table name CollisionObject rather than K.
// SetVisDebugChannel accepts one value of any kind and ignores it. RegisterGameObjectFromId passes
// the script table on, and per its reference row the table is not kept alive by this call, so
// scripts must keep their own reference to it.
const gmFunctionEntry kFunctions[] = {
    bind::Function<"SetVisDebugChannel", +[](bind::Value) {}>(),
    bind::Function<"Inside", &RunTest<&CollisionObject::Inside>>(),
    bind::Function<"Intersect", &RunTest<&CollisionObject::Intersect>>(),
    bind::Function<"RegisterGameObjectFromId",
                   +[](Ctx& c, bind::Value table) { SetCollisionGameObjectTable(c.Machine(), table.v); }>(),
};

// These are the class names that scripts see and that the reference pages use.
const gmBindingClass kObjectClass = bind::Class("CollisionObject", kObjectRecords);
const gmBindingClass kTableClass = bind::Class("CollisionTable", kTableRecords);
const gmBindingClass kGridClass = bind::Class("CollisionOrganizerTiled", kGridRecords);

}  // namespace

// Each class is registered with its constructor; only the table and the grid get trace callbacks.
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

// --- reference rows -------------------------------------------------------------------------------

#include "script/gmDoc.h"

// Positions are world units, y growing upward, as the physics bodies that feed them.

GM_DOC_TYPE_PAGE("CollisionObject", "physics",
                 "The shape (box, circle or segment) a game object collides with: entered into a "
                 "`CollisionOrganizerTiled` each frame, it meets the others there, and the collision table "
                 "decides what happens. Its shape is relative to its position plus offset.",
                 "Made by `K.NewCollisionObject()` (no shape, enabled, a new unique id); `Release` lets go of its "
                 "game object, and it goes when the last value, updater or grid holding it is collected.",
                 "physics.md");
// These rows describe the CollisionObject methods in the same order as kObjectRecords: name,
// arguments, result and description.
const gmDocRow kObjectDocs[] = {
    {"Release", "", "nothing", "Lets go of the game object, forgets the collisions gathered and disables the object."},
    {"SetGameObject", "object: GameObject -- the owning game object", "nothing",
     "Sets the game object it belongs to (its type picks the table entry, its tags the queries). A value of "
     "another kind is an error and the call fails."},
    {"SetPos", "pos: vector -- world units, z ignored", "nothing", "Sets the position."},
    {"SetOffset", "offset: vector -- world units, z ignored", "nothing", "Sets where the shape lies from the position."},
    {"SetVel", "vel: vector -- world units a step, z ignored", "nothing", "Sets the velocity."},
    {"SetMass", "val: float or int -- mass, 1 at start", "nothing", "Sets the mass. Another kind is an error and the call fails."},
    {"SetAngle", "val: float or int -- radians", "nothing",
     "Sets the angle. Another kind is an error and the call fails."},
    {"SetAABB", "size: vector -- (width, height) in world units", "nothing", "Makes the shape a box of that size."},
    {"SetCircle", "val: float or int -- radius in world units", "nothing",
     "Makes the shape a circle of that radius. Another kind is an error and the call fails."},
    {"SetSegment", "start: vector -- world units from the position; end: vector -- world units from the position",
     "nothing", "Makes the shape the segment between the two points."},
    {"SetEnabled", "flag: int -- non-zero enables", "nothing",
     "Enables or disables the object; a disabled object neither collides nor is found."},
    {"SetIgnoreEntryCount", "count: int -- grid entries to skip, 0 or less for none", "nothing",
     "The number of coming grid entries that skip the cells (the object is not tested in those frames)."},
    {"IsEnabled", "", "int -- 1 or 0", "Whether the object is enabled."},
    {"GetGameObject", "", "GameObject or null", "The game object it belongs to; null when none."},
    {"GetGameObjectUniqueId", "", "int", "The unique id of its game object; 0 when none."},
    {"GetPos", "", "vector -- world units", "The position."},
    {"GetOffset", "", "vector -- world units", "The shape's offset from the position."},
    {"GetAngle", "", "float -- radians", "The angle."},
    {"GetVel", "", "vector -- world units a step", "The velocity."},
    {"GetWorldPos", "", "vector -- world units", "The position plus offset at the last grid entry."},
    {"GetUniqueId", "", "int", "The object's own id, never reused."},
    {"GetAABBMin", "", "vector -- world units", "The lower-left corner of the shape's bounds at the last grid entry."},
    {"GetAABBMax", "", "vector -- world units", "The upper-right corner of the shape's bounds at the last grid entry."},
    {"GetAABBSize", "", "vector -- world units",
     "The box's (width, height) (a circle gives (radius, radius squared), a segment its start)."},
    {"GetAABBSizeHalf", "", "vector -- world units", "Half the box's size (a segment gives its end)."},
    {"GetCircleRadius", "", "float -- world units", "The circle's radius (a box gives its width)."},
    {"GetSegmentP0", "", "vector -- world units", "The segment's start in the world at the last grid entry."},
    {"GetSegmentP1", "", "vector -- world units", "The segment's end in the world at the last grid entry."},
    {"GetSegmentLength", "", "float -- world units", "The length between those two points."},
    {"HasCollided", "", "int -- 1 or 0", "Whether it collided with anything since its last grid entry."},
    {"DebugDraw", "", "nothing", "Draws nothing; kept for scripts that call it."},
};
// Attaches those rows to the CollisionObject type page.
GM_DOC_TYPE("CollisionObject", kObjectDocs);

// This is the page for CollisionTable; its Release row describes the Clear that the binding calls.
GM_DOC_TYPE_PAGE("CollisionTable", "physics",
                 "What happens when two collision objects collide, for each pair of game-object types: nothing, "
                 "a script function called with their ids, or a push that moves their physics bodies apart.",
                 "Made by `K.NewCollisionTable( types )` and given to `K.NewCollisionOrganizerTiled`; `Release` "
                 "empties it, and it goes when the last value or grid holding it is collected.",
                 "physics.md");
// The callback row's argument order, with type a's ids first, follows the order of a and b given
// to SetInteractionGmCallback.
const gmDocRow kTableDocs[] = {
    {"Release", "", "nothing", "Empties the table: no pair gets an answer any more."},
    {"SetInteractionGmCallback",
     "a: int -- game-object type; b: int -- game-object type; callback: function or any = null -- called as "
     "callback( gameObjectIdA, collisionIdA, gameObjectIdB, collisionIdB )",
     "nothing",
     "Sets the answer to collisions between objects of types a and b (both orders): the function, getting the "
     "type a object's ids first, or for any other value (or none) the push apart. A type outside the table is "
     "an error and the call fails."},
};
GM_DOC_TYPE("CollisionTable", kTableDocs);

// This is the page for the grid; it explains the per-frame order of Entry and then Execute, and
// how query results persist until the next query.
GM_DOC_TYPE_PAGE("CollisionOrganizerTiled", "physics",
                 "The grid of one tile world's size in which the collision objects meet: each frame every object "
                 "is entered with `Entry`, `Execute` answers the colliding pairs through the collision table, "
                 "and the Find queries look for objects near a point in the grid executed last. A query's "
                 "results stay for the GetFound readers until the next query; tags select objects by their game "
                 "object's tags (a mask of 0 finds nothing). The raycast options are three tile-attribute masks "
                 "(any, all, none; 0 when left out) of the tiles that block sight.",
                 "Made by `K.NewCollisionOrganizerTiled( width, height, tileSize, table, mapCount )`; `Release` "
                 "empties it and lets go of the table, and it goes when the last value or updater manager "
                 "holding it is collected.",
                 "physics.md");
// These rows follow kGridRecords; the guarded methods note that they are refused while Execute
// runs.
const gmDocRow kGridDocs[] = {
    {"Release", "", "nothing",
     "Empties the grid and lets go of its table. Refused with an error logged while its own `Execute` runs."},
    {"SetTileWorld", "world: TileWorldPhysical -- the tile world raycasts test", "nothing",
     "Sets the tile world the raycast queries look through. A value of another kind is an error and the call fails."},
    {"ClearEntryMap", "", "nothing",
     "Empties the cells `Entry` fills, to start a frame. Refused with an error logged while `Execute` runs."},
    {"Entry", "object: CollisionObject -- the object to enter", "nothing",
     "Enters the object into every cell its bounds cover. A value of another kind is an error and the call "
     "fails; refused with an error logged while `Execute` runs."},
    {"Execute", "", "nothing",
     "Tests the objects sharing a cell and answers each new colliding pair through the table (callbacks run "
     "on this thread); the entered cells become the ones queried. Refused with an error logged when called "
     "from its own callback."},
    {"FindNearestByCircle",
     "centre: vector -- world units; radius: float -- world units, an int counts as its value; tags: int -- mask",
     "int -- 0 or 1 found", "Finds the nearest object whose position lies in the circle."},
    {"FindNearestByCircleWithRaycast",
     "centre: vector -- world units; radius: float -- world units, an int counts as its value; tags: int -- mask; "
     "any: int = 0 -- tile-attribute mask, a blocking tile has one of its bits; "
     "all: int = 0 -- tile-attribute mask, a blocking tile has all its bits; "
     "none: int = 0 -- tile-attribute mask, a blocking tile has none of its bits",
     "int -- 0 or 1 found", "Finds the nearest object in the circle that the centre sees through the tile world."},
    {"FindByBounds", "min: vector -- world units; max: vector -- world units; tags: int -- mask", "int -- found",
     "Finds every object whose position lies in the box, edges included."},
    {"FindByCircle", "centre: vector -- world units; radius: float -- world units, an int counts as its value; "
     "tags: int -- mask", "int -- found", "Finds every object whose position lies in the circle, edge included."},
    {"FindByRay", "from: vector -- world units; to: vector -- world units; tags: int -- mask", "int -- found",
     "Finds every object entered into the cells the segment passes through."},
    {"FindByCircleWithRaycast",
     "centre: vector -- world units; radius: float -- world units, an int counts as its value; tags: int -- mask; "
     "any: int = 0 -- tile-attribute mask, a blocking tile has one of its bits; "
     "all: int = 0 -- tile-attribute mask, a blocking tile has all its bits; "
     "none: int = 0 -- tile-attribute mask, a blocking tile has none of its bits",
     "int -- found", "Finds every object in the circle that the centre sees through the tile world."},
    {"FindNearestByFanWithRaycast",
     "origin: vector -- world units; minDist: float -- world units; maxDist: float -- world units; direction: "
     "float -- radians; halfAngle: float -- radians; weight: float -- 0-1, angle against distance; tags: int -- "
     "mask; "
     "any: int = 0 -- tile-attribute mask, a blocking tile has one of its bits; "
     "all: int = 0 -- tile-attribute mask, a blocking tile has all its bits; "
     "none: int = 0 -- tile-attribute mask, a blocking tile has none of its bits",
     "int -- 0 or 1 found",
     "Finds the best-placed visible object in the ring sector around the direction: nearer and, as the weight "
     "grows, closer to the direction scores higher. Floats are read without a type check (an int counts as its value)."},
    {"FindByFanWithRaycast",
     "origin: vector -- world units; minDist: float -- world units; maxDist: float -- world units; direction: "
     "float -- radians; halfAngle: float -- radians; tags: int -- mask; "
     "any: int = 0 -- tile-attribute mask, a blocking tile has one of its bits; "
     "all: int = 0 -- tile-attribute mask, a blocking tile has all its bits; "
     "none: int = 0 -- tile-attribute mask, a blocking tile has none of its bits",
     "int -- found",
     "Finds every visible object between the two distances and within the half angle of the direction. Floats "
     "are read without a type check (an int counts as its value)."},
    {"GetFoundNumObjects", "", "int", "The number of objects the last query found."},
    {"GetFoundCollisionObjUniqueId", "index: int -- 0 to GetFoundNumObjects() - 1", "int",
     "The unique id of a found collision object; 0 for an index outside the list."},
    {"GetFoundGameObjUniqueId", "index: int -- 0 to GetFoundNumObjects() - 1", "int",
     "The unique id of a found object's game object; 0 for an index outside the list or without one."},
    {"GetFoundPos", "index: int -- 0 to GetFoundNumObjects() - 1", "vector -- world units",
     "A found object's position; (0, 0) for an index outside the list."},
    {"GetFoundDir", "index: int -- 0 to GetFoundNumObjects() - 1", "vector or null -- unit vector",
     "The direction from the query point to a found object; null when it lies on the point or the index is "
     "outside the list."},
    {"GetFoundLen", "index: int -- 0 to GetFoundNumObjects() - 1", "float -- world units",
     "A found object's distance from the query point; 0 for an index outside the list."},
    {"GetFoundAngle", "index: int -- 0 to GetFoundNumObjects() - 1", "float or null -- radians, -pi to pi",
     "The angle of the direction to a found object; null when it has no direction or the index is outside "
     "the list."},
};
// Attaches the grid rows to the CollisionOrganizerTiled type page.
GM_DOC_TYPE("CollisionOrganizerTiled", kGridDocs);

// A separate page covers the function table named CollisionObject, which RegisterCollisionLibrary
// fills one entry at a time; it is distinct from the type page of the same name.
GM_DOC_TABLE_PAGE("CollisionObject", "physics", "Shape tests between two collision objects and the game-object "
                  "table the push apart reads.", "physics.md");
// These rows follow kFunctions: the ignored debug channel, the two shape tests, and the
// game-object table that the push apart reads.
const gmDocRow kCollisionTableDocs[] = {
    {"SetVisDebugChannel", "channel: any (ignored) -- unused", "nothing", "Does nothing; kept for scripts that call it."},
    {"Inside", "a: CollisionObject -- the containing shape; b: CollisionObject -- the shape tested", "int -- 1 or 0",
     "Whether b's shape at the last grid entry lies inside a's (a segment contains nothing). A value of "
     "another kind is an error and the call fails."},
    {"Intersect", "a: CollisionObject -- first shape; b: CollisionObject -- second shape", "int -- 1 or 0",
     "Whether the two shapes at their last grid entry overlap. A value of another kind is an error and the "
     "call fails."},
    {"RegisterGameObjectFromId", "table: table -- game-object unique id to a table holding its body under \"phy\"",
     "nothing",
     "Sets the table the push apart finds the colliding game objects' physics bodies in. The table is not "
     "kept alive by this: keep it in a script variable."},
};
// Attaches those rows to the CollisionObject function table.
GM_DOC_TABLE("CollisionObject", kCollisionTableDocs);

// These are the constructors registered in RegisterCollisionLibrary, including the ranges that
// make NewCollisionTable and NewCollisionOrganizerTiled log an error and return null.
const gmDocRow kCollisionConstructorDocs[] = {
    {"NewCollisionObject", "", "CollisionObject", "A new enabled collision object without a shape."},
    {"NewCollisionTable", "types: int -- 0 to 1024", "CollisionTable or null",
     "A new table for that many game-object types, answering no pair. Another number logs an error and "
     "gives null; a value that is not an int is an error and the call fails."},
    {"NewCollisionOrganizerTiled",
     "width: int -- cells; height: int -- cells; tileSize: float -- world units, an int counts as its value; "
     "table: CollisionTable or any -- anything else leaves the grid without one; mapCount: int -- cell "
     "buffers, 1 or more (with 2 the queries read the frame executed last while the next is entered)",
     "CollisionOrganizerTiled or null",
     "A new empty grid of width by height cells of tileSize (use the tile world's). An empty or too large grid, "
     "or a tile size that is not a positive float, logs an error and gives null; a width, height or mapCount "
     "that is not an int is an error and the call fails."},
};
// The constructor rows are listed under the script table K, alongside the other constructors.
GM_DOC_TABLE("K", kCollisionConstructorDocs);
