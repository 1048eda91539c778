/*
 * Projects sprites placed at 3D points onto the screen so that flat drawables look set in depth. A
 * scene holds a camera, where Perspective builds the projection and LookAt the view and its axes,
 * and a list of strong handles to its objects; each object keeps weak handles to its scene,
 * drawable and hierarchy node. Update must run after the camera changes, because only Update
 * combines projection and view, and WorldToScreen reads that combination. For each object Update
 * decides visibility, then writes the screen position, depth and scale into the node and a
 * depth-based priority into the drawable.
 */
#include "lib/varrow_display/fake3d.h"

#include <cmath>

#include "lib/varrow_display/drawable.h"
#include "lib/varrow_display/sprite_hierarchy.h"
#include "script/gmBind.h"
#include "script/gmDoc.h"
#include "script/gmThread.h"

namespace plexa2d {
namespace {

// Returns a unit-length copy of the xyz part with w cleared; a zero length returns a
// default-constructed vector instead of dividing by zero.
math::v4 Normalise(const math::v4& v) {
    const f32 length = v.Length3();
    if (length == 0.0f) return {};
    return {v.x / length, v.y / length, v.z / length, 0.0f};
}

// cos of 70 degrees: objects further off the viewing direction are hidden.
const f32 kConeCos = std::cos(1.2217305f);

}  // namespace

// screenScale and screenOffset turn projected coordinates into pixels. For a width of 640, a
// projected x of -1, 0 and 1 lands on 640, 320 and 0, so x is mirrored, while a y of -1 and 1
// lands on 0 and height. The z terms make the depth 0.5 minus the projected z.
Fake3DScene::Fake3DScene(f32 width, f32 height, i32 minPriority_, i32 maxPriority_)
    : screenScale{-width / 2, height / 2, 1.0f, 0.0f},
      screenOffset{width / 2, height / 2, 0.5f, 0.0f},
      minPriority(minPriority_),
      maxPriority(maxPriority_) {}

// Objects that scripts still hold outlive the scene, and their weak scene handle then finds
// nothing.
Fake3DScene::~Fake3DScene() { Release(); }

// The near plane's half-height is tan(fov / 2) * near and its half-width is that times aspect: fov
// pi/2, near 1 and aspect 1.5 give x from -1.5 to 1.5 and y from -1 to 1. The new projection takes
// effect at the next Update.
void Fake3DScene::Perspective(f32 fov, f32 aspect, f32 nearZ, f32 farZ) {
    const f32 e = std::tan(fov / 2) * nearZ;
    MakeFrustumMatrix(projection.m, -aspect * e, aspect * e, -e, e, nearZ, farZ);
}

// The view rows are the camera axes, each with a translation of minus that axis dotted with the
// eye, so the eye maps to the origin. When up is parallel to the viewing direction, the cross
// product is zero and Normalise's zero case applies. axisY needs no normalising, being the cross
// product of two perpendicular unit vectors.
void Fake3DScene::LookAt(const math::v4& eye_, const math::v4& at, const math::v4& up) {
    eye = {eye_.x, eye_.y, eye_.z, 0.0f};
    lookAt = {at.x, at.y, at.z, 0.0f};
    axisZ = Normalise(lookAt - eye);
    axisX = Normalise(up.Cross3(axisZ));
    axisY = axisZ.Cross3(axisX);
    const math::v4* rows[3] = {&axisX, &axisY, &axisZ};
    for (int r = 0; r < 3; ++r) {
        view(r, 0) = rows[r]->x;
        view(r, 1) = rows[r]->y;
        view(r, 2) = rows[r]->z;
        view(r, 3) = -rows[r]->Dot3(eye);
    }
    view(3, 0) = view(3, 1) = view(3, 2) = 0.0f;
    view(3, 3) = 1.0f;
}

// Runs the first three rows of the last Update's view-projection and divides x and y by the third
// row's result, using 1 when that result is exactly zero. The depth is screenOffset.z minus that
// undivided value, so a third row of 0.2 gives a depth of 0.3.
math::v4 Fake3DScene::WorldToScreen(const math::v4& p) const {
    const math::matrix& m = viewProjection;
    f32 c[3];
    for (int r = 0; r < 3; ++r) c[r] = m(r, 0) * p.x + m(r, 1) * p.y + m(r, 2) * p.z + m(r, 3);
    const f32 q = c[2] == 0.0f ? 1.0f : c[2];
    return {c[0] / q * screenScale.x + screenOffset.x, c[1] / q * screenScale.y + screenOffset.y,
            screenOffset.z - c[2], 0.0f};
}

void Fake3DScene::Update() {
    // Recombined on every call so that Perspective and LookAt calls made since the last update
    // apply here.
    projection.Multiply(view, viewProjection);
    // By index: nothing here changes the list, but the objects are the scene's.
    for (size_t i = 0; i < objects.size(); ++i) {
        Fake3DObject& o = *objects[i];
        BaseHierarchy* node = o.node.Get();
        DrawableObject* drawable = o.drawable.Get();
        // An object whose drawable or node is gone is left alone.
        if (!node || !drawable) continue;
        // Visibility needs the cone test and then a positive depth; an object outside the cone
        // skips the projection.
        o.visible = Normalise(o.position - eye).Dot3(axisZ) >= kConeCos;
        if (o.visible) {
            o.screenPosition = WorldToScreen(o.position);
            o.visible = o.screenPosition.z > 0.0f;
        }
        // A hidden object only loses its node's visible flag; the node's position and scale and
        // the drawable's priority keep their last values.
        if (!o.visible) {
            node->flags &= u8(~BaseHierarchy::kVisible);
            continue;
        }
        node->flags |= BaseHierarchy::kVisible;
        const f32 depth = o.screenPosition.z;
        // Size falls off inversely with depth around 1000: a depth of 500 doubles the scale and
        // 2000 halves it.
        o.screenScale = {o.scale.x * 1000.0f / depth, o.scale.y * 1000.0f / depth, 0.0f, 0.0f};
        node->position[0] = o.screenPosition.x;
        node->position[1] = o.screenPosition.y;
        node->depth = depth;
        node->scale[0] = o.screenScale.x;
        node->scale[1] = o.screenScale.y;
        // Priority drops by span / 1000 per unit of depth, computed in doubles because the
        // difference of two i32 values can exceed the i32 range. With min 0, max 100 and depth 250
        // the result is 100 - 25 = 75; depth 2000 gives -100, which is clamped to 0. A NaN drop
        // counts as 0 and yields maxPriority.
        const f64 span = f64(maxPriority) - f64(minPriority);
        const f64 drop = std::trunc(span * 0.001 * f64(depth));
        f64 priority = f64(maxPriority) - (std::isnan(drop) ? 0.0 : drop);
        if (priority < minPriority) priority = minPriority;
        if (priority > maxPriority) priority = maxPriority;
        drawable->SetPriority(u32(i32(priority)));
    }
}

// Each pop drops the scene's handle to one object; an object's Release called after this finds
// nothing to erase.
void Fake3DScene::Release() {
    while (!objects.empty()) objects.pop_back();
}

// With a null scene the object joins no list; otherwise the scene's list holds a strong handle to
// it.
Fake3DObject::Fake3DObject(Fake3DScene* scene_, DrawableObject* drawable_, BaseHierarchy* node_)
    : scene(scene_), drawable(drawable_), node(node_) {
    if (scene_) scene_->objects.emplace_back(this);
}

// Does nothing when the scene is gone or the object is not in its list, so repeated calls, or
// calls after the scene's Release, have no effect.
void Fake3DObject::Release() {
    Fake3DScene* s = scene.Get();
    if (!s) return;
    for (auto it = s->objects.begin(); it != s->objects.end(); ++it)
        if (it->Get() == this) {
            // This object may go with the scene's reference: nothing after the erase.
            s->objects.erase(it);
            return;
        }
}

// --- bindings ----------------------------------------------------------------------

namespace {

// Reads x, y and z of a vector argument and sets w to 0; the return value is args.Vector's
// success.
bool VectorArg(const gmBindArgs& args, int i, const char* name, math::v4& out) {
    out.w = 0.0f;
    return args.Vector(i, name, out.x, out.y, out.z);
}

// Each scene method reads its arguments against the signature and fails the call when Self yields
// no scene; the use site supplies the final semicolon.
#define SCENE_CALL(signature)                            \
    gmBindArgs args(thread, GM_BIND_SITE(signature));    \
    Fake3DScene* self = args.Self<Fake3DScene>();        \
    if (!self) return GM_EXCEPTION

#define OBJECT_CALL(signature)                           \
    gmBindArgs args(thread, GM_BIND_SITE(signature));    \
    Fake3DObject* self = args.Self<Fake3DObject>();      \
    if (!self) return GM_EXCEPTION

// The z of size is ignored.
int gmfNewFake3DScene(gmThread* thread) {
    gmBindArgs args(thread, GM_BIND_SITE("NewFake3DScene( size, minPriority, maxPriority )"));
    math::v4 size;
    i32 minPriority = 0, maxPriority = 0;
    if (!VectorArg(args, 0, "size", size) || !args.Int(1, "minPriority", minPriority) ||
        !args.Int(2, "maxPriority", maxPriority))
        return GM_EXCEPTION;
    // The local strong handle holds the new scene while Push wraps it for the script.
    common::StrongHandle<Fake3DScene> scene(new Fake3DScene(size.x, size.y, minPriority, maxPriority));
    StrongWrapper<Fake3DScene>::Push(thread, scene.Get());
    return GM_OK;
}

int gmfPerspective(gmThread* thread) {
    SCENE_CALL("Perspective( fov, aspect, near, far )");
    f32 v[4];
    static const char* const kNames[4] = {"fov", "aspect", "near", "far"};
    // Arguments are read in order, and the first one that is neither float nor int fails the call.
    for (int i = 0; i < 4; ++i)
        if (!args.FloatOrInt(i, kNames[i], v[i])) return GM_EXCEPTION;
    self->Perspective(v[0], v[1], v[2], v[3]);
    return GM_OK;
}

int gmfLookAt(gmThread* thread) {
    SCENE_CALL("LookAt( eye, at, up )");
    math::v4 eye, at, up;
    if (!VectorArg(args, 0, "eye", eye) || !VectorArg(args, 1, "at", at) || !VectorArg(args, 2, "up", up))
        return GM_EXCEPTION;
    self->LookAt(eye, at, up);
    return GM_OK;
}

template <math::v4 Fake3DScene::*Member>
int gmfSceneVector(gmThread* thread) {
    SCENE_CALL("GetView()");
    const math::v4& v = self->*Member;
    thread->PushVector3(v.x, v.y, v.z);
    return GM_OK;
}

// Sprite2D and BufferedVertex only; any other drawable creates nothing.
int gmfCreateObj(gmThread* thread) {
    SCENE_CALL("CreateObj( drawable, node )");
    // The drawable is tested before the node, so a drawable of another type returns nothing even
    // when the node argument is bad.
    DrawableObject* drawable = GetFrameAnimatedDrawable(args.Arg(0));
    if (!drawable) return GM_OK;
    SpriteHierarchy* node = nullptr;
    if (!args.Object(1, "node", node)) return GM_EXCEPTION;
    // The constructor registers the object with the scene; the object keeps only weak handles to
    // the drawable and node, so Update skips it once either is gone.
    common::StrongHandle<Fake3DObject> object(new Fake3DObject(self, drawable, node));
    StrongWrapper<Fake3DObject>::Push(thread, object.Get());
    return GM_OK;
}

int gmfUpdate(gmThread* thread) {
    SCENE_CALL("Update()");
    self->Update();
    return GM_OK;
}

int gmfWorldToScreen(gmThread* thread) {
    SCENE_CALL("WorldToScreen( pos )");
    math::v4 p;
    if (!VectorArg(args, 0, "pos", p)) return GM_EXCEPTION;
    // Uses the view-projection of the last Update, not any camera set since then.
    const math::v4 s = self->WorldToScreen(p);
    thread->PushVector3(s.x, s.y, s.z);
    return GM_OK;
}

int gmfSceneRelease(gmThread* thread) {
    SCENE_CALL("Release()");
    self->Release();
    return GM_OK;
}

template <math::v4 Fake3DObject::*Member>
int gmfObjectSet(gmThread* thread) {
    OBJECT_CALL("Set( vector )");
    math::v4 v;
    if (!VectorArg(args, 0, "val", v)) return GM_EXCEPTION;
    self->*Member = v;
    return GM_OK;
}

template <math::v4 Fake3DObject::*Member>
int gmfObjectGet(gmThread* thread) {
    OBJECT_CALL("Get()");
    const math::v4& v = self->*Member;
    thread->PushVector3(v.x, v.y, v.z);
    return GM_OK;
}

int gmfIsVisible(gmThread* thread) {
    OBJECT_CALL("IsVisible()");
    // False until an Update has processed the object; an object skipped for a missing drawable or
    // node keeps its previous answer.
    thread->PushInt(self->visible ? 1 : 0);
    return GM_OK;
}

int gmfObjectRelease(gmThread* thread) {
    OBJECT_CALL("Release()");
    self->Release();
    return GM_OK;
}

#undef SCENE_CALL
#undef OBJECT_CALL

const gmBindingRecord kSceneRecords[] = {
    GM_BIND_METHOD_RECORD("Perspective", gmfPerspective),
    GM_BIND_METHOD_RECORD("LookAt", gmfLookAt),
    GM_BIND_METHOD_RECORD("GetViewPos", gmfSceneVector<&Fake3DScene::eye>),
    GM_BIND_METHOD_RECORD("GetViewAt", gmfSceneVector<&Fake3DScene::lookAt>),
    GM_BIND_METHOD_RECORD("GetViewX", gmfSceneVector<&Fake3DScene::axisX>),
    GM_BIND_METHOD_RECORD("GetViewY", gmfSceneVector<&Fake3DScene::axisY>),
    GM_BIND_METHOD_RECORD("GetViewZ", gmfSceneVector<&Fake3DScene::axisZ>),
    GM_BIND_METHOD_RECORD("CreateObj", gmfCreateObj),
    GM_BIND_METHOD_RECORD("Update", gmfUpdate),
    GM_BIND_METHOD_RECORD("WorldToScreen", gmfWorldToScreen),
    GM_BIND_METHOD_RECORD("Release", gmfSceneRelease),
};

const gmBindingRecord kObjectRecords[] = {
    GM_BIND_METHOD_RECORD("SetPos", gmfObjectSet<&Fake3DObject::position>),
    GM_BIND_METHOD_RECORD("GetPos", gmfObjectGet<&Fake3DObject::position>),
    GM_BIND_METHOD_RECORD("SetScale", gmfObjectSet<&Fake3DObject::scale>),
    GM_BIND_METHOD_RECORD("GetScale", gmfObjectGet<&Fake3DObject::scale>),
    GM_BIND_METHOD_RECORD("GetPos2D", gmfObjectGet<&Fake3DObject::screenPosition>),
    GM_BIND_METHOD_RECORD("GetScale2D", gmfObjectGet<&Fake3DObject::screenScale>),
    GM_BIND_METHOD_RECORD("IsVisible", gmfIsVisible),
    GM_BIND_METHOD_RECORD("Release", gmfObjectRelease),
};

GM_DOC_TYPE_PAGE("Fake3DScene", "geometry",
                 "Places flat sprites as if in 3D: each object ties a 3D position to a drawable and a hierarchy "
                 "node, and `Update` moves, scales, orders and hides them by a perspective camera.",
                 "Made by `K.NewFake3DScene( size, minPriority, maxPriority )`; `Release` lets go of its objects, and "
                 "it goes when the last value holding it is collected.",
                 "geometry-and-effects.md");
GM_DOC_TYPE_PAGE("Fake3DObject", "geometry",
                 "One object of a pseudo-3D scene: a 3D position and scale and the screen position, scale and "
                 "visibility the scene's `Update` derives from them.",
                 "Made by `Fake3DScene.CreateObj( drawable, node )`; `Release` takes it out of its scene.",
                 "geometry-and-effects.md");

// Appended by literal concatenation to the description of each call whose argument reads can fail.
#define FAKE3D_REFUSED " A value of another kind is an error and the call fails."

const gmDocRow kFake3DSceneDocs[] = {
    {"Perspective",
     "fov: float or int -- field of view in radians; aspect: float or int -- width to height; near: float or int "
     "-- near plane distance in world units; far: float or int -- far plane distance",
     "nothing", "Sets the scene camera's projection." FAKE3D_REFUSED},
    {"LookAt",
     "eye: vector -- camera position in world units; at: vector -- point looked at; up: vector -- up direction",
     "nothing", "Places the scene camera and sets its axes." FAKE3D_REFUSED},
    {"GetViewPos", "", "vector -- world units", "The camera position `LookAt` set."},
    {"GetViewAt", "", "vector -- world units", "The point `LookAt` looks at."},
    {"GetViewX", "", "vector -- unit length", "The camera's sideways axis."},
    {"GetViewY", "", "vector -- unit length", "The camera's up axis."},
    {"GetViewZ", "", "vector -- unit length", "The camera's viewing direction."},
    {"CreateObj",
     "drawable: Sprite2D or BufferedVertex -- anything else makes nothing; node: SpriteHierarchy -- the node "
     "`Update` moves",
     "Fake3DObject or nothing -- nothing for another drawable",
     "Adds an object to the scene at the origin. A node of another kind is an error and the call fails."},
    {"Update", "", "nothing",
     "Projects every object: an object within 70 degrees of the viewing direction and in front of the camera "
     "gets its node's position, depth and scale (1000 / depth) and its drawable's priority (nearer is higher, "
     "within the scene's priorities); others have their node hidden."},
    {"WorldToScreen", "pos: vector -- world units",
     "vector -- (x, y) in pixels of the scene's size from the top left, z the depth (positive in front)",
     "Where a point lands on screen by the last `Update`'s camera." FAKE3D_REFUSED},
    {"Release", "", "nothing", "Lets go of every object of the scene."},
};
GM_DOC_TYPE("Fake3DScene", kFake3DSceneDocs);

const gmDocRow kFake3DObjectDocs[] = {
    {"SetPos", "val: vector -- world units", "nothing", "Sets the object's 3D position." FAKE3D_REFUSED},
    {"GetPos", "", "vector -- world units", "The object's 3D position."},
    {"SetScale", "val: vector -- (x, y) factors at depth 1000", "nothing",
     "Sets the object's scale before perspective." FAKE3D_REFUSED},
    {"GetScale", "", "vector -- (x, y) factors", "The object's scale before perspective."},
    {"GetPos2D", "", "vector -- (x, y) screen pixels, z the depth", "Where the last `Update` put the object."},
    {"GetScale2D", "", "vector -- (x, y) factors", "The scale the last `Update` gave the object."},
    {"IsVisible", "", "int -- 1 or 0", "Whether the last `Update` found the object in view."},
    {"Release", "", "nothing", "Takes the object out of its scene."},
};
GM_DOC_TYPE("Fake3DObject", kFake3DObjectDocs);

const gmDocRow kFake3DFunctionDocs[] = {
    {"NewFake3DScene",
     "size: vector -- (width, height) of the screen in pixels; minPriority: int -- priority of the farthest "
     "objects; maxPriority: int -- priority of the nearest",
     "Fake3DScene", "Makes an empty scene." FAKE3D_REFUSED},
};
GM_DOC_TABLE("K", kFake3DFunctionDocs);

}  // namespace

// Registers both types in the K table; only the scene gets a constructor function, and each record
// count comes from its array's size.
void RegisterFake3DLibrary(gmMachine* machine) {
    static const gmBindingClass kSceneClass = {"Fake3DScene", "K", kSceneRecords,
                                               int(sizeof kSceneRecords / sizeof kSceneRecords[0])};
    StrongWrapper<Fake3DScene>::Register(machine, kSceneClass, &gmfNewFake3DScene);
    // Objects come from CreateObj only.
    static const gmBindingClass kObjectClass = {"Fake3DObject", "K", kObjectRecords,
                                                int(sizeof kObjectRecords / sizeof kObjectRecords[0])};
    StrongWrapper<Fake3DObject>::Register(machine, kObjectClass, nullptr);
}

}  // namespace plexa2d
