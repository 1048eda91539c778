// Sprite managers drawing on the null device: batching by info, the shared
// quad buffer's growth, pass order, detached drawables, depth clipping
// by info, the shader program pair's Begin rule, and the frustum check's grid
// following buffered vertices that move.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <utility>
#include <vector>

#include "engine/core/matrix.h"
#include "engine/framework/app_services.h"
#include "lib/varrow_display/buffered_vertex.h"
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

TEST_F(SpriteDrawTest, AFrameNeedingMoreThanTheStartingCapacityDrawsEverySprite) {
    StrongHandle<SpriteInfo> info(new SpriteInfo());
    for (int i = 0; i < 1300; ++i) Add(info.Get());
    // Both halves grow on their first frame; the batch stays one draw.
    for (int frame = 0; frame < 3; ++frame) {
        EXPECT_EQ(DrawFrame(), 1u) << "frame " << frame;
        EXPECT_EQ(GetSharedQuadBufferDrawn(), 1300u) << "frame " << frame;
    }
    EXPECT_EQ(plexa2d::GetSharedQuadBuffer()->capacity, 1200u);
    // A second manager in the same frame still finds room.
    StrongHandle<SpriteMng> second(new SpriteMng());
    StrongHandle<Sprite2D> late(new Sprite2D(info.Get(), second.Get()));
    late->SetGroup(1);
    second->Draw();
    EXPECT_EQ(GetSharedQuadBufferDrawn(), 1301u);
}

TEST_F(SpriteDrawTest, PastTheGrowthLimitAHalfIsFlushedAndRefilledWithinTheFrame) {
    StrongHandle<SpriteInfo> info(new SpriteInfo());
    const u32 count = plexa2d::SharedQuadBuffer::kGrowLimit + 100;
    for (u32 i = 0; i < count; ++i) Add(info.Get());
    for (int frame = 0; frame < 2; ++frame) {
        DrawFrame();
        EXPECT_EQ(GetSharedQuadBufferDrawn(), count) << "frame " << frame;
        // The last 100 quads were written from the half's first vertex again.
        EXPECT_EQ(plexa2d::GetSharedQuadBuffer()->cursor, 400u) << "frame " << frame;
        const plexa2d::SharedQuadBuffer& quads = *plexa2d::GetSharedQuadBuffer();
        EXPECT_EQ(quads.halves[quads.half].quads, plexa2d::SharedQuadBuffer::kGrowLimit);
    }
}

// The quads of a frame's batches wait in one staging array shared by both
// halves; each batch lands in the current half's device buffer at its place
// in the frame, and a half's buffer grows to the frame's quads, not to twice
// them.
TEST_F(SpriteDrawTest, EveryBatchReachesItsHalfAtItsPlaceInTheFrame) {
    StrongHandle<SpriteInfo> first(new SpriteInfo()), second(new SpriteInfo());
    constexpr int kSprites = 1300;
    for (int i = 0; i < kSprites; ++i) {
        // Runs of 100 sprites of one info: 13 batches, the buffer growing
        // while the frame fills it.
        Sprite2D* s = Add((i / 100) % 2 ? second.Get() : first.Get(), u32(i / 100));
        s->position[0] = f32(i);
        s->position[1] = f32(-i);
    }
    const plexa2d::SharedQuadBuffer& quads = *plexa2d::GetSharedQuadBuffer();
    for (int frame = 0; frame < 4; ++frame) {
        EXPECT_EQ(DrawFrame(), 13u) << "frame " << frame;
        ASSERT_EQ(GetSharedQuadBufferDrawn(), u32(kSprites));
        // A half that grew within the frame drew its earlier batches from the
        // buffer it replaced; from the third frame on both halves hold all.
        if (frame < 2) continue;
        const auto* buffer =
            static_cast<orm::NullBuffer_c*>(quads.halves[quads.half].binding.GetBufferRef()->GetBuffer());
        ASSERT_GE(buffer->GetBytes().size(), size_t(kSprites) * 4 * sizeof(plexa2d::SpriteVertex));
        const auto* vertices = reinterpret_cast<const plexa2d::SpriteVertex*>(buffer->GetBytes().data());
        for (int i = 0; i < kSprites; ++i)
            for (int k = 0; k < 4; ++k) {
                ASSERT_EQ(vertices[4 * i + k].position[0], f32(i)) << "frame " << frame << " sprite " << i;
                ASSERT_EQ(vertices[4 * i + k].position[1], f32(-i)) << "frame " << frame << " sprite " << i;
            }
        EXPECT_GE(quads.halves[quads.half].quads, u32(kSprites));
        EXPECT_LE(quads.halves[quads.half].quads, u32(kSprites + kSprites / 8));
    }
    EXPECT_LT(quads.staging.size(), size_t(kSprites) * 4);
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

// Sprites let go, hidden, shown, re-prioritised and added in random order
// between frames (each frame sorts the visible list again): every frame draws
// exactly the live visible sprites, by priority then registration.
TEST_F(SpriteDrawTest, RandomReleasesHidesAndPrioritiesDrawExactlyTheLiveVisibleSprites) {
    StrongHandle<SpriteInfo> info(new SpriteInfo());
    std::mt19937 rng(96);
    for (int i = 0; i < 300; ++i) Add(info.Get(), rng() % 4);
    for (int frame = 0; frame < 60; ++frame) {
        for (int k = 0; k < 25 && !sprites.empty(); ++k) {
            const size_t i = rng() % sprites.size();
            switch (rng() % 4) {
                case 0: sprites.erase(sprites.begin() + std::ptrdiff_t(i)); break;
                case 1: sprites[i]->SetVisible(!sprites[i]->IsVisible()); break;
                case 2: sprites[i]->SetPriority(rng() % 4); break;
                default: Add(info.Get(), rng() % 4); break;
            }
        }
        DrawFrame();
        std::vector<Sprite2D*> expected;
        for (const StrongHandle<Sprite2D>& s : sprites)
            if (s->IsVisible()) expected.push_back(s.Get());
        std::sort(expected.begin(), expected.end(), [](const Sprite2D* a, const Sprite2D* b) {
            return std::make_pair(a->priority, a->order) < std::make_pair(b->priority, b->order);
        });
        ASSERT_EQ(PassOrder(), expected) << "frame " << frame;
        EXPECT_EQ(GetSharedQuadBufferDrawn(), expected.size());
    }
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

// Buffered vertices (a 100 x 100 box about their position, so a bounding
// circle of radius 50 x sqrt(2)) in a manager with the frustum check on: the
// grid is 64 x 64 cells of 600 world units, and the manager collects what
// lies in the cells under the view of the projection.
class FrustumGridTest : public SpriteDrawTest {
protected:
    void SetUp() override {
        SpriteDrawTest::SetUp();
        common::StrongHandle<plexa2d::NBufferedVertexArray> array(
            new plexa2d::NBufferedVertexArray(1, 3, nullptr, plexa2d::NBufferedVertexArray::kPosition4f, 0, 7));
        array->BeginWrite();
        array->count = 3;
        const f32 box[4] = {-50, -50, 100, 100};
        std::memcpy(array->boundingBox, box, sizeof box);
        bank = new plexa2d::BufferedVertexArrayBank();
        bank->PushBack(array.Get());
        plexa2d::SetFramesVertexArrayBank(0, bank.Get());
        info = new plexa2d::BufferedVertexInfo();
        mng->SetFrustumCheck(true);
    }
    void TearDown() override {
        vertices.clear();
        plexa2d::ReleaseVertexArrayBanks();
        bank = nullptr;
        info = nullptr;
        SpriteDrawTest::TearDown();
    }
    plexa2d::BufferedVertex* AddVertex(f32 x, f32 y) {
        vertices.emplace_back(new plexa2d::BufferedVertex(info.Get(), nullptr, mng.Get(), 0, 1));
        vertices.back()->SetGroup(1);
        MoveTo(vertices.back().Get(), x, y);
        return vertices.back().Get();
    }
    // As the script's SetPos does.
    static void MoveTo(plexa2d::BufferedVertex* v, f32 x, f32 y) {
        v->position[0] = x;
        v->position[1] = y;
        v->MarkTransformChanged();
    }
    // A view of w x h world units centred on (x, y).
    void LookAt(f32 x, f32 y, f32 w = 1920, f32 h = 1080) {
        math::matrix ortho;
        MakeOrthoMatrix(ortho.m, x - w / 2, x + w / 2, y + h / 2, y - h / 2, -1, 1);
        wrap->SelectProjection();
        wrap->LoadMatrix(ortho);
        wrap->SelectModelview();
        view[0] = x - w / 2;
        view[1] = y - h / 2;
        view[2] = x + w / 2;
        view[3] = y + h / 2;
    }
    // The cells [first, end) of a span on one axis, clamped to the grid.
    static void Cells(f32 lo, f32 hi, i32& first, i32& end) {
        auto cell = [](f32 v) { return std::clamp(v * 0.0016666667f, 0.0f, 64.0f); };
        first = i32(std::floor(cell(lo)));
        end = i32(std::ceil(cell(hi)));
    }
    // Brute force: every vertex whose bounding square's cells meet the view's.
    std::vector<plexa2d::DrawableObject*> ExpectedVisible() const {
        const f32 r = std::sqrt(50.0f * 50.0f + 50.0f * 50.0f);
        i32 vx0, vx1, vy0, vy1;
        Cells(view[0], view[2], vx0, vx1);
        Cells(view[1], view[3], vy0, vy1);
        std::vector<plexa2d::DrawableObject*> out;
        for (const auto& v : vertices) {
            i32 x0, x1, y0, y1;
            Cells(v->position[0] - r, v->position[0] + r, x0, x1);
            Cells(v->position[1] - r, v->position[1] + r, y0, y1);
            if (x0 < vx1 && vx0 < x1 && y0 < vy1 && vy0 < y1) out.push_back(v.Get());
        }
        std::sort(out.begin(), out.end());
        return out;
    }
    std::vector<plexa2d::DrawableObject*> Collected() {
        mng->Refresh();
        std::vector<plexa2d::DrawableObject*> out(mng->visible.begin(), mng->visible.end());
        std::sort(out.begin(), out.end());
        return out;
    }

    StrongHandle<plexa2d::BufferedVertexArrayBank> bank;
    StrongHandle<plexa2d::BufferedVertexInfo> info;
    std::vector<StrongHandle<plexa2d::BufferedVertex>> vertices;
    f32 view[4] = {};
};

TEST_F(FrustumGridTest, AMovedVertexIsDrawnAtItsNewPlaceOnly) {
    plexa2d::BufferedVertex* v = AddVertex(100, 100);
    LookAt(100, 100);
    EXPECT_EQ(DrawFrame(), 1u);
    MoveTo(v, 5100, 5100);
    EXPECT_EQ(DrawFrame(), 0u) << "still drawn at its old place";
    LookAt(5100, 5100);
    EXPECT_EQ(DrawFrame(), 1u) << "not drawn at its new place";
    // And again: every move re-grids it, not only the first.
    MoveTo(v, 20000, 300);
    EXPECT_EQ(DrawFrame(), 0u);
    LookAt(20000, 300);
    EXPECT_EQ(DrawFrame(), 1u);
    // Taken out while waiting to be re-gridded, it is gone from every list.
    MoveTo(v, 100, 100);
    mng->Remove(v);
    LookAt(100, 100);
    EXPECT_EQ(DrawFrame(), 0u);
}

TEST_F(FrustumGridTest, ThousandRandomMovesCollectWhatABruteForceCheckSees) {
    std::mt19937 random(1000);
    // Mostly near the views; now and then at negative places or beyond the
    // grid's end, which lie in no cell.
    std::uniform_real_distribution<f32> near(-1000.0f, 12000.0f), far(-5000.0f, 45000.0f);
    auto place = [&](std::mt19937& r) { return r() % 10 == 0 ? far(r) : near(r); };
    for (int i = 0; i < 40; ++i) AddVertex(place(random), place(random));
    LookAt(3000, 3000, 4000, 3000);
    ASSERT_EQ(Collected(), ExpectedVisible());
    size_t seen = 0;
    for (int move = 0; move < 1000; ++move) {
        // Several moves of one vertex may come between two frames.
        MoveTo(vertices[random() % vertices.size()].Get(), place(random), place(random));
        if (move % 3 == 0) MoveTo(vertices[random() % vertices.size()].Get(), place(random), place(random));
        if (move % 50 == 0) LookAt(place(random), place(random), 4000, 3000);
        const std::vector<plexa2d::DrawableObject*> expected = ExpectedVisible();
        ASSERT_EQ(Collected(), expected) << "after move " << move;
        seen += expected.size();
    }
    EXPECT_GT(seen, 1000u) << "the views saw too few vertices to tell";
}

}  // namespace
