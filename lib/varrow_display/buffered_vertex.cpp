/*
 * Draws prebuilt vertex arrays as sprites and binds them to scripts. A BufferedVertexInfo holds
 * render state, linked programs, a tint per slot and the constant registers found in its vertex
 * shader's first constant buffer. A BufferedVertex picks, for each of its at most two info slots,
 * one array from the program-wide bank of that slot index, at its integer frame plus its first
 * array index. Slot 0 draws triangles and slot 1 lines; before drawing it writes its matrix,
 * tinted colour and optionally its own three vectors into the vertex constants. The rest of the
 * file registers the three script types, the bank-installing table function, the shader update
 * globals and their documentation.
 */
#include "lib/varrow_display/buffered_vertex.h"

#include <cmath>
#include <cstring>

#include "engine/core/fnv.h"
#include "engine/gfx/gfx_context.h"
#include "lib/tyx/glwrap.h"
#include "lib/tyx/render_startup.h"
#include "lib/tyx/shared_drawing.h"
#include "lib/varrow_display/info_bind.h"
#include "lib/varrow_display/sprite_mng.h"
#include "script/gmBind.h"
#include "script/gmDoc.h"
#include "script/gmTableObject.h"
#include "script/gmThread.h"
#include "script/gmVector4.h"

namespace plexa2d {
namespace {

// Script type id of BufferedVertex, set by RegisterBufferedVertexBindings; until then
// GetScriptTypeId returns 0.
i32 g_bufferedVertexType = 0;
// The banks every buffered vertex draws from; the slot index is the info slot it serves.
common::StrongHandle<BufferedVertexArrayBank> g_banks[kVertexArrayBankSlots];

// The name ids of "_Model", "_Vec0" (the colour) and "_Vec1".."_Vec3".
constexpr u32 kMatrixNameId = 0xFF55139Fu;
constexpr u32 kColourNameId = 0x75470762u;
constexpr u32 kVecNameIds[3] = {0x75470763u, 0x75470760u, 0x75470761u};
static_assert(Fnv1HashString("_Model") == kMatrixNameId && Fnv1HashString("_Vec0") == kColourNameId &&
              Fnv1HashString("_Vec1") == kVecNameIds[0] && Fnv1HashString("_Vec3") == kVecNameIds[2]);

// Finds a named variable's index in a constant buffer layout. A missing layout, a name not found,
// or an index that does not fit in a u8 below 255 all give kAbsent, which makes drawing skip that
// write.
u8 Register(const orm::ConstantBufferLayout_s* layout, u32 nameId) {
    const int index = layout ? layout->FindVariableByHash(nameId) : -1;
    return index < 0 || index > 254 ? BufferedVertexInfo::kAbsent : u8(index);
}

}  // namespace

// --- banks ---------------------------------------------------------------------------

void SetFramesVertexArrayBank(i32 index, BufferedVertexArrayBank* bank) {
    // Installing the bank a slot already holds, or an index outside the slots, does nothing.
    if (index < 0 || index >= kVertexArrayBankSlots || g_banks[index].Get() == bank) return;
    g_banks[index] = bank;
    // The slots are globals: the banks' device arrays go with the render
    // layer at the latest.
    if (bank) tyx::AddRenderLayerShutdownHook(&ReleaseVertexArrayBanks);
}

BufferedVertexArrayBank* GetFramesVertexArrayBank(i32 index) {
    return index >= 0 && index < kVertexArrayBankSlots ? g_banks[index].Get() : nullptr;
}

void ReleaseVertexArrayBanks() {
    // Dropping the handles releases the slots' holds on the banks.
    for (auto& bank : g_banks) bank.Release();
}

// --- BufferedVertexInfo ------------------------------------------------------------

BufferedVertexInfo::BufferedVertexInfo() {
    blendMode = 0;
    depthMode = 0;
    // Only the mask mode starts at 1; every other mode starts at 0.
    maskMode = 1;
    lineMode = 0;
    alphaMode = 0;
}

void BufferedVertexInfo::Bind(BindableObject*) {
    // Render state goes first, then the GL wrapper applies it, before textures and the program are
    // set.
    ApplyRenderState();
    if (tyx::GlWrap* wrap = tyx::GetGlWrap()) wrap->ApplyStates();
    orm::GfxContext_c* ctx = orm::GetCurrentGfxContext();
    if (!ctx) return;
    const tyx::PointShape* disc = tyx::GetPointShape(true);
    const tyx::PointShape* square = tyx::GetPointShape(false);
    // The disc point shape goes to pixel texture 6 and the square one to 7; a missing shape
    // unbinds that unit.
    ctx->SetPixelTexture(6, disc ? disc->sampler.Get() : nullptr);
    ctx->SetPixelTexture(7, square ? square->sampler.Get() : nullptr);
    // Without a graphics context neither the textures nor the program are set.
    ctx->SetShaderProgram(shaderProgram.Get());
}

void BufferedVertexInfo::SetVertexShader(cg_internal::VertexProgram* shader) {
    SimpleBindableObject::SetVertexShader(shader);
    orm::Shader_c* device = shader ? shader->GetDeviceShader() : nullptr;
    const std::vector<orm::ConstantBufferLayout_s>* layouts = device ? device->GetConstantBufferLayouts() : nullptr;
    // Only the first constant buffer layout is searched; with no device shader or no layouts every
    // register becomes kAbsent.
    const orm::ConstantBufferLayout_s* layout = layouts && !layouts->empty() ? &(*layouts)[0] : nullptr;
    matrixRegister = Register(layout, kMatrixNameId);
    colourRegister = Register(layout, kColourNameId);
    for (int i = 0; i < 3; ++i) vecRegisters[i] = Register(layout, kVecNameIds[i]);
}

void BufferedVertexInfo::SetShaderUpdateType(u8 type) {
    shaderUpdateType = type;
    // Links the vertex and fragment shaders held at this moment into the program Bind sets.
    shaderProgram = cg_internal::LinkPrograms(vertexShader.Get(), fragmentShader.Get());
}

// --- BufferedVertex --------------------------------------------------------------------

BufferedVertex::BufferedVertex(BufferedVertexInfo* info, BufferedVertexInfo* second, SpriteMng* m, i32 first,
                               i32 frames)
    : DrawableObjectHasFrame(m, info), firstArrayIndex(first), frameCount(frames) {
    // Without a second info the drawable keeps a single info slot.
    if (second) {
        infos[1] = second;
        infoCount = 2;
    }
    if (m) {
        // Registered again as a grid user, so that the manager places it by its bounds.
        m->Remove(this);
        flags |= kUsesGrid;
        m->Add(this);
    }
}

i32 BufferedVertex::GetScriptTypeId() const { return g_bufferedVertexType; }

void BufferedVertex::UpdateTransform() { ComputeModelMatrix(*this, matrix); }

void BufferedVertex::RefreshMatrix() {
    // The matrix is recomputed only after a transform change, and the flag is cleared so the next
    // call is free.
    if (!(flags & kTransformChanged)) return;
    UpdateTransform();
    flags &= ~u32(kTransformChanged);
}

void BufferedVertex::SetDepth(f32 z) {
    if (z == depth) return;
    depth = z;
    // Only the depth element of the matrix is written; the transform change flag is left as it is.
    matrix[14] = z;
}

NBufferedVertexArray* BufferedVertex::ArrayOf(u32 slot) const {
    const BufferedVertexArrayBank* bank = GetFramesVertexArrayBank(i32(slot));
    // frame != frame is true only for NaN, so a NaN frame selects no array.
    if (!bank || frame != frame) return nullptr;
    // Truncated toward zero; frames beyond any bank fall outside it.
    const f64 index = std::trunc(f64(frame)) + f64(firstArrayIndex);
    if (!(index >= 0.0 && index < f64(bank->arrays.size()))) return nullptr;
    return bank->At(i64(index));
}

bool BufferedVertex::ArrayBox(u32 slot, f32 out[4]) const {
    const NBufferedVertexArray* array = ArrayOf(slot);
    if (!array) return false;
    // The box is four floats: x, y, width and height.
    std::memcpy(out, array->boundingBox, 4 * sizeof(f32));
    return true;
}

bool BufferedVertex::Circle(f32& cx, f32& cy, f32& r) {
    // The matrix is refreshed first so the centre uses the current transform.
    RefreshMatrix();
    f32 box[4];
    // Without a slot 0 array the circle collapses to the position with radius 0, and false is
    // returned.
    if (!ArrayBox(0, box)) {
        cx = position[0];
        cy = position[1];
        r = 0;
        return false;
    }
    // The box's centre is moved by the matrix's 2D part and translation; the matrix is read
    // column-major.
    const f32 x = box[0] + box[2] / 2, y = box[1] + box[3] / 2;
    cx = matrix[0] * x + matrix[4] * y + matrix[12];
    cy = matrix[1] * x + matrix[5] * y + matrix[13];
    // The radius is half of the scaled box's diagonal, taking no account of rotation: a 10 by 20
    // box at scale (2, 1) gives w = 10, h = 10, r = sqrt(200) ≈ 14.1.
    const f32 h = scale[1] * box[3] / 2, w = scale[0] * box[2] / 2;
    r = std::sqrt(h * h + w * w);
    return true;
}

void BufferedVertex::GetBounds(f32 out[4]) const {
    f32 cx, cy, r;
    // Circle may refresh the cached matrix, hence the const_cast.
    const_cast<BufferedVertex*>(this)->Circle(cx, cy, r);
    // The bounds are the square around the circle: min x, min y, max x, max y.
    out[0] = cx - r;
    out[1] = cy - r;
    out[2] = cx + r;
    out[3] = cy + r;
}

bool BufferedVertex::CullTest(const f32 c[4], const f32 h[4]) {
    f32 cx, cy, r;
    Circle(cx, cy, r);
    // The drawable counts as in view when, on each axis, r exceeds the centre distance less h; for
    // c = (0, 0), h = (100, 100), cx = 110, cy = 0, r = 15: 110 - 100 = 10 < 15 and 0 - 100 < 15,
    // so it is in.
    const bool in = r > std::fabs(cx - c[0]) - h[0] && r > std::fabs(cy - c[1]) - h[1];
    // The kInView flag mirrors the result of the last test.
    flags = in ? flags | kInView : flags & ~u32(kInView);
    return in;
}

void BufferedVertex::WriteShaderConstants(const BufferedVertexInfo& info, u32 slot,
                                          orm::ConstantBufferBinding_s& binding) const {
    // The whole 4x4 float matrix is written, 64 bytes.
    if (info.matrixRegister != BufferedVertexInfo::kAbsent) binding.WriteVariable(info.matrixRegister, matrix, 64);
    if (info.colourRegister != BufferedVertexInfo::kAbsent) {
        const f32* tint = info.colours[slot];
        // The slot's tint is multiplied element-wise with the drawable's own colour; a tint (1,
        // 0.5, 1, 1) and colour (0.8, 0.8, 0.8, 1) give (0.8, 0.4, 0.8, 1).
        const f32 c[4] = {tint[0] * colour[0], tint[1] * colour[1], tint[2] * colour[2], tint[3] * colour[3]};
        binding.WriteVariable(info.colourRegister, c, 16);
    }
    // The drawable's own vectors go out only with the vecs update type; types 0 and 1 write the
    // same, just matrix and colour.
    if (info.shaderUpdateType == BufferedVertexInfo::kUpdateVecs)
        for (int i = 0; i < 3; ++i)
            if (info.vecRegisters[i] != BufferedVertexInfo::kAbsent)
                binding.WriteVariable(info.vecRegisters[i], vertVecs[slot][i], 16);
    // The binding is unlocked after the writes, whichever of them took place.
    binding.Unlock(true);
}

void BufferedVertex::Draw(BindableObject* bindable, u32 slot) {
    // Only slots 0 and 1 exist; other slots and a missing bindable draw nothing.
    if (slot > 1 || !bindable) return;
    RefreshMatrix();
    NBufferedVertexArray* array = ArrayOf(slot);
    // No array at this frame, or an empty one, draws nothing.
    if (!array || array->count <= 0) return;
    // Sprites of an info batched with this one are drawn first.
    if (SharedQuadBuffer* quads = GetSharedQuadBuffer()) quads->Flush();
    orm::GfxContext_c* ctx = orm::GetCurrentGfxContext();
    // If the constant buffer cannot be locked, the array is still rendered, with no constants
    // written.
    if (orm::ConstantBufferBinding_s* binding = ctx ? ctx->LockVertexConstantBuffer(-1, -1) : nullptr)
        WriteShaderConstants(*static_cast<BufferedVertexInfo*>(bindable), slot, *binding);
    // Slot 0's arrays are drawn as triangle lists and slot 1's as line lists.
    array->Render(slot == 0 ? orm::kPrimTriangleList : orm::kPrimLineList, 0, -1, 0);
}

// ---------------------------------------------------------------------------
// Script bindings

namespace {

void PushVector4(gmThread* thread, const f32 v[4]) {
    // Pushes a new vector4 object onto the thread's stack.
    gmUserObject* u = NewVector4ObjectOnThread(thread, v[0], v[1], v[2], v[3]);
    thread->Push(gmVariable::Object(GM_VEC4, reinterpret_cast<gmObject*>(u)));
}

// An info slot (0 or 1) argument.
bool SlotArg(const gmBindArgs& args, int i, i32& slot) {
    // The argument is read as an int, then limited to 0 and 1 because the infos, tints and vectors
    // have two slots each.
    if (!args.Int(i, "slot", slot)) return false;
    if (slot < 0 || slot > 1) {
        args.Error("slot %d outside 0 to 1", slot);
        return false;
    }
    return true;
}

// --- BufferedVertexInfo ---

#define INFO_CALL(signature)                             \
    gmBindArgs args(thread, GM_BIND_SITE(signature));    \
    BufferedVertexInfo* self = args.Self<BufferedVertexInfo>(); \
    if (!self) return GM_EXCEPTION

// The handle holds a reference while the object is pushed; after the push the script value keeps
// it.
int gmfNewBufferedVertexInfo(gmThread* thread) {
    common::StrongHandle<BufferedVertexInfo> info(new BufferedVertexInfo());
    StrongWrapper<BufferedVertexInfo>::Push(thread, info.Get());
    return GM_OK;
}

// Accepts any arguments and ignores them.
int gmfInfoSetDebugName(gmThread*) { return GM_OK; }

int gmfInfoClone(gmThread* thread) {
    INFO_CALL("Clone()");
    // The copy constructor copies every setting; the held programs are shared by handle.
    common::StrongHandle<BufferedVertexInfo> copy(new BufferedVertexInfo(*self));
    StrongWrapper<BufferedVertexInfo>::Push(thread, copy.Get());
    return GM_OK;
}

int gmfInfoSetGroup(gmThread* thread) {
    INFO_CALL("SetGroup( group )");
    i32 group = 0;
    if (!args.Int(0, "group", group)) return GM_EXCEPTION;
    // The group number is kept as the pointer value of the batch key; group 5 becomes key 5, and
    // GetGroup turns it back into 5.
    self->batchKey = reinterpret_cast<const void*>(intptr_t(group));
    return GM_OK;
}

int gmfInfoGetGroup(gmThread* thread) {
    INFO_CALL("GetGroup()");
    // Before SetGroup the key is whatever the info holds by default, and its pointer value is
    // truncated to i32 here.
    thread->PushInt(i32(reinterpret_cast<intptr_t>(self->batchKey)));
    return GM_OK;
}

int gmfInfoSetColor(gmThread* thread) {
    INFO_CALL("SetColor( slot, vector4 )");
    i32 slot = 0;
    if (!SlotArg(args, 0, slot)) return GM_EXCEPTION;
    // The colour is written straight into the slot's tint; a non-vector4 fails the call.
    if (!gmGetVector4(args.Arg(1), self->colours[slot]))
        return args.Error("Expecting param %d (%s) as vector4", 1, "color");
    return GM_OK;
}

// The line mode is stored as given.
int gmfInfoSetLineMode(gmThread* thread) {
    INFO_CALL("SetLineMode( mode )");
    return args.Int(0, "mode", self->lineMode) ? GM_OK : GM_EXCEPTION;
}

#undef INFO_CALL

// --- BufferedVertex ---

#define VERTEX_CALL(signature)                        \
    gmBindArgs args(thread, GM_BIND_SITE(signature)); \
    BufferedVertex* self = args.Self<BufferedVertex>(); \
    if (!self) return GM_EXCEPTION

int gmfNewBufferedVertex(gmThread* thread) {
    gmBindArgs args(thread, GM_BIND_SITE("NewBufferedVertex( info, secondInfo, spriteMng, firstArrayIndex, frameCount )"));
    BufferedVertexInfo* info = nullptr;
    SpriteMng* manager = nullptr;
    i32 first = 0, frames = 0;
    // Argument 1 is read apart from the others because it may hold any value.
    if (!args.Object(0, "info", info) || !args.Object(2, "spriteMng", manager) ||
        !args.Int(3, "firstArrayIndex", first) || !args.Int(4, "frameCount", frames))
        return GM_EXCEPTION;
    // Anything but an info leaves the drawable with one info slot.
    BufferedVertexInfo* second = StrongWrapper<BufferedVertexInfo>::FromVariable(thread->GetMachine(), args.Arg(1));
    // The frame count is stored only; only GetFrameCount reads it back.
    common::StrongHandle<BufferedVertex> vertex(new BufferedVertex(info, second, manager, first, frames));
    StrongWrapper<BufferedVertex>::Push(thread, vertex.Get());
    return GM_OK;
}

int gmfSetFrame(gmThread* thread) {
    VERTEX_CALL("SetFrame( f )");
    // Floats and ints are both accepted; ArrayOf later truncates the value toward zero.
    return args.FloatOrInt(0, "f", self->frame) ? GM_OK : GM_EXCEPTION;
}

// The slot and the vector number n (1..3) of the vector functions.
bool VecArgs(const gmBindArgs& args, i32& slot, i32& n) {
    // The vector number n is 1-based; it selects vertVecs entry n - 1.
    if (!SlotArg(args, 0, slot) || !args.Int(1, "n", n)) return false;
    if (n < 1 || n > 3) {
        args.Error("vector number %d outside 1 to 3", n);
        return false;
    }
    return true;
}

int gmfSetVertVec(gmThread* thread) {
    VERTEX_CALL("SetVertVec( slot, n, vector4 )");
    i32 slot = 0, n = 0;
    f32 v[4];
    if (!VecArgs(args, slot, n)) return GM_EXCEPTION;
    if (!gmGetVector4(args.Arg(2), v)) return args.Error("Expecting param %d (%s) as vector4", 2, "vec");
    std::memcpy(self->vertVecs[slot][n - 1], v, sizeof v);
    return GM_OK;
}

int gmfSetVertVecV2(gmThread* thread) {
    VERTEX_CALL("SetVertVecV2( slot, n, a, b )");
    i32 slot = 0, n = 0;
    f32 a[3], b[3];
    if (!VecArgs(args, slot, n) || !args.Vector(2, "a", a[0], a[1], a[2]) || !args.Vector(3, "b", b[0], b[1], b[2]))
        return GM_EXCEPTION;
    // For a = (1, 2, 3) and b = (4, 5, 6) the vector becomes (1, 2, 4, 5); both z values are
    // dropped.
    const f32 v[4] = {a[0], a[1], b[0], b[1]};
    std::memcpy(self->vertVecs[slot][n - 1], v, sizeof v);
    return GM_OK;
}

int gmfSetVertVecF(gmThread* thread) {
    VERTEX_CALL("SetVertVecF( slot, n, x, y, z, w )");
    i32 slot = 0, n = 0;
    if (!VecArgs(args, slot, n)) return GM_EXCEPTION;
    // Each of the four arguments is taken through RawFloat, with no type check.
    for (int i = 0; i < 4; ++i) self->vertVecs[slot][n - 1][i] = RawFloat(args.Arg(2 + i));
    return GM_OK;
}

int gmfSetBoundingBoxToVertVec(gmThread* thread) {
    VERTEX_CALL("SetBoundingBoxToVertVec( slot, n )");
    i32 slot = 0, n = 0;
    if (!VecArgs(args, slot, n)) return GM_EXCEPTION;
    f32 box[4];
    // The box comes from the slot's array at the current frame and bank, so it fails when there is
    // no such array.
    if (!self->ArrayBox(u32(slot), box)) return args.Error("no vertex array for slot %d at this frame", slot);
    std::memcpy(self->vertVecs[slot][n - 1], box, sizeof box);
    return GM_OK;
}

int gmfGetManager(gmThread* thread) {
    VERTEX_CALL("GetManager()");
    // The manager handle may be empty, in which case nothing is held.
    StrongWrapper<SpriteMng>::Push(thread, self->manager.Get());
    return GM_OK;
}

int gmfGetSpriteInfo(gmThread* thread) {
    VERTEX_CALL("GetSpriteInfo()");
    // Only the first info is returned, even when a second one exists.
    StrongWrapper<BufferedVertexInfo>::Push(thread, static_cast<BufferedVertexInfo*>(self->infos[0].Get()));
    return GM_OK;
}

int gmfGetFrameCount(gmThread* thread) {
    VERTEX_CALL("GetFrameCount()");
    thread->PushInt(self->frameCount);
    return GM_OK;
}

int gmfGetBoundingBox(gmThread* thread) {
    VERTEX_CALL("GetBoundingBox()");
    f32 box[4];
    // Without a slot 0 array at this frame, null is returned rather than an error.
    if (!self->ArrayBox(0, box)) {
        thread->PushNull();
        return GM_OK;
    }
    PushVector4(thread, box);
    return GM_OK;
}

#undef VERTEX_CALL

// --- BufferedVertexArrayBank ---

int gmfNewBufferedVertexArrayBank(gmThread* thread) {
    common::StrongHandle<BufferedVertexArrayBank> bank(new BufferedVertexArrayBank());
    StrongWrapper<BufferedVertexArrayBank>::Push(thread, bank.Get());
    return GM_OK;
}

int gmfBankPushBack(gmThread* thread) {
    gmBindArgs args(thread, GM_BIND_SITE("PushBack( vertexArray )"));
    BufferedVertexArrayBank* self = args.Self<BufferedVertexArrayBank>();
    NBufferedVertexArray* array = nullptr;
    if (!self || !args.Object(0, "vertexArray", array)) return GM_EXCEPTION;
    // The array is appended as given; the same array can be appended more than once.
    self->PushBack(array);
    return GM_OK;
}

int gmfBankSize(gmThread* thread) {
    gmBindArgs args(thread, GM_BIND_SITE("Size()"));
    BufferedVertexArrayBank* self = args.Self<BufferedVertexArrayBank>();
    if (!self) return GM_EXCEPTION;
    thread->PushInt(i32(self->arrays.size()));
    return GM_OK;
}

int gmfSetFramesVertexArrayBank(gmThread* thread) {
    gmBindArgs args(thread, GM_BIND_SITE("SetFramesVertexArrayBank( index, bank )"));
    i32 index = 0;
    BufferedVertexArrayBank* bank = nullptr;
    if (!args.Int(0, "index", index) || !args.Object(1, "bank", bank)) return GM_EXCEPTION;
    // The script call reports an out-of-range index as an error, while the C++ function ignores it
    // quietly.
    if (index < 0 || index >= kVertexArrayBankSlots) return args.Error("bank index %d outside 0 to 1", index);
    SetFramesVertexArrayBank(index, bank);
    return GM_OK;
}

// Methods of BufferedVertexInfo: some come from this file, others are shared InfoBind templates.
const gmBindingRecord kInfoRecords[] = {
    GM_BIND_METHOD_RECORD("SetDebugName", gmfInfoSetDebugName),
    GM_BIND_METHOD_RECORD("Clone", gmfInfoClone),
    GM_BIND_METHOD_RECORD("SetGroup", gmfInfoSetGroup),
    GM_BIND_METHOD_RECORD("GetGroup", gmfInfoGetGroup),
    GM_BIND_METHOD_RECORD("SetRenderPass", InfoBind<BufferedVertexInfo>::SetRenderPass),
    GM_BIND_METHOD_RECORD("GetRenderPass", InfoBind<BufferedVertexInfo>::GetRenderPass),
    GM_BIND_METHOD_RECORD("SetVertBin", InfoBind<BufferedVertexInfo>::SetVertBin),
    GM_BIND_METHOD_RECORD("SetFragBin", InfoBind<BufferedVertexInfo>::SetFragBin),
    GM_BIND_METHOD_RECORD("GetVertBin", InfoBind<BufferedVertexInfo>::GetVertBin),
    GM_BIND_METHOD_RECORD("GetFragBin", InfoBind<BufferedVertexInfo>::GetFragBin),
    GM_BIND_METHOD_RECORD("SetColor", gmfInfoSetColor),
    GM_BIND_METHOD_RECORD("SetBlendMode", InfoBind<BufferedVertexInfo>::SetBlendMode),
    GM_BIND_METHOD_RECORD("SetDepthMode", InfoBind<BufferedVertexInfo>::SetDepthMode),
    GM_BIND_METHOD_RECORD("SetMaskMode", InfoBind<BufferedVertexInfo>::SetMaskMode),
    GM_BIND_METHOD_RECORD("SetLineMode", gmfInfoSetLineMode),
    GM_BIND_METHOD_RECORD("SetAlphaMode", InfoBind<BufferedVertexInfo>::SetAlphaMode),
    GM_BIND_METHOD_RECORD("SetShaderUpdateType", InfoBind<BufferedVertexInfo>::SetShaderUpdateType),
};

const gmBindingRecord kVertexRecords[] = {
    GM_BIND_METHOD_RECORD("SetFrame", gmfSetFrame),
    GM_BIND_METHOD_RECORD("SetVertVec", gmfSetVertVec),
    GM_BIND_METHOD_RECORD("SetVertVecV2", gmfSetVertVecV2),
    GM_BIND_METHOD_RECORD("SetVertVecF", gmfSetVertVecF),
    GM_BIND_METHOD_RECORD("SetBoundingBoxToVertVec", gmfSetBoundingBoxToVertVec),
    GM_BIND_METHOD_RECORD("GetManager", gmfGetManager),
    GM_BIND_METHOD_RECORD("GetSpriteInfo", gmfGetSpriteInfo),
    GM_BIND_METHOD_RECORD("GetFrameCount", gmfGetFrameCount),
    GM_BIND_METHOD_RECORD("GetBoundingBox", gmfGetBoundingBox),
};

const gmBindingRecord kBankRecords[] = {
    GM_BIND_METHOD_RECORD("PushBack", gmfBankPushBack),
    GM_BIND_METHOD_RECORD("Size", gmfBankSize),
};

const std::vector<gmBindingRecord>& BufferedVertexRecords() {
    // Built once on first call; the vector is static, so the pointer that kVertexClass takes from
    // it stays valid.
    static const std::vector<gmBindingRecord> records = [] {
        // The common drawable methods are chosen by name, then this type's own methods are
        // appended after them.
        std::vector<gmBindingRecord> r = DrawableRecords(
            {"Release", "IsInsideScreen", "SetPos", "SetPriority", "SetScale", "SetAngle", "SetVisible", "SetGroup",
             "SetColor", "SetRGB", "SetAlpha", "SetPivot", "SetDepth", "GetPos", "GetPriority", "GetScale",
             "GetAngle", "GetVisible", "GetFrame", "GetColor", "GetRGB", "GetAlpha", "GetPivot", "GetDepth",
             "SetParams"});
        r.insert(r.end(), std::begin(kVertexRecords), std::end(kVertexRecords));
        return r;
    }();
    return records;
}

// Gives an array's element count as an int for the binding class tables.
template <size_t N>
constexpr int Count(const gmBindingRecord (&)[N]) {
    return int(N);
}

// Each type page gives a summary, how values are made and released, and a guide file.
GM_DOC_TYPE_PAGE("BufferedVertexInfo", "geometry",
                 "The render state of buffered vertices and primitive sprites: programs, modes, render pass and a "
                 "tint for each of the two info slots.",
                 "Made by `K.NewBufferedVertexInfo()` (or `Clone`); it goes when the last value holding it "
                 "(drawables included) is collected.",
                 "geometry-and-effects.md");
GM_DOC_TYPE_PAGE("BufferedVertex", "geometry",
                 "A drawable whose shape is a prebuilt vertex array picked per frame from the program-wide banks: "
                 "info slot 0 draws triangles from bank 0, info slot 1 lines from bank 1.",
                 "Made by `K.NewBufferedVertex( info, secondInfo, spriteMng, firstArrayIndex, frameCount )`; "
                 "`Release` takes it out of its manager, and it goes when the last value holding it is collected.",
                 "geometry-and-effects.md");
GM_DOC_TYPE_PAGE("BufferedVertexArrayBank", "geometry",
                 "A list of vertex arrays that buffered vertices pick their frames from once it is installed with "
                 "`BufferedVertex.SetFramesVertexArrayBank`.",
                 "Made by `K.NewBufferedVertexArrayBank()`; it goes when no value and no bank slot holds it.",
                 "geometry-and-effects.md");
GM_DOC_TABLE_PAGE("BufferedVertex", "geometry", "Installs the vertex array banks buffered vertices draw from.",
                  "geometry-and-effects.md");

// Text appended to doc rows of calls whose arguments are type-checked.
#define BV_REFUSED " A value of another kind is an error and the call fails."
#define BV_SLOT_N "slot: int -- info slot, 0 or 1; n: int -- vector 1 to 3, the program's Vec0 to Vec2"
#define BV_SLOT_N_REFUSED                                                                                      \
    " A slot outside 0 to 1, a vector number outside 1 to 3 or a value of another kind is an error and the "   \
    "call fails."

// The shared InfoBind rows come first, then the rows for this file's own info methods.
const gmDocRow kBufferedVertexInfoDocs[] = {
    INFO_BIND_DOC_ROWS,
    INFO_BIN_GETTER_DOC_ROWS,
    {"SetDebugName", "...: any (ignored)", "nothing", "Does nothing; kept for scripts."},
    {"Clone", "", "BufferedVertexInfo -- a new info",
     "A copy of the info with every setting; the programs are shared."},
    {"SetGroup", "group: int -- a batch number", "nothing",
     "Infos given the same number draw as one batch: the manager does not rebind between them." BV_REFUSED},
    {"GetGroup", "", "int", "The info's batch number (before `SetGroup` a value that stands for the info)."},
    {"SetColor", "slot: int -- info slot, 0 or 1; color: vector4 -- 0-1 colour (r, g, b, a)", "nothing",
     "Sets the tint the info gives the drawables it draws in that slot. A slot outside 0 to 1 or a value of "
     "another kind is an error and the call fails."},
    {"SetLineMode", "mode: int -- g_SPRITE_LINEMODE_*", "nothing", "Stores the info's line mode." BV_REFUSED},
};
GM_DOC_TYPE("BufferedVertexInfo", kBufferedVertexInfoDocs);

const gmDocRow kBufferedVertexDocs[] = {
    {"SetFrame", "f: float or int -- frame, its integer part (toward zero) is added to the first array index",
     "nothing", "Selects the vertex arrays drawn." BV_REFUSED},
    {"SetVertVec", BV_SLOT_N "; vec: vector4 -- the four values (x, y, z, w) as given", "nothing",
     "Sets one of the drawable's own vectors for the program of the slot's info." BV_SLOT_N_REFUSED},
    {"SetVertVecV2", BV_SLOT_N "; a: vector -- gives x and y; b: vector -- gives z and w", "nothing",
     "Sets one of the drawable's own vectors to (a.x, a.y, b.x, b.y)." BV_SLOT_N_REFUSED},
    {"SetVertVecF",
     BV_SLOT_N "; x: float -- an int counts as its value; y: float -- the same for y; z: float -- the same for z; w: float -- the same for w",
     "nothing", "Sets one of the drawable's own vectors from four numbers." BV_SLOT_N_REFUSED},
    {"SetBoundingBoxToVertVec", BV_SLOT_N, "nothing",
     "Sets one of the drawable's own vectors to the bounding box (x, y, width, height) of the slot's current "
     "array. No array for the slot at this frame is an error too." BV_SLOT_N_REFUSED},
    {"GetManager", "", "SpriteMng or null", "The sprite manager the drawable was made for."},
    {"GetSpriteInfo", "", "BufferedVertexInfo", "The drawable's first info."},
    {"GetFrameCount", "", "int", "The frame count given when it was made."},
    {"GetBoundingBox", "", "vector4 or null -- (x, y, width, height) in the array's units; null without an array",
     "The bounding box of the current frame's first-slot array."},
};
GM_DOC_TYPE("BufferedVertex", kBufferedVertexDocs);

const gmDocRow kBankDocs[] = {
    {"PushBack", "vertexArray: NBufferedVertexArray -- the array to append", "nothing",
     "Appends the array to the bank (it may be appended twice)." BV_REFUSED},
    {"Size", "", "int", "The number of arrays in the bank."},
};
GM_DOC_TYPE("BufferedVertexArrayBank", kBankDocs);

// These rows document the three globals that RegisterBufferedVertexBindings sets to 0, 1 and 2.
const gmDocRow kBufferedVertexConstantDocs[] = {
    {"g_BUFFERED_VERTEX_SHADER_UPDATE_NONE", "", "int -- 0",
     "Buffered vertex info shader update type: drawing writes only the matrix and the colour."},
    {"g_BUFFERED_VERTEX_SHADER_UPDATE_PALETIZE", "", "int -- 1",
     "Buffered vertex info shader update type kept for paletized models; drawing writes what it writes for 0."},
    {"g_BUFFERED_VERTEX_SHADER_UPDATE_VECS", "", "int -- 2",
     "Buffered vertex info shader update type: each buffered vertex also hands its own `SetVertVec` vectors to the "
     "program."},
};
GM_DOC_TABLE("globals", kBufferedVertexConstantDocs);

const gmDocRow kBufferedVertexTableDocs[] = {
    {"SetFramesVertexArrayBank",
     "index: int -- 0 for the triangles of info slot 0, 1 for the lines of info slot 1; bank: "
     "BufferedVertexArrayBank -- the bank to install",
     "nothing",
     "Installs the bank every buffered vertex draws that slot from, at once. An index outside 0 to 1 or a value "
     "of another kind is an error and the call fails."},
};
GM_DOC_TABLE("BufferedVertex", kBufferedVertexTableDocs);

const gmDocRow kBufferedVertexFunctionDocs[] = {
    {"NewBufferedVertexInfo", "...: any (ignored)", "BufferedVertexInfo",
     "Makes an info with no programs, render pass 0, no blending and white tints."},
    {"NewBufferedVertex",
     "info: BufferedVertexInfo -- the triangle info, slot 0; secondInfo: BufferedVertexInfo or any -- the line info, anything else gives one "
     "slot; spriteMng: SpriteMng -- the manager that draws it; firstArrayIndex: int -- bank index of frame 0; frameCount: int -- reported by "
     "`GetFrameCount`",
     "BufferedVertex",
     "Makes a buffered vertex at (0, 0) with group 0 (set a group to draw it)." BV_REFUSED},
    {"NewBufferedVertexArrayBank", "...: any (ignored)", "BufferedVertexArrayBank", "Makes an empty bank."},
};
GM_DOC_TABLE("K", kBufferedVertexFunctionDocs);

}  // namespace

void RegisterBufferedVertexBindings(gmMachine* machine) {
    // The vertex array type is registered first, so bank methods can read arrays as arguments.
    RegisterNBufferedVertexArrayBindings(machine);
    static const gmBindingClass kInfoClass = {"BufferedVertexInfo", "K", kInfoRecords, Count(kInfoRecords)};
    StrongWrapper<BufferedVertexInfo>::Register(machine, kInfoClass, &gmfNewBufferedVertexInfo);
    const std::vector<gmBindingRecord>& records = BufferedVertexRecords();
    // The records come from the static vector built by BufferedVertexRecords, so the class is set
    // up on first registration.
    static const gmBindingClass kVertexClass = {"BufferedVertex", "K", records.data(), int(records.size())};
    // The returned type id is kept so that drawables report it and the drawable and frame-animated
    // registries can refer to it.
    g_bufferedVertexType = StrongWrapper<BufferedVertex>::Register(machine, kVertexClass, &gmfNewBufferedVertex);
    static const gmBindingClass kBankClass = {"BufferedVertexArrayBank", "K", kBankRecords, Count(kBankRecords)};
    StrongWrapper<BufferedVertexArrayBank>::Register(machine, kBankClass, &gmfNewBufferedVertexArrayBank);
    AddDrawableScriptType<BufferedVertex>(g_bufferedVertexType);
    SetFrameAnimatedScriptType(g_bufferedVertexType);
    static const gmFunctionEntry kTable[] = {{"SetFramesVertexArrayBank", &gmfSetFramesVertexArrayBank, nullptr}};
    // Adds SetFramesVertexArrayBank under the BufferedVertex table.
    machine->AddFunctionTable(kTable, 1, "BufferedVertex");
    gmTableObject* globals = machine->GetGlobals();
    // These values are compared with the info's shader update type; 2 is the one that makes
    // drawing write a drawable's own vectors.
    globals->SetByName(machine, "g_BUFFERED_VERTEX_SHADER_UPDATE_NONE", gmVariable::Int(0));
    globals->SetByName(machine, "g_BUFFERED_VERTEX_SHADER_UPDATE_PALETIZE", gmVariable::Int(1));
    globals->SetByName(machine, "g_BUFFERED_VERTEX_SHADER_UPDATE_VECS", gmVariable::Int(2));
}

}  // namespace plexa2d
