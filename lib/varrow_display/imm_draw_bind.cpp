/*
 * Exposes immediate 2D drawing to scripts as the functions of table K. Each binding reads its
 * arguments through gmBindArgs: points as vectors with z dropped, colours as vector4s, and sizes
 * as floats or ints. It returns GM_EXCEPTION on the first bad argument, before anything is drawn.
 * The quad bindings pack four 8-float vertices and pass them to DrawQuadTextured or
 * DrawQuadVertexColours. The shape bindings call NotePositionOnlyDraw with their script name
 * first, then the position-only helpers of imm_draw.h. The file also holds the reference rows for
 * these functions, and the registration that adds each function to K.
 */
#include "lib/varrow_display/imm_draw_bind.h"

#include "lib/tyx/glwrap.h"
#include "lib/tyx/shared_drawing.h"
#include "lib/varrow_display/imm_draw.h"
#include "script/gmBind.h"
#include "script/gmDoc.h"
#include "script/gmThread.h"
#include "script/gmVector4.h"

namespace plexa2d {
namespace {

// Reads three components because args.Vector takes x, y and z. The z value is read into a local
// and thrown away, so a 3D vector is accepted and flattened onto the plane.
bool ReadPoint(const gmBindArgs& args, int i, const char* name, Point2f& out) {
    f32 z = 0;
    return args.Vector(i, name, out.x, out.y, z);
}

// Unlike the other readers, a failure here is reported through the thread's LogFormat with the
// argument index and name, not through args.Error. The caller still sees false and returns
// GM_EXCEPTION.
bool ReadColour(const gmBindArgs& args, int i, const char* name, f32 out[4]) {
    if (gmGetVector4(args.Arg(i), out)) return true;
    args.Thread()->LogFormat("expecting param %d (%s) as vector4", i, name);
    return false;
}

// An optional number at i, checked when given.
bool OptionalNumber(const gmBindArgs& args, int i, const char* name, f32& out) {
    // When the argument is absent, out is left untouched. Each caller's initialiser (0 in every
    // binding here) is therefore the default.
    return !args.Has(i) || args.FloatOrInt(i, name, out);
}

// Reads script arguments 0 to 3 as the corners in order and stops at the first one that is not a
// vector.
bool ReadCorners(const gmBindArgs& args, Point2f p[4]) {
    static const char* const kNames[4] = {"p0", "p1", "p2", "p3"};
    for (int i = 0; i < 4; ++i)
        if (!ReadPoint(args, i, kNames[i], p[i])) return false;
    return true;
}

// Every vertex in this file has this 8-float layout: x, y, z fixed at 0, w fixed at 1, then four
// per-corner values. Those values are a texture coordinate padded to four, or an RGBA colour.
void PutVertex(f32 (&v)[8], Point2f p, f32 a, f32 b, f32 c, f32 d) {
    v[0] = p.x;
    v[1] = p.y;
    v[2] = 0.0f;
    v[3] = 1.0f;
    v[4] = a;
    v[5] = b;
    v[6] = c;
    v[7] = d;
}

// Takes no arguments, and any that are passed are ignored. The unit quad and its coordinates come
// from tyx::DrawUnitQuad.
int gmfDrawNormalQuadTexCoord(gmThread*) {
    tyx::DrawUnitQuad();
    return GM_OK;
}

// Shared by DrawQuadBase and DrawQuadLinesBase. The flag picks both the signature shown in error
// messages and whether DrawQuadTextured draws the corners as a quad list or a line list.
int DrawBase(gmThread* thread, bool lines) {
    gmBindArgs args(thread, GM_BIND_SITE(lines ? "DrawQuadLinesBase(p0, p1, p2, p3)" : "DrawQuadBase(p0, p1, p2, p3)"));
    Point2f p[4];
    if (!ReadCorners(args, p)) return GM_EXCEPTION;
    // Fixed texture coordinates going round from p0. For example, p0 gets (0,0), p1 gets (1,0), p2
    // gets (1,1) and p3 gets (0,1), so the corners must be given in winding order for the texture
    // to map without a twist.
    static const f32 kUv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    f32 v[4][8];
    for (int i = 0; i < 4; ++i) PutVertex(v[i], p[i], kUv[i][0], kUv[i][1], 0, 0);
    DrawQuadTextured(v, lines);
    return GM_OK;
}
int gmfDrawQuadBase(gmThread* thread) { return DrawBase(thread, false); }
int gmfDrawQuadLinesBase(gmThread* thread) { return DrawBase(thread, true); }

// The optional w goes straight to DrawQuad2D's flag. A w of 0 (or no w) fills the quad, while any
// other value draws only the segments p0-p1 and p2-p3.
int gmfDrawQuad(gmThread* thread) {
    gmBindArgs args(thread, GM_BIND_SITE("DrawQuad(p0, p1, p2, p3, [w])"));
    Point2f p[4];
    f32 w = 0;
    if (!ReadCorners(args, p) || !OptionalNumber(args, 4, "w", w)) return GM_EXCEPTION;
    NotePositionOnlyDraw("K.DrawQuad");
    DrawQuad2D(p[0], p[1], p[2], p[3], w);
    return GM_OK;
}

// Arguments alternate between position and texture coordinate: corner i is read from arguments 2i
// and 2i+1. The fourth extra float is set to 1 here, whereas DrawBase sets it to 0.
int gmfDrawQuadTexCoord(gmThread* thread) {
    gmBindArgs args(thread, GM_BIND_SITE("DrawQuadTexCoord(p0, t0, p1, t1, p2, t2, p3, t3)"));
    static const char* const kNames[8] = {"p0", "t0", "p1", "t1", "p2", "t2", "p3", "t3"};
    f32 v[4][8];
    for (int i = 0; i < 4; ++i) {
        Point2f p, t;
        if (!ReadPoint(args, 2 * i, kNames[2 * i], p) || !ReadPoint(args, 2 * i + 1, kNames[2 * i + 1], t))
            return GM_EXCEPTION;
        PutVertex(v[i], p, t.x, t.y, 0, 1);
    }
    DrawQuadTextured(v, false);
    return GM_OK;
}

// The flag picks the signature for error messages and whether DrawQuadVertexColours uses its own
// vertex-colour programs under the current matrices or whatever program is already bound.
int DrawColoured(gmThread* thread, bool ownProgram) {
    gmBindArgs args(thread, GM_BIND_SITE(ownProgram ? "DrawQuadColored(p0, c0, p1, c1, p2, c2, p3, c3)"
                                                    : "DrawQuadColoredNoShader(p0, c0, p1, c1, p2, c2, p3, c3)"));
    static const char* const kNames[8] = {"p0", "c0", "p1", "c1", "p2", "c2", "p3", "c3"};
    f32 v[4][8];
    for (int i = 0; i < 4; ++i) {
        Point2f p;
        f32 c[4];
        if (!ReadPoint(args, 2 * i, kNames[2 * i], p) || !ReadColour(args, 2 * i + 1, kNames[2 * i + 1], c))
            return GM_EXCEPTION;
        PutVertex(v[i], p, c[0], c[1], c[2], c[3]);
    }
    DrawQuadVertexColours(v, ownProgram);
    return GM_OK;
}
int gmfDrawQuadColoredNoShader(gmThread* thread) { return DrawColoured(thread, false); }
int gmfDrawQuadColored(gmThread* thread) { return DrawColoured(thread, true); }

// origin, a vector, then radius, base and head length.
bool ReadArrow(const gmBindArgs& args, const char* first, const char* second, Point2f& a, Point2f& b, f32 n[3]) {
    return ReadPoint(args, 0, first, a) && ReadPoint(args, 1, second, b) && args.FloatOrInt(2, "_radius", n[0]) &&
           args.FloatOrInt(3, "_base", n[1]) && args.FloatOrInt(4, "_head_len", n[2]);
}

// The second argument is an offset, not an end point. For example, from (1,2) with vector (3,0)
// puts the tip at (4,2). With scale 1, a radius of 0 draws the shaft as a plain line.
int gmfDrawVector(gmThread* thread) {
    gmBindArgs args(thread, GM_BIND_SITE("DrawVector(from, vector, radius, base, head_len)"));
    Point2f from, d;
    f32 n[3];
    if (!ReadArrow(args, "from", "vector", from, d, n)) return GM_EXCEPTION;
    NotePositionOnlyDraw("K.DrawVector");
    DrawArrow2D(from, {from.x + d.x, from.y + d.y}, 1, n[0], n[1], n[2]);
    return GM_OK;
}

// The second arrow turns the axis a quarter: (x, y) becomes (-y, x). For example, axis (1,0) gives
// (0,1). Both arrows share the origin and the sizes. The current colour is left green afterwards.
int gmfDrawCoordsys(gmThread* thread) {
    gmBindArgs args(thread, GM_BIND_SITE("DrawCoordsys(origin, axis, radius, base, head_len)"));
    Point2f o, a;
    f32 n[3];
    if (!ReadArrow(args, "origin", "axis", o, a, n)) return GM_EXCEPTION;
    NotePositionOnlyDraw("K.DrawCoordsys");
    tyx::GlWrap* wrap = tyx::GetGlWrap();
    // Without a GL wrap there is no way to set the colours, so the call succeeds but draws
    // nothing. This happens after NotePositionOnlyDraw has already run.
    if (!wrap) return GM_OK;
    wrap->SetColor(1, 0, 0, 1);
    DrawArrow2D(o, {o.x + a.x, o.y + a.y}, 1, n[0], n[1], n[2]);
    wrap->SetColor(0, 1, 0, 1);
    DrawArrow2D(o, {o.x - a.y, o.y + a.x}, 1, n[0], n[1], n[2]);
    return GM_OK;
}

// Always uses 32 rim points. A non-zero third argument gives the outline as a line strip, and 0 or
// no argument gives the filled fan. A radius of 0 draws nothing.
int gmfDrawDisk(gmThread* thread) {
    gmBindArgs args(thread, GM_BIND_SITE("DrawDisk(centre, radius, [outline])"));
    Point2f c;
    f32 r = 0, outline = 0;
    if (!ReadPoint(args, 0, "centre", c) || !args.FloatOrInt(1, "_Radius", r) || !OptionalNumber(args, 2, "w", outline))
        return GM_EXCEPTION;
    NotePositionOnlyDraw("K.DrawDisk");
    if (outline != 0.0f)
        DrawCircleOutline2D(c, r, 32);
    else
        DrawFilledDisk2D(c, r, 32);
    return GM_OK;
}

// Draws two lines of half-length r through the centre. For example, centre (5,5) and r 2 give
// (3,5)-(7,5) and (5,3)-(5,7). A negative r only swaps the ends of each line.
int gmfDrawCross(gmThread* thread) {
    gmBindArgs args(thread, GM_BIND_SITE("DrawCross(centre, radius, [w])"));
    Point2f c;
    f32 r = 0, w = 0;
    if (!ReadPoint(args, 0, "centre", c) || !args.FloatOrInt(1, "_Radius", r) || !OptionalNumber(args, 2, "w", w))
        return GM_EXCEPTION;
    NotePositionOnlyDraw("K.DrawCross");
    DrawLine2D({c.x - r, c.y}, {c.x + r, c.y});
    DrawLine2D({c.x, c.y - r}, {c.x, c.y + r});
    return GM_OK;
}

int gmfDrawLineSegment(gmThread* thread) {
    gmBindArgs args(thread, GM_BIND_SITE("DrawLineSegment(a, b, [w])"));
    Point2f a, b;
    f32 w = 0;
    if (!ReadPoint(args, 0, "a", a) || !ReadPoint(args, 1, "b", b) || !OptionalNumber(args, 2, "w", w))
        return GM_EXCEPTION;
    NotePositionOnlyDraw("K.DrawLineSegment");
    DrawLine2D(a, b);
    return GM_OK;
}


// --- the reference (script/gmDoc.h) -------------------------------------------------------
// Points are vectors (x, y; z ignored) in the space the current matrices set
// up (screen space after K.PushScreenSpace: 1920 x 1080 from the top left);
// colours are vector4s of 0-1 channels. Each call draws at once with the
// current colour and render state.

#define DOC_POINT ": vector -- point in the current space"
// One row per registered function, with its parameters, its return value and its description.
// GM_DOC_TABLE files the rows under "K", matching the table the functions are registered into.
const gmDocRow kImmediateDrawingDocs[] = {
    {"DrawNormalQuadTexCoord", "", "nothing", "Draws the unit quad from -1 to 1 with texture coordinates 0-1."},
    {"DrawQuadBase", "p0" DOC_POINT "; p1" DOC_POINT "; p2" DOC_POINT "; p3" DOC_POINT, "nothing",
     "Draws a filled quad through the four corners, textured 0-1 from p0 round to p3. A corner that is no vector "
     "is an error and the call fails."},
    {"DrawQuadLinesBase", "p0" DOC_POINT "; p1" DOC_POINT "; p2" DOC_POINT "; p3" DOC_POINT, "nothing",
     "Draws the outline of the quad through the four corners. A corner that is no vector is an error and the call fails."},
    {"DrawQuad", "p0" DOC_POINT "; p1" DOC_POINT "; p2" DOC_POINT "; p3" DOC_POINT "; w: float or int = 0 -- unused",
     "nothing", "Draws a filled quad in the current colour. A corner that is no vector is an error and the call fails."},
    {"DrawQuadTexCoord",
     "p0" DOC_POINT "; t0: vector -- texture coordinate 0-1; p1" DOC_POINT "; t1: vector -- texture coordinate; "
     "p2" DOC_POINT "; t2: vector -- texture coordinate; p3" DOC_POINT "; t3: vector -- texture coordinate",
     "nothing", "Draws a textured quad with a texture coordinate at each corner. Another kind is an error and the call fails."},
    {"DrawQuadColoredNoShader",
     "p0" DOC_POINT "; c0: vector4 -- 0-1 colour; p1" DOC_POINT "; c1: vector4 -- 0-1 colour; p2" DOC_POINT
     "; c2: vector4 -- 0-1 colour; p3" DOC_POINT "; c3: vector4 -- 0-1 colour",
     "nothing", "Draws a quad with a colour at each corner, with the programs already bound. Another kind is an error "
     "and the call fails."},
    {"DrawQuadColored",
     "p0" DOC_POINT "; c0: vector4 -- 0-1 colour; p1" DOC_POINT "; c1: vector4 -- 0-1 colour; p2" DOC_POINT
     "; c2: vector4 -- 0-1 colour; p3" DOC_POINT "; c3: vector4 -- 0-1 colour",
     "nothing", "Draws a quad with a colour at each corner, with its own vertex-colour programs. Another kind is an "
     "error and the call fails."},
    {"DrawVector",
     "from" DOC_POINT "; vector: vector -- the arrow; _radius: float or int -- line width; _base: float or int -- "
     "head width; _head_len: float or int -- head length",
     "nothing", "Draws an arrow from the point along the vector. Another kind is an error and the call fails."},
    {"DrawCoordsys",
     "origin" DOC_POINT "; axis: vector -- the x axis; _radius: float or int -- line width; _base: float or int -- "
     "head width; _head_len: float or int -- head length",
     "nothing", "Draws two arrows: the axis in red and the axis turned a quarter in green. Another kind is an error "
     "and the call fails."},
    {"DrawDisk", "centre" DOC_POINT "; _Radius: float or int -- in the current space; w: float or int = 0 -- non-zero "
     "draws the outline only", "nothing", "Draws a filled disk or its outline (32 segments). Another kind is an error "
     "and the call fails."},
    {"DrawCross", "centre" DOC_POINT "; _Radius: float or int -- half the arm length; w: float or int = 0 -- unused",
     "nothing", "Draws a cross of two lines. Another kind is an error and the call fails."},
    {"DrawLineSegment", "a" DOC_POINT "; b" DOC_POINT "; w: float or int = 0 -- unused", "nothing",
     "Draws a line from a to b. Another kind is an error and the call fails."},
};
#undef DOC_POINT
GM_DOC_TABLE("K", kImmediateDrawingDocs);

}  // namespace

// Adds each entry to table K as a one-entry table. This must run on the machine before any script
// calls these functions.
void RegisterImmediateDrawingFunctions(gmMachine* machine) {
    static const gmFunctionEntry kFunctions[] = {
        {"DrawNormalQuadTexCoord", &gmfDrawNormalQuadTexCoord, nullptr},
        {"DrawQuadBase", &gmfDrawQuadBase, nullptr},
        {"DrawQuadLinesBase", &gmfDrawQuadLinesBase, nullptr},
        {"DrawQuad", &gmfDrawQuad, nullptr},
        {"DrawQuadTexCoord", &gmfDrawQuadTexCoord, nullptr},
        {"DrawQuadColoredNoShader", &gmfDrawQuadColoredNoShader, nullptr},
        {"DrawQuadColored", &gmfDrawQuadColored, nullptr},
        {"DrawVector", &gmfDrawVector, nullptr},
        {"DrawDisk", &gmfDrawDisk, nullptr},
        {"DrawCross", &gmfDrawCross, nullptr},
        {"DrawCoordsys", &gmfDrawCoordsys, nullptr},
        {"DrawLineSegment", &gmfDrawLineSegment, nullptr},
    };
    for (const gmFunctionEntry& entry : kFunctions) machine->AddFunctionTable(&entry, 1, "K");
}

}  // namespace plexa2d
