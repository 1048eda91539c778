#include "lib/varrow_display/display_frame_bind.h"

#include "lib/tyx/default_shaders.h"
#include "lib/tyx/glwrap.h"
#include "lib/tyx/window.h"
#include "lib/varrow_display/render_state_enums.h"
#include "script/gmBind.h"
#include "script/gmThread.h"
#include "script/gmVector4.h"

namespace plexa2d {
namespace {

int gmfBindBackBuffer(gmThread*) {
    tyx::Window::Get().BindBackBuffer();
    return GM_OK;
}

// A vector4, or r, g, b, a numbers (ints converted).
bool ReadColourArgs(const gmBindArgs& args, f32 c[4]) {
    if (gmGetVector4(args.Arg(0), c)) return true;
    static const char* const kNames[4] = {"x", "y", "z", "w"};
    for (int i = 0; i < 4; ++i)
        if (!args.FloatOrInt(i, kNames[i], c[i])) return false;
    return true;
}

int gmfClearColor(gmThread* thread) {
    gmBindArgs args(thread, GM_BIND_SITE("ClearColor(colour)"));
    f32 c[4] = {0, 0, 0, 0};
    if (!ReadColourArgs(args, c)) return GM_EXCEPTION;
    if (tyx::GlWrap* wrap = tyx::GetGlWrap()) wrap->SetClearColor(c[0], c[1], c[2], c[3]);
    return GM_OK;
}

int gmfColor(gmThread* thread) {
    gmBindArgs args(thread, GM_BIND_SITE("Color(colour)"));
    f32 c[4] = {0, 0, 0, 0};
    if (!ReadColourArgs(args, c)) return GM_EXCEPTION;
    if (tyx::GlWrap* wrap = tyx::GetGlWrap()) wrap->SetColor(c[0], c[1], c[2], c[3]);
    return GM_OK;
}

// "TEXTURE_2D" switches the default programs' texturing; other names their capability.
int SetCapability(gmThread* thread, bool on) {
    gmBindArgs args(thread, GM_BIND_SITE(on ? "Enable(name)" : "Disable(name)"));
    const char* name = nullptr;
    if (!args.String(0, "name", name)) return GM_EXCEPTION;
    tyx::GlWrap* wrap = tyx::GetGlWrap();
    if (!wrap) return GM_OK;
    const i32 code = StringToEnum(name);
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

// Two names (source, destination) for colour and alpha alike; a third and a
// fourth are accepted and not used.
int gmfBlendFunc(gmThread* thread) {
    gmBindArgs args(thread, GM_BIND_SITE("BlendFunc(src, dst, [srcAlpha, dstAlpha])"));
    if (args.Count() != 2 && args.Count() != 4) return args.Error("expected 2 or 4 parameters");
    const char* source = nullptr;
    const char* destination = nullptr;
    if (!args.String(0, "src", source) || !args.String(1, "dst", destination)) return GM_EXCEPTION;
    if (tyx::GlWrap* wrap = tyx::GetGlWrap()) wrap->BlendFunc(u32(StringToEnum(source)), u32(StringToEnum(destination)));
    return GM_OK;
}

int gmfDefaultShaderEnableTex(gmThread* thread) {
    gmBindArgs args(thread, GM_BIND_SITE("DefaultShaderEnableTex(flag)"));
    i32 flag = 0;
    if (!args.Int(0, "flag", flag)) return GM_EXCEPTION;
    if (tyx::GlWrap* wrap = tyx::GetGlWrap())
        if (tyx::DefaultShaderSet* set = wrap->GetDefaultShaderSet()) set->SetTextured(flag != 0);
    return GM_OK;
}

// Mask bits: 1 colour, 2 depth, 4 stencil.
int gmfClear(gmThread* thread) {
    gmBindArgs args(thread, GM_BIND_SITE("Clear(mask)"));
    i32 mask = 0;
    if (!args.Int(0, "mask", mask)) return GM_EXCEPTION;
    if (tyx::GlWrap* wrap = tyx::GetGlWrap()) wrap->Clear(static_cast<u32>(mask) & 7u);
    return GM_OK;
}

// The matrix stacks: the current one is the modelview or the projection stack.
int gmfUseModelView(gmThread*) {
    if (tyx::GlWrap* wrap = tyx::GetGlWrap()) wrap->SelectModelview();
    return GM_OK;
}

int gmfUseProjection(gmThread*) {
    if (tyx::GlWrap* wrap = tyx::GetGlWrap()) wrap->SelectProjection();
    return GM_OK;
}

// A push on a full stack and a pop of its last entry are refused.
int gmfPushMatrix(gmThread* thread) {
    gmBindArgs args(thread, GM_BIND_SITE("PushMatrix()"));
    tyx::GlWrap* wrap = tyx::GetGlWrap();
    if (wrap && !wrap->PushMatrix()) return args.Error("the %s stack is full", wrap->Current().GetName().c_str());
    return GM_OK;
}

int gmfPopMatrix(gmThread* thread) {
    gmBindArgs args(thread, GM_BIND_SITE("PopMatrix()"));
    tyx::GlWrap* wrap = tyx::GetGlWrap();
    if (wrap && !wrap->PopMatrix()) return args.Error("the %s stack has one entry", wrap->Current().GetName().c_str());
    return GM_OK;
}

int gmfLoadIdentity(gmThread*) {
    if (tyx::GlWrap* wrap = tyx::GetGlWrap()) wrap->LoadIdentity();
    return GM_OK;
}

// top = top x T (x, y, z), the translation-only flag kept.
int gmfTranslate(gmThread* thread) {
    gmBindArgs args(thread, GM_BIND_SITE("Translate(vector)"));
    f32 x = 0, y = 0, z = 0;
    if (!args.Vector(0, "val", x, y, z)) return GM_EXCEPTION;
    if (tyx::GlWrap* wrap = tyx::GetGlWrap()) wrap->Translate(x, y, z);
    return GM_OK;
}

// top = top x diag(x, y, z, 1), the translation-only flag cleared.
int gmfScale(gmThread* thread) {
    gmBindArgs args(thread, GM_BIND_SITE("Scale(vector)"));
    f32 x = 0, y = 0, z = 0;
    if (!args.Vector(0, "val", x, y, z)) return GM_EXCEPTION;
    if (tyx::GlWrap* wrap = tyx::GetGlWrap()) wrap->Scale(x, y, z);
    return GM_OK;
}

}  // namespace

void RegisterDisplayFrameFunctions(gmMachine* machine) {
    static const gmFunctionEntry kFunctions[] = {
        {"ClearColor", &gmfClearColor, nullptr},
        {"Clear", &gmfClear, nullptr},
        {"UseModelView", &gmfUseModelView, nullptr},
        {"UseProjection", &gmfUseProjection, nullptr},
        {"PushMatrix", &gmfPushMatrix, nullptr},
        {"PopMatrix", &gmfPopMatrix, nullptr},
        {"LoadIdentity", &gmfLoadIdentity, nullptr},
        {"Translate", &gmfTranslate, nullptr},
        {"Scale", &gmfScale, nullptr},
        {"BlendFunc", &gmfBlendFunc, nullptr},
        {"Enable", &gmfEnable, nullptr},
        {"Disable", &gmfDisable, nullptr},
        {"Color", &gmfColor, nullptr},
        {"DefaultShaderEnableTex", &gmfDefaultShaderEnableTex, nullptr},
        {"BindBackBuffer", &gmfBindBackBuffer, nullptr},
    };
    for (const gmFunctionEntry& entry : kFunctions) machine->AddFunctionTable(&entry, 1, "K");
}

}  // namespace plexa2d
