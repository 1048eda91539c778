// The 2D camera: its fit modes on given viewports, Push and Pop on the
// thread's render state, the screen-world conversions and mouse zooming.
#include "lib/varrow_misc/ortho_view.h"
#include "tests/tyx/null_device_fixture.h"

namespace {

using plexa2d::OrthoView;
using plexa2d::ViewVector;

class OrthoViewTest : public tyxtest::NullDeviceFixture {};

void ExpectCorners(OrthoView& view, f32 x0, f32 y0, f32 x1, f32 y1) {
    EXPECT_FLOAT_EQ(view.GetMin().x, x0);
    EXPECT_FLOAT_EQ(view.GetMin().y, y0);
    EXPECT_FLOAT_EQ(view.GetMax().x, x1);
    EXPECT_FLOAT_EQ(view.GetMax().y, y1);
}

TEST_F(OrthoViewTest, FitModesGiveTheVisibleRectangle) {
    OrthoView view;
    view.SetViewport(0, 0, 200, 100);
    view.SetViewX(-10, {0, 0});  // the half size is made absolute
    ExpectCorners(view, -10, -5, 10, 5);
    EXPECT_FLOAT_EQ(view.GetUnitsPerPixel(), 0.1f);
    view.SetViewY(10, {0, 0});
    ExpectCorners(view, -20, -10, 20, 10);
    view.SetView({-3, 4}, {3, -6});
    ExpectCorners(view, -10, -6, 10, 4);
    // Exactly the two corners whatever the aspect, one unit a pixel.
    view.SetViewXY({0, 0}, {8, 4});
    ExpectCorners(view, 0, 0, 8, 4);
    EXPECT_FLOAT_EQ(view.GetUnitsPerPixel(), 1.0f);
    // The offset moves the centre, the zoom scales the half size.
    view.SetNaviOffset(1, 2, 0.5f);
    ExpectCorners(view, 3, 3, 7, 5);
}

TEST_F(OrthoViewTest, PushFitsPixelsToTheRenderViewportAndPopRestoresIt) {
    BeginFrame();
    wrap->Viewport(0, 0, 1920, 1080);
    OrthoView view;
    view.SetViewFit(true);
    const i32 projectionDepth = wrap->Projection().GetCount(), modelviewDepth = wrap->Modelview().GetCount();
    view.Push();
    ExpectCorners(view, 0, 0, 1920, 1080);
    EXPECT_EQ(wrap->Projection().GetCount(), projectionDepth + 1);
    EXPECT_EQ(wrap->Modelview().GetCount(), modelviewDepth + 1);
    EXPECT_EQ(wrap->GetMatrixMode(), tyx::GlMatricies::kModelview);
    // World (1920, 1080) lands on the top-right corner of clip space.
    const math::matrix mvp = wrap->ModelviewProjection();
    EXPECT_NEAR(mvp(0, 0) * 1920 + mvp(0, 3), 1.0f, 1e-5f);
    EXPECT_NEAR(mvp(1, 1) * 1080 + mvp(1, 3), 1.0f, 1e-5f);
    view.Pop();
    EXPECT_EQ(wrap->Projection().GetCount(), projectionDepth);
    EXPECT_EQ(wrap->Modelview().GetCount(), modelviewDepth);

    // Its own viewport, applied to the render state and taken back by Pop.
    OrthoView inset;
    inset.UseViewport(false);
    inset.SetViewport(10, 20, 300, 150);
    inset.SetViewXY({0, 0}, {3, 3});
    inset.Push();
    EXPECT_EQ(wrap->GetViewport().x, 10);
    EXPECT_EQ(wrap->GetViewport().height, 150);
    EXPECT_EQ(wrap->GetScissor().width, 300);
    inset.Pop();
    EXPECT_EQ(wrap->GetViewport().width, 1920);
}

TEST_F(OrthoViewTest, ConversionsCountScreenRowsFromTheTopUnlessFlipped) {
    OrthoView view;
    view.SetViewport(0, 0, 200, 100);
    view.SetViewY(10, {0, 0});  // (-20, -10)..(20, 10)
    const struct {
        bool flip;
        ViewVector screen, world;
    } cases[] = {
        {false, {0, 0}, {-20, 10}},
        {true, {0, 0}, {-20, -10}},
        {false, {200, 100}, {20, -10}},
        {false, {50, 25}, {-10, 5}},
        {true, {50, 25}, {-10, -5}},
    };
    for (const auto& c : cases) {
        view.SetFlipY(c.flip);
        const ViewVector w = view.ScreenToWorld(c.screen);
        EXPECT_FLOAT_EQ(w.x, c.world.x);
        EXPECT_FLOAT_EQ(w.y, c.world.y);
        const ViewVector back = view.WorldToScreen(c.world);
        EXPECT_FLOAT_EQ(back.x, c.screen.x);
        EXPECT_FLOAT_EQ(back.y, c.screen.y);
    }
    // Sizes scale without flipping.
    const ViewVector size = view.ScaleScreenToWorld({50, 50});
    EXPECT_FLOAT_EQ(size.x, 10);
    EXPECT_FLOAT_EQ(size.y, 10);
    EXPECT_FLOAT_EQ(view.ScaleWorldToScreen({10, 10}).y, 50);
    // Visible: a circle that reaches into the rectangle.
    EXPECT_TRUE(view.IsVisible({25, 0}, 5));
    EXPECT_FALSE(view.IsVisible({25, 0}, 4.9f));
    EXPECT_TRUE(view.IsVisible({0, 0}, 0));
}

TEST_F(OrthoViewTest, MouseZoomStaysWithinItsLimitsAndPanningFollowsTheFlip) {
    OrthoView view;
    view.SetViewport(0, 0, 100, 100);
    view.SetViewY(50, {0, 0});
    view.SetZoomLimits(0.25f, 4.0f);
    view.Navigate(true, false, 0, 1000);  // zoom -= 1000 x 0.01 x zoom
    EXPECT_FLOAT_EQ(view.GetRecord().zoom, 0.25f);
    view.Navigate(true, false, 0, -1e6f);
    EXPECT_FLOAT_EQ(view.GetRecord().zoom, 4.0f);
    // With no lower limit of its own, the zoom never goes below 0.00001.
    view.SetZoomLimits(-5.0f, 4.0f);
    view.Navigate(true, false, 0, 1000);
    EXPECT_FLOAT_EQ(view.GetRecord().zoom, 0.00001f);

    OrthoView pan;
    pan.SetViewport(0, 0, 100, 100);
    pan.SetViewY(100, {0, 0});  // two units a pixel
    pan.Navigate(false, true, 3, 4);
    EXPECT_FLOAT_EQ(pan.GetRecord().naviOffset[0], -6);
    EXPECT_FLOAT_EQ(pan.GetRecord().naviOffset[1], 8);
    pan.SetFlipY(true);
    pan.Navigate(false, true, 0, 4);
    EXPECT_FLOAT_EQ(pan.GetRecord().naviOffset[1], 0);
}

}  // namespace
