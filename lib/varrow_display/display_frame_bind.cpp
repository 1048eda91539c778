/*
 * Binds the render layer's drawing state to scripts. Each gmf function reads its arguments through
 * gmBindArgs (GetBoundTexture reads its parameter directly), checks them and forwards them to the
 * calling thread's GlWrap. Without a GlWrap, the calls that change GlWrap state change nothing and
 * return GM_OK. Camera pushes and pops go through PushCamera and PopCamera, which check both
 * matrix stacks before touching either. The matrix functions act on whichever stack UseModelView
 * or UseProjection last selected. RegisterDisplayFrameFunctions puts everything into K, and
 * SetPrimitiveConstants installs the primitive codes as globals.
 */
#include "lib/varrow_display/display_frame_bind.h"

#include <cmath>
#include <cstring>

#include "engine/core/float_to_int.h"
#include "lib/tyx/default_shaders.h"
#include "lib/tyx/glwrap.h"
#include "lib/tyx/render_state_names.h"
#include "lib/tyx/show_texture.h"
#include "lib/tyx/texture_object.h"
#include "lib/tyx/window.h"
#include "lib/varrow_display/render_state_enums.h"
#include "script/gmBind.h"
#include "script/gmDoc.h"
#include "script/gmThread.h"
#include "script/gmVector4.h"

namespace plexa2d {

namespace {

// Tells the stacks apart by address; any stack that is neither projection nor model-view is named
// "texture".
const char* StackName(tyx::GlWrap& wrap, const tyx::MatrixStack& stack) {
    if (&stack == &wrap.Projection()) return "projection";
    return &stack == &wrap.Modelview() ? "model-view" : "texture";
}

}  // namespace

// Pushes onto both stacks or onto neither: room is checked on each before the push, so a refusal
// leaves both unchanged. When both are full, the message names the projection stack.
int PushCamera(const gmBindArgs& args, const math::matrix& projection, const math::matrix* modelview) {
    tyx::GlWrap* wrap = tyx::GetGlWrap();
    if (!wrap) return GM_OK;
    tyx::MatrixStack& p = wrap->Projection();
    tyx::MatrixStack& m = wrap->Modelview();
    // A count that has reached the depth means the stack is full.
    if (p.GetCount() >= p.GetDepth() || m.GetCount() >= m.GetDepth())
        return args.Error("the %s stack is full", StackName(*wrap, p.GetCount() >= p.GetDepth() ? p : m));
    wrap->PushCamera(projection, modelview);
    return GM_OK;
}

// Refuses when either stack has only its base entry, so the base is never popped and a refused pop
// leaves both stacks as they were.
int PopCamera(const gmBindArgs& args) {
    tyx::GlWrap* wrap = tyx::GetGlWrap();
    if (!wrap) return GM_OK;
    tyx::MatrixStack& p = wrap->Projection();
    tyx::MatrixStack& m = wrap->Modelview();
    if (p.GetCount() <= 1 || m.GetCount() <= 1)
        return args.Error("the %s stack has one entry", StackName(*wrap, p.GetCount() <= 1 ? p : m));
    wrap->PopCamera();
    return GM_OK;
}

// The axis-angle matrix in column-major order; only a unit axis gives a pure rotation. Example:
// axis (0, 0, 1) at angle pi/2 gives c 0, s 1, t 1, so the first column is (0, 1, 0, 0) and x
// turns onto y.
math::matrix MakeAxisAngleRotation(f32 x, f32 y, f32 z, f32 angle) {
    const f32 c = std::cos(angle), s = std::sin(angle), t = 1.0f - c;
    return {{t * x * x + c, t * x * y + z * s, t * x * z - y * s, 0,  //
             t * x * y - z * s, t * y * y + c, t * y * z + x * s, 0,  //
             t * x * z + y * s, t * y * z - x * s, t * z * z + c, 0,  //
             0, 0, 0, 1}};
}

namespace {

// Every function acts on the calling thread's render state; without one
// (no renderer on this thread) the calls still check their arguments and
// succeed.
tyx::GlWrap* Wrap() { return tyx::GetGlWrap(); }

bool IsNumber(const gmVariable& v) { return v.IsFloat() || v.IsInt(); }

// A vector4 argument; anything else is refused in the manner of the
// float-or-int message.
bool Vector4Arg(const gmBindArgs& args, int i, const char* name, f32 out[4]) {
    if (gmGetVector4(args.Arg(i), out)) return true;
    args.Thread()->LogFormat("expecting param %d (%s) as vector4", i, name);
    return false;
}

// An int argument that counts as 0 when missing or of another type.
i32 IntOrZero(const gmBindArgs& args, int i) {
    // A float counts as 0 too, so DepthMask(1.0) turns depth writes off.
    const gmVariable v = args.Arg(i);
    return v.IsInt() ? v.m_int : 0;
}

// A vector4, or r, g, b, a numbers (ints converted).
bool ReadColourArgs(const gmBindArgs& args, f32 c[4]) {
    // A vector4 in argument 0 wins. Otherwise four numbers are needed, and the first non-number
    // fails the read.
    if (gmGetVector4(args.Arg(0), c)) return true;
    static const char* const kNames[4] = {"x", "y", "z", "w"};
    for (int i = 0; i < 4; ++i)
        if (!args.FloatOrInt(i, kNames[i], c[i])) return false;
    return true;
}

// Four numbers x, y, w, h, each truncated to int.
bool ReadRectArgs(const gmBindArgs& args, i32 r[4]) {
    static const char* const kNames[4] = {"x", "y", "w", "h"};
    f32 f[4];
    for (int i = 0; i < 4; ++i)
        if (!args.FloatOrInt(i, kNames[i], f[i])) return false;
    for (int i = 0; i < 4; ++i) r[i] = orm::TruncateToInt(f[i]);
    return true;
}

// --- screen and normal space ----------------------------------------------------

// Origin at the top left, y down, in units of 1920 x 1080 or of the viewport.
int gmfPushScreenSpace(gmThread* thread) {
    // Returns before any argument is read when the thread has no render state.
    gmBindArgs args(thread, GM_BIND_SITE("PushScreenSpace([useViewport], [near], [far])"));
    tyx::GlWrap* wrap = Wrap();
    if (!wrap) return GM_OK;
    f32 width = 1920.0f, height = 1080.0f;
    // Only a non-zero int selects the viewport's size; a float such as 1.0 keeps 1920 x 1080.
    if (args.Arg(0).IsInt() && args.Arg(0).m_int != 0) {
        width = f32(wrap->GetViewport().width);
        height = f32(wrap->GetViewport().height);
    }
    f32 nearZ = -1.0f, farZ = 1.0f;
    // Near and far are read only when they are numbers; any other value quietly keeps the default.
    if (IsNumber(args.Arg(1))) args.FloatOrInt(1, "near", nearZ);
    if (IsNumber(args.Arg(2))) args.FloatOrInt(2, "far", farZ);
    math::matrix ortho;
    MakeOrthoMatrix(ortho.m, 0.0f, width, height, 0.0f, nearZ, farZ);
    return PushCamera(args, ortho, nullptr);
}

// Does the same as PopNormalSpace: whichever camera was pushed last is popped, whichever space
// pushed it.
int gmfPopScreenSpace(gmThread* thread) { return PopCamera(gmBindArgs(thread, GM_BIND_SITE("PopScreenSpace()"))); }

// Takes no arguments; the box is fixed at -1 to 1 on every axis.
int gmfPushNormalSpace(gmThread* thread) {
    gmBindArgs args(thread, GM_BIND_SITE("PushNormalSpace()"));
    math::matrix ortho;
    MakeOrthoMatrix(ortho.m, -1.0f, 1.0f, -1.0f, 1.0f, -1.0f, 1.0f);
    return PushCamera(args, ortho, nullptr);
}

int gmfPopNormalSpace(gmThread* thread) { return PopCamera(gmBindArgs(thread, GM_BIND_SITE("PopNormalSpace()"))); }

// --- blend, capabilities, depth and stencil ---------------------------------------

// Texturing off; blend, alpha test, cull face, stencil and depth test off;
// both blend equations add. Factors, masks and depth settings stay.
int gmfResetStates(gmThread*) {
    tyx::GlWrap* wrap = Wrap();
    if (!wrap) return GM_OK;
    // Texturing is turned off through the default shader set, not through Disable.
    if (tyx::DefaultShaderSet* set = wrap->GetDefaultShaderSet()) set->SetTextured(false);
    for (i32 code : {258, 257, 260, 265, 262}) wrap->Disable(code);
    wrap->SetBlendEquation(1);
    return GM_OK;
}

int gmfBlendEquation(gmThread* thread) {
    gmBindArgs args(thread, GM_BIND_SITE("BlendEquation(equation, [alphaEquation])"));
    // The second argument is counted but never read; one equation serves colour and alpha.
    if (args.Count() != 1 && args.Count() != 2) return args.Error("expected 1 or 2 parameters");
    const char* name = nullptr;
    if (!args.String(0, "equation", name)) return GM_EXCEPTION;
    if (tyx::GlWrap* wrap = Wrap()) wrap->SetBlendEquation(u32(StringToBlendEquation(name)));
    return GM_OK;
}

// Two names (source, destination) for colour and alpha alike; a third and a
// fourth are accepted and not used.
int gmfBlendFunc(gmThread* thread) {
    gmBindArgs args(thread, GM_BIND_SITE("BlendFunc(src, dst, [srcAlpha, dstAlpha])"));
    // Three arguments are refused even though only the first two are read.
    if (args.Count() != 2 && args.Count() != 4) return args.Error("expected 2 or 4 parameters");
    const char* source = nullptr;
    const char* destination = nullptr;
    if (!args.String(0, "src", source) || !args.String(1, "dst", destination)) return GM_EXCEPTION;
    if (tyx::GlWrap* wrap = Wrap()) wrap->BlendFunc(u32(StringToEnum(source)), u32(StringToEnum(destination)));
    return GM_OK;
}

int gmfBlendColor(gmThread* thread) {
    gmBindArgs args(thread, GM_BIND_SITE("BlendColor(colour)"));
    f32 c[4];
    // Only a vector4 is accepted; four loose numbers fail, unlike Color and ClearColor.
    if (!Vector4Arg(args, 0, "colour", c)) return GM_EXCEPTION;
    if (tyx::GlWrap* wrap = Wrap()) wrap->SetBlendColor(c[0], c[1], c[2], c[3]);
    return GM_OK;
}

// Alpha testing has no device state: only the value is checked.
int gmfAlphaFunc(gmThread* thread) {
    gmBindArgs args(thread, GM_BIND_SITE("AlphaFunc(function, value)"));
    f32 value = 0;
    // The function name in argument 0 is neither read nor checked.
    return args.FloatOrInt(1, "value", value) ? GM_OK : GM_EXCEPTION;
}

// "TEXTURE_2D" switches the default programs' texturing; other names their
// capability bit of the current level and its device state.
int SetCapability(gmThread* thread, bool on) {
    // The site string is chosen per call, so errors name Enable or Disable.
    gmBindArgs args(thread, GM_BIND_SITE(on ? "Enable(name)" : "Disable(name)"));
    const char* name = nullptr;
    // The name is checked even when there is no render state.
    if (!args.String(0, "name", name)) return GM_EXCEPTION;
    tyx::GlWrap* wrap = Wrap();
    if (!wrap) return GM_OK;
    const i32 code = StringToEnum(name);
    // TEXTURE_2D never reaches Enable or Disable; without a default shader set it changes nothing.
    if (code == tyx::kCapTexture2D) {
        if (tyx::DefaultShaderSet* set = wrap->GetDefaultShaderSet()) set->SetTextured(on);
    } else if (on) {
        wrap->Enable(code);
    } else {
        wrap->Disable(code);
    }
    return GM_OK;
}
int gmfEnable(gmThread* thread) { return SetCapability(thread, true); }
int gmfDisable(gmThread* thread) { return SetCapability(thread, false); }

// The blend state object is dropped only when the mask changes.
int gmfColorMask(gmThread* thread) {
    gmBindArgs args(thread, GM_BIND_SITE("ColorMask(r, g, b, a)"));
    i32 c[4];
    static const char* const kNames[4] = {"r", "g", "b", "a"};
    // All four must pass the Int read; the first that fails stops the call before anything is set.
    for (int i = 0; i < 4; ++i)
        if (!args.Int(i, kNames[i], c[i])) return GM_EXCEPTION;
    if (tyx::GlWrap* wrap = Wrap()) wrap->SetColorMask(c[0] != 0, c[1] != 0, c[2] != 0, c[3] != 0);
    return GM_OK;
}

int gmfDepthMask(gmThread* thread) {
    gmBindArgs args(thread, GM_BIND_SITE("DepthMask([flag])"));
    // A missing argument gives 0, so DepthMask() turns depth writes off.
    if (tyx::GlWrap* wrap = Wrap()) wrap->SetDepthMask(IntOrZero(args, 0) != 0);
    return GM_OK;
}

int gmfStencilMask(gmThread* thread) {
    gmBindArgs args(thread, GM_BIND_SITE("StencilMask([mask])"));
    // Keeps the low 8 bits: 0x1FF becomes 0xFF, and a missing argument gives 0.
    if (tyx::GlWrap* wrap = Wrap()) wrap->SetStencilMask(u32(IntOrZero(args, 0)) & 0xFFu);
    return GM_OK;
}

// The render layer's stencil operation names (see StringToTestEnum).
int gmfStencilOp(gmThread* thread) {
    gmBindArgs args(thread, GM_BIND_SITE("StencilOp(fail, depthFail, pass)"));
    const char* names[3] = {};
    static const char* const kNames[3] = {"fail", "depthFail", "pass"};
    // All three names are read before anything is set, so one bad name leaves the operations
    // unchanged.
    for (int i = 0; i < 3; ++i)
        if (!args.String(i, kNames[i], names[i])) return GM_EXCEPTION;
    // Each name is looked up in the stencil-operation names of the render layer.
    if (tyx::GlWrap* wrap = Wrap())
        wrap->SetStencilOp(u32(tyx::RenderStateCode(tyx::kNameStencilOp, names[0])),
                           u32(tyx::RenderStateCode(tyx::kNameStencilOp, names[1])),
                           u32(tyx::RenderStateCode(tyx::kNameStencilOp, names[2])));
    return GM_OK;
}

int gmfStencilFunc(gmThread* thread) {
    gmBindArgs args(thread, GM_BIND_SITE("StencilFunc(function, reference, mask)"));
    const char* name = nullptr;
    i32 reference = 0, mask = 0;
    if (!args.String(0, "function", name) || !args.Int(1, "reference", reference) || !args.Int(2, "mask", mask))
        return GM_EXCEPTION;
    // Reference and mask both keep their low 8 bits: 256 becomes 0 and -1 becomes 255.
    if (tyx::GlWrap* wrap = Wrap()) wrap->SetStencilFunc(u32(StringToTestEnum(name)), reference & 0xFF, u32(mask) & 0xFFu);
    return GM_OK;
}

int gmfDepthFunc(gmThread* thread) {
    gmBindArgs args(thread, GM_BIND_SITE("DepthFunc(function)"));
    const char* name = nullptr;
    if (!args.String(0, "function", name)) return GM_EXCEPTION;
    if (tyx::GlWrap* wrap = Wrap()) wrap->SetDepthFunc(u32(StringToTestEnum(name)));
    return GM_OK;
}

// Z-cull, line width, the back texture and debug markers have no effect here.
int gmfNothing(gmThread*) { return GM_OK; }

// --- clears and colour ------------------------------------------------------------

int gmfClearColor(gmThread* thread) {
    gmBindArgs args(thread, GM_BIND_SITE("ClearColor(colour)"));
    f32 c[4] = {0, 0, 0, 0};
    // Failing to read leaves the clear colour untouched.
    if (!ReadColourArgs(args, c)) return GM_EXCEPTION;
    if (tyx::GlWrap* wrap = Wrap()) wrap->SetClearColor(c[0], c[1], c[2], c[3]);
    return GM_OK;
}

int gmfClearDepthStencil(gmThread* thread) {
    gmBindArgs args(thread, GM_BIND_SITE("ClearDepthStencil(depth, stencil)"));
    f32 depth = 0;
    i32 stencil = 0;
    if (!args.FloatOrInt(0, "depth", depth) || !args.Int(1, "stencil", stencil)) return GM_EXCEPTION;
    // The stencil value is passed as read, without masking to 8 bits.
    if (tyx::GlWrap* wrap = Wrap()) wrap->SetClearDepthStencil(depth, u32(stencil));
    return GM_OK;
}

// Mask bits: 1 colour, 2 depth, 4 stencil.
int gmfClear(gmThread* thread) {
    gmBindArgs args(thread, GM_BIND_SITE("Clear(mask)"));
    i32 mask = 0;
    if (!args.Int(0, "mask", mask)) return GM_EXCEPTION;
    // Bits above 4 are dropped: a mask of 9 clears colour only.
    if (tyx::GlWrap* wrap = Wrap()) wrap->Clear(static_cast<u32>(mask) & 7u);
    return GM_OK;
}

int gmfColor(gmThread* thread) {
    gmBindArgs args(thread, GM_BIND_SITE("Color(colour)"));
    f32 c[4] = {0, 0, 0, 0};
    if (!ReadColourArgs(args, c)) return GM_EXCEPTION;
    // The drawing colour used by later draw calls on this thread.
    if (tyx::GlWrap* wrap = Wrap()) wrap->SetColor(c[0], c[1], c[2], c[3]);
    return GM_OK;
}

// --- viewport and scissor -----------------------------------------------------------

int gmfGetViewport(gmThread* thread) {
    tyx::GlRect r;
    // Without render state r keeps its default-constructed values, and a vector4 is still pushed.
    if (tyx::GlWrap* wrap = Wrap()) r = wrap->GetViewport();
    gmVariable v;
    // The integer rectangle is pushed as floats in x, y, width, height order.
    v.SetUserObject(NewVector4ObjectOnThread(thread, f32(r.x), f32(r.y), f32(r.width), f32(r.height)));
    thread->Push(v);
    return GM_OK;
}

int gmfViewport(gmThread* thread) {
    gmBindArgs args(thread, GM_BIND_SITE("Viewport(x, y, w, h)"));
    i32 r[4];
    if (!ReadRectArgs(args, r)) return GM_EXCEPTION;
    if (tyx::GlWrap* wrap = Wrap()) {
        // The scissor always follows the viewport; call Scissor afterwards to narrow it.
        wrap->Viewport(r[0], r[1], r[2], r[3]);
        wrap->Scissor(r[0], r[1], r[2], r[3]);
    }
    return GM_OK;
}

// At most six saved entries; neither changes the live viewport or scissor.
int gmfPushViewport(gmThread*) {
    // The qualified name calls ViewportStack's Push itself, not any other Push that GlWrap may
    // declare.
    if (tyx::GlWrap* wrap = Wrap()) wrap->tyx::ViewportStack::Push();
    return GM_OK;
}

int gmfPopViewport(gmThread*) {
    // Drops the saved entry without restoring it, per the comment above.
    if (tyx::GlWrap* wrap = Wrap()) wrap->tyx::ViewportStack::Pop();
    return GM_OK;
}

int gmfScissor(gmThread* thread) {
    gmBindArgs args(thread, GM_BIND_SITE("Scissor(x, y, w, h)"));
    i32 r[4];
    if (!ReadRectArgs(args, r)) return GM_EXCEPTION;
    // Changes the scissor only; the viewport stays.
    if (tyx::GlWrap* wrap = Wrap()) wrap->Scissor(r[0], r[1], r[2], r[3]);
    return GM_OK;
}

// --- default shaders and texture display ----------------------------------------------

tyx::DefaultShaderSet* DefaultShaders() {
    tyx::GlWrap* wrap = Wrap();
    return wrap ? wrap->GetDefaultShaderSet() : nullptr;
}

int gmfDefaultShaderBegin(gmThread*) {
    // Begin and End are not paired or counted here.
    if (tyx::DefaultShaderSet* set = DefaultShaders()) set->Begin();
    return GM_OK;
}

int gmfDefaultShaderEnd(gmThread*) {
    if (tyx::DefaultShaderSet* set = DefaultShaders()) set->End();
    return GM_OK;
}

int gmfDefaultShaderEnableTex(gmThread* thread) {
    gmBindArgs args(thread, GM_BIND_SITE("DefaultShaderEnableTex(flag)"));
    i32 flag = 0;
    if (!args.Int(0, "flag", flag)) return GM_EXCEPTION;
    // Any non-zero int turns texturing on.
    if (tyx::DefaultShaderSet* set = DefaultShaders()) set->SetTextured(flag != 0);
    return GM_OK;
}

// The two vectors go to the display's first and second vector (its scale and
// its translation) in the order given.
int ShowTextureCall(gmThread* thread, bool transformed) {
    // All three arguments are read before the render state is checked, so bad arguments fail even
    // without a renderer.
    gmBindArgs args(thread, transformed ? GM_BIND_SITE("ShowTexture(texture, position, size)")
                                        : GM_BIND_SITE("ShowTextureNoTransform(texture, position, size)"));
    tyx::TextureObject* texture = nullptr;
    f32 a[3], b[3];
    if (!args.Object(0, "texture", texture) || !args.Vector(1, "position", a[0], a[1], a[2]) ||
        !args.Vector(2, "size", b[0], b[1], b[2]))
        return GM_EXCEPTION;
    if (!Wrap()) return GM_OK;
    // a is the position argument and b the size; the trailing flags are passed as fixed values.
    if (transformed)
        tyx::ShowTexture(texture, a[0], a[1], a[2], b[0], b[1], b[2], false, false, false);
    else
        tyx::ShowTextureNoTransform(texture, a[0], a[1], a[2], b[0], b[1], b[2], false);
    return GM_OK;
}
int gmfShowTexture(gmThread* thread) { return ShowTextureCall(thread, true); }
int gmfShowTextureNoTransform(gmThread* thread) { return ShowTextureCall(thread, false); }

// --- matrix stacks ------------------------------------------------------------------

int gmfUseModelView(gmThread*) {
    // Later PushMatrix, PopMatrix, LoadIdentity, Translate, Rotate and Scale calls act on this
    // stack.
    if (tyx::GlWrap* wrap = Wrap()) wrap->SelectModelview();
    return GM_OK;
}

int gmfUseProjection(gmThread*) {
    // Selects the projection stack for the same matrix functions.
    if (tyx::GlWrap* wrap = Wrap()) wrap->SelectProjection();
    return GM_OK;
}

// A push on a full stack and a pop of its last entry are refused.
int gmfPushMatrix(gmThread* thread) {
    gmBindArgs args(thread, GM_BIND_SITE("PushMatrix()"));
    tyx::GlWrap* wrap = Wrap();
    // A false result from PushMatrix is the refusal; the message names whichever stack is current.
    if (wrap && !wrap->PushMatrix()) return args.Error("the %s stack is full", StackName(*wrap, wrap->Current()));
    return GM_OK;
}

int gmfPopMatrix(gmThread* thread) {
    gmBindArgs args(thread, GM_BIND_SITE("PopMatrix()"));
    tyx::GlWrap* wrap = Wrap();
    // A false result is the refusal of a pop down past the last entry.
    if (wrap && !wrap->PopMatrix()) return args.Error("the %s stack has one entry", StackName(*wrap, wrap->Current()));
    return GM_OK;
}

int gmfLoadIdentity(gmThread*) {
    // Resets only the top of the current stack.
    if (tyx::GlWrap* wrap = Wrap()) wrap->LoadIdentity();
    return GM_OK;
}

// top = top x T (x, y, z), the translation-only flag kept.
int gmfTranslate(gmThread* thread) {
    gmBindArgs args(thread, GM_BIND_SITE("Translate(vector)"));
    f32 x = 0, y = 0, z = 0;
    // The argument is called "val" in error messages.
    if (!args.Vector(0, "val", x, y, z)) return GM_EXCEPTION;
    if (tyx::GlWrap* wrap = Wrap()) wrap->Translate(x, y, z);
    return GM_OK;
}

int gmfRotate(gmThread* thread) {
    gmBindArgs args(thread, GM_BIND_SITE("Rotate(axis, angle)"));
    f32 x = 0, y = 0, z = 0, angle = 0;
    // The axis goes into the matrix as given, without normalising.
    if (!args.Vector(0, "axis", x, y, z) || !args.FloatOrInt(1, "angle", angle)) return GM_EXCEPTION;
    if (tyx::GlWrap* wrap = Wrap()) wrap->MultMatrix(MakeAxisAngleRotation(x, y, z, angle), true);
    return GM_OK;
}

// About one axis: 0 x, 1 y, 2 z.
int RotateAbout(gmThread* thread, int axis) {
    // All three axes share this site string, so errors do not name which one was called.
    gmBindArgs args(thread, GM_BIND_SITE("Rotate[XYZ](angle)"));
    f32 angle = 0;
    if (!args.FloatOrInt(0, "angle", angle)) return GM_EXCEPTION;
    tyx::GlWrap* wrap = Wrap();
    if (!wrap) return GM_OK;
    const f32 c = std::cos(angle), s = std::sin(angle);
    math::matrix r = math::matrix::Identity();
    // Axis 0 turns y towards z, axis 1 turns z towards x, and axis 2 turns x towards y. Example:
    // RotateZ(pi/2) gives c 0 and s 1 in the x-y block, taking x onto y.
    const int a = (axis + 1) % 3, b = (axis + 2) % 3;  // the plane turned: a towards b
    r(a, a) = c;
    r(b, a) = s;
    r(a, b) = -s;
    r(b, b) = c;
    wrap->MultMatrix(r, true);
    return GM_OK;
}
int gmfRotateX(gmThread* thread) { return RotateAbout(thread, 0); }
int gmfRotateY(gmThread* thread) { return RotateAbout(thread, 1); }
int gmfRotateZ(gmThread* thread) { return RotateAbout(thread, 2); }

// top = top x diag(x, y, z, 1), the translation-only flag cleared.
int gmfScale(gmThread* thread) {
    gmBindArgs args(thread, GM_BIND_SITE("Scale(vector)"));
    f32 x = 0, y = 0, z = 0;
    // Zero factors are passed through unchanged.
    if (!args.Vector(0, "val", x, y, z)) return GM_EXCEPTION;
    if (tyx::GlWrap* wrap = Wrap()) wrap->Scale(x, y, z);
    return GM_OK;
}

// --- names, textures and the frame's target ---------------------------------------------

int gmfStringToEnum(gmThread* thread) {
    gmBindArgs args(thread, GM_BIND_SITE("StringToEnum(name)"));
    const char* name = nullptr;
    if (!args.String(0, "name", name)) return GM_EXCEPTION;
    // Needs no render state; the code is pushed even when there is no renderer.
    thread->PushInt(StringToEnum(name));
    return GM_OK;
}

int gmfStringToBlendEquation(gmThread* thread) {
    gmBindArgs args(thread, GM_BIND_SITE("StringToBlendEquation(name)"));
    const char* name = nullptr;
    if (!args.String(0, "name", name)) return GM_EXCEPTION;
    // The same lookup that BlendEquation uses, exposed to scripts.
    thread->PushInt(StringToBlendEquation(name));
    return GM_OK;
}

// "COLOR0" or "DEPTH" of the bound target; nothing when the slot is empty.
int gmfGetBoundTexture(gmThread* thread) {
    // A missing parameter gives a nil variable, which fails the string check. No message is logged
    // here, unlike the gmBindArgs calls.
    const gmVariable name = thread->GetNumParams() > 0 ? *thread->Param(0) : gmVariable();
    if (!name.IsString()) return GM_EXCEPTION;
    const char* text = name.m_string->GetString();
    i32 slot;
    if (std::strcmp(text, "COLOR0") == 0) slot = tyx::FrameBufferAttachmentDefs::kColour0;
    else if (std::strcmp(text, "DEPTH") == 0) slot = tyx::FrameBufferAttachmentDefs::kDepth;
    else return GM_EXCEPTION;
    tyx::GlWrap* wrap = Wrap();
    if (!wrap) return GM_OK;
    // The depth slot is fetched through the same attachment getter as colour.
    common::StrongHandle<tyx::TextureObject> texture = wrap->GetBoundColourAttachment(slot);
    // An empty slot returns without pushing a value.
    if (texture) StrongWrapper<tyx::TextureObject>::Push(thread, texture.Get());
    return GM_OK;
}

int gmfBindBackBuffer(gmThread*) {
    // Goes to the window, not the thread's render state, so it runs even on a thread without a
    // renderer.
    tyx::Window::Get().BindBackBuffer();
    return GM_OK;
}


// --- the reference (script/gmDoc.h) -------------------------------------------------------
// Colours are 0-1 per channel. Screen space has its origin at the top left,
// y down; normal space runs from -1 to 1 on both axes.

GM_DOC_TABLE_PAGE("K", "drawing",
                  "The engine's main script table: drawing state, transforms and viewport, the game clock, "
                  "constructors of the bound types (`K.New...`) and the engine's services. Drawing functions act on "
                  "the calling thread's render state; nothing is drawn until a draw call uses that state.",
                  "drawing.md");

const gmDocRow kFrameDocs[] = {
    {"PushScreenSpace",
     "useViewport: int = 0 -- non-zero uses the viewport's size; near: float or int = -1 -- near clipping depth; far: float or int = 1 -- far clipping depth",
     "nothing",
     "Pushes a projection of screen space: origin at the top left, y down, 1920 x 1080 units (or the viewport's "
     "pixels), and an identity model-view. A full matrix stack is an error and the call fails."},
    {"PopScreenSpace", "", "nothing",
     "Pops what `PushScreenSpace` pushed. A stack with one entry is an error and the call fails."},
    {"PushNormalSpace", "", "nothing",
     "Pushes a projection from -1 to 1 on both axes and an identity model-view. A full stack is an error and the call fails."},
    {"PopNormalSpace", "", "nothing",
     "Pops what `PushNormalSpace` pushed. A stack with one entry is an error and the call fails."},
    {"ResetStates", "", "nothing",
     "Turns texturing, blending, alpha test, culling, stencil and depth test off and sets both blend equations to add."},
    {"BlendEquation", "equation: string -- \"FUNC_ADD\", \"MIN\", \"MAX\", \"FUNC_SUBTRACT\", ...; alphaEquation: string = (unused) -- accepted and not read (one equation serves both)",
     "nothing",
     "Sets the colour and alpha blend equation from the name (an unknown name gives none). Another number of "
     "arguments than 1 or 2 is an error and the call fails."},
    {"BlendFunc",
     "src: string -- source factor (\"SRC_ALPHA\", \"ONE\", ...); dst: string -- destination factor; "
     "srcAlpha: string = (unused) -- accepted and not read; dstAlpha: string = (unused) -- accepted and not read",
     "nothing",
     "Sets the source and destination blend factors for colour and alpha. Another number of arguments than 2 or 4 "
     "is an error and the call fails."},
    {"BlendColor", "colour: vector4 -- 0-1 colour", "nothing", "Sets the constant blend colour."},
    {"AlphaFunc", "function: string -- (unused); value: float or int -- reference alpha, 0-1 (checked, not used)", "nothing",
     "Checks the value and changes nothing (alpha testing has no device state here)."},
    {"Enable", "name: string -- \"BLEND\", \"DEPTH_TEST\", \"STENCIL_TEST\", \"TEXTURE_2D\", ...", "nothing",
     "Turns a capability on; \"TEXTURE_2D\" turns on texturing of the default shaders."},
    {"Disable", "name: string -- \"BLEND\", \"DEPTH_TEST\", \"STENCIL_TEST\", \"TEXTURE_2D\", ...", "nothing",
     "Turns a capability off."},
    {"ColorMask", "r: int -- non-zero writes red; g: int -- non-zero writes green; b: int -- non-zero writes blue; a: int -- non-zero writes alpha", "nothing", "Sets which colour channels are written."},
    {"DepthMask", "flag: int = 0 -- non-zero writes depth", "nothing", "Sets whether depth is written."},
    {"StencilMask", "mask: int = 0 -- 0-255", "nothing", "Sets the stencil read and write masks."},
    {"StencilOp", "fail: string -- \"KEEP\", \"REPLACE\", \"INCR\", ...; depthFail: string -- action when the depth test fails, same names; pass: string -- action when both pass, same names", "nothing",
     "Sets the stencil operations for stencil fail, depth fail and pass."},
    {"StencilFunc", "function: string -- \"ALWAYS\", \"EQUAL\", \"LESS\", ...; reference: int -- 0-255; mask: int -- 0-255",
     "nothing", "Sets the stencil test."},
    {"DepthFunc", "function: string -- \"LESS\", \"LEQUAL\", \"ALWAYS\", ...", "nothing", "Sets the depth test's comparison."},
    {"ZCullLimit", "...: any (ignored)", "nothing", "Does nothing; kept for scripts."},
    {"ZCullControl", "...: any (ignored)", "nothing", "Does nothing; kept for scripts."},
    {"LineWidth", "...: any (ignored)", "nothing", "Does nothing; kept for scripts."},
    {"ClearColor",
     "x: vector4 or float or int -- the whole 0-1 colour, or red; y: float or int = (with four numbers) -- green; "
     "z: float or int = (with four numbers) -- blue; w: float or int = (with four numbers) -- alpha",
     "nothing", "Sets the colour `Clear` clears to. A number of another kind is an error and the call fails."},
    {"ClearDepthStencil", "depth: float or int -- 0-1; stencil: int -- 0-255", "nothing",
     "Sets the depth and stencil `Clear` clears to."},
    {"Clear", "mask: int -- 1 colour, 2 depth, 4 stencil (added)", "nothing",
     "Clears the bound target's colour, depth and stencil as the mask says. A mask of another kind is an error and "
     "the call fails."},
    {"Color",
     "x: vector4 or float or int -- the whole 0-1 colour, or red; y: float or int = (with four numbers) -- green; "
     "z: float or int = (with four numbers) -- blue; w: float or int = (with four numbers) -- alpha",
     "nothing",
     "Sets the current drawing colour, e.g. `K.Color( 1, 0, 0, 1 )` for opaque red. A number of another kind is an "
     "error and the call fails."},
    {"GetViewport", "", "vector4 -- (x, y, width, height) in pixels", "The current viewport."},
    {"Viewport", "x: float or int -- pixels; y: float or int -- top edge, pixels; w: float or int -- width, pixels; h: float or int -- height, pixels", "nothing",
     "Sets the viewport and the scissor to the rectangle (from the top left, truncated)."},
    {"PushViewport", "", "nothing", "Saves the viewport (at most 6 saved)."},
    {"PopViewport", "", "nothing", "Drops the last saved viewport (the current one is not changed)."},
    {"Scissor", "x: float or int -- pixels; y: float or int -- top edge, pixels; w: float or int -- width, pixels; h: float or int -- height, pixels", "nothing",
     "Sets the scissor rectangle."},
    {"DefaultShaderBegin", "", "nothing", "Binds the default shaders."},
    {"DefaultShaderEnd", "", "nothing", "Unbinds the default shaders."},
    {"DefaultShaderEnableTex", "flag: int -- non-zero textures", "nothing", "Turns texturing of the default shaders on or off."},
    {"ShowTexture", "texture: Texture -- the texture to show; position: vector -- world units; size: vector -- world units", "nothing",
     "Draws the texture as a quad under the current matrices."},
    {"ShowTextureNoTransform", "texture: Texture -- the texture to show; position: vector -- normal space; size: vector -- normal space", "nothing",
     "Draws the texture as a quad, ignoring the matrices."},
    {"UseModelView", "", "nothing", "Makes the model-view stack the one matrix functions change."},
    {"UseProjection", "", "nothing", "Makes the projection stack the one matrix functions change."},
    {"PushMatrix", "", "nothing", "Saves the current stack's top matrix. A full stack is an error and the call fails."},
    {"PopMatrix", "", "nothing", "Restores the saved matrix. A stack with one entry is an error and the call fails."},
    {"LoadIdentity", "", "nothing", "Sets the current stack's top to identity."},
    {"Translate", "val: vector -- (x, y, z) world units", "nothing", "Multiplies the top matrix by a translation."},
    {"Rotate", "axis: vector -- as given, not normalised; angle: float or int -- radians", "nothing",
     "Multiplies the top matrix by a rotation about the axis."},
    {"RotateX", "angle: float or int -- radians", "nothing", "Multiplies the top matrix by a rotation about x."},
    {"RotateY", "angle: float or int -- radians", "nothing", "Multiplies the top matrix by a rotation about y."},
    {"RotateZ", "angle: float or int -- radians", "nothing", "Multiplies the top matrix by a rotation about z."},
    {"Scale", "val: vector -- (x, y, z) factors", "nothing", "Multiplies the top matrix by a scale."},
    {"StringToEnum", "name: string -- \"BLEND\", \"SRC_ALPHA\", \"COLOR_BUFFER_BIT\", ...", "int -- code, 0 for an unknown name",
     "The render code of a capability, blend factor or clear bit."},
    {"StringToBlendEquation", "name: string -- \"FUNC_ADD\", \"MIN\", ...", "int -- code, 0 for an unknown name",
     "The code of a blend equation."},
    {"GetBackTexture", "...: any (ignored)", "nothing", "Does nothing; kept for scripts."},
    {"GetBoundTexture", "name: string -- \"COLOR0\" or \"DEPTH\"", "Texture or null",
     "The texture bound to that slot of the current target, null when empty. Another name fails the call."},
    {"BindBackBuffer", "", "nothing", "Makes the window's back buffer the drawing target."},
    {"PushMarker", "...: any (ignored)", "nothing", "Does nothing; kept for scripts."},
    {"PopMarker", "", "nothing", "Does nothing; kept for scripts."},
};
// Attaches the rows to K in the script reference.
GM_DOC_TABLE("K", kFrameDocs);

const gmDocRow kFrameConstantDocs[] = {
    {"g_TYX_*", "", "int", "Primitive codes for drawing calls (points, lines, triangles, strips, fans, quads)."},
    {"g_Orm", "", "int", "1: the engine is running."},
};
// Documents the globals that SetPrimitiveConstants installs.
GM_DOC_TABLE("globals", kFrameConstantDocs);

}  // namespace

// Must run before scripts call any K drawing function; several names share gmfNothing.
void RegisterDisplayFrameFunctions(gmMachine* machine) {
    static const gmFunctionEntry kFunctions[] = {
        {"PushScreenSpace", &gmfPushScreenSpace, nullptr},
        {"PopScreenSpace", &gmfPopScreenSpace, nullptr},
        {"PushNormalSpace", &gmfPushNormalSpace, nullptr},
        {"PopNormalSpace", &gmfPopNormalSpace, nullptr},
        {"ResetStates", &gmfResetStates, nullptr},
        {"BlendEquation", &gmfBlendEquation, nullptr},
        {"BlendFunc", &gmfBlendFunc, nullptr},
        {"BlendColor", &gmfBlendColor, nullptr},
        {"AlphaFunc", &gmfAlphaFunc, nullptr},
        {"Enable", &gmfEnable, nullptr},
        {"Disable", &gmfDisable, nullptr},
        {"ColorMask", &gmfColorMask, nullptr},
        {"DepthMask", &gmfDepthMask, nullptr},
        {"StencilMask", &gmfStencilMask, nullptr},
        {"StencilOp", &gmfStencilOp, nullptr},
        {"StencilFunc", &gmfStencilFunc, nullptr},
        {"DepthFunc", &gmfDepthFunc, nullptr},
        {"ZCullLimit", &gmfNothing, nullptr},
        {"ZCullControl", &gmfNothing, nullptr},
        {"LineWidth", &gmfNothing, nullptr},
        {"ClearColor", &gmfClearColor, nullptr},
        {"ClearDepthStencil", &gmfClearDepthStencil, nullptr},
        {"Clear", &gmfClear, nullptr},
        {"Color", &gmfColor, nullptr},
        {"GetViewport", &gmfGetViewport, nullptr},
        {"Viewport", &gmfViewport, nullptr},
        {"PushViewport", &gmfPushViewport, nullptr},
        {"PopViewport", &gmfPopViewport, nullptr},
        {"Scissor", &gmfScissor, nullptr},
        {"DefaultShaderBegin", &gmfDefaultShaderBegin, nullptr},
        {"DefaultShaderEnd", &gmfDefaultShaderEnd, nullptr},
        {"DefaultShaderEnableTex", &gmfDefaultShaderEnableTex, nullptr},
        {"ShowTexture", &gmfShowTexture, nullptr},
        {"ShowTextureNoTransform", &gmfShowTextureNoTransform, nullptr},
        {"UseModelView", &gmfUseModelView, nullptr},
        {"UseProjection", &gmfUseProjection, nullptr},
        {"PushMatrix", &gmfPushMatrix, nullptr},
        {"PopMatrix", &gmfPopMatrix, nullptr},
        {"LoadIdentity", &gmfLoadIdentity, nullptr},
        {"Translate", &gmfTranslate, nullptr},
        {"Rotate", &gmfRotate, nullptr},
        {"RotateX", &gmfRotateX, nullptr},
        {"RotateY", &gmfRotateY, nullptr},
        {"RotateZ", &gmfRotateZ, nullptr},
        {"Scale", &gmfScale, nullptr},
        {"StringToEnum", &gmfStringToEnum, nullptr},
        {"StringToBlendEquation", &gmfStringToBlendEquation, nullptr},
        {"GetBackTexture", &gmfNothing, nullptr},
        {"GetBoundTexture", &gmfGetBoundTexture, nullptr},
        {"BindBackBuffer", &gmfBindBackBuffer, nullptr},
        {"PushMarker", &gmfNothing, nullptr},
        {"PopMarker", &gmfNothing, nullptr},
    };
    // Each entry is added to K on its own, one per call.
    for (const gmFunctionEntry& entry : kFunctions) machine->AddFunctionTable(&entry, 1, "K");
}

// Installs int globals; it runs separately from RegisterDisplayFrameFunctions.
void SetPrimitiveConstants(gmMachine* machine) {
    // The back end has no line loops, quad strips or polygons: those names
    // carry the primitive drawn instead.
    static const struct {
        const char* name;
        i32 code;
    } kConstants[] = {
        {"g_TYX_POINTS", 0},    {"g_TYX_LINES", 1},     {"g_TYX_LINE_LOOP", 1},      {"g_TYX_LINE_STRIP", 2},
        {"g_TYX_TRIANGLES", 3}, {"g_TYX_TRIANGLE_STRIP", 4}, {"g_TYX_TRIANGLE_FAN", 5}, {"g_TYX_QUADS", 6},
        {"g_TYX_QUAD_STRIP", 0}, {"g_TYX_POLYGON", 4},  {"g_Orm", 1},
    };
    // Codes repeat, so g_TYX_LINE_LOOP cannot be told from g_TYX_LINES by value, nor
    // g_TYX_QUAD_STRIP from g_TYX_POINTS, nor g_TYX_POLYGON from g_TYX_TRIANGLE_STRIP. g_Orm is
    // set to 1 in the same loop.
    for (const auto& c : kConstants) machine->GetGlobals()->SetByName(machine, c.name, gmVariable::Int(c.code));
}

}  // namespace plexa2d
