/*
 * Builds a camera's projection and view matrices from its stored fields and binds the camera to
 * scripts as PerspectiveView. Projection turns fov, aspect and the near and far distances into a
 * frustum, and View passes eye, target and up to MakeLookAtMatrix. Scripts change the fields
 * through templated getters and setters. Push then computes both matrices from the current values
 * and hands them to PushCamera, and Pop reverses it through PopCamera; field changes made after
 * Push take effect only at the next Push.
 */
#include "lib/varrow_display/perspective_view.h"

#include <cmath>

#include "lib/varrow_display/display_frame_bind.h"
#include "script/gmBind.h"
#include "script/gmDoc.h"
#include "script/gmThread.h"

namespace plexa3d {

// d is the frustum's half-height at the near plane and aspect times d its half-width. For example,
// fov = 1.5708 and znear = 1 give d = tan(0.7854) = 1, so the frustum spans x from -aspect to
// aspect and y from -1 to 1.
math::matrix PerspectiveView::Projection() const {
    const f32 d = std::tan(fov / 2) * znear;
    math::matrix p;
    MakeFrustumMatrix(p.m, -aspect * d, aspect * d, -d, d, znear, zfar);
    return p;
}

math::matrix PerspectiveView::View() const {
    // Eye and target go in as points (w = 1) and up as a direction (w = 0), whatever the stored
    // fourth components hold.
    const f32 e[4] = {eye[0], eye[1], eye[2], 1.0f};
    const f32 t[4] = {target[0], target[1], target[2], 1.0f};
    const f32 u[4] = {up[0], up[1], up[2], 0.0f};
    math::matrix v;
    MakeLookAtMatrix(v.m, e, t, u);
    return v;
}

namespace {

#define VIEW_CALL(signature)                              \
    gmBindArgs args(thread, GM_BIND_SITE(signature));     \
    PerspectiveView* self = args.Self<PerspectiveView>(); \
    if (!self) return GM_EXCEPTION

// Reads no arguments, so any that are passed are ignored, and the new camera starts with the field
// defaults.
int gmfNewPerspectiveView(gmThread* thread) {
    common::StrongHandle<PerspectiveView> view(new PerspectiveView());
    StrongWrapper<PerspectiveView>::Push(thread, view.Get());
    return GM_OK;
}

// Projection and view each on their stack, the model-view stack left current.
int gmfPush(gmThread* thread) {
    VIEW_CALL("Push()");
    // The view is kept in a local because PushCamera takes its address; Projection is computed
    // inline as the other argument.
    const math::matrix view = self->View();
    return plexa2d::PushCamera(args, self->Projection(), &view);
}

int gmfPop(gmThread* thread) {
    VIEW_CALL("Pop()");
    return plexa2d::PopCamera(args);
}

// One getter per vector member, chosen by pointer-to-member; only x, y and z reach the script.
template <f32 (PerspectiveView::*Member)[4]>
int gmfGetVector(gmThread* thread) {
    VIEW_CALL("Get()");
    const f32* v = self->*Member;
    thread->PushVector3(v[0], v[1], v[2]);
    return GM_OK;
}

template <f32 (PerspectiveView::*Member)[4]>
int gmfSetVector(gmThread* thread) {
    VIEW_CALL("Set( vector )");
    f32* v = self->*Member;
    f32 x, y, z;
    if (!args.Vector(0, "val", x, y, z)) return GM_EXCEPTION;
    v[0] = x;
    v[1] = y;
    v[2] = z;
    // The fourth component is reset to 0 for every vector, eye and target included; View ignores
    // it and supplies its own w.
    v[3] = 0.0f;
    return GM_OK;
}

template <f32 PerspectiveView::*Member>
int gmfGetFloat(gmThread* thread) {
    VIEW_CALL("Get()");
    thread->PushFloat(self->*Member);
    return GM_OK;
}

// FloatOrInt writes into the member through the pointer-to-member and accepts an int as well as a
// float.
template <f32 PerspectiveView::*Member>
int gmfSetFloat(gmThread* thread) {
    VIEW_CALL("Set( val )");
    return args.FloatOrInt(0, "val", self->*Member) ? GM_OK : GM_EXCEPTION;
}

#undef VIEW_CALL

// Each getter and setter is an instance of the templates above for one member.
const gmBindingRecord kRecords[] = {
    GM_BIND_METHOD_RECORD("Push", gmfPush),
    GM_BIND_METHOD_RECORD("Pop", gmfPop),
    GM_BIND_METHOD_RECORD("GetEyePos", gmfGetVector<&PerspectiveView::eye>),
    GM_BIND_METHOD_RECORD("GetTarget", gmfGetVector<&PerspectiveView::target>),
    GM_BIND_METHOD_RECORD("GetUp", gmfGetVector<&PerspectiveView::up>),
    GM_BIND_METHOD_RECORD("SetEyePos", gmfSetVector<&PerspectiveView::eye>),
    GM_BIND_METHOD_RECORD("SetTarget", gmfSetVector<&PerspectiveView::target>),
    GM_BIND_METHOD_RECORD("SetUp", gmfSetVector<&PerspectiveView::up>),
    GM_BIND_METHOD_RECORD("GetFov", gmfGetFloat<&PerspectiveView::fov>),
    GM_BIND_METHOD_RECORD("GetAspect", gmfGetFloat<&PerspectiveView::aspect>),
    GM_BIND_METHOD_RECORD("GetZnear", gmfGetFloat<&PerspectiveView::znear>),
    GM_BIND_METHOD_RECORD("GetZfar", gmfGetFloat<&PerspectiveView::zfar>),
    GM_BIND_METHOD_RECORD("SetFov", gmfSetFloat<&PerspectiveView::fov>),
    GM_BIND_METHOD_RECORD("SetAspect", gmfSetFloat<&PerspectiveView::aspect>),
    GM_BIND_METHOD_RECORD("SetZnear", gmfSetFloat<&PerspectiveView::znear>),
    GM_BIND_METHOD_RECORD("SetZfar", gmfSetFloat<&PerspectiveView::zfar>),
};

GM_DOC_TYPE_PAGE("PerspectiveView", "drawing",
                 "A perspective camera: pushed before drawing 3D geometry (models, effects), popped afterwards.",
                 "Made by `K.NewPerspectiveView()`; it goes when the last value holding it is collected.",
                 "");

// Expand to the get and set doc rows for one member, splicing the description into each string.
#define VIEW_VECTOR_ROWS(get, set, what)                                                                        \
    {get, "", "vector -- " what " (x, y, z) in world units", "The camera's " what "."},                     \
    {set, "val: vector -- " what " (x, y, z) in world units", "nothing",                                    \
     "Sets the camera's " what " for the next `Push`. A value of another kind is an error and the call fails."}
#define VIEW_FLOAT_ROWS(get, set, what)                                                                         \
    {get, "", "float -- " what, "The camera's " what "."},                                                   \
    {set, "val: float or int -- " what, "nothing",                                                           \
     "Sets the camera's " what " for the next `Push`. A value of another kind is an error and the call fails."}

const gmDocRow kPerspectiveViewDocs[] = {
    {"Push", "", "nothing",
     "Pushes the projection and the model-view matrix stacks and replaces their tops with this camera's "
     "perspective and view; the model-view stack stays selected. Pair it with `Pop`."},
    {"Pop", "", "nothing", "Pops the projection and model-view stacks that `Push` pushed."},
    VIEW_VECTOR_ROWS("GetEyePos", "SetEyePos", "eye position (default (0, 0, -1))"),
    VIEW_VECTOR_ROWS("GetTarget", "SetTarget", "point looked at (default the origin)"),
    VIEW_VECTOR_ROWS("GetUp", "SetUp", "up direction (default (0, 1, 0))"),
    VIEW_FLOAT_ROWS("GetFov", "SetFov", "field of view in radians (default 90)"),
    VIEW_FLOAT_ROWS("GetAspect", "SetAspect", "width to height ratio (default 16/9)"),
    VIEW_FLOAT_ROWS("GetZnear", "SetZnear", "near plane distance in world units (default -1)"),
    VIEW_FLOAT_ROWS("GetZfar", "SetZfar", "far plane distance in world units (default 1)"),
};
GM_DOC_TYPE("PerspectiveView", kPerspectiveViewDocs);

const gmDocRow kPerspectiveViewFunctionDocs[] = {
    {"NewPerspectiveView", "...: any (ignored)", "PerspectiveView",
     "Makes a camera with the defaults its getters name."},
};
GM_DOC_TABLE("K", kPerspectiveViewFunctionDocs);

}  // namespace

// Registers PerspectiveView under K with gmfNewPerspectiveView as its constructor.
void RegisterPerspectiveViewBindings(gmMachine* machine) {
    static const gmBindingClass kClass = {"PerspectiveView", "K", kRecords, int(sizeof kRecords / sizeof kRecords[0])};
    StrongWrapper<PerspectiveView>::Register(machine, kClass, &gmfNewPerspectiveView);
}

}  // namespace plexa3d
