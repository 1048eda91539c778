/*
 * Builds untextured shapes as lists of points, each with a position and a white colour, uploads
 * each list into a new device buffer and draws it with the sprite's own matrix and a tint. Every
 * Generate method computes points around an offset chosen by flag bits, then goes through
 * SetPoints, which records the primitive code, resets the draw count to the full list and uploads.
 * Draw rebuilds the matrix only when the transform mark is set, flushes the shared quad buffer,
 * writes matrix and tint into the info's constant registers and issues the draw. Sprite groups
 * pass colour, frame and angle changes to every member, and script bindings and reference rows
 * expose both types.
 */
#include "lib/varrow_display/primitive_sprite.h"

#include <cmath>
#include <cstring>

#include "engine/gfx/gfx_context.h"
#include "lib/tyx/glwrap.h"
#include "lib/varrow_display/buffered_vertex.h"
#include "lib/varrow_display/sprite_mng.h"
#include "lib/varrow_misc/polygon.h"
#include "script/gmDoc.h"
#include "script/gmBind.h"
#include "script/gmThread.h"
#include "script/gmVector4.h"

namespace plexa2d {
namespace {

// Each Point is eight floats and matches this format, so a shape of n points uploads n * 32 bytes.
constexpr i32 kPointFormat = 17;  // position 4 floats, colour 4 floats
// A full turn in radians; AddRim divides it by the point count to space the rim points evenly.
constexpr f32 kTurn = 6.2831855f;

// Script type id of PrimitiveSprite, 0 until RegisterPrimitiveSpriteBindings stores what
// registration returns; GetScriptTypeId reports it.
i32 g_primitiveSpriteType = 0;

// Every generated point sits at z 0 with w 1 and a white colour, so the visible colour comes only
// from the tint that Draw computes.
PrimitiveSprite::Point MakePoint(f32 x, f32 y) { return {{x, y, 0.0f, 1.0f}, {1.0f, 1.0f, 1.0f, 1.0f}}; }

// The centre offsets of triangles, circles, disks and polygons: half (or
// all of, for round shapes) the extent to the right (0x1) or left (0x4),
// down (0x8) or up (0x10).
void ShapeOffset(f32 halfW, f32 halfH, i32 flags, f32& ox, f32& oy) {
    // Right wins over left when both bits are set: flags 0x5 with halfW 3 gives ox 3.
    ox = (flags & 0x1) ? halfW : (flags & 0x4) ? -halfW : 0.0f;
    // Down wins over up in the same way; down is negative y, so flags 0x8 with halfH 2 gives oy
    // -2.
    oy = (flags & 0x8) ? -halfH : (flags & 0x10) ? halfH : 0.0f;
}

// n points of the rim (n + 1 with `closed`), counter-clockwise or, reversed, clockwise.
void AddRim(std::vector<PrimitiveSprite::Point>& out, f32 r, i32 n, f32 ox, f32 oy, f32 start, bool reverse,
            bool closed) {
    // A negative divisor walks the angles the other way: with n 4 the step is a quarter turn,
    // positive normally and negative when reversed.
    const f32 d = reverse ? -f32(n) : f32(n);
    // With closed the loop runs once more, and the extra point at index n lands a full turn past
    // start, repeating the first point so the rim joins up.
    for (i32 i = 0; i < n + (closed ? 1 : 0); ++i) {
        // Example: n 4, start 0, not reversed gives angles 0, a quarter, a half and three quarters
        // of a turn.
        const f32 a = f32(i) * kTurn / d + start;
        out.push_back(MakePoint(std::cos(a) * r + ox, std::sin(a) * r + oy));
    }
}

}  // namespace

// The layout for the point format is fetched here; the vertex array starts empty, so nothing draws
// until a Generate call.
PrimitiveSprite::PrimitiveSprite(BufferedVertexInfo* info, SpriteMng* manager)
    : DrawableObject(manager, info), layout(tyx::GetStandardVertexArraySpec(kPointFormat)) {}

// Drops the device binding before the layout it was built on, then the points.
PrimitiveSprite::~PrimitiveSprite() {
    vertexArray = tyx::VertexArrayBinding();
    layout = nullptr;
    points.clear();
}

i32 PrimitiveSprite::GetScriptTypeId() const { return g_primitiveSpriteType; }

// Dropping the layout here is undone later: UploadPoints fetches it again if another Generate
// runs.
void PrimitiveSprite::DetachFromManager() {
    layout = nullptr;
    DrawableObject::DetachFromManager();
}

// Takes ownership of the shape; every Generate method ends here.
void PrimitiveSprite::SetPoints(std::vector<Point>&& shape, i32 primitiveCode) {
    points = std::move(shape);
    // The native charge follows the vector's capacity, not its size, so reserved but unused room
    // counts too.
    pointsCharge.Set(common::CapacityBytes(points));
    primitive = primitiveCode;
    // Any earlier SetDrawCount limit is discarded; a new shape draws all its points until it is
    // limited again.
    drawCount = u32(points.size());
    UploadPoints();
}

void PrimitiveSprite::UploadPoints() {
    // The layout is null after DetachFromManager and is fetched again here.
    if (!layout) layout = tyx::GetStandardVertexArraySpec(kPointFormat);
    // A new device buffer is made on every upload; old geometry is never patched in place.
    common::StrongHandle<tyx::VramBufferRef0> buffer(new tyx::VramBufferRef0());
    // An empty shape or a failed device allocation leaves the sprite with an empty binding instead
    // of its previous geometry.
    if (points.empty() || !buffer->CreateDeviceBuffer(u32(points.size() * sizeof(Point)), points.data(), 1)) {
        vertexArray = tyx::VertexArrayBinding();
        return;
    }
    // Binds the new buffer at offset 0 with the point layout.
    vertexArray = tyx::VertexArrayBinding(layout.Get(), buffer.Get(), 0);
    // Lines are the device's own line list.
    vertexArray.SetLayoutMode(0);
}

// Bit 0x2 is tested before 0x4 and 0x20 before 0x8, so centring wins when both bits of an axis are
// set.
void PrimitiveSprite::GenerateBox(f32 w, f32 h, i32 flags) {
    const f32 x0 = (flags & 0x2) ? -w / 2 : (flags & 0x4) ? -w : 0.0f;
    const f32 y0 = (flags & 0x20) ? -h / 2 : (flags & 0x8) ? -h : 0.0f;
    const f32 x1 = x0 + w, y1 = y0 + h;
    // Example: w 10, h 4, flags 0x2 | 0x8 gives x0 -5, x1 5, y0 -4, y1 0; the four corners go
    // round the rectangle in order under code 6, which is also the default primitive.
    SetPoints({MakePoint(x0, y0), MakePoint(x0, y1), MakePoint(x1, y1), MakePoint(x1, y0)}, 6);
}

void PrimitiveSprite::GenerateTriangle(f32 w, f32 h, i32 flags) {
    f32 ox, oy;
    // Half extents go to ShapeOffset, so flag 0x1 moves the triangle right by half its width.
    ShapeOffset(w / 2, h / 2, flags, ox, oy);
    // Base corners at oy - h/2 and the apex at oy + h/2; for example w 4, h 2 and no flags give
    // (-2, -1), (0, 1), (2, -1).
    SetPoints({MakePoint(ox - w / 2, oy - h / 2), MakePoint(ox, oy + h / 2), MakePoint(ox + w / 2, oy - h / 2)}, 3);
}

void PrimitiveSprite::GenerateCircle(f32 radius, i32 count, i32 flags, f32 startAngle, bool reverse) {
    f32 ox, oy;
    // Round shapes pass the radius as both half extents, so a flag moves the centre by a whole
    // radius.
    ShapeOffset(radius, radius, flags, ox, oy);
    std::vector<Point> shape;
    shape.reserve(size_t(count));
    // An open rim of exactly count points under code 1; the 1 to kMaxSegments range is checked by
    // the script binding, not here.
    AddRim(shape, radius, count, ox, oy, startAngle, reverse, false);
    SetPoints(std::move(shape), 1);
}

void PrimitiveSprite::GenerateDisk(f32 radius, i32 count, i32 flags, f32 startAngle, bool reverse) {
    f32 ox, oy;
    ShapeOffset(radius, radius, flags, ox, oy);
    std::vector<Point> shape;
    shape.reserve(size_t(count) + 2);
    // The centre comes first, then a closed rim, so a disk has count + 2 points: count 8 gives 10.
    shape.push_back(MakePoint(ox, oy));
    AddRim(shape, radius, count, ox, oy, startAngle, reverse, true);
    // Code 5 is the one SetDrawCount refuses to draw with fewer than 3 points.
    SetPoints(std::move(shape), 5);
}

void PrimitiveSprite::GeneratePolygon(varrow_misc::Polygon2d& polygon, i32 flags) {
    // Bounds are refreshed first because the offset is taken from the polygon's width and height;
    // this changes the caller's polygon object.
    polygon.RefreshBoundingBox();
    const f32 bw = polygon.boundsMax.x - polygon.boundsMin.x, bh = polygon.boundsMax.y - polygon.boundsMin.y;
    f32 ox, oy;
    ShapeOffset(bw / 2, bh / 2, flags, ox, oy);
    std::vector<Point> shape;
    shape.reserve(polygon.vertices.size());
    // Vertices keep the polygon's order and are only shifted, not re-centred on the bounds: flag
    // 0x1 adds half the width to every x.
    for (const varrow_misc::PolygonVertex& v : polygon.vertices) shape.push_back(MakePoint(v.x + ox, v.y + oy));
    SetPoints(std::move(shape), 4);
}

void PrimitiveSprite::SetDrawCount(u32 n) {
    // Clamped to the point count: a 10-point disk given 20 draws 10.
    drawCount = n < points.size() ? n : u32(points.size());
    // For code 5 a count below 3 becomes 0, so Draw returns at once; a disk set to 2 draws
    // nothing.
    if (primitive == 5 && drawCount < 3) drawCount = 0;
}

// The pivot point of the shape lands on the position.
void PrimitiveSprite::ComputeTranslation() {
    // Translation is the position minus the rotated, scaled pivot. Example: angle 0, scale 1,
    // pivot (2, 3), position (10, 10) gives (8, 7), so the point (2, 3) maps to (10, 10).
    matrix[12] = matrix[0] * -pivot[0] + matrix[4] * -pivot[1] + position[0];
    matrix[13] = matrix[1] * -pivot[0] + matrix[5] * -pivot[1] + position[1];
    // Depth goes straight into z, neither scaled nor rotated.
    matrix[14] = depth;
    matrix[15] = 1.0f;
}

void PrimitiveSprite::UpdateMatrix() {
    // Nothing is recomputed unless the transform mark is set, as a group's SetAngle does.
    if (!(flags & kTransformChanged)) return;
    const f32 c = std::cos(angle), s = std::sin(angle);
    // The first two columns of the column-major matrix hold the rotated x and y axes, scaled by
    // scale[0] and scale[1].
    matrix[0] = scale[0] * c;
    matrix[1] = scale[0] * s;
    matrix[4] = -scale[1] * s;
    matrix[5] = scale[1] * c;
    // Translation must follow, because it reads entries 0, 1, 4 and 5 just written.
    ComputeTranslation();
    flags &= ~u32(kTransformChanged);
}

void PrimitiveSprite::SetDepth(f32 z) {
    // A depth change rebuilds only the translation, from whatever rotation part the matrix holds
    // now, and does not set the transform mark.
    depth = z;
    ComputeTranslation();
}

void PrimitiveSprite::Draw(BindableObject* bindable, u32 slot) {
    // The slot picks which of the info's colours tints the shape; slots above 1, a zero draw count
    // or no bindable draw nothing.
    if (drawCount == 0 || !bindable || slot > 1) return;
    UpdateMatrix();
    // The bindable is taken to be the BufferedVertexInfo this sprite draws with; the cast does not
    // check.
    const BufferedVertexInfo& info = *static_cast<BufferedVertexInfo*>(bindable);
    const f32* tint = info.colours[slot];
    // The tint is the info's colour times the sprite's own, channel by channel: info alpha 0.5 and
    // sprite alpha 0.5 give 0.25.
    const f32 c[4] = {tint[0] * colour[0], tint[1] * colour[1], tint[2] * colour[2], tint[3] * colour[3]};
    // A nearly transparent shape skips the whole draw, including the flush below.
    if (c[3] <= 0.01f) return;
    tyx::GlWrap* wrap = tyx::GetGlWrap();
    orm::GfxContext_c* ctx = orm::GetCurrentGfxContext();
    if (!wrap || !ctx) return;
    // Sprites of an info batched with this one are drawn first.
    if (SharedQuadBuffer* quads = GetSharedQuadBuffer()) quads->Flush();
    // The matrix (16 floats, 64 bytes) and the tint (4 floats, 16 bytes) go only to registers the
    // info has, and the buffer is unlocked before the draw.
    if (orm::ConstantBufferBinding_s* binding = ctx->LockVertexConstantBuffer(-1, -1)) {
        if (info.matrixRegister != BufferedVertexInfo::kAbsent) binding->WriteVariable(info.matrixRegister, matrix, 64);
        if (info.colourRegister != BufferedVertexInfo::kAbsent) binding->WriteVariable(info.colourRegister, c, 16);
        binding->Unlock(true);
    }
    // Draws the first drawCount points from index 0 with the shape's primitive code.
    vertexArray.Draw(*wrap, u32(primitive), 0, drawCount);
}

// --- groups --------------------------------------------------------------------

void GroupedSprite::SetColor(const f32 c[4]) {
    // Each member gets all four channels.
    for (auto& m : members) m->SetColor(c[0], c[1], c[2], c[3]);
}

void GroupedSprite::SetRGB(f32 r, f32 g, f32 b) {
    // Alpha is read from the first member only, so members with different alphas all end up with
    // the first one's.
    const f32 a = members.empty() ? 1.0f : members.front()->colour[3];
    for (auto& m : members) m->SetColor(r, g, b, a);
}

void GroupedSprite::SetAlpha(f32 alpha) {
    f32 rgb[3] = {1.0f, 1.0f, 1.0f};
    // The first member's r, g and b are copied as three floats from its colour; an empty group
    // keeps white, though it then has no member to set.
    if (!members.empty()) std::memcpy(rgb, members.front()->colour, sizeof rgb);
    for (auto& m : members) m->SetColor(rgb[0], rgb[1], rgb[2], alpha);
}

void GroupedSprite::SetFrame(f32 frame) {
    // Members that are not frame-animated drawables are left alone.
    for (auto& m : members)
        if (DrawableObject* animated = AsFrameAnimatedDrawable(m.Get()))
            static_cast<DrawableObjectHasFrame*>(animated)->frame = frame;
}

void GroupedSprite::SetAngle(f32 angle) {
    for (auto& m : members) {
        m->angle = angle;
        // Setting the mark makes a PrimitiveSprite member rebuild its matrix in its next Draw.
        m->MarkTransformChanged();
    }
}

// --- bindings --------------------------------------------------------------------

namespace {

// An int or float argument taken as the 32 bits of a float.
bool RawFloatArg(const gmBindArgs& args, int i, const char* name, f32& out) {
    const gmVariable v = args.Arg(i);
    // A value of any other type logs a message and returns false; the caller then returns
    // GM_EXCEPTION.
    if (!v.IsFloat() && !v.IsInt()) {
        args.Thread()->LogFormat("expecting param %d (%s) as float or int", i, name);
        return false;
    }
    out = RawFloat(v);
    return true;
}

// Opens every group method: declares args and self, and leaves with GM_EXCEPTION when the receiver
// is not a SpriteGroup.
#define GROUP_CALL(signature)                          \
    gmBindArgs args(thread, GM_BIND_SITE(signature));  \
    GroupedSprite* self = args.Self<GroupedSprite>();  \
    if (!self) return GM_EXCEPTION

int gmfNewSpriteGroup(gmThread* thread) {
    // The handle keeps the new group alive while it is pushed to the script.
    common::StrongHandle<GroupedSprite> group(new GroupedSprite());
    StrongWrapper<GroupedSprite>::Push(thread, group.Get());
    return GM_OK;
}

int gmfGroupAdd(gmThread* thread) {
    GROUP_CALL("Add( drawable )");
    DrawableObject* drawable = GetDrawableFromVariable(args.Arg(0));
    // An argument that is not a drawable fails with a message; duplicates are not checked, so a
    // drawable can be listed twice.
    if (!drawable) return args.Error("Expecting param %d (%s) as a drawable", 0, "drawable");
    self->Add(drawable);
    return GM_OK;
}

int gmfGroupClean(gmThread* thread) {
    GROUP_CALL("Clean()");
    self->Clean();
    return GM_OK;
}

int gmfGroupSetColor(gmThread* thread) {
    GROUP_CALL("SetColor( colour )");
    f32 c[4];
    // The colour must read as a vector4, or the call fails with a message.
    if (!gmGetVector4(args.Arg(0), c)) return args.Error("Expecting param %d (%s) as vector4", 0, "colour");
    self->SetColor(c);
    return GM_OK;
}

int gmfGroupSetRGB(gmThread* thread) {
    GROUP_CALL("SetRGB( vector )");
    f32 c[3];
    // Reads three components; args.Vector reports its own error.
    if (!args.Vector(0, "val", c[0], c[1], c[2])) return GM_EXCEPTION;
    self->SetRGB(c[0], c[1], c[2]);
    return GM_OK;
}

int gmfGroupSetAlpha(gmThread* thread) {
    GROUP_CALL("SetAlpha( val )");
    f32 a = 0;
    if (!RawFloatArg(args, 0, "val", a)) return GM_EXCEPTION;
    self->SetAlpha(a);
    return GM_OK;
}

int gmfGroupSetFrame(gmThread* thread) {
    GROUP_CALL("SetFrame( val )");
    f32 f = 0;
    if (!RawFloatArg(args, 0, "val", f)) return GM_EXCEPTION;
    self->SetFrame(f);
    return GM_OK;
}

int gmfGroupSetAngle(gmThread* thread) {
    GROUP_CALL("SetAngle( val )");
    f32 a = 0;
    if (!RawFloatArg(args, 0, "val", a)) return GM_EXCEPTION;
    self->SetAngle(a);
    return GM_OK;
}

#undef GROUP_CALL

// The same opening as GROUP_CALL, for PrimitiveSprite methods.
#define PRIMITIVE_CALL(signature)                          \
    gmBindArgs args(thread, GM_BIND_SITE(signature));      \
    PrimitiveSprite* self = args.Self<PrimitiveSprite>();  \
    if (!self) return GM_EXCEPTION

int gmfNewPrimitiveSprite(gmThread* thread) {
    gmBindArgs args(thread, GM_BIND_SITE("NewPrimitiveSprite( info, [spriteMng] )"));
    BufferedVertexInfo* info = nullptr;
    // The info must be a BufferedVertexInfo object; the second argument goes to FromVariable as it
    // is, with no error for other kinds.
    if (!args.Object(0, "info", info)) return GM_EXCEPTION;
    SpriteMng* manager = StrongWrapper<SpriteMng>::FromVariable(thread->GetMachine(), args.Arg(1));
    common::StrongHandle<PrimitiveSprite> sprite(new PrimitiveSprite(info, manager));
    StrongWrapper<PrimitiveSprite>::Push(thread, sprite.Get());
    return GM_OK;
}

// Shared by GenerateBox and GenerateTriangle; the size vector's z is read and ignored.
int Generate(gmThread* thread, bool box) {
    PRIMITIVE_CALL(box ? "GenerateBox( size, flags )" : "GenerateTriangle( size, flags )");
    f32 w = 0, h = 0, z = 0;
    i32 flags = 0;
    // Both reads must succeed before any geometry changes.
    if (!args.Vector(0, "size", w, h, z) || !args.Int(1, "flags", flags)) return GM_EXCEPTION;
    if (box) self->GenerateBox(w, h, flags);
    else self->GenerateTriangle(w, h, flags);
    return GM_OK;
}
int gmfGenerateBox(gmThread* thread) { return Generate(thread, true); }
int gmfGenerateTriangle(gmThread* thread) { return Generate(thread, false); }

// radius, count, flags[, start angle (a float)][, reverse (an int)]
int GenerateRound(gmThread* thread, bool disk) {
    PRIMITIVE_CALL(disk ? "GenerateDisk( radius, count, flags, [start], [reverse] )"
                        : "GenerateCircle( radius, count, flags, [start], [reverse] )");
    f32 radius = 0;
    i32 count = 0, flags = 0;
    if (!RawFloatArg(args, 0, "radius", radius) || !args.Int(1, "count", count) || !args.Int(2, "flags", flags))
        return GM_EXCEPTION;
    // The count is range-checked before the shape reserves room for it, so a negative or huge
    // count never reaches reserve.
    if (count < 1 || count > PrimitiveSprite::kMaxSegments)
        return args.Error("count %d outside 1 to %d", count, PrimitiveSprite::kMaxSegments);
    // The optional start counts only when it is a float; an int or a missing value gives 0.
    const f32 start = args.Arg(3).IsFloat() ? args.Arg(3).m_float : 0.0f;
    // Reverse only for a non-zero int; a float such as 1.0 leaves the rim counter-clockwise.
    const bool reverse = args.Arg(4).IsInt() && args.Arg(4).m_int != 0;
    if (disk) self->GenerateDisk(radius, count, flags, start, reverse);
    else self->GenerateCircle(radius, count, flags, start, reverse);
    return GM_OK;
}
int gmfGenerateCircle(gmThread* thread) { return GenerateRound(thread, false); }
int gmfGenerateDisk(gmThread* thread) { return GenerateRound(thread, true); }

int gmfGeneratePolygon(gmThread* thread) {
    PRIMITIVE_CALL("GeneratePolygon( polygon, flags )");
    varrow_misc::Polygon2d* polygon = nullptr;
    i32 flags = 0;
    if (!args.Object(0, "polygon", polygon) || !args.Int(1, "flags", flags)) return GM_EXCEPTION;
    // The polygon's bounding box is refreshed in place, so the script's polygon object changes
    // too.
    self->GeneratePolygon(*polygon, flags);
    return GM_OK;
}

int gmfSetDrawCount(gmThread* thread) {
    PRIMITIVE_CALL("SetDrawCount( n )");
    i32 n = 0;
    if (!args.Int(0, "n", n)) return GM_EXCEPTION;
    // Negative counts become 0 before the unsigned conversion, so -1 hides the shape instead of
    // wrapping to a huge count.
    self->SetDrawCount(n < 0 ? 0u : u32(n));
    return GM_OK;
}

#undef PRIMITIVE_CALL

// Methods a SpriteGroup exposes to scripts.
const gmBindingRecord kGroupRecords[] = {
    GM_BIND_METHOD_RECORD("Add", gmfGroupAdd),           GM_BIND_METHOD_RECORD("Clean", gmfGroupClean),
    GM_BIND_METHOD_RECORD("SetColor", gmfGroupSetColor), GM_BIND_METHOD_RECORD("SetRGB", gmfGroupSetRGB),
    GM_BIND_METHOD_RECORD("SetAlpha", gmfGroupSetAlpha), GM_BIND_METHOD_RECORD("SetFrame", gmfGroupSetFrame),
    GM_BIND_METHOD_RECORD("SetAngle", gmfGroupSetAngle),
};

// Shape methods; RegisterPrimitiveSpriteBindings appends them after the shared drawable methods.
const gmBindingRecord kPrimitiveRecords[] = {
    GM_BIND_METHOD_RECORD("GenerateBox", gmfGenerateBox),
    GM_BIND_METHOD_RECORD("GenerateTriangle", gmfGenerateTriangle),
    GM_BIND_METHOD_RECORD("GenerateCircle", gmfGenerateCircle),
    GM_BIND_METHOD_RECORD("GenerateDisk", gmfGenerateDisk),
    GM_BIND_METHOD_RECORD("GeneratePolygon", gmfGeneratePolygon),
    GM_BIND_METHOD_RECORD("SetDrawCount", gmfSetDrawCount),
};

// Reference page for SpriteGroup; the rows below describe each method.
GM_DOC_TYPE_PAGE("SpriteGroup", "sprites",
                 "A list of drawables that are recoloured, rotated or animated together with one call.",
                 "Made by `K.NewSpriteGroup()`; members are added with `Add` and let go with `Clean`; it goes when "
                 "the last value holding it is collected.",
                 "sprites.md");

// Spliced into the argument text of the methods that read through RawFloatArg.
#define RAW_FLOAT "float or int -- an int counts as its value"

const gmDocRow kSpriteGroupDocs[] = {
    {"Add", "drawable: any -- a sprite, text or other drawable", "nothing",
     "Adds the drawable to the group (it may be added twice). A value that is not a drawable is an error and the "
     "call fails."},
    {"Clean", "", "nothing", "Lets go of every member."},
    {"SetColor", "colour: vector4 -- 0-1 colour (r, g, b, a)", "nothing",
     "Gives every member the colour. A value of another kind is an error and the call fails."},
    {"SetRGB", "val: vector -- 0-1 colour (r, g, b)", "nothing",
     "Gives every member the colour with the first member's alpha. A value of another kind is an error and the "
     "call fails."},
    {"SetAlpha", "val: " RAW_FLOAT " (0-1 alpha)", "nothing",
     "Gives every member the alpha with the first member's r, g and b (white for an empty group). A value of "
     "another kind is an error and the call fails."},
    {"SetFrame", "val: " RAW_FLOAT " (frame number)", "nothing",
     "Sets the frame of every member that has frames. A value of another kind is an error and the call fails."},
    {"SetAngle", "val: " RAW_FLOAT " (radians, anticlockwise)", "nothing",
     "Sets every member's rotation. A value of another kind is an error and the call fails."},
};
GM_DOC_TYPE("SpriteGroup", kSpriteGroupDocs);

// Argument text shared by GenerateCircle and GenerateDisk, which parse the same arguments in
// GenerateRound.
#define ROUND_SHAPE_ARGS                                                                                      \
    "radius: " RAW_FLOAT " (units of the sprite's position); count: int -- rim points, 1 to 65536; "             \
    "flags: int -- 0x1 shifts the centre right by the radius, 0x4 left, 0x8 down, 0x10 up; "            \
    "start: float = 0 -- radians of the first rim point (an int is ignored); "                                \
    "reverse: int = 0 -- non-zero goes clockwise"

const gmDocRow kPrimitiveSpriteDocs[] = {
    {"GenerateBox",
     "size: vector -- (width, height) in units of the sprite's position; flags: int -- 0x2 centres x, 0x4 puts "
     "the box left of the position, 0x20 centres y, 0x8 puts it below, 0 puts a corner at the position",
     "nothing", "Makes the shape a filled box. A value of another kind is an error and the call fails."},
    {"GenerateTriangle",
     "size: vector -- (width, height) in units of the sprite's position; flags: int -- 0x1 shifts it right by half "
     "the width, 0x4 left, 0x8 down by half the height, 0x10 up",
     "nothing",
     "Makes the shape a filled triangle, apex up, centred on the position unless shifted. A value of another kind "
     "is an error and the call fails."},
    {"GenerateCircle", ROUND_SHAPE_ARGS, "nothing",
     "Makes the shape a circle outline drawn as line segments between pairs of rim points. A count outside its "
     "range or a value of another kind is an error and the call fails."},
    {"GenerateDisk", ROUND_SHAPE_ARGS, "nothing",
     "Makes the shape a filled disk. A count outside its range or a value of another kind is an error and the call "
     "fails."},
    {"GeneratePolygon",
     "polygon: Polygon2d -- its points in units of the sprite's position; flags: int -- 0x1 shifts it right by half "
     "its width, 0x4 left, 0x8 down by half its height, 0x10 up",
     "nothing", "Makes the shape the polygon, filled. A value of another kind is an error and the call fails."},
    {"SetDrawCount", "n: int -- points to draw", "nothing",
     "Draws only the first n points of the shape (all of them when n is larger; a disk of fewer than 3 draws "
     "nothing). A value of another kind is an error and the call fails."},
};
GM_DOC_TYPE("PrimitiveSprite", kPrimitiveSpriteDocs);

GM_DOC_TYPE_PAGE("PrimitiveSprite", "sprites",
                 "An untextured vector shape (box, triangle, circle outline, disk or polygon) drawn by a sprite "
                 "manager with its buffered-vertex info's programs and tint.",
                 "Made by `K.NewPrimitiveSprite( info, mng )`, then given a shape by a `Generate...` method; "
                 "`Release` takes it out of its manager, and it goes when the last value holding it is collected.",
                 "sprites.md");

// Rows for the K table, matching gmfNewSpriteGroup and gmfNewPrimitiveSprite.
const gmDocRow kSpriteGroupFunctionDocs[] = {
    {"NewSpriteGroup", "...: any (ignored)", "SpriteGroup -- empty", "Makes an empty sprite group."},
    {"NewPrimitiveSprite",
     "info: BufferedVertexInfo -- the info that sets how it is drawn; spriteMng: SpriteMng or any = null -- the manager that draws it, anything else "
     "leaves it undrawn",
     "PrimitiveSprite",
     "Makes a primitive sprite with no shape (it draws nothing until one is generated), at (0, 0) with group 0. "
     "A first argument that is not a buffered-vertex info is an error and the call fails."},
};
GM_DOC_TABLE("K", kSpriteGroupFunctionDocs);

}  // namespace

void RegisterSpriteGroupBindings(gmMachine* machine) {
    // Static, so the class record outlives this call; the record count is taken from the array
    // size.
    static const gmBindingClass kClass = {"SpriteGroup", "K", kGroupRecords,
                                          int(sizeof kGroupRecords / sizeof kGroupRecords[0])};
    StrongWrapper<GroupedSprite>::Register(machine, kClass, &gmfNewSpriteGroup);
}

void RegisterPrimitiveSpriteBindings(gmMachine* machine) {
    // Built once on first registration, the listed shared drawable methods first and then the
    // shape methods; static so that records.data() stays valid for kClass.
    static const std::vector<gmBindingRecord> records = [] {
        std::vector<gmBindingRecord> r = DrawableRecords(
            {"Release", "SetPos", "SetPriority", "SetScale", "SetAngle", "SetVisible", "SetGroup", "SetColor",
             "SetRGB", "SetAlpha", "SetPivot", "GetPos", "GetPriority", "GetScale", "GetAngle", "GetVisible",
             "GetColor", "GetRGB", "GetAlpha", "GetPivot"});
        r.insert(r.end(), std::begin(kPrimitiveRecords), std::end(kPrimitiveRecords));
        return r;
    }();
    static const gmBindingClass kClass = {"PrimitiveSprite", "K", records.data(), int(records.size())};
    // The returned type id is kept for GetScriptTypeId and passed to AddDrawableScriptType.
    g_primitiveSpriteType = StrongWrapper<PrimitiveSprite>::Register(machine, kClass, &gmfNewPrimitiveSprite);
    AddDrawableScriptType<PrimitiveSprite>(g_primitiveSpriteType);
}

}  // namespace plexa2d
