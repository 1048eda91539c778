/*
 * Wraps a vertex and a fragment program pair made from one VRAM manager, with four texture slots,
 * four vector arguments per stage, and blend, depth and alpha-test settings, and binds all of it
 * to script as the type "Shader". Load replaces both programs and clears the slots and vectors.
 * Bind applies the render settings through the GL wrapper, selects the device program of the two
 * shaders, hands textures, vectors and the model-view-projection matrix to the programs' arguments
 * and begins them; Unbind ends them. The script functions check their arguments, then write the
 * Shader's fields or call these methods, and K.NewShader makes and loads a shader.
 */
#include "lib/varrow_misc/shader_bind.h"

#include "engine/gfx/gfx_context.h"
#include "engine/gfx/gfx_device.h"
#include "lib/tyx/default_shaders.h"
#include "lib/tyx/glwrap.h"
#include "lib/varrow_misc/texture_bind.h"
#include "script/gmBind.h"
#include "script/gmDoc.h"
#include "script/gmPath.h"
#include "script/gmThread.h"
#include "script/gmVector4.h"

namespace plexa2d {

using shader_internal::ShaderFragShader;
using shader_internal::ShaderVertShader;

// Textures and programs are released before the VRAM handle that they were all made from.
Shader::~Shader() {
    for (auto& t : m_textures) t.Release();
    m_fragment.Release();
    m_vertex.Release();
    m_vram.Release();
}

// Both stages get new program objects on every call, even for a null name, so m_vertex and
// m_fragment are never empty after Load; every texture slot is emptied and every vector reset to
// zero.
void Shader::Load(const char* vertexFile, const char* fragmentFile) {
    // A null name leaves its stage without a program, as one that did not load.
    m_vertex = common::StrongHandle<ShaderVertShader>(new ShaderVertShader(m_vram));
    if (vertexFile) m_vertex->Load(vertexFile);
    m_fragment = common::StrongHandle<ShaderFragShader>(new ShaderFragShader(m_vram));
    if (fragmentFile) m_fragment->Load(fragmentFile);
    for (int i = 0; i < kSlots; ++i) {
        m_textures[i].Release();
        vertexVectors[i] = fragmentVectors[i] = math::v4{};
    }
}

void Shader::Bind(bool keepState) {
    tyx::GlWrap* wrap = tyx::GetGlWrap();
    // Without the GL wrapper nothing is applied: no render state, no program and no arguments.
    if (!wrap) return;
    tyx::GlWrap& g = *wrap;
    // The default shader set, when there is one, is switched to textured drawing even when the
    // state is kept.
    if (tyx::DefaultShaderSet* set = g.GetDefaultShaderSet()) set->SetTextured(true);
    // keepState skips every blend, depth and alpha-test change below; the program and its
    // arguments are still set.
    if (!keepState) {
        // Each mode passes its factor codes to the wrapper as they are; only mode 7 reads
        // blendColour, the colour last stored by BlendColor.
        switch (blendMode) {
            case 0: g.Disable(tyx::kCapBlend); break;
            case 1: g.Enable(tyx::kCapBlend), g.BlendFunc(4, 5); break;
            case 2: g.Enable(tyx::kCapBlend), g.BlendFunc(4, 1); break;
            case 3: g.Enable(tyx::kCapBlend), g.BlendFunc(0, 2); break;
            case 4: g.Enable(tyx::kCapBlend), g.BlendFunc(5, 2); break;
            case 5: g.Enable(tyx::kCapBlend), g.BlendFuncSeparate(4, 5, 0, 5); break;
            case 6: g.Enable(tyx::kCapBlend), g.BlendFuncSeparate(4, 5, 10, 1); break;
            case 7:
                g.Enable(tyx::kCapBlend);
                g.SetBlendColor(blendColour.x, blendColour.y, blendColour.z, blendColour.w);
                g.BlendFuncSeparate(4, 5, 13, 0);
                break;
            default: break;  // blending stays as it is
        }
        g.Enable(273);
        // Mode 0 turns depth writing and the test off, mode 1 tests without writing, and mode 2
        // turns the test on and leaves the depth mask as it was; any other value changes nothing.
        if (depthMode == 0) {
            g.SetDepthMask(false);
            g.Disable(tyx::kCapDepthTest);
        } else if (depthMode == 1) {
            g.SetDepthMask(false);
            g.Enable(tyx::kCapDepthTest);
        } else if (depthMode == 2) {
            g.Enable(tyx::kCapDepthTest);
        }
        // The alpha test follows alphaTest alone; alphaFunction is not read here.
        if (alphaTest) g.Enable(257);
        else g.Disable(257);
    }
    // The program of the two device shaders is selected, so that the arguments
    // reach its constant buffers.
    orm::GfxDevice_c* device = orm::GetGfxDevice();
    orm::GfxContext_c* ctx = orm::GetCurrentGfxContext();
    // The program is selected only when both stages hold a device shader; otherwise the selection
    // is left as it was and the arguments below are still handed to the stage objects.
    if (device && ctx && m_vertex && m_fragment && m_vertex->GetDeviceShader() && m_fragment->GetDeviceShader())
        ctx->SetShaderProgram(
            device->GetShaderProgram(m_vertex->GetDeviceShader(), m_fragment->GetDeviceShader()).Get());
    if (m_fragment) {
        ShaderFragShader& f = *m_fragment;
        // Texture arguments 5 to 8 take slots 0 to 3 in order, and arguments 0 to 3 take the four
        // fragment vectors.
        f.Arg<5>().SetTexture(m_textures[0].Get());
        f.Arg<6>().SetTexture(m_textures[1].Get());
        f.Arg<7>().SetTexture(m_textures[2].Get());
        f.Arg<8>().SetTexture(m_textures[3].Get());
        f.Arg<0>().Set(&fragmentVectors[0].x);
        f.Arg<1>().Set(&fragmentVectors[1].x);
        f.Arg<2>().Set(&fragmentVectors[2].x);
        f.Arg<3>().Set(&fragmentVectors[3].x);
        // The fragment stage begins before the vertex stage; Unbind ends them in the other order.
        f.Begin(g);
    }
    if (m_vertex) {
        ShaderVertShader& v = *m_vertex;
        v.Arg<0>().Set(&vertexVectors[0].x);
        v.Arg<1>().Set(&vertexVectors[1].x);
        v.Arg<2>().Set(&vertexVectors[2].x);
        v.Arg<3>().Set(&vertexVectors[3].x);
        // Argument 4 is given the wrapper's model-view-projection matrix as Bind runs.
        v.Arg<4>().SetVertexMatrix(g.ModelviewProjection());
        v.Begin(g);
    }
}

void Shader::Unbind(bool keepState) {
    // Only depth writing is restored here, and only when the state is not kept.
    if (!keepState)
        if (tyx::GlWrap* wrap = tyx::GetGlWrap()) wrap->SetDepthMask(true);
    // Each stage is ended only when its object exists, so Unbind before any Load leaves the
    // programs alone.
    if (m_vertex) m_vertex->End();
    if (m_fragment) m_fragment->End();
}

void Shader::SetTexture(int slot, tyx::TextureObject* texture) {
    // Out-of-range slots are ignored, and handing in the texture already there changes nothing; a
    // null texture empties the slot.
    if (slot < 0 || slot >= kSlots || m_textures[slot].Get() == texture) return;
    m_textures[slot] = common::StrongHandle<tyx::TextureObject>(texture);
}

void Shader::LoadImage(int slot, const char* path, bool mipmap, f32 bias, bool masked, const f32 mask[4]) {
    // Slots from 3 up load tiled, the lower ones do not.
    const bool tiled = slot >= 3;
    // The masked loader also takes the four mask values; a texture that fails to load empties the
    // slot through SetTexture.
    tyx::TextureHandle texture = masked ? tyx::LoadMaskedTexture2D(m_vram, path, mipmap, bias, tiled, mask)
                                        : tyx::LoadTexture2D(m_vram, path, mipmap, bias, tiled);
    SetTexture(slot, texture.Get());
}

void Shader::CreateTexture(int slot, bool dynamic, i32 width, i32 height) {
    // The last loader flag is always false here, and width and height go on as the script gave
    // them.
    tyx::TextureHandle texture = tyx::CreateRenderTexture2D(m_vram, dynamic, width, height, false);
    SetTexture(slot, texture.Get());
}

}  // namespace plexa2d

// ---------------------------------------------------------------------------
// Script bindings

namespace {

using plexa2d::Shader;

// The source path written into every method record below.
constexpr const char* kSourcePath = "..\\lib\\varrow_misc\\Shader";

// A three-component vector is taken with w 0, so (1, 2, 3) becomes (1, 2, 3, 0); anything else
// must be a vector4 for gmGetVector4 to accept it.
bool ReadVec4(const gmVariable& v, f32 out[4]) {
    if (v.m_type == GM_VEC3) {
        v.GetVector(out[0], out[1], out[2]);
        out[3] = 0.0f;
        return true;
    }
    return gmGetVector4(v, out);
}

// Slots are 0 to 3: anything else is refused.
bool Slot(gmBindArgs& args, i32& slot) {
    // Argument 0 may be an int or a float; when it is neither, this returns false at once.
    if (!args.IntOrFloat(0, "slot", slot)) return false;
    if (slot < 0 || slot >= Shader::kSlots) {
        args.Error("slot %d is outside 0 to 3", slot);
        return false;
    }
    return true;
}

// Only a non-zero int keeps the state: a non-zero float, a null or any other kind does not.
bool KeepState(const gmBindArgs& args) {
    const gmVariable v = args.Arg(0);
    return v.IsInt() && v.m_int != 0;
}

// Ints and floats count when non-zero; any other kind counts as zero.
bool NonZero(const gmVariable& v) { return (v.IsInt() && v.m_int != 0) || (v.IsFloat() && v.m_float != 0.0f); }

int gmfShaderBind(gmThread* thread) {
    gmBindArgs args(thread, GM_BIND_SITE("Bind([keep])"));
    Shader* self = args.Self<Shader>();
    if (!self) return GM_EXCEPTION;
    self->Bind(KeepState(args));
    return GM_OK;
}

int gmfShaderUnbind(gmThread* thread) {
    gmBindArgs args(thread, GM_BIND_SITE("Unbind([keep])"));
    Shader* self = args.Self<Shader>();
    if (!self) return GM_EXCEPTION;
    self->Unbind(KeepState(args));
    return GM_OK;
}

int gmfLoadImage(gmThread* thread) {
    gmBindArgs args(thread, GM_BIND_SITE("LoadImage(slot, path, [mipmap, bias, masked, mask])"));
    Shader* self = args.Self<Shader>();
    i32 slot = 0;
    const char* path = nullptr;
    if (!self || !Slot(args, slot) || !args.String(1, "path", path)) return GM_EXCEPTION;
    // A refused path ends the call without an error and leaves the slot as it was.
    if (gmPathRefused(args.Arg(1).m_string, "Shader.LoadImage")) return GM_OK;
    f32 bias = 0.0f, mask[4] = {0, 0, 0, 0};
    // Bias and mask are read only when given, staying 0 and (0, 0, 0, 0) otherwise; a mask that is
    // not a vector or vector4 logs and fails the call.
    if (args.Has(3) && !args.FloatOrInt(3, "bias", bias)) return GM_EXCEPTION;
    if (args.Has(5) && !ReadVec4(args.Arg(5), mask)) {
        thread->LogFormat("expecting param %d (%s) as vector3 or vector4", 5, "mask_param");
        return GM_EXCEPTION;
    }
    // Mipmap and masked go through NonZero, so a value of another kind means off rather than an
    // error.
    self->LoadImage(slot, path, NonZero(args.Arg(2)), bias, NonZero(args.Arg(4)), mask);
    return GM_OK;
}

int gmfCreateTexture(gmThread* thread) {
    gmBindArgs args(thread, GM_BIND_SITE("CreateTexture(slot, dynamic, width, height)"));
    Shader* self = args.Self<Shader>();
    i32 slot = 0, dynamic = 0, width = 0, height = 0;
    // All four arguments are required and each may be an int or a float; dynamic is on for any
    // non-zero value.
    if (!self || !Slot(args, slot) || !args.IntOrFloat(1, "dynamic", dynamic) ||
        !args.IntOrFloat(2, "width", width) || !args.IntOrFloat(3, "height", height))
        return GM_EXCEPTION;
    self->CreateTexture(slot, dynamic != 0, width, height);
    return GM_OK;
}

int gmfSetTexture(gmThread* thread) {
    gmBindArgs args(thread, GM_BIND_SITE("SetTexture(slot, texture)"));
    Shader* self = args.Self<Shader>();
    i32 slot = 0;
    if (!self || !Slot(args, slot)) return GM_EXCEPTION;
    // Anything but a texture empties the slot.
    self->SetTexture(slot, StrongWrapper<tyx::TextureObject>::FromVariable(thread->GetMachine(), args.Arg(1)));
    return GM_OK;
}

int gmfGetTexture(gmThread* thread) {
    gmBindArgs args(thread, GM_BIND_SITE("GetTexture(slot)"));
    Shader* self = args.Self<Shader>();
    i32 slot = 0;
    if (!self || !Slot(args, slot)) return GM_EXCEPTION;
    // An empty slot pushes null.
    if (tyx::TextureObject* texture = self->GetTexture(slot))
        StrongWrapper<tyx::TextureObject>::Push(thread, texture);
    else
        thread->PushNull();
    return GM_OK;
}

// One body serves both stages: fragment picks the vector array and the call site's signature.
int SetVector(gmThread* thread, bool fragment) {
    gmBindArgs args(thread, GM_BIND_SITE(fragment ? "SetFragVec(slot, vec)" : "SetVertVec(slot, vec)"));
    Shader* self = args.Self<Shader>();
    i32 slot = 0;
    if (!self || !Slot(args, slot)) return GM_EXCEPTION;
    f32 v[4];
    if (!ReadVec4(args.Arg(1), v)) {
        thread->LogFormat("expecting param %d (%s) as vector3 or vector4", 1, "vec");
        return GM_EXCEPTION;
    }
    (fragment ? self->fragmentVectors : self->vertexVectors)[slot] = {v[0], v[1], v[2], v[3]};
    return GM_OK;
}

int SetVectorF(gmThread* thread, bool fragment) {
    gmBindArgs args(thread, GM_BIND_SITE(fragment ? "SetFragVecF(slot, x, y, z, w)" : "SetVertVecF(slot, x, y, z, w)"));
    Shader* self = args.Self<Shader>();
    i32 slot = 0;
    if (!self || !Slot(args, slot)) return GM_EXCEPTION;
    // Components are read x to w from arguments 1 to 4; the first that is neither float nor int
    // fails the call before the vector is touched.
    static const char* const kNames[4] = {"x", "y", "z", "w"};
    f32 v[4];
    for (int i = 0; i < 4; ++i)
        if (!args.FloatOrInt(i + 1, kNames[i], v[i])) return GM_EXCEPTION;
    (fragment ? self->fragmentVectors : self->vertexVectors)[slot] = {v[0], v[1], v[2], v[3]};
    return GM_OK;
}

int gmfSetVertVec(gmThread* thread) { return SetVector(thread, false); }
int gmfSetFragVec(gmThread* thread) { return SetVector(thread, true); }
int gmfSetVertVecF(gmThread* thread) { return SetVectorF(thread, false); }
int gmfSetFragVecF(gmThread* thread) { return SetVectorF(thread, true); }

int gmfBlendColor(gmThread* thread) {
    gmBindArgs args(thread, GM_BIND_SITE("BlendColor(color)"));
    Shader* self = args.Self<Shader>();
    if (!self) return GM_EXCEPTION;
    f32 v[4];
    if (!ReadVec4(args.Arg(0), v)) {
        thread->LogFormat("expecting param %d (%s) as vector3 or vector4", 0, "color");
        return GM_EXCEPTION;
    }
    // Stored only; Bind reads it for blend mode 7.
    self->blendColour = {v[0], v[1], v[2], v[3]};
    return GM_OK;
}

// One setter serves three int fields through a pointer to member; the value is stored without a
// range check, and Bind's switches skip modes they do not know.
int SetIntField(gmThread* thread, const char* signature, const char* name, i32 Shader::*field) {
    // The site carries this function's file and line together with the caller's signature.
    gmBindArgs args(thread, gmBindSite{__FILE__, __LINE__, signature});
    Shader* self = args.Self<Shader>();
    i32 value = 0;
    if (!self || !args.IntOrFloat(0, name, value)) return GM_EXCEPTION;
    self->*field = value;
    return GM_OK;
}

int gmfBlendMode(gmThread* thread) { return SetIntField(thread, "BlendMode(mode)", "mode", &Shader::blendMode); }
int gmfDepthTest(gmThread* thread) { return SetIntField(thread, "DepthTest(mode)", "mode", &Shader::depthMode); }
int gmfAlphaFunc(gmThread* thread) {
    // alphaFunction is only stored: Bind does not read it.
    return SetIntField(thread, "AlphaFunc(value)", "value", &Shader::alphaFunction);
}

int gmfAlphaTest(gmThread* thread) {
    gmBindArgs args(thread, GM_BIND_SITE("AlphaTest(flag)"));
    Shader* self = args.Self<Shader>();
    if (!self) return GM_EXCEPTION;
    // Any value but a non-zero number turns the test off, without an error.
    self->alphaTest = NonZero(args.Arg(0)) ? 1 : 0;
    return GM_OK;
}

int gmfPolygonOffset(gmThread* thread) {
    gmBindArgs args(thread, GM_BIND_SITE("PolygonOffset(factor, units)"));
    Shader* self = args.Self<Shader>();
    f32 factor = 0.0f, units = 0.0f;
    if (!self || !args.FloatOrInt(0, "factor", factor) || !args.FloatOrInt(1, "units", units)) return GM_EXCEPTION;
    // Both values are only stored; Bind does not read them.
    self->polygonOffsetFactor = factor;
    self->polygonOffsetUnits = units;
    return GM_OK;
}

int gmfNewShader(gmThread* thread) {
    gmBindArgs args(thread, GM_BIND_SITE("NewShader(vram, name) or NewShader(vram, vertex, fragment)"));
    // Two arguments name a program pair by one name, three name the two files; any other count
    // fails before anything is made.
    if (args.Count() != 2 && args.Count() != 3)
        return args.Error("NewShader takes a VRAM manager and a name, or a VRAM manager and two file names");
    tyx::VramManager* vram = nullptr;
    const char* first = nullptr;
    const char* second = nullptr;
    if (!args.Object(0, "vram", vram, true) || !args.String(1, "name", first)) return GM_EXCEPTION;
    if (args.Count() == 3 && !args.String(2, "fragment", second)) return GM_EXCEPTION;
    common::StrongHandle<Shader> shader(new Shader(tyx::VramManagerHandle(vram)));
    // The shader is pushed before loading, so the script gets it even when neither program loads.
    StrongWrapper<Shader>::Push(thread, shader.Get());
    // With two arguments the name gets both suffixes, so "glow" loads glow.vpo and glow.fpo; with
    // three, both names are used as given.
    const std::string vertex = second ? std::string(first) : std::string(first) + ".vpo";
    const std::string fragment = second ? std::string(second) : std::string(first) + ".fpo";
    // A name with a NUL in it loads no program, as a file that does not load:
    // the shader is made without it.
    const bool vertexRefused = gmPathRefused(args.Arg(1).m_string, "K.NewShader");
    // With two arguments the fragment name comes from the same string, so it shares the vertex
    // name's refusal.
    const bool fragmentRefused = second ? gmPathRefused(args.Arg(2).m_string, "K.NewShader") : vertexRefused;
    // A refused name passes null to Load, which leaves that stage without a program.
    shader->Load(vertexRefused ? nullptr : vertex.c_str(), fragmentRefused ? nullptr : fragment.c_str());
    return GM_OK;
}

int gmfDefaultShaderBegin(gmThread*) {
    // Without the GL wrapper or its default shader set these do nothing and still succeed.
    if (tyx::GlWrap* wrap = tyx::GetGlWrap())
        if (tyx::DefaultShaderSet* set = wrap->GetDefaultShaderSet()) set->Begin();
    return GM_OK;
}

int gmfDefaultShaderEnd(gmThread*) {
    if (tyx::GlWrap* wrap = tyx::GetGlWrap())
        if (tyx::DefaultShaderSet* set = wrap->GetDefaultShaderSet()) set->End();
    return GM_OK;
}

// Builds a method record from the function, its name as text, the source path and the given line
// number.
#define SHADER_METHOD(scriptName, function, line) \
    gmBindingRecord { &function, GM_BIND_METHOD, scriptName, 0, GM_BIND_FUNCTION, #function, kSourcePath, line }

const gmBindingRecord kRecords[] = {
    SHADER_METHOD("Bind", gmfShaderBind, 502),          SHADER_METHOD("Unbind", gmfShaderUnbind, 503),
    SHADER_METHOD("LoadImage", gmfLoadImage, 504),      SHADER_METHOD("CreateTexture", gmfCreateTexture, 505),
    SHADER_METHOD("SetTexture", gmfSetTexture, 506),    SHADER_METHOD("GetTexture", gmfGetTexture, 507),
    SHADER_METHOD("SetVertVec", gmfSetVertVec, 508),    SHADER_METHOD("SetVertVecF", gmfSetVertVecF, 509),
    SHADER_METHOD("SetFragVec", gmfSetFragVec, 510),    SHADER_METHOD("SetFragVecF", gmfSetFragVecF, 511),
    SHADER_METHOD("BlendColor", gmfBlendColor, 512),    SHADER_METHOD("BlendMode", gmfBlendMode, 513),
    SHADER_METHOD("PolygonOffset", gmfPolygonOffset, 514), SHADER_METHOD("DepthTest", gmfDepthTest, 515),
    SHADER_METHOD("AlphaTest", gmfAlphaTest, 516),      SHADER_METHOD("AlphaFunc", gmfAlphaFunc, 517),
};
// The record count is taken from the array.
const gmBindingClass kClass = {"Shader", "K", kRecords, int(sizeof(kRecords) / sizeof(kRecords[0]))};

GM_DOC_TYPE_PAGE("Shader", "drawing",
                 "A vertex and fragment program pair with four texture slots, four vertex and four fragment vector "
                 "arguments and its own blend, depth and alpha-test settings, applied while it is bound.",
                 "Made by `K.NewShader( vram, name )` or `K.NewShader( vram, vertex, fragment )`; it goes when the "
                 "last value holding it is collected.",
                 "");

// The slot parameter text and the refusal sentence are joined to the rows' string literals at
// compile time.
#define SHADER_SLOT "slot: int or float -- 0 to 3"
#define SHADER_SLOT_REFUSED " A slot outside 0 to 3 or a value of another kind is an error and the call fails."

const gmDocRow kShaderDocs[] = {
    {"Bind", "keep: int = 0 -- non-zero leaves blend, depth and alpha test as they are", "nothing",
     "Draws with this shader from now on: applies its blend mode, depth mode and alpha test (unless kept) and hands "
     "the programs their fixed arguments: slots 0-3 as the fragment program's textures `_Tex0`-`_Tex3`, the "
     "vectors as `_Vec0`-`_Vec3` of each program, and the current projection times model-view as the vertex "
     "program's `_MVP`."},
    {"Unbind", "keep: int = 0 -- non-zero leaves depth writing as it is", "nothing",
     "Ends drawing with this shader and turns depth writing back on (unless kept); blend and depth test stay as "
     "`Bind` left them."},
    {"LoadImage",
     SHADER_SLOT "; path: string -- texture path as for `K.NewTexture`; mipmap: int = 0 -- non-zero builds mipmaps; "
     "bias: float or int = 0 -- mipmap level bias; masked: int = 0 -- non-zero loads the channel pictures; "
     "mask_param: vector or vector4 = (0, 0, 0, 0) -- which channel pictures to load (above 0 loads)",
     "nothing",
     "Loads a texture into the slot (slot 3 keeps the default clamped sampling); a texture that cannot be loaded "
     "empties the slot." SHADER_SLOT_REFUSED},
    {"CreateTexture",
     SHADER_SLOT "; dynamic: int or float -- non-zero for a texture rewritten often; width: int or float -- pixels; "
     "height: int or float -- pixels",
     "nothing",
     "Puts a new empty texture (clamped, linearly filtered) in the slot, to draw into." SHADER_SLOT_REFUSED},
    {"SetTexture", SHADER_SLOT "; texture: Texture or any -- anything else empties the slot", "nothing",
     "Puts the texture in the slot, the fragment program's `_TexN` (`_Tex0` for slot 0)." SHADER_SLOT_REFUSED},
    {"GetTexture", SHADER_SLOT, "Texture or null -- null for an empty slot",
     "The texture in the slot." SHADER_SLOT_REFUSED},
    {"SetVertVec", SHADER_SLOT "; vec: vector or vector4 -- w 0 for a vector", "nothing",
     "Sets the vertex program's vector `_VecN` of the slot (`_Vec0` for slot 0)." SHADER_SLOT_REFUSED},
    {"SetVertVecF", SHADER_SLOT "; x: float or int -- first component; y: float or int -- second component; z: float or int -- third component; w: float or int -- fourth component", "nothing",
     "Sets the vertex program's vector `_VecN` of the slot from four numbers." SHADER_SLOT_REFUSED},
    {"SetFragVec", SHADER_SLOT "; vec: vector or vector4 -- w 0 for a vector", "nothing",
     "Sets the fragment program's vector `_VecN` of the slot (`_Vec0` for slot 0)." SHADER_SLOT_REFUSED},
    {"SetFragVecF", SHADER_SLOT "; x: float or int -- first component; y: float or int -- second component; z: float or int -- third component; w: float or int -- fourth component", "nothing",
     "Sets the fragment program's vector `_VecN` of the slot from four numbers." SHADER_SLOT_REFUSED},
    {"BlendColor", "color: vector or vector4 -- 0-1 colour (r, g, b, a), alpha 0 for a vector", "nothing",
     "Sets the constant colour blend mode 7 uses. A value of another kind is an error and the call fails."},
    {"BlendMode",
     "mode: int or float -- 0 off, 1 alpha (the default), 2 additive, 3 multiply, 4 inverse-alpha multiply, "
     "5 alpha keeping the target's alpha, 6 alpha into the target's free alpha, 7 alpha with the blend colour's "
     "alpha, others leave blending as it is",
     "nothing", "Sets how `Bind` blends. A value of another kind is an error and the call fails."},
    {"PolygonOffset", "factor: float or int -- offset scaled by the polygon's depth slope (stored only); units: float or int -- constant depth offset (stored only)", "nothing",
     "Stores a depth offset; it has no effect on this system. A value of another kind is an error and the call "
     "fails."},
    {"DepthTest",
     "mode: int or float -- 0 no depth test (the default), 1 test without writing, 2 test, writing as it is, "
     "others leave depth as it is",
     "nothing", "Sets how `Bind` uses the depth buffer. A value of another kind is an error and the call fails."},
    {"AlphaTest", "flag: int or float -- non-zero turns the alpha test on", "nothing",
     "Sets whether `Bind` turns the alpha test on."},
    {"AlphaFunc", "value: int or float -- the alpha test's reference value (stored only)", "nothing",
     "Stores an alpha test function; it has no effect on this system. A value of another kind is an error and the "
     "call fails."},
};
GM_DOC_TYPE("Shader", kShaderDocs);

const gmDocRow kShaderFunctionDocs[] = {
    {"NewShader",
     "vram: VramManager or null -- the video-memory manager to allocate from, or null; name: string -- program file name: NAME.vpo and NAME.fpo with two arguments, "
     "else the vertex program file; fragment: string = none -- the fragment program file",
     "Shader",
     "Makes a shader and loads its programs; a program that does not load leaves the shader without it (it "
     "draws nothing useful) but the shader is still made. Other than two or three arguments, or an argument of "
     "another kind, is an error and the call fails."},
};
GM_DOC_TABLE("K", kShaderFunctionDocs);

}  // namespace

void RegisterShaderScriptLib(gmMachine* machine) {
    // The Shader type is registered with NewShader as its constructor; the two default-shader
    // functions go into the K table, one entry per call.
    StrongWrapper<Shader>::Register(machine, kClass, &gmfNewShader);
    static const gmFunctionEntry kBegin[] = {{"DefaultShaderBegin", &gmfDefaultShaderBegin, nullptr}};
    static const gmFunctionEntry kEnd[] = {{"DefaultShaderEnd", &gmfDefaultShaderEnd, nullptr}};
    machine->AddFunctionTable(kBegin, 1, "K");
    machine->AddFunctionTable(kEnd, 1, "K");
}
