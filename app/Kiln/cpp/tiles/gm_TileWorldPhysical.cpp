// The tile world's script bindings, all in one unit. Arguments are read by
// position; a tile is a vector whose x and y are truncated toward zero. Every
// tile that must lie in the grid, every id used as a record index, and every
// list, hit, slot, listener, type and texture-slot index is checked: a bad one
// logs an error naming the argument and the call fails (the calling thread
// ends; the machine goes on). Safe methods answer the empty record instead.
// A method called on a world whose update is still in flight waits for the
// update first.
#include "app/Kiln/cpp/tiles/gm_TileWorldPhysical.h"

#include <algorithm>
#include <string>

#include "app/Kiln/cpp/script_bind_table.h"
#include "app/Kiln/cpp/tiles/tile_drawer.h"
#include "app/Kiln/cpp/tiles/tile_inside_decoration.h"
#include "app/Kiln/cpp/tiles/tile_serializer.h"
#include "app/Kiln/cpp/tiles/tile_world_generator_texture.h"
#include "app/Kiln/cpp/tiles/tile_world_physical.h"
#include "lib/varrow_misc/binary_streamer.h"
#include "lib/varrow_misc/ortho_view.h"
#include "script/gmDoc.h"
#include "script/gmTableObject.h"
#include "script/gmVector4.h"

namespace kiln {
namespace {

namespace bind = kiln::bind;
using bind::Count;
using bind::Ctx;
using bind::Int;
using bind::Obj;
using bind::OptInt;
using bind::Str;
using bind::Value;
using bind::Vec;
using W = TileWorldPhysical;
using Generator = TileWorldPhysicalGeneratorTexture;

// Side of a physical tile in world units. Tile-to-position conversions multiply by it, and
// CalcTileIndex divides by it by multiplying by 0.0625. Tile (3, 2) gives CalcTileMin (48, 32),
// CalcTilePos (56, 40) and CalcTileMax (64, 48).
constexpr f32 kS = 16.0f;   // physical tile size
// Side of a logical tile, two physical tiles across. The CalcLogical conversions divide by it by
// multiplying by 0.03125. Position (70, 10) lies in logical tile (2, 0), whose fit tile is
// physical (4, 0).
constexpr f32 kLS = 32.0f;  // logical tile size

// --- argument helpers -------------------------------------------------------------------

[[gnu::always_inline]] inline TilePoint T(Vec v) { return {TruncToInt(v.x), TruncToInt(v.y)}; }
// Turns a tile back into a script vector by converting each coordinate to a float. Every binding
// that answers a tile goes through it.
Vec V(TilePoint p) { return {f32(p.x), f32(p.y)}; }
// Builds a script vector from two floats. Used for the answers that are positions or sizes in
// world units rather than tiles.
Vec V(f32 x, f32 y) { return {x, y}; }
// Copies only x and y of the script vector into a Float4, which the circle and raycast methods of
// the world take. The other two components keep whatever a default-constructed Float4 holds.
Float4 F(Vec v) {
    Float4 f;
    f.x = v.x;
    f.y = v.y;
    return f;
}

// A float, or an int converted.
struct FloatOrInt {
    // The argument's value as a float. It stays 0 when the argument was neither a float nor an
    // int.
    f32 v = 0;
    // Whether the argument was a float or an int. Read never refuses the argument itself, so
    // Number must test this before v is used.
    bool ok = false;
};
}  // namespace
}  // namespace kiln

namespace kiln::bind::detail {
// Teaches the binding framework to read a FloatOrInt parameter, so lambdas can take one by
// position like any other argument kind.
template <>
struct Reader<kiln::FloatOrInt> {
    // The text the framework shows for this parameter's kind when it builds a binding's argument
    // description.
    static constexpr std::string_view kText = "float or int";
    // Reads argument i and hands it to Direct, so the positional path and the direct path share
    // one conversion.
    static bool Read(const gmBindArgs& a, int i, kiln::FloatOrInt& out) { return Direct(a.Arg(i), out); }
    // Never refuses a value: the kind check is left to Number, which reports it with the
    // parameter's own name.
    static bool Direct(const gmVariable& v, kiln::FloatOrInt& out) {
        // Only the two numeric kinds count. A string, null or vector leaves ok false.
        out.ok = v.IsFloat() || v.IsInt();
        // A float is taken as it is and an int is converted, so 3 becomes 3.0f. Anything else
        // gives 0.0f, which is only used if the caller skips Number.
        out.v = v.IsFloat() ? v.m_float : v.IsInt() ? f32(v.m_int) : 0.0f;
        // Returning true keeps the framework's generic kind error away, so the message comes from
        // Number with its "float or int" wording.
        return true;
    }
};
}  // namespace kiln::bind::detail

namespace kiln {
namespace {

// The float-or-int check with its system text.
bool Number(Ctx& c, const FloatOrInt& n, int param, const char* name) {
    // A numeric argument passes without any logging.
    if (n.ok) return true;
    // Logs through the thread in the form the script system uses for its own kind errors, for
    // example "expecting param 1 (val2) as float or int".
    c.Thread()->LogFormat("expecting param %d (%s) as float or int", param, name);
    // The message is already logged, so the call is failed through FailLogged rather than Fail,
    // which would add a second message.
    c.FailLogged();
    // False lets the caller chain this in an && and skip the method entirely.
    return false;
}

// The colour check of the debug-drawing methods: a vector or a vector4.
bool Colour(Ctx& c, const gmVariable& v, int param) {
    // Scratch space for gmGetVector4. The colour's components are never used, because the
    // debug-drawing bindings draw nothing; only the kind is checked.
    f32 rgba[4];
    // A three-component vector passes without conversion. Anything else must be something
    // gmGetVector4 accepts as a vector4.
    if (v.m_type == GM_VEC3 || gmGetVector4(v, rgba)) return true;
    // The message names the parameter a_color, as the reference rows of the debug-drawing methods
    // do.
    c.Fail("Expecting param %d (%s) as v3 or v4", param, "a_color");
    // False lets the debug-drawing bindings end after the failure; their return value is ignored
    // either way.
    return false;
}

// The error path of every grid check. It is kept out of line and cold so that the inlined fast
// paths carry no formatting code.
[[gnu::noinline, gnu::cold]] bool OutsideGrid(Ctx& c, const W& w, TilePoint t, int param, const char* name) {
    // For a tile (-1, 5) of parameter 0 on a 40 by 20 grid this logs "param 0 (tile): tile (-1, 5)
    // lies outside the 40 x 20 grid". Width and height are read from the world at the time of the
    // call.
    c.Fail("param %d (%s): tile (%d, %d) lies outside the %d x %d grid", param, name, t.x, t.y, w.GetWidth(),
           w.GetHeight());
    // Always false, so the caller can write InGrid as one || and return a failure value straight
    // after.
    return false;
}
// The checked grid test used where the caller already holds a truncated tile. Name defaults to
// "tile" for the common single-tile case; the path queries pass "start" and "goal".
[[gnu::always_inline]] inline bool InGrid(Ctx& c, const W& w, TilePoint t, int param, const char* name = "tile") {
    // Short-circuits, so OutsideGrid (and its failure) only runs for a tile outside the grid.
    return w.IsInside(t.x, t.y) || OutsideGrid(c, w, t, param, name);
}

// The answer of f on the tile a vector names when it lies in the grid, else
// def after the error. The quick truncation differs from
// T only where it answers INT_MIN, which lies outside the grid: one test
// per axis finds every tile inside but one named by a NaN, which the slow
// path sorts out with T.
template <class R, class F>
[[gnu::noinline, gnu::cold]] R OnTileSlow(Ctx& c, const W& w, Vec tv, R def, F f) {
    // Redoes the truncation with the careful T, so that a NaN coordinate the raw truncation missed
    // is sorted out here.
    const TilePoint t = T(tv);
    // A tile that only the careful truncation places inside the grid still gets its answer.
    if (w.IsInside(t.x, t.y)) return f(t);
    // Reports the tile as parameter 0. The one-tile queries that reach this path all take the tile
    // first.
    OutsideGrid(c, w, t, 0, "tile");
    // def is the caller's empty answer, for example R() in TILE_QUERY or false for the attribute
    // tests.
    return def;
}
template <class R, class F>
[[gnu::always_inline]] inline R OnTile(Ctx& c, const W& w, Vec tv, R def, F f) {
    // The fast truncation. A result of INT_MIN is never inside a grid, so one inside test per axis
    // decides the common case.
    const TilePoint t{TruncToIntRaw(tv.x), TruncToIntRaw(tv.y)};
    // The hint keeps the inside case on the straight-line path, since script calls almost always
    // name real tiles.
    if (__builtin_expect(w.IsInside(t.x, t.y), 1)) return f(t);
    // Everything else goes through the out-of-line slow path, which either rescues the tile or
    // reports it.
    return OnTileSlow<R>(c, w, tv, def, f);
}
// The quick form of OnTile for a direct call: the answer of f on a tile
// the quick truncation finds inside the grid; otherwise declined is set
// (the call then runs OnTile on its checked path).
template <class R, class F>
[[gnu::always_inline]] inline R OnTileQuick(const W& w, Vec tv, bool& declined, F f) {
    // Same fast truncation as OnTile, but there is no context here to report through.
    const TilePoint t{TruncToIntRaw(tv.x), TruncToIntRaw(tv.y)};
    // Only a tile the fast truncation places inside the grid is answered directly.
    if (__builtin_expect(w.IsInside(t.x, t.y), 1)) return f(t);
    // Tells the framework's direct entry to give up, so it reruns the call through the checked
    // entry, which reports the error.
    declined = true;
    // A value-initialised result that the framework discards once declined is set.
    return R();
}
// The same without an error: T inline on a miss, so that the caller calls
// nothing.
template <class R, class F>
[[gnu::always_inline]] inline R OnTileOr(const W& w, Vec tv, R def, F f) {
    // Mutable because a miss may replace it with the careful truncation.
    TilePoint t{TruncToIntRaw(tv.x), TruncToIntRaw(tv.y)};
    // The miss branch is marked unlikely, as in the checked forms.
    if (__builtin_expect(!w.IsInside(t.x, t.y), 0)) {
        // Tried again with T, so that a coordinate the raw truncation failed on can still name a
        // grid tile.
        t = T(tv);
        // Still outside: def is answered without any error. GetTileObjectIdSafe passes
        // kInvalidTileObjectId here.
        if (!w.IsInside(t.x, t.y)) return def;
    }
    // Runs f only on a tile that one of the two truncations placed in the grid.
    return f(t);
}
// The same for an operation without a result.
template <class F>
[[gnu::always_inline]] inline void OnTile(Ctx& c, const W& w, Vec tv, F f) {
    // Wraps a void operation as a bool query with false as the miss answer, so the one checked
    // path serves both forms. f is captured by copy, so the lambdas passed here capture their
    // arguments by value.
    OnTile<bool>(c, w, tv, false, [f](TilePoint t) {
        // The operation runs only for a tile inside the grid; on a miss it never runs, and the
        // call fails instead.
        f(t);
        // The true is discarded; it exists only to give the wrapper a result type.
        return true;
    });
}

// An id used as a record index.
bool Record(Ctx& c, const W& w, i32 id, int param) {
    // The cast to u32 turns a negative id into a huge value, so one comparison refuses both kinds.
    // An id of -1 becomes 4294967295, which is never below the pool size.
    if (u32(id) < u32(w.GetRecordCount())) return true;
    // For example, "param 0 (id): tile object id 900 is not below the pool size 512". The pool
    // size is read again from the world at failure time.
    c.Fail("param %d (id): tile object id %d is not below the pool size %d", param, id, w.GetRecordCount());
    // False lets bindings write "Record(...) && ..." and return the falsy default.
    return false;
}

// Checks a list index against a count held as i64. Counts taken from size() or capacity fit
// without overflow, and a negative index fails the first test.
bool Index(Ctx& c, i64 i, i64 count, int param, const char* name) {
    // The valid range is 0 to count - 1, so an empty list (count 0) refuses every index.
    if (i >= 0 && i < count) return true;
    // %lld needs long long, so both values are cast. For example, "param 0 (i): index 5 outside
    // the 3 entries".
    c.Fail("param %d (%s): index %lld outside the %lld entries", param, name, (long long)i, (long long)count);
    // False lets the accessors choose their empty answer with a conditional expression.
    return false;
}

// Room for one more path query in a table.
bool PathQueryRoom(Ctx& c, bool full, const char* freeName) {
    // The caller passes whether the table is full, so this helper serves both the physical and the
    // logical query tables.
    if (!full) return true;
    // freeName tells the script which free method to call, FreeTilePathQuery or
    // FreeLogicalTilePathQuery.
    c.Fail("a world keeps at most %d live path queries of a kind; free one with %s first", W::kMaxLivePathQueries,
           freeName);
    // A full table makes the Make binding answer -1 instead of a slot.
    return false;
}

// Tile types share the unsigned trick of Record: a negative type fails the same single comparison
// as one past the end.
bool TileType(Ctx& c, i32 type, int param) {
    // Valid types are 0 to kTileTypeCount - 1.
    if (u32(type) < u32(kTileTypeCount)) return true;
    // The message prints the highest valid type, kTileTypeCount - 1.
    c.Fail("param %d (type): tile type %d outside 0..%d", param, type, kTileTypeCount - 1);
    // False stops SpawnTileObject before it checks the tiles, and stops the generator's per-type
    // setters.
    return false;
}

// Directions are 0 left, 1 right, 2 up, 3 down, which index the four-entry offset tables near the
// end of this file.
bool Direction(Ctx& c, i32 dir, int param) {
    // The unsigned comparison refuses negative directions too, so kAdjacent and kEdge are never
    // read outside their four entries.
    if (u32(dir) < 4u) return true;
    // For example, "param 0 (dir): direction 7 outside 0..3".
    c.Fail("param %d (dir): direction %d outside 0..3", param, dir);
    // False makes the offset functions answer an empty vector after the failure.
    return false;
}

// Hands a newly made native object to script. The handle's reference goes with it, so the script
// value keeps the object alive.
template <class Object>
gmVariable Wrap(Ctx& c, common::StrongHandle<Object> object) {
    // An empty handle (Generate or Deserialize building nothing, or Create answering nothing)
    // gives a default gmVariable, which the reference rows describe as null.
    return object ? bind::NewWrapped(c.Machine(), object.Get()) : gmVariable();
}

// A method of the world: the world's update in flight is waited for first.
[[gnu::always_inline]] inline void AfterUpdate(W& w) {
    // The wait hook given to every world binding made by M. It blocks only when an update is
    // actually running, so calls between frames cost one flag test.
    if (w.IsUpdateInFlight()) w.WaitUpdateTileObjects();
}
// Given to the direct entry as its condition: with no update in flight, the direct path may run
// without first taking the waiting path.
[[gnu::always_inline]] inline bool NoUpdateInFlight(const W& w) { return !w.IsUpdateInFlight(); }
// Quick, when given, is the method's form without a context (see
// bind::MethodDirectEntry).
template <bind::Name N, auto Op, auto Quick = nullptr>
constexpr gmBindingRecord M() {
    // Builds one binding record from the name and the lambda. The name fills both the method and
    // function name slots. __FILE__ and __LINE__ mark where the record was made. The argument text
    // comes from Op's parameter types once SplitCtx has separated the Ctx parameter. The direct
    // entry, with its optional Quick form, and DirectArgc complete the record.
    return gmBindingRecord{bind::MethodEntry<N, Op, W, &AfterUpdate>(),
                           GM_BIND_METHOD,
                           N.text,
                           0,
                           GM_BIND_FUNCTION,
                           N.text,
                           __FILE__,
                           __LINE__,
                           bind::detail::ArgumentText<typename bind::detail::SplitCtx<
                               typename bind::detail::Traits<decltype(Op)>::Params>::Args>::kText.data(),
                           bind::MethodDirectEntry<N, Op, W, &AfterUpdate, &NoUpdateInFlight, Quick>(),
                           bind::DirectArgc<Op>()};
}

// Shorthands of the world methods that read one tile, checked or not.
#define TILE_QUERY(name, expr)                                                            \
    M<name,                                                                               \
      +[](W& w, Ctx& c, Vec tv) {                                                         \
          using R = decltype([](const W& w, TilePoint t) { return expr; }(w, {}));        \
          return OnTile<R>(c, w, tv, R(), [&w](TilePoint t) { return expr; });           \
      },                                                                                  \
      +[](W& w, Vec tv, bool& declined) {                                                 \
          using R = decltype([](const W& w, TilePoint t) { return expr; }(w, {}));        \
          return OnTileQuick<R>(w, tv, declined, [&w](TilePoint t) { return expr; });    \
      }>()
// The record is fetched with GetTileObjectInfoSafe before the id is checked, so that r exists for
// decltype(expr). expr itself runs only after Record passes. A failing id answers a
// value-initialised result of expr's type, such as 0, a zero vector or false.
#define ID_QUERY(name, expr)                                                              \
    M<name, +[](W& w, Ctx& c, Int id) {                                                   \
        const TileObjectInfo& r = w.GetTileObjectInfoSafe(u32(id.v));                     \
        if (!Record(c, w, id.v, 0)) return decltype(expr)();                              \
        return expr;                                                                      \
    }>()
// No id check at all: whatever GetTileObjectInfoSafe answers for the id is read. The reference
// rows give 0 or (0, 0) for an unknown id.
#define SAFE_QUERY(name, expr)                                                            \
    M<name, +[](W& w, Int id) {                                                           \
        const TileObjectInfo& r = w.GetTileObjectInfoSafe(u32(id.v));                     \
        return expr;                                                                      \
    }>()

// A tile drawn in to 2^30 - 1 tiles from the origin: that keeps where it
// lies against any grid (grids are far smaller) and keeps the difference of
// two such tiles, plus one for a rectangle's size, in the int range.
TilePoint Near(TilePoint t) {
    // 2^30 - 1 is the largest bound for which the difference of two clamped coordinates plus one
    // still fits an int.
    constexpr i32 kFar = (1 << 30) - 1;
    // With p.x = -(2^30 - 1) and q.x = 2^30 - 1, the rectangle width q.x - p.x + 1 is 2^31 - 1,
    // exactly INT_MAX, so the IsAllTiles callers cannot overflow.
    return {std::clamp(t.x, -kFar, kFar), std::clamp(t.y, -kFar, kFar)};
}

// The lower-left corner of the object's first tile in world units. A first tile (4, 6) gives (64,
// 96). The FitPos queries add a logical tile side to it.
Vec TileMinOf(const TileObjectInfo& r) { return V(f32(r.TileX()) * kS, f32(r.TileY()) * kS); }

// A rectangle given as first tile and size.
struct Rect {
    // Both corners are inclusive, as the world's rectangle tests take them.
    i32 x0, y0, x1, y1;
};
// Converts the script's first-tile-and-size form into inclusive corners, truncating both vectors.
Rect Tiles(Vec first, Vec size) {
    // Truncation applies to the size too, so a size of (2.9, 1.5) counts as 2 by 1 tiles.
    const TilePoint p = T(first), n = T(size);
    // The sum is formed in i64, so adding a large size to a large first tile does not overflow
    // before the cast. First (2, 3) with size (4, 1) gives x1 = 5 and y1 = 3. A size of 0 gives x1
    // = x0 - 1.
    return {p.x, p.y, i32(i64(p.x) + n.x - 1), i32(i64(p.y) + n.y - 1)};
}

// Free space requires the rectangle to lie in the grid first.
bool HasSpaceBounds(const W& w, i32 x0, i32 y0, i32 x1, i32 y1) {
    // The && keeps HasSpaceTileBounds from ever seeing a rectangle that reaches outside the grid.
    return w.ContainsTileRect(x0, y0, x1, y1) && w.HasSpaceTileBounds(x0, y0, x1, y1);
}

// --- TileWorldPhysical ----------------------------------------------------------------------

const gmBindingRecord kWorldRecords[] = {
    // World, update switches and sizes.
    M<"Release", +[](W& w) { w.Release(); }>(),
    M<"ResolveDirtyTiles", +[](W&) {}>(),
    M<"ClearDirtyTiles", +[](W& w) { w.GetDirtyTiles().Clear(); }>(),
    M<"UpdateTileObjects", +[](W& w) { w.UpdateTileObjects(); }>(),
    M<"WaitUpdateTileObjects", +[](W& w) { w.WaitUpdateTileObjects(); }>(),
    M<"SetTileObjectsPause", +[](W& w, Int f) { w.SetTileObjectsPause(f.v != 0); }>(),
    M<"IsTileObjectsPaused", +[](W& w) { return w.IsTileObjectsPaused(); }>(),
    M<"SetDebugDisableUpdateTileObjects", +[](W& w, Int f) { w.SetDebugDisableUpdateTileObjects(f.v != 0); }>(),
    M<"SetDebugDisableUpdateFluids", +[](W& w, Int f) { w.SetDebugDisableUpdateFluids(f.v != 0); }>(),
    M<"GetTileObjectFrame", +[](W& w) { return w.GetTileObjectFrame(); }>(),
    M<"GetGroundSurfaceHeight", +[](W& w) { return w.GetGroundSurfaceHeight(); }>(),
    M<"GetTileCountX", +[](W& w) { return w.GetWidth(); }>(),
    M<"GetTileCountY", +[](W& w) { return w.GetHeight(); }>(),
    M<"GetTileSize", +[](W&) { return kS; }>(),
    M<"GetLogicalTileSize", +[](W&) { return kLS; }>(),
    M<"GetWorldSize", +[](W& w) { return V(f32(w.GetWidth()) * kS, f32(w.GetHeight()) * kS); }>(),
    M<"GetWorldMarginSize", +[](W&) { return V(2 * kS, 2 * kS); }>(),

    // Coordinate conversions.
    M<"GetRawIndex", +[](W& w, Vec t) { return i32(i64(T(t).x) + i64(T(t).y) * w.GetWidth()); }>(),
    M<"GetTileIndex", +[](W& w, Int i) { return V(f32(i.v % w.GetWidth()), f32(i.v / w.GetWidth())); }>(),
    M<"ClampTileIndex",
      +[](W& w, Vec v) {
          // Clamps in float before truncating, so the answer always lies in 0 .. width - 1 and 0
          // .. height - 1. On a 40 by 20 grid, (-3.7, 50.2) becomes (0, 19). A NaN falls through
          // std::min and then std::max answers 0.
          return V(f32(TruncToInt(std::max(0.0f, std::min(v.x, f32(w.GetWidth() - 1))))),
                   f32(TruncToInt(std::max(0.0f, std::min(v.y, f32(w.GetHeight() - 1))))));
      }>(),
    M<"CalcTileIndex", +[](W&, Vec p) { return V(f32(TruncToInt(p.x * 0.0625f)), f32(TruncToInt(p.y * 0.0625f))); }>(),
    M<"CalcTileIndexClamped",
      +[](W& w, Vec p) {
          // Divides by the physical tile side first and then clamps. Position (100, -5) gives 6.25
          // and -0.3125, so the answer is tile (6, 0).
          return V(f32(TruncToInt(std::max(0.0f, std::min(p.x * 0.0625f, f32(w.GetWidth() - 1))))),
                   f32(TruncToInt(std::max(0.0f, std::min(p.y * 0.0625f, f32(w.GetHeight() - 1))))));
      }>(),
    M<"CalcLogicalTileIndex",
      +[](W&, Vec p) { return V(f32(TruncToInt(p.x * 0.03125f)), f32(TruncToInt(p.y * 0.03125f))); }>(),
    M<"CalcLogicalTileIndexClamped",
      +[](W& w, Vec p) {
          // The logical grid's last index is width / 2 - 1 in integer division. An 80-tile-wide
          // grid allows logical columns 0 to 39.
          return V(f32(TruncToInt(std::max(0.0f, std::min(p.x * 0.03125f, f32(w.GetWidth() / 2 - 1))))),
                   f32(TruncToInt(std::max(0.0f, std::min(p.y * 0.03125f, f32(w.GetHeight() / 2 - 1))))));
      }>(),
    M<"CalcLogicalFitTileIndex",
      +[](W&, Vec p) { return V(f32(2 * i64(TruncToInt(p.x * 0.03125f))), f32(2 * i64(TruncToInt(p.y * 0.03125f)))); }>(),
    M<"CalcLogicalFitTileIndexClamped",
      +[](W& w, Vec p) {
          // Clamps the logical tile first and then doubles it, so the answer is the first physical
          // tile of a logical tile inside the grid. Logical 39 becomes physical 78.
          return V(2 * f32(TruncToInt(std::max(0.0f, std::min(p.x * 0.03125f, f32(w.GetWidth() / 2 - 1))))),
                   2 * f32(TruncToInt(std::max(0.0f, std::min(p.y * 0.03125f, f32(w.GetHeight() / 2 - 1))))));
      }>(),
    M<"CalcLogicalTilePos", +[](W&, Vec t) { return V(f32(T(t).x) * kLS + 16, f32(T(t).y) * kLS + 16); }>(),
    M<"ToPhysicalTileIndex", +[](W&, Vec t) { return V(2 * f32(T(t).x), 2 * f32(T(t).y)); }>(),
    M<"ToLogicalTileIndex", +[](W&, Vec t) { return V(f32(T(t).x / 2), f32(T(t).y / 2)); }>(),
    M<"CalcTilePos", +[](W&, Vec t) { return V(f32(T(t).x) * kS + 8, f32(T(t).y) * kS + 8); }>(),
    M<"CalcTileMin", +[](W&, Vec t) { return V(f32(T(t).x) * kS, f32(T(t).y) * kS); }>(),
    M<"CalcTileObjectPos", +[](W&, Vec t) { return V(f32(T(t).x) * kS, f32(T(t).y) * kS); }>(),
    M<"CalcTileMax", +[](W&, Vec t) { return V(f32(i64(T(t).x) + 1) * kS, f32(i64(T(t).y) + 1) * kS); }>(),
    M<"CalcTilePosL", +[](W&, Vec t) { return f32(T(t).x) * kS; }>(),
    M<"CalcTilePosR", +[](W&, Vec t) { return f32(i64(T(t).x) + 1) * kS; }>(),
    M<"CalcTilePosU", +[](W&, Vec t) { return f32(i64(T(t).y) + 1) * kS; }>(),
    M<"CalcTilePosD", +[](W&, Vec t) { return f32(T(t).y) * kS; }>(),
    M<"CalcTilePosOnEdge",
      +[](W& w, Vec t, Int side, bind::Float f) { return w.CalcTilePosOnEdge(T(t).x, T(t).y, side.v, f.v); }>(),

    // Whole-world tests.
    M<"IsWorldIntersectCircle", +[](W& w, Vec c, bind::Float r) { return w.IsWorldIntersectCircle(c.x, c.y, r.v); }>(),
    M<"IsWorldIntersectTiles",
      +[](W& w, Vec f, Vec s) {
          // The size form is turned into inclusive corners before the world's overlap test.
          const Rect r = Tiles(f, s);
          // Overlap needs only one tile of the rectangle to lie in the grid.
          return w.OverlapsTileRect(r.x0, r.y0, r.x1, r.y1);
      }>(),
    M<"IsWorldContainsTiles",
      +[](W& w, Vec f, Vec s) {
          // Same conversion as the overlap test above.
          const Rect r = Tiles(f, s);
          // Containment needs every tile of the rectangle in the grid.
          return w.ContainsTileRect(r.x0, r.y0, r.x1, r.y1);
      }>(),
    M<"IsWorldIntersectTileBounds", +[](W& w, Vec a, Vec b) { return w.OverlapsTileRect(T(a).x, T(a).y, T(b).x, T(b).y); }>(),
    M<"IsWorldContainsTileBounds", +[](W& w, Vec a, Vec b) { return w.ContainsTileRect(T(a).x, T(a).y, T(b).x, T(b).y); }>(),

    // Single tiles.
    TILE_QUERY("IsTileEmpty", w.IsTileEmpty(t.x, t.y)),
    TILE_QUERY("GetTileObjectId", w.Tile(t.x, t.y).ObjectIndex()),
    M<"GetTileObjectIdSafe",
      +[](W& w, Vec tv) {
          // The unchecked form: a tile outside the grid, even after the careful truncation,
          // answers kInvalidTileObjectId without any error.
          return OnTileOr<u32>(w, tv, kInvalidTileObjectId, [&w](TilePoint t) { return w.Tile(t.x, t.y).ObjectIndex(); });
      }>(),
    TILE_QUERY("GetTileGameObjectId", w.GetRecordOfTile(t.x, t.y).gameObjectId),
    M<"SetTileGameObjectId",
      +[](W& w, Ctx& c, Vec tv, Int id) {
          // id is captured by value because the void OnTile copies its function.
          OnTile(c, w, tv, [&w, id](TilePoint t) { w.SetTileGameObjectId(t.x, t.y, id.v); });
      }>(),
    M<"AddTileAttribute",
      +[](W& w, Ctx& c, Vec tv, Int bits) {
          // The bits go through u32, so a negative script int sets the high attribute bits as its
          // two's complement pattern.
          OnTile(c, w, tv, [&w, bits](TilePoint t) { w.AddTileAttribute(t.x, t.y, u32(bits.v)); });
      }>(),
    M<"RemoveTileAttribute",
      +[](W& w, Ctx& c, Vec tv, Int bits) {
          // Same conversion as AddTileAttribute, clearing instead of setting.
          OnTile(c, w, tv, [&w, bits](TilePoint t) { w.RemoveTileAttribute(t.x, t.y, u32(bits.v)); });
      }>(),
    M<"AnyTileAttributeOf",
      +[](W& w, Ctx& c, Vec tv, Int mask) {
          // Spelled out instead of using TILE_QUERY because it takes a mask. The mask is converted
          // once and captured.
          return OnTile(c, w, tv, false, [&w, m = u32(mask.v)](TilePoint t) { return w.AnyTileAttributeOf(t.x, t.y, m); });
      },
      +[](W& w, Vec tv, Int mask, bool& declined) {
          // The quick form for the direct entry. A miss sets declined, and the checked form above
          // then reruns and reports the error.
          return OnTileQuick<bool>(w, tv, declined, [&w, m = u32(mask.v)](TilePoint t) { return w.AnyTileAttributeOf(t.x, t.y, m); });
      }>(),
    M<"AllTileAttributeOf",
      +[](W& w, Ctx& c, Vec tv, Int mask) {
          // True only when every mask bit is set. A mask of 0 answers true for any tile in the
          // grid.
          return OnTile(c, w, tv, false, [&w, m = u32(mask.v)](TilePoint t) {
              // The attributes are those of the record that covers the tile, as GetRecordOfTile
              // answers it.
              return (w.GetRecordOfTile(t.x, t.y).Attributes() & m) == m;
          });
      },
      +[](W& w, Vec tv, Int mask, bool& declined) {
          // Quick form of the same test; it declines instead of reporting.
          return OnTileQuick<bool>(w, tv, declined, [&w, m = u32(mask.v)](TilePoint t) {
              // Same test as the checked form.
              return (w.GetRecordOfTile(t.x, t.y).Attributes() & m) == m;
          });
      }>(),
    M<"EqualTileAttributeOf",
      +[](W& w, Ctx& c, Vec tv, Int value, Int mask) {
          // Compares the masked attributes against value. A value with a bit outside the mask
          // never matches: value 3 with mask 1 is always false.
          return OnTile(c, w, tv, false, [&w, m = u32(mask.v), v = u32(value.v)](TilePoint t) {
              // For example, attributes 0x10F with mask 15 and value 15 answers true.
              return (w.GetRecordOfTile(t.x, t.y).Attributes() & m) == v;
          });
      },
      +[](W& w, Vec tv, Int value, Int mask, bool& declined) {
          // Quick form; it declines instead of reporting.
          return OnTileQuick<bool>(w, tv, declined, [&w, m = u32(mask.v), v = u32(value.v)](TilePoint t) {
              // Same test as the checked form.
              return (w.GetRecordOfTile(t.x, t.y).Attributes() & m) == v;
          });
      }>(),
    TILE_QUERY("IsCollisionTile", w.AnyTileAttributeOf(t.x, t.y, kTileAttrCollision)),
    TILE_QUERY("IsClosedCollisionTile", (w.GetRecordOfTile(t.x, t.y).Attributes() & 15u) == 15u),
    TILE_QUERY("IsBuildingCompletedTile", w.GetRecordOfTile(t.x, t.y).IsCompletedBuilding()),
    TILE_QUERY("GetTileArea", i32(w.Tile(t.x, t.y).areaId)),

    // Single tile objects.
    M<"SpawnTileObject",
      +[](W& w, Ctx& c, Vec tv, Int type) {
          // Truncated once and used for both corner checks.
          const TilePoint t = T(tv);
          // The type is checked before the tiles, so a bad type is reported as parameter 1 even
          // when the tile is also outside the grid.
          if (!TileType(c, type.v, 1)) return kInvalidTileObjectId;
          // The object covers its first tile and the three beside and above it.
          if (!InGrid(c, w, t, 0) || !InGrid(c, w, {t.x + 1, t.y + 1}, 0)) return kInvalidTileObjectId;
          // Reached only with a valid type and both the lower-left and upper-right tile inside the
          // grid.
          return w.SpawnTileObject(t.x, t.y, type.v);
      }>(),
    M<"KillTileObject", +[](W& w, Int id) { w.KillTileObject(u32(id.v)); }>(),
    M<"KillTileObjectIds", +[](W& w, Obj<TileObjectIds> ids) { w.KillTileObjectIds(*ids.p); }>(),
    M<"KillTileObjectByTileBounds", +[](W& w, Vec a, Vec b) { w.KillTileObjectByTileBounds(T(a).x, T(a).y, T(b).x, T(b).y); }>(),
    M<"TeleportTileObject",
      +[](W& w, Ctx& c, Int id, Vec tv) {
          // The new first tile, truncated once for both corner checks.
          const TilePoint t = T(tv);
          // Checks in order: the id, then the lower-left tile, then the tile diagonally above and
          // right. The first failure reports and stops the move, and both tile errors name
          // parameter 1.
          if (Record(c, w, id.v, 0) && InGrid(c, w, t, 1) && InGrid(c, w, {t.x + 1, t.y + 1}, 1))
              w.TeleportTileObject(u32(id.v), t.x, t.y);
      }>(),
    M<"TeleportFitOffsetTileObjectIds",
      +[](W& w, Obj<TileObjectIds> ids, Vec d) { w.TeleportFitOffsetTileObjectIds(*ids.p, T(d).x, T(d).y); }>(),
    M<"SetTileObjectPos",
      +[](W& w, Ctx& c, Int id, Vec p) {
          // Only the recorded position changes (see its reference row). A bad id fails before the
          // world is touched.
          if (Record(c, w, id.v, 0)) w.SetTileObjectPos(u32(id.v), p.x, p.y);
      }>(),
    M<"SetTileObjectVel",
      +[](W& w, Ctx& c, Int id, Vec v) {
          // Sets the velocity only for an id below the pool size.
          if (Record(c, w, id.v, 0)) w.SetTileObjectVel(u32(id.v), v.x, v.y);
      }>(),
    M<"AddTileObjectVel",
      +[](W& w, Ctx& c, Int id, Vec d) {
          // Returns before any read, so a bad id never reaches the record.
          if (!Record(c, w, id.v, 0)) return;
          // Read after the check, so r is a record within the pool.
          const TileObjectInfo& r = w.GetTileObjectInfoSafe(u32(id.v));
          // Adds to the stored velocity: (1, -2) plus (0.5, 0) is set as (1.5, -2).
          w.SetTileObjectVel(u32(id.v), r.velX + d.x, r.velY + d.y);
      }>(),
    M<"SetTileObjectGameObjectId",
      +[](W& w, Ctx& c, Int id, Int g) {
          // The game-object id is passed as the script int without conversion.
          if (Record(c, w, id.v, 0)) w.SetTileObjectGameObjectId(u32(id.v), g.v);
      }>(),
    M<"AddTileObjectAttribute",
      +[](W& w, Ctx& c, Int id, Int bits) {
          // The bits go through u32, as for the tile attribute setters.
          if (Record(c, w, id.v, 0)) w.AddTileObjectAttribute(u32(id.v), u32(bits.v));
      }>(),
    M<"RemoveTileObjectAttribute",
      +[](W& w, Ctx& c, Int id, Int bits) {
          // Clears attribute bits of the record itself, addressed by id rather than by tile.
          if (Record(c, w, id.v, 0)) w.RemoveTileObjectAttribute(u32(id.v), u32(bits.v));
      }>(),
    M<"AddHighlightTileObject", +[](W& w, Int id) { w.GetDirtyTiles().PushBack(u32(id.v)); }>(),
    M<"SetTileFallerEarthDisconnectTimeToMin",
      +[](W& w, Ctx& c, Vec tv) {
          // Acts on the object of the tile; a tile outside the grid fails the call.
          OnTile(c, w, tv, [&w](TilePoint t) { w.SetTileFallerEarthDisconnectTimeToMin(t.x, t.y); });
      }>(),
    M<"SetTileFallerEarthDisconnectTimeToMax",
      +[](W& w, Ctx& c, Vec tv) {
          // Same as the Min form, setting the other end of the disconnect time.
          OnTile(c, w, tv, [&w](TilePoint t) { w.SetTileFallerEarthDisconnectTimeToMax(t.x, t.y); });
      }>(),
    M<"SetTileObjectBuildingPropagateEarthConnection",
      +[](W& w, Ctx& c, Int id, Int f) {
          // Any non-zero int turns the flag on.
          if (Record(c, w, id.v, 0)) w.SetTileObjectBuildingPropagateEarthConnection(u32(id.v), f.v != 0);
      }>(),
    M<"SetTileObjectBuildingOxygen",
      +[](W& w, Ctx& c, Int id, Int f) {
          // Any non-zero int turns the flag on.
          if (Record(c, w, id.v, 0)) w.SetTileObjectBuildingOxygen(u32(id.v), f.v != 0);
      }>(),
    M<"SetTileObjectBuildingEject",
      +[](W& w, Ctx& c, Int id, Int f) {
          // Any non-zero int turns the flag on.
          if (Record(c, w, id.v, 0)) w.SetTileObjectBuildingEject(u32(id.v), f.v != 0);
      }>(),
    ID_QUERY("GetTileObjectType", i32(r.Type())),
    SAFE_QUERY("GetTileObjectTypeSafe", i32(r.Type())),
    SAFE_QUERY("GetTileObjectAttributeFlags", i32(r.Attributes())),
    ID_QUERY("GetTileObjectPos", V(r.posX, r.posY)),
    SAFE_QUERY("GetTileObjectPosSafe", V(r.posX, r.posY)),
    ID_QUERY("GetTileObjectVel", V(r.velX, r.velY)),
    SAFE_QUERY("GetTileObjectVelSafe", V(r.velX, r.velY)),
    ID_QUERY("GetTileObjectCenter", V(r.posX + kS, r.posY + kS)),
    ID_QUERY("GetTileObjectTileIndex", V(f32(r.TileX()), f32(r.TileY()))),
    SAFE_QUERY("GetTileObjectTileIndexSafe", V(f32(r.TileX()), f32(r.TileY()))),
    ID_QUERY("GetTileObjectTileFitPos00", TileMinOf(r)),
    ID_QUERY("GetTileObjectTileFitPos01", V(TileMinOf(r).x, TileMinOf(r).y + kLS)),
    ID_QUERY("GetTileObjectTileFitPos10", V(TileMinOf(r).x + kLS, TileMinOf(r).y)),
    ID_QUERY("GetTileObjectTileFitPos11", V(TileMinOf(r).x + kLS, TileMinOf(r).y + kLS)),
    ID_QUERY("GetTileObjectGameObjectId", r.gameObjectId),
    SAFE_QUERY("GetTileObjectGameObjectIdSafe", r.gameObjectId),
    ID_QUERY("GetTileObjectConnectedFromEarth", i32(r.Mark())),
    M<"AnyTileObjectAttributeOf", +[](W& w, Int id, Int m) { return w.GetTileObjectInfoSafe(u32(id.v)).HasAnyAttribute(u32(m.v)); }>(),
    M<"AnyTileObjectAttributeOfNoFlagAllowed",
      +[](W& w, Int id, Int m) {
          // No id check: an id outside the pool reads whatever GetTileObjectInfoSafe answers.
          const u32 a = w.GetTileObjectInfoSafe(u32(id.v)).Attributes();
          // An object without any attribute bit passes whatever the mask. Attributes 0 with mask
          // 16 answers true; attributes 32 with mask 16 answers false.
          return (a & u32(m.v)) != 0 || a == 0;
      }>(),
    M<"AllTileObjectAttributeOf",
      +[](W& w, Int id, Int m) { return (w.GetTileObjectInfoSafe(u32(id.v)).Attributes() & u32(m.v)) == u32(m.v); }>(),
    M<"MixTileObjectAttributeOf",
      +[](W& w, Int id, Int a, Int l, Int n) { return w.MixTileObjectAttributeOf(u32(id.v), u32(a.v), u32(l.v), u32(n.v)); }>(),
    M<"MixTileObjectAttributeOfNoFlagAllowed",
      +[](W& w, Int id, Int a, Int l, Int n) {
          // Every mask is passed through u32 unchanged. The no-flag rule is applied by the world
          // method.
          return w.MixTileObjectAttributeOfNoFlagAllowed(u32(id.v), u32(a.v), u32(l.v), u32(n.v));
      }>(),
    M<"IsTileObjectKilled", +[](W& w, Int id) { return w.IsTileObjectKilled(u32(id.v)); }>(),
    ID_QUERY("IsTileObjectStopped", r.velX == 0.0f && r.velY == 0.0f),
    M<"IsTileObjectCracked", +[](W& w, Ctx& c, Int id) { return Record(c, w, id.v, 0) && w.IsTileObjectCracked(u32(id.v)); }>(),
    M<"IsTileObjectAdjacentEmpty",
      +[](W& w, Ctx& c, Int id, Int dir) {
          // The && makes a bad id answer false after the failure, without calling the world.
          return Record(c, w, id.v, 0) && w.IsTileObjectAdjacentEmpty(u32(id.v), dir.v);
      }>(),
    M<"GetTileObjectAdjacentFitTileObject",
      +[](W& w, Ctx& c, Int id, Int dir) {
          // A bad id answers kInvalidTileObjectId after the failure. The direction is handed on
          // without a check here.
          return Record(c, w, id.v, 0) ? w.GetTileObjectAdjacentFitTileObject(u32(id.v), dir.v) : kInvalidTileObjectId;
      }>(),
    SAFE_QUERY("IsCollisionTileObject", r.HasAnyAttribute(kTileAttrCollision)),
    SAFE_QUERY("IsBuildingCompletedTileObject", r.IsCompletedBuilding()),
    M<"CanPlaceTileObject", +[](W& w, Vec t) { return w.CanPlaceTileObject(T(t).x, T(t).y, 2, 2); }>(),

    // Water and poison gas.
    M<"SetWaterFull",
      +[](W& w, Ctx& c, Vec tv) {
          // Fills only a tile inside the grid; otherwise the call fails.
          OnTile(c, w, tv, [&w](TilePoint t) { w.SetWaterFull(t.x, t.y); });
      }>(),
    M<"AddWater",
      +[](W& w, Ctx& c, Vec tv, Int n) {
          // The amount may be negative; the world keeps the level in its range.
          OnTile(c, w, tv, [&w, n](TilePoint t) { w.AddWater(t.x, t.y, n.v); });
      }>(),
    TILE_QUERY("GetTileWater", w.GetWater().GetLevel(t.x, t.y)),
    M<"EraseWater",
      +[](W& w, Ctx& c, Vec tv) {
          // Removes the water of one checked tile.
          OnTile(c, w, tv, [&w](TilePoint t) { w.EraseWater(t.x, t.y); });
      }>(),
    M<"EraseWaterTileArray", +[](W& w, Vec t, Obj<TileIndices> l) { w.EraseWaterTileArray(T(t).x, T(t).y, *l.p); }>(),
    M<"SetPoisonGasFull",
      +[](W& w, Ctx& c, Vec tv) {
          // Fills only a tile inside the grid.
          OnTile(c, w, tv, [&w](TilePoint t) { w.SetPoisonGasFull(t.x, t.y); });
      }>(),
    M<"AddPoisonGas",
      +[](W& w, Ctx& c, Vec tv, Int n) {
          // The amount may be negative, as for AddWater.
          OnTile(c, w, tv, [&w, n](TilePoint t) { w.AddPoisonGas(t.x, t.y, n.v); });
      }>(),
    M<"AddPoisonGasPercent",
      +[](W& w, Ctx& c, Vec tv, FloatOrInt f) {
          // The number is checked before the tile, so a bad val2 is reported as parameter 1 even
          // when the tile is also outside. T(tv) is recomputed for each use and gives the same
          // tile each time.
          if (Number(c, f, 1, "val2") && InGrid(c, w, T(tv), 0)) w.AddPoisonGasPercent(T(tv).x, T(tv).y, f.v);
      }>(),
    M<"ErasePoisonGas",
      +[](W& w, Ctx& c, Vec tv) {
          // Removes the gas of one checked tile.
          OnTile(c, w, tv, [&w](TilePoint t) { w.ErasePoisonGas(t.x, t.y); });
      }>(),
    M<"ErasePoisonGasTileArray", +[](W& w, Vec t, Obj<TileIndices> l) { w.ErasePoisonGasTileArray(T(t).x, T(t).y, *l.p); }>(),
    TILE_QUERY("GetTilePoisonGas", i32(w.Tile(t.x, t.y).poisonGas)),
    M<"CalcAveragePoisonGasAtmosphereHeight", +[](W& w) { return w.CalcAveragePoisonGasAtmosphereHeight(); }>(),
    M<"SetPoisonGasAtmosphereSettings", +[](W& w, Int lo, Int hi, Int n) { w.SetPoisonGasAtmosphereSettings(lo.v, hi.v, n.v); }>(),
    M<"SetPoisonGasUpdateRate", +[](W& w, Count f, Count d, Count k) { w.SetPoisonGasUpdateRate(f.v, d.v, k.v); }>(),
    M<"SetPoisonGasType", +[](W& w, Int m) { w.SetPoisonGasType(m.v); }>(),
    M<"GetPoisonGasType", +[](W& w) { return w.GetPoisonGasType(); }>(),

    // Rectangle and list tests.
    M<"IsAnyTileBoundsAnyAttributeOf",
      +[](W& w, Vec a, Vec b, Int m, Int mode) { return w.IsAnyTileBoundsAnyAttributeOf(T(a).x, T(a).y, T(b).x, T(b).y, u32(m.v), mode.v); }>(),
    M<"IsAnyTileBoundsCollisionTile",
      +[](W& w, Vec a, Vec b, Int m, Int mode) { return w.IsAnyTileBoundsCollisionTile(T(a).x, T(a).y, T(b).x, T(b).y, u32(m.v), mode.v); }>(),
    M<"IsAnyTileArrayCollisionTile",
      +[](W& w, Vec t, Obj<TileIndices> l, Int m, Int mode) { return w.IsAnyTileArrayCollisionTile(T(t).x, T(t).y, *l.p, u32(m.v), mode.v); }>(),
    M<"IsAllTilesCollisionTile",
      +[](W& w, Vec a, Vec b, Int m, Int mode) {
          // Both corners are drawn in with Near, so the size computed next fits an int for any
          // script input.
          const TilePoint p = Near(T(a)), q = Near(T(b));
          // Inclusive corners become a first tile and a size. Corners (2, 3) and (5, 3) give size
          // (4, 1); a last corner before the first gives a size of 0 or less.
          return w.IsAllTilesCollisionTile(p.x, p.y, q.x - p.x + 1, q.y - p.y + 1, u32(m.v), mode.v);
      }>(),
    M<"IsAllTilesNotCollisionTile",
      +[](W& w, Vec a, Vec b, Int m, Int mode) {
          // Same conversion as IsAllTilesCollisionTile.
          const TilePoint p = Near(T(a)), q = Near(T(b));
          // The size is last - first + 1 on each axis.
          return w.IsAllTilesNotCollisionTile(p.x, p.y, q.x - p.x + 1, q.y - p.y + 1, u32(m.v), mode.v);
      }>(),
    M<"IsAllTilesNotAnyAttributeOf",
      +[](W& w, Vec a, Vec b, Int m, Int mode) {
          // Same conversion as the other IsAllTiles tests.
          const TilePoint p = Near(T(a)), q = Near(T(b));
          // Mask and mode pass through unchanged; the mode picks the g_TILE_BOUND_* handling.
          return w.IsAllTilesNotAnyAttributeOf(p.x, p.y, q.x - p.x + 1, q.y - p.y + 1, u32(m.v), mode.v);
      }>(),
    M<"IsAllTileArrayNotAnyAttributeOf",
      +[](W& w, Vec t, Obj<TileIndices> l, Int m, Int mode) { return w.IsAllTileArrayNotAnyAttributeOf(T(t).x, T(t).y, *l.p, u32(m.v), mode.v); }>(),
    M<"CalcRateTileArrayAnyAttributeOf",
      +[](W& w, Vec t, Obj<TileIndices> l, Int m) { return w.CalcRateTileArrayAnyAttributeOf(T(t).x, T(t).y, *l.p, u32(m.v)); }>(),
    M<"HasSpaceTileBounds", +[](W& w, Vec a, Vec b) { return HasSpaceBounds(w, T(a).x, T(a).y, T(b).x, T(b).y); }>(),
    M<"HasSpaceTileAround",
      +[](W& w, Vec cv, Vec ev) {
          // Centre and extent are truncated separately.
          const TilePoint c = T(cv), e = T(ev);
          // (Sums beyond the int range lie outside every grid either way.)
          return HasSpaceBounds(w, AddClamped(c.x, -i64(e.x)), AddClamped(c.y, -i64(e.y)), AddClamped(c.x, e.x),
                                AddClamped(c.y, e.y));
      }>(),
    M<"HasSpaceTileArray", +[](W& w, Vec t, Obj<TileIndices> l) { return w.HasSpaceTileArray(T(t).x, T(t).y, *l.p); }>(),
    M<"GetNearestWithMaskTileIndex",
      +[](W& w, Vec t, Count rings, Int useAny, Int any, Int useNone, Int none) {
          // The flags become bools from any non-zero int, and the found tile comes back as a
          // TilePoint turned into a vector.
          return V(w.GetNearestWithMaskTileIndex(T(t).x, T(t).y, rings.v, useAny.v != 0, u32(any.v), useNone.v != 0,
                                                 u32(none.v)));
      }>(),

    // Scans.
    M<"FindNextGroundTile", +[](W& w, Vec t, Value n) { return w.FindNextGroundTile(T(t).x, T(t).y, 0, n.v.IsInt() ? n.v.m_int : -1); }>(),
    M<"FindNextRoofTile", +[](W& w, Vec t, Value n) { return w.FindNextRoofTile(T(t).x, T(t).y, 0, n.v.IsInt() ? n.v.m_int : -1); }>(),
    M<"FindNextEmptyTileU", +[](W& w, Vec t, Value n) { return w.FindNextEmptyTileU(T(t).x, T(t).y, 0, n.v.IsInt() ? n.v.m_int : -1); }>(),
    M<"FindTileAnyAttributeOf",
      +[](W& w, Vec t, Int dir, Int m, Value n) {
          // A direction outside 0..3 answers -1 without an error, unlike the offset functions,
          // which fail the call. A count that is not an int, or is absent, becomes -1.
          return u32(dir.v) < 4 ? w.FindTileAnyAttributeOf(T(t).x, T(t).y, dir.v, u32(m.v), n.v.IsInt() ? n.v.m_int : -1) : -1;
      }>(),
    M<"FindTileIsBuildingCompleted",
      +[](W& w, Vec t, Int dir, Value n) {
          // Same direction guard and count rule as FindTileAnyAttributeOf.
          return u32(dir.v) < 4 ? w.FindTileIsBuildingCompleted(T(t).x, T(t).y, dir.v, n.v.IsInt() ? n.v.m_int : -1) : -1;
      }>(),

    // Collectors.
    // The model's first three collectors append to the list (native callers
    // gather over several calls); for scripts every collector replaces it.
    M<"CollectTileObjectIdByTileBounds",
      +[](W& w, Vec a, Vec b) {
          // The model appends for this collector, so the shared list is emptied first. Without it
          // a second script call would also list the first call's entries.
          w.GetCollected().clear();
          // The answer says whether anything was found, while the entries wait in GetCollected for
          // the accessors below.
          return w.CollectTileObjectIdByTileBounds(T(a).x, T(a).y, T(b).x, T(b).y);
      }>(),
    M<"CollectTileObjectIdByTileArray",
      +[](W& w, Vec t, Obj<TileIndices> l) {
          // Emptied for the same reason as the bounds collector.
          w.GetCollected().clear();
          // The offsets are read from the list relative to the truncated tile.
          return w.CollectTileObjectIdByTileArray(T(t).x, T(t).y, *l.p);
      }>(),
    M<"CollectAnyTypeTileObjectIdByCircle",
      +[](W& w, Vec c, bind::Float r, Int type) {
          // The third collector the model appends for, emptied like the other two.
          w.GetCollected().clear();
          // The centre goes in as a Float4 with only x and y set.
          return w.CollectAnyTypeTileObjectIdByCircle(F(c), r.v, type.v);
      }>(),
    M<"CollectAnyAttributeTileObjectIdByCircle",
      +[](W& w, Vec c, bind::Float r, Int m) { return w.CollectAnyAttributeTileObjectIdByCircle(F(c), r.v, u32(m.v)); }>(),
    M<"CollectAllAttributeTileObjectIdByCircle",
      +[](W& w, Vec c, bind::Float r, Int m) { return w.CollectAllAttributeTileObjectIdByCircle(F(c), r.v, u32(m.v)); }>(),
    M<"CollectMixAttributeTileObjectIdByCircle",
      +[](W& w, Vec c, bind::Float r, Int a, Int l, Int n) {
          // The three masks keep their roles: one needed, all needed, none allowed.
          return w.CollectMixAttributeTileObjectIdByCircle(F(c), r.v, u32(a.v), u32(l.v), u32(n.v));
      }>(),
    M<"CollectAnyAttributeTileObjectIdByTileBounds",
      +[](W& w, Vec a, Vec b, Int m) { return w.CollectAnyAttributeTileObjectIdByTileBounds(T(a).x, T(a).y, T(b).x, T(b).y, u32(m.v)); }>(),
    M<"CollectAnyAttributeTileObjectIdByTileArray",
      +[](W& w, Vec t, Obj<TileIndices> l, Int m) { return w.CollectAnyAttributeTileObjectIdByTileArray(T(t).x, T(t).y, *l.p, u32(m.v)); }>(),
    M<"CollectBuildingCompletedGameObjectIdByTileBounds",
      +[](W& w, Vec a, Vec b) { return w.CollectBuildingCompletedGameObjectIdByTileBounds(T(a).x, T(a).y, T(b).x, T(b).y); }>(),
    M<"CollectBuildingCompletedGameObjectIdByTileArray",
      +[](W& w, Vec t, Obj<TileIndices> l) { return w.CollectBuildingCompletedGameObjectIdByTileArray(T(t).x, T(t).y, *l.p); }>(),
    M<"CollectBuildingCompletedGameObjectIdByCircle",
      +[](W& w, Vec c, bind::Float r) { return w.CollectBuildingCompletedGameObjectIdByCircle(F(c), r.v); }>(),
    M<"CollectLinearContinousTileObjectId",
      +[](W& w, Vec t, Int dir, Int a, Int l, Int n) {
          // The walk starts at the truncated tile and goes in the script's direction.
          return w.CollectLinearContinousTileObjectId(T(t).x, T(t).y, dir.v, u32(a.v), u32(l.v), u32(n.v));
      }>(),
    M<"CollectLinearContinousGameObjectId",
      +[](W& w, Vec t, Int dir, Int a, Int l, Int n) {
          // Same walk as the tile-object form, with one entry per game object.
          return w.CollectLinearContinousGameObjectId(T(t).x, T(t).y, dir.v, u32(a.v), u32(l.v), u32(n.v));
      }>(),
    M<"GetNumCollected", +[](W& w) { return i32(w.GetCollected().size()); }>(),
    M<"GetCollectedTileIndex",
      +[](W& w, Ctx& c, Int i) {
          // The list is read at call time, so an index valid before another collector ran may fail
          // now.
          if (!Index(c, i.v, i64(w.GetCollected().size()), 0, "i")) return Vec{};
          // Safe to index: Index has held i within the list's size.
          const CollectedTileObject& e = w.GetCollected()[size_t(i.v)];
          // The tile of the entry, not its position in world units.
          return V(f32(e.x), f32(e.y));
      }>(),
    M<"GetCollectedTilePos",
      +[](W& w, Ctx& c, Int i) {
          // Same bound as GetCollectedTileIndex.
          if (!Index(c, i.v, i64(w.GetCollected().size()), 0, "i")) return Vec{};
          // The entry checked just above.
          const CollectedTileObject& e = w.GetCollected()[size_t(i.v)];
          // The tile's centre: tile (3, 2) gives (56, 40).
          return V(f32(e.x) * kS + 8, f32(e.y) * kS + 8);
      }>(),
    M<"GetCollectedGameObjectId",
      +[](W& w, Ctx& c, Int i) {
          // 0 is the answer after a failed index, the same as "no game object".
          return Index(c, i.v, i64(w.GetCollected().size()), 0, "i") ? w.GetCollected()[size_t(i.v)].gameObjectId : 0;
      }>(),
    M<"GetCollectedTileObjectId",
      +[](W& w, Ctx& c, Int i) {
          // A failed index answers kInvalidTileObjectId.
          return Index(c, i.v, i64(w.GetCollected().size()), 0, "i") ? w.GetCollected()[size_t(i.v)].tileObjectId
                                                                      : kInvalidTileObjectId;
      }>(),

    // Raycasts.
    M<"RaycastClosestTile",
      +[](W& w, Vec a, Vec b, OptInt any, OptInt all, OptInt none) {
          // An omitted mask reads as OptInt's default, which the reference row gives as 0. All
          // three masks then accept any object.
          return w.RaycastClosestTile(F(a), F(b), u32(any.v), u32(all.v), u32(none.v));
      }>(),
    M<"RaycastClosestTileNoFlagAllowed",
      +[](W& w, Vec a, Vec b, OptInt any, OptInt all, OptInt none) {
          // Same defaults as RaycastClosestTile.
          return w.RaycastClosestTileNoFlagAllowed(F(a), F(b), u32(any.v), u32(all.v), u32(none.v));
      }>(),
    M<"RaycastClosestTileHasGas", +[](W& w, Vec a, Vec b) { return w.RaycastClosestTileHasGas(F(a), F(b)); }>(),
    M<"RaycastMultiTileHasGas", +[](W& w, Vec a, Vec b) { return w.RaycastMultiTileHasGas(F(a), F(b)); }>(),
    M<"GetNumRaycastHitTile", +[](W& w) { return i32(w.GetHits().size()); }>(),
    M<"GetRaycastHitTileIndex",
      +[](W& w, Ctx& c, OptInt i) {
          // An omitted index reads as OptInt's default, which the reference row gives as 0, the
          // first hit.
          if (!Index(c, i.v, i64(w.GetHits().size()), 0, "i")) return Vec{};
          // A hit checked against the current hit list.
          const TileRayHit& h = w.GetHits()[size_t(i.v)];
          // The tile of the hit as a vector.
          return V(f32(h.tileX), f32(h.tileY));
      }>(),
    M<"GetRaycastHitPos",
      +[](W& w, Ctx& c, OptInt i) {
          // Same bound as the tile accessor.
          if (!Index(c, i.v, i64(w.GetHits().size()), 0, "i")) return Vec{};
          // The checked hit.
          const TileRayHit& h = w.GetHits()[size_t(i.v)];
          // The point where the ray met the tile, in world units.
          return V(h.point.x, h.point.y);
      }>(),
    M<"GetRaycastHitLen",
      +[](W& w, Ctx& c, OptInt i) {
          // 0.0f after a failed index.
          return Index(c, i.v, i64(w.GetHits().size()), 0, "i") ? w.GetHits()[size_t(i.v)].distance : 0.0f;
      }>(),
    M<"GetRaycastHitDir",
      +[](W& w, Ctx& c, OptInt i) {
          // The null result of a failed index matches what a hit without direction answers.
          if (!Index(c, i.v, i64(w.GetHits().size()), 0, "i")) return gmVariable();
          // The checked hit.
          const TileRayHit& h = w.GetHits()[size_t(i.v)];
          // The z component is 0. A hit without direction answers null.
          return h.hasDirection ? gmVariable::Vector(h.direction.x, h.direction.y, 0.0f) : gmVariable();
      }>(),
    M<"GetRaycastHitAngle",
      +[](W& w, Ctx& c, OptInt i) {
          // Same bound and null result as the direction accessor.
          if (!Index(c, i.v, i64(w.GetHits().size()), 0, "i")) return gmVariable();
          // The checked hit.
          const TileRayHit& h = w.GetHits()[size_t(i.v)];
          // The angle exists only alongside a direction.
          return h.hasDirection ? gmVariable::Float(h.angle) : gmVariable();
      }>(),
    M<"GetRaycastHitEdgeDirection",
      +[](W& w, Ctx& c, OptInt i) {
          // 0 after a failed index, which is also the left side's number.
          return Index(c, i.v, i64(w.GetHits().size()), 0, "i") ? w.GetHits()[size_t(i.v)].side : 0;
      }>(),
    M<"GetRaycastHitEdgeUV",
      +[](W& w, Ctx& c, OptInt i) {
          // The fraction along the entered side. It is 0.0f after a failed index.
          return Index(c, i.v, i64(w.GetHits().size()), 0, "i") ? w.GetHits()[size_t(i.v)].edgeFraction : 0.0f;
      }>(),

    // Notifications and events.
    M<"BeginTileObjectNotify", +[](W& w) { w.BeginTileObjectNotify(); }>(),
    M<"IterateTileObjectNotify", +[](W& w) { return w.IterateTileObjectNotify(); }>(),
    M<"EndTileObjectNotify", +[](W& w) { w.EndTileObjectNotify(); }>(),
    M<"GetTileObjectNotificationTileObjectId", +[](W& w) { return w.GetTileObjectNotificationTileObjectId(); }>(),
    M<"GetTileObjectNotificationType", +[](W& w) { return w.GetTileObjectNotificationType(); }>(),
    M<"AddTileObjectEventListener",
      +[](W& w, Ctx& c, Int event, Int id, Value context, Value function) {
          // The unsigned cast refuses negative event kinds with the same comparison as kinds past
          // the end.
          if (u32(event.v) >= u32(kTileObjectEventTypeCount)) {
              // The message prints the highest valid kind, kTileObjectEventTypeCount - 1.
              c.Fail("param 0 (event): event type %d outside 0..%d", event.v, kTileObjectEventTypeCount - 1);
              // -1 is never a listener index.
              return -1;
          }
          // The id is not checked: a listener may name an id that gets an object later, as its
          // reference row describes. Context and function are stored as script values, which
          // TraceWorld keeps alive.
          return w.AddTileObjectEventListener(event.v, u32(id.v), context.v, function.v);
      }>(),
    M<"KillTileObjectEventListener",
      +[](W& w, Ctx& c, Int i) {
          // A free listener is left alone; only an index outside the table is refused.
          if (Index(c, i.v, w.GetEvents().GetListenerCapacity(), 0, "listener")) w.KillTileObjectEventListener(i.v);
      }>(),
    M<"ResolveTileObjectEvents", +[](W& w, Ctx& c) { w.ResolveTileObjectEvents(c.Machine(), c.Thread()); }>(),

    // Path queries.
    M<"MakeTilePathQuery",
      +[](W& w, Ctx& c, Vec a, Vec b, Int m) {
          // Both ends are truncated once and checked before anything is allocated.
          const TilePoint start = T(a), goal = T(b);
          // Checks in order: start (param 0), then goal (param 1), then room in the table. An
          // outside tile is reported even when the table is also full.
          if (!InGrid(c, w, start, 0, "start") || !InGrid(c, w, goal, 1, "goal") ||
              !PathQueryRoom(c, w.IsTilePathQueryTableFull(), "FreeTilePathQuery"))
              return -1;
          // Reached only with both ends in the grid and a free slot.
          return w.MakeTilePathQuery(start.x, start.y, goal.x, goal.y, u32(m.v));
      }>(),
    M<"FreeTilePathQuery",
      +[](W& w, Ctx& c, Int s) {
          // Only the slot's range is checked. Freeing a slot that is already free is left to the
          // world.
          if (Index(c, s.v, w.GetTilePathQuerySlotCount(), 0, "slot")) w.FreeTilePathQuery(s.v);
      }>(),
    M<"SolveTilePathQuery",
      +[](W& w, Ctx& c, Int s, Count budget) {
          // A slot outside the table fails the call and answers false, without touching the
          // search.
          return Index(c, s.v, w.GetTilePathQuerySlotCount(), 0, "slot") && w.SolveTilePathQuery(s.v, budget.v);
      }>(),
    M<"GetTilePathQueryNodeCount",
      +[](W& w, Ctx& c, Int s) {
          // 0 nodes after a failed slot.
          return Index(c, s.v, w.GetTilePathQuerySlotCount(), 0, "slot") ? w.GetTilePathQueryNodeCount(s.v) : 0;
      }>(),
    M<"GetTilePathQueryCursor",
      +[](W& w, Ctx& c, Int s, Int i) {
          // The node index i is passed on unchecked. Only the slot is checked here.
          return Index(c, s.v, w.GetTilePathQuerySlotCount(), 0, "slot") ? V(w.GetTilePathQueryCursor(s.v, i.v)) : Vec{};
      }>(),
    M<"GetTilePathQueryCursorReverse",
      +[](W& w, Ctx& c, Int s, Int i) {
          // Same slot check as the forward cursor.
          return Index(c, s.v, w.GetTilePathQuerySlotCount(), 0, "slot") ? V(w.GetTilePathQueryCursorReverse(s.v, i.v))
                                                                          : Vec{};
      }>(),
    M<"MakeLogicalTilePathQuery",
      +[](W& w, Ctx& c, Vec a, Vec b, Int m) {
          // Logical queries take physical tiles, checked against the physical grid like the
          // physical queries.
          const TilePoint start = T(a), goal = T(b);
          // Same order of checks as MakeTilePathQuery, with the logical table's fullness and free
          // method.
          if (!InGrid(c, w, start, 0, "start") || !InGrid(c, w, goal, 1, "goal") ||
              !PathQueryRoom(c, w.IsLogicalTilePathQueryTableFull(), "FreeLogicalTilePathQuery"))
              return -1;
          // Reached only with both ends in the grid and room in the logical table.
          return w.MakeLogicalTilePathQuery(start.x, start.y, goal.x, goal.y, u32(m.v));
      }>(),
    M<"FreeLogicalTilePathQuery",
      +[](W& w, Ctx& c, Int s) {
          // Checks the slot against the logical table's slot count.
          if (Index(c, s.v, w.GetLogicalTilePathQuerySlotCount(), 0, "slot")) w.FreeLogicalTilePathQuery(s.v);
      }>(),
    M<"SolveLogicalTilePathQuery",
      +[](W& w, Ctx& c, Int s, Count budget) {
          // A bad slot answers false after the failure.
          return Index(c, s.v, w.GetLogicalTilePathQuerySlotCount(), 0, "slot") && w.SolveLogicalTilePathQuery(s.v, budget.v);
      }>(),
    M<"GetLogicalTilePathQueryNodeCount",
      +[](W& w, Ctx& c, Int s) {
          // 0 nodes after a failed slot.
          return Index(c, s.v, w.GetLogicalTilePathQuerySlotCount(), 0, "slot") ? w.GetLogicalTilePathQueryNodeCount(s.v) : 0;
      }>(),
    M<"GetLogicalTilePathQueryCursor",
      +[](W& w, Ctx& c, Int s, Int i) {
          // Only the slot is checked, as for the physical cursor.
          return Index(c, s.v, w.GetLogicalTilePathQuerySlotCount(), 0, "slot") ? V(w.GetLogicalTilePathQueryCursor(s.v, i.v))
                                                                                 : Vec{};
      }>(),
    M<"GetLogicalTilePathQueryCursorReverse",
      +[](W& w, Ctx& c, Int s, Int i) {
          // Same slot check; i counts from the goal.
          return Index(c, s.v, w.GetLogicalTilePathQuerySlotCount(), 0, "slot")
                     ? V(w.GetLogicalTilePathQueryCursorReverse(s.v, i.v))
                     : Vec{};
      }>(),

    // Debug drawing: accepted, nothing drawn; four check their colour.
    M<"DebugDrawTile", +[](W&, Ctx& c, Vec, Value colour) { Colour(c, colour.v, 1); }>(),
    M<"DebugDrawTileArray", +[](W&, Ctx& c, Vec, Value, Value colour) { Colour(c, colour.v, 2); }>(),
    M<"DebugDrawTileObject", +[](W&, Ctx& c, Int, Value colour) { Colour(c, colour.v, 1); }>(),
    M<"DebugDrawTileObjectIds", +[](W&, Ctx& c, Value, Value colour) { Colour(c, colour.v, 1); }>(),
    M<"DebugDrawTileBoundsClamped", +[](W&) {}>(),
    M<"DebugDrawByBoundsAnyAttributeOf", +[](W&) {}>(),
    M<"DebugDrawByBoundsAllAttributeOf", +[](W&) {}>(),
    M<"DebugDrawByBoundsArea", +[](W&) {}>(),
    M<"DebugDrawByBoundsEarthConnection", +[](W&) {}>(),
    M<"DebugDrawByBoundsDisconnectedSoil", +[](W&) {}>(),
    M<"DebugDrawByBoundsWater", +[](W&) {}>(),
    M<"DebugDrawByBoundsPoisonGas", +[](W&) {}>(),
    M<"DebugDrawTilePathQuery", +[](W&) {}>(),
    M<"DebugDrawLogicalTilePathQuery", +[](W&) {}>(),
};

// The world's listeners keep script values: the world's wrapper greys them.
bool TraceWorld(gmMachine*, gmUserObject* object, gmGarbageCollector* gc, int, int& workDone) {
    // m_user is empty once the wrapper no longer holds a world, and then there is nothing to grey.
    if (const W* world = static_cast<const W*>(object->m_user)) {
        // Greys the listeners' context and function values, so the collector does not free them
        // while the world may still call them.
        world->TraceScriptValues(gc);
        // Counts one unit of work for the collector's step accounting.
        ++workDone;
    }
    // Tracing of this object ends in one call.
    return true;
}

// Width and height arrive as Count, so a non-int fails in the framework before Create runs.
gmVariable NewWorld(Ctx& c, Count w, Count h, Int seed) {
    // If Create answers no world, Wrap answers null.
    return Wrap(c, common::StrongHandle<W>(W::Create(w.v, h.v, seed.v)));
}

// --- TileWorldPhysicalGeneratorTexture -----------------------------------------------------

template <Generator::Marker K>
constexpr auto MarkerCount = +[](Generator& g) { return i32(g.GetMarkerTiles(K).size()); };
// One accessor per marker kind, made by template. The + turns the lambda into a function pointer
// that bind::Method takes.
template <Generator::Marker K>
constexpr auto MarkerAt = +[](Generator& g, Ctx& c, Int i) {
    // A reference to the generator's list, read at call time, so it reflects the last Generate.
    const Generator::TileList& l = g.GetMarkerTiles(K);
    // The index is parameter 0, since the marker kind is fixed by the template.
    return Index(c, i.v, i64(l.size()), 0, "i") ? V(l[size_t(i.v)]) : Vec{};
};

// One counter per named-list getter, chosen through a member-function pointer. An unknown name
// answers whatever list the getter gives, which the reference gives as empty.
template <const Generator::TileList& (Generator::*List)(const std::string&) const>
constexpr auto NamedCount = +[](Generator& g, Str name) { return i32((g.*List)(name.v).size()); };
// The name is parameter 0, so the index reports as parameter 1.
template <const Generator::TileList& (Generator::*List)(const std::string&) const>
constexpr auto NamedAt = +[](Generator& g, Ctx& c, Str name, Int i) {
    // Looked up once and used for both the bound and the element.
    const Generator::TileList& l = (g.*List)(name.v);
    // The list's element converts to a vector of tile coordinates through V.
    return Index(c, i.v, i64(l.size()), 1, "i") ? V(l[size_t(i.v)]) : Vec{};
};
// Same as NamedCount for lists of positions.
template <const Generator::PositionList& (Generator::*List)(const std::string&) const>
constexpr auto NamedPosCount = +[](Generator& g, Str name) { return i32((g.*List)(name.v).size()); };
// Same as NamedAt for lists of positions.
template <const Generator::PositionList& (Generator::*List)(const std::string&) const>
constexpr auto NamedPosAt = +[](Generator& g, Ctx& c, Str name, Int i) {
    // Looked up once per call.
    const Generator::PositionList& l = (g.*List)(name.v);
    // The position's x and y are taken as floats in world units, not as a tile.
    return Index(c, i.v, i64(l.size()), 1, "i") ? V(l[size_t(i.v)].x, l[size_t(i.v)].y) : Vec{};
};

// Builds a new script table on each call. Scripts get a fresh table every time, and changing it
// does not touch the generator.
gmVariable GeneratorStatistics(Generator& g, Ctx& c) {
    // Made on the calling machine, so the collector owns it like any script table.
    gmTableObject* table = c.Machine()->NewTable();
    // Pairs each field name with its count, so the loop below fills the table in one place.
    const struct {
        // The table key the script reads.
        const char* name;
        // The count placed under that key.
        i32 value;
    } fields[] = {
        {"num_of_ground_tile", g.GetGroundTileCount()},
        {"num_of_soil_tile", g.GetStatistic(Generator::kStatSoil)},
        {"num_of_stone_tile", g.GetStatistic(Generator::kStatStone)},
        {"num_of_matter_tile", g.GetStatistic(Generator::kStatMatter)},
        {"num_of_floppy_tile", g.GetStatistic(Generator::kStatFloppy)},
        {"num_of_crystal_tile", g.GetStatistic(Generator::kStatCrystal)},
        {"num_of_water_tile", g.GetStatistic(Generator::kStatWater)},
        {"num_of_oxygen_tile", g.GetStatistic(Generator::kStatOxygen)},
    };
    // Each count is stored as an int under its name.
    for (const auto& f : fields) table->SetByName(c.Machine(), f.name, gmVariable::Int(f.value));
    // Answers the table as a GM_TABLE object.
    return gmVariable::Object(GM_TABLE, reinterpret_cast<gmObject*>(table));
}

// Generator bindings use bind::Method, not M, so they have no update-wait hook: they do not touch
// a running world.
const gmBindingRecord kGeneratorRecords[] = {
    bind::Method<"Generate",
                 +[](Generator& g, Ctx& c, bind::Path path, Int seed) {
                     // When bind::Refused reports the path, the call answers null and generates
                     // nothing.
                     if (bind::Refused(path, "TileWorldPhysicalGeneratorTexture.Generate")) return gmVariable();
                     // A world the generator could not build becomes null through Wrap.
                     return Wrap(c, g.Generate(path.v, seed.v));
                 }>(),
    bind::Method<"SetTileObjectSettingEnabled",
                 +[](Generator& g, Ctx& c, Int type, Int f) {
                     // Only the type is checked. The flag becomes a bool from any non-zero int.
                     if (TileType(c, type.v, 0)) g.SetTileObjectSettingEnabled(type.v, f.v != 0);
                 }>(),
    bind::Method<"SetTileObjectSettingFallbackType",
                 +[](Generator& g, Ctx& c, Int type, Int fallback) {
                     // The type is checked; the fallback type is passed on unchecked.
                     if (TileType(c, type.v, 0)) g.SetTileObjectSettingFallbackType(type.v, fallback.v);
                 }>(),
    bind::Method<"SetBuildingUsage", +[](Generator& g, Int v) { g.SetBuildingUsage(v.v); }>(),
    bind::Method<"SetEnemyUsage", +[](Generator& g, Int v) { g.SetEnemyUsage(v.v); }>(),
    bind::Method<"SetNestsUsage", +[](Generator& g, Int v) { g.SetNestsUsage(v.v); }>(),
    bind::Method<"SetIngredientsUsage", +[](Generator& g, Int v) { g.SetIngredientsUsage(v.v); }>(),
    bind::Method<"SetOxygenUsage", +[](Generator& g, Int v) { g.SetOxygenUsage(v.v); }>(),
    bind::Method<"SetStartPointsUsage", +[](Generator& g, Int v) { g.SetStartPointsUsage(v.v); }>(),
    bind::Method<"SetEndPointsUsage", +[](Generator& g, Int v) { g.SetEndPointsUsage(v.v); }>(),
    bind::Method<"SetMatterUsage", +[](Generator& g, Int v) { g.SetMatterUsage(v.v); }>(),
    bind::Method<"SetFloppyUsage", +[](Generator& g, Int v) { g.SetFloppyUsage(v.v); }>(),
    bind::Method<"SetSpecialDeliveryUsage", +[](Generator& g, Int v) { g.SetSpecialDeliveryUsage(v.v); }>(),
    bind::Method<"GetStatistics", &GeneratorStatistics>(),
    bind::Method<"GetAreaIdCount", +[](Generator& g) { return g.GetAreaIdCount(); }>(),
    bind::Method<"GetAreaIdColorKey",
                 +[](Generator& g, Ctx& c, Int id) {
                     // An area id outside the list answers 0u after the failure.
                     return Index(c, id.v, g.GetAreaIdCount(), 0, "areaId") ? g.GetAreaIdColorKey(id.v) : 0u;
                 }>(),
    bind::Method<"GetNumCrystalTiles", +[](Generator& g) { return i32(g.GetCrystalTiles().size()); }>(),
    bind::Method<"GetCrystalTileIndex",
                 +[](Generator& g, Ctx& c, Int i) {
                     // The generator's crystal list as it stands after the last Generate.
                     const Generator::TileList& l = g.GetCrystalTiles();
                     // Crystal tiles come back as tile vectors; a bad index answers an empty
                     // vector.
                     return Index(c, i.v, i64(l.size()), 0, "i") ? V(l[size_t(i.v)]) : Vec{};
                 }>(),
    bind::Method<"GetNumPlayerSpawnTiles", MarkerCount<Generator::kMarkerPlayerSpawn>>(),
    bind::Method<"GetPlayerSpawnTileIndex", MarkerAt<Generator::kMarkerPlayerSpawn>>(),
    bind::Method<"GetNumPlayerSprintStartTiles", MarkerCount<Generator::kMarkerPlayerSprintStart>>(),
    bind::Method<"GetPlayerSprintStartTileIndex", MarkerAt<Generator::kMarkerPlayerSprintStart>>(),
    bind::Method<"GetNumPlayerSprintEndTiles", MarkerCount<Generator::kMarkerPlayerSprintEnd>>(),
    bind::Method<"GetPlayerSprintEndTileIndex", MarkerAt<Generator::kMarkerPlayerSprintEnd>>(),
    bind::Method<"GetNumPlayerClimbStartTiles", MarkerCount<Generator::kMarkerPlayerClimbStart>>(),
    bind::Method<"GetPlayerClimbStartTileIndex", MarkerAt<Generator::kMarkerPlayerClimbStart>>(),
    bind::Method<"GetNumPlayerClimbEndTiles", MarkerCount<Generator::kMarkerPlayerClimbEnd>>(),
    bind::Method<"GetPlayerClimbEndTileIndex", MarkerAt<Generator::kMarkerPlayerClimbEnd>>(),
    bind::Method<"GetNumPlayerDigStartTiles", MarkerCount<Generator::kMarkerPlayerDigStart>>(),
    bind::Method<"GetPlayerDigStartTileIndex", MarkerAt<Generator::kMarkerPlayerDigStart>>(),
    bind::Method<"GetNumPlayerDigEndTiles", MarkerCount<Generator::kMarkerPlayerDigEnd>>(),
    bind::Method<"GetPlayerDigEndTileIndex", MarkerAt<Generator::kMarkerPlayerDigEnd>>(),
    bind::Method<"GetNumPlayerKillStartTiles", MarkerCount<Generator::kMarkerPlayerKillStart>>(),
    bind::Method<"GetPlayerKillStartTileIndex", MarkerAt<Generator::kMarkerPlayerKillStart>>(),
    bind::Method<"GetNumPlayerSalesStartTiles", MarkerCount<Generator::kMarkerPlayerSalesStart>>(),
    bind::Method<"GetPlayerSalesStartTileIndex", MarkerAt<Generator::kMarkerPlayerSalesStart>>(),
    bind::Method<"GetNumTutorialBuzzsawItemTiles", MarkerCount<Generator::kMarkerTutorialBuzzsawItem>>(),
    bind::Method<"GetTutorialBuzzsawItemTileIndex", MarkerAt<Generator::kMarkerTutorialBuzzsawItem>>(),
    bind::Method<"GetNumChallengeBossPositionTiles", MarkerCount<Generator::kMarkerChallengeBossPosition>>(),
    bind::Method<"GetChallengeBossPositionTileIndex", MarkerAt<Generator::kMarkerChallengeBossPosition>>(),
    bind::Method<"GetNumPlayerDeliveryStartTiles", MarkerCount<Generator::kMarkerPlayerDeliveryStart>>(),
    bind::Method<"GetPlayerDeliveryStartTileIndex", MarkerAt<Generator::kMarkerPlayerDeliveryStart>>(),
    bind::Method<"GetNumPlayerDeliverableObjects", MarkerCount<Generator::kMarkerPlayerDeliverableObject>>(),
    bind::Method<"GetPlayerDeliverableObjectTileIndex", MarkerAt<Generator::kMarkerPlayerDeliverableObject>>(),
    bind::Method<"GetNumBuildingTiles", NamedCount<&Generator::GetBuildingTiles>>(),
    bind::Method<"GetBuildingTileIndex", NamedAt<&Generator::GetBuildingTiles>>(),
    bind::Method<"GetNumDecorationPackTiles", NamedCount<&Generator::GetDecorationPackTiles>>(),
    bind::Method<"GetDecorationPackTileIndex", NamedAt<&Generator::GetDecorationPackTiles>>(),
    bind::Method<"GetNumQueenEnemyPositionTiles", NamedCount<&Generator::GetQueenEnemyPositionTiles>>(),
    bind::Method<"GetQueenEnemyPositionTileIndex", NamedAt<&Generator::GetQueenEnemyPositionTiles>>(),
    bind::Method<"GetNumEnemySpawnPos", NamedPosCount<&Generator::GetEnemySpawnPositions>>(),
    bind::Method<"GetEnemySpawnPos", NamedPosAt<&Generator::GetEnemySpawnPositions>>(),
    bind::Method<"GetNumNestSpawnPos", NamedPosCount<&Generator::GetNestSpawnPositions>>(),
    bind::Method<"GetNestSpawnPos", NamedPosAt<&Generator::GetNestSpawnPositions>>(),
};

// --- TileDrawerPhysical ----------------------------------------------------------------------

using D = TileDrawerPhysical;
using VP = cg_internal::VertexProgram;
using FP = cg_internal::FragmentProgram;

// Fails the call when a drawer setter answered false. The message shows the refused value: "param
// 0 (slot): 9 is outside its table".
void Refused(Ctx& c, bool ok, int param, const char* name, i32 value) {
    // Nothing happens when ok is true, so callers pass the setter's answer straight in.
    if (!ok) c.Fail("param %d (%s): %d is outside its table", param, name, value);
}

// Drawer bindings do not wait for the world's update on their own. The one that reads tiles,
// GenerateVerticesInCamera, waits explicitly.
const gmBindingRecord kDrawerRecords[] = {
    bind::Method<"Init", +[](D& d) { d.Init(); }>(),
    bind::Method<"Update", +[](D& d) { d.Update(); }>(),
    bind::Method<"SetTileWorld",
                 +[](D& d, Obj<W> w) {
                     // Setting the same world again is skipped, so the drawer's setup is not
                     // redone without need.
                     if (d.GetTileWorld() != w.p) d.SetTileWorld(w.p);
                 }>(),
    bind::Method<"SetupFake3D",
                 +[](D& d, Ctx& c, FloatOrInt a, FloatOrInt b, FloatOrInt e, FloatOrInt f) {
                     // The four values are checked in order, and the first non-number reports its
                     // parameter and stops. The drawer is changed only when all four are numbers.
                     if (Number(c, a, 0, "_Value0") && Number(c, b, 1, "_Value1") && Number(c, e, 2, "_Value2") &&
                         Number(c, f, 3, "_Value3"))
                         d.SetupFake3D(a.v, b.v, e.v, f.v);
                 }>(),
    bind::Method<"SetTexture",
                 +[](D& d, Obj<tyx::TextureObject> t, Int columns, Int rows) { d.SetTexture(t.p, columns.v, rows.v); }>(),
    bind::Method<"SetTextureFrame",
                 +[](D& d, Ctx& c, Int kind, Int variant, Int column, Int row) {
                     // The kind is checked here against D::kKinds. The void return of Refused is
                     // returned from the void lambda.
                     if (u32(kind.v) >= u32(D::kKinds)) return Refused(c, false, 0, "kind", kind.v);
                     // The variant's range is left to SetTextureFrame, whose false answer fails
                     // the call naming the variant.
                     Refused(c, d.SetTextureFrame(kind.v, variant.v, column.v, row.v), 1, "variant", variant.v);
                 }>(),
    bind::Method<"SetBumpTexture",
                 +[](D& d, Ctx& c, Int slot, Obj<tyx::TextureObject> t) {
                     // The drawer's setter answers whether the slot exists. A refusal fails the
                     // call naming the slot.
                     Refused(c, d.SetBumpTexture(slot.v, t.p), 0, "slot", slot.v);
                 }>(),
    bind::Method<"SetBumpTextureSize",
                 +[](D& d, Ctx& c, Vec size, Count columns, Count rows) {
                     // The size is truncated to whole pixels before the drawer decides whether it
                     // can use it.
                     if (!d.SetBumpTextureSize(T(size).x, T(size).y, columns.v, rows.v))
                         c.Fail("a bump texture of %d x %d in %d x %d cells is refused", T(size).x, T(size).y,
                                columns.v, rows.v);
                 }>(),
    bind::Method<"SetWaterTexture",
                 +[](D& d, Ctx& c, Int slot, Obj<tyx::TextureObject> t) {
                     // A slot outside the water table fails the call.
                     Refused(c, d.SetWaterTexture(slot.v, t.p), 0, "slot", slot.v);
                 }>(),
    bind::Method<"SetWaterVertexProgram", +[](D& d, Obj<VP> p) { d.WaterPrograms().SetVertex(p.p); }>(),
    bind::Method<"SetWaterFragmentProgram", +[](D& d, Obj<FP> p) { d.WaterPrograms().SetFragment(p.p); }>(),
    bind::Method<"SetWaterFoamVertexProgram", +[](D& d, Obj<VP> p) { d.FoamPrograms().SetVertex(p.p); }>(),
    bind::Method<"SetWaterFoamFragmentProgram", +[](D& d, Obj<FP> p) { d.FoamPrograms().SetFragment(p.p); }>(),
    bind::Method<"SetPoisonGasVertexProgram", +[](D& d, Obj<VP> p) { d.GasPrograms().SetVertex(p.p); }>(),
    bind::Method<"SetPoisonGasFragmentProgram", +[](D& d, Obj<FP> p) { d.GasPrograms().SetFragment(p.p); }>(),
    bind::Method<"SetGridsVertexProgram", +[](D& d, Obj<VP> p) { d.GridPrograms().SetVertex(p.p); }>(),
    bind::Method<"SetGridsFragmentProgram", +[](D& d, Obj<FP> p) { d.GridPrograms().SetFragment(p.p); }>(),
    bind::Method<"Release", +[](D& d) { d.Release(); }>(),
    bind::Method<"GenerateVerticesInCamera",
                 +[](D& d, Obj<plexa2d::OrthoView> v) {
                     // Vertices are built from the world's tiles, so a running update is waited
                     // for first. The binding is made by bind::Method, which lacks M's wait hook.
                     if (W* w = d.GetTileWorld(); w && w->IsUpdateInFlight()) w->WaitUpdateTileObjects();
                     // Runs after the wait, or at once when no world is set.
                     d.GenerateVerticesInCamera(*v.p);
                 }>(),
    bind::Method<"GenerateGridVerticesInCamera", +[](D& d, Obj<plexa2d::OrthoView> v) { d.GenerateGridVerticesInCamera(*v.p); }>(),
    bind::Method<"DrawTiles", +[](D& d) { d.DrawTiles(); }>(),
    bind::Method<"DrawTilesMask", +[](D& d) { d.DrawTilesMask(); }>(),
    bind::Method<"DrawTilesBump", +[](D& d, Ctx& c, Int layer) { Refused(c, d.DrawTilesBump(layer.v), 0, "layer", layer.v); }>(),
    bind::Method<"DrawWaters", +[](D& d) { d.DrawWaters(); }>(),
    bind::Method<"DrawWatersFoam", +[](D& d) { d.DrawWatersFoam(); }>(),
    bind::Method<"DrawPoisonGases", +[](D& d) { d.DrawPoisonGases(); }>(),
    bind::Method<"DrawGrids", +[](D& d) { d.DrawGrids(); }>(),
    bind::Method<"DrawHighlights", +[](D& d) { d.DrawHighlights(); }>(),
};

// --- TileIndices, TileObjectIds, TileInsideDecoration, TileSerializer -------------------------------

gmVariable Duplicated(Ctx& c, common::StrongHandle<TileIndices> list) { return Wrap(c, std::move(list)); }

// TileIndices bindings take tile offsets, truncated like tiles.
const gmBindingRecord kIndicesRecords[] = {
    bind::Method<"PushBack", +[](TileIndices& l, Vec t) { l.PushBack(T(t).x, T(t).y); }>(),
    bind::Method<"Size", +[](TileIndices& l) { return l.Size(); }>(),
    bind::Method<"At",
                 +[](TileIndices& l, Ctx& c, Int i) { return Index(c, i.v, l.Size(), 0, "i") ? V(l[i.v]) : Vec{}; }>(),
    bind::Method<"GetMin", +[](TileIndices& l) { return V(l.GetMin()); }>(),
    bind::Method<"GetMax", +[](TileIndices& l) { return V(l.GetMax()); }>(),
    bind::Method<"GetP00", +[](TileIndices& l) { return V(l.GetP00()); }>(),
    bind::Method<"GetP11", +[](TileIndices& l) { return V(l.GetP11()); }>(),
    bind::Method<"GetP01", +[](TileIndices& l) { return V(l.GetP01()); }>(),
    bind::Method<"GetP10", +[](TileIndices& l) { return V(l.GetP10()); }>(),
    bind::Method<"Duplicate", +[](TileIndices& l, Ctx& c) { return Duplicated(c, l.Duplicate()); }>(),
    bind::Method<"OffsetDuplicate", +[](TileIndices& l, Ctx& c, Vec d) { return Duplicated(c, l.OffsetDuplicate(T(d).x, T(d).y)); }>(),
    bind::Method<"MakeEdgeIndices", +[](TileIndices& l, Ctx& c) { return Duplicated(c, l.MakeEdgeIndices()); }>(),
    bind::Method<"MakeGroundIndices", +[](TileIndices& l, Ctx& c) { return Duplicated(c, l.MakeGroundIndices()); }>(),
    bind::Method<"MakeWallIndices", +[](TileIndices& l, Ctx& c) { return Duplicated(c, l.MakeWallIndices()); }>(),
};

// Ids are stored as u32, so a negative script int becomes a large id.
const gmBindingRecord kIdsRecords[] = {
    bind::Method<"PushBack", +[](TileObjectIds& l, Int id) { l.PushBack(u32(id.v)); }>(),
    bind::Method<"Clear", +[](TileObjectIds& l) { l.Clear(); }>(),
    bind::Method<"Size", +[](TileObjectIds& l) { return l.Size(); }>(),
    bind::Method<"At", +[](TileObjectIds& l, Ctx& c, Int i) { return Index(c, i.v, l.Size(), 0, "i") ? l[i.v] : kInvalidTileObjectId; }>(),
    bind::Method<"Contains", +[](TileObjectIds& l, Int id) { return l.Contains(u32(id.v)); }>(),
};

using Decoration = TileInsideDecoration;
// Sizes and offsets are passed as floats without truncation.
const gmBindingRecord kDecorationRecords[] = {
    bind::Method<"Draw", +[](Decoration& d, Obj<plexa2d::OrthoView> v) { d.Draw(*v.p); }>(),
    bind::Method<"SetScreenSize", +[](Decoration& d, Vec s) { d.SetScreenSize(s.x, s.y); }>(),
    bind::Method<"SetDecorationTextureSize", +[](Decoration& d, Vec s) { d.SetDecorationTextureSize(s.x, s.y); }>(),
    bind::Method<"SetDecorationTextureOffset", +[](Decoration& d, Vec s) { d.SetDecorationTextureOffset(s.x, s.y); }>(),
};

// Serializer bindings take the world as an argument, so they wait for it themselves.
const gmBindingRecord kSerializerRecords[] = {
    bind::Method<"Serialize",
                 +[](TileSerializer&, Obj<varrow_misc::BinaryStreamer> s, Obj<W> w) {
                     // Waits as the world's own methods do, so the snapshot never catches a world
                     // mid-update.
                     if (w.p->IsUpdateInFlight()) w.p->WaitUpdateTileObjects();
                     // The bool answer becomes 1 or 0 for script.
                     return TileSerializer::Serialize(*s.p, *w.p) ? 1 : 0;
                 }>(),
    bind::Method<"Deserialize",
                 +[](TileSerializer& t, Ctx& c, Obj<varrow_misc::BinaryStreamer> s, bind::Path path) {
                     // When bind::Refused reports the path, the call answers null and reads
                     // nothing.
                     if (bind::Refused(path, "TileSerializer.Deserialize")) return gmVariable();
                     // A snapshot that builds no world answers null through Wrap.
                     return Wrap(c, t.Deserialize(*s.p, path.v));
                 }>(),
    bind::Method<"GetNumCrystalTiles", +[](TileSerializer& t) { return i32(t.GetCrystalTiles().size()); }>(),
    bind::Method<"GetCrystalTileIndex",
                 +[](TileSerializer& t, Ctx& c, Int i) {
                     // The crystal list of the last snapshot read.
                     const auto& l = t.GetCrystalTiles();
                     // Same bound check as the generator's crystal accessor.
                     return Index(c, i.v, i64(l.size()), 0, "i") ? V(l[size_t(i.v)]) : Vec{};
                 }>(),
    bind::Method<"GetAreaIdCount", +[](TileSerializer& t) { return t.GetAreaIdCount(); }>(),
    bind::Method<"GetAreaIdColorKey",
                 +[](TileSerializer& t, Ctx& c, Int id) {
                     // An area id outside the list answers 0u after the failure.
                     return Index(c, id.v, t.GetAreaIdCount(), 0, "areaId") ? t.GetAreaIdColorKey(id.v) : 0u;
                 }>(),
};

// The binding framework keeps pointers to the class records: they live as long as the program.
const gmBindingClass kWorldClass = bind::Class("TileWorldPhysical", kWorldRecords);
// Each class name here matches the name its GM_DOC_TYPE rows are filed under below.
const gmBindingClass kGeneratorClass = bind::Class("TileWorldPhysicalGeneratorTexture", kGeneratorRecords);
// The drawer's class, under its script type name.
const gmBindingClass kDrawerClass = bind::Class("TileDrawerPhysical", kDrawerRecords);
// Offset lists, which the world's array methods take as Obj<TileIndices>.
const gmBindingClass kIndicesClass = bind::Class("TileIndices", kIndicesRecords);
// Id lists, which the world's list methods take as Obj<TileObjectIds>.
const gmBindingClass kIdsClass = bind::Class("TileObjectIds", kIdsRecords);
// The building decoration's class.
const gmBindingClass kDecorationClass = bind::Class("TileInsideDecoration", kDecorationRecords);
// The snapshot reader and writer's class.
const gmBindingClass kSerializerClass = bind::Class("TileSerializer", kSerializerRecords);

// The constructor used for every type except the world: a default-constructed object handed to
// script through a strong handle.
template <class Object>
gmVariable NewPlain(Ctx& c) {
    // The object lives as long as the script values holding it.
    return Wrap(c, common::StrongHandle<Object>(new Object()));
}

// --- library functions and constants --------------------------------------------------------

const TilePoint kAdjacent[4] = {{-1, 0}, {2, 0}, {0, 2}, {0, -1}};
// A tile object spans two by two tiles. kAdjacent reaches left by -1 and right by +2 (past its
// second column), up by +2 and down by -1. In kEdge the left and bottom edges are the first tile
// itself, hence (0, 0) twice, while right and up are (1, 0) and (0, 1).
const TilePoint kEdge[4] = {{0, 0}, {1, 0}, {0, 1}, {0, 0}};

// Free functions placed in the "TileWorld" table by RegisterTileWorldLibrary. The sizes here
// answer ints, while the world methods of the same names answer the floats kS and kLS.
const gmFunctionEntry kWorldFunctions[] = {
    bind::Function<"GetLogicalTileSize", +[]() { return 32; }>(),
    bind::Function<"GetTileSize", +[]() { return 16; }>(),
    bind::Function<"EqualTileIndex", +[](Vec a, Vec b) { return T(a) == T(b); }>(),
    bind::Function<"IsContainsTile",
                   +[](Vec p, Vec s, Vec t) {
                       // All three vectors are truncated to tiles first.
                       const TilePoint o = T(p), n = T(s), q = T(t);
                       // A half-open test in i64, so o + n cannot overflow. With pos (2, 2) and
                       // size (3, 1), tile (4, 2) is inside and (5, 2) is not, because 5 is not
                       // below 2 + 3.
                       return q.x >= o.x && q.y >= o.y && i64(q.x) < i64(o.x) + n.x && i64(q.y) < i64(o.y) + n.y;
                   }>(),
    bind::Function<"GetTileObjectOffsetToAdjacentTile",
                   +[](Ctx& c, Int dir) { return Direction(c, dir.v, 0) ? V(kAdjacent[dir.v]) : Vec{}; }>(),
    bind::Function<"GetTileObjectOffsetToEdgeTile",
                   +[](Ctx& c, Int dir) { return Direction(c, dir.v, 0) ? V(kEdge[dir.v]) : Vec{}; }>(),
};

// Placed in the "TileDrawer" table; no drawer is needed.
const gmFunctionEntry kDrawerFunctions[] = {
    bind::Function<"CalcPoisonGasAlpha",
                   +[](Int level) {
                       // x falls from 1 at level 0 to 0 at level 255. Levels are not clamped, so a
                       // level above 255 makes x negative.
                       const f32 x = 1.0f - f32(level.v) / 255.0f;
                       // The alpha grows fastest at low levels. Level 0 gives 0, level 128 about
                       // 0.376 (x is about 0.498, x² about 0.248), and level 255 gives 0.5.
                       return (1.0f - x * x) * 0.5f;
                   }>(),
};

// Placed in the "TileIndices" function table, which shares its name with the type.
const gmFunctionEntry kIndicesFunctions[] = {
    bind::Function<"OverlapAll",
                   +[](Vec pa, Obj<TileIndices> a, Vec pb, Obj<TileIndices> b) {
                       // Both positions are truncated; the list comparison itself is
                       // TileIndices::OverlapAll's.
                       return TileIndices::OverlapAll(T(pa), *a.p, T(pb), *b.p);
                   }>(),
};

// Script globals set one by one at registration. Each name's value is the int scripts compare
// against.
const struct {
    // The global's name as scripts see it.
    const char* name;
    // Its int value. Combination entries are sums of the single attribute bits above them, such as
    // the collision sides 1 + 2 + 4 + 8 = 15.
    i32 value;
} kConstants[] = {
    {"g_TILE_OBJECT_INVALID_ID", 0xFFFFFF},
    {"g_TILE_WORLD_DIVISION", 2},
    {"g_TILE_OBJECT_EVENT_KILL", 0},
    {"g_TILE_OBJECT_EVENT_MOVE", 1},
    {"g_TILE_TYPE_NONE", 0},
    {"g_TILE_TYPE_BUILDING", 1},
    {"g_TILE_TYPE_SUPPORT_BUILDING", 2},
    {"g_TILE_TYPE_SOIL", 3},
    {"g_TILE_TYPE_RICHSOIL", 4},
    {"g_TILE_TYPE_DENSESOIL", 5},
    {"g_TILE_TYPE_STONE", 6},
    {"g_TILE_TYPE_CRYSTAL", 7},
    {"g_TILE_TYPE_SPAWNER", 8},
    {"g_TILE_TYPE_TRANSPARENT_COLLISION", 9},
    {"g_TILE_TYPE_DIAMOND", 12},
    {"g_TILE_BUMP_TYPE_SOIL", 0},
    {"g_TILE_BUMP_TYPE_RICHSOIL", 1},
    {"g_TILE_BUMP_TYPE_DENSESOIL", 2},
    {"g_TILE_BUMP_TYPE_STONE", 3},
    {"g_TILE_BUMP_TYPE_CRYSTAL", 4},
    {"g_TILE_BUMP_TYPE_DIAMOND", 5},
    {"g_TILE_BUMP_TYPE_MAX", 6},
    {"g_TILE_ATTRIBUTE_COLLISION_BASE", 1},
    {"g_TILE_ATTRIBUTE_COLLISION_L", 1},
    {"g_TILE_ATTRIBUTE_COLLISION_R", 2},
    {"g_TILE_ATTRIBUTE_COLLISION_U", 4},
    {"g_TILE_ATTRIBUTE_COLLISION_D", 8},
    {"g_TILE_ATTRIBUTE_BUILDING", 16},
    {"g_TILE_ATTRIBUTE_BLUEPRINT", 32},
    {"g_TILE_ATTRIBUTE_SOFT", 64},
    {"g_TILE_ATTRIBUTE_ENERGY", 128},
    {"g_TILE_ATTRIBUTE_PLUG", 256},
    {"g_TILE_ATTRIBUTE_FLOAT", 512},
    {"g_TILE_ATTRIBUTE_INTERACT", 1024},
    {"g_TILE_ATTRIBUTE_INBOX", 2048},
    {"g_TILE_ATTRIBUTE_OUTBOX", 4096},
    {"g_TILE_ATTRIBUTE_EDGE_BASE", 0x8000},
    {"g_TILE_ATTRIBUTE_EDGE_L", 0x8000},
    {"g_TILE_ATTRIBUTE_EDGE_R", 0x10000},
    {"g_TILE_ATTRIBUTE_EDGE_U", 0x20000},
    {"g_TILE_ATTRIBUTE_EDGE_D", 0x40000},
    {"g_TILE_ATTRIBUTE_INTERACTOR_CAN_THROUGH", 0x80000},
    {"g_TILE_ATTRIBUTE_TRANSPARENT", 0x100000},
    {"g_TILE_ATTRIBUTE_DIAMOND", 0x200000},
    {"g_TILE_ATTRIBUTE_FLOPPY", 0x400000},
    {"g_TILE_ATTRIBUTE_LADDER", 0x800000},
    {"g_TILE_ATTRCOMBI_COLLISION", 15},
    {"g_TILE_ATTRCOMBI_COLLISION_SQUARE", 15},
    {"g_TILE_ATTRCOMBI_COLLISION_SLOPE_GROUND_R", 10},
    {"g_TILE_ATTRCOMBI_COLLISION_SLOPE_GROUND_L", 9},
    {"g_TILE_ATTRCOMBI_COLLISION_SLOPE_ROOF_R", 6},
    {"g_TILE_ATTRCOMBI_COLLISION_SLOPE_ROOF_L", 5},
    {"g_TILE_ATTRCOMBI_SOIL", 0x4F},
    {"g_TILE_ATTRCOMBI_STONE", 15},
    {"g_TILE_ATTRCOMBI_CRYSTAL", 0x8F},
    {"g_TILE_ATTRCOMBI_EDGE", 0x78000},
    {"g_TILE_ATTRCOMBI_DIAMOND", 0x20000F},
    {"g_TILE_BOUND_NONE", 0},
    {"g_TILE_BOUND_CLAMP", 1},
    {"g_TILE_BOUND_REQUIRE_CONTAIN", 2},
    {"g_TILE_OBJECT_NOTIFICATION_KILL", 0},
    {"g_TILE_OBJECT_NOTIFICATION_FALLER_CRACK_START", 1},
    {"g_TILE_OBJECT_NOTIFICATION_FALLER_FALL_START", 2},
};


// --- the reference ------------------------------------------------------------------------
// What each binding above takes, answers and does (script/gmDoc.h). A tile is
// a vector (column, row) truncated toward zero, z ignored; a position is a
// vector in world units; both count from the world's lower-left corner, rows
// growing upward. A physical tile is 16 world units square, a logical tile
// (two by two physical tiles) 32.

GM_DOC_TYPE_PAGE("TileWorldPhysical", "tile world",
                 "A tile world: a grid of physical tiles (16 world units square; two by two make one logical tile "
                 "of 32) holding tile objects (soil, stone, buildings, ...), water and poison gas, which script "
                 "changes, searches and steps once a frame. Tiles are vectors (column, row; z ignored, truncated "
                 "toward zero) and positions vectors in world units, both from the world's lower-left corner with "
                 "rows growing upward. Water levels run 0-15 and poison-gas levels 0-255 a tile. A tile-object id of "
                 "16777215 (`g_TILE_OBJECT_INVALID_ID`) names no object.",
                 "Made by `K.NewTileWorldPhysical( width, height, seed )`, by a map generator's `Generate` or by a "
                 "`TileSerializer`'s `Deserialize`. `Release` gives its tile objects back early; the world itself "
                 "goes when the last value holding it is collected. Step it once a frame with `UpdateTileObjects` "
                 "and then `WaitUpdateTileObjects`; a method called in between waits for the step first.",
                 "tile-world.md");

// One reference row per world binding, grouped under the same headings as kWorldRecords. Each row
// gives the name, the parameters, the answer and a description.
const gmDocRow kWorldDocs[] = {
    // World, update switches and sizes.
    {"Release", "", "nothing",
     "Waits for the world's step and gives back its tile objects; afterwards the world may only be read."},
    {"ResolveDirtyTiles", "", "nothing", "Does nothing; kept for scripts that call it."},
    {"ClearDirtyTiles", "", "nothing", "Empties the highlight list that `AddHighlightTileObject` fills."},
    {"UpdateTileObjects", "", "nothing",
     "Starts one step of the world on a worker thread: on three frames out of four the tile objects and poison "
     "gas, on the fourth four passes of water. Call `WaitUpdateTileObjects` before using the world again."},
    {"WaitUpdateTileObjects", "", "nothing", "Waits until the step begun by `UpdateTileObjects` has finished."},
    {"SetTileObjectsPause", "flag: int -- non-zero pauses", "nothing",
     "Pauses or resumes the world's steps (a paused world neither moves objects nor flows water)."},
    {"IsTileObjectsPaused", "", "int -- 1 when paused, else 0", "Whether the world's steps are paused."},
    {"SetDebugDisableUpdateTileObjects", "flag: int -- non-zero freezes", "nothing",
     "Freezes or thaws the tile-object part of the step (a debugging switch)."},
    {"SetDebugDisableUpdateFluids", "flag: int -- non-zero freezes", "nothing",
     "Freezes or thaws the water and gas part of the step (a debugging switch)."},
    {"GetTileObjectFrame", "", "int -- steps counted", "The number of steps the world has made."},
    {"GetGroundSurfaceHeight", "", "float -- world units", "The height of the ground's surface."},
    {"GetTileCountX", "", "int -- tiles", "The grid's width in physical tiles, margin included."},
    {"GetTileCountY", "", "int -- tiles", "The grid's height in physical tiles, margin included."},
    {"GetTileSize", "", "float -- 16.0 world units", "The side of a physical tile."},
    {"GetLogicalTileSize", "", "float -- 32.0 world units", "The side of a logical tile (two by two physical tiles)."},
    {"GetWorldSize", "", "vector -- (width, height) in world units", "The world's size: tile counts times 16."},
    {"GetWorldMarginSize", "", "vector -- (32, 32) world units", "The border of one logical tile around the world."},

    // Coordinate conversions.
    {"GetRawIndex", "tile: vector -- tile (column, row)", "int -- column + row * width",
     "The tile's index in the grid's rows laid end to end."},
    {"GetTileIndex", "index: int -- raw index", "vector -- tile", "The tile of a raw index (see `GetRawIndex`)."},
    {"ClampTileIndex", "v: vector -- tile, may lie outside", "vector -- tile inside the grid",
     "Clamps the vector to the grid and truncates it to a tile."},
    {"CalcTileIndex", "pos: vector -- position in world units", "vector -- tile",
     "The physical tile that contains the position (no clamping)."},
    {"CalcTileIndexClamped", "pos: vector -- position in world units", "vector -- tile inside the grid",
     "The physical tile that contains the position, clamped to the grid."},
    {"CalcLogicalTileIndex", "pos: vector -- position in world units", "vector -- logical tile",
     "The logical tile (32 world units) that contains the position."},
    {"CalcLogicalTileIndexClamped", "pos: vector -- position in world units", "vector -- logical tile",
     "The logical tile that contains the position, clamped to the logical grid."},
    {"CalcLogicalFitTileIndex", "pos: vector -- position in world units", "vector -- tile",
     "The first (lower-left) physical tile of the logical tile that contains the position."},
    {"CalcLogicalFitTileIndexClamped", "pos: vector -- position in world units", "vector -- tile",
     "As `CalcLogicalFitTileIndex`, with the logical tile clamped to the logical grid first."},
    {"CalcLogicalTilePos", "tile: vector -- logical tile", "vector -- position in world units",
     "The centre of a logical tile."},
    {"ToPhysicalTileIndex", "tile: vector -- logical tile", "vector -- tile", "The first physical tile of a logical tile: (2x, 2y)."},
    {"ToLogicalTileIndex", "tile: vector -- tile", "vector -- logical tile",
     "The logical tile of a physical one: (x / 2, y / 2), truncated toward zero."},
    {"CalcTilePos", "tile: vector -- tile", "vector -- position in world units", "The centre of a tile."},
    {"CalcTileMin", "tile: vector -- tile", "vector -- position in world units", "The lower-left corner of a tile."},
    {"CalcTileObjectPos", "tile: vector -- first tile", "vector -- position in world units",
     "The position a tile object whose first tile this is has (its lower-left corner)."},
    {"CalcTileMax", "tile: vector -- tile", "vector -- position in world units", "The upper-right corner of a tile."},
    {"CalcTilePosL", "tile: vector -- tile", "float -- world units", "The x of the tile's left side."},
    {"CalcTilePosR", "tile: vector -- tile", "float -- world units", "The x of the tile's right side."},
    {"CalcTilePosU", "tile: vector -- tile", "float -- world units", "The y of the tile's top side."},
    {"CalcTilePosD", "tile: vector -- tile", "float -- world units", "The y of the tile's bottom side."},
    {"CalcTilePosOnEdge", "tile: vector -- tile; side: int -- 0 left, 1 right, 2 top, 3 bottom; t: float -- 0-1 along the side",
     "vector -- position in world units",
     "The point at fraction t along one side of the tile; another side number gives (0, 0)."},

    // Whole-world tests.
    {"IsWorldIntersectCircle", "centre: vector -- position in world units; radius: float -- world units",
     "int -- 1 or 0", "Whether the circle touches the world's rectangle."},
    {"IsWorldIntersectTiles", "first: vector -- tile; size: vector -- columns, rows", "int -- 1 or 0",
     "Whether the rectangle of tiles overlaps the grid."},
    {"IsWorldContainsTiles", "first: vector -- tile; size: vector -- columns, rows", "int -- 1 or 0",
     "Whether the rectangle of tiles lies wholly in the grid."},
    {"IsWorldIntersectTileBounds", "first: vector -- tile; last: vector -- tile, inclusive", "int -- 1 or 0",
     "Whether the rectangle from first to last overlaps the grid."},
    {"IsWorldContainsTileBounds", "first: vector -- tile; last: vector -- tile, inclusive", "int -- 1 or 0",
     "Whether the rectangle from first to last lies wholly in the grid."},

    // Single tiles.
    {"IsTileEmpty", "tile: vector -- tile in the grid", "int -- 1 or 0",
     "Whether no tile object covers the tile. A tile outside the grid is an error and the call fails."},
    {"GetTileObjectId", "tile: vector -- tile in the grid", "int -- tile-object id, 16777215 for none",
     "The tile object covering the tile. A tile outside the grid is an error and the call fails."},
    {"GetTileObjectIdSafe", "tile: vector -- tile, may lie outside", "int -- tile-object id, 16777215 for none",
     "As `GetTileObjectId`, answering 16777215 for a tile outside the grid."},
    {"GetTileGameObjectId", "tile: vector -- tile in the grid", "int -- game object id, 0 for none",
     "The game object id of the tile's object. A tile outside the grid is an error and the call fails."},
    {"SetTileGameObjectId", "tile: vector -- tile in the grid; gameObjectId: int -- game object id, 0 for none", "nothing",
     "Sets the game object id of the tile's object. A tile outside the grid is an error and the call fails."},
    {"AddTileAttribute", "tile: vector -- tile in the grid; bits: int -- g_TILE_ATTRIBUTE_* bits", "nothing",
     "Sets attribute bits on the tile's object. A tile outside the grid is an error and the call fails."},
    {"RemoveTileAttribute", "tile: vector -- tile in the grid; bits: int -- g_TILE_ATTRIBUTE_* bits", "nothing",
     "Clears attribute bits of the tile's object. A tile outside the grid is an error and the call fails."},
    {"AnyTileAttributeOf", "tile: vector -- tile in the grid; mask: int -- g_TILE_ATTRIBUTE_* bits", "int -- 1 or 0",
     "Whether the tile's object has any bit of the mask. A tile outside the grid is an error and the call fails."},
    {"AllTileAttributeOf", "tile: vector -- tile in the grid; mask: int -- g_TILE_ATTRIBUTE_* bits", "int -- 1 or 0",
     "Whether the tile's object has every bit of the mask. A tile outside the grid is an error and the call fails."},
    {"EqualTileAttributeOf", "tile: vector -- tile in the grid; value: int -- bits; mask: int -- bits compared", "int -- 1 or 0",
     "Whether the object's attributes, masked, equal the value. A tile outside the grid is an error and the call fails."},
    {"IsCollisionTile", "tile: vector -- tile in the grid", "int -- 1 or 0",
     "Whether the tile's object collides on any side. A tile outside the grid is an error and the call fails."},
    {"IsClosedCollisionTile", "tile: vector -- tile in the grid", "int -- 1 or 0",
     "Whether the tile's object collides on all four sides. A tile outside the grid is an error and the call fails."},
    {"IsBuildingCompletedTile", "tile: vector -- tile in the grid", "int -- 1 or 0",
     "Whether the tile holds a finished building (building, not blueprint). A tile outside the grid is an error and "
     "the call fails."},
    {"GetTileArea", "tile: vector -- tile in the grid", "int -- area id",
     "The area the map picture gave the tile. A tile outside the grid is an error and the call fails."},

    // Single tile objects.
    {"SpawnTileObject", "tile: vector -- first (lower-left) tile; type: int -- g_TILE_TYPE_*",
     "int -- the new tile-object id",
     "Places a new tile object of two by two tiles. A type outside 0-12 or a tile whose object would leave the grid "
     "is an error and the call fails."},
    {"KillTileObject", "id: int -- tile-object id", "nothing",
     "Removes the tile object; an unknown or already removed id changes nothing."},
    {"KillTileObjectIds", "ids: TileObjectIds -- tile-object ids", "nothing", "Removes every tile object of the list."},
    {"KillTileObjectByTileBounds", "first: vector -- tile; last: vector -- tile, inclusive", "nothing",
     "Removes every tile object in the rectangle."},
    {"TeleportTileObject", "id: int -- tile-object id; tile: vector -- new first tile", "nothing",
     "Moves the tile object to the tile. An id not below the pool size, or a tile whose object would leave the "
     "grid, is an error and the call fails."},
    {"TeleportFitOffsetTileObjectIds", "ids: TileObjectIds -- tile-object ids; offset: vector -- tiles", "nothing",
     "Moves every tile object of the list by the offset, where it fits."},
    {"SetTileObjectPos", "id: int -- tile-object id; pos: vector -- position in world units", "nothing",
     "Sets the object's recorded position only (the grid is not changed). An unknown id is an error and the call fails."},
    {"SetTileObjectVel", "id: int -- tile-object id; vel: vector -- world units a step", "nothing",
     "Sets the object's velocity. An unknown id is an error and the call fails."},
    {"AddTileObjectVel", "id: int -- tile-object id; delta: vector -- world units a step", "nothing",
     "Adds to the object's velocity. An unknown id is an error and the call fails."},
    {"SetTileObjectGameObjectId", "id: int -- tile-object id; gameObjectId: int -- game object id, 0 for none", "nothing",
     "Sets the game object id the tile object belongs to. An unknown id is an error and the call fails."},
    {"AddTileObjectAttribute", "id: int -- tile-object id; bits: int -- g_TILE_ATTRIBUTE_* bits", "nothing",
     "Sets attribute bits of the object. An unknown id is an error and the call fails."},
    {"RemoveTileObjectAttribute", "id: int -- tile-object id; bits: int -- g_TILE_ATTRIBUTE_* bits", "nothing",
     "Clears attribute bits of the object. An unknown id is an error and the call fails."},
    {"AddHighlightTileObject", "id: int -- tile-object id", "nothing",
     "Adds the object to the highlight list the tile drawer outlines (duplicates are kept)."},
    {"SetTileFallerEarthDisconnectTimeToMin", "tile: vector -- tile in the grid", "nothing",
     "Makes the falling block on the tile crack at once when it loses the ground. A tile outside the grid is an "
     "error and the call fails."},
    {"SetTileFallerEarthDisconnectTimeToMax", "tile: vector -- tile in the grid", "nothing",
     "Makes the falling block on the tile wait longest before it cracks. A tile outside the grid is an error and "
     "the call fails."},
    {"SetTileObjectBuildingPropagateEarthConnection", "id: int -- tile-object id; flag: int -- non-zero on", "nothing",
     "Whether the building passes the ground's hold on to its neighbours. An unknown id is an error and the call fails."},
    {"SetTileObjectBuildingOxygen", "id: int -- tile-object id; flag: int -- non-zero on", "nothing",
     "Whether the building gives oxygen. An unknown id is an error and the call fails."},
    {"SetTileObjectBuildingEject", "id: int -- tile-object id; flag: int -- non-zero on", "nothing",
     "Whether the building ejects. An unknown id is an error and the call fails."},
    {"GetTileObjectType", "id: int -- tile-object id", "int -- g_TILE_TYPE_*",
     "The object's tile type. An unknown id is an error and the call fails."},
    {"GetTileObjectTypeSafe", "id: int -- tile-object id", "int -- g_TILE_TYPE_*, 0 for an unknown id",
     "The object's tile type."},
    {"GetTileObjectAttributeFlags", "id: int -- tile-object id", "int -- g_TILE_ATTRIBUTE_* bits, 0 for an unknown id",
     "The object's 24 attribute bits."},
    {"GetTileObjectPos", "id: int -- tile-object id", "vector -- position in world units",
     "The object's lower-left corner. An unknown id is an error and the call fails."},
    {"GetTileObjectPosSafe", "id: int -- tile-object id", "vector -- position in world units, (0, 0) for an unknown id",
     "The object's lower-left corner."},
    {"GetTileObjectVel", "id: int -- tile-object id", "vector -- world units a step",
     "The object's velocity. An unknown id is an error and the call fails."},
    {"GetTileObjectVelSafe", "id: int -- tile-object id", "vector -- world units a step, (0, 0) for an unknown id",
     "The object's velocity."},
    {"GetTileObjectCenter", "id: int -- tile-object id", "vector -- position in world units",
     "The object's centre (its corner plus 16, 16). An unknown id is an error and the call fails."},
    {"GetTileObjectTileIndex", "id: int -- tile-object id", "vector -- tile",
     "The object's first (lower-left) tile. An unknown id is an error and the call fails."},
    {"GetTileObjectTileIndexSafe", "id: int -- tile-object id", "vector -- tile", "The object's first tile; (0, 0) for an unknown id."},
    {"GetTileObjectTileFitPos00", "id: int -- tile-object id", "vector -- position in world units",
     "The lower-left corner of the object's first tile. An unknown id is an error and the call fails."},
    {"GetTileObjectTileFitPos01", "id: int -- tile-object id", "vector -- position in world units",
     "That corner moved up one logical tile (32). An unknown id is an error and the call fails."},
    {"GetTileObjectTileFitPos10", "id: int -- tile-object id", "vector -- position in world units",
     "That corner moved right one logical tile (32). An unknown id is an error and the call fails."},
    {"GetTileObjectTileFitPos11", "id: int -- tile-object id", "vector -- position in world units",
     "That corner moved up and right one logical tile. An unknown id is an error and the call fails."},
    {"GetTileObjectGameObjectId", "id: int -- tile-object id", "int -- game object id",
     "The game object the tile object belongs to. An unknown id is an error and the call fails."},
    {"GetTileObjectGameObjectIdSafe", "id: int -- tile-object id", "int -- game object id, 0 for an unknown id",
     "The game object the tile object belongs to."},
    {"GetTileObjectConnectedFromEarth", "id: int -- tile-object id", "int -- 1 or 0",
     "The object's mark of the ground-connection search. An unknown id is an error and the call fails."},
    {"AnyTileObjectAttributeOf", "id: int -- tile-object id; mask: int -- bits", "int -- 1 or 0",
     "Whether the object has any bit of the mask (0 for an unknown id)."},
    {"AnyTileObjectAttributeOfNoFlagAllowed", "id: int -- tile-object id; mask: int -- bits", "int -- 1 or 0",
     "Whether the object has any bit of the mask or no attribute bit at all."},
    {"AllTileObjectAttributeOf", "id: int -- tile-object id; mask: int -- bits", "int -- 1 or 0",
     "Whether the object has every bit of the mask."},
    {"MixTileObjectAttributeOf", "id: int -- tile-object id; anyMask: int -- g_TILE_ATTRIBUTE_* bits, one needed; allMask: int -- g_TILE_ATTRIBUTE_* bits, all needed; noneMask: int -- g_TILE_ATTRIBUTE_* bits, none allowed", "int -- 1 or 0",
     "Whether the object has a bit of anyMask, every bit of allMask and no bit of noneMask."},
    {"MixTileObjectAttributeOfNoFlagAllowed", "id: int -- tile-object id; anyMask: int -- g_TILE_ATTRIBUTE_* bits, one needed; allMask: int -- g_TILE_ATTRIBUTE_* bits, all needed; noneMask: int -- g_TILE_ATTRIBUTE_* bits, none allowed",
     "int -- 1 or 0", "As `MixTileObjectAttributeOf`, where an object without attribute bits passes the anyMask test."},
    {"IsTileObjectKilled", "id: int -- tile-object id", "int -- 1 or 0", "Whether the object was removed (1 for an unknown id)."},
    {"IsTileObjectStopped", "id: int -- tile-object id", "int -- 1 or 0",
     "Whether the object's velocity is zero. An unknown id is an error and the call fails."},
    {"IsTileObjectCracked", "id: int -- tile-object id", "int -- 1 or 0",
     "Whether the falling block has cracked. An unknown id is an error and the call fails."},
    {"IsTileObjectAdjacentEmpty", "id: int -- tile-object id; dir: int -- 0 left, 1 right, 2 up, 3 down", "int -- 1 or 0",
     "Whether the tiles beside the object in that direction are empty. An unknown id is an error and the call fails."},
    {"GetTileObjectAdjacentFitTileObject", "id: int -- tile-object id; dir: int -- 0 left, 1 right, 2 up, 3 down",
     "int -- tile-object id, 16777215 for none",
     "The object beside it in that direction that lines up with it exactly. An unknown id is an error and the call fails."},
    {"IsCollisionTileObject", "id: int -- tile-object id", "int -- 1 or 0", "Whether the object collides on any side."},
    {"IsBuildingCompletedTileObject", "id: int -- tile-object id", "int -- 1 or 0",
     "Whether the object is a finished building (building, not blueprint)."},
    {"CanPlaceTileObject", "tile: vector -- first tile", "int -- 1 or 0",
     "Whether a two by two tile object fits with this first tile."},

    // Water and poison gas.
    {"SetWaterFull", "tile: vector -- tile in the grid", "nothing",
     "Fills the tile with water (level 15). A tile outside the grid is an error and the call fails."},
    {"AddWater", "tile: vector -- tile in the grid; amount: int -- levels, may be negative", "nothing",
     "Adds water to the tile; the level stays within 0-15 and flows in the following steps. A tile outside the grid "
     "is an error and the call fails."},
    {"GetTileWater", "tile: vector -- tile in the grid", "int -- water level 0-15",
     "The tile's water level. Still water settles at about 12 levels a tile, not 15, so the sum of the levels "
     "over a place, which flowing water keeps, tells how much water it holds. A tile outside the grid is an error "
     "and the call fails."},
    {"EraseWater", "tile: vector -- tile in the grid", "nothing",
     "Removes the tile's water. A tile outside the grid is an error and the call fails."},
    {"EraseWaterTileArray", "tile: vector -- tile; indices: TileIndices -- offsets from the tile", "nothing",
     "Removes the water of every listed tile."},
    {"SetPoisonGasFull", "tile: vector -- tile in the grid", "nothing",
     "Fills the tile with poison gas (level 255). A tile outside the grid is an error and the call fails."},
    {"AddPoisonGas", "tile: vector -- tile in the grid; amount: int -- levels, may be negative", "nothing",
     "Adds poison gas to the tile; the level stays within 0-255. A tile outside the grid is an error and the call fails."},
    {"AddPoisonGasPercent", "tile: vector -- tile in the grid; val2: float or int -- 0-1, share of a full tile", "nothing",
     "Adds the share times 255 levels of poison gas. Another kind for val2, or a tile outside the grid, is an error "
     "and the call fails."},
    {"ErasePoisonGas", "tile: vector -- tile in the grid", "nothing",
     "Removes the tile's poison gas. A tile outside the grid is an error and the call fails."},
    {"ErasePoisonGasTileArray", "tile: vector -- tile; indices: TileIndices -- offsets from the tile", "nothing",
     "Removes the poison gas of every listed tile."},
    {"GetTilePoisonGas", "tile: vector -- tile in the grid", "int -- gas level 0-255",
     "The tile's poison-gas level. A tile outside the grid is an error and the call fails."},
    {"CalcAveragePoisonGasAtmosphereHeight", "", "int -- row", "The average row the gas atmosphere reaches."},
    {"SetPoisonGasAtmosphereSettings", "lo: int -- lowest row; hi: int -- highest row; n: int -- amount", "nothing",
     "Sets the rows and amount of the poison-gas atmosphere."},
    {"SetPoisonGasUpdateRate", "flow: int -- tile visits a pass per 2^20 square world units (16384 at start); "
     "diffusion: int -- the same for spreading (4096 at start); decay: int -- the same for fading (512 at start)", "nothing",
     "Sets how fast poison gas flows, spreads and fades: each pass makes rate x f visits of each kind, f being the "
     "world's area in whole 2^20 square units (truncated), and at least one. A world under 2^20 square units (f 0, "
     "40 x 20 logical tiles for one) gets one visit of each kind a pass whatever the rates. A rate that is not an "
     "int is an error and the call fails."},
    {"SetPoisonGasType", "mode: int -- gas mode (6 when made)", "nothing",
     "Sets how the poison gas behaves. Only mode 6 (the mode a world is made with) moves gas: its update flows, "
     "spreads and fades it and feeds the atmosphere; under any other mode the gas passes do nothing and every level "
     "stays as set (the gas setters and the drawer still work)."},
    {"GetPoisonGasType", "", "int -- gas mode", "How the poison gas behaves (see `SetPoisonGasType`)."},

    // Rectangle and list tests.
    {"IsAnyTileBoundsAnyAttributeOf", "first: vector -- tile; last: vector -- tile, inclusive; mask: int -- bits; bound: int -- g_TILE_BOUND_*",
     "int -- 1 or 0", "Whether any tile of the rectangle has a bit of the mask; bound says how tiles outside the grid count."},
    {"IsAnyTileBoundsCollisionTile", "first: vector -- tile; last: vector -- tile, inclusive; excludeMask: int -- bits; bound: int -- g_TILE_BOUND_*",
     "int -- 1 or 0", "Whether any tile of the rectangle collides (an object with an excludeMask bit does not count)."},
    {"IsAnyTileArrayCollisionTile", "tile: vector -- tile; indices: TileIndices -- offsets; excludeMask: int -- bits; bound: int -- g_TILE_BOUND_*",
     "int -- 1 or 0", "Whether any listed tile collides."},
    {"IsAllTilesCollisionTile", "first: vector -- tile; last: vector -- tile, inclusive; excludeMask: int -- bits; bound: int -- g_TILE_BOUND_*",
     "int -- 1 or 0", "Whether every tile of the rectangle collides."},
    {"IsAllTilesNotCollisionTile", "first: vector -- tile; last: vector -- tile, inclusive; excludeMask: int -- bits; bound: int -- g_TILE_BOUND_*",
     "int -- 1 or 0", "Whether no tile of the rectangle collides."},
    {"IsAllTilesNotAnyAttributeOf", "first: vector -- tile; last: vector -- tile, inclusive; mask: int -- bits; bound: int -- g_TILE_BOUND_*",
     "int -- 1 or 0", "Whether no tile of the rectangle has a bit of the mask."},
    {"IsAllTileArrayNotAnyAttributeOf", "tile: vector -- tile; indices: TileIndices -- offsets; mask: int -- bits; bound: int -- g_TILE_BOUND_*",
     "int -- 1 or 0", "Whether no listed tile has a bit of the mask."},
    {"CalcRateTileArrayAnyAttributeOf", "tile: vector -- tile; indices: TileIndices -- offsets; mask: int -- bits",
     "float -- 0-1", "The share of the listed tiles that have a bit of the mask."},
    {"HasSpaceTileBounds", "first: vector -- tile; last: vector -- tile, inclusive", "int -- 1 or 0",
     "Whether the rectangle lies in the grid and is free."},
    {"HasSpaceTileAround", "centre: vector -- tile; extent: vector -- tiles each way", "int -- 1 or 0",
     "Whether the rectangle from centre - extent to centre + extent lies in the grid and is free."},
    {"HasSpaceTileArray", "tile: vector -- tile; indices: TileIndices -- offsets", "int -- 1 or 0",
     "Whether every listed tile is free."},
    {"GetNearestWithMaskTileIndex",
     "tile: vector -- tile; rings: int -- squares searched, 0 for 8; useAny: int -- non-zero uses anyMask; anyMask: int -- g_TILE_ATTRIBUTE_* bits, one needed; "
     "useNone: int -- non-zero uses noneMask; noneMask: int -- g_TILE_ATTRIBUTE_* bits, none allowed",
     "vector -- tile", "The nearest tile whose object has an anyMask bit and no noneMask bit; the given tile when none is found. "
     "A rings value that is not an int is an error and the call fails."},

    // Scans.
    {"FindNextGroundTile", "tile: vector -- tile; count: int = -1 -- rows to scan, negative for the whole height",
     "int -- row, or -1", "The next ground row below the tile in its column."},
    {"FindNextRoofTile", "tile: vector -- tile; count: int = -1 -- rows to scan, negative for the whole height",
     "int -- row, or -1", "The next roof row above the tile in its column."},
    {"FindNextEmptyTileU", "tile: vector -- tile; count: int = -1 -- rows to scan, negative for the whole height",
     "int -- row, or -1", "The next empty row above the tile in its column."},
    {"FindTileAnyAttributeOf",
     "tile: vector -- tile; dir: int -- 0 left, 1 right, 2 up, 3 down; mask: int -- bits; count: int = -1 -- tiles to scan",
     "int -- row or column, or -1", "The first tile in that direction with a bit of the mask; another direction gives -1."},
    {"FindTileIsBuildingCompleted", "tile: vector -- tile; dir: int -- 0 left, 1 right, 2 up, 3 down; count: int = -1 -- tiles to scan",
     "int -- row or column, or -1", "The first finished building in that direction; another direction gives -1."},

    // Collectors.
    {"CollectTileObjectIdByTileBounds", "first: vector -- tile; last: vector -- tile, inclusive", "int -- 1 when any was found",
     "Replaces the collected list with every tile object of the rectangle, each once."},
    {"CollectTileObjectIdByTileArray", "tile: vector -- tile; indices: TileIndices -- offsets", "int -- 1 when any was found",
     "Replaces the collected list with the tile objects of the listed tiles."},
    {"CollectAnyTypeTileObjectIdByCircle", "centre: vector -- position in world units; radius: float -- world units; type: int -- g_TILE_TYPE_*",
     "int -- 1 when any was found", "Replaces the collected list with the objects of that type within the circle."},
    {"CollectAnyAttributeTileObjectIdByCircle", "centre: vector -- position in world units; radius: float -- world units; mask: int -- bits",
     "int -- 1 when any was found", "Collects the objects within the circle that have a bit of the mask."},
    {"CollectAllAttributeTileObjectIdByCircle", "centre: vector -- position in world units; radius: float -- world units; mask: int -- bits",
     "int -- 1 when any was found", "Collects the objects within the circle that have every bit of the mask."},
    {"CollectMixAttributeTileObjectIdByCircle",
     "centre: vector -- position in world units; radius: float -- world units; anyMask: int -- g_TILE_ATTRIBUTE_* bits, one needed; allMask: int -- g_TILE_ATTRIBUTE_* bits, all needed; noneMask: int -- g_TILE_ATTRIBUTE_* bits, none allowed",
     "int -- 1 when any was found", "Collects the objects within the circle that pass the mix test (see `MixTileObjectAttributeOf`)."},
    {"CollectAnyAttributeTileObjectIdByTileBounds", "first: vector -- tile; last: vector -- tile, inclusive; mask: int -- bits",
     "int -- 1 when any was found", "Collects the objects of the rectangle that have a bit of the mask."},
    {"CollectAnyAttributeTileObjectIdByTileArray", "tile: vector -- tile; indices: TileIndices -- offsets; mask: int -- bits",
     "int -- 1 when any was found", "Collects the objects of the listed tiles that have a bit of the mask."},
    {"CollectBuildingCompletedGameObjectIdByTileBounds", "first: vector -- tile; last: vector -- tile, inclusive",
     "int -- 1 when any was found", "Collects the finished buildings of the rectangle, one entry per game object."},
    {"CollectBuildingCompletedGameObjectIdByTileArray", "tile: vector -- tile; indices: TileIndices -- offsets",
     "int -- 1 when any was found", "Collects the finished buildings of the listed tiles, one entry per game object."},
    {"CollectBuildingCompletedGameObjectIdByCircle", "centre: vector -- position in world units; radius: float -- world units",
     "int -- 1 when any was found", "Collects the finished buildings within the circle, one entry per game object."},
    {"CollectLinearContinousTileObjectId",
     "tile: vector -- tile; dir: int -- 0 left, 1 right, 2 up, 3 down; anyMask: int -- g_TILE_ATTRIBUTE_* bits, one needed; allMask: int -- g_TILE_ATTRIBUTE_* bits, all needed; noneMask: int -- g_TILE_ATTRIBUTE_* bits, none allowed",
     "int -- 1 when any was found",
     "Walks from the tile one tile object at a time in that direction and collects each object that passes the mix "
     "test, stopping at the first that does not."},
    {"CollectLinearContinousGameObjectId",
     "tile: vector -- tile; dir: int -- 0 left, 1 right, 2 up, 3 down; anyMask: int -- g_TILE_ATTRIBUTE_* bits, one needed; allMask: int -- g_TILE_ATTRIBUTE_* bits, all needed; noneMask: int -- g_TILE_ATTRIBUTE_* bits, none allowed",
     "int -- 1 when any was found", "As `CollectLinearContinousTileObjectId`, one entry per game object."},
    {"GetNumCollected", "", "int -- entries", "The number of entries the last collector found."},
    {"GetCollectedTileIndex", "i: int -- 0 to GetNumCollected() - 1", "vector -- tile",
     "The tile of collected entry i. An index outside the list is an error and the call fails."},
    {"GetCollectedTilePos", "i: int -- 0 to GetNumCollected() - 1", "vector -- position in world units",
     "The centre of the tile of collected entry i. An index outside the list is an error and the call fails."},
    {"GetCollectedGameObjectId", "i: int -- 0 to GetNumCollected() - 1", "int -- game object id",
     "The game object id of collected entry i. An index outside the list is an error and the call fails."},
    {"GetCollectedTileObjectId", "i: int -- 0 to GetNumCollected() - 1", "int -- tile-object id",
     "The tile-object id of collected entry i. An index outside the list is an error and the call fails."},

    // Raycasts.
    {"RaycastClosestTile",
     "start: vector -- position in world units; end: vector -- position in world units; anyMask: int = 0 -- g_TILE_ATTRIBUTE_* bits, one needed; allMask: int = 0 -- g_TILE_ATTRIBUTE_* bits, all needed; noneMask: int = 0 -- g_TILE_ATTRIBUTE_* bits, none allowed",
     "int -- 1 when a tile was hit",
     "Casts a ray and keeps the first colliding tile whose object passes the mix test as the hit list (0 masks: any)."},
    {"RaycastClosestTileNoFlagAllowed",
     "start: vector -- position in world units; end: vector -- position in world units; anyMask: int = 0 -- g_TILE_ATTRIBUTE_* bits, one needed; allMask: int = 0 -- g_TILE_ATTRIBUTE_* bits, all needed; noneMask: int = 0 -- g_TILE_ATTRIBUTE_* bits, none allowed",
     "int -- 1 when a tile was hit", "As `RaycastClosestTile`, where an object without attribute bits passes the anyMask test."},
    {"RaycastClosestTileHasGas", "start: vector -- position in world units; end: vector -- position in world units",
     "int -- 1 when a tile was hit", "Casts a ray and keeps the first tile holding poison gas as the hit list."},
    {"RaycastMultiTileHasGas", "start: vector -- position in world units; end: vector -- position in world units",
     "int -- 1 when a tile was hit", "Casts a ray and keeps every tile holding poison gas as the hit list."},
    {"GetNumRaycastHitTile", "", "int -- hits", "The number of hits of the last raycast."},
    {"GetRaycastHitTileIndex", "i: int = 0 -- hit", "vector -- tile",
     "The tile of hit i. An index outside the hit list is an error and the call fails."},
    {"GetRaycastHitPos", "i: int = 0 -- hit", "vector -- position in world units",
     "Where the ray met hit i's tile. An index outside the hit list is an error and the call fails."},
    {"GetRaycastHitLen", "i: int = 0 -- hit", "float -- world units",
     "The ray's length to hit i. An index outside the hit list is an error and the call fails."},
    {"GetRaycastHitDir", "i: int = 0 -- hit", "vector or null -- direction",
     "The ray's direction at hit i, null when the hit has none. An index outside the hit list is an error and the call fails."},
    {"GetRaycastHitAngle", "i: int = 0 -- hit", "float or null -- radians",
     "The ray's angle at hit i, null when the hit has none. An index outside the hit list is an error and the call fails."},
    {"GetRaycastHitEdgeDirection", "i: int = 0 -- hit", "int -- side hit: 0 left, 1 right, 2 top, 3 bottom",
     "The side of the tile the ray entered. An index outside the hit list is an error and the call fails."},
    {"GetRaycastHitEdgeUV", "i: int = 0 -- hit", "float -- 0-1 along the side",
     "Where along the side the ray entered. An index outside the hit list is an error and the call fails."},

    // Notifications and events.
    {"BeginTileObjectNotify", "", "nothing",
     "Rewinds the cursor of the notification list: every kill, and cracks and falls of loose blocks, each of which "
     "is listed on a 0.1 draw of the world's random source (about one block in ten), not for every block. The list "
     "holds all of them since the last `EndTileObjectNotify`."},
    {"IterateTileObjectNotify", "", "int -- 1 while on a notification",
     "Moves the cursor to the next notification; 0 when there is none left."},
    {"EndTileObjectNotify", "", "nothing",
     "Empties the notification list. Nothing else empties it: every kill (and every listed crack and fall) stays "
     "in it, and its memory with it, for as long as the world lives, so a game calls this once a frame, after "
     "`WaitUpdateTileObjects`, also when it reads no notification."},
    {"GetTileObjectNotificationTileObjectId", "", "int -- tile-object id", "The object of the current notification."},
    {"GetTileObjectNotificationType", "", "int -- g_TILE_OBJECT_NOTIFICATION_*", "The kind of the current notification."},
    {"AddTileObjectEventListener",
     "event: int -- g_TILE_OBJECT_EVENT_KILL or _MOVE; id: int -- tile-object id; context: any -- this of the callback; "
     "function: function -- called without arguments",
     "int -- listener index",
     "Registers a callback for that event of the object, run by `ResolveTileObjectEvents` for each such event "
     "queued for the id, those of earlier objects that had the id included (a killed object's id goes to a new "
     "object two updates later). An event outside 0-1 is an error and the call fails."},
    {"KillTileObjectEventListener", "listener: int -- listener index", "nothing",
     "Removes a listener. An index outside the listener table is an error and the call fails."},
    {"ResolveTileObjectEvents", "", "nothing",
     "Runs the listeners of the queued kill and move events on the calling thread, then empties the queues. "
     "Nothing else empties them: every kill and every tile a falling block moves to queues an event whether or "
     "not anything listens, kept (with its memory) for as long as the world lives, so a game calls this once a "
     "frame, after `WaitUpdateTileObjects`, also without listeners."},

    // Path queries.
    {"MakeTilePathQuery", "start: vector -- tile; goal: vector -- tile; mask: int -- attribute bits that block", "int -- slot",
     "Starts a path search over physical tiles; solve it with `SolveTilePathQuery`. A start or goal outside the "
     "grid is an error and the call fails."},
    {"FreeTilePathQuery", "slot: int -- slot from MakeTilePathQuery", "nothing", "Frees the search's slot. A slot outside the table is an error and the call fails."},
    {"SolveTilePathQuery", "slot: int -- slot from MakeTilePathQuery; budget: int -- nodes to visit this call", "int -- 1 when the search has finished",
     "Goes on with the search. A slot outside the table, or a budget that is not an int, is an error and the call "
     "fails."},
    {"GetTilePathQueryNodeCount", "slot: int -- slot from MakeTilePathQuery", "int -- tiles on the path",
     "The length of the path found (0 for a free slot). A slot outside the table is an error and the call fails."},
    {"GetTilePathQueryCursor", "slot: int -- slot from MakeTilePathQuery; i: int -- node from the start",
     "vector -- twice the tile",
     "Node i of the path counted from the start, as twice its tile's coordinates (a path from tile (4, 4) gives "
     "(8, 8), (10, 8), ...): half of it is the tile, `CalcTilePos` of that half its middle in world units; (0, 0) "
     "for a free slot. A slot outside the table is an error and the call fails."},
    {"GetTilePathQueryCursorReverse", "slot: int -- slot from MakeTilePathQuery; i: int -- node from the goal",
     "vector -- twice the tile",
     "Node i of the path counted from the goal, as twice its tile's coordinates (see GetTilePathQueryCursor). A "
     "slot outside the table is an error and the call fails."},
    {"MakeLogicalTilePathQuery", "start: vector -- tile; goal: vector -- tile; mask: int -- attribute bits that block", "int -- slot",
     "Starts a path search over logical tiles (given as physical tiles). A start or goal outside the grid is an "
     "error and the call fails."},
    {"FreeLogicalTilePathQuery", "slot: int -- slot from MakeLogicalTilePathQuery", "nothing",
     "Frees the logical search's slot. A slot outside the table is an error and the call fails."},
    {"SolveLogicalTilePathQuery", "slot: int -- slot from MakeLogicalTilePathQuery; budget: int -- nodes to visit this call", "int -- 1 when the search has finished",
     "Goes on with the logical search. A slot outside the table, or a budget that is not an int, is an error and "
     "the call fails."},
    {"GetLogicalTilePathQueryNodeCount", "slot: int -- slot from MakeLogicalTilePathQuery", "int -- tiles on the path",
     "The length of the logical path found. A slot outside the table is an error and the call fails."},
    {"GetLogicalTilePathQueryCursor", "slot: int -- slot from MakeLogicalTilePathQuery; i: int -- node from the start",
     "vector -- tile at the logical tile's lower left",
     "Node i of the logical path counted from the start, as the tile at its logical tile's lower-left corner (twice "
     "the logical coordinates; a path from tile (5, 7), logical (2, 3), gives (4, 6), ...): the logical tile's middle "
     "in world units is 16 more than that tile's position times 16. A slot outside the table is an error and the "
     "call fails."},
    {"GetLogicalTilePathQueryCursorReverse", "slot: int -- slot from MakeLogicalTilePathQuery; i: int -- node from the goal",
     "vector -- tile at the logical tile's lower left",
     "Node i of the logical path counted from the goal, as the tile at its logical tile's lower-left corner (see "
     "GetLogicalTilePathQueryCursor). A slot outside the table is an error and the call fails."},

    // Debug drawing.
    {"DebugDrawTile", "tile: vector -- tile; a_color: vector or vector4 -- 0-1 colour", "nothing",
     "Draws nothing (kept for scripts); a colour of another kind is an error and the call fails."},
    {"DebugDrawTileArray", "tile: vector -- tile; indices: TileIndices -- offsets; a_color: vector or vector4 -- 0-1 colour",
     "nothing", "Draws nothing; a colour of another kind is an error and the call fails."},
    {"DebugDrawTileObject", "id: int -- tile-object id; a_color: vector or vector4 -- 0-1 colour", "nothing",
     "Draws nothing; a colour of another kind is an error and the call fails."},
    {"DebugDrawTileObjectIds", "ids: TileObjectIds -- tile-object ids; a_color: vector or vector4 -- 0-1 colour", "nothing",
     "Draws nothing; a colour of another kind is an error and the call fails."},
    {"DebugDrawTileBoundsClamped", "first: any (ignored) -- tile; last: any (ignored) -- tile; colour: any (ignored) -- vector4",
     "nothing", "Draws nothing; kept for scripts."},
    {"DebugDrawByBoundsAnyAttributeOf", "min: any (ignored) -- position; max: any (ignored) -- position; mask: any (ignored) -- attribute bits; colour: any (ignored) -- 0-1 colour",
     "nothing", "Draws nothing; kept for scripts."},
    {"DebugDrawByBoundsAllAttributeOf", "min: any (ignored) -- position; max: any (ignored) -- position; mask: any (ignored) -- attribute bits; colour: any (ignored) -- 0-1 colour",
     "nothing", "Draws nothing; kept for scripts."},
    {"DebugDrawByBoundsArea", "min: any (ignored) -- position; max: any (ignored) -- position; areaId: any (ignored) -- area id; colour: any (ignored) -- 0-1 colour",
     "nothing", "Draws nothing; kept for scripts."},
    {"DebugDrawByBoundsEarthConnection", "min: any (ignored) -- position; max: any (ignored) -- position; colour: any (ignored) -- 0-1 colour",
     "nothing", "Draws nothing; kept for scripts."},
    {"DebugDrawByBoundsDisconnectedSoil", "min: any (ignored) -- position; max: any (ignored) -- position; colour: any (ignored) -- 0-1 colour",
     "nothing", "Draws nothing; kept for scripts."},
    {"DebugDrawByBoundsWater", "min: any (ignored) -- position; max: any (ignored) -- position", "nothing",
     "Draws nothing; kept for scripts."},
    {"DebugDrawByBoundsPoisonGas", "min: any (ignored) -- position; max: any (ignored) -- position", "nothing",
     "Draws nothing; kept for scripts."},
    {"DebugDrawTilePathQuery", "slot: any (ignored) -- path-search slot", "nothing", "Draws nothing; kept for scripts."},
    {"DebugDrawLogicalTilePathQuery", "slot: any (ignored) -- path-search slot", "nothing", "Draws nothing; kept for scripts."},
};
// Files the rows under the world's type page declared above.
GM_DOC_TYPE("TileWorldPhysical", kWorldDocs);

// The generator's page: what it does, how it is made and used, and the guide it belongs to.
GM_DOC_TYPE_PAGE("TileWorldPhysicalGeneratorTexture", "tile world",
                 "Builds a tile world from a colour-keyed map picture and records the places the game needs "
                 "afterwards: crystal tiles, player starts, building sites, enemy and nest spawns, area colour keys.",
                 "Made by `K.NewTileWorldPhysicalGeneratorTexture()`; choose the features with the Set methods, call "
                 "`Generate` once, then read the places. It goes when the last value holding it is collected.",
                 "tile-world.md");

// Rows for the generator bindings. The marker pairs are generated by MARKER_DOCS, in the same
// order as the MarkerCount and MarkerAt pairs in kGeneratorRecords.
const gmDocRow kGeneratorDocs[] = {
    {"Generate", "name: string -- path of the map picture; seed: int -- the world's random seed",
     "TileWorldPhysical or null",
     "Builds a new tile world from the picture (PNG, TGA, BMP or JPEG; one pixel is one logical tile, the bottom "
     "row logical row 1 inside a one-tile wall; the colour keys are in the tile-world guide); null when the picture "
     "cannot be read. A path that is not a string is an error and the call fails."},
    {"SetTileObjectSettingEnabled", "type: int -- g_TILE_TYPE_*; flag: int -- non-zero enables", "nothing",
     "Whether tiles of that type are placed. A type outside 0-12 is an error and the call fails."},
    {"SetTileObjectSettingFallbackType", "type: int -- g_TILE_TYPE_*; fallback: int -- g_TILE_TYPE_*", "nothing",
     "The type placed instead of a disabled one. A type outside 0-12 is an error and the call fails."},
    {"SetBuildingUsage", "value: int -- 1 uses", "nothing", "Whether the picture's building colours are used."},
    {"SetEnemyUsage", "value: int -- 1 uses", "nothing", "Whether the picture's enemy colours are used."},
    {"SetNestsUsage", "value: int -- 1 uses", "nothing", "Whether the picture's nest colours are used."},
    {"SetIngredientsUsage", "value: int -- 1 uses", "nothing", "Whether the picture's decoration colours are used."},
    {"SetOxygenUsage", "value: int -- 1 uses", "nothing", "Whether the picture's gas-fill colour is used."},
    {"SetStartPointsUsage", "value: int -- 1 uses", "nothing", "Whether the picture's sprint-start colour is used."},
    {"SetEndPointsUsage", "value: int -- 1 uses", "nothing", "Whether the picture's sprint-end colour is used."},
    {"SetMatterUsage", "value: int -- 1 uses", "nothing", "Whether the matter colour places matter tiles (else soil)."},
    {"SetFloppyUsage", "value: int -- 1 uses", "nothing", "Whether the floppy colour places floppy tiles (else soil)."},
    {"SetSpecialDeliveryUsage", "value: int -- 1 uses", "nothing",
     "Sets the delivery-start colour's switch; delivery starts are recorded whatever the value."},
    {"GetStatistics", "", "table -- num_of_ground_tile, num_of_soil_tile, ... num_of_oxygen_tile (ints)",
     "A new table of the tiles the last `Generate` placed, by kind."},
    {"GetAreaIdCount", "", "int -- areas", "The number of area colour keys found."},
    {"GetAreaIdColorKey", "areaId: int -- 0 to GetAreaIdCount() - 1", "int -- colour key",
     "The colour key of an area. An id outside the list is an error and the call fails."},
    {"GetNumCrystalTiles", "", "int -- entries", "The number of crystal tiles placed."},
    {"GetCrystalTileIndex", "i: int -- entry", "vector -- tile",
     "Crystal tile i. An index outside the list is an error and the call fails."},
#define MARKER_DOCS(count, at, what)                                                                   \
    {count, "", "int -- entries", "The number of " what " the last Generate recorded."},                    \
    {at, "i: int -- entry", "vector -- tile",                                                              \
     "Entry i of the " what ". An index outside the list is an error and the call fails."}
    MARKER_DOCS("GetNumPlayerSpawnTiles", "GetPlayerSpawnTileIndex", "player spawn tiles"),
    MARKER_DOCS("GetNumPlayerSprintStartTiles", "GetPlayerSprintStartTileIndex", "player sprint start tiles"),
    MARKER_DOCS("GetNumPlayerSprintEndTiles", "GetPlayerSprintEndTileIndex", "player sprint end tiles"),
    MARKER_DOCS("GetNumPlayerClimbStartTiles", "GetPlayerClimbStartTileIndex", "player climb start tiles"),
    MARKER_DOCS("GetNumPlayerClimbEndTiles", "GetPlayerClimbEndTileIndex", "player climb end tiles"),
    MARKER_DOCS("GetNumPlayerDigStartTiles", "GetPlayerDigStartTileIndex", "player dig start tiles"),
    MARKER_DOCS("GetNumPlayerDigEndTiles", "GetPlayerDigEndTileIndex", "player dig end tiles"),
    MARKER_DOCS("GetNumPlayerKillStartTiles", "GetPlayerKillStartTileIndex", "player kill start tiles"),
    MARKER_DOCS("GetNumPlayerSalesStartTiles", "GetPlayerSalesStartTileIndex", "player sales start tiles"),
    MARKER_DOCS("GetNumTutorialBuzzsawItemTiles", "GetTutorialBuzzsawItemTileIndex", "tutorial buzzsaw item tiles"),
    MARKER_DOCS("GetNumChallengeBossPositionTiles", "GetChallengeBossPositionTileIndex", "challenge boss position tiles"),
    MARKER_DOCS("GetNumPlayerDeliveryStartTiles", "GetPlayerDeliveryStartTileIndex", "player delivery start tiles"),
    MARKER_DOCS("GetNumPlayerDeliverableObjects", "GetPlayerDeliverableObjectTileIndex", "player deliverable object tiles"),
#undef MARKER_DOCS
    {"GetNumBuildingTiles",
     "name: string -- building name: BuildingOffice, BuildingTaster, BuildingLaunchPad or BuildingWarpgate",
     "int -- entries, 0 for an unknown name",
     "The number of building tiles recorded under the name (by every `Generate` of this generator: the list is "
     "not emptied)."},
    {"GetBuildingTileIndex",
     "name: string -- building name: BuildingOffice, BuildingTaster, BuildingLaunchPad or BuildingWarpgate; "
     "i: int -- entry",
     "vector -- tile",
     "Building tile i under the name. An index outside the list is an error and the call fails."},
    {"GetNumDecorationPackTiles", "name: string -- pack name", "int -- entries, 0 for an unknown name",
     "The number of decoration tiles recorded under the name."},
    {"GetDecorationPackTileIndex", "name: string -- pack name; i: int -- entry", "vector -- tile",
     "Decoration tile i under the name. An index outside the list is an error and the call fails."},
    {"GetNumQueenEnemyPositionTiles", "name: string -- enemy name", "int -- entries, 0 for an unknown name",
     "The number of queen positions recorded under the name."},
    {"GetQueenEnemyPositionTileIndex", "name: string -- enemy name; i: int -- entry", "vector -- tile",
     "Queen position i under the name. An index outside the list is an error and the call fails."},
    {"GetNumEnemySpawnPos", "name: string -- enemy name", "int -- entries, 0 for an unknown name",
     "The number of enemy spawn positions recorded under the name."},
    {"GetEnemySpawnPos", "name: string -- enemy name; i: int -- entry", "vector -- position in world units",
     "Enemy spawn position i under the name. An index outside the list is an error and the call fails."},
    {"GetNumNestSpawnPos", "name: string -- nest name", "int -- entries, 0 for an unknown name",
     "The number of nest spawn positions recorded under the name."},
    {"GetNestSpawnPos", "name: string -- nest name; i: int -- entry", "vector -- position in world units",
     "Nest spawn position i under the name. An index outside the list is an error and the call fails."},
};
// Files the generator rows under its page.
GM_DOC_TYPE("TileWorldPhysicalGeneratorTexture", kGeneratorDocs);

// The drawer's page, including the order of calls a frame needs.
GM_DOC_TYPE_PAGE("TileDrawerPhysical", "tile world",
                 "Draws a tile world: its tiles, bump layers, water, foam, poison gas, grid lines and highlights, "
                 "from the textures and shader programs script gives it.",
                 "Made by `K.NewTileDrawerPhysical()`; give it a world with `SetTileWorld`, its textures and "
                 "programs, then each frame `GenerateVerticesInCamera` and the Draw methods. `Release` drops its "
                 "tile texture; the drawer goes when the last value holding it is collected.",
                 "tile-world.md");

// Rows for the drawer bindings, in the order of kDrawerRecords.
const gmDocRow kDrawerDocs[] = {
    {"Init", "", "nothing", "Clears the highlight vertices."},
    {"Update", "", "nothing", "Advances the drawer's clock by one frame step (water and gas animation)."},
    {"SetTileWorld", "object: TileWorldPhysical -- the world to draw", "nothing",
     "The world to draw; the drawer keeps it. Another kind is an error and the call fails."},
    {"SetupFake3D", "_Value0: float or int -- first value, kept as given; _Value1: float or int -- second value, kept as given; "
     "_Value2: float or int -- start of a range, kept as given; _Value3: float or int -- end of that range, kept as its length from _Value2",
     "nothing", "Sets the four values of the drawer's fake depth effect. Another kind for any of them is an error and the call fails."},
    {"SetTexture", "object: Texture -- tile frames; columns: int -- frames across; rows: int -- frames down", "nothing",
     "The tile texture and its grid of frames."},
    {"SetTextureFrame", "kind: int -- tile kind; variant: int -- look variant; column: int -- frame column in the tile texture, from 0; row: int -- frame row, from 0", "nothing",
     "The texture cell of a tile kind's variant. A kind or variant outside the drawer's table is an error and the call fails."},
    {"SetBumpTexture", "slot: int -- 0-5; object: Texture -- bump texture", "nothing",
     "The bump texture of a slot. A slot outside 0-5 is an error and the call fails."},
    {"SetBumpTextureSize", "size: vector -- pixels (width, height); columns: int -- cells across; rows: int -- cells down", "nothing",
     "The size and cell grid of the bump textures. A size or grid the drawer cannot use, or columns or rows that are "
     "not ints, is an error and the call fails."},
    {"SetWaterTexture", "slot: int -- 0-2; object: Texture -- water texture", "nothing",
     "The water texture of a slot. A slot outside 0-2 is an error and the call fails."},
    {"SetWaterVertexProgram", "object: VertexProgram -- the pass's vertex program", "nothing",
     "The vertex program of the water pass. The pass sets its first registered matrix (the model-view-projection), "
     "its vector 0 (the time) and vector 1 (the viewport's place): the shipped `lib/kiln/cg/water.vpo` reads the matrix "
     "`Mvp` and the vectors `Time` and `ViewportMapping`, registered in that order."},
    {"SetWaterFragmentProgram", "object: FragmentProgram -- the pass's fragment program", "nothing", "The fragment program of the water pass."},
    {"SetWaterFoamVertexProgram", "object: VertexProgram -- the pass's vertex program", "nothing",
     "The vertex program of the foam pass. The pass sets its first registered matrix (the model-view-projection): "
     "the shipped `lib/kiln/cg/foam.vpo` reads `Mvp`."},
    {"SetWaterFoamFragmentProgram", "object: FragmentProgram -- the pass's fragment program", "nothing", "The fragment program of the foam pass."},
    {"SetPoisonGasVertexProgram", "object: VertexProgram -- the pass's vertex program", "nothing",
     "The vertex program of the poison-gas pass. The pass sets its first registered matrix (the "
     "model-view-projection) and its vector 0 (time, tile size, 0, 0): the shipped `lib/kiln/cg/gas.vpo` reads the "
     "matrix `Mvp` and the vector `TimeTile` (without `TimeTile` every gas square has size 0 and nothing shows)."},
    {"SetPoisonGasFragmentProgram", "object: FragmentProgram -- the pass's fragment program", "nothing", "The fragment program of the poison-gas pass."},
    {"SetGridsVertexProgram", "object: VertexProgram -- the pass's vertex program", "nothing",
     "The vertex program of the highlight pass (`DrawHighlights`). The pass sets its first registered matrix (the "
     "model-view-projection): the shipped `lib/kiln/cg/grid.vpo` reads `Mvp`."},
    {"SetGridsFragmentProgram", "object: FragmentProgram -- the pass's fragment program", "nothing", "The fragment program of the highlight pass (`DrawHighlights`)."},
    {"Release", "", "nothing", "Drops the tile texture."},
    {"GenerateVerticesInCamera", "object: OrthoView -- the camera", "nothing",
     "Rebuilds the vertices of the tiles the camera sees, at most once a frame (waiting for the world's step first). "
     "The camera sees the rectangle between its corners in whichever order they come (a y-down camera placed by "
     "`SetViewXY` from its top-left corner sees the same tiles as one placed from its bottom-left). Corners beyond "
     "the world are clamped to it; a camera whose corners are not finite (a new one has none until `SetViewport` "
     "or `Push` gives it a viewport) sees nothing: the lists are left empty and the debug output says why, once a "
     "run."},
    {"GenerateGridVerticesInCamera", "object: OrthoView -- the camera", "nothing",
     "Rebuilds the grid lines of the tiles the camera sees, with its corners in either order; none for a camera "
     "whose corners are not finite."},
    {"DrawTiles", "", "nothing",
     "Draws the tiles with the program the script has begun around the call (a `ShaderProgram`'s `Begin` and "
     "`End`) and the texture it holds."},
    {"DrawTilesMask", "", "nothing", "Draws the tiles' mask."},
    {"DrawTilesBump", "layer: int -- bump layer", "nothing",
     "Draws one bump layer. A layer outside the drawer's table is an error and the call fails."},
    {"DrawWaters", "", "nothing",
     "Draws the water of the frame's lists (`GenerateVerticesInCamera`) with the programs given to "
     "`SetWaterVertexProgram` and `SetWaterFragmentProgram`, which it begins and ends itself: call it between the "
     "view's `Push` and `Pop`, outside any program's `Begin` and `End`. Without those programs, or inside another "
     "program's `Begin` and `End`, it draws nothing and says why on the debug output (once a run). A variable of "
     "its programs that no registered parameter binds reads 0: the pass says so on the debug output, naming the "
     "program and the variable, once for the programs handed over."},
    {"DrawWatersFoam", "", "nothing",
     "Draws the foam on the water's surface with the programs given to `SetWaterFoamVertexProgram` and "
     "`SetWaterFoamFragmentProgram`, begun and ended by the drawer as `DrawWaters` does."},
    {"DrawPoisonGases", "", "nothing",
     "Draws the poison gas with the programs given to `SetPoisonGasVertexProgram` and "
     "`SetPoisonGasFragmentProgram`, begun and ended by the drawer as `DrawWaters` does."},
    {"DrawGrids", "", "nothing", "Draws the grid lines."},
    {"DrawHighlights", "", "nothing",
     "Outlines the objects of the world's highlight list with the programs given to `SetGridsVertexProgram` and "
     "`SetGridsFragmentProgram`, begun and ended by the drawer as `DrawWaters` does."},
};
// Files the drawer rows under its page.
GM_DOC_TYPE("TileDrawerPhysical", kDrawerDocs);

// The offset list's page.
GM_DOC_TYPE_PAGE("TileIndices", "tile world",
                 "A list of tile offsets (column, row) with its bounding box: a shape that the tile world's list "
                 "methods apply at a tile.",
                 "Made empty by `K.NewTileIndices()` or by the methods that make new lists; it goes when the last "
                 "value holding it is collected.",
                 "tile-world.md");

// Rows for the TileIndices methods.
const gmDocRow kIndicesDocs[] = {
    {"PushBack", "tile: vector -- offset (column, row)", "nothing", "Appends the truncated offset and grows the box."},
    {"Size", "", "int -- entries", "The number of entries."},
    {"At", "i: int -- 0 to Size() - 1", "vector -- offset", "Entry i. An index outside the list is an error and the call fails."},
    {"GetMin", "", "vector -- (min column, min row)", "The lower-left corner of the box."},
    {"GetMax", "", "vector -- (max column, max row)", "The upper-right corner of the box."},
    {"GetP00", "", "vector -- (min column, min row)", "The lower-left corner of the box, as `GetMin`."},
    {"GetP01", "", "vector -- (min column, max row)", "The upper-left corner of the box."},
    {"GetP10", "", "vector -- (max column, min row)", "The lower-right corner of the box."},
    {"GetP11", "", "vector -- (max column, max row)", "The upper-right corner of the box, as `GetMax`."},
    {"Duplicate", "", "TileIndices or null", "A new list with the same entries."},
    {"OffsetDuplicate", "offset: vector -- tiles", "TileIndices or null", "A new list with every entry moved by the offset."},
    {"MakeEdgeIndices", "", "TileIndices or null", "A new list of the tiles around the shape's edge."},
    {"MakeGroundIndices", "", "TileIndices or null", "A new list of the tiles just below the shape."},
    {"MakeWallIndices", "", "TileIndices or null", "A new list of the tiles just left and right of the shape."},
};
// Files the offset-list rows under the type.
GM_DOC_TYPE("TileIndices", kIndicesDocs);

// The id list's page.
GM_DOC_TYPE_PAGE("TileObjectIds", "tile world", "A list of tile-object ids, for the tile world's list methods.",
                 "Made empty by `K.NewTileObjectIds()`; it goes when the last value holding it is collected.",
                 "tile-world.md");

// Rows for the TileObjectIds methods.
const gmDocRow kIdsDocs[] = {
    {"PushBack", "id: int -- tile-object id", "nothing", "Appends the id (duplicates are kept)."},
    {"Clear", "", "nothing", "Empties the list."},
    {"Size", "", "int -- entries", "The number of ids."},
    {"At", "i: int -- 0 to Size() - 1", "int -- tile-object id", "Id i. An index outside the list is an error and the call fails."},
    {"Contains", "id: int -- tile-object id", "int -- 1 or 0", "Whether the id is in the list."},
};
// Files the id-list rows.
GM_DOC_TYPE("TileObjectIds", kIdsDocs);

// The decoration's page.
GM_DOC_TYPE_PAGE("TileInsideDecoration", "tile world", "The decoration drawn inside buildings, sized to the screen.",
                 "Made by `K.NewTileInsideDecoration()` with every size zero; it goes when the last value holding it "
                 "is collected.",
                 "tile-world.md");

// Rows for the decoration methods.
const gmDocRow kDecorationDocs[] = {
    {"Draw", "object: OrthoView -- the camera", "nothing", "Draws the decoration as the camera sees it."},
    {"SetScreenSize", "size: vector -- pixels (width, height)", "nothing", "The screen size the decoration covers."},
    {"SetDecorationTextureSize", "size: vector -- pixels (width, height)", "nothing", "The decoration texture's size."},
    {"SetDecorationTextureOffset", "offset: vector -- pixels", "nothing", "The decoration texture's offset."},
};
// Files the decoration rows.
GM_DOC_TYPE("TileInsideDecoration", kDecorationDocs);

// The serializer's page, filed with saves rather than with the tile world.
GM_DOC_TYPE_PAGE("TileSerializer", "saves",
                 "Writes a tile world into a snapshot and builds a world back from one, with its crystal tiles and "
                 "areas.",
                 "Made by `K.NewTileSerializer()`; it goes when the last value holding it is collected.",
                 "saves-and-packs.md");

// Rows for the serializer methods.
const gmDocRow kSerializerDocs[] = {
    {"Serialize", "object: BinaryStreamer -- memory streamer; world: TileWorldPhysical -- the world to write", "int -- 1 when written, else 0",
     "Writes the world's snapshot into the streamer (after waiting for the world's step)."},
    {"Deserialize", "object: BinaryStreamer -- memory streamer; name: string -- path of the map picture", "TileWorldPhysical or null",
     "Builds a new world from the snapshot in the streamer (areas from the picture when it exists); null when none "
     "could be built, with a line on the debug output for a snapshot that does not hold together (a head cut short, "
     "a size no world may have, counts that its total size or the bytes present do not hold, a tile index off the "
     "grid). Nothing else is checked: a size within the limits, the seed, the ground height and each record are "
     "taken as they stand."},
    {"GetNumCrystalTiles", "", "int -- entries", "The number of crystal tiles the last snapshot held."},
    {"GetCrystalTileIndex", "i: int -- entry", "vector -- tile",
     "Crystal tile i. An index outside the list is an error and the call fails."},
    {"GetAreaIdCount", "", "int -- areas", "The number of area colour keys read."},
    {"GetAreaIdColorKey", "areaId: int -- 0 to GetAreaIdCount() - 1", "int -- colour key",
     "The colour key of an area. An id outside the list is an error and the call fails."},
};
// Files the serializer rows.
GM_DOC_TYPE("TileSerializer", kSerializerDocs);

// Rows for the constructor functions that RegisterTileWorldLibrary registers with each class,
// filed under the table K.
const gmDocRow kTileConstructorDocs[] = {
    {"NewTileWorldPhysical", "width: int -- logical tiles; height: int -- logical tiles; seed: int -- random seed",
     "TileWorldPhysical or null",
     "Makes an empty tile world of that many logical tiles (each two by two physical tiles) inside a wall one logical "
     "tile thick, so (width + 2) x (height + 2) logical tiles in all. A width or height that is not an int is an "
     "error and the call fails."},
    {"NewTileWorldPhysicalGeneratorTexture", "", "TileWorldPhysicalGeneratorTexture", "Makes a map generator with every feature on."},
    {"NewTileDrawerPhysical", "", "TileDrawerPhysical", "Makes a tile drawer."},
    {"NewTileIndices", "", "TileIndices", "Makes an empty list of tile offsets."},
    {"NewTileObjectIds", "", "TileObjectIds", "Makes an empty list of tile-object ids."},
    {"NewTileInsideDecoration", "", "TileInsideDecoration", "Makes a building decoration with every size zero."},
    {"NewTileSerializer", "", "TileSerializer", "Makes a snapshot reader and writer."},
};
// Files the constructor rows under K.
GM_DOC_TABLE("K", kTileConstructorDocs);

// The page of the free-function table "TileWorld".
GM_DOC_TABLE_PAGE("TileWorld", "tile world", "Tile sizes and small tile helpers that need no world.", "tile-world.md");
// Rows for kWorldFunctions.
const gmDocRow kTileWorldFunctionDocs[] = {
    {"GetLogicalTileSize", "", "int -- 32 world units", "The side of a logical tile."},
    {"GetTileSize", "", "int -- 16 world units", "The side of a physical tile."},
    {"EqualTileIndex", "a: vector -- tile; b: vector -- tile", "int -- 1 or 0", "Whether both name the same tile (truncated, z ignored)."},
    {"IsContainsTile", "pos: vector -- first tile; size: vector -- columns, rows; tile: vector -- tile", "int -- 1 or 0",
     "Whether the tile lies in the rectangle of size tiles from pos."},
    {"GetTileObjectOffsetToAdjacentTile", "dir: int -- 0 left, 1 right, 2 up, 3 down", "vector -- tiles",
     "The offset from a tile object's first tile to the first tile beside it in that direction. A direction outside "
     "0-3 is an error and the call fails."},
    {"GetTileObjectOffsetToEdgeTile", "dir: int -- 0 left, 1 right, 2 up, 3 down", "vector -- tiles",
     "The offset from a tile object's first tile to its own tile on that edge. A direction outside 0-3 is an error "
     "and the call fails."},
};
// Files them under the "TileWorld" table.
GM_DOC_TABLE("TileWorld", kTileWorldFunctionDocs);

// The page of the "TileDrawer" function table.
GM_DOC_TABLE_PAGE("TileDrawer", "tile world", "Helpers of tile drawing that need no drawer.", "tile-world.md");
// The single row for CalcPoisonGasAlpha.
const gmDocRow kTileDrawerFunctionDocs[] = {
    {"CalcPoisonGasAlpha", "level: int -- gas level 0-255", "float -- alpha 0-0.5", "The drawing alpha of a poison-gas level."},
};
// Files it under "TileDrawer".
GM_DOC_TABLE("TileDrawer", kTileDrawerFunctionDocs);

// The page of the "TileIndices" function table, distinct from the type page of the same name.
GM_DOC_TABLE_PAGE("TileIndices", "tile world", "Helpers of tile-offset lists (see the type of the same name).", "tile-world.md");
// The single row for OverlapAll.
const gmDocRow kTileIndicesFunctionDocs[] = {
    {"OverlapAll", "posA: vector -- tile; object: TileIndices -- offsets placed at posA; posB: vector -- tile; b: TileIndices -- offsets placed at posB", "int -- 1 or 0",
     "Whether both lists, placed at their tiles, name the same tiles entry by entry. A list of another kind is an "
     "error and the call fails."},
};
// Files it under the "TileIndices" table.
GM_DOC_TABLE("TileIndices", kTileIndicesFunctionDocs);

// Rows for the globals, grouped by prefix instead of one row per constant of kConstants.
const gmDocRow kTileConstantDocs[] = {
    {"g_INVALID_TILE_INDEX", "", "vector", "(-1, -1): no tile."},
    {"g_TILE_OBJECT_INVALID_ID", "", "int", "16777215: no tile object."},
    {"g_TILE_WORLD_DIVISION", "", "int", "2: physical tiles along a logical tile's side."},
    {"g_TILE_OBJECT_EVENT_*", "", "int", "Tile-object event kinds for `AddTileObjectEventListener`."},
    {"g_TILE_TYPE_*", "", "int", "Tile types (what a tile object is made of)."},
    {"g_TILE_BUMP_TYPE_*", "", "int", "Bump-texture kinds of the tile drawer."},
    {"g_TILE_ATTRIBUTE_*", "", "int", "Attribute bits of tile objects (collision sides, building, edges, ...)."},
    {"g_TILE_ATTRCOMBI_*", "", "int", "Common combinations of attribute bits."},
    {"g_TILE_BOUND_*", "", "int", "How rectangle tests count tiles outside the grid: none, clamp, require inside."},
    {"g_TILE_OBJECT_NOTIFICATION_*", "", "int", "Notification kinds: kill, crack start, fall start."},
};
// Files the constant rows under "globals".
GM_DOC_TABLE("globals", kTileConstantDocs);

}  // namespace

// Registers every script type with its constructor function, then the free functions and the
// globals. It must run on a machine before any script uses these names.
void RegisterTileWorldLibrary(gmMachine* machine) {
    // Only the world gets a trace hook, because only the world keeps script values, those of its
    // listeners.
    StrongWrapper<W>::Register(machine, kWorldClass,
                               bind::FunctionOf<"NewTileWorldPhysical", &NewWorld>(), &TraceWorld);
    // The generator, made by NewPlain.
    StrongWrapper<Generator>::Register(machine, kGeneratorClass,
                                       bind::FunctionOf<"NewTileWorldPhysicalGeneratorTexture", &NewPlain<Generator>>());
    // The drawer, made by NewPlain.
    StrongWrapper<D>::Register(machine, kDrawerClass,
                               bind::FunctionOf<"NewTileDrawerPhysical", &NewPlain<D>>());
    // The offset list, made empty.
    StrongWrapper<TileIndices>::Register(machine, kIndicesClass,
                                         bind::FunctionOf<"NewTileIndices", &NewPlain<TileIndices>>());
    // The id list, made empty.
    StrongWrapper<TileObjectIds>::Register(machine, kIdsClass,
                                           bind::FunctionOf<"NewTileObjectIds", &NewPlain<TileObjectIds>>());
    // The decoration, made with its default sizes.
    StrongWrapper<Decoration>::Register(machine, kDecorationClass,
                                        bind::FunctionOf<"NewTileInsideDecoration", &NewPlain<Decoration>>());
    // The serializer, made by NewPlain.
    StrongWrapper<TileSerializer>::Register(machine, kSerializerClass,
                                            bind::FunctionOf<"NewTileSerializer", &NewPlain<TileSerializer>>());
    // Each entry is added on its own (count 1) under the table name its reference page uses.
    for (const gmFunctionEntry& entry : kWorldFunctions) machine->AddFunctionTable(&entry, 1, "TileWorld");
    // The drawer helper goes into "TileDrawer".
    for (const gmFunctionEntry& entry : kDrawerFunctions) machine->AddFunctionTable(&entry, 1, "TileDrawer");
    // OverlapAll goes into the "TileIndices" table.
    for (const gmFunctionEntry& entry : kIndicesFunctions) machine->AddFunctionTable(&entry, 1, "TileIndices");
    // Constants are set straight into the machine's global table.
    gmTableObject* globals = machine->GetGlobals();
    // A vector, so it is set apart from the int table: (-1, -1, 0).
    globals->SetByName(machine, "g_INVALID_TILE_INDEX", gmVariable::Vector(-1.0f, -1.0f, 0.0f));
    // Sets every name of kConstants as an int global. A name that already exists is replaced by
    // SetByName.
    for (const auto& c : kConstants) globals->SetByName(machine, c.name, gmVariable::Int(c.value));
}

}  // namespace kiln
