/*
 * Exposes the shared immediate-mode batcher to scripts as the ImmGfx table. Each handler reads its
 * arguments with the untyped readers, forwards them to one batcher call and returns GM_OK. Only
 * PolygonBegin and DrawCircleWire check an argument, and they fail before changing the batcher's
 * colour, primitive or vertices. A free shape spans several calls: PolygonBegin sets the
 * primitive, the Vertex functions append, and PolygonEnd draws.
 */
#include "app/Kiln/cpp/effects/imm_gfx_bind.h"

#include "app/Kiln/cpp/effects/imm_gfx.h"
#include "lib/varrow_misc/script_input_args.h"
#include "script/gmBind.h"
#include "script/gmThread.h"

namespace {

using kiln::ImmGfxBatcher;

// Arguments are taken as they stand, without type checks: a vector argument
// gives its payload words as floats, a float argument its word's bits, an int
// argument its word. An absent argument reads as zeros. The one count that
// sizes a loop, DrawCircleWire's segments, is checked.
struct Vec {
    f32 x = 0, y = 0, z = 0;
};
// Of the three words, only Color (for blue) and VertexPos3fTex2f (for depth) use z.
Vec VectorArg(gmThread* thread, int i) {
    f32 w[3];
    varrow_misc::ArgVectorWords(thread, i, w, 3);
    return {w[0], w[1], w[2]};
}
f32 FloatArg(gmThread* thread, int i) { return varrow_misc::ArgFloat(thread, i); }
i32 IntArg(gmThread* thread, int i) { return varrow_misc::ArgWord(thread, i); }

// Every handler goes through the one instance, so colour, primitive and pending vertices are
// shared by all scripts and by the background effects.
ImmGfxBatcher& Batcher() { return ImmGfxBatcher::Instance(); }

int gmImmGfxDrawLine(gmThread* thread)
{
    const Vec a = VectorArg(thread, 0), b = VectorArg(thread, 1);
    // Only x and y of each point are used. The line is drawn at once, together with any vertices
    // still pending.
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
    // The second vector is a width and height, not the far corner: p (1, 1) and s (2, 3) fill to
    // (3, 4).
    Batcher().DrawRect(p.x, p.y, s.x, s.y);
    return GM_OK;
}

int gmImmGfxDrawRectWire(gmThread* thread)
{
    const Vec p = VectorArg(thread, 0), s = VectorArg(thread, 1);
    // Four vertices in a line list draw the edge from (x, y) to (x + w, y) and the edge from (x +
    // w, y + h) to (x, y + h).
    Batcher().DrawRectWire(p.x, p.y, s.x, s.y);
    return GM_OK;
}

int gmImmGfxDrawRectFrame(gmThread* thread)
{
    const Vec p = VectorArg(thread, 0), s = VectorArg(thread, 1);
    // The band width is argument 2. When both width and height are at most the band width, a plain
    // filled rectangle is drawn instead.
    Batcher().DrawRectFrame(p.x, p.y, s.x, s.y, FloatArg(thread, 2));
    return GM_OK;
}

int gmImmGfxDrawCircle(gmThread* thread)
{
    const Vec c = VectorArg(thread, 0);
    // The segment count is fixed at 32, giving a fan of 34 vertices: the centre plus 33 rim
    // points, the last of which closes the fan.
    Batcher().DrawCircle(c.x, c.y, FloatArg(thread, 1), 32);
    return GM_OK;
}

int gmImmGfxDrawCircleWire(gmThread* thread)
{
    // The segments count the rim's points: checked, not read as it stands
    // (last, so that nothing read before lives across the test).
    static constexpr gmBindSite kSite = GM_BIND_SITE("DrawCircleWire( centre, radius, segments )");
    const Vec c = VectorArg(thread, 0);
    ImmGfxBatcher& batcher = Batcher();
    i32 segments;
    // A false result returns GM_EXCEPTION with nothing drawn. A count of 0 or less passes the
    // check and then draws nothing, and counts above 65536 are clamped by DrawCircleWire.
    if (!varrow_misc::ArgCount(thread, &kSite, 2, "segments", segments)) return GM_EXCEPTION;
    batcher.DrawCircleWire(c.x, c.y, FloatArg(thread, 1), segments);
    return GM_OK;
}

int gmImmGfxColor(gmThread* thread)
{
    const Vec c = VectorArg(thread, 0);
    // Blue comes from the vector's z and alpha from a separate float. The colour holds for every
    // later vertex until set again.
    Batcher().SetColor(c.x, c.y, c.z, FloatArg(thread, 1));
    return GM_OK;
}

int gmImmGfxPolygonBegin(gmThread* thread)
{
    // Read as a raw word, so the range test below is the only guard on the primitive code that
    // reaches the batcher.
    const i32 primitive = IntArg(thread, 0);
    // The render layer's primitive codes are 0 (points) to 6 (quads).
    if (primitive < 0 || primitive > 6) {
        gmBindArgs args(thread, GM_BIND_SITE("PolygonBegin( primitive )"));
        // The error leaves the previous primitive and any pending vertices as they were.
        return args.Error("primitive %d is not a primitive code (0 to 6)", primitive);
    }
    Batcher().SetPrimitive(primitive);
    return GM_OK;
}

int gmImmGfxPolygonEnd(gmThread*)
{
    // Draws with whatever primitive is current, which is the last shape call's if no PolygonBegin
    // has come since.
    Batcher().Flush();
    return GM_OK;
}

int gmImmGfxVertexPos2f(gmThread* thread)
{
    const Vec p = VectorArg(thread, 0);
    // z and the texture coordinates stay 0; the colour is the current one.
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
    // The uv vector's z is ignored, and w stays 0 as in every vertex added here.
    Batcher().AddVertex3(p.x, p.y, p.z, t.x, t.y);
    return GM_OK;
}

// Script names map one to one onto the handlers above; the third field is null in every entry.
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

#include "script/gmDoc.h"

// The page spells out the vertex layout a program of one's own must read, so it has to match
// ImmGfxVertex and Add.
GM_DOC_TABLE_PAGE("ImmGfx", "drawing",
                  "Immediate drawing of simple shapes (lines, rectangles, frames, circles and free vertex lists), one "
                  "call each, with whatever shader, texture and transforms are bound (with no program bound nothing "
                  "shows: `K.DefaultShaderBegin()` binds the default pair); positions are in that drawing space. "
                  "Under the default programs every shape takes the render layer's current colour (`K.Color`): "
                  "`ImmGfx.Color` puts its colour into each vertex as texture coordinate set 0 (four floats; the "
                  "shape's own texture coordinates are set 1), which only a program that reads its colour from there "
                  "shows (`vertex_colour.vpo`, which reads the COLOR0 input, skips these draws and says so). A "
                  "program of one's own reads POSITION (four floats: x, y, z, and w, which is 0), TEXCOORD0 (the "
                  "colour, four floats) and TEXCOORD1 (u, v). "
                  "Arguments are read without type checks (but for DrawCircleWire's segments): a float given as "
                  "an int counts as its value, and an absent argument reads as 0.",
                  "geometry-and-effects.md");
// One row per table entry; DrawCircle's 32 segments and DrawCircleWire's 65536 limit mirror the
// code above.
const gmDocRow kImmGfxDocs[] = {
    {"DrawLine", "from: vector -- (x, y); to: vector -- (x, y)", "nothing", "Draws a line between two points."},
    {"DrawScreenUV", "", "nothing",
     "Draws a rectangle from (-1, -1) to (1, 1) with texture coordinates 0-1, (0, 0) at (-1, -1), covering the "
     "screen when no transform is bound. That corner is the bottom left in clip space while a texture's v = 0 is "
     "its top row: a program drawing a picture with it turns v over (1 - v) to show it upright."},
    {"DrawRect", "position: vector -- the corner (x, y); size: vector -- width and height", "nothing",
     "Draws a filled rectangle, texture coordinates 0-1 across it: (0, 0) at the corner given, (1, 1) at the "
     "corner + size."},
    {"DrawRectWire", "position: vector -- the corner (x, y); size: vector -- width and height", "nothing",
     "Draws lines along two opposite edges of the rectangle (its first and third edges)."},
    {"DrawRectFrame",
     "position: vector -- the corner (x, y); size: vector -- width and height; thickness: float -- the band's width",
     "nothing", "Draws a frame of mitred bands inside the rectangle; a filled rectangle when it is thinner than the band."},
    {"DrawCircle", "centre: vector -- (x, y); radius: float -- in the centre's units", "nothing", "Draws a filled circle of 32 segments."},
    {"DrawCircleWire", "centre: vector -- (x, y); radius: float -- in the centre's units; segments: int -- rim points, 0 or less for none, at most 65536", "nothing",
     "Draws the rim points of a circle as a line list (pairs of points; nothing with 0 segments). Segments that "
     "are not an int are an error and the call fails."},
    {"Color", "colour: vector -- red, green, blue, 0-1; alpha: float -- 0-1", "nothing",
     "Sets the colour put into every later vertex and shape, for every user of the drawer, until set again. It "
     "travels as texture coordinate set 0, so only a program reading it there shows it: under the default "
     "programs a shape takes `K.Color`'s colour instead."},
    {"PolygonBegin", "primitive: int -- a primitive code, g_TYX_LINES, g_TYX_TRIANGLES, g_TYX_TRIANGLE_FAN ... (0-6)",
     "nothing",
     "Starts a free shape of that primitive; add vertices, then `PolygonEnd`. A code outside 0-6 is an error and the "
     "call fails."},
    {"PolygonEnd", "", "nothing", "Draws the vertices added since `PolygonBegin` (nothing without vertices)."},
    {"VertexPos2f", "position: vector -- (x, y)", "nothing", "Adds a vertex with texture coordinates (0, 0)."},
    {"VertexPos2fTex2f", "position: vector -- (x, y); uv: vector -- texture coordinates (u, v)", "nothing",
     "Adds a textured vertex."},
    {"VertexPos3fTex2f", "position: vector -- (x, y, z); uv: vector -- texture coordinates (u, v)", "nothing",
     "Adds a textured vertex with a depth."},
};
GM_DOC_TABLE("ImmGfx", kImmGfxDocs);
