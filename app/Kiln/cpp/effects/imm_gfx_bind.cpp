#include "app/Kiln/cpp/effects/imm_gfx_bind.h"

#include "app/Kiln/cpp/effects/imm_gfx.h"
#include "lib/varrow_misc/script_input_args.h"
#include "script/gmBind.h"
#include "script/gmThread.h"

namespace {

using kiln::ImmGfxBatcher;

// Arguments are taken as they stand, without type checks: a vector argument
// gives its payload words as floats, a float argument its word's bits, an int
// argument its word. An absent argument reads as zeros.
struct Vec {
    f32 x = 0, y = 0, z = 0;
};
Vec VectorArg(gmThread* thread, int i) {
    f32 w[3];
    varrow_misc::ArgVectorWords(thread, i, w, 3);
    return {w[0], w[1], w[2]};
}
f32 FloatArg(gmThread* thread, int i) { return varrow_misc::ArgFloatBits(thread, i); }
i32 IntArg(gmThread* thread, int i) { return varrow_misc::ArgWord(thread, i); }

ImmGfxBatcher& Batcher() { return ImmGfxBatcher::Instance(); }

int gmImmGfxDrawLine(gmThread* thread)
{
    const Vec a = VectorArg(thread, 0), b = VectorArg(thread, 1);
    Batcher().DrawLine(a.x, a.y, b.x, b.y);
    return GM_OK;
}

int gmImmGfxDrawScreenUV(gmThread*)
{
    Batcher().DrawScreenUV();
    return GM_OK;
}

int gmImmGfxDrawRect(gmThread* thread)
{
    const Vec p = VectorArg(thread, 0), s = VectorArg(thread, 1);
    Batcher().DrawRect(p.x, p.y, s.x, s.y);
    return GM_OK;
}

int gmImmGfxDrawRectWire(gmThread* thread)
{
    const Vec p = VectorArg(thread, 0), s = VectorArg(thread, 1);
    Batcher().DrawRectWire(p.x, p.y, s.x, s.y);
    return GM_OK;
}

int gmImmGfxDrawRectFrame(gmThread* thread)
{
    const Vec p = VectorArg(thread, 0), s = VectorArg(thread, 1);
    Batcher().DrawRectFrame(p.x, p.y, s.x, s.y, FloatArg(thread, 2));
    return GM_OK;
}

int gmImmGfxDrawCircle(gmThread* thread)
{
    const Vec c = VectorArg(thread, 0);
    Batcher().DrawCircle(c.x, c.y, FloatArg(thread, 1), 32);
    return GM_OK;
}

int gmImmGfxDrawCircleWire(gmThread* thread)
{
    const Vec c = VectorArg(thread, 0);
    Batcher().DrawCircleWire(c.x, c.y, FloatArg(thread, 1), IntArg(thread, 2));
    return GM_OK;
}

int gmImmGfxColor(gmThread* thread)
{
    const Vec c = VectorArg(thread, 0);
    Batcher().SetColor(c.x, c.y, c.z, FloatArg(thread, 1));
    return GM_OK;
}

int gmImmGfxPolygonBegin(gmThread* thread)
{
    const i32 primitive = IntArg(thread, 0);
    // The render layer's primitive codes are 0 (points) to 6 (quads).
    if (primitive < 0 || primitive > 6) {
        gmBindArgs args(thread, GM_BIND_SITE("PolygonBegin( primitive )"));
        return args.Error("primitive %d is not a primitive code (0 to 6)", primitive);
    }
    Batcher().SetPrimitive(primitive);
    return GM_OK;
}

int gmImmGfxPolygonEnd(gmThread*)
{
    Batcher().Flush();
    return GM_OK;
}

int gmImmGfxVertexPos2f(gmThread* thread)
{
    const Vec p = VectorArg(thread, 0);
    Batcher().AddVertex(p.x, p.y, 0, 0);
    return GM_OK;
}

int gmImmGfxVertexPos2fTex2f(gmThread* thread)
{
    const Vec p = VectorArg(thread, 0), t = VectorArg(thread, 1);
    Batcher().AddVertex(p.x, p.y, t.x, t.y);
    return GM_OK;
}

int gmImmGfxVertexPos3fTex2f(gmThread* thread)
{
    const Vec p = VectorArg(thread, 0), t = VectorArg(thread, 1);
    Batcher().AddVertex3(p.x, p.y, p.z, t.x, t.y);
    return GM_OK;
}

const gmFunctionEntry kImmGfxFunctions[] = {
    {"DrawLine", gmImmGfxDrawLine, nullptr},
    {"DrawScreenUV", gmImmGfxDrawScreenUV, nullptr},
    {"DrawRect", gmImmGfxDrawRect, nullptr},
    {"DrawRectWire", gmImmGfxDrawRectWire, nullptr},
    {"DrawRectFrame", gmImmGfxDrawRectFrame, nullptr},
    {"DrawCircle", gmImmGfxDrawCircle, nullptr},
    {"DrawCircleWire", gmImmGfxDrawCircleWire, nullptr},
    {"Color", gmImmGfxColor, nullptr},
    {"PolygonBegin", gmImmGfxPolygonBegin, nullptr},
    {"PolygonEnd", gmImmGfxPolygonEnd, nullptr},
    {"VertexPos2f", gmImmGfxVertexPos2f, nullptr},
    {"VertexPos2fTex2f", gmImmGfxVertexPos2fTex2f, nullptr},
    {"VertexPos3fTex2f", gmImmGfxVertexPos3fTex2f, nullptr},
};

}  // namespace

void gmRegisterImmGfxLib(gmMachine* machine)
{
    // Each function on its own, in the table's order.
    for (const gmFunctionEntry& entry : kImmGfxFunctions) machine->AddFunctionTable(&entry, 1, "ImmGfx");
}
