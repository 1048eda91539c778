/*
 * Checks the window geometry helpers with no window at all. ConstrainSizingRect takes a proposed
 * outer rectangle during a drag, together with the frame sizes, and returns a rectangle whose
 * client area keeps the minimum size and the aspect. EncodeWindowPlacement and
 * DecodeWindowPlacement write and read a fixed 44-byte placement record, and the decoder refuses
 * implausible records. The last test points XDG_CONFIG_HOME at a fresh folder, so that
 * WriteWindowPlacementFile and ReadWindowPlacementFile use a private file, and it injects a write
 * failure between two writes.
 */
#include <gtest/gtest.h>

#include <stdlib.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include "engine/file/file_faults.h"
#include "engine/window/gfx_window.h"

namespace {

using orm::WindowRect_s;

// The 512x288 minimum has the same ratio as the aspect (288 / 512 = 0.5625), so a window clamped
// to the minimum also meets the aspect.
orm::WindowPresentationParams_s GameParams() {
    orm::WindowPresentationParams_s p;
    p.minWidth = 512;
    p.minHeight = 288;
    p.keepAspect = 1;
    p.aspect = 0.5625;
    return p;
}

// One drag: a label for SCOPED_TRACE, the edge or corner being dragged, and the client rectangle
// before and after the constraint, each given as left, top, right, bottom.
struct SizingCase {
    const char* what;
    i32 edge;
    WindowRect_s proposedClient;
    WindowRect_s expectedClient;
};

// Client rectangles; the frame is added around them and must come back off.
TEST(WindowSizing, ConstraintTable) {
    // At aspect 0.5625 a width of 1000 gives a height of 562.5, kept as 562, and a height of 700
    // gives a width of 1244.4, kept as 1244. A corner drag takes the larger of the two, so
    // 1000x300 becomes 1000x562. The edge opposite the dragged one stays put, so a left or top
    // drag moves that side instead, as in 1000 - 512.
    const SizingCase cases[] = {
        {"right edge to width 1000", orm::kSizeRight, {100, 50, 1100, 400}, {100, 50, 1100, 50 + 562}},
        {"bottom edge to height 400", orm::kSizeBottom, {100, 50, 600, 450}, {100, 50, 100 + 711, 450}},
        {"corner to 1000 x 700", orm::kSizeBottomRight, {0, 0, 1000, 700}, {0, 0, 1244, 700}},
        {"corner wider than the aspect", orm::kSizeBottomRight, {0, 0, 1000, 300}, {0, 0, 1000, 562}},
        {"top-left corner moves left and top", orm::kSizeTopLeft, {0, 0, 1000, 700}, {1000 - 1244, 0, 1000, 700}},
        {"left edge narrower than 512", orm::kSizeLeft, {700, 0, 1000, 600}, {1000 - 512, 0, 1000, 288}},
        {"right edge narrower than 512", orm::kSizeRight, {0, 0, 300, 600}, {0, 0, 512, 288}},
        {"top edge lower than 288", orm::kSizeTop, {0, 500, 900, 600}, {0, 600 - 288, 512, 600}},
    };
    // An 8-pixel border on the sides and bottom and a 31-pixel title bar on top. The outer
    // rectangle is the client rectangle grown by these, and the result is shrunk by them again so
    // that client rectangles are compared.
    const i32 border = 8, title = 31;
    for (const SizingCase& c : cases) {
        SCOPED_TRACE(c.what);
        const WindowRect_s outer{c.proposedClient.left - border, c.proposedClient.top - title,
                                 c.proposedClient.right + border, c.proposedClient.bottom + border};
        const WindowRect_s got = orm::ConstrainSizingRect(outer, c.edge, GameParams(), border, title);
        const WindowRect_s client{got.left + border, got.top + title, got.right - border, got.bottom - border};
        EXPECT_EQ(client.left, c.expectedClient.left);
        EXPECT_EQ(client.top, c.expectedClient.top);
        EXPECT_EQ(client.right, c.expectedClient.right);
        EXPECT_EQ(client.bottom, c.expectedClient.bottom);
    }
}

// With keepAspect 0 and a frame of zero, 1000x700 comes back unchanged, while 100x100 is raised to
// the 512x288 minimum.
TEST(WindowSizing, WithoutAspectOnlyTheMinimumApplies) {
    orm::WindowPresentationParams_s p = GameParams();
    p.keepAspect = 0;
    EXPECT_EQ(orm::ConstrainSizingRect({0, 0, 1000, 700}, orm::kSizeBottomRight, p, 0, 0), (WindowRect_s{0, 0, 1000, 700}));
    EXPECT_EQ(orm::ConstrainSizingRect({0, 0, 100, 100}, orm::kSizeBottomRight, p, 0, 0), (WindowRect_s{0, 0, 512, 288}));
}

// Fixes the first twelve bytes of the record and the sixteen bytes of the normal rectangle at
// offset 28, including its negative top. It then decodes them to check that the round trip keeps
// both the rectangle and kShowMaximized.
TEST(WindowPlacement, EncodesTheStandardLayout) {
    orm::WindowPlacement_s p;
    p.showCommand = orm::kShowMaximized;
    p.normal = {10, -20, 810, 430};
    u8 bytes[orm::kWindowPlacementBytes];
    orm::EncodeWindowPlacement(p, bytes);
    const u8 head[] = {44, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0};
    EXPECT_EQ(0, std::memcmp(bytes, head, sizeof(head)));
    const u8 rect[] = {10, 0, 0, 0, 0xEC, 0xFF, 0xFF, 0xFF, 0x2A, 0x03, 0, 0, 0xAE, 0x01, 0, 0};
    EXPECT_EQ(0, std::memcmp(bytes + 28, rect, sizeof(rect)));
    orm::WindowPlacement_s back;
    ASSERT_TRUE(orm::DecodeWindowPlacement(bytes, sizeof(bytes), &back));
    EXPECT_EQ(back.normal, p.normal);
    EXPECT_EQ(back.showCommand, p.showCommand);
}

// Each case encodes a valid layout into a zeroed 64-byte buffer, overwrites the first byte of the
// length field and passes a size, so each case varies one thing. The spare room lets the 45-byte
// case read its extra byte. The output pointer is null and every case must be refused.
TEST(WindowPlacement, RejectsRecordsThatAreNotAPlausibleWindow) {
    struct Case {
        const char* what;
        size_t size;
        u32 length;
        WindowRect_s rect;
    };
    const Case cases[] = {
        {"10 bytes", 10, 44, {0, 0, 100, 100}},
        {"45 bytes", 45, 44, {0, 0, 100, 100}},
        {"length field 40", 44, 40, {0, 0, 100, 100}},
        {"empty rectangle", 44, 44, {100, 100, 100, 300}},
        {"inverted rectangle", 44, 44, {500, 100, 100, 300}},
        {"far outside any desktop", 44, 44, {2000000000, 0, 2000000100, 100}},
        {"wider than any desktop", 44, 44, {-30000, 0, 30000, 100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        orm::WindowPlacement_s p;
        p.normal = c.rect;
        u8 bytes[64] = {};
        orm::EncodeWindowPlacement(p, bytes);
        bytes[0] = static_cast<u8>(c.length);
        EXPECT_FALSE(orm::DecodeWindowPlacement(bytes, c.size, nullptr));
    }
}

// The placement is written as the window closes; a write that fails (a full
// disk) says which file and why, and the old file stays.
TEST(WindowPlacement, AFailedWriteSaysWhichFileAndWhy) {
    // mkdtemp fills in the XXXXXX and creates the folder. The old XDG_CONFIG_HOME is saved so it
    // can be put back, and the placement path now lies inside this folder.
    char folder[] = "/tmp/placement.XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    const char* was = std::getenv("XDG_CONFIG_HOME");
    const std::string saved = was ? was : "";
    ::setenv("XDG_CONFIG_HOME", folder, 1);
    orm::WindowPlacement_s p;
    p.showCommand = orm::kShowNormal;
    p.normal = {10, 20, 650, 380};
    // This first write must succeed, and its rectangle is what the failed write has to leave in
    // place.
    ASSERT_TRUE(orm::WriteWindowPlacementFile(p));
    const std::string path = orm::GetWindowDataPath();
    p.normal = {30, 40, 670, 400};
    // File writes now fail with ENOSPC while stderr is captured, so the report can be compared
    // with the system's text for that error.
    orm::SetFileFault(orm::kFaultWrite, 1, ENOSPC, true);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(orm::WriteWindowPlacementFile(p));
    const std::string said = testing::internal::GetCapturedStderr();
    orm::ClearFileFaults();
    // The faults are cleared before this read; getting back the first rectangle shows that the
    // failed write kept the old file.
    orm::WindowPlacement_s back;
    EXPECT_TRUE(orm::ReadWindowPlacementFile(&back, nullptr));
    if (was)
        ::setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    else
        ::unsetenv("XDG_CONFIG_HOME");
    std::filesystem::remove_all(folder);
    EXPECT_EQ(said, "the window's placement `" + path + "` not written: No space left on device\n");
    EXPECT_EQ(back.normal, (WindowRect_s{10, 20, 650, 380}));
}

}  // namespace
