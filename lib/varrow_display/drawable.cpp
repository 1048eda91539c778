/*
 * Provides the base that the sprite manager draws. Bindable objects hold a shader pair and preset
 * blend, mask and depth modes, which they turn into render state. Drawables carry position, scale,
 * pivot, angle, depth and colour; their setters flag transform changes and queue the drawable on
 * its manager's moved list. A registry maps script type ids to converters between script user
 * objects and drawables. Each drawable type must add itself with AddDrawableScriptType before the
 * shared script methods can find their receiver, and it then takes its share of those methods from
 * one table by name through DrawableRecords.
 */
#include "lib/varrow_display/drawable.h"

#include <cmath>
#include <cstring>
#include <unordered_map>

#include "engine/core/fnv.h"
#include "engine/gfx/gfx_context.h"
#include "lib/tyx/glwrap.h"
#include "lib/varrow_display/preset_render_states.h"
#include "lib/varrow_display/sprite_mng.h"
#include "script/gmDoc.h"
#include "script/gmThread.h"
#include "script/gmVector4.h"

namespace plexa2d {

// --- bindable objects -------------------------------------------------------------

SimpleBindableObject::~SimpleBindableObject() {
    // Clearing the cached program together with the shaders leaves no program pointer built from
    // shaders that are gone.
    fragmentShader.Release();
    vertexShader.Release();
    shaderProgram = nullptr;
}

// Clears the cached program on every call, even when the same shader is set again; only the
// assignment itself is skipped for an unchanged shader.
void SimpleBindableObject::SetVertexShader(cg_internal::VertexProgram* shader) {
    if (vertexShader.Get() != shader) vertexShader = shader;
    shaderProgram = nullptr;
}

void SimpleBindableObject::SetFragmentShader(cg_internal::FragmentProgram* shader) {
    if (fragmentShader.Get() != shader) fragmentShader = shader;
    shaderProgram = nullptr;
}

void SimpleBindableObject::ApplyRenderState() {
    tyx::GlWrap* wrap = tyx::GetGlWrap();
    // The setters keep the modes within their tables; a mode still unset
    // (only the stand-in for "nothing bound" has one) selects nothing.
    if (!wrap || blendMode < 0 || maskMode < 0 || depthMode < 0) return;
    // The blend presets hold three mask variants for each blend mode, so blend mode 2 with mask
    // mode 1 selects preset 2 * 3 + 1 = 7.
    wrap->UseBlendStateObject(GetPresetBlendState(blendMode * 3 + maskMode));
    wrap->UseDepthStencilStateObject(GetPresetDepthStencilState(depthMode));
    // Without a depth test a drawable's depth decides nothing but whether it
    // lies inside the clip volume, and the manager's automatic depths (0, -1,
    // -2, ...) leave a screen space of near -1 and far 1 from the third
    // drawable on: such draws clamp depth instead of clipping by it. The
    // manager's pass turns clipping back on when it ends.
    const u8 depthClip = depthMode != 0 ? 1 : 0;
    // The raster description is edited only when the flag actually differs, so an unchanged
    // setting is left untouched.
    if (wrap->GetRasterDesc().depthClip != depthClip) wrap->EditRasterDesc().depthClip = depthClip;
}

// --- drawables -----------------------------------------------------------------------

DrawableObject::DrawableObject(SpriteMng* m, BindableObject* info) : manager(m) {
    infos[0] = info;
    if (m) m->Add(this);
}

// Leaves the manager while the reference is still held, then clears the infos before zeroing their
// count, since SetInfos only writes slots below infoCount.
DrawableObject::~DrawableObject() {
    if (manager) manager->Remove(this);
    SetInfos(nullptr);
    infoCount = 0;
    manager.Release();
}

void DrawableObject::SetColor(f32 r, f32 g, f32 b, f32 a) {
    colour[0] = r;
    colour[1] = g;
    colour[2] = b;
    colour[3] = a;
}

// The base drawable passes every cull test, and GetBounds reports an all-zero box.
bool DrawableObject::CullTest(const f32*, const f32*) { return true; }

void DrawableObject::GetBounds(f32 out[4]) const { out[0] = out[1] = out[2] = out[3] = 0.0f; }

// Unlike the destructor, this keeps the manager pointer. Later calls to SetVisible, SetPriority
// and MarkTransformChanged therefore still notify that manager after the drawable has left its
// lists.
void DrawableObject::DetachFromManager() {
    if (manager) manager->Remove(this);
    SetInfos(nullptr);
    infoCount = 0;
    gridCells = 0xFFFFFFFFu;
}

// Returning early on no change means the manager hears only about real visibility changes.
void DrawableObject::SetVisible(bool on) {
    if (IsVisible() == on) return;
    flags = on ? flags | kVisible : flags & ~u32(kVisible);
    if (manager) manager->OnVisibilityChanged(this, on);
}

// Priority is the manager's first sort key, so a change marks the whole manager dirty instead of
// moving this drawable alone.
void DrawableObject::SetPriority(u32 p) {
    if (priority == p) return;
    priority = p;
    if (manager) manager->flags |= SpriteMng::kDirty;
}

// Writes only slots already in use, and at most two. With infoCount 0 it writes nothing.
void DrawableObject::SetInfos(BindableObject* info) {
    for (u32 i = 0; i < infoCount && i < 2; ++i) infos[i] = info;
}

// Queues the drawable on the moved list at most once. This happens only when it uses the grid, is
// not already queued and the manager does frustum checks; further moves append nothing while
// kInMovedList stays set.
void DrawableObject::MarkTransformChanged() {
    flags |= kTransformChanged;
    if ((flags & (kUsesGrid | kInMovedList)) == kUsesGrid && manager && (manager->flags & SpriteMng::kFrustumCheck)) {
        flags |= kInMovedList;
        manager->AppendMoved(this);
    }
}

void DrawableObject::ComputeGridCells() {
    f32 bounds[4];
    GetBounds(bounds);
    gridCells = GridCellsOfBounds(bounds);
}

// Builds a 4x4 matrix that scales, rotates by the angle, and translates so that the pivot lands on
// the position, with the depth as the z translation in elements 12 to 14. The pivot passes through
// scale and rotation. For example, scale (2, 2), angle 0, pivot (1, 1) and position (10, 10) give
// a translation of (2 * -1 + 10, 2 * -1 + 10) = (8, 8).
void ComputeModelMatrix(const DrawableObject& d, f32 out[16]) {
    // Sine and cosine are computed in double, and each product is rounded to float once.
    const f64 c = std::cos(f64(d.angle)), s = std::sin(f64(d.angle));
    const f32 c0[2] = {f32(f64(d.scale[0]) * c), f32(f64(d.scale[0]) * s)};
    const f32 c1[2] = {f32(-f64(d.scale[1]) * s), f32(f64(d.scale[1]) * c)};
    const f32 m[16] = {c0[0], c0[1], 0, 0, c1[0], c1[1], 0, 0, 0, 0, 1, 0,
                       c0[0] * -d.pivot[0] + c1[0] * -d.pivot[1] + d.position[0],
                       c0[1] * -d.pivot[0] + c1[1] * -d.pivot[1] + d.position[1], d.depth, 1};
    std::memcpy(out, m, sizeof m);
}

// --- per-drawable shader vectors --------------------------------------------------------

namespace {
// The name ids of "_Vec0", "_Vec1" and "_Vec2".
constexpr u32 kVecNameIds[3] = {0x75470762u, 0x75470763u, 0x75470760u};
static_assert(Fnv1HashString("_Vec0") == kVecNameIds[0] && Fnv1HashString("_Vec1") == kVecNameIds[1] &&
              Fnv1HashString("_Vec2") == kVecNameIds[2]);
}  // namespace

// Searches the first vertex constant buffer layout of the program for the three names. Any of
// these gives 255: a null program, no vertex bindings, a name that is not found, or an index above
// 254. UploadVertVecs reads 255 as "skip this vector".
void FindVecRegisters(orm::ShaderProgram_c* program, u8 out[3]) {
    const orm::ConstantBufferLayout_s* layout = nullptr;
    if (program && !program->GetVertexBindings().empty()) layout = program->GetVertexBindings()[0].layout;
    for (int i = 0; i < 3; ++i) {
        const int index = layout ? layout->FindVariableByHash(kVecNameIds[i]) : -1;
        out[i] = index < 0 || index > 254 ? 255 : u8(index);
    }
}

void UploadVertVecs(const u8 registers[3], const f32 vectors[3][4]) {
    // Flushes the shared quad buffer before the constants change, so quads already batched are
    // drawn with the vectors that were current when they were queued.
    if (SharedQuadBuffer* quads = GetSharedQuadBuffer()) quads->Flush();
    orm::GfxContext_c* ctx = orm::GetCurrentGfxContext();
    orm::ConstantBufferBinding_s* binding = ctx ? ctx->LockVertexConstantBuffer(-1, -1) : nullptr;
    if (!binding) return;
    for (int i = 0; i < 3; ++i)
        if (registers[i] != 255) binding->WriteVariable(registers[i], vectors[i], 16);
    binding->Unlock(true);
}

// --- drawable script types -----------------------------------------------------------

namespace {

// Holds the converters for one script type. fromNative turns a user object's native pointer into a
// drawable. toNative goes the other way and may be null, in which case the drawable pointer itself
// is stored.
struct DrawableType {
    DrawableFromNative fromNative;
    NativeFromDrawable toNative;
};

// A function-local static exists before its first use, so registrations made during other static
// initialisation still find the map.
std::unordered_map<i32, DrawableType>& DrawableTypes() {
    static std::unordered_map<i32, DrawableType> types;
    return types;
}
// Holds up to two script type ids whose drawables carry a frame; 0 marks an empty slot.
i32 g_frameAnimatedTypes[2] = {0, 0};
i32 g_vaFontType = 0;

}  // namespace

// Registering the same id again replaces its converters.
void AddDrawableScriptType(i32 typeId, DrawableFromNative convert, NativeFromDrawable toNative) {
    DrawableTypes()[typeId] = {convert, toNative};
}

// Takes the first empty slot, or stops at the slot that already holds the id. Once both slots hold
// other ids, the call has no effect.
void SetFrameAnimatedScriptType(i32 typeId) {
    for (i32& t : g_frameAnimatedTypes)
        if (t == 0 || t == typeId) {
            t = typeId;
            return;
        }
}

void SetVaFontScriptType(i32 typeId) { g_vaFontType = typeId; }

// Returns null for an unregistered type and for a user object without a native pointer.
DrawableObject* GetDrawableFromVariable(const gmVariable& value) {
    const auto it = DrawableTypes().find(value.m_type);
    if (it == DrawableTypes().end() || !value.m_user || !value.m_user->m_user) return nullptr;
    return it->second.fromNative(value.m_user->m_user);
}

// Wraps the drawable in a new user object of its own script type and takes one reference for the
// script value. Type 0 or an unregistered type gives a null variable, and no reference is taken.
gmVariable DrawableToVariable(gmMachine* machine, DrawableObject* d) {
    if (!d) return gmVariable();
    const i32 type = d->GetScriptTypeId();
    const auto it = DrawableTypes().find(type);
    if (type == 0 || it == DrawableTypes().end()) return gmVariable();
    void* native = it->second.toNative ? it->second.toNative(d) : static_cast<void*>(d);
    d->AddRef();
    gmUserObject* u = machine->NewUserObject(native, type);
    return gmVariable::Object(type, reinterpret_cast<gmObject*>(u));
}

// Only values of a frame-animated type are converted; other drawables give null.
DrawableObject* GetFrameAnimatedDrawable(const gmVariable& value) {
    for (i32 t : g_frameAnimatedTypes)
        if (t != 0 && value.m_type == t) return GetDrawableFromVariable(value);
    return nullptr;
}

DrawableObject* AsFrameAnimatedDrawable(DrawableObject* d) {
    if (!d) return nullptr;
    for (i32 t : g_frameAnimatedTypes)
        if (t != 0 && d->GetScriptTypeId() == t) return d;
    return nullptr;
}

DrawableObject* AsVaFont(DrawableObject* d) {
    return d && g_vaFontType != 0 && d->GetScriptTypeId() == g_vaFontType ? d : nullptr;
}

// The converter is chosen by the type of the thread's this, which must match the native pointer
// that args returns.
DrawableObject* SelfDrawable(const gmBindArgs& args) {
    void* native = args.SelfNative();
    if (!native) return nullptr;
    const auto it = DrawableTypes().find(args.Thread()->GetThis().m_type);
    return it == DrawableTypes().end() ? nullptr : it->second.fromNative(native);
}

// --- the shared drawable script functions ----------------------------------------------

namespace {

// Declares args and self for the method body, and returns an exception when the receiver is not a
// registered drawable.
#define DRAWABLE_CALL(signature)                    \
    gmBindArgs args(thread, GM_BIND_SITE(signature)); \
    DrawableObject* self = SelfDrawable(args);      \
    if (!self) return GM_EXCEPTION

// Vectors are read as vector3 or vector4 (x and y used).
bool XY(const gmBindArgs& args, int i, f32 out[2]) {
    f32 z = 0;
    return args.Vector(i, "val", out[0], out[1], z);
}

int gmfRelease(gmThread* thread) {
    DRAWABLE_CALL("Release()");
    // Only detaches the drawable. The native object stays alive while the script value holds the
    // reference taken in DrawableToVariable.
    self->DetachFromManager();
    return GM_OK;
}

int gmfSetPos(gmThread* thread) {
    DRAWABLE_CALL("SetPos( vector )");
    if (!XY(args, 0, self->position)) return GM_EXCEPTION;
    // Every transform setter ends with MarkTransformChanged, so the drawable is flagged and, if it
    // uses the grid, queued as moved.
    self->MarkTransformChanged();
    return GM_OK;
}
int gmfGetPos(gmThread* thread) {
    DRAWABLE_CALL("GetPos()");
    thread->PushVector3(self->position[0], self->position[1], 0.0f);
    return GM_OK;
}

int gmfSetDepth(gmThread* thread) {
    DRAWABLE_CALL("SetDepth( val )");
    f32 z = 0;
    if (!args.FloatOrInt(0, "val", z)) return GM_EXCEPTION;
    // Setting the current depth again is not reported as a transform change.
    if (z != self->depth) {
        self->depth = z;
        self->MarkTransformChanged();
    }
    return GM_OK;
}
int gmfGetDepth(gmThread* thread) {
    DRAWABLE_CALL("GetDepth()");
    thread->PushFloat(self->depth);
    return GM_OK;
}

int gmfSetAngle(gmThread* thread) {
    DRAWABLE_CALL("SetAngle( val )");
    if (!args.FloatOrInt(0, "val", self->angle)) return GM_EXCEPTION;
    self->MarkTransformChanged();
    return GM_OK;
}
int gmfGetAngle(gmThread* thread) {
    DRAWABLE_CALL("GetAngle()");
    thread->PushFloat(self->angle);
    return GM_OK;
}

int gmfSetScale(gmThread* thread) {
    DRAWABLE_CALL("SetScale( vector )");
    if (!XY(args, 0, self->scale)) return GM_EXCEPTION;
    self->MarkTransformChanged();
    return GM_OK;
}
int gmfGetScale(gmThread* thread) {
    DRAWABLE_CALL("GetScale()");
    thread->PushVector3(self->scale[0], self->scale[1], 0.0f);
    return GM_OK;
}

int gmfSetPivot(gmThread* thread) {
    DRAWABLE_CALL("SetPivot( vector )");
    if (!XY(args, 0, self->pivot)) return GM_EXCEPTION;
    self->MarkTransformChanged();
    return GM_OK;
}
int gmfGetPivot(gmThread* thread) {
    DRAWABLE_CALL("GetPivot()");
    thread->PushVector3(self->pivot[0], self->pivot[1], 0.0f);
    return GM_OK;
}

int gmfSetColor(gmThread* thread) {
    DRAWABLE_CALL("SetColor( vector4 )");
    f32 c[4];
    if (!gmGetVector4(args.Arg(0), c)) return args.Error("Expecting param %d (%s) as vector4", 0, "val");
    self->SetColor(c[0], c[1], c[2], c[3]);
    return GM_OK;
}
int gmfGetColor(gmThread* thread) {
    DRAWABLE_CALL("GetColor()");
    PushVector4(thread, self->colour);
    return GM_OK;
}

int gmfSetRGB(gmThread* thread) {
    DRAWABLE_CALL("SetRGB( vector )");
    f32 c[3];
    if (!args.Vector(0, "val", c[0], c[1], c[2])) return GM_EXCEPTION;
    self->SetColor(c[0], c[1], c[2], self->colour[3]);
    return GM_OK;
}
int gmfGetRGB(gmThread* thread) {
    DRAWABLE_CALL("GetRGB()");
    thread->PushVector3(self->colour[0], self->colour[1], self->colour[2]);
    return GM_OK;
}

int gmfSetAlpha(gmThread* thread) {
    DRAWABLE_CALL("SetAlpha( val )");
    // Alpha changes no flag because colour is not part of the transform.
    if (!args.FloatOrInt(0, "val", self->colour[3])) return GM_EXCEPTION;
    return GM_OK;
}
int gmfGetAlpha(gmThread* thread) {
    DRAWABLE_CALL("GetAlpha()");
    thread->PushFloat(self->colour[3]);
    return GM_OK;
}

int gmfSetPriority(gmThread* thread) {
    DRAWABLE_CALL("SetPriority( val )");
    i32 p = 0;
    if (!args.Int(0, "val", p)) return GM_EXCEPTION;
    // Negative ints are stored as large unsigned values. For example, -1 becomes 4294967295, and
    // GetPriority turns it back into -1.
    self->SetPriority(u32(p));
    return GM_OK;
}
int gmfGetPriority(gmThread* thread) {
    DRAWABLE_CALL("GetPriority()");
    thread->PushInt(i32(self->priority));
    return GM_OK;
}

int gmfSetVisible(gmThread* thread) {
    DRAWABLE_CALL("SetVisible( val )");
    i32 v = 0;
    if (!args.Int(0, "val", v)) return GM_EXCEPTION;
    self->SetVisible(v != 0);
    return GM_OK;
}
int gmfGetVisible(gmThread* thread) {
    DRAWABLE_CALL("GetVisible()");
    thread->PushInt(self->IsVisible() ? 1 : 0);
    return GM_OK;
}

int gmfSetGroup(gmThread* thread) {
    DRAWABLE_CALL("SetGroup( val )");
    i32 g = 0;
    if (!args.Int(0, "val", g)) return GM_EXCEPTION;
    self->SetGroup(u32(g));
    return GM_OK;
}

int gmfIsInsideScreen(gmThread* thread) {
    DRAWABLE_CALL("IsInsideScreen()");
    thread->PushInt((self->flags & DrawableObject::kInView) ? 1 : 0);
    return GM_OK;
}

int gmfGetFrame(gmThread* thread) {
    DRAWABLE_CALL("GetFrame()");
    DrawableObject* animated = AsFrameAnimatedDrawable(self);
    // The cast relies on every type given to SetFrameAnimatedScriptType deriving from
    // DrawableObjectHasFrame. Drawables of other types report frame 0.
    thread->PushFloat(animated ? static_cast<DrawableObjectHasFrame*>(animated)->frame : 0.0f);
    return GM_OK;
}

// Each argument is applied as soon as it is checked, so a bad later argument leaves the earlier
// ones already set.
int gmfSetParams(gmThread* thread) {
    gmBindArgs args(thread, GM_BIND_SITE("SetParams( pos, angle, scale, color, frame )"));
    DrawableObject* self = SelfDrawable(args);
    if (!self) return GM_EXCEPTION;
    f32 z = 0;
    if (!args.Arg(0).IsNull()) {
        if (!args.Vector(0, "pos", self->position[0], self->position[1], z)) return GM_EXCEPTION;
        self->MarkTransformChanged();
    }
    if (!args.Arg(1).IsNull()) {
        // The angle is not type-checked. A float or int is used as its value, and any other kind
        // goes through RawFloat's bit reading.
        self->angle = RawFloat(args.Arg(1));
        self->MarkTransformChanged();
    }
    if (!args.Arg(2).IsNull()) {
        if (!args.Vector(2, "scale", self->scale[0], self->scale[1], z)) return GM_EXCEPTION;
        self->MarkTransformChanged();
    }
    if (!args.Arg(3).IsNull()) {
        f32 c[4];
        if (!gmGetVector4(args.Arg(3), c)) return args.Error("Expecting param %d (%s) as vector4", 3, "color");
        self->SetColor(c[0], c[1], c[2], c[3]);
    }
    if (!args.Arg(4).IsNull()) {
        f32 frame = 0;
        if (!args.FloatOrInt(4, "frame", frame)) return GM_EXCEPTION;
        if (DrawableObject* animated = AsFrameAnimatedDrawable(self))
            static_cast<DrawableObjectHasFrame*>(animated)->frame = frame;
    }
    return GM_OK;
}

#undef DRAWABLE_CALL

// DrawableRecords selects rows from this table by script name, so each type binds only the methods
// it lists.
const gmBindingRecord kDrawableRecords[] = {
    GM_BIND_METHOD_RECORD("Release", gmfRelease),         GM_BIND_METHOD_RECORD("IsInsideScreen", gmfIsInsideScreen),
    GM_BIND_METHOD_RECORD("SetColor", gmfSetColor),       GM_BIND_METHOD_RECORD("SetRGB", gmfSetRGB),
    GM_BIND_METHOD_RECORD("SetAlpha", gmfSetAlpha),       GM_BIND_METHOD_RECORD("SetPos", gmfSetPos),
    GM_BIND_METHOD_RECORD("SetDepth", gmfSetDepth),       GM_BIND_METHOD_RECORD("SetPriority", gmfSetPriority),
    GM_BIND_METHOD_RECORD("SetScale", gmfSetScale),       GM_BIND_METHOD_RECORD("SetPivot", gmfSetPivot),
    GM_BIND_METHOD_RECORD("SetAngle", gmfSetAngle),       GM_BIND_METHOD_RECORD("SetVisible", gmfSetVisible),
    GM_BIND_METHOD_RECORD("SetGroup", gmfSetGroup),       GM_BIND_METHOD_RECORD("GetColor", gmfGetColor),
    GM_BIND_METHOD_RECORD("GetRGB", gmfGetRGB),           GM_BIND_METHOD_RECORD("GetAlpha", gmfGetAlpha),
    GM_BIND_METHOD_RECORD("GetPos", gmfGetPos),           GM_BIND_METHOD_RECORD("GetDepth", gmfGetDepth),
    GM_BIND_METHOD_RECORD("GetPriority", gmfGetPriority), GM_BIND_METHOD_RECORD("GetScale", gmfGetScale),
    GM_BIND_METHOD_RECORD("GetPivot", gmfGetPivot),       GM_BIND_METHOD_RECORD("GetAngle", gmfGetAngle),
    GM_BIND_METHOD_RECORD("GetFrame", gmfGetFrame),       GM_BIND_METHOD_RECORD("GetVisible", gmfGetVisible),
    GM_BIND_METHOD_RECORD("SetParams", gmfSetParams),
};

#define DRAWABLE_NUMBER_REFUSED " A value of another kind is an error and the call fails."

// Every drawable type binds these.
const gmDocRow kDrawableDocs[] = {
    {"Release", "", "nothing",
     "Takes the drawable out of its sprite manager for good: it is no longer drawn, though the value stays "
     "usable."},
    {"SetPos", "val: vector -- (x, y) in the manager's space (window pixels, y down, unless a view is pushed)",
     "nothing", "Moves the drawable." DRAWABLE_NUMBER_REFUSED},
    {"GetPos", "", "vector -- (x, y, 0) in the manager's space", "The drawable's position."},
    {"SetScale", "val: vector -- (x, y) factors, 1 the natural size", "nothing",
     "Scales the drawable; a negative factor mirrors it." DRAWABLE_NUMBER_REFUSED},
    {"GetScale", "", "vector -- (x, y, 0) factors", "The drawable's scale."},
    {"SetColor", "val: vector4 -- 0-1 colour (r, g, b, a) multiplied with its pixels", "nothing",
     "Tints the drawable and sets its opacity." DRAWABLE_NUMBER_REFUSED},
    {"GetColor", "", "vector4 -- 0-1 colour (r, g, b, a)", "The drawable's tint and opacity."},
    {"SetRGB", "val: vector -- 0-1 colour (r, g, b)", "nothing",
     "Tints the drawable, keeping its alpha." DRAWABLE_NUMBER_REFUSED},
    {"GetRGB", "", "vector -- 0-1 colour (r, g, b)", "The drawable's tint."},
    {"SetAlpha", "val: float or int -- 0-1 opacity", "nothing", "Sets the drawable's opacity." DRAWABLE_NUMBER_REFUSED},
    {"GetAlpha", "", "float -- 0-1 opacity", "The drawable's opacity."},
    {"SetPriority", "val: int -- higher draws later (on top)", "nothing",
     "Sets the manager's first sort key; equal priorities draw in the order the drawables were made."
     DRAWABLE_NUMBER_REFUSED},
    {"GetPriority", "", "int", "The drawable's draw priority (0 when new)."},
    {"SetVisible", "val: int -- non-zero shows, 0 hides", "nothing",
     "Shows or hides the drawable." DRAWABLE_NUMBER_REFUSED},
    {"GetVisible", "", "int -- 1 or 0", "Whether the drawable is shown."},
    {"SetGroup", "val: int -- group bits, the low 16 used", "nothing",
     "Sets the drawable's group mask; a manager draws it only when the mask shares a bit with the manager's "
     "visible group, so a new drawable (mask 0) is not drawn until it gets one." DRAWABLE_NUMBER_REFUSED},
};
// The doc tables follow the types that bind each group of methods: the five types listed here take
// the common set, four take the turning set, three take GetDepth, and two take the framed set.
GM_DOC_TYPE("Sprite2D BufferedVertex PrimitiveSprite SoupGraphObject VaFont", kDrawableDocs);

const gmDocRow kTurningDrawableDocs[] = {
    {"SetAngle", "val: float or int -- radians", "nothing",
     "Rotates the drawable about its pivot." DRAWABLE_NUMBER_REFUSED},
    {"GetAngle", "", "float -- radians", "The drawable's rotation."},
    {"SetPivot", "val: vector -- (x, y) offset from the drawable's origin, in its own units before scale",
     "nothing", "Sets the point the drawable turns and scales about." DRAWABLE_NUMBER_REFUSED},
    {"GetPivot", "", "vector -- (x, y, 0)", "The drawable's pivot."},
};
GM_DOC_TYPE("Sprite2D BufferedVertex PrimitiveSprite SoupGraphObject", kTurningDrawableDocs);

const gmDocRow kDepthDrawableDocs[] = {
    {"GetDepth", "", "float", "The depth (z) written into the drawable's vertices."},
};
GM_DOC_TYPE("Sprite2D BufferedVertex VaFont", kDepthDrawableDocs);

const gmDocRow kFramedDrawableDocs[] = {
    {"SetDepth", "val: float or int -- z of its vertices", "nothing",
     "Sets the depth the drawable is drawn at, for infos that test depth." DRAWABLE_NUMBER_REFUSED},
    {"IsInsideScreen", "", "int -- always 0", "Whether the drawable was found inside the view; not tracked on this "
     "system, so always 0."},
    {"GetFrame", "", "float -- frame number", "The drawable's current animation frame."},
    {"SetParams",
     "pos: vector or null -- (x, y) in the manager's space; angle: float or null -- radians (an int counts as its "
     "value); scale: vector or null -- (x, y) factors; color: vector4 or null -- 0-1 colour (r, g, b, a); "
     "frame: float or int or null -- frame number",
     "nothing",
     "Sets several properties at once; a null (or missing) argument leaves its property as it is. A value of "
     "another kind is an error and the call fails, after the properties before it were set."},
};
GM_DOC_TYPE("Sprite2D BufferedVertex", kFramedDrawableDocs);

}  // namespace

// Creates a new vector4 user object on the thread and pushes it, so each call makes a fresh
// object.
void PushVector4(gmThread* thread, const f32 v[4]) {
    gmUserObject* u = NewVector4ObjectOnThread(thread, v[0], v[1], v[2], v[3]);
    thread->Push(gmVariable::Object(GM_VEC4, reinterpret_cast<gmObject*>(u)));
}

// A float is returned as it is, and an int is converted by value, so 3 becomes 3.0f. Any other
// kind returns the bits of its m_int field read as a float.
f32 RawFloat(const gmVariable& v) {
    if (v.IsFloat()) return v.m_float;
    if (v.IsInt()) return static_cast<f32>(v.m_int);
    f32 f;
    const i32 i = v.m_int;
    std::memcpy(&f, &i, sizeof f);
    return f;
}

// The output follows the order of scriptNames. A name that is not in the table adds nothing, and a
// repeated name adds its row again.
std::vector<gmBindingRecord> DrawableRecords(std::initializer_list<const char*> scriptNames) {
    std::vector<gmBindingRecord> out;
    for (const char* name : scriptNames)
        for (const gmBindingRecord& r : kDrawableRecords)
            if (std::strcmp(r.m_scriptName, name) == 0) out.push_back(r);
    return out;
}

}  // namespace plexa2d
