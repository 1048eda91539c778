/*
 * Binds the three spline types to script as LinearSplineV3, CatmullSplineV3 and BezierSplineV3,
 * with each method written once as a template over the node type. NodeArgs gives how many vectors
 * make a node, one or three, and ReadNode, AppendArray and the constructors use it to read method
 * arguments and to group array elements. Every method finds its spline through SPLINE_CALL, reads
 * its arguments and calls Spline<Node>. Measurements such as the total length change only at Init,
 * which the array constructor and SetArray run themselves. The record lists bind the shared
 * methods plus each type's own, and RegisterSplineLibrary ties each list to its constructor.
 */
#include "lib/varrow_misc/maths/gm_spline.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <type_traits>

#include "engine/core/debug_printf.h"
#include "engine/core/std_string.h"
#include "lib/varrow_misc/maths/spline.h"
#include "script/gmBind.h"
#include "script/gmDoc.h"
#include "script/gmMachine.h"
#include "script/gmThread.h"
#include "script/gmUserArray.h"

namespace varrow_misc {

namespace {

// Room a constructor given a count reserves at most (more nodes can still be added).
constexpr i32 kMaxReservedNodes = 65536;

// A point-list element: a vector gives its x, y, z; an int or a float v gives
// (v, v, v); anything else (0, 0, 0).
math::v4 PointOf(const gmVariable& value) {
    // The result is a v4, but only x, y and z are set from the value.
    math::v4 p;
    value.AsVector3(p.x, p.y, p.z);
    return p;
}

// Overloads for both vector sizes let the templates push whatever a spline call returns; a v4's w
// is dropped.
void PushVector(gmThread* thread, const math::v3& v) { thread->PushVector3(v.x, v.y, v.z); }
void PushVector(gmThread* thread, const math::v4& v) { thread->PushVector3(v.x, v.y, v.z); }

// Node records made from script arguments.
template <class Node>
struct NodeArgs;

// kCount is the number of vectors read per node, both from method arguments and from array
// elements.
template <>
struct NodeArgs<LinearSplineNode> {
    static constexpr int kCount = 1;  // position
};
template <>
struct NodeArgs<CatmullSplineNode> {
    static constexpr int kCount = 1;
};
template <>
struct NodeArgs<BezierSplineNode> {
    static constexpr int kCount = 3;  // position, in handle, out handle
};

template <class Node>
Node MakeNode(const math::v4* points) {
    Node node;
    node.position = points[0];
    // Only Bezier nodes read the handles; with one vector per node, points[1] and points[2] are
    // never touched, so callers may leave them unset.
    if constexpr (NodeArgs<Node>::kCount == 3) {
        node.inHandle = points[1];
        node.outHandle = points[2];
    }
    return node;
}

// Reads the node's vectors from arguments 0.. of a method.
template <class Node>
bool ReadNode(const gmBindArgs& args, Node& out) {
    static const char* const kNames[] = {"position", "in_handle", "out_handle"};
    math::v4 points[3];
    // Argument i is named kNames[i] in errors, and reading stops at the first argument that is not
    // a vector.
    for (int i = 0; i < NodeArgs<Node>::kCount; ++i)
        if (!args.Vector(i, kNames[i], points[i].x, points[i].y, points[i].z)) return false;
    out = MakeNode<Node>(points);
    return true;
}

// Appends one node per group of elements of a script array.
template <class Node>
void AppendArray(Spline<Node>& spline, gmUserArrayBase* array) {
    constexpr int k = NodeArgs<Node>::kCount;
    // Elements beyond whole groups are ignored, so a Bezier array of 7 gives 2 nodes. The
    // constructor rejects such sizes before getting here, and SetArray only serves Catmull-Rom,
    // whose groups hold one element.
    const i32 groups = array->GetSize() / k;
    for (i32 g = 0; g < groups; ++g) {
        math::v4 points[3];
        for (int i = 0; i < k; ++i) points[i] = PointOf(array->GetAt(g * k + i));
        spline.AddNode(MakeNode<Node>(points));
    }
}

// The constructor's script name.
template <class Node>
const char* ConstructorName() {
    // The name that opens SayNotPoints' line.
    if constexpr (std::is_same_v<Node, LinearSplineNode>) return "K.NewLinearSplineV3";
    else if constexpr (std::is_same_v<Node, CatmullSplineNode>) return "K.NewCatmullSplineV3";
    else return "K.NewBezierSplineV3";
}

// A constructor given neither an array, a count nor nothing makes an empty
// spline; one line on the debug output says why it is empty, and where the
// call came from (a table of points, { a, b }, is the usual slip).
template <class Node>
void SayNotPoints(gmThread* thread, const gmVariable& arg) {
    gmMachine* machine = thread->GetMachine();
    const char* type = machine->TypeNameOf(arg.m_type);
    std::string from;
    // Builds a " in file, function()" suffix from the running script function when there is one.
    // The file is added only when the source lookup gives a non-empty name; the function name
    // follows it after ", ", or after " in " when there is no file.
    if (gmFunctionObject* f = thread->CurrentScriptFunction()) {
        const char *source = nullptr, *file = nullptr;
        if (machine->GetFunctionSource(f, source, file) && file && *file) from = " in " + orm::ShownInLine(file);
        if (f->GetDebugName()) from += (from.empty() ? " in " : ", ") + orm::ShownInLine(f->GetDebugName()) + "()";
    }
    // A type name the machine does not know shows as "value".
    DebugPrintf("%s%s: a %s is not an array of points: the spline is empty (give the points as array(...), or an "
                "int count of nodes to make room for)\n",
                ConstructorName<Node>(), from.c_str(), orm::ShownInLine(type ? type : "value").c_str());
}

// K.NewLinearSplineV3 (arg) and its kin: from an array, with room for an int
// count, or empty.
template <class Node>
int gmNewSpline(gmThread* thread) {
    // With no argument, arg is a default-constructed gmVariable.
    const gmVariable arg = thread->GetNumParams() > 0 ? *thread->Param(0) : gmVariable();
    common::StrongHandle<Spline<Node>> spline;
    if (gmUserArrayBase* array = gmGetUserArray(arg)) {
        // A Bezier array must hold whole nodes; otherwise nothing is made.
        if (array->GetSize() % NodeArgs<Node>::kCount != 0) return GM_EXCEPTION;
        // Reserves room for exactly the array's nodes; Init then measures them, so the spline can
        // be walked without a script call.
        spline = new Spline<Node>(array->GetSize() / NodeArgs<Node>::kCount);
        AppendArray(*spline, array);
        spline->Init();
    } else if (arg.IsInt()) {
        // No Init here, because the spline has no nodes yet.
        spline = new Spline<Node>(std::min(arg.m_int, kMaxReservedNodes));
    } else {
        // Null asks for an empty spline without a message. Any other kind also gives an empty
        // spline, but writes the SayNotPoints line.
        if (!arg.IsNull()) SayNotPoints<Node>(thread, arg);
        spline = new Spline<Node>();
    }
    StrongWrapper<Spline<Node>>::Push(thread, spline.Get());
    return GM_OK;
}

// Declares args and self, where self's type comes from a Node in scope; this is why the
// non-template methods below start with using Node. A call on another type makes self null and
// returns GM_EXCEPTION. The missing final semicolon is supplied at each use.
#define SPLINE_CALL(signature)                     \
    gmBindArgs args(thread, GM_BIND_SITE(signature)); \
    Spline<Node>* self = args.Self<Spline<Node>>();   \
    if (!self) return GM_EXCEPTION

// A node index argument that must name a node of the list.
template <class Node>
bool NodeIndex(const gmBindArgs& args, const Spline<Node>& spline, i32& index) {
    if (!args.Int(0, "index", index)) return false;
    if (index < 0 || index >= spline.Count()) {
        args.Error("node index %d outside the %d nodes", index, spline.Count());
        return false;
    }
    return true;
}

template <class Node>
int gmInit(gmThread* thread) {
    SPLINE_CALL("Init()");
    self->Init();
    return GM_OK;
}

template <class Node>
int gmRemoveAllNodes(gmThread* thread) {
    SPLINE_CALL("RemoveAllNodes()");
    self->RemoveAllNodes();
    return GM_OK;
}

template <class Node>
int gmSetClosed(gmThread* thread) {
    SPLINE_CALL("SetClosed( closed )");
    i32 closed;
    if (!args.Int(0, "closed", closed)) return GM_EXCEPTION;
    // Any non-zero int closes the path; the reference says this takes effect at the next Init.
    self->SetClosed(closed != 0);
    return GM_OK;
}

template <class Node>
int gmIsClosed(gmThread* thread) {
    SPLINE_CALL("IsClosed()");
    thread->PushInt(self->IsClosed() ? 1 : 0);
    return GM_OK;
}

template <class Node>
int gmAddNode(gmThread* thread) {
    // Only appends; the length and times stay as they were until Init.
    SPLINE_CALL("AddNode( position )");
    Node node;
    if (!ReadNode(args, node)) return GM_EXCEPTION;
    self->AddNode(node);
    return GM_OK;
}

template <class Node>
int gmInsertNode(gmThread* thread) {
    SPLINE_CALL("InsertNode( position, index )");
    Node node;
    i32 index;
    // The index follows the node's vectors, so it is argument 1 for linear and Catmull-Rom and
    // argument 3 for Bezier.
    if (!ReadNode(args, node) || !args.Int(NodeArgs<Node>::kCount, "index", index)) return GM_EXCEPTION;
    // Checked before the u32 cast, which would turn -1 into 4294967295.
    if (index < 0) return args.Error("node index %d below 0", index);
    self->InsertNode(node, u32(index));
    return GM_OK;
}

template <class Node>
int gmRemoveNode(gmThread* thread) {
    SPLINE_CALL("RemoveNode( index )");
    i32 index;
    if (!args.Int(0, "index", index)) return GM_EXCEPTION;
    // An empty spline is refused first, then a negative index; any other index goes to RemoveNode
    // as it is.
    if (self->Count() == 0) return args.Error("no node to remove");
    if (index < 0) return args.Error("node index %d below 0", index);
    self->RemoveNode(u32(index));
    return GM_OK;
}

template <class Node>
int gmGetNumNodes(gmThread* thread) {
    SPLINE_CALL("GetNumNodes()");
    thread->PushInt(self->Count());
    return GM_OK;
}

template <class Node>
int gmGetLength(gmThread* thread) {
    SPLINE_CALL("GetLength()");
    // The length measured by the last Init; changing nodes since then leaves it as it was.
    thread->PushFloat(self->totalLength);
    return GM_OK;
}

template <class Node>
int gmGetPosByTime(gmThread* thread) {
    SPLINE_CALL("GetPosByTime( t )");
    f32 t;
    if (!args.FloatOrInt(0, "t", t)) return GM_EXCEPTION;
    PushVector(thread, self->PositionAtTime(t));
    return GM_OK;
}

template <class Node>
int gmGetPosByLength(gmThread* thread) {
    SPLINE_CALL("GetPosByLength( length )");
    f32 length;
    if (!args.FloatOrInt(0, "length", length)) return GM_EXCEPTION;
    // The length becomes a time by dividing by the total: a total of 10 and a length of 2.5 give
    // time 0.25. A total of 0, before Init or for a path of no length, gives (0, 0, 0) rather than
    // a division by zero.
    PushVector(thread, self->totalLength > 0.0f ? self->PositionAtTime(length / self->totalLength) : math::v3{});
    return GM_OK;
}

template <class Node>
int gmGetPosByNodeTime(gmThread* thread) {
    SPLINE_CALL("GetPosByNodeTime( index, t )");
    i32 index;
    f32 t;
    if (!args.Int(0, "index", index) || !args.FloatOrInt(1, "t", t)) return GM_EXCEPTION;
    // This check must come first, because nodes.back() below needs at least one node.
    if (self->Count() == 0) return args.Error("the spline has no nodes");
    if (index < 0) return args.Error("node index %d below 0", index);
    // Any index past the last node gives that node's own position, whatever t is.
    if (index >= self->Count()) {
        PushVector(thread, self->nodes.back().position);
        return GM_OK;
    }
    // t is clamped to 0-1, so 1.5 reads the segment's end and -0.2 its start.
    PushVector(thread, self->NodePoint(index, std::min(std::max(t, 0.0f), 1.0f)));
    return GM_OK;
}

template <class Node>
int gmGetNearTime(gmThread* thread) {
    SPLINE_CALL("GetNearTime( point )");
    math::v3 p;
    if (!args.Vector(0, "point", p.x, p.y, p.z)) return GM_EXCEPTION;
    // Searches the whole path, times 0 to 1.
    thread->PushFloat(self->NearTime(p, 0.0f, 1.0f));
    return GM_OK;
}

// Linear: from a start time over a window; Catmull-Rom: from a start time to the end.
template <class Node>
int gmGetNearTime2(gmThread* thread) {
    // Linear takes a third argument, a window after from; Catmull-Rom searches from from to 1. For
    // example, from 0.8 with a window of 0.5 gives to = 1.0, because the window's end is clamped
    // to 1.
    constexpr bool kWindow = std::is_same_v<Node, LinearSplineNode>;
    SPLINE_CALL(kWindow ? "GetNearTime2( point, from, window )" : "GetNearTime2( point, from )");
    math::v3 p;
    f32 from, to = 1.0f;
    if (!args.Vector(0, "point", p.x, p.y, p.z) || !args.FloatOrInt(1, "from", from)) return GM_EXCEPTION;
    if constexpr (kWindow) {
        f32 window;
        if (!args.FloatOrInt(2, "window", window)) return GM_EXCEPTION;
        to = std::min(from + window, 1.0f);
    }
    thread->PushFloat(self->NearTime(p, from, to));
    return GM_OK;
}

template <class Node>
int gmGetDistanceFromRay(gmThread* thread) {
    SPLINE_CALL("GetDistanceFromRay( origin, direction )");
    math::v3 o, d;
    if (!args.Vector(0, "origin", o.x, o.y, o.z) || !args.Vector(1, "direction", d.x, d.y, d.z)) return GM_EXCEPTION;
    f32 distance, time;
    self->DistanceFromRay(o, d, distance, time);
    // Both results travel in one vector, (distance, time, 0), since a script call returns a single
    // value.
    thread->PushVector3(distance, time, 0.0f);
    return GM_OK;
}

template <class Node>
int gmGetDistanceFromPoint(gmThread* thread) {
    SPLINE_CALL("GetDistanceFromPoint( point )");
    math::v3 p;
    if (!args.Vector(0, "point", p.x, p.y, p.z)) return GM_EXCEPTION;
    f32 distance, time;
    self->DistanceFromPoint(p, distance, time);
    thread->PushVector3(distance, time, 0.0f);
    return GM_OK;
}

// Not a template: the same function serves all three record lists and ignores every argument.
int gmVisdebugDraw(gmThread*) { return GM_OK; }

template <class Node>
int gmGetNodeIndexByTime(gmThread* thread) {
    SPLINE_CALL("GetNodeIndexByTime( t )");
    f32 t;
    // "_Value" is the name an argument error shows, matching the reference.
    if (!args.FloatOrInt(0, "_Value", t)) return GM_EXCEPTION;
    thread->PushInt(self->NodeIndexByTime(t));
    return GM_OK;
}

template <class Node>
int gmGetNodePos(gmThread* thread) {
    SPLINE_CALL("GetNodePos( index )");
    i32 index;
    if (!NodeIndex(args, *self, index)) return GM_EXCEPTION;
    // NodeIndex has already checked that index lies within the nodes.
    PushVector(thread, self->nodes[size_t(index)].position);
    return GM_OK;
}

template <class Node>
int gmGetNodeDir(gmThread* thread) {
    SPLINE_CALL("GetNodeDir( index )");
    i32 index;
    if (!NodeIndex(args, *self, index)) return GM_EXCEPTION;
    PushVector(thread, self->nodes[size_t(index)].direction);
    return GM_OK;
}

template <class Node>
int gmGetNodeLength(gmThread* thread) {
    SPLINE_CALL("GetNodeLength( index )");
    i32 index;
    if (!NodeIndex(args, *self, index)) return GM_EXCEPTION;
    thread->PushFloat(self->nodes[size_t(index)].length);
    return GM_OK;
}

int gmLinearSplineV3Move(gmThread* thread) {
    using Node = LinearSplineNode;
    SPLINE_CALL("Move( offset )");
    math::v3 offset;
    if (!args.Vector(0, "offset", offset.x, offset.y, offset.z)) return GM_EXCEPTION;
    // Moves the nodes only; the measurements wait for Init.
    self->Move(offset);
    return GM_OK;
}

int gmCatmullSplineV3SetArray(gmThread* thread) {
    using Node = CatmullSplineNode;
    SPLINE_CALL("SetArray( points )");
    gmUserArrayBase* array = gmGetUserArray(args.Arg(0));
    if (!array) return args.Error("expecting param 0 (points) as array");
    // Replaces every node with one per array element read by PointOf, then remeasures with Init at
    // once. An empty array leaves an empty, measured spline.
    self->RemoveAllNodes();
    AppendArray(*self, array);
    self->Init();
    return GM_OK;
}

int gmCatmullSplineV3LinearSpline(gmThread* thread) {
    using Node = CatmullSplineNode;
    SPLINE_CALL("LinearSpline( step )");
    f32 step;
    if (!args.FloatOrInt(0, "step", step)) return GM_EXCEPTION;
    // Written as !(step > 0) so that a NaN step fails, as do 0 and negative steps.
    if (!(step > 0.0f)) return args.Error("the step %g is not above 0", double(step));
    common::StrongHandle<LinearSpline> linear;
    // SampleByLength fills linear and returns false when the step would need more than
    // kMaxSampledSplineNodes nodes. The new spline is pushed only on success.
    if (!SampleByLength(*self, step, linear))
        return args.Error("the step %g would give more than %d nodes", double(step), kMaxSampledSplineNodes);
    StrongWrapper<LinearSpline>::Push(thread, linear.Get());
    return GM_OK;
}

#undef SPLINE_CALL

// A method record whose native name is "gm" + type name + method.
#define SPLINE_METHOD(typeName, method, function) \
    gmBindingRecord { &function, GM_BIND_METHOD, method, 0, GM_BIND_FUNCTION, "gm" typeName method, __FILE__, __LINE__ }

// The methods every type has.
#define SPLINE_COMMON_METHODS(typeName, Node)                                   \
    SPLINE_METHOD(typeName, "Init", gmInit<Node>),                              \
        SPLINE_METHOD(typeName, "RemoveAllNodes", gmRemoveAllNodes<Node>),      \
        SPLINE_METHOD(typeName, "SetClosed", gmSetClosed<Node>),                \
        SPLINE_METHOD(typeName, "IsClosed", gmIsClosed<Node>),                  \
        SPLINE_METHOD(typeName, "AddNode", gmAddNode<Node>),                    \
        SPLINE_METHOD(typeName, "InsertNode", gmInsertNode<Node>),              \
        SPLINE_METHOD(typeName, "RemoveNode", gmRemoveNode<Node>),              \
        SPLINE_METHOD(typeName, "GetNumNodes", gmGetNumNodes<Node>),            \
        SPLINE_METHOD(typeName, "GetLength", gmGetLength<Node>),                \
        SPLINE_METHOD(typeName, "GetPosByTime", gmGetPosByTime<Node>),          \
        SPLINE_METHOD(typeName, "GetPosByLength", gmGetPosByLength<Node>),      \
        SPLINE_METHOD(typeName, "GetPosByNodeTime", gmGetPosByNodeTime<Node>),  \
        SPLINE_METHOD(typeName, "GetNearTime", gmGetNearTime<Node>),            \
        SPLINE_METHOD(typeName, "GetDistanceFromRay", gmGetDistanceFromRay<Node>), \
        SPLINE_METHOD(typeName, "GetDistanceFromPoint", gmGetDistanceFromPoint<Node>), \
        SPLINE_METHOD(typeName, "VisdebugDraw", gmVisdebugDraw),                \
        SPLINE_METHOD(typeName, "GetNodeIndexByTime", gmGetNodeIndexByTime<Node>), \
        SPLINE_METHOD(typeName, "GetNodePos", gmGetNodePos<Node>),              \
        SPLINE_METHOD(typeName, "GetNodeDir", gmGetNodeDir<Node>),              \
        SPLINE_METHOD(typeName, "GetNodeLength", gmGetNodeLength<Node>)

// The 20 shared methods, then the linear-only GetNearTime2 and Move.
const gmBindingRecord kLinearRecords[] = {
    SPLINE_COMMON_METHODS("LinearSplineV3", LinearSplineNode),
    SPLINE_METHOD("LinearSplineV3", "GetNearTime2", gmGetNearTime2<LinearSplineNode>),
    SPLINE_METHOD("LinearSplineV3", "Move", gmLinearSplineV3Move),
};
// Catmull-Rom adds its own GetNearTime2, SetArray and LinearSpline.
const gmBindingRecord kCatmullRecords[] = {
    SPLINE_COMMON_METHODS("CatmullSplineV3", CatmullSplineNode),
    SPLINE_METHOD("CatmullSplineV3", "GetNearTime2", gmGetNearTime2<CatmullSplineNode>),
    SPLINE_METHOD("CatmullSplineV3", "SetArray", gmCatmullSplineV3SetArray),
    SPLINE_METHOD("CatmullSplineV3", "LinearSpline", gmCatmullSplineV3LinearSpline),
};
// Bezier has only the shared methods.
const gmBindingRecord kBezierRecords[] = {
    SPLINE_COMMON_METHODS("BezierSplineV3", BezierSplineNode),
};

// N is deduced from the array's type, so the count always matches the records.
template <size_t N>
constexpr gmBindingClass ClassOf(const char* name, const gmBindingRecord (&records)[N]) {
    return gmBindingClass{name, "K", records, int(N)};
}

const gmBindingClass kLinearClass = ClassOf("LinearSplineV3", kLinearRecords);
const gmBindingClass kCatmullClass = ClassOf("CatmullSplineV3", kCatmullRecords);
const gmBindingClass kBezierClass = ClassOf("BezierSplineV3", kBezierRecords);

// --- the reference (script/gmDoc.h) -------------------------------------------------------
// Points are vectors in the caller's own space (world units for the game's
// paths); a time runs from 0 at the first node to 1 at the end.

GM_DOC_TYPE_PAGE("LinearSplineV3", "geometry",
                 "A path of straight segments through 3D points, walked by time (0-1) or by length.",
                 "Made by `K.NewLinearSplineV3( [points or count] )`: from an array of points, with room for a "
                 "count of nodes, or empty; or by a Catmull-Rom spline's `LinearSpline`. Add nodes, then call "
                 "`Init` before walking it. It goes when the last value holding it is collected.",
                 "geometry-and-effects.md");
GM_DOC_TYPE_PAGE("CatmullSplineV3", "geometry",
                 "A smooth Catmull-Rom path through 3D points, walked by time (0-1) or by length.",
                 "Made by `K.NewCatmullSplineV3( [points or count] )`: from an array of points, with room for a "
                 "count of nodes, or empty. Add nodes (or `SetArray`), then call `Init` before walking it. It goes "
                 "when the last value holding it is collected.",
                 "geometry-and-effects.md");
GM_DOC_TYPE_PAGE("BezierSplineV3", "geometry",
                 "A Bezier path whose nodes are a 3D point with an in handle and an out handle, walked by time (0-1) "
                 "or by length.",
                 "Made by `K.NewBezierSplineV3( [points or count] )`: from an array of points taken three at a time "
                 "(position, in handle, out handle), with room for a count of nodes, or empty. Add nodes, then call "
                 "`Init` before walking it. It goes when the last value holding it is collected.",
                 "geometry-and-effects.md");

// The space-separated types the shared rows apply to.
#define SPLINE_TYPES "LinearSplineV3 CatmullSplineV3 BezierSplineV3"
// Rows for the methods every type has. AddNode and InsertNode are described per type below,
// because Bezier takes two more vectors.
const gmDocRow kSplineDocs[] = {
    {"Init", "", "nothing",
     "Measures the path again: every node's direction and length, the total length and the times. Call it after "
     "changing nodes."},
    {"RemoveAllNodes", "", "nothing", "Removes every node (total length 0)."},
    {"SetClosed", "closed: int -- non-zero closes", "nothing",
     "Whether the path returns from its last node to its first (takes effect at the next `Init`)."},
    {"IsClosed", "", "int -- 1 or 0", "Whether the path is closed."},
    {"RemoveNode", "index: int -- node", "nothing",
     "Removes a node (call `Init` afterwards). An empty path or a negative index is an error and the call fails."},
    {"GetNumNodes", "", "int -- nodes", "The number of nodes."},
    {"GetLength", "", "float -- units of the points", "The total length measured by the last `Init`."},
    {"GetPosByTime", "t: float or int -- 0-1 along the path", "vector -- point", "The point at time t."},
    {"GetPosByLength", "length: float or int -- units from the start", "vector -- point",
     "The point that far along the path; (0, 0, 0) for a path of no length."},
    {"GetPosByNodeTime", "index: int -- node; t: float or int -- 0-1 along its segment", "vector -- point",
     "The point at t along one node's segment; the last node's position for an index past the end. An empty path or "
     "a negative index is an error and the call fails."},
    {"GetNearTime", "point: vector -- the point to compare with, in the nodes' space", "float -- time 0-1", "The time of the path's point nearest the given point."},
    {"GetDistanceFromRay", "origin: vector -- the ray's start; direction: vector -- the ray's direction, in the nodes' space", "vector -- (distance, time, 0)",
     "How near the path comes to the ray, and the path's time there."},
    {"GetDistanceFromPoint", "point: vector -- the point to compare with, in the nodes' space", "vector -- (distance, time, 0)",
     "How near the path comes to the point, and the path's time there."},
    {"VisdebugDraw", "...: any (ignored)", "nothing", "Draws nothing; kept for scripts."},
    {"GetNodeIndexByTime", "_Value: float or int -- time 0-1", "int -- node, -1 for none", "The node whose segment holds the time."},
    {"GetNodePos", "index: int -- node", "vector -- point",
     "The node's position. An index outside the nodes is an error and the call fails."},
    {"GetNodeDir", "index: int -- node", "vector -- unit direction",
     "The direction of the node's segment. An index outside the nodes is an error and the call fails."},
    {"GetNodeLength", "index: int -- node", "float -- units of the points",
     "The length of the node's segment. An index outside the nodes is an error and the call fails."},
};
GM_DOC_TYPE(SPLINE_TYPES, kSplineDocs);
#undef SPLINE_TYPES

const gmDocRow kLinearOrCatmullDocs[] = {
    {"AddNode", "position: vector -- point", "nothing", "Appends a node (call `Init` afterwards)."},
    {"InsertNode", "position: vector -- point; index: int -- where, clamped to the count", "nothing",
     "Inserts a node (call `Init` afterwards). A negative index is an error and the call fails."},
};
GM_DOC_TYPE("LinearSplineV3 CatmullSplineV3", kLinearOrCatmullDocs);

const gmDocRow kBezierDocs[] = {
    {"AddNode", "position: vector -- point; in_handle: vector -- point; out_handle: vector -- point", "nothing",
     "Appends a node with its two handles (call `Init` afterwards)."},
    {"InsertNode",
     "position: vector -- point; in_handle: vector -- point; out_handle: vector -- point; index: int -- where, clamped to the count",
     "nothing", "Inserts a node with its two handles (call `Init` afterwards). A negative index is an error and the call fails."},
};
GM_DOC_TYPE("BezierSplineV3", kBezierDocs);

const gmDocRow kLinearDocs[] = {
    {"GetNearTime2", "point: vector -- the point to compare with, in the nodes' space; from: float or int -- time 0-1; window: float or int -- time span",
     "float -- time 0-1", "The time of the nearest point between from and from + window."},
    {"Move", "offset: vector -- added to every node, in the nodes' space", "nothing", "Moves every node by the offset (call `Init` afterwards)."},
};
GM_DOC_TYPE("LinearSplineV3", kLinearDocs);

const gmDocRow kCatmullDocs[] = {
    {"GetNearTime2", "point: vector -- the point to compare with, in the nodes' space; from: float or int -- time 0-1", "float -- time 0-1",
     "The time of the nearest point from time from to the end."},
    {"SetArray", "points: array -- of vectors", "nothing",
     "Replaces the nodes with one per point and measures the path. Another kind is an error and the call fails."},
    {"LinearSpline", "step: float or int -- units between samples, above 0", "LinearSplineV3",
     "A new straight-segment path sampled along this one every step. A step of 0 or less, or one giving too many "
     "nodes, is an error and the call fails."},
};
GM_DOC_TYPE("CatmullSplineV3", kCatmullDocs);

const gmDocRow kSplineConstructorDocs[] = {
    {"NewLinearSplineV3", "points: array or int = (empty) -- array of vectors, or nodes to make room for", "LinearSplineV3",
     "Makes a straight-segment path, measured when made from an array. Any other value (a table of points "
     "too) gives an empty spline and one line on the debug output saying so."},
    {"NewCatmullSplineV3", "points: array or int = (empty) -- array of vectors, or nodes to make room for", "CatmullSplineV3",
     "Makes a Catmull-Rom path, measured when made from an array. Any other value (a table of points "
     "too) gives an empty spline and one line on the debug output saying so."},
    {"NewBezierSplineV3",
     "points: array or int = (empty) -- array of vectors three a node (position, in, out), or nodes to make room for",
     "BezierSplineV3",
     "Makes a Bezier path, measured when made from an array. An array whose size is no multiple of 3 fails the "
     "call. Any other value (a table of points too) gives an empty spline and one line on the debug output saying "
     "so."},
};
GM_DOC_TABLE("K", kSplineConstructorDocs);

}  // namespace

// Gives each wrapped type its record list and the constructor template for its node type.
void RegisterSplineLibrary(gmMachine* machine) {
    StrongWrapper<LinearSpline>::Register(machine, kLinearClass, &gmNewSpline<LinearSplineNode>);
    StrongWrapper<CatmullSpline>::Register(machine, kCatmullClass, &gmNewSpline<CatmullSplineNode>);
    StrongWrapper<BezierSpline>::Register(machine, kBezierClass, &gmNewSpline<BezierSplineNode>);
}

}  // namespace varrow_misc
