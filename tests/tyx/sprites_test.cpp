// Sprite managers drawing on the null device: batching by info, the shared
// quad buffer's frame capacity, pass order, detached drawables, depth clipping
// by info, and the shader program pair's Begin rule.
#include <vector>

#include "engine/framework/app_services.h"
#include "lib/varrow_display/preset_render_states.h"
#include "lib/varrow_display/sprite2d.h"
#include "lib/varrow_display/sprite_mng.h"
#include "tests/tyx/null_device_fixture.h"

namespace {

using common::StrongHandle;
using plexa2d::Sprite2D;
using plexa2d::SpriteInfo;
using plexa2d::SpriteMng;

class SpriteDrawTest : public tyxtest::NullDeviceFixture {
protected:
    void SetUp() override {
        NullDeviceFixture::SetUp();
        plexa2d::BuildPresetRenderStates();
        SpriteMng::InitSharedBuffers(1200, nullptr);
        mng = new SpriteMng();
        BeginFrame();
    }
    void TearDown() override {
        sprites.clear();
        mng = nullptr;
        SpriteMng::ReleaseSharedBuffers();
        plexa2d::ReleasePresetRenderStates();
        NullDeviceFixture::TearDown();
    }
    Sprite2D* Add(SpriteInfo* info, u32 priority = 0) {
        sprites.emplace_back(new Sprite2D(info, mng.Get()));
        sprites.back()->SetPriority(priority);
        sprites.back()->SetGroup(1);  // a group mask of 0 is never drawn
        return sprites.back().Get();
    }
    // Draws pass 0 in a new application frame; the quad draws it made.
    size_t DrawFrame() {
        framework::IncrementFrameCounter();
        Log().clear();
        SpriteMng::SetCurrentPass(0);
        mng->Draw();
        return CountOf("DrawIndexed");
    }
    static u32 GetSharedQuadBufferDrawn() { return plexa2d::GetSharedQuadBuffer()->drawnThisFrame; }
    std::vector<Sprite2D*> PassOrder() const {
        std::vector<Sprite2D*> order;
        for (const SpriteMng::Entry& e : mng->passes[0].entries) order.push_back(static_cast<Sprite2D*>(e.drawable));
        return order;
    }

    StrongHandle<SpriteMng> mng;
    std::vector<StrongHandle<Sprite2D>> sprites;
};

TEST_F(SpriteDrawTest, SpritesSharingAnInfoDrawInOneCallAndEqualInfosRebind) {
    StrongHandle<SpriteInfo> info(new SpriteInfo());
    for (int i = 0; i < 5; ++i) Add(info.Get());
    EXPECT_EQ(DrawFrame(), 1u);
    EXPECT_EQ(GetSharedQuadBufferDrawn(), 5u);

    // The same settings in another object: the batch key is the object.
    StrongHandle<SpriteInfo> twin(new SpriteInfo(*info));
    Add(twin.Get(), 1);
    EXPECT_EQ(DrawFrame(), 2u);
}

TEST_F(SpriteDrawTest, AnEmptyPassChangesNoState) {
    StrongHandle<SpriteInfo> info(new SpriteInfo());
    Add(info.Get());
    info->renderPass = 1;  // nothing in pass 0
    mng->flags |= SpriteMng::kDirty;
    EXPECT_EQ(DrawFrame(), 0u);
    EXPECT_EQ(StateCalls(), 0u);
    EXPECT_EQ(CountOf("SetShaderProgram") + CountOf("SetPixelTexture") + CountOf("SetVertexConstantBuffer"), 0u);
}

TEST_F(SpriteDrawTest, AFrameDrawsAtMostTheBufferCapacityAndTheNextFrameDrawsAgain) {
    StrongHandle<SpriteInfo> info(new SpriteInfo());
    for (int i = 0; i < 1300; ++i) Add(info.Get());
    for (int frame = 0; frame < 2; ++frame) {
        EXPECT_EQ(DrawFrame(), 1u);
        EXPECT_EQ(GetSharedQuadBufferDrawn(), 1200u) << "frame " << frame;
    }
    // A second manager in the same frame finds the buffer full.
    StrongHandle<SpriteMng> second(new SpriteMng());
    StrongHandle<Sprite2D> late(new Sprite2D(info.Get(), second.Get()));
    late->SetGroup(1);
    second->Draw();
    EXPECT_EQ(GetSharedQuadBufferDrawn(), 1200u);
}

TEST_F(SpriteDrawTest, PassOrderFollowsPriorityThenRegistrationAndTheDescendingSwitch) {
    StrongHandle<SpriteInfo> info(new SpriteInfo());
    Sprite2D* a = Add(info.Get(), 1);
    Sprite2D* b = Add(info.Get(), 0);
    Sprite2D* c = Add(info.Get(), 0);
    DrawFrame();
    EXPECT_EQ(PassOrder(), (std::vector<Sprite2D*>{b, c, a}));
    EXPECT_EQ(b->depth, 0.0f);
    EXPECT_EQ(a->depth, -2.0f);
    // Pass 0 drawn from the highest key down; the depths still follow the
    // ascending order.
    mng->passes[0].descending = 1;
    mng->flags |= SpriteMng::kDirty;
    DrawFrame();
    EXPECT_EQ(PassOrder(), (std::vector<Sprite2D*>{a, c, b}));
    EXPECT_EQ(a->depth, -2.0f);
    // Removing the newest drawable and adding another: the new one follows the
    // last remaining one.
    sprites.pop_back();
    Sprite2D* d = Add(info.Get());
    EXPECT_EQ(d->order, b->order + 1);
}

TEST_F(SpriteDrawTest, ADetachedSpriteMadeVisibleIsNeverDrawnAgain) {
    StrongHandle<SpriteInfo> info(new SpriteInfo());
    Sprite2D* kept = Add(info.Get());
    Sprite2D* gone = Add(info.Get());
    DrawFrame();
    gone->DetachFromManager();
    gone->SetVisible(false);
    gone->SetVisible(true);
    EXPECT_EQ(DrawFrame(), 1u);
    EXPECT_EQ(GetSharedQuadBufferDrawn(), 1u);
    EXPECT_EQ(mng->visible, (std::vector<plexa2d::DrawableObject*>{kept}));
    // Its destruction touches no list of the manager.
    sprites.pop_back();
    EXPECT_EQ(DrawFrame(), 1u);
}

TEST_F(SpriteDrawTest, HidingAndShowingInOneFrameKeepsOneEntry) {
    StrongHandle<SpriteInfo> info(new SpriteInfo());
    Sprite2D* s = Add(info.Get());
    s->SetVisible(false);
    s->SetVisible(true);
    DrawFrame();
    EXPECT_EQ(mng->visible.size(), 1u);
    EXPECT_EQ(GetSharedQuadBufferDrawn(), 1u);
}

// The manager's automatic depths (0, -1, -2, ...) leave a screen space of near
// -1 and far 1 from the third drawable on: drawables of an info without a depth
// test clamp depth instead of being clipped away; depth-tested ones still clip,
// and the pass ends with clipping on.
TEST_F(SpriteDrawTest, OnlyDepthTestedInfosClipByDepth) {
    struct ClipProbe final : plexa2d::DrawableObject {
        ClipProbe(SpriteMng* m, SpriteInfo* info, std::vector<int>* out) : DrawableObject(m, info), seen(out) {}
        i32 GetScriptTypeId() const override { return 0; }
        void Draw(plexa2d::BindableObject*, u32) override {
            seen->push_back(tyx::GetGlWrap()->GetRasterDesc().depthClip);
        }
        std::vector<int>* seen;
    };
    std::vector<int> seen;
    std::vector<StrongHandle<ClipProbe>> probes;
    for (int depthMode : {0, 2, 0}) {
        StrongHandle<SpriteInfo> info(new SpriteInfo());
        info->depthMode = depthMode;
        probes.emplace_back(new ClipProbe(mng.Get(), info.Get(), &seen));
        probes.back()->SetGroup(1);
    }
    DrawFrame();
    EXPECT_EQ(seen, (std::vector<int>{0, 1, 0}));
    EXPECT_EQ(wrap->GetRasterDesc().depthClip, 1);
}

}  // namespace
