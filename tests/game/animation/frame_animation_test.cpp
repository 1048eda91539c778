// Frame-list texts, the bank's ids and lookups, and the instance pool: slots,
// capacity and an instance that outlives its manager.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "app/Kiln/cpp/animation/frame_animation_data_bank.h"
#include "app/Kiln/cpp/animation/frame_animation_instance.h"
#include "lib/varrow_display/sprite2d.h"

namespace {

using kiln::FrameAnimationDataBank;
using kiln::FrameAnimationInstance;
using kiln::FrameAnimationInstanceManager;

// n entries of each value in turn.
std::vector<u16> Runs(std::initializer_list<u16> values, size_t n) {
    // For Runs({0, 1}, 2) the result is {0, 0, 1, 1}: the values keep their order and each is
    // repeated n times.
    std::vector<u16> out;
    for (u16 v : values) out.insert(out.end(), n, v);
    return out;
}

// The cases pin down the arithmetic. "X" stands for 255 and takes the offset, so offset 3 gives
// 258. Frame plus offset wraps in 16 bits: 1 at offset 65535 gives 0, and 2 at offset -3 gives
// 65535. A text with no ":count" repeats each frame five times.
TEST(FrameList, ParsesTheTextsOfTheFormat) {
    struct Case {
        const char* text;
        i32 offset;
        std::vector<u16> frames;
    } const cases[] = {
        {"0-3", 0, Runs({0, 1, 2, 3}, 5)},
        {"4:2,X:1,2-1:1", 10, {14, 14, 265, 12, 11}},
        {"X", 0, Runs({255}, 5)},
        {"X", 3, Runs({258}, 5)},
        {"X7-9:2", 0, {255, 255}},
        {"5:0", 0, {5}},
        {"5:-4", 0, {5}},
        {"3-1:1", 0, {3, 2, 1}},
        {"7", 0, Runs({7}, 5)},
        {"a", 0, Runs({0}, 5)},
        {",", 0, Runs({0}, 5)},
        {",,", 0, Runs({0}, 10)},
        {"1,", 0, Runs({1}, 5)},
        {"", 0, {}},
        {"-3", 0, Runs({0, 1, 2, 3}, 5)},
        {"1--3", 0, Runs({1, 0, 65535}, 5)},
        {"1:1", 65535, {0}},
        {"2:1", -3, {65535}},
        {" 12:3", 0, {12, 12, 12}},
        {"2-4th:1,9z:x2", 0, {2, 3, 4, 9}},
        {"99999999999:1", 0, {65535}},
    };
    for (const Case& c : cases) {
        // Starting from {42} checks that the parser replaces what the vector held; a leftover 42
        // would fail the equality.
        std::vector<u16> frames{42};
        // Every case expects success, even "a", "," and "". Odd pieces are read as zero or skipped
        // rather than failing the whole list.
        EXPECT_TRUE(kiln::ParseFrameList(c.text, c.offset, frames)) << c.text;
        EXPECT_EQ(frames, c.frames) << '"' << c.text << "\" offset " << c.offset;
    }
}

TEST(FrameList, RefusesListsPastTheCapWithoutReservingThem) {
    std::vector<u16> frames;
    // Both texts come to exactly the cap (65536 entries, and 40000 + 25536). The list is accepted,
    // with capacity equal to the cap and not more.
    for (const char* text : {"0-65535:1", "0:40000,1:25536"}) {
        ASSERT_TRUE(kiln::ParseFrameList(text, 0, frames)) << text;
        EXPECT_EQ(frames.size(), kiln::kMaxFrameListEntries) << text;
        EXPECT_EQ(frames.capacity(), kiln::kMaxFrameListEntries) << text;
    }
    // Each text would pass the cap. The parse must fail, leave the vector empty and reserve no
    // more than the cap, so a claimed huge count is never allocated up front.
    for (const char* text : {"0-2147483647", "1:2000000000", "0-65535:1,0:1", "0-40000:2", "X:70000",
                             "5-2147483647:1", "2147483647-0"}) {
        EXPECT_FALSE(kiln::ParseFrameList(text, 0, frames)) << text;
        EXPECT_TRUE(frames.empty()) << text;
        EXPECT_LE(frames.capacity(), kiln::kMaxFrameListEntries) << text;
    }
    FrameAnimationDataBank bank;
    // A refused list gives id 0 and adds no row, so the next valid list still gets id 1.
    EXPECT_EQ(bank.MakeData("1:2000000000", 0, 0), 0);
    EXPECT_EQ(bank.RowCount(), 1);
    EXPECT_EQ(bank.MakeData("1", 0, 0), 1);
}

TEST(FrameAnimationBank, ReusesReleasedIdsLastFirstAndIgnoresBadReleases) {
    FrameAnimationDataBank bank;
    // A fresh bank already has one row, so the first id handed out is 1.
    EXPECT_EQ(bank.RowCount(), 1);
    EXPECT_EQ(bank.MakeData("1", 0, 0), 1);
    EXPECT_EQ(bank.MakeData("2", 0, 1), 2);
    // Ids 0, -1, 3 and 1000 were never handed out, and releasing them changes nothing.
    for (i32 bad : {0, -1, 3, 1000}) bank.ReleaseData(bad);
    bank.ReleaseData(1);
    // Releasing 1 twice still leaves a single free id.
    bank.ReleaseData(1);
    EXPECT_EQ(bank.FreeIdCount(), 1u);
    bank.ReleaseData(2);
    EXPECT_EQ(bank.GetFrameCount(2), 0);
    // The last id freed (2) is reused first, then 1, and only then a new id (3). The reused row
    // takes the new default mode.
    EXPECT_EQ(bank.MakeData("3:1", 0, 1), 2);
    EXPECT_EQ(bank.MakeData("4:1", 0, 0), 1);
    EXPECT_EQ(bank.MakeData("5:1", 0, 0), 3);
    EXPECT_EQ(bank.FindRow(2)->defaultMode, 1);
    EXPECT_EQ(bank.GetFrameAtIndex(2, 0), 3);
}

TEST(FrameAnimationBank, LooksFramesUpByTime) {
    FrameAnimationDataBank bank;
    // Four entries, so t in [0, 1) picks entry floor(t * 4). For example, 0.99 gives entry 3,
    // which is frame 13.
    const i32 id = bank.MakeData("10-13:1", 0, 0);
    struct Lookup {
        f32 t;
        i32 once, looping;
    } const lookups[] = {
        {0.0f, 10, 10},  {0.99f, 13, 13}, {1.0f, 13, 10},  {7.5f, 13, 12},   {-0.3f, 10, 12},
        {1.25f, 13, 11}, {-0.25f, 10, 13}, {-2.0f, 10, 10}, {1e20f, 13, 10},  {-1e20f, 10, 10},
    };
    // The one-shot lookup clamps to the first or last frame. The looping lookup wraps: 1.25 gives
    // entry 1 (frame 11), -0.3 wraps to 0.7 and gives entry 2 (frame 12), and 1e20 gives frame 10.
    for (const Lookup& l : lookups) {
        EXPECT_EQ(bank.GetFrameAtTime(id, l.t), l.once) << l.t;
        EXPECT_EQ(bank.GetFrameAtTimeLooping(id, l.t), l.looping) << l.t;
    }
    // Just below 1 in a long list the looping position still lands on the last entry.
    const i32 longId = bank.MakeData("0-65535:1", 0, 0);
    EXPECT_EQ(bank.GetFrameAtTimeLooping(longId, 0.99999994f), 65535);
    // A NaN time gives the first frame.
    EXPECT_EQ(bank.GetFrameAtTime(longId, std::numeric_limits<f32>::quiet_NaN()), 0);
    // "0-3" makes 20 entries, so one entry spans 1/20 = 0.05 of the normalised time.
    EXPECT_FLOAT_EQ(bank.GetNormalisedFrameTime(bank.MakeData("0-3", 0, 0)), 0.05f);
}

// Three instances on sprites; the sprite of the given slot.
struct FrameAnimationPool : ::testing::Test {
    common::StrongHandle<FrameAnimationDataBank> bank{new FrameAnimationDataBank()};
    common::StrongHandle<plexa2d::SpriteInfo> info{new plexa2d::SpriteInfo()};
    common::StrongHandle<plexa2d::Sprite2D> sprite{new plexa2d::Sprite2D(info.Get(), nullptr)};
    // The id of a four-entry animation, frames 10 to 13, one entry each.
    i32 four = bank->MakeData("10-13:1", 0, 0);
};

TEST_F(FrameAnimationPool, HandsOutSlotsLastFreedFirst) {
    common::StrongHandle<FrameAnimationInstanceManager> manager(new FrameAnimationInstanceManager(bank.Get()));
    std::vector<i32> slots;
    // Slots start at 1, not 0.
    for (int i = 0; i < 3; ++i) slots.push_back(manager->MakeInstance(four, sprite.Get())->slot);
    EXPECT_EQ(slots, (std::vector<i32>{1, 2, 3}));
    common::StrongHandle<FrameAnimationInstance> second(manager->InstanceAt(2));
    // Releasing the slot sets the instance's slot to 0 and makes it not drawable. The handle named
    // second keeps the object alive.
    manager->ReleaseInstance(2);
    EXPECT_EQ(second->slot, 0);
    EXPECT_FALSE(second->drawable);
    EXPECT_EQ(manager->MakeInstance(four, sprite.Get())->slot, 2);
    // The reused slot holds a new instance object, not the released one.
    EXPECT_NE(manager->InstanceAt(2), second.Get());
    manager->ReleaseInstance(2);
    manager->ReleaseInstance(2);
    second->Release();
    // Slots that are out of range or already free are ignored.
    for (i32 bad : {0, -1, 4, 99}) manager->ReleaseInstance(bad);
    EXPECT_EQ(manager->FreeSlotCount(), 1u);
    EXPECT_EQ(manager->MakeInstance(four, nullptr)->slot, 2);
    EXPECT_EQ(manager->MakeInstance(four, nullptr)->slot, 4);
    // Animation id 0 is refused, and the call returns null.
    EXPECT_EQ(manager->MakeInstance(0, nullptr), nullptr);
    // The pool size counts slots 0 to 4, including slot 0, which is never handed out.
    EXPECT_EQ(manager->PoolSize(), 5u);
}

TEST_F(FrameAnimationPool, ReserveClampsTheCapacity) {
    common::StrongHandle<FrameAnimationInstanceManager> manager(new FrameAnimationInstanceManager(bank.Get()));
    // A small request is raised to at least 32. A large one is held at 8192, and a negative one
    // does not shrink the pool.
    manager->Reserve(5);
    EXPECT_GE(manager->PoolCapacity(), 32u);
    EXPECT_LT(manager->PoolCapacity(), 8192u);
    manager->Reserve(100000);
    EXPECT_EQ(manager->PoolCapacity(), 8192u);
    manager->Reserve(-7);
    EXPECT_EQ(manager->PoolCapacity(), 8192u);
}

TEST_F(FrameAnimationPool, UpdateAdvancesPlayingInstancesAndShowsTheirFrame) {
    common::StrongHandle<FrameAnimationInstanceManager> manager(new FrameAnimationInstanceManager(bank.Get()));
    FrameAnimationInstance* playing = manager->MakeInstance(four, sprite.Get());
    common::StrongHandle<plexa2d::Sprite2D> other(new plexa2d::Sprite2D(info.Get(), nullptr));
    FrameAnimationInstance* paused = manager->MakeInstance(four, other.Get());
    playing->Play();
    manager->Update(1.0f / 60.0f);
    // With four entries, one update of 1/60 s moves the time by 0.25, one entry, so the sprite
    // shows frame 11.
    EXPECT_FLOAT_EQ(playing->time, 0.25f);
    EXPECT_EQ(sprite->frame, 11.0f);
    // An instance that is not playing keeps time 0, and its sprite is left alone.
    EXPECT_EQ(paused->time, 0.0f);
    EXPECT_EQ(other->frame, 0.0f);
    // A playing instance whose animation was released shows frame 0.
    bank->ReleaseData(four);
    manager->Update(1.0f / 60.0f);
    EXPECT_EQ(sprite->frame, 0.0f);
}

TEST_F(FrameAnimationPool, AnInstanceOutlivingItsManagerReleasesNothing) {
    common::StrongHandle<FrameAnimationInstance> orphan;
    {
        common::StrongHandle<FrameAnimationInstanceManager> manager(new FrameAnimationInstanceManager(bank.Get()));
        orphan = manager->MakeInstance(four, sprite.Get());
    }
    // When the manager is destroyed, it clears the instance's manager handle.
    EXPECT_EQ(orphan->manager.Get(), nullptr);
    orphan->Release();
    // With no manager left, Release does not give the slot back, so the instance keeps slot 1.
    EXPECT_EQ(orphan->slot, 1);
    EXPECT_EQ(orphan->GetCurrentFrame(), 10);
}

}  // namespace
