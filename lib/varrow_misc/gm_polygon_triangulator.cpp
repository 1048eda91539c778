/*
 * Exposes PolygonTriangulator to the script machine as the type "PolygonTriangulator", with the
 * constructor K.NewPolygonTriangulator. Each bound function starts with TRIANGULATOR_CALL, which
 * parses the arguments against its signature and fetches the triangulator, then forwards to one
 * member or sets one field. Scripts set the options, feed polygons to GenerateVertices, and then
 * append the gathered triangles or outline segments to a vertex array with the two writers.
 * Results add up until Clear is called. The writers share WriteInto, which checks the array's
 * format and reads the colour.
 */
#include "lib/varrow_misc/gm_polygon_triangulator.h"

#include "lib/varrow_display/n_buffered_vertex_array.h"
#include "lib/varrow_misc/polygon_triangulator.h"
#include "script/gmBind.h"
#include "script/gmThread.h"
#include "script/gmVector4.h"

namespace varrow_misc {

namespace {

// Declares args and self in the calling function's scope, so the code after it depends on those
// names. When the call's object is not a PolygonTriangulator, it returns GM_EXCEPTION before any
// member is touched.
#define TRIANGULATOR_CALL(signature)                  \
    gmBindArgs args(thread, GM_BIND_SITE(signature)); \
    auto* self = args.Self<PolygonTriangulator>();    \
    if (!self) return GM_EXCEPTION

int gmNewPolygonTriangulator(gmThread* thread) {
    // The new triangulator is created in a StrongHandle and pushed as a script value of the
    // registered type.
    common::StrongHandle<PolygonTriangulator> triangulator(new PolygonTriangulator());
    StrongWrapper<PolygonTriangulator>::Push(thread, triangulator.Get());
    return GM_OK;
}

int gmPolygonTriangulatorClear(gmThread* thread) {
    TRIANGULATOR_CALL("Clear()");
    self->Clear();
    return GM_OK;
}

int gmPolygonTriangulatorGenerateVertices(gmThread* thread) {
    TRIANGULATOR_CALL("GenerateVertices( polygon )");
    Polygon2d* polygon = nullptr;
    // The polygon is dereferenced only after args.Object succeeds. The script's own object is
    // passed by reference, so changes made by GenerateVertices, such as reversing a clockwise
    // outline, show in the script.
    if (!args.Object(0, "polygon", polygon)) return GM_EXCEPTION;
    thread->PushInt(self->GenerateVertices(*polygon));
    return GM_OK;
}

// The array and colour of the writers.
template <i32 (PolygonTriangulator::*Write)(plexa2d::NBufferedVertexArray&, const f32*) const>
int WriteInto(gmThread* thread, const gmBindArgs& args, PolygonTriangulator* self) {
    // Taking the member-function pointer as a template argument lets both writers share this
    // argument checking. Arg 0 must be an NBufferedVertexArray.
    plexa2d::NBufferedVertexArray* array = nullptr;
    if (!args.Object(0, "array", array)) return GM_EXCEPTION;
    // The writers store 24-byte position + half colour vertices.
    if (array->format != plexa2d::NBufferedVertexArray::kPosition4fColor4h ||
        array->vertexSize != sizeof(plexa2d::n_buffered_vertex_array_internal::DATA_POSITION_4F_COLOR_4H))
        return args.Error("param %d (%s): vertex format %d is not POSITION_4F_COLOR_4H (%d)", 0, "array",
                          array->format, plexa2d::NBufferedVertexArray::kPosition4fColor4h);
    // Arg 1 gives red, green, blue and alpha. A value that is not a vector4 fails the call with a
    // message naming param 1.
    f32 colour[4];
    if (!gmGetVector4(args.Arg(1), colour)) return args.Error("Expecting param %d (%s) as vector4", 1, "color");
    // The writer's return value is pushed as the script result: the number of triangles or
    // segments, or -1 when the array lacks room.
    thread->PushInt((self->*Write)(*array, colour));
    return GM_OK;
}

int gmPolygonTriangulatorWriteTriangles(gmThread* thread) {
    TRIANGULATOR_CALL("WriteTriangles( array, color )");
    return WriteInto<&PolygonTriangulator::WriteTriangles>(thread, args, self);
}

int gmPolygonTriangulatorWriteEdgesLines(gmThread* thread) {
    TRIANGULATOR_CALL("WriteEdgesLines( array, color )");
    return WriteInto<&PolygonTriangulator::WriteEdgesLines>(thread, args, self);
}

int gmPolygonTriangulatorGetTrianglesCount(gmThread* thread) {
    TRIANGULATOR_CALL("GetTrianglesCount()");
    // Counts the triangles gathered from every polygon since the last Clear.
    thread->PushInt(i32(self->triangles.size()));
    return GM_OK;
}

int gmPolygonTriangulatorSetDepth(gmThread* thread) {
    TRIANGULATOR_CALL("SetDepth( val )");
    // FloatOrInt converts int arguments, so SetDepth(2) stores 2.0 as the z of later writes.
    if (!args.FloatOrInt(0, "val", self->depth)) return GM_EXCEPTION;
    return GM_OK;
}

int gmPolygonTriangulatorSetAllowSelfIntersection(gmThread* thread) {
    TRIANGULATOR_CALL("SetAllowSelfIntersection( val )");
    f32 value;
    if (!args.FloatOrInt(0, "val", value)) return GM_EXCEPTION;
    // Any non-zero number enables it: 0.5 gives true and 0 gives false.
    self->allowSelfIntersection = value != 0.0f;
    return GM_OK;
}

int gmPolygonTriangulatorSetSplitLatticeSize(gmThread* thread) {
    TRIANGULATOR_CALL("SetSplitLatticeSize( val )");
    // A size of 0 or less means no lattice is used.
    if (!args.FloatOrInt(0, "val", self->splitLatticeSize)) return GM_EXCEPTION;
    return GM_OK;
}

#undef TRIANGULATOR_CALL

#define TRIANGULATOR_METHOD(name) GM_BIND_METHOD_RECORD(#name, gmPolygonTriangulator##name)

// Each entry binds a script name to the gmPolygonTriangulator function with the same suffix. A new
// method needs both its function and an entry here.
const gmBindingRecord kRecords[] = {
    TRIANGULATOR_METHOD(Clear),
    TRIANGULATOR_METHOD(GenerateVertices),
    TRIANGULATOR_METHOD(WriteTriangles),
    TRIANGULATOR_METHOD(WriteEdgesLines),
    TRIANGULATOR_METHOD(GetTrianglesCount),
    TRIANGULATOR_METHOD(SetDepth),
    TRIANGULATOR_METHOD(SetAllowSelfIntersection),
    TRIANGULATOR_METHOD(SetSplitLatticeSize),
};
#undef TRIANGULATOR_METHOD

// The record count is derived from the array size, so it follows kRecords as entries change. "K"
// is the table that receives the constructor.
const gmBindingClass kClass = {"PolygonTriangulator", "K", kRecords, int(sizeof(kRecords) / sizeof(kRecords[0]))};

}  // namespace

void RegisterPolygonTriangulatorLibrary(gmMachine* machine) {
    // Must run on the machine before scripts can call K.NewPolygonTriangulator.
    StrongWrapper<PolygonTriangulator>::Register(machine, kClass, &gmNewPolygonTriangulator);
}

}  // namespace varrow_misc

#include "script/gmDoc.h"

// This is documentation data only and does not affect the binding. Keep it in step with the
// functions above by hand.
GM_DOC_TYPE_PAGE("PolygonTriangulator", "geometry",
                 "Turns Polygon2d shapes into filled triangles (ear clipping, optionally on a square lattice first) "
                 "and outline segments, and writes them into a vertex array for drawing. Results add up over several "
                 "polygons until `Clear`.",
                 "Made by `K.NewPolygonTriangulator()`; it goes when the last value holding it is collected.",
                 "geometry-and-effects.md");
#define TRIANGULATOR_WRITE_ARGS                                                                                    \
    "array: NBufferedVertexArray -- of the POSITION_4F_COLOR_4H format; color: vector4 -- red, green, blue, alpha, " \
    "0-1"
// Rows follow the order of kRecords.
const gmDocRow kTriangulatorDocs[] = {
    {"Clear", "", "nothing", "Forgets every triangle and segment made so far."},
    {"GenerateVertices", "polygon: Polygon2d -- reversed in place when it runs clockwise",
     "int -- 1 made whole, 0 refused or failed",
     "Triangulates the polygon and adds its triangles and outline. Refused (0) with fewer than three vertices or a "
     "self-crossing outline (unless allowed). 0 also when its ear clipping fails: the polygon's triangles are then "
     "missing (with a lattice, those of the cell that failed and of the cells after it), while the corners it "
     "added stay, and so does its outline when no lattice is set. A value of another kind is an error and the call fails."},
    {"WriteTriangles", TRIANGULATOR_WRITE_ARGS, "int -- triangles written, -1 when the array lacks room",
     "Appends three vertices per triangle at (x, y, depth) in the colour. An array of another format, or arguments "
     "of other kinds, are an error and the call fails."},
    {"WriteEdgesLines", TRIANGULATOR_WRITE_ARGS, "int -- segments stored, -1 when the array lacks room",
     "Appends two vertices per outline segment (segments of no length are skipped but counted). An array of "
     "another format, or arguments of other kinds, are an error and the call fails."},
    {"GetTrianglesCount", "", "int -- triangles", "The number of triangles made so far."},
    {"SetDepth", "val: float or int -- the z of every written vertex", "nothing",
     "Sets the depth of the written vertices. A value that is no number is an error and the call fails."},
    {"SetAllowSelfIntersection", "val: float or int -- non-zero allows", "nothing",
     "Sets whether self-crossing polygons are triangulated rather than refused. A value that is no number is an "
     "error and the call fails."},
    {"SetSplitLatticeSize", "val: float or int -- the cell size in the polygon's units, 0 or less for none",
     "nothing",
     "Sets the lattice that large polygons are cut along before triangulating. A value that is no number is an "
     "error and the call fails."},
};
#undef TRIANGULATOR_WRITE_ARGS
GM_DOC_TYPE("PolygonTriangulator", kTriangulatorDocs);

const gmDocRow kTriangulatorConstructorDocs[] = {
    {"NewPolygonTriangulator", "", "PolygonTriangulator",
     "A new triangulator: depth 0, no lattice, self-crossing polygons refused."},
};
GM_DOC_TABLE("K", kTriangulatorConstructorDocs);
