// The 2D camera: a rectangle of the world shown in a viewport of the target.
// A view is placed by centre and half width or half height, by two corners or
// in pixel units; Push puts it on the calling thread's render state
// (projection and model-view stacks, viewport and scissor) and Pop takes it
// off. World y points up unless the view is flipped; screen positions are
// pixels of the viewport counted from its top.
#pragma once
#include "engine/common/handle.h"
#include "engine/common/object_counter.h"
#include "engine/core/types.h"

class gmMachine;

namespace plexa2d {

struct ViewVector {
    f32 x = 0, y = 0;
};

class OrthoView : public common::StrongHandledObject<OrthoView>, public common::ObjectCounter<OrthoView> {
public:
    enum FitMode : i32 { kFitHalfWidth = 0, kFitHalfHeight = 1, kFitBoth = 2 };

    struct ViewRecord {
        f32 naviOffset[4] = {0, 0, 0, 0};
        f32 zoom = 1.0f;
        f32 minZoom = 0.0f;
        f32 maxZoom = 1000.0f;
        f32 panSpeed[2] = {1.0f, 1.0f};
        f32 zoomSpeed = 0.01f;
        f32 unitsPerPixel = 1.0f;
        f32 centre[4] = {0, 0, 0, 0};
        f32 halfSize[4] = {1.0f, 1.0f, 0, 0};
        i32 fitMode = -1;
        bool useRenderViewport = true;
        bool pixelFit = false;
        bool applyViewport = true;
        bool dirty = true;
        i32 viewport[4] = {0, 0, 0, 0};
        f32 minimum[4] = {0, 0, 0, 0};
        f32 maximum[4] = {0, 0, 0, 0};
        f32 nearZ = -1.0f;
        f32 farZ = 1.0f;
        bool flipY = false;
    };

    // --- placement --------------------------------------------------------------
    void SetFlipY(bool on) { m_view.flipY = on; }
    bool GetFlipY() const { return m_view.flipY; }
    void UseViewport(bool on) { m_view.useRenderViewport = on, m_view.dirty = true; }
    void SetInternalViewport(bool on) { m_view.applyViewport = on; }
    void SetViewFit(bool on) { m_view.pixelFit = on, m_view.dirty = true; }
    void SetViewport(i32 x, i32 y, i32 width, i32 height);
    // Half width given, height from the aspect.
    void SetViewX(f32 halfWidth, ViewVector centre);
    // Half height given, width from the aspect.
    void SetViewY(f32 halfHeight, ViewVector centre);
    // Fit mode 1 with the midpoint and half the height between the corners.
    void SetView(ViewVector a, ViewVector b);
    // Exactly the rectangle a..b (fit mode 2).
    void SetViewXY(ViewVector a, ViewVector b);
    void SetZNear(f32 z) { m_view.nearZ = z; }
    void SetZFar(f32 z) { m_view.farZ = z; }
    void SetNaviOffset(f32 x, f32 y, f32 zoom);
    void SetZoomLimits(f32 minimum, f32 maximum) { m_view.minZoom = minimum, m_view.maxZoom = maximum; }

    // --- derived values (recomputed first when dirty) -------------------------------
    ViewVector GetMin() { return Fresh(), ViewVector{m_view.minimum[0], m_view.minimum[1]}; }
    ViewVector GetMax() { return Fresh(), ViewVector{m_view.maximum[0], m_view.maximum[1]}; }
    f32 GetUnitsPerPixel() { return Fresh(), m_view.unitsPerPixel; }
    ViewVector GetViewportPos() const { return {f32(m_view.viewport[0]), f32(m_view.viewport[1])}; }
    ViewVector GetViewportSize() const { return {f32(m_view.viewport[2]), f32(m_view.viewport[3])}; }
    f32 GetAspect() const { return f32(m_view.viewport[2]) / f32(m_view.viewport[3]); }
    const ViewRecord& GetRecord() const { return m_view; }

    void Recompute();

    // --- conversions ----------------------------------------------------------------
    ViewVector ScreenToWorld(ViewVector p);
    ViewVector WorldToScreen(ViewVector p);
    ViewVector ScaleScreenToWorld(ViewVector p);
    ViewVector ScaleWorldToScreen(ViewVector p);
    bool IsVisible(ViewVector p, f32 radius);
    // The world point under the program-wide mouse reader's cursor.
    ViewVector GetMousePos();

    // --- render state -----------------------------------------------------------------
    // Push refuses on a full matrix stack and Pop on a stack down to its
    // bottom entry: they change nothing and return that stack's name
    // ("projection" or "model-view"); null when done.
    const char* Push();
    const char* Pop();
    // Pans with the left button, zooms with the right one (the program-wide mouse reader).
    void MouseNavigate();
    // Pans and zooms by one frame's mouse state.
    void Navigate(bool zoomButton, bool panButton, f32 dx, f32 dy);
    // Grid lines one unit apart, the axes and the unit arrows.
    void DrawGrid();

private:
    void Fresh() {
        if (m_view.dirty) Recompute();
    }

    i32 m_savedViewport[4] = {0, 0, 0, 0};
    ViewRecord m_view;
};

// Registers the script type "OrthoView" (constructor K.NewOrthoView).
void RegisterOrthoViewLibrary(gmMachine* machine);

}  // namespace plexa2d
