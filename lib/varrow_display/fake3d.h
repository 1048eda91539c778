// A pseudo-3D scene: points of a 3D scene projected onto the screen without 3D
// rendering. Each object ties a 3D position to a 2D drawable and a hierarchy
// node; the scene's update moves, scales, sorts and hides them so that flat
// sprites look placed in depth.
#pragma once
#include <vector>

#include "engine/common/handle.h"
#include "engine/core/matrix.h"
#include "engine/core/v4.h"

class gmMachine;

namespace plexa2d {

class BaseHierarchy;
class DrawableObject;
class Fake3DObject;

class Fake3DScene : public common::StrongHandledObject<Fake3DScene> {
public:
    Fake3DScene(f32 width, f32 height, i32 minPriority, i32 maxPriority);
    ~Fake3DScene() override;

    void Perspective(f32 fov, f32 aspect, f32 nearZ, f32 farZ);
    void LookAt(const math::v4& eye, const math::v4& at, const math::v4& up);
    // (x, y, depth) on the screen of a world point, through the view-projection.
    math::v4 WorldToScreen(const math::v4& p) const;
    // Places, scales, orders and shows or hides every object.
    void Update();
    void Release();

    math::v4 screenScale;
    math::v4 screenOffset;
    math::matrix projection = math::matrix::Identity();
    math::matrix view = math::matrix::Identity();
    math::matrix viewProjection = math::matrix::Identity();
    math::v4 eye;
    math::v4 lookAt;
    math::v4 axisX, axisY, axisZ;
    std::vector<common::StrongHandle<Fake3DObject>> objects;
    i32 minPriority;
    i32 maxPriority;
};

class Fake3DObject : public common::StrongHandledObject<Fake3DObject> {
public:
    // Registers itself with the scene.
    Fake3DObject(Fake3DScene* scene, DrawableObject* drawable, BaseHierarchy* node);
    // Leaves its scene's list.
    void Release();

    common::WeakHandle<Fake3DScene> scene;
    math::v4 position;
    math::v4 scale;
    math::v4 screenPosition;
    math::v4 screenScale;
    common::WeakHandle<DrawableObject> drawable;
    common::WeakHandle<BaseHierarchy> node;
    bool visible = false;
};

// The script types Fake3DScene and Fake3DObject.
void RegisterFake3DLibrary(gmMachine* machine);

}  // namespace plexa2d
