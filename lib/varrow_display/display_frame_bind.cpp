#include "lib/varrow_display/display_frame_bind.h"

#include "lib/tyx/glwrap.h"
#include "lib/tyx/window.h"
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
int gmfClearColor(gmThread* thread) {
    gmBindArgs args(thread, GM_BIND_SITE("ClearColor(colour)"));
    f32 c[4] = {0, 0, 0, 0};
    if (!gmGetVector4(args.Arg(0), c)) {
        static const char* const kNames[4] = {"r", "g", "b", "a"};
        for (int i = 0; i < 4; ++i)
            if (!args.FloatOrInt(i, kNames[i], c[i])) return GM_EXCEPTION;
    }
    if (tyx::GlWrap* wrap = tyx::GetGlWrap()) wrap->SetClearColor(c[0], c[1], c[2], c[3]);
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

}  // namespace

void RegisterDisplayFrameFunctions(gmMachine* machine) {
    static const gmFunctionEntry kFunctions[] = {
        {"ClearColor", &gmfClearColor, nullptr},
        {"Clear", &gmfClear, nullptr},
        {"BindBackBuffer", &gmfBindBackBuffer, nullptr},
    };
    for (const gmFunctionEntry& entry : kFunctions) machine->AddFunctionTable(&entry, 1, "K");
}

}  // namespace plexa2d
