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
#include "script/gmTableObject.h"
#include "script/gmVector4.h"

namespace kiln {
namespace {

namespace bind = kiln::bind;
using bind::Ctx;
using bind::Int;
using bind::Obj;
using bind::OptInt;
using bind::Str;
using bind::Value;
using bind::Vec;
using W = TileWorldPhysical;
using Generator = TileWorldPhysicalGeneratorTexture;

constexpr f32 kS = 16.0f;   // physical tile size
constexpr f32 kLS = 32.0f;  // logical tile size

// --- argument helpers -------------------------------------------------------------------

[[gnu::always_inline]] inline TilePoint T(Vec v) { return {TruncToInt(v.x), TruncToInt(v.y)}; }
Vec V(TilePoint p) { return {f32(p.x), f32(p.y)}; }
Vec V(f32 x, f32 y) { return {x, y}; }
Float4 F(Vec v) {
    Float4 f;
    f.x = v.x;
    f.y = v.y;
    return f;
}

// A float, or an int converted.
struct FloatOrInt {
    f32 v = 0;
    bool ok = false;
};
}  // namespace
}  // namespace kiln

namespace kiln::bind::detail {
template <>
struct Reader<kiln::FloatOrInt> {
    static constexpr std::string_view kText = "float or int";
    static bool Read(const gmBindArgs& a, int i, kiln::FloatOrInt& out) { return Direct(a.Arg(i), out); }
    static bool Direct(const gmVariable& v, kiln::FloatOrInt& out) {
        out.ok = v.IsFloat() || v.IsInt();
        out.v = v.IsFloat() ? v.m_float : v.IsInt() ? f32(v.m_int) : 0.0f;
        return true;
    }
};
}  // namespace kiln::bind::detail

namespace kiln {
namespace {

// The float-or-int check with its system text.
bool Number(Ctx& c, const FloatOrInt& n, int param, const char* name) {
    if (n.ok) return true;
    c.Thread()->LogFormat("expecting param %d (%s) as float or int", param, name);
    c.FailLogged();
    return false;
}

// The colour check of the debug-drawing methods: a vector or a vector4.
bool Colour(Ctx& c, const gmVariable& v, int param) {
    f32 rgba[4];
    if (v.m_type == GM_VEC3 || gmGetVector4(v, rgba)) return true;
    c.Fail("Expecting param %d (%s) as v3 or v4", param, "a_color");
    return false;
}

[[gnu::noinline, gnu::cold]] bool OutsideGrid(Ctx& c, const W& w, TilePoint t, int param, const char* name) {
    c.Fail("param %d (%s): tile (%d, %d) lies outside the %d x %d grid", param, name, t.x, t.y, w.GetWidth(),
           w.GetHeight());
    return false;
}
[[gnu::always_inline]] inline bool InGrid(Ctx& c, const W& w, TilePoint t, int param, const char* name = "tile") {
    return w.IsInside(t.x, t.y) || OutsideGrid(c, w, t, param, name);
}

// The answer of f on the tile a vector names when it lies in the grid, else
// def after the error. The quick truncation differs from
// T only where it answers INT_MIN, which lies outside the grid: one test
// per axis finds every tile inside but one named by a NaN, which the slow
// path sorts out with T.
template <class R, class F>
[[gnu::noinline, gnu::cold]] R OnTileSlow(Ctx& c, const W& w, Vec tv, R def, F f) {
    const TilePoint t = T(tv);
    if (w.IsInside(t.x, t.y)) return f(t);
    OutsideGrid(c, w, t, 0, "tile");
    return def;
}
template <class R, class F>
[[gnu::always_inline]] inline R OnTile(Ctx& c, const W& w, Vec tv, R def, F f) {
    const TilePoint t{TruncToIntRaw(tv.x), TruncToIntRaw(tv.y)};
    if (__builtin_expect(w.IsInside(t.x, t.y), 1)) return f(t);
    return OnTileSlow<R>(c, w, tv, def, f);
}
// The quick form of OnTile for a direct call: the answer of f on a tile
// the quick truncation finds inside the grid; otherwise declined is set
// (the call then runs OnTile on its checked path).
template <class R, class F>
[[gnu::always_inline]] inline R OnTileQuick(const W& w, Vec tv, bool& declined, F f) {
    const TilePoint t{TruncToIntRaw(tv.x), TruncToIntRaw(tv.y)};
    if (__builtin_expect(w.IsInside(t.x, t.y), 1)) return f(t);
    declined = true;
    return R();
}
// The same without an error: T inline on a miss, so that the caller calls
// nothing.
template <class R, class F>
[[gnu::always_inline]] inline R OnTileOr(const W& w, Vec tv, R def, F f) {
    TilePoint t{TruncToIntRaw(tv.x), TruncToIntRaw(tv.y)};
    if (__builtin_expect(!w.IsInside(t.x, t.y), 0)) {
        t = T(tv);
        if (!w.IsInside(t.x, t.y)) return def;
    }
    return f(t);
}
// The same for an operation without a result.
template <class F>
[[gnu::always_inline]] inline void OnTile(Ctx& c, const W& w, Vec tv, F f) {
    OnTile<bool>(c, w, tv, false, [f](TilePoint t) {
        f(t);
        return true;
    });
}

// An id used as a record index.
bool Record(Ctx& c, const W& w, i32 id, int param) {
    if (u32(id) < u32(w.GetRecordCount())) return true;
    c.Fail("param %d (id): tile object id %d is not below the pool size %d", param, id, w.GetRecordCount());
    return false;
}

bool Index(Ctx& c, i64 i, i64 count, int param, const char* name) {
    if (i >= 0 && i < count) return true;
    c.Fail("param %d (%s): index %lld outside the %lld entries", param, name, (long long)i, (long long)count);
    return false;
}

// Room for one more path query in a table.
bool PathQueryRoom(Ctx& c, bool full, const char* freeName) {
    if (!full) return true;
    c.Fail("a world keeps at most %d live path queries of a kind; free one with %s first", W::kMaxLivePathQueries,
           freeName);
    return false;
}

bool TileType(Ctx& c, i32 type, int param) {
    if (u32(type) < u32(kTileTypeCount)) return true;
    c.Fail("param %d (type): tile type %d outside 0..%d", param, type, kTileTypeCount - 1);
    return false;
}

bool Direction(Ctx& c, i32 dir, int param) {
    if (u32(dir) < 4u) return true;
    c.Fail("param %d (dir): direction %d outside 0..3", param, dir);
    return false;
}

template <class Object>
gmVariable Wrap(Ctx& c, common::StrongHandle<Object> object) {
    return object ? bind::NewWrapped(c.Machine(), object.Get()) : gmVariable();
}

// A method of the world: the world's update in flight is waited for first.
[[gnu::always_inline]] inline void AfterUpdate(W& w) {
    if (w.IsUpdateInFlight()) w.WaitUpdateTileObjects();
}
[[gnu::always_inline]] inline bool NoUpdateInFlight(const W& w) { return !w.IsUpdateInFlight(); }
// Quick, when given, is the method's form without a context (see
// bind::MethodDirectEntry).
template <bind::Name N, auto Op, auto Quick = nullptr>
constexpr gmBindingRecord M() {
    return gmBindingRecord{bind::MethodEntry<N, Op, W, &AfterUpdate>(),
                           GM_BIND_METHOD,
                           N.text,
                           0,
                           GM_BIND_FUNCTION,
                           N.text,
                           __FILE__,
                           __LINE__,
                           nullptr,
                           bind::MethodDirectEntry<N, Op, W, &AfterUpdate, &NoUpdateInFlight, Quick>()};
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
#define ID_QUERY(name, expr)                                                              \
    M<name, +[](W& w, Ctx& c, Int id) {                                                   \
        const TileObjectInfo& r = w.GetTileObjectInfoSafe(u32(id.v));                     \
        if (!Record(c, w, id.v, 0)) return decltype(expr)();                              \
        return expr;                                                                      \
    }>()
#define SAFE_QUERY(name, expr)                                                            \
    M<name, +[](W& w, Int id) {                                                           \
        const TileObjectInfo& r = w.GetTileObjectInfoSafe(u32(id.v));                     \
        return expr;                                                                      \
    }>()

// A sum of tile coordinates kept in the int range; sums beyond it lie
// outside every grid either way.
i32 Clamped(i64 v) { return i32(std::clamp<i64>(v, INT32_MIN, INT32_MAX)); }
// A tile drawn in to 2^30 tiles from the origin: that keeps where it lies
// against any grid (grids are far smaller) and keeps differences of two
// such tiles in the int range.
TilePoint Near(TilePoint t) {
    constexpr i32 kFar = 1 << 30;
    return {std::clamp(t.x, -kFar, kFar), std::clamp(t.y, -kFar, kFar)};
}

Vec TileMinOf(const TileObjectInfo& r) { return V(f32(r.TileX()) * kS, f32(r.TileY()) * kS); }

// A rectangle given as first tile and size.
struct Rect {
    i32 x0, y0, x1, y1;
};
Rect Tiles(Vec first, Vec size) {
    const TilePoint p = T(first), n = T(size);
    return {p.x, p.y, i32(i64(p.x) + n.x - 1), i32(i64(p.y) + n.y - 1)};
}

bool HasSpaceBounds(const W& w, i32 x0, i32 y0, i32 x1, i32 y1) {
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
          return V(f32(TruncToInt(std::max(0.0f, std::min(v.x, f32(w.GetWidth() - 1))))),
                   f32(TruncToInt(std::max(0.0f, std::min(v.y, f32(w.GetHeight() - 1))))));
      }>(),
    M<"CalcTileIndex", +[](W&, Vec p) { return V(f32(TruncToInt(p.x * 0.0625f)), f32(TruncToInt(p.y * 0.0625f))); }>(),
    M<"CalcTileIndexClamped",
      +[](W& w, Vec p) {
          return V(f32(TruncToInt(std::max(0.0f, std::min(p.x * 0.0625f, f32(w.GetWidth() - 1))))),
                   f32(TruncToInt(std::max(0.0f, std::min(p.y * 0.0625f, f32(w.GetHeight() - 1))))));
      }>(),
    M<"CalcLogicalTileIndex",
      +[](W&, Vec p) { return V(f32(TruncToInt(p.x * 0.03125f)), f32(TruncToInt(p.y * 0.03125f))); }>(),
    M<"CalcLogicalTileIndexClamped",
      +[](W& w, Vec p) {
          return V(f32(TruncToInt(std::max(0.0f, std::min(p.x * 0.03125f, f32(w.GetWidth() / 2 - 1))))),
                   f32(TruncToInt(std::max(0.0f, std::min(p.y * 0.03125f, f32(w.GetHeight() / 2 - 1))))));
      }>(),
    M<"CalcLogicalFitTileIndex",
      +[](W&, Vec p) { return V(f32(2 * i64(TruncToInt(p.x * 0.03125f))), f32(2 * i64(TruncToInt(p.y * 0.03125f)))); }>(),
    M<"CalcLogicalFitTileIndexClamped",
      +[](W& w, Vec p) {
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
      +[](W& w, Vec t, Int side, bind::FloatBits f) { return w.CalcTilePosOnEdge(T(t).x, T(t).y, side.v, f.v); }>(),

    // Whole-world tests.
    M<"IsWorldIntersectCircle", +[](W& w, Vec c, bind::FloatBits r) { return w.IsWorldIntersectCircle(c.x, c.y, r.v); }>(),
    M<"IsWorldIntersectTiles",
      +[](W& w, Vec f, Vec s) {
          const Rect r = Tiles(f, s);
          return w.OverlapsTileRect(r.x0, r.y0, r.x1, r.y1);
      }>(),
    M<"IsWorldContainsTiles",
      +[](W& w, Vec f, Vec s) {
          const Rect r = Tiles(f, s);
          return w.ContainsTileRect(r.x0, r.y0, r.x1, r.y1);
      }>(),
    M<"IsWorldIntersectTileBounds", +[](W& w, Vec a, Vec b) { return w.OverlapsTileRect(T(a).x, T(a).y, T(b).x, T(b).y); }>(),
    M<"IsWorldContainsTileBounds", +[](W& w, Vec a, Vec b) { return w.ContainsTileRect(T(a).x, T(a).y, T(b).x, T(b).y); }>(),

    // Single tiles.
    TILE_QUERY("IsTileEmpty", w.IsTileEmpty(t.x, t.y)),
    TILE_QUERY("GetTileObjectId", w.Tile(t.x, t.y).ObjectIndex()),
    M<"GetTileObjectIdSafe",
      +[](W& w, Vec tv) {
          return OnTileOr<u32>(w, tv, kInvalidTileObjectId, [&w](TilePoint t) { return w.Tile(t.x, t.y).ObjectIndex(); });
      }>(),
    TILE_QUERY("GetTileGameObjectId", w.GetRecordOfTile(t.x, t.y).gameObjectId),
    M<"SetTileGameObjectId",
      +[](W& w, Ctx& c, Vec tv, Int id) {
          OnTile(c, w, tv, [&w, id](TilePoint t) { w.SetTileGameObjectId(t.x, t.y, id.v); });
      }>(),
    M<"AddTileAttribute",
      +[](W& w, Ctx& c, Vec tv, Int bits) {
          OnTile(c, w, tv, [&w, bits](TilePoint t) { w.AddTileAttribute(t.x, t.y, u32(bits.v)); });
      }>(),
    M<"RemoveTileAttribute",
      +[](W& w, Ctx& c, Vec tv, Int bits) {
          OnTile(c, w, tv, [&w, bits](TilePoint t) { w.RemoveTileAttribute(t.x, t.y, u32(bits.v)); });
      }>(),
    M<"AnyTileAttributeOf",
      +[](W& w, Ctx& c, Vec tv, Int mask) {
          return OnTile(c, w, tv, false, [&w, m = u32(mask.v)](TilePoint t) { return w.AnyTileAttributeOf(t.x, t.y, m); });
      },
      +[](W& w, Vec tv, Int mask, bool& declined) {
          return OnTileQuick<bool>(w, tv, declined, [&w, m = u32(mask.v)](TilePoint t) { return w.AnyTileAttributeOf(t.x, t.y, m); });
      }>(),
    M<"AllTileAttributeOf",
      +[](W& w, Ctx& c, Vec tv, Int mask) {
          return OnTile(c, w, tv, false, [&w, m = u32(mask.v)](TilePoint t) {
              return (w.GetRecordOfTile(t.x, t.y).Attributes() & m) == m;
          });
      },
      +[](W& w, Vec tv, Int mask, bool& declined) {
          return OnTileQuick<bool>(w, tv, declined, [&w, m = u32(mask.v)](TilePoint t) {
              return (w.GetRecordOfTile(t.x, t.y).Attributes() & m) == m;
          });
      }>(),
    M<"EqualTileAttributeOf",
      +[](W& w, Ctx& c, Vec tv, Int value, Int mask) {
          return OnTile(c, w, tv, false, [&w, m = u32(mask.v), v = u32(value.v)](TilePoint t) {
              return (w.GetRecordOfTile(t.x, t.y).Attributes() & m) == v;
          });
      },
      +[](W& w, Vec tv, Int value, Int mask, bool& declined) {
          return OnTileQuick<bool>(w, tv, declined, [&w, m = u32(mask.v), v = u32(value.v)](TilePoint t) {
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
          const TilePoint t = T(tv);
          if (!TileType(c, type.v, 1)) return kInvalidTileObjectId;
          // The object covers its first tile and the three beside and above it.
          if (!InGrid(c, w, t, 0) || !InGrid(c, w, {t.x + 1, t.y + 1}, 0)) return kInvalidTileObjectId;
          return w.SpawnTileObject(t.x, t.y, type.v);
      }>(),
    M<"KillTileObject", +[](W& w, Int id) { w.KillTileObject(u32(id.v)); }>(),
    M<"KillTileObjectIds", +[](W& w, Obj<TileObjectIds> ids) { w.KillTileObjectIds(*ids.p); }>(),
    M<"KillTileObjectByTileBounds", +[](W& w, Vec a, Vec b) { w.KillTileObjectByTileBounds(T(a).x, T(a).y, T(b).x, T(b).y); }>(),
    M<"TeleportTileObject",
      +[](W& w, Ctx& c, Int id, Vec tv) {
          const TilePoint t = T(tv);
          if (Record(c, w, id.v, 0) && InGrid(c, w, t, 1) && InGrid(c, w, {t.x + 1, t.y + 1}, 1))
              w.TeleportTileObject(u32(id.v), t.x, t.y);
      }>(),
    M<"TeleportFitOffsetTileObjectIds",
      +[](W& w, Obj<TileObjectIds> ids, Vec d) { w.TeleportFitOffsetTileObjectIds(*ids.p, T(d).x, T(d).y); }>(),
    M<"SetTileObjectPos",
      +[](W& w, Ctx& c, Int id, Vec p) {
          if (Record(c, w, id.v, 0)) w.SetTileObjectPos(u32(id.v), p.x, p.y);
      }>(),
    M<"SetTileObjectVel",
      +[](W& w, Ctx& c, Int id, Vec v) {
          if (Record(c, w, id.v, 0)) w.SetTileObjectVel(u32(id.v), v.x, v.y);
      }>(),
    M<"AddTileObjectVel",
      +[](W& w, Ctx& c, Int id, Vec d) {
          if (!Record(c, w, id.v, 0)) return;
          const TileObjectInfo& r = w.GetTileObjectInfoSafe(u32(id.v));
          w.SetTileObjectVel(u32(id.v), r.velX + d.x, r.velY + d.y);
      }>(),
    M<"SetTileObjectGameObjectId",
      +[](W& w, Ctx& c, Int id, Int g) {
          if (Record(c, w, id.v, 0)) w.SetTileObjectGameObjectId(u32(id.v), g.v);
      }>(),
    M<"AddTileObjectAttribute",
      +[](W& w, Ctx& c, Int id, Int bits) {
          if (Record(c, w, id.v, 0)) w.AddTileObjectAttribute(u32(id.v), u32(bits.v));
      }>(),
    M<"RemoveTileObjectAttribute",
      +[](W& w, Ctx& c, Int id, Int bits) {
          if (Record(c, w, id.v, 0)) w.RemoveTileObjectAttribute(u32(id.v), u32(bits.v));
      }>(),
    M<"AddHighlightTileObject", +[](W& w, Int id) { w.GetDirtyTiles().PushBack(u32(id.v)); }>(),
    M<"SetTileFallerEarthDisconnectTimeToMin",
      +[](W& w, Ctx& c, Vec tv) {
          OnTile(c, w, tv, [&w](TilePoint t) { w.SetTileFallerEarthDisconnectTimeToMin(t.x, t.y); });
      }>(),
    M<"SetTileFallerEarthDisconnectTimeToMax",
      +[](W& w, Ctx& c, Vec tv) {
          OnTile(c, w, tv, [&w](TilePoint t) { w.SetTileFallerEarthDisconnectTimeToMax(t.x, t.y); });
      }>(),
    M<"SetTileObjectBuildingPropagateEarthConnection",
      +[](W& w, Ctx& c, Int id, Int f) {
          if (Record(c, w, id.v, 0)) w.SetTileObjectBuildingPropagateEarthConnection(u32(id.v), f.v != 0);
      }>(),
    M<"SetTileObjectBuildingOxygen",
      +[](W& w, Ctx& c, Int id, Int f) {
          if (Record(c, w, id.v, 0)) w.SetTileObjectBuildingOxygen(u32(id.v), f.v != 0);
      }>(),
    M<"SetTileObjectBuildingEject",
      +[](W& w, Ctx& c, Int id, Int f) {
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
          const u32 a = w.GetTileObjectInfoSafe(u32(id.v)).Attributes();
          return (a & u32(m.v)) != 0 || a == 0;
      }>(),
    M<"AllTileObjectAttributeOf",
      +[](W& w, Int id, Int m) { return (w.GetTileObjectInfoSafe(u32(id.v)).Attributes() & u32(m.v)) == u32(m.v); }>(),
    M<"MixTileObjectAttributeOf",
      +[](W& w, Int id, Int a, Int l, Int n) { return w.MixTileObjectAttributeOf(u32(id.v), u32(a.v), u32(l.v), u32(n.v)); }>(),
    M<"MixTileObjectAttributeOfNoFlagAllowed",
      +[](W& w, Int id, Int a, Int l, Int n) {
          return w.MixTileObjectAttributeOfNoFlagAllowed(u32(id.v), u32(a.v), u32(l.v), u32(n.v));
      }>(),
    M<"IsTileObjectKilled", +[](W& w, Int id) { return w.IsTileObjectKilled(u32(id.v)); }>(),
    ID_QUERY("IsTileObjectStopped", r.velX == 0.0f && r.velY == 0.0f),
    M<"IsTileObjectCracked", +[](W& w, Ctx& c, Int id) { return Record(c, w, id.v, 0) && w.IsTileObjectCracked(u32(id.v)); }>(),
    M<"IsTileObjectAdjacentEmpty",
      +[](W& w, Ctx& c, Int id, Int dir) {
          return Record(c, w, id.v, 0) && w.IsTileObjectAdjacentEmpty(u32(id.v), dir.v);
      }>(),
    M<"GetTileObjectAdjacentFitTileObject",
      +[](W& w, Ctx& c, Int id, Int dir) {
          return Record(c, w, id.v, 0) ? w.GetTileObjectAdjacentFitTileObject(u32(id.v), dir.v) : kInvalidTileObjectId;
      }>(),
    SAFE_QUERY("IsCollisionTileObject", r.HasAnyAttribute(kTileAttrCollision)),
    SAFE_QUERY("IsBuildingCompletedTileObject", r.IsCompletedBuilding()),
    M<"CanPlaceTileObject", +[](W& w, Vec t) { return w.CanPlaceTileObject(T(t).x, T(t).y, 2, 2); }>(),

    // Water and poison gas.
    M<"SetWaterFull",
      +[](W& w, Ctx& c, Vec tv) {
          OnTile(c, w, tv, [&w](TilePoint t) { w.SetWaterFull(t.x, t.y); });
      }>(),
    M<"AddWater",
      +[](W& w, Ctx& c, Vec tv, Int n) {
          OnTile(c, w, tv, [&w, n](TilePoint t) { w.AddWater(t.x, t.y, n.v); });
      }>(),
    TILE_QUERY("GetTileWater", w.GetWater().GetLevel(t.x, t.y)),
    M<"EraseWater",
      +[](W& w, Ctx& c, Vec tv) {
          OnTile(c, w, tv, [&w](TilePoint t) { w.EraseWater(t.x, t.y); });
      }>(),
    M<"EraseWaterTileArray", +[](W& w, Vec t, Obj<TileIndices> l) { w.EraseWaterTileArray(T(t).x, T(t).y, *l.p); }>(),
    M<"SetPoisonGasFull",
      +[](W& w, Ctx& c, Vec tv) {
          OnTile(c, w, tv, [&w](TilePoint t) { w.SetPoisonGasFull(t.x, t.y); });
      }>(),
    M<"AddPoisonGas",
      +[](W& w, Ctx& c, Vec tv, Int n) {
          OnTile(c, w, tv, [&w, n](TilePoint t) { w.AddPoisonGas(t.x, t.y, n.v); });
      }>(),
    M<"AddPoisonGasPercent",
      +[](W& w, Ctx& c, Vec tv, FloatOrInt f) {
          if (Number(c, f, 1, "val2") && InGrid(c, w, T(tv), 0)) w.AddPoisonGasPercent(T(tv).x, T(tv).y, f.v);
      }>(),
    M<"ErasePoisonGas",
      +[](W& w, Ctx& c, Vec tv) {
          OnTile(c, w, tv, [&w](TilePoint t) { w.ErasePoisonGas(t.x, t.y); });
      }>(),
    M<"ErasePoisonGasTileArray", +[](W& w, Vec t, Obj<TileIndices> l) { w.ErasePoisonGasTileArray(T(t).x, T(t).y, *l.p); }>(),
    TILE_QUERY("GetTilePoisonGas", i32(w.Tile(t.x, t.y).poisonGas)),
    M<"CalcAveragePoisonGasAtmosphereHeight", +[](W& w) { return w.CalcAveragePoisonGasAtmosphereHeight(); }>(),
    M<"SetPoisonGasAtmosphereSettings", +[](W& w, Int lo, Int hi, Int n) { w.SetPoisonGasAtmosphereSettings(lo.v, hi.v, n.v); }>(),
    M<"SetPoisonGasUpdateRate", +[](W& w, Int f, Int d, Int k) { w.SetPoisonGasUpdateRate(f.v, d.v, k.v); }>(),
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
          const TilePoint p = Near(T(a)), q = Near(T(b));
          return w.IsAllTilesCollisionTile(p.x, p.y, q.x - p.x + 1, q.y - p.y + 1, u32(m.v), mode.v);
      }>(),
    M<"IsAllTilesNotCollisionTile",
      +[](W& w, Vec a, Vec b, Int m, Int mode) {
          const TilePoint p = Near(T(a)), q = Near(T(b));
          return w.IsAllTilesNotCollisionTile(p.x, p.y, q.x - p.x + 1, q.y - p.y + 1, u32(m.v), mode.v);
      }>(),
    M<"IsAllTilesNotAnyAttributeOf",
      +[](W& w, Vec a, Vec b, Int m, Int mode) {
          const TilePoint p = Near(T(a)), q = Near(T(b));
          return w.IsAllTilesNotAnyAttributeOf(p.x, p.y, q.x - p.x + 1, q.y - p.y + 1, u32(m.v), mode.v);
      }>(),
    M<"IsAllTileArrayNotAnyAttributeOf",
      +[](W& w, Vec t, Obj<TileIndices> l, Int m, Int mode) { return w.IsAllTileArrayNotAnyAttributeOf(T(t).x, T(t).y, *l.p, u32(m.v), mode.v); }>(),
    M<"CalcRateTileArrayAnyAttributeOf",
      +[](W& w, Vec t, Obj<TileIndices> l, Int m) { return w.CalcRateTileArrayAnyAttributeOf(T(t).x, T(t).y, *l.p, u32(m.v)); }>(),
    M<"HasSpaceTileBounds", +[](W& w, Vec a, Vec b) { return HasSpaceBounds(w, T(a).x, T(a).y, T(b).x, T(b).y); }>(),
    M<"HasSpaceTileAround",
      +[](W& w, Vec cv, Vec ev) {
          const TilePoint c = T(cv), e = T(ev);
          return HasSpaceBounds(w, Clamped(i64(c.x) - e.x), Clamped(i64(c.y) - e.y), Clamped(i64(c.x) + e.x),
                                Clamped(i64(c.y) + e.y));
      }>(),
    M<"HasSpaceTileArray", +[](W& w, Vec t, Obj<TileIndices> l) { return w.HasSpaceTileArray(T(t).x, T(t).y, *l.p); }>(),
    M<"GetNearestWithMaskTileIndex",
      +[](W& w, Vec t, Int rings, Int useAny, Int any, Int useNone, Int none) {
          return V(w.GetNearestWithMaskTileIndex(T(t).x, T(t).y, rings.v, useAny.v != 0, u32(any.v), useNone.v != 0,
                                                 u32(none.v)));
      }>(),

    // Scans.
    M<"FindNextGroundTile", +[](W& w, Vec t, Value n) { return w.FindNextGroundTile(T(t).x, T(t).y, 0, n.v.IsInt() ? n.v.m_int : -1); }>(),
    M<"FindNextRoofTile", +[](W& w, Vec t, Value n) { return w.FindNextRoofTile(T(t).x, T(t).y, 0, n.v.IsInt() ? n.v.m_int : -1); }>(),
    M<"FindNextEmptyTileU", +[](W& w, Vec t, Value n) { return w.FindNextEmptyTileU(T(t).x, T(t).y, 0, n.v.IsInt() ? n.v.m_int : -1); }>(),
    M<"FindTileAnyAttributeOf",
      +[](W& w, Vec t, Int dir, Int m, Value n) {
          return u32(dir.v) < 4 ? w.FindTileAnyAttributeOf(T(t).x, T(t).y, dir.v, u32(m.v), n.v.IsInt() ? n.v.m_int : -1) : -1;
      }>(),
    M<"FindTileIsBuildingCompleted",
      +[](W& w, Vec t, Int dir, Value n) {
          return u32(dir.v) < 4 ? w.FindTileIsBuildingCompleted(T(t).x, T(t).y, dir.v, n.v.IsInt() ? n.v.m_int : -1) : -1;
      }>(),

    // Collectors.
    // The model's first three collectors append to the list (native callers
    // gather over several calls); for scripts every collector replaces it.
    M<"CollectTileObjectIdByTileBounds",
      +[](W& w, Vec a, Vec b) {
          w.GetCollected().clear();
          return w.CollectTileObjectIdByTileBounds(T(a).x, T(a).y, T(b).x, T(b).y);
      }>(),
    M<"CollectTileObjectIdByTileArray",
      +[](W& w, Vec t, Obj<TileIndices> l) {
          w.GetCollected().clear();
          return w.CollectTileObjectIdByTileArray(T(t).x, T(t).y, *l.p);
      }>(),
    M<"CollectAnyTypeTileObjectIdByCircle",
      +[](W& w, Vec c, bind::FloatBits r, Int type) {
          w.GetCollected().clear();
          return w.CollectAnyTypeTileObjectIdByCircle(F(c), r.v, type.v);
      }>(),
    M<"CollectAnyAttributeTileObjectIdByCircle",
      +[](W& w, Vec c, bind::FloatBits r, Int m) { return w.CollectAnyAttributeTileObjectIdByCircle(F(c), r.v, u32(m.v)); }>(),
    M<"CollectAllAttributeTileObjectIdByCircle",
      +[](W& w, Vec c, bind::FloatBits r, Int m) { return w.CollectAllAttributeTileObjectIdByCircle(F(c), r.v, u32(m.v)); }>(),
    M<"CollectMixAttributeTileObjectIdByCircle",
      +[](W& w, Vec c, bind::FloatBits r, Int a, Int l, Int n) {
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
      +[](W& w, Vec c, bind::FloatBits r) { return w.CollectBuildingCompletedGameObjectIdByCircle(F(c), r.v); }>(),
    M<"CollectLinearContinousTileObjectId",
      +[](W& w, Vec t, Int dir, Int a, Int l, Int n) {
          return w.CollectLinearContinousTileObjectId(T(t).x, T(t).y, dir.v, u32(a.v), u32(l.v), u32(n.v));
      }>(),
    M<"CollectLinearContinousGameObjectId",
      +[](W& w, Vec t, Int dir, Int a, Int l, Int n) {
          return w.CollectLinearContinousGameObjectId(T(t).x, T(t).y, dir.v, u32(a.v), u32(l.v), u32(n.v));
      }>(),
    M<"GetNumCollected", +[](W& w) { return i32(w.GetCollected().size()); }>(),
    M<"GetCollectedTileIndex",
      +[](W& w, Ctx& c, Int i) {
          if (!Index(c, i.v, i64(w.GetCollected().size()), 0, "i")) return Vec{};
          const CollectedTileObject& e = w.GetCollected()[size_t(i.v)];
          return V(f32(e.x), f32(e.y));
      }>(),
    M<"GetCollectedTilePos",
      +[](W& w, Ctx& c, Int i) {
          if (!Index(c, i.v, i64(w.GetCollected().size()), 0, "i")) return Vec{};
          const CollectedTileObject& e = w.GetCollected()[size_t(i.v)];
          return V(f32(e.x) * kS + 8, f32(e.y) * kS + 8);
      }>(),
    M<"GetCollectedGameObjectId",
      +[](W& w, Ctx& c, Int i) {
          return Index(c, i.v, i64(w.GetCollected().size()), 0, "i") ? w.GetCollected()[size_t(i.v)].gameObjectId : 0;
      }>(),
    M<"GetCollectedTileObjectId",
      +[](W& w, Ctx& c, Int i) {
          return Index(c, i.v, i64(w.GetCollected().size()), 0, "i") ? w.GetCollected()[size_t(i.v)].tileObjectId
                                                                      : kInvalidTileObjectId;
      }>(),

    // Raycasts.
    M<"RaycastClosestTile",
      +[](W& w, Vec a, Vec b, OptInt any, OptInt all, OptInt none) {
          return w.RaycastClosestTile(F(a), F(b), u32(any.v), u32(all.v), u32(none.v));
      }>(),
    M<"RaycastClosestTileNoFlagAllowed",
      +[](W& w, Vec a, Vec b, OptInt any, OptInt all, OptInt none) {
          return w.RaycastClosestTileNoFlagAllowed(F(a), F(b), u32(any.v), u32(all.v), u32(none.v));
      }>(),
    M<"RaycastClosestTileHasGas", +[](W& w, Vec a, Vec b) { return w.RaycastClosestTileHasGas(F(a), F(b)); }>(),
    M<"RaycastMultiTileHasGas", +[](W& w, Vec a, Vec b) { return w.RaycastMultiTileHasGas(F(a), F(b)); }>(),
    M<"GetNumRaycastHitTile", +[](W& w) { return i32(w.GetHits().size()); }>(),
    M<"GetRaycastHitTileIndex",
      +[](W& w, Ctx& c, OptInt i) {
          if (!Index(c, i.v, i64(w.GetHits().size()), 0, "i")) return Vec{};
          const TileRayHit& h = w.GetHits()[size_t(i.v)];
          return V(f32(h.tileX), f32(h.tileY));
      }>(),
    M<"GetRaycastHitPos",
      +[](W& w, Ctx& c, OptInt i) {
          if (!Index(c, i.v, i64(w.GetHits().size()), 0, "i")) return Vec{};
          const TileRayHit& h = w.GetHits()[size_t(i.v)];
          return V(h.point.x, h.point.y);
      }>(),
    M<"GetRaycastHitLen",
      +[](W& w, Ctx& c, OptInt i) {
          return Index(c, i.v, i64(w.GetHits().size()), 0, "i") ? w.GetHits()[size_t(i.v)].distance : 0.0f;
      }>(),
    M<"GetRaycastHitDir",
      +[](W& w, Ctx& c, OptInt i) {
          if (!Index(c, i.v, i64(w.GetHits().size()), 0, "i")) return gmVariable();
          const TileRayHit& h = w.GetHits()[size_t(i.v)];
          return h.hasDirection ? gmVariable::Vector(h.direction.x, h.direction.y, 0.0f) : gmVariable();
      }>(),
    M<"GetRaycastHitAngle",
      +[](W& w, Ctx& c, OptInt i) {
          if (!Index(c, i.v, i64(w.GetHits().size()), 0, "i")) return gmVariable();
          const TileRayHit& h = w.GetHits()[size_t(i.v)];
          return h.hasDirection ? gmVariable::Float(h.angle) : gmVariable();
      }>(),
    M<"GetRaycastHitEdgeDirection",
      +[](W& w, Ctx& c, OptInt i) {
          return Index(c, i.v, i64(w.GetHits().size()), 0, "i") ? w.GetHits()[size_t(i.v)].side : 0;
      }>(),
    M<"GetRaycastHitEdgeUV",
      +[](W& w, Ctx& c, OptInt i) {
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
          if (u32(event.v) >= u32(kTileObjectEventTypeCount)) {
              c.Fail("param 0 (event): event type %d outside 0..%d", event.v, kTileObjectEventTypeCount - 1);
              return -1;
          }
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
          const TilePoint start = T(a), goal = T(b);
          if (!InGrid(c, w, goal, 1, "goal") || !PathQueryRoom(c, w.IsTilePathQueryTableFull(), "FreeTilePathQuery"))
              return -1;
          return w.MakeTilePathQuery(start.x, start.y, goal.x, goal.y, u32(m.v));
      }>(),
    M<"FreeTilePathQuery",
      +[](W& w, Ctx& c, Int s) {
          if (Index(c, s.v, w.GetTilePathQuerySlotCount(), 0, "slot")) w.FreeTilePathQuery(s.v);
      }>(),
    M<"SolveTilePathQuery",
      +[](W& w, Ctx& c, Int s, Int budget) {
          return Index(c, s.v, w.GetTilePathQuerySlotCount(), 0, "slot") && w.SolveTilePathQuery(s.v, budget.v);
      }>(),
    M<"GetTilePathQueryNodeCount",
      +[](W& w, Ctx& c, Int s) {
          return Index(c, s.v, w.GetTilePathQuerySlotCount(), 0, "slot") ? w.GetTilePathQueryNodeCount(s.v) : 0;
      }>(),
    M<"GetTilePathQueryCursor",
      +[](W& w, Ctx& c, Int s, Int i) {
          return Index(c, s.v, w.GetTilePathQuerySlotCount(), 0, "slot") ? V(w.GetTilePathQueryCursor(s.v, i.v)) : Vec{};
      }>(),
    M<"GetTilePathQueryCursorReverse",
      +[](W& w, Ctx& c, Int s, Int i) {
          return Index(c, s.v, w.GetTilePathQuerySlotCount(), 0, "slot") ? V(w.GetTilePathQueryCursorReverse(s.v, i.v))
                                                                          : Vec{};
      }>(),
    M<"MakeLogicalTilePathQuery",
      +[](W& w, Ctx& c, Vec a, Vec b, Int m) {
          const TilePoint start = T(a), goal = T(b);
          if (!InGrid(c, w, goal, 1, "goal") ||
              !PathQueryRoom(c, w.IsLogicalTilePathQueryTableFull(), "FreeLogicalTilePathQuery"))
              return -1;
          return w.MakeLogicalTilePathQuery(start.x, start.y, goal.x, goal.y, u32(m.v));
      }>(),
    M<"FreeLogicalTilePathQuery",
      +[](W& w, Ctx& c, Int s) {
          if (Index(c, s.v, w.GetLogicalTilePathQuerySlotCount(), 0, "slot")) w.FreeLogicalTilePathQuery(s.v);
      }>(),
    M<"SolveLogicalTilePathQuery",
      +[](W& w, Ctx& c, Int s, Int budget) {
          return Index(c, s.v, w.GetLogicalTilePathQuerySlotCount(), 0, "slot") && w.SolveLogicalTilePathQuery(s.v, budget.v);
      }>(),
    M<"GetLogicalTilePathQueryNodeCount",
      +[](W& w, Ctx& c, Int s) {
          return Index(c, s.v, w.GetLogicalTilePathQuerySlotCount(), 0, "slot") ? w.GetLogicalTilePathQueryNodeCount(s.v) : 0;
      }>(),
    M<"GetLogicalTilePathQueryCursor",
      +[](W& w, Ctx& c, Int s, Int i) {
          return Index(c, s.v, w.GetLogicalTilePathQuerySlotCount(), 0, "slot") ? V(w.GetLogicalTilePathQueryCursor(s.v, i.v))
                                                                                 : Vec{};
      }>(),
    M<"GetLogicalTilePathQueryCursorReverse",
      +[](W& w, Ctx& c, Int s, Int i) {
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
    if (const W* world = static_cast<const W*>(object->m_user)) {
        world->TraceScriptValues(gc);
        ++workDone;
    }
    return true;
}

gmVariable NewWorld(Ctx& c, Int w, Int h, Int seed) {
    return Wrap(c, common::StrongHandle<W>(W::Create(w.v, h.v, seed.v)));
}

// --- TileWorldPhysicalGeneratorTexture -----------------------------------------------------

template <Generator::Marker K>
constexpr auto MarkerCount = +[](Generator& g) { return i32(g.GetMarkerTiles(K).size()); };
template <Generator::Marker K>
constexpr auto MarkerAt = +[](Generator& g, Ctx& c, Int i) {
    const Generator::TileList& l = g.GetMarkerTiles(K);
    return Index(c, i.v, i64(l.size()), 0, "i") ? V(l[size_t(i.v)]) : Vec{};
};

template <const Generator::TileList& (Generator::*List)(const std::string&) const>
constexpr auto NamedCount = +[](Generator& g, Str name) { return i32((g.*List)(name.v).size()); };
template <const Generator::TileList& (Generator::*List)(const std::string&) const>
constexpr auto NamedAt = +[](Generator& g, Ctx& c, Str name, Int i) {
    const Generator::TileList& l = (g.*List)(name.v);
    return Index(c, i.v, i64(l.size()), 1, "i") ? V(l[size_t(i.v)]) : Vec{};
};
template <const Generator::PositionList& (Generator::*List)(const std::string&) const>
constexpr auto NamedPosCount = +[](Generator& g, Str name) { return i32((g.*List)(name.v).size()); };
template <const Generator::PositionList& (Generator::*List)(const std::string&) const>
constexpr auto NamedPosAt = +[](Generator& g, Ctx& c, Str name, Int i) {
    const Generator::PositionList& l = (g.*List)(name.v);
    return Index(c, i.v, i64(l.size()), 1, "i") ? V(l[size_t(i.v)].x, l[size_t(i.v)].y) : Vec{};
};

gmVariable GeneratorStatistics(Generator& g, Ctx& c) {
    gmTableObject* table = c.Machine()->NewTable();
    const struct {
        const char* name;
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
    for (const auto& f : fields) table->SetByName(c.Machine(), f.name, gmVariable::Int(f.value));
    return gmVariable::Object(GM_TABLE, reinterpret_cast<gmObject*>(table));
}

const gmBindingRecord kGeneratorRecords[] = {
    bind::Method<"Generate", +[](Generator& g, Ctx& c, Str path, Int seed) { return Wrap(c, g.Generate(path.v, seed.v)); }>(),
    bind::Method<"SetTileObjectSettingEnabled",
                 +[](Generator& g, Ctx& c, Int type, Int f) {
                     if (TileType(c, type.v, 0)) g.SetTileObjectSettingEnabled(type.v, f.v != 0);
                 }>(),
    bind::Method<"SetTileObjectSettingFallbackType",
                 +[](Generator& g, Ctx& c, Int type, Int fallback) {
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
                     return Index(c, id.v, g.GetAreaIdCount(), 0, "areaId") ? g.GetAreaIdColorKey(id.v) : 0u;
                 }>(),
    bind::Method<"GetNumCrystalTiles", +[](Generator& g) { return i32(g.GetCrystalTiles().size()); }>(),
    bind::Method<"GetCrystalTileIndex",
                 +[](Generator& g, Ctx& c, Int i) {
                     const Generator::TileList& l = g.GetCrystalTiles();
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

void Refused(Ctx& c, bool ok, int param, const char* name, i32 value) {
    if (!ok) c.Fail("param %d (%s): %d is outside its table", param, name, value);
}

const gmBindingRecord kDrawerRecords[] = {
    bind::Method<"Init", +[](D& d) { d.Init(); }>(),
    bind::Method<"Update", +[](D& d) { d.Update(); }>(),
    bind::Method<"SetTileWorld",
                 +[](D& d, Obj<W> w) {
                     if (d.GetTileWorld() != w.p) d.SetTileWorld(w.p);
                 }>(),
    bind::Method<"SetupFake3D",
                 +[](D& d, Ctx& c, FloatOrInt a, FloatOrInt b, FloatOrInt e, FloatOrInt f) {
                     if (Number(c, a, 0, "_Value0") && Number(c, b, 1, "_Value1") && Number(c, e, 2, "_Value2") &&
                         Number(c, f, 3, "_Value3"))
                         d.SetupFake3D(a.v, b.v, e.v, f.v);
                 }>(),
    bind::Method<"SetTexture",
                 +[](D& d, Obj<tyx::TextureObject> t, Int columns, Int rows) { d.SetTexture(t.p, columns.v, rows.v); }>(),
    bind::Method<"SetTextureFrame",
                 +[](D& d, Ctx& c, Int kind, Int variant, Int column, Int row) {
                     if (u32(kind.v) >= u32(D::kKinds)) return Refused(c, false, 0, "kind", kind.v);
                     Refused(c, d.SetTextureFrame(kind.v, variant.v, column.v, row.v), 1, "variant", variant.v);
                 }>(),
    bind::Method<"SetBumpTexture",
                 +[](D& d, Ctx& c, Int slot, Obj<tyx::TextureObject> t) {
                     Refused(c, d.SetBumpTexture(slot.v, t.p), 0, "slot", slot.v);
                 }>(),
    bind::Method<"SetBumpTextureSize",
                 +[](D& d, Ctx& c, Vec size, Int columns, Int rows) {
                     if (!d.SetBumpTextureSize(T(size).x, T(size).y, columns.v, rows.v))
                         c.Fail("a bump texture of %d x %d in %d x %d cells is refused", T(size).x, T(size).y,
                                columns.v, rows.v);
                 }>(),
    bind::Method<"SetWaterTexture",
                 +[](D& d, Ctx& c, Int slot, Obj<tyx::TextureObject> t) {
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
                     if (W* w = d.GetTileWorld(); w && w->IsUpdateInFlight()) w->WaitUpdateTileObjects();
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

const gmBindingRecord kIdsRecords[] = {
    bind::Method<"PushBack", +[](TileObjectIds& l, Int id) { l.PushBack(u32(id.v)); }>(),
    bind::Method<"Clear", +[](TileObjectIds& l) { l.Clear(); }>(),
    bind::Method<"Size", +[](TileObjectIds& l) { return l.Size(); }>(),
    bind::Method<"At", +[](TileObjectIds& l, Ctx& c, Int i) { return Index(c, i.v, l.Size(), 0, "i") ? l[i.v] : kInvalidTileObjectId; }>(),
    bind::Method<"Contains", +[](TileObjectIds& l, Int id) { return l.Contains(u32(id.v)); }>(),
};

using Decoration = TileInsideDecoration;
const gmBindingRecord kDecorationRecords[] = {
    bind::Method<"Draw", +[](Decoration& d, Obj<plexa2d::OrthoView> v) { d.Draw(*v.p); }>(),
    bind::Method<"SetScreenSize", +[](Decoration& d, Vec s) { d.SetScreenSize(s.x, s.y); }>(),
    bind::Method<"SetDecorationTextureSize", +[](Decoration& d, Vec s) { d.SetDecorationTextureSize(s.x, s.y); }>(),
    bind::Method<"SetDecorationTextureOffset", +[](Decoration& d, Vec s) { d.SetDecorationTextureOffset(s.x, s.y); }>(),
};

const gmBindingRecord kSerializerRecords[] = {
    bind::Method<"Serialize",
                 +[](TileSerializer&, Obj<varrow_misc::BinaryStreamer> s, Obj<W> w) {
                     if (w.p->IsUpdateInFlight()) w.p->WaitUpdateTileObjects();
                     return TileSerializer::Serialize(*s.p, *w.p) ? 1 : 0;
                 }>(),
    bind::Method<"Deserialize",
                 +[](TileSerializer& t, Ctx& c, Obj<varrow_misc::BinaryStreamer> s, Str path) {
                     return Wrap(c, t.Deserialize(*s.p, path.v));
                 }>(),
    bind::Method<"GetNumCrystalTiles", +[](TileSerializer& t) { return i32(t.GetCrystalTiles().size()); }>(),
    bind::Method<"GetCrystalTileIndex",
                 +[](TileSerializer& t, Ctx& c, Int i) {
                     const auto& l = t.GetCrystalTiles();
                     return Index(c, i.v, i64(l.size()), 0, "i") ? V(l[size_t(i.v)]) : Vec{};
                 }>(),
    bind::Method<"GetAreaIdCount", +[](TileSerializer& t) { return t.GetAreaIdCount(); }>(),
    bind::Method<"GetAreaIdColorKey",
                 +[](TileSerializer& t, Ctx& c, Int id) {
                     return Index(c, id.v, t.GetAreaIdCount(), 0, "areaId") ? t.GetAreaIdColorKey(id.v) : 0u;
                 }>(),
};

// The binding framework keeps pointers to the class records: they live as long as the program.
const gmBindingClass kWorldClass = bind::Class("TileWorldPhysical", kWorldRecords);
const gmBindingClass kGeneratorClass = bind::Class("TileWorldPhysicalGeneratorTexture", kGeneratorRecords);
const gmBindingClass kDrawerClass = bind::Class("TileDrawerPhysical", kDrawerRecords);
const gmBindingClass kIndicesClass = bind::Class("TileIndices", kIndicesRecords);
const gmBindingClass kIdsClass = bind::Class("TileObjectIds", kIdsRecords);
const gmBindingClass kDecorationClass = bind::Class("TileInsideDecoration", kDecorationRecords);
const gmBindingClass kSerializerClass = bind::Class("TileSerializer", kSerializerRecords);

template <class Object>
gmVariable NewPlain(Ctx& c) {
    return Wrap(c, common::StrongHandle<Object>(new Object()));
}

// --- library functions and constants --------------------------------------------------------

const TilePoint kAdjacent[4] = {{-1, 0}, {2, 0}, {0, 2}, {0, -1}};
const TilePoint kEdge[4] = {{0, 0}, {1, 0}, {0, 1}, {0, 0}};

const gmFunctionEntry kWorldFunctions[] = {
    bind::Function<"GetLogicalTileSize", +[]() { return 32; }>(),
    bind::Function<"GetTileSize", +[]() { return 16; }>(),
    bind::Function<"EqualTileIndex", +[](Vec a, Vec b) { return T(a) == T(b); }>(),
    bind::Function<"IsContainsTile",
                   +[](Vec p, Vec s, Vec t) {
                       const TilePoint o = T(p), n = T(s), q = T(t);
                       return q.x >= o.x && q.y >= o.y && i64(q.x) < i64(o.x) + n.x && i64(q.y) < i64(o.y) + n.y;
                   }>(),
    bind::Function<"GetTileObjectOffsetToAdjacentTile",
                   +[](Ctx& c, Int dir) { return Direction(c, dir.v, 0) ? V(kAdjacent[dir.v]) : Vec{}; }>(),
    bind::Function<"GetTileObjectOffsetToEdgeTile",
                   +[](Ctx& c, Int dir) { return Direction(c, dir.v, 0) ? V(kEdge[dir.v]) : Vec{}; }>(),
};

const gmFunctionEntry kDrawerFunctions[] = {
    bind::Function<"CalcPoisonGasAlpha",
                   +[](Int level) {
                       const f32 x = 1.0f - f32(level.v) / 255.0f;
                       return (1.0f - x * x) * 0.5f;
                   }>(),
};

const gmFunctionEntry kIndicesFunctions[] = {
    bind::Function<"OverlapAll",
                   +[](Vec pa, Obj<TileIndices> a, Vec pb, Obj<TileIndices> b) {
                       return TileIndices::OverlapAll(T(pa), *a.p, T(pb), *b.p);
                   }>(),
};

const struct {
    const char* name;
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

}  // namespace

void RegisterTileWorldLibrary(gmMachine* machine) {
    StrongWrapper<W>::Register(machine, kWorldClass,
                               bind::FunctionOf<"NewTileWorldPhysical", &NewWorld>(), &TraceWorld);
    StrongWrapper<Generator>::Register(machine, kGeneratorClass,
                                       bind::FunctionOf<"NewTileWorldPhysicalGeneratorTexture", &NewPlain<Generator>>());
    StrongWrapper<D>::Register(machine, kDrawerClass,
                               bind::FunctionOf<"NewTileDrawerPhysical", &NewPlain<D>>());
    StrongWrapper<TileIndices>::Register(machine, kIndicesClass,
                                         bind::FunctionOf<"NewTileIndices", &NewPlain<TileIndices>>());
    StrongWrapper<TileObjectIds>::Register(machine, kIdsClass,
                                           bind::FunctionOf<"NewTileObjectIds", &NewPlain<TileObjectIds>>());
    StrongWrapper<Decoration>::Register(machine, kDecorationClass,
                                        bind::FunctionOf<"NewTileInsideDecoration", &NewPlain<Decoration>>());
    StrongWrapper<TileSerializer>::Register(machine, kSerializerClass,
                                            bind::FunctionOf<"NewTileSerializer", &NewPlain<TileSerializer>>());
    for (const gmFunctionEntry& entry : kWorldFunctions) machine->AddFunctionTable(&entry, 1, "TileWorld");
    for (const gmFunctionEntry& entry : kDrawerFunctions) machine->AddFunctionTable(&entry, 1, "TileDrawer");
    for (const gmFunctionEntry& entry : kIndicesFunctions) machine->AddFunctionTable(&entry, 1, "TileIndices");
    gmTableObject* globals = machine->GetGlobals();
    globals->SetByName(machine, "g_INVALID_TILE_INDEX", gmVariable::Vector(-1.0f, -1.0f, 0.0f));
    for (const auto& c : kConstants) globals->SetByName(machine, c.name, gmVariable::Int(c.value));
}

}  // namespace kiln
