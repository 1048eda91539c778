/*
 * Wraps an offscreen surface as a render target and exposes it to scripts as the type Offscreen.
 * The GmOffscreen constructor creates the surface and, when it has a colour texture, sets that
 * texture's filtering and addressing. Begin saves the context's frame buffer and whether a device
 * section is open, then sends drawing to the surface; End restores both and reapplies the viewport
 * and scissor. ExecuteCommandList brackets a replay of the held command list with its own Begin
 * and End. The script functions check their arguments, fetch the target through args.Self and call
 * these methods; the width and height fields are only what scripts read back, separate from the
 * surface's real size.
 */
#include "lib/varrow_display/offscreen.h"

#include <cstring>
#include <string>

#include "engine/gfx/gfx_context.h"
#include "engine/gfx/pipeline_state.h"
#include "engine/gfx/pixel_format.h"
#include "lib/tyx/glwrap.h"
#include "script/gmDoc.h"
#include "script/gmBind.h"
#include "script/gmTableObject.h"
#include "script/gmThread.h"

namespace plexa2d {

// Shared by the size checks in NewOffscreen and Resize, which accept each edge from 1 up to this
// value.
i32 MaxOffscreenEdge() { return i32(orm::kMaxTextureEdge); }

// Fills the surface options from the arguments and creates the surface. depthMode 1 and 2 both
// only request a depth buffer here; stencil, tiling, luminance and MSAA each select one option
// value.
GmOffscreen::GmOffscreen(i32 w, i32 h, i32 depthMode, bool stencil, tyx::VramManager* vram, bool tileMem,
                         bool createTexture, bool luminance, bool noMsaa, const char* name)
    : width(w), height(h), msaaDisabled(noMsaa ? 1 : 0) {
    surface.SetName(name);
    tyx::OffscreenOptions o;
    o.depth = depthMode != 0;
    o.depthTexture = true;  // a depth buffer is a texture scripts can sample (GetZBufferTexture)
    o.stencil = stencil;
    // With createTexture false the surface is asked for no colour texture, so the filter setup
    // below finds none and is skipped.
    o.colourOption = createTexture ? 1 : 0;
    o.pixelBuffer = false;
    o.colourFormat = 3;
    // Luminance changes only the colour type; the colour format is the same for both.
    o.colourType = luminance ? 1 : 4;
    // Tiled and untiled textures share one flag bit and differ in the other.
    o.textureFlags = tileMem ? (4u | 2u) : (4u | 1u);
    // The render-buffer flags differ only when a depth buffer is requested and MSAA is not
    // disabled; without depth, noMsaa changes nothing here.
    o.renderBufferFlags = o.depth && !noMsaa ? 0x1012u : 0x1002u;
    surface.Create(tyx::VramManagerHandle(vram), w, h, o);
    // The parameters are set only when a colour texture was asked for and the surface actually
    // returned one.
    if (createTexture)
        if (common::StrongHandle<tyx::TextureObject> t = surface.GetTexture()) {
            t->SetParameter(tyx::TextureObject::kMinFilter, 2);
            t->SetParameter(tyx::TextureObject::kMagFilter, 2);
            t->SetParameter(tyx::TextureObject::kAddressU, 1);
            t->SetParameter(tyx::TextureObject::kAddressV, 1);
        }
}

// End runs first, so a target destroyed while begun still gives back the frame buffer and section
// it took over; the held command list is then released without being replayed.
GmOffscreen::~GmOffscreen() {
    End();
    commandList = nullptr;
}

// A second Begin before End only updates deferred; the saved frame buffer and section flag keep
// their values from the first Begin, so End returns to the target bound then.
void GmOffscreen::Begin(bool d) {
    deferred = d ? 1 : 0;
    if (m_begun) return;
    m_begun = 1;
    orm::GfxContext_c* ctx = orm::GetCurrentGfxContext();
    // With no current context, nullptr is saved and the section counts as closed.
    m_previous = ctx ? ctx->GetFrameBuffer() : nullptr;
    m_previousSection = ctx && ctx->IsSectionOpen() ? 1 : 0;
    surface.Begin(nullptr, 0, 0, true);
}

// Does nothing unless Begin ran, so a later End or the destructor after a script End has no
// effect.
void GmOffscreen::End() {
    if (!m_begun) return;
    m_begun = 0;
    surface.End();
    // The frame's target and its open section come back (the frame would
    // otherwise begin afresh, cleared, at present).
    if (orm::GfxContext_c* ctx = orm::GetCurrentGfxContext()) {
        ctx->SetFrameBuffer(m_previous.Get());
        // The section is reopened only if it was open at Begin and is closed now; a section that
        // is still open is not begun a second time.
        if (m_previousSection && !ctx->IsSectionOpen()) {
            ctx->SetSectionOpen(true);
            if (orm::GfxDeviceContext_c* dc = ctx->GetDeviceContext()) dc->BeginSection(nullptr);
        }
    }
    // The restored rectangles were placed on the surface (rows count from the
    // bound target's top): placed again on the frame's target.
    if (tyx::GlWrap* wrap = tyx::GetGlWrap()) {
        const tyx::GlRect v = wrap->GetViewport(), s = wrap->GetScissor();
        wrap->Viewport(v.x, v.y, v.width, v.height);
        wrap->Scissor(s.x, s.y, s.width, s.height);
    }
    // Releases the saved reference, so it is held only while the target is begun.
    m_previous = nullptr;
}

// Does nothing without a recorded list. If the target is already begun, this Begin only resets
// deferred, and the End that follows also closes the earlier Begin. The list is dropped
// afterwards, so each recording replays once.
void GmOffscreen::ExecuteCommandList() {
    if (!commandList) return;
    Begin(false);
    if (orm::GfxDeviceContext_c* dc = orm::GetCurrentGfxDeviceContext()) dc->ExecuteCommandList(commandList.Get());
    End();
    commandList = nullptr;
}

// ---------------------------------------------------------------------------
// Script bindings

namespace {

// Field names read by the table form of NewOffscreen; each key is turned into a script string
// through GetString on the machine in use.
ScriptKey g_widthKey("width"), g_heightKey("height"), g_vramKey("vram"), g_nameKey("name"), g_zbufferKey("zbuffer"),
    g_zcullKey("zcull"), g_stencilKey("zbuffer_with_stencil"), g_createTextureKey("create_texture"),
    g_tileMemKey("tile_mem"), g_attachTextureKey("attach_texture"), g_attachZBufferKey("attach_zbuffer"),
    g_textureFormatKey("texture_format"), g_msaaDisabledKey("msaa_disabled");

// Arguments gathered for NewOffscreen. The defaults are what the positional form leaves in place:
// an RGBA colour texture named gmOffscreen, no depth, stencil or tiling, and MSAA on.
struct Options {
    i32 width = 0, height = 0, depthMode = 0;
    bool stencil = false, tileMem = false, createTexture = true, luminance = false, msaaDisabled = false;
    common::StrongHandle<tyx::VramManager> vram;
    std::string name = "gmOffscreen";
    common::StrongHandle<tyx::TextureObject> attachTexture, attachZBuffer;
    bool attachColour = false, attachDepth = false;
};

// Returns the field only when it holds an int. A missing field, or a value of another kind such as
// a float, gives the fallback; for example width = 256.0 reads as 0 and then fails the size check.
i32 IntField(gmMachine* machine, gmTableObject* table, ScriptKey& key, i32 fallback) {
    const gmVariable v = table->Get(key.GetString(machine));
    return v.IsInt() ? v.m_int : fallback;
}

// False for a texture format other than "RGBA" and "LUMINANCE".
bool ReadTable(gmThread* thread, gmTableObject* table, Options& o) {
    gmMachine* machine = thread->GetMachine();
    GetTableObjectField(thread, table, g_vramKey, o.vram);
    o.width = IntField(machine, table, g_widthKey, 0);
    o.height = IntField(machine, table, g_heightKey, 0);
    GetTableStringField(thread, table, g_nameKey, o.name);
    // zcull is read after zbuffer, so any non-zero zcull gives mode 2 whatever zbuffer says.
    // zbuffer alone gives 1, and a zero zcull does not undo it.
    if (IntField(machine, table, g_zbufferKey, 0) != 0) o.depthMode = 1;
    if (IntField(machine, table, g_zcullKey, 0) != 0) o.depthMode = 2;
    o.stencil = IntField(machine, table, g_stencilKey, 0) != 0;
    // create_texture defaults to 1, so only an explicit int 0 turns the colour texture off.
    o.createTexture = IntField(machine, table, g_createTextureKey, 1) != 0;
    o.tileMem = IntField(machine, table, g_tileMemKey, 0) != 0;
    o.msaaDisabled = IntField(machine, table, g_msaaDisabledKey, 0) != 0;
    // The attach flags record whether the field held an object, so after creation a texture is
    // attached only when one was given.
    o.attachColour = GetTableObjectField(thread, table, g_attachTextureKey, o.attachTexture);
    o.attachDepth = GetTableObjectField(thread, table, g_attachZBufferKey, o.attachZBuffer);
    std::string format;
    // A string other than the two names fails. A field that is present but not a string also
    // fails, while an absent (null) field keeps RGBA.
    if (GetTableStringField(thread, table, g_textureFormatKey, format)) {
        if (format == "LUMINANCE") o.luminance = true;
        else if (format != "RGBA") return false;
    } else if (!table->Get(g_textureFormatKey.GetString(machine)).IsNull()) {
        return false;
    }
    return true;
}

int gmfNewOffscreen(gmThread* thread) {
    // The table form is used only for exactly one table argument; any other call is read
    // positionally, and the first failing argument raises the exception.
    gmBindArgs args(thread, GM_BIND_SITE("NewOffscreen( width, height, depthMode, vram, [tileMem] ) or ( table )"));
    Options o;
    if (args.Count() == 1 && args.Arg(0).m_type == GM_TABLE) {
        if (!ReadTable(thread, args.Arg(0).GetTableObjectSafe(), o)) return GM_EXCEPTION;
    } else {
        tyx::VramManager* vram = nullptr;
        if (!args.Int(0, "width", o.width) || !args.Int(1, "height", o.height) ||
            !args.Int(2, "depthMode", o.depthMode) || !args.Object(3, "vram", vram, true))
            return GM_EXCEPTION;
        o.vram = vram;
        // tileMem is optional: a missing or non-int fifth argument means no tiling.
        o.tileMem = args.Arg(4).IsInt() && args.Arg(4).m_int != 0;
    }
    // Both forms meet here; for example, a table without width reads 0 and fails with "0 x h
    // outside 1 to limit".
    const i32 limit = MaxOffscreenEdge();
    if (o.width < 1 || o.height < 1 || o.width > limit || o.height > limit)
        return args.Error("offscreen size %d x %d outside 1 to %d", o.width, o.height, limit);
    // The handle holds the new target while attachments are applied, until Push hands it to a
    // script value.
    common::StrongHandle<GmOffscreen> target(new GmOffscreen(o.width, o.height, o.depthMode, o.stencil, o.vram.Get(),
                                                             o.tileMem, o.createTexture, o.luminance,
                                                             o.msaaDisabled, o.name.c_str()));
    if (o.attachColour) target->AttachTexture(o.attachTexture.Get());
    if (o.attachDepth) target->AttachZBuffer(o.attachZBuffer.Get());
    StrongWrapper<GmOffscreen>::Push(thread, target.Get());
    return GM_OK;
}

// Every method below starts with this: it binds the arguments to the signature text and fetches
// the receiver, returning an exception when Self gives null.
#define OFFSCREEN_CALL(signature)                     \
    gmBindArgs args(thread, GM_BIND_SITE(signature)); \
    GmOffscreen* self = args.Self<GmOffscreen>();     \
    if (!self) return GM_EXCEPTION

int gmfGetWidth(gmThread* thread) {
    OFFSCREEN_CALL("GetWidth()");
    thread->PushInt(self->width);
    return GM_OK;
}

int gmfGetHeight(gmThread* thread) {
    OFFSCREEN_CALL("GetHeight()");
    thread->PushInt(self->height);
    return GM_OK;
}

// Rewrites only the reported fields, with no range check and no change to the surface. For
// example, SetSize(10, 10) on a 256 x 256 target leaves a 256 x 256 texture that reports 10 x 10.
int gmfSetSize(gmThread* thread) {
    OFFSCREEN_CALL("SetSize( width, height )");
    i32 w = 0, h = 0;
    if (!args.Int(0, "width", w) || !args.Int(1, "height", h)) return GM_EXCEPTION;
    self->width = w;
    self->height = h;
    return GM_OK;
}

// The converse of SetSize: it changes the surface, checked against 1 to MaxOffscreenEdge, but
// leaves width and height as they were.
int gmfResize(gmThread* thread) {
    OFFSCREEN_CALL("Resize( width, height )");
    i32 w = 0, h = 0;
    if (!args.Int(0, "width", w) || !args.Int(1, "height", h)) return GM_EXCEPTION;
    const i32 limit = MaxOffscreenEdge();
    if (w < 1 || h < 1 || w > limit || h > limit)
        return args.Error("offscreen size %d x %d outside 1 to %d", w, h, limit);
    self->Resize(w, h);
    return GM_OK;
}

int gmfBegin(gmThread* thread) {
    OFFSCREEN_CALL("Begin( [deferred] )");
    // Scripts cannot nest Begin on one target, even though the C++ Begin returns early on a second
    // call.
    if (self->IsActive()) return args.Error("Begin on a target already begun");
    const gmVariable d = args.Arg(0);
    self->Begin(d.IsInt() && d.m_int != 0);  // anything but a non-zero int: not deferred
    return GM_OK;
}

int gmfEnd(gmThread* thread) {
    OFFSCREEN_CALL("End()");
    self->End();
    return GM_OK;
}

int gmfExecuteCommandList(gmThread* thread) {
    OFFSCREEN_CALL("ExecuteCommandList()");
    self->ExecuteCommandList();
    return GM_OK;
}

int gmfGetTexture(gmThread* thread) {
    OFFSCREEN_CALL("GetTexture()");
    StrongWrapper<tyx::TextureObject>::Push(thread, self->GetTexture().Get());
    return GM_OK;
}

int gmfGetZBufferTexture(gmThread* thread) {
    OFFSCREEN_CALL("GetZBufferTexture()");
    StrongWrapper<tyx::TextureObject>::Push(thread, self->GetZBufferTexture());
    return GM_OK;
}

// FromVariable's result is passed straight on, so a value that is not a texture detaches the
// colour texture instead of failing.
int gmfAttachTexture(gmThread* thread) {
    OFFSCREEN_CALL("AttachTexture( texture )");
    self->AttachTexture(StrongWrapper<tyx::TextureObject>::FromVariable(thread->GetMachine(), args.Arg(0)));
    return GM_OK;
}

int gmfAttachZBuffer(gmThread* thread) {
    OFFSCREEN_CALL("AttachZBuffer( texture )");
    self->AttachZBuffer(StrongWrapper<tyx::TextureObject>::FromVariable(thread->GetMachine(), args.Arg(0)));
    return GM_OK;
}

// The z-cull names have no meaning on this device.
int gmfSetZCull(gmThread* thread) {
    // The signature names three arguments, but none is read, and the call always returns GM_OK.
    OFFSCREEN_CALL("SetZCull( a, b, c )");
    return GM_OK;
}

#undef OFFSCREEN_CALL

// Script method names bound to the gmf functions above; RegisterOffscreenBindings passes this
// table with its length.
const gmBindingRecord kRecords[] = {
    GM_BIND_METHOD_RECORD("GetWidth", gmfGetWidth),
    GM_BIND_METHOD_RECORD("GetHeight", gmfGetHeight),
    GM_BIND_METHOD_RECORD("SetSize", gmfSetSize),
    GM_BIND_METHOD_RECORD("Resize", gmfResize),
    GM_BIND_METHOD_RECORD("Begin", gmfBegin),
    GM_BIND_METHOD_RECORD("End", gmfEnd),
    GM_BIND_METHOD_RECORD("ExecuteCommandList", gmfExecuteCommandList),
    GM_BIND_METHOD_RECORD("GetTexture", gmfGetTexture),
    GM_BIND_METHOD_RECORD("GetZBufferTexture", gmfGetZBufferTexture),
    GM_BIND_METHOD_RECORD("AttachTexture", gmfAttachTexture),
    GM_BIND_METHOD_RECORD("AttachZBuffer", gmfAttachZBuffer),
    GM_BIND_METHOD_RECORD("SetZCull", gmfSetZCull),
};

GM_DOC_TYPE_PAGE("Offscreen", "drawing",
                 "A render target of its own size: between `Begin` and `End` every drawing call goes into its "
                 "texture, which sprite infos, fonts, shaders and effects can then use.",
                 "Made by `K.NewOffscreen( width, height, depthMode, vram )` or `K.NewOffscreen( table )`; it goes "
                 "when the last value holding it is collected.",
                 "");

// One row per method in kRecords, giving its name, arguments, result and description.
const gmDocRow kOffscreenDocs[] = {
    {"GetWidth", "", "int -- pixels", "The width given at creation or by `SetSize` (not changed by `Resize`)."},
    {"GetHeight", "", "int -- pixels", "The height given at creation or by `SetSize` (not changed by `Resize`)."},
    {"SetSize", "width: int -- pixels; height: int -- pixels", "nothing",
     "Changes the size `GetWidth` and `GetHeight` report; the target itself keeps its size. A value of another kind "
     "is an error and the call fails."},
    {"Resize", "width: int -- pixels; height: int -- pixels", "nothing",
     "Gives the target (and its textures) a new size; the size `GetWidth` and `GetHeight` report stays. A size "
     "outside 1 to the largest texture edge, or a value of another kind, is an error and the call fails."},
    {"Begin", "deferred: int = 0 -- non-zero records the drawing for `ExecuteCommandList`", "nothing",
     "Draws into the target from now on, with the viewport and scissor set to its size. Beginning a target already "
     "begun is an error and the call fails."},
    {"End", "", "nothing", "Draws into the previous target again."},
    {"ExecuteCommandList", "", "nothing",
     "Replays into the target what a deferred `Begin` recorded, then drops the recording; nothing when none is held."},
    {"GetTexture", "", "Texture or null -- null when it has no colour texture", "The target's colour texture."},
    {"GetZBufferTexture", "", "Texture or null -- null when it has no depth texture", "The target's depth texture."},
    {"AttachTexture", "texture: Texture or any -- anything else detaches", "nothing",
     "Makes the texture the target's colour texture; a value that is not a texture leaves it with none."},
    {"AttachZBuffer", "texture: Texture or any -- anything else detaches", "nothing",
     "Makes the texture the target's depth texture; a value that is not a texture leaves it with none."},
    {"SetZCull", "a: any (ignored) -- not read; b: any (ignored) -- not read; c: any (ignored) -- not read", "nothing",
     "Does nothing on this system; kept for scripts."},
};
GM_DOC_TYPE("Offscreen", kOffscreenDocs);

const gmDocRow kOffscreenFunctionDocs[] = {
    {"NewOffscreen",
     "width: int or table -- pixels, or one table with the fields vram, width, height, name (string), zbuffer, "
     "zcull, zbuffer_with_stencil, create_texture (default 1), tile_mem, attach_texture, attach_zbuffer, "
     "texture_format (RGBA or LUMINANCE) and msaa_disabled; "
     "height: int -- pixels; depthMode: int -- 0 none, 1 depth buffer, 2 depth buffer with z-cull; "
     "vram: VramManager or null -- the video-memory manager to allocate from, or null; tileMem: int = 0 -- non-zero uses tiled memory",
     "Offscreen",
     "Makes a render target with an RGBA colour texture named gmOffscreen unless the table says otherwise. A size "
     "outside 1 to the largest texture edge, another texture_format, or an argument of another kind is an error "
     "and the call fails."},
};
GM_DOC_TABLE("K", kOffscreenFunctionDocs);

}  // namespace

// Registers the type under the table K with gmfNewOffscreen as its constructor; kClass is static,
// so the record persists after the call.
void RegisterOffscreenBindings(gmMachine* machine) {
    static const gmBindingClass kClass = {"Offscreen", "K", kRecords, int(sizeof(kRecords) / sizeof(kRecords[0]))};
    StrongWrapper<GmOffscreen>::Register(machine, kClass, &gmfNewOffscreen);
}

}  // namespace plexa2d
