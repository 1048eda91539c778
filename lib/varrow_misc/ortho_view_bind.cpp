// The script type "OrthoView".
#include "lib/varrow_misc/ortho_view.h"
#include "script/gmBind.h"
#include "script/gmDoc.h"
#include "script/gmThread.h"

namespace plexa2d {
namespace {

// Builds args from the thread and the signature text and fetches the receiver as an OrthoView. The
// call returns GM_EXCEPTION when the receiver is not one. args and self are declared in the
// caller's scope, so the macro comes first and only once per function, and the call site supplies
// the final semicolon.
#define VIEW_CALL(signature)                          \
    gmBindArgs args(thread, GM_BIND_SITE(signature)); \
    OrthoView* self = args.Self<OrthoView>();         \
    if (!self) return GM_EXCEPTION

// A switch argument: an int or float that is not 0.
bool Flag(const gmBindArgs& args, int i) {
    // Only exact zero reads as off among ints and floats, so 0.5 or 2 turn a setting on. Any other
    // kind, such as a string or null, reads as off.
    const gmVariable v = args.Arg(i);
    return v.IsInt() ? v.m_int != 0 : v.IsFloat() ? v.m_float != 0.0f : false;
}

// Only x and y reach the view; z is read into a local and dropped. A false return, when
// args.Vector rejects the argument, becomes GM_EXCEPTION in the callers.
bool ReadVector(const gmBindArgs& args, int i, const char* name, ViewVector& out) {
    f32 z = 0;
    return args.Vector(i, name, out.x, out.y, z);
}

// The view is 2D, so every vector handed back to scripts has z set to 0.
void PushVector(gmThread* thread, ViewVector v) { thread->PushVector3(v.x, v.y, 0.0f); }

// Reads no arguments and returns the new view as the call's result. RegisterOrthoViewLibrary
// registers it as the class constructor.
int gmNewOrthoView(gmThread* thread) {
    common::StrongHandle<OrthoView> view(new OrthoView());
    StrongWrapper<OrthoView>::Push(thread, view.Get());
    return GM_OK;
}

int gmFlipY(gmThread* thread) {
    VIEW_CALL("FlipY( flip )");
    // The switch setters read through Flag, so an argument of another kind clears the setting
    // instead of failing the call.
    self->SetFlipY(Flag(args, 0));
    return GM_OK;
}

int gmGetFlipY(gmThread* thread) {
    VIEW_CALL("GetFlipY()");
    // Returns 1 or 0, which FlipY accepts, so the value read can be passed straight back.
    thread->PushInt(self->GetFlipY() ? 1 : 0);
    return GM_OK;
}

int gmUseViewport(gmThread* thread) {
    VIEW_CALL("UseViewport( use )");
    self->UseViewport(Flag(args, 0));
    return GM_OK;
}

int gmSetInternalViewport(gmThread* thread) {
    VIEW_CALL("SetInternalViewport( apply )");
    self->SetInternalViewport(Flag(args, 0));
    return GM_OK;
}

int gmSetViewFit(gmThread* thread) {
    VIEW_CALL("SetViewFit( pixelFit )");
    self->SetViewFit(Flag(args, 0));
    return GM_OK;
}

int gmSetViewport(gmThread* thread) {
    VIEW_CALL("SetViewport( [x, y,] width, height )");
    // Zeroed so that the short form places the viewport at 0, 0.
    i32 v[4] = {0, 0, 0, 0};
    static const char* const kNames[4] = {"x", "y", "width", "height"};
    // With four or more arguments they are x, y, width and height. With fewer, filling starts at
    // slot 2, so SetViewport(640, 480) reads argument 0 into v[2] and argument 1 into v[3],
    // leaving x and y at 0. Three arguments also take the short form and the third is not read,
    // nor is any argument past the fourth.
    const int first = args.Count() >= 4 ? 0 : 2;
    // i - first turns a slot into its argument index, while kNames[i] names the slot, not the
    // argument position.
    for (int i = first; i < 4; ++i)
        if (!args.IntOrFloat(i - first, kNames[i], v[i])) return GM_EXCEPTION;
    self->SetViewport(v[0], v[1], v[2], v[3]);
    return GM_OK;
}

int gmGetViewportPos(gmThread* thread) {
    VIEW_CALL("GetViewportPos()");
    PushVector(thread, self->GetViewportPos());
    return GM_OK;
}

int gmGetViewportSize(gmThread* thread) {
    VIEW_CALL("GetViewportSize()");
    PushVector(thread, self->GetViewportSize());
    return GM_OK;
}

int gmGetWidth(gmThread* thread) {
    VIEW_CALL("GetWidth()");
    // Width and height come from the components of GetViewportSize and are pushed as floats,
    // although SetViewport reads ints.
    thread->PushFloat(self->GetViewportSize().x);
    return GM_OK;
}

int gmGetHeight(gmThread* thread) {
    VIEW_CALL("GetHeight()");
    thread->PushFloat(self->GetViewportSize().y);
    return GM_OK;
}

int gmGetAspect(gmThread* thread) {
    VIEW_CALL("GetAspect()");
    thread->PushFloat(self->GetAspect());
    return GM_OK;
}

// Shared body of SetViewX and SetViewY: the flag picks both the signature text and the setter, and
// the two script methods differ nowhere else.
int SetViewHalf(gmThread* thread, bool height) {
    VIEW_CALL(height ? "SetViewY( halfHeight, centre )" : "SetViewX( halfWidth, centre )");
    f32 half = 0;
    ViewVector centre;
    // The half extent is read before the centre, and || stops at the first failure, so a bad half
    // extent fails without reading the centre.
    if (!args.FloatOrInt(0, "_Value0", half) || !ReadVector(args, 1, "_Value1", centre)) return GM_EXCEPTION;
    if (height)
        self->SetViewY(half, centre);
    else
        self->SetViewX(half, centre);
    return GM_OK;
}
int gmSetViewX(gmThread* thread) { return SetViewHalf(thread, false); }
int gmSetViewY(gmThread* thread) { return SetViewHalf(thread, true); }

// Shared body of SetView and SetViewXY; exact picks SetViewXY. Both corners must read as vectors
// before either setter runs.
int SetViewCorners(gmThread* thread, bool exact) {
    VIEW_CALL(exact ? "SetViewXY( cornerA, cornerB )" : "SetView( cornerA, cornerB )");
    ViewVector a, b;
    if (!ReadVector(args, 0, "_Value0", a) || !ReadVector(args, 1, "_Value1", b)) return GM_EXCEPTION;
    if (exact)
        self->SetViewXY(a, b);
    else
        self->SetView(a, b);
    return GM_OK;
}
int gmSetView(gmThread* thread) { return SetViewCorners(thread, false); }
int gmSetViewXY(gmThread* thread) { return SetViewCorners(thread, true); }

// Shared body of the two plane setters. The script names SetZnear and SetZfar are spelled
// differently from the C++ setters SetZNear and SetZFar.
int SetPlane(gmThread* thread, bool far) {
    VIEW_CALL(far ? "SetZfar( val )" : "SetZnear( val )");
    f32 z = 0;
    if (!args.FloatOrInt(0, "val", z)) return GM_EXCEPTION;
    if (far)
        self->SetZFar(z);
    else
        self->SetZNear(z);
    return GM_OK;
}
int gmSetZnear(gmThread* thread) { return SetPlane(thread, false); }
int gmSetZfar(gmThread* thread) { return SetPlane(thread, true); }

int gmSetNaviOffset(gmThread* thread) {
    VIEW_CALL("SetNaviOffset( offsetAndZoom )");
    f32 x = 0, y = 0, zoom = 0;
    // The vector packs offset and zoom together: SetNaviOffset(vector3(5, 0, 2)) sets an x offset
    // of 5 and a zoom of 2.
    if (!args.Vector(0, "_Value", x, y, zoom)) return GM_EXCEPTION;
    self->SetNaviOffset(x, y, zoom);
    return GM_OK;
}

int gmGetNaviOffset(gmThread* thread) {
    VIEW_CALL("GetNaviOffset()");
    const OrthoView::ViewRecord& v = self->GetRecord();
    // Packs the record's offset and zoom the way SetNaviOffset reads them, so the returned vector
    // can be passed back unchanged.
    thread->PushVector3(v.naviOffset[0], v.naviOffset[1], v.zoom);
    return GM_OK;
}

int gmGetMin(gmThread* thread) {
    VIEW_CALL("GetMin()");
    PushVector(thread, self->GetMin());
    return GM_OK;
}

int gmGetMax(gmThread* thread) {
    VIEW_CALL("GetMax()");
    PushVector(thread, self->GetMax());
    return GM_OK;
}

int gmLeft(gmThread* thread) {
    VIEW_CALL("Left()");
    // The edges come straight from the corners, with no reordering: Left and Bottom from GetMin,
    // Right and Top from GetMax. Corners given in reverse order therefore report Left greater than
    // Right.
    thread->PushFloat(self->GetMin().x);
    return GM_OK;
}

int gmRight(gmThread* thread) {
    VIEW_CALL("Right()");
    thread->PushFloat(self->GetMax().x);
    return GM_OK;
}

int gmTop(gmThread* thread) {
    VIEW_CALL("Top()");
    thread->PushFloat(self->GetMax().y);
    return GM_OK;
}

int gmBottom(gmThread* thread) {
    VIEW_CALL("Bottom()");
    thread->PushFloat(self->GetMin().y);
    return GM_OK;
}

int gmGetSize(gmThread* thread) {
    VIEW_CALL("GetSize()");
    const ViewVector lo = self->GetMin(), hi = self->GetMax();
    // The size is max minus min per axis and is not made positive: min (0, 100) and max (10, 0)
    // give (10, -100).
    PushVector(thread, {hi.x - lo.x, hi.y - lo.y});
    return GM_OK;
}

int gmGetCenter(gmThread* thread) {
    VIEW_CALL("GetCenter()");
    const ViewVector lo = self->GetMin(), hi = self->GetMax();
    // The midpoint does not depend on which corner is which, so it holds for reversed corners too.
    PushVector(thread, {(lo.x + hi.x) / 2, (lo.y + hi.y) / 2});
    return GM_OK;
}

// The order here must match kSignatures in gmConvert, which these values index.
enum Conversion { kScreenToWorld, kWorldToScreen, kScaleScreenToWorld, kScaleWorldToScreen };

// Each Conversion value instantiates one function. C is a compile-time constant, so each instance
// takes a single switch branch, and the four script methods share the reading and pushing code.
template <Conversion C>
int gmConvert(gmThread* thread) {
    static const char* const kSignatures[4] = {"ScreenToWorld( position )", "WorldToScreen( position )",
                                               "ScaleScreenToWorld( size )", "ScaleWorldToScreen( size )"};
    VIEW_CALL(kSignatures[C]);
    ViewVector p;
    // The input z is dropped and the result goes back with z 0. The scale conversions take a size
    // through the same path.
    if (!ReadVector(args, 0, "_Value", p)) return GM_EXCEPTION;
    switch (C) {
        case kScreenToWorld: p = self->ScreenToWorld(p); break;
        case kWorldToScreen: p = self->WorldToScreen(p); break;
        case kScaleScreenToWorld: p = self->ScaleScreenToWorld(p); break;
        case kScaleWorldToScreen: p = self->ScaleWorldToScreen(p); break;
    }
    PushVector(thread, p);
    return GM_OK;
}

int gmIsVisible(gmThread* thread) {
    VIEW_CALL("IsVisible( position, radius )");
    ViewVector p;
    f32 r = 0;
    // The position is read before the radius, so a bad position fails without reading the radius.
    if (!ReadVector(args, 0, "_Pos", p) || !args.FloatOrInt(1, "_Radius", r)) return GM_EXCEPTION;
    thread->PushInt(self->IsVisible(p, r) ? 1 : 0);
    return GM_OK;
}

int gmGetMousePos(gmThread* thread) {
    VIEW_CALL("GetMousePos()");
    PushVector(thread, self->GetMousePos());
    return GM_OK;
}

int gmMouseNavigate(gmThread* thread) {
    VIEW_CALL("MouseNavigate()");
    self->MouseNavigate();
    return GM_OK;
}

int gmPush(gmThread* thread) {
    VIEW_CALL("Push()");
    // Push returns null on success or the name of the full stack. That name is formatted into the
    // script error, and args.Error's result is what the binding returns.
    if (const char* full = self->Push()) return args.Error("the %s stack is full", full);
    return GM_OK;
}

int gmPop(gmThread* thread) {
    VIEW_CALL("Pop()");
    // Pop answers the same way as Push: null on success, otherwise the name of the stack that
    // holds only one entry.
    if (const char* bare = self->Pop()) return args.Error("the %s stack has one entry", bare);
    return GM_OK;
}

int gmDrawGrid(gmThread* thread) {
    VIEW_CALL("DrawGrid()");
    self->DrawGrid();
    return GM_OK;
}

int gmPrint(gmThread* thread) {
    // Only checks the receiver; no argument is read and nothing is pushed.
    VIEW_CALL("Print()");
    return GM_OK;
}

// --- the reference (script/gmDoc.h) -------------------------------------------------------
// World positions are the view's own units (world units for the game's
// views); screen positions are pixels of the viewport from its top left
// (from its bottom left when the view flips y).

GM_DOC_TYPE_PAGE("OrthoView", "drawing",
                 "A 2D camera: which rectangle of the world the viewport shows. `Push` sets the projection and "
                 "viewport for drawing, `Pop` restores them; it also converts between screen and world positions.",
                 "Made by `K.NewOrthoView()`, with no viewport (0 x 0) until `SetViewport` sets one or a `Push` "
                 "takes the render target's: a view fitted by half width or half height (`SetViewX`, `SetViewY`, "
                 "`SetView`) follows the viewport's aspect, so set the viewport before reading its corners or "
                 "handing it to a drawer (without one they are NaN). It goes when the last value holding it is "
                 "collected.",
                 "drawing.md");

// Parameter text shared by the five switch setters; it is undefined right after the table.
#define DOC_VIEW_FLAG "flag: int or float -- non-zero turns it on"
// Holds one row per script method, in the same order as kRecords: name, parameters, return value
// and description. The two tables stay in step when a method is added.
const gmDocRow kOrthoViewDocs[] = {
    {"FlipY", DOC_VIEW_FLAG, "nothing", "Whether screen y counts from the bottom."},
    {"GetFlipY", "", "int -- 1 or 0", "Whether screen y counts from the bottom."},
    {"UseViewport", DOC_VIEW_FLAG, "nothing", "Whether the view takes the render target's viewport as its own."},
    {"SetInternalViewport", DOC_VIEW_FLAG, "nothing", "Whether `Push` applies the view's viewport."},
    {"SetViewFit", DOC_VIEW_FLAG, "nothing", "Whether the shown rectangle is snapped to whole pixels."},
    {"SetViewport",
     "x: int or float -- pixels, or the width when only two are given; y: int or float -- pixels, or the height; "
     "width: int or float = (two-argument form) -- pixels; height: int or float = (two-argument form) -- pixels",
     "nothing", "Sets the viewport rectangle (at 0, 0 with two arguments). Another kind is an error and the call fails."},
    {"GetViewportPos", "", "vector -- pixels", "The viewport's corner."},
    {"GetViewportSize", "", "vector -- pixels (width, height)", "The viewport's size."},
    {"GetWidth", "", "float -- pixels", "The viewport's width."},
    {"GetHeight", "", "float -- pixels", "The viewport's height."},
    {"GetAspect", "", "float", "The viewport's width / height."},
    {"SetViewX", "_Value0: float or int -- half the width shown, world units; _Value1: vector -- centre, world position",
     "nothing", "Shows that half width around the centre; the height follows the viewport's aspect (NaN while the view has no "
     "viewport: set it first). Another kind is an error and the call fails."},
    {"SetViewY", "_Value0: float or int -- half the height shown, world units; _Value1: vector -- centre, world position",
     "nothing", "Shows that half height around the centre; the width follows the viewport's aspect (NaN while the view has no "
     "viewport: set it first). Another kind is an error and the call fails."},
    {"SetView", "_Value0: vector -- world corner; _Value1: vector -- world corner", "nothing",
     "Shows the corners' height around their midpoint; the width follows the viewport's aspect (NaN while the view "
     "has no viewport)."},
    {"SetViewXY", "_Value0: vector -- world corner; _Value1: vector -- world corner", "nothing",
     "Shows exactly the rectangle between the corners, whatever the aspect. The corners keep their order "
     "(`GetMin` answers the first and `GetMax` the second at zoom 1), so a first corner above the second "
     "(`SetViewXY(vector3(0, 100, 0), vector3(10, 0, 0))`) makes a y-down view and one right of it a mirrored "
     "one; the tile drawer and `DrawGrid` draw the same rectangle either way."},
    {"SetZnear", "val: float or int -- depth of the near plane, world units", "nothing", "Sets the near plane. Another kind is an error and the call fails."},
    {"SetZfar", "val: float or int -- depth of the far plane, world units", "nothing", "Sets the far plane. Another kind is an error and the call fails."},
    {"SetNaviOffset", "_Value: vector -- (x, y) offset in world units, z zoom", "nothing",
     "Sets the navigation offset and zoom applied on top of the view."},
    {"GetNaviOffset", "", "vector -- (x, y offset, zoom)", "The navigation offset and zoom."},
    {"GetMin", "", "vector -- world position",
     "The lower-left corner shown. A view given its corners in the other order (`SetViewXY`) or a negative zoom "
     "has it above or right of `GetMax`; `Left`, `Right`, `Top`, `Bottom` and `GetSize` follow the two corners "
     "as they are."},
    {"GetMax", "", "vector -- world position", "The upper-right corner shown (see `GetMin`)."},
    {"Left", "", "float -- world x", "The left edge shown."},
    {"Right", "", "float -- world x", "The right edge shown."},
    {"Top", "", "float -- world y", "The top edge shown."},
    {"Bottom", "", "float -- world y", "The bottom edge shown."},
    {"GetSize", "", "vector -- world units", "The size of the rectangle shown."},
    {"GetCenter", "", "vector -- world position", "The centre of the rectangle shown."},
    {"ScreenToWorld", "_Value: vector or vector4 -- screen position, pixels", "vector -- world position",
     "The world point under a screen position. Another kind is an error and the call fails."},
    {"WorldToScreen", "_Value: vector or vector4 -- world position", "vector -- screen position, pixels",
     "Where a world point appears on screen. Another kind is an error and the call fails."},
    {"ScaleScreenToWorld", "_Value: vector or vector4 -- size in pixels", "vector -- world units",
     "A screen size in world units (no flip). Another kind is an error and the call fails."},
    {"ScaleWorldToScreen", "_Value: vector or vector4 -- size in world units", "vector -- pixels",
     "A world size in pixels (no flip). Another kind is an error and the call fails."},
    {"IsVisible", "_Pos: vector or vector4 -- world position; _Radius: float or int -- world units", "int -- 1 or 0",
     "Whether a circle touches the rectangle shown. Another kind is an error and the call fails."},
    {"GetMousePos", "", "vector -- world position", "A world point from the mouse position."},
    {"MouseNavigate", "", "nothing",
     "Pans with the left mouse button and zooms with the right one (an editing aid)."},
    {"Push", "", "nothing",
     "Saves the viewport and matrices and sets the view's projection for drawing. A full matrix stack is an error "
     "and the call fails."},
    {"Pop", "", "nothing",
     "Restores what `Push` saved. A stack with one entry is an error and the call fails."},
    {"DrawGrid", "", "nothing",
     "Draws grid lines one world unit apart and the axes (an editing aid), between the corners in whichever order "
     "they come; a direction that would take more than 999 lines is left out."},
    {"Print", "", "nothing", "Does nothing; kept for scripts."},
};
#undef DOC_VIEW_FLAG
GM_DOC_TYPE("OrthoView", kOrthoViewDocs);

// The constructor is documented under K, the table that kClass also names, since NewOrthoView is
// called on K rather than on a view.
const gmDocRow kOrthoViewConstructorDocs[] = {
    {"NewOrthoView", "", "OrthoView", "Makes a 2D camera."},
};
GM_DOC_TABLE("K", kOrthoViewConstructorDocs);

// Stringizes the name for scripts and pastes gm in front for the function, so each script name
// equals a function's suffix.
#define VIEW_METHOD(name) GM_BIND_METHOD_RECORD(#name, gm##name)

// The four conversions are written out in full because their functions are template instances, not
// gmName functions.
const gmBindingRecord kRecords[] = {
    VIEW_METHOD(FlipY),
    VIEW_METHOD(GetFlipY),
    VIEW_METHOD(UseViewport),
    VIEW_METHOD(SetInternalViewport),
    VIEW_METHOD(SetViewFit),
    VIEW_METHOD(SetViewport),
    VIEW_METHOD(GetViewportPos),
    VIEW_METHOD(GetViewportSize),
    VIEW_METHOD(GetWidth),
    VIEW_METHOD(GetHeight),
    VIEW_METHOD(GetAspect),
    VIEW_METHOD(SetViewX),
    VIEW_METHOD(SetViewY),
    VIEW_METHOD(SetView),
    VIEW_METHOD(SetViewXY),
    VIEW_METHOD(SetZnear),
    VIEW_METHOD(SetZfar),
    VIEW_METHOD(SetNaviOffset),
    VIEW_METHOD(GetNaviOffset),
    VIEW_METHOD(GetMin),
    VIEW_METHOD(GetMax),
    VIEW_METHOD(Left),
    VIEW_METHOD(Right),
    VIEW_METHOD(Top),
    VIEW_METHOD(Bottom),
    VIEW_METHOD(GetSize),
    VIEW_METHOD(GetCenter),
    GM_BIND_METHOD_RECORD("ScreenToWorld", gmConvert<kScreenToWorld>),
    GM_BIND_METHOD_RECORD("WorldToScreen", gmConvert<kWorldToScreen>),
    GM_BIND_METHOD_RECORD("ScaleScreenToWorld", gmConvert<kScaleScreenToWorld>),
    GM_BIND_METHOD_RECORD("ScaleWorldToScreen", gmConvert<kScaleWorldToScreen>),
    VIEW_METHOD(IsVisible),
    VIEW_METHOD(GetMousePos),
    VIEW_METHOD(MouseNavigate),
    VIEW_METHOD(Push),
    VIEW_METHOD(Pop),
    VIEW_METHOD(DrawGrid),
    VIEW_METHOD(Print),
};

// The record count is taken from the array size, so adding a record needs no count to be updated.
const gmBindingClass kClass = {"OrthoView", "K", kRecords, int(sizeof(kRecords) / sizeof(kRecords[0]))};

}  // namespace

// The only entry point outside the unnamed namespace: it hands the class record and gmNewOrthoView
// to StrongWrapper for the given machine.
void RegisterOrthoViewLibrary(gmMachine* machine) { StrongWrapper<OrthoView>::Register(machine, kClass, &gmNewOrthoView); }

}  // namespace plexa2d
