// The window object on the null device: the content rectangle, bars and
// intermediate target chosen from the window's size, deferred resizes, and the
// present of a frame that drew nothing.
#include <gtest/gtest.h>

#include "engine/input/mouse_reader.h"
#include "lib/tyx/render_startup.h"
#include "lib/tyx/window.h"
#include "tests/tyx/null_device_fixture.h"

namespace {

i32 g_width = 1920, g_height = 1080;
bool ClientSize(i32* w, i32* h) {
    *w = g_width;
    *h = g_height;
    return true;
}

class WindowTest : public tyxtest::NullDeviceFixture {
protected:
    void SetUp() override {
        NullDeviceFixture::SetUp();
        tyx::StartRenderLayer(*wrap);
        window.SetClientSizeQuery(&ClientSize);
        g_width = 1920;
        g_height = 1080;
        window.Init();
    }
    void TearDown() override {
        window.SetClientSizeQuery(nullptr);
        NullDeviceFixture::TearDown();
    }
    // The null device begins no frames: a command list stands in, with no
    // target bound yet.
    void StartFrame() {
        ctx->BeginCommandList(nullptr, nullptr);
        ctx->SetSectionOpen(false);
    }
    void Resize(i32 w, i32 h) {
        g_width = w;
        g_height = h;
        window.OnWindowChange();
    }
    tyx::Window& window = tyx::Window::Get();
};

TEST_F(WindowTest, ContentRectangleBarsAndTargetFollowTheWindowShape) {
    struct Case {
        i32 w, h;
        tyx::Window::Rect content;
        bool letterboxed;
        i32 mouseW, mouseH;
    };
    const Case cases[] = {
        {1920, 1080, {0, 0, 1920, 1080}, false, 1920, 1080},
        {1920, 1200, {0, 56, 1920, 1088}, true, 1920, 1088},
        {2560, 1080, {320, 0, 1920, 1080}, true, 1920, 1080},
        {1280, 720, {0, 0, 1280, 720}, false, 1280, 720},
        {800, 800, {0, 173, 800, 453}, true, 800, 453},
    };
    for (const Case& c : cases) {
        Resize(c.w, c.h);
        const tyx::Window::Rect& r = window.GetContent();
        EXPECT_EQ(r.x, c.content.x) << c.w << "x" << c.h;
        EXPECT_EQ(r.y, c.content.y) << c.w << "x" << c.h;
        EXPECT_EQ(r.width, c.content.width) << c.w << "x" << c.h;
        EXPECT_EQ(r.height, c.content.height) << c.w << "x" << c.h;
        EXPECT_EQ(window.IsLetterboxed(), c.letterboxed) << c.w << "x" << c.h;
        EXPECT_EQ(window.HasBars(), c.letterboxed) << c.w << "x" << c.h;
        EXPECT_EQ(window.GetTargetWidth(), c.content.width);
        EXPECT_EQ(window.GetTargetHeight(), c.content.height);
        EXPECT_EQ(window.GetBackBufferWidth(), c.w);
        EXPECT_EQ(framework::GetFrameworkMouseReader().GetScreenWidth(), c.mouseW);
        EXPECT_EQ(framework::GetFrameworkMouseReader().GetScreenHeight(), c.mouseH);
    }
    // A minimised window (0 by 0) keeps what it had.
    Resize(0, 0);
    EXPECT_EQ(window.GetContent().width, 800);
    EXPECT_EQ(window.GetContent().y, 173);
}

TEST_F(WindowTest, AResizeInsideAFrameAppliesAfterThePresent) {
    StartFrame();
    Resize(1920, 1200);
    EXPECT_TRUE(window.IsResizePending());
    EXPECT_EQ(window.GetContent().height, 1080);
    window.Present();
    EXPECT_FALSE(window.IsResizePending());
    EXPECT_EQ(window.GetContent().height, 1088);
}

TEST_F(WindowTest, AFrameThatDrewNothingIsClearedAndPresented) {
    Resize(1920, 1200);
    StartFrame();
    Log().clear();
    window.Present();
    // The content target cleared (depth and stencil at the bind, then colour,
    // depth and stencil in one fill), the blit, the bars; the frame ends.
    const std::vector<std::string> log = Log();
    std::vector<std::string> clears, draws;
    for (const std::string& line : log) {
        if (line.rfind("Clear", 0) == 0) clears.push_back(line);
        if (line.rfind("Draw", 0) == 0) draws.push_back(line);
    }
    ASSERT_EQ(clears.size(), 2u);
    EXPECT_EQ(clears[0], "Clear 0 6");
    EXPECT_EQ(clears[1], "Clear 0 7");
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0], "DrawIndexed 4 0 4 0");
    EXPECT_EQ(draws[1], "DrawIndexed 4 0 10 0");
    EXPECT_FALSE(ctx->IsFrameActive());
    EXPECT_FALSE(ctx->IsSectionOpen());
    // Bound by a script, the target is not bound again.
    StartFrame();
    EXPECT_TRUE(window.BindBackBuffer());
    EXPECT_FALSE(window.BindBackBuffer());
    window.Present();
}

}  // namespace
