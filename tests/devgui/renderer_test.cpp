// The debug GUI's text and shape drawing on the null device: the vertices one
// text hands the device (read from the text format's dynamic buffer), the
// draw calls, text measures, and the colour sets.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/gfx/null/null_device.h"
#include "lib/devgui/color_set.h"
#include "lib/devgui/debug_gui_renderer.h"
#include "lib/devgui/items.h"
#include "lib/tyx/vertex_array_spec.h"
#include "tests/devgui/gui_probe.h"

namespace {

using namespace guitest;
using Renderer = GuiProbe;

struct Quad {
    f32 left, top, right, bottom, u0;
};

// The quads of the last text drawn: corners (0,0), (1,0), (1,1), (0,1).
std::vector<Quad> LastTextQuads(u32 count) {
    common::StrongHandle<tyx::VertexArraySpec> spec = tyx::GetStandardVertexArraySpec(24);
    auto* buffer = static_cast<orm::NullBuffer_c*>(spec->GetDynamicBuffer());
    std::vector<Quad> quads;
    if (!buffer) return quads;
    const std::vector<u8>& bytes = buffer->GetBytes();
    for (u32 q = 0; q < count && (q + 1) * 64 <= bytes.size(); ++q) {
        f32 v[16];
        std::memcpy(v, bytes.data() + q * 64, sizeof v);
        quads.push_back({v[0], v[1], v[4], v[9], v[2]});
    }
    return quads;
}

TEST_F(Renderer, MeasureText) {
    struct Case {
        const char* text;
        i32 w, h;
    };
    // A UTF-8 letter takes a cell for each of its bytes: "Überschreiben" is 14
    // cells wide, one more than "Uberschreiben".
    for (const Case& c : {Case{"ab\ncde", 21, 26}, Case{"a\n", 7, 26}, Case{"", 0, 13}, Case{"ab\tc", 35, 13},
                          Case{"abcd\t", 56, 13}, Case{"\xC3\x9C" "berschreiben", 98, 13},
                          Case{"Uberschreiben", 91, 13}}) {
        i32 w = -1, h = -1;
        MOTTLE::MeasureText(c.text, &w, &h);
        EXPECT_EQ(w, c.w) << c.text;
        EXPECT_EQ(h, c.h) << c.text;
    }
}

TEST_F(Renderer, TabsBlankCellsAndOneDrawCallPerText) {
    BeginNullFrame();
    // Tab after two characters goes to column 4, after two more to column 8;
    // the byte 0xC3 is a blank cell (glyph 0) that still advances.
    const char text[] = "ab\tcd\te\xC3h";
    const debug_gui::Point end = debug_gui::DrawText(text, std::strlen(text), 10, 20, false, 1.0f);
    EXPECT_EQ(std::count(Log().begin(), Log().end(), "DrawIndexed 3 0 42 0"), 1) << ::testing::PrintToString(Log());
    const std::vector<Quad> q = LastTextQuads(7);
    ASSERT_EQ(q.size(), 7u);
    const f32 lefts[7] = {10, 17, 38, 45, 66, 73, 80};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(q[i].left, lefts[i]) << i;
    EXPECT_EQ(q[0].top, 20.0f);
    EXPECT_EQ(q[0].bottom, 33.0f);
    EXPECT_EQ(q[0].right, 17.0f);
    EXPECT_EQ(q[5].u0, 0.0f);  // the non-ASCII byte
    EXPECT_EQ(q[6].u0, f32('h' - 32) * 7 / 1024);
    EXPECT_EQ(end.x, 87.0f);
    EXPECT_EQ(end.y, 33.0f);
    // A tab after four characters goes to column 8.
    debug_gui::DrawText("abcd\te", 6, 0, 0, false, 1.0f);
    EXPECT_EQ(LastTextQuads(5)[4].left, 56.0f);
}

// Bytes 32 to 126 draw their glyphs; every other byte but tab and line break
// is a blank cell (glyph 0, the space) that advances the pen by one cell.
TEST_F(Renderer, OnlyPrintableAsciiHasGlyphsEveryOtherByteIsABlankCell) {
    BeginNullFrame();
    std::string text;
    for (int b = 0; b < 256; ++b)
        if (b != '\t' && b != '\n') text += char(b);
    debug_gui::DrawText(text.data(), text.size(), 0, 0, false, 1.0f);
    const std::vector<Quad> q = LastTextQuads(u32(text.size()));
    ASSERT_EQ(q.size(), text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const int b = u8(text[i]);
        EXPECT_EQ(q[i].left, f32(i) * 7) << b;
        EXPECT_EQ(q[i].u0, b >= 32 && b <= 126 ? f32(b - 32) * 7 / 1024 : 0.0f) << b;
    }
}

TEST_F(Renderer, YUpLinesGoDownwardsAndGlyphsAreNotMirrored) {
    BeginNullFrame();
    const debug_gui::Point end = debug_gui::DrawText("a\nb", 3, 10, 100, true, 1.0f);
    const std::vector<Quad> q = LastTextQuads(2);
    ASSERT_EQ(q.size(), 2u);
    EXPECT_EQ(q[0].top, 87.0f);  // the first line lies below y in y-up terms
    EXPECT_EQ(q[0].bottom, 100.0f);
    EXPECT_EQ(q[1].top, 74.0f);
    EXPECT_EQ(end.x, 17.0f);
    EXPECT_EQ(end.y, 87.0f);
    // Corner (0,0) takes v 0 in the y-up table, (0,1) v 13/16: upright either way.
    common::StrongHandle<tyx::VertexArraySpec> spec = tyx::GetStandardVertexArraySpec(24);
    const auto& bytes = static_cast<orm::NullBuffer_c*>(spec->GetDynamicBuffer())->GetBytes();
    f32 v[16];
    std::memcpy(v, bytes.data(), sizeof v);
    EXPECT_EQ(v[3], 0.0f);
    EXPECT_EQ(v[15], 13.0f / 16.0f);
}

TEST_F(Renderer, TextsOfAnyLengthAndNothingForAnEmptyText) {
    BeginNullFrame();
    EXPECT_EQ(debug_gui::DrawText("x", 0, 5, 6, false, 1).x, 5.0f);
    EXPECT_EQ(Log().size(), 0u);
    const std::string longText(100000, 'w');
    debug_gui::DrawText(longText.data(), longText.size(), 0, 0, false, 1);
    // One draw of the whole text (the device splits index ranges itself).
    EXPECT_GE(device->GetNullContext()->CountOf("DrawIndexed"), 1u);
    const std::vector<Quad> q = LastTextQuads(100000);
    ASSERT_EQ(q.size(), 100000u);
    EXPECT_EQ(q.back().left, 99999.0f * 7);
}

TEST_F(Renderer, ShapesAreOneDrawEachInTheCurrentColour) {
    BeginNullFrame();
    MOTTLE::SetupRenderState();
    MOTTLE::SetColorRGBA(1, 0, 0, 1);
    MOTTLE::FillRect(1, 2, 30, 40);
    MOTTLE::DrawLine(0, 0, 10, 10);
    MOTTLE::DrawPoint(3, 3);
    EXPECT_EQ(CountOf("DrawIndexed 3 0 6 0"), 1u);
    EXPECT_EQ(CountOf("DrawIndexed 1 0 2 0"), 1u);
    EXPECT_EQ(CountOf("DrawIndexed 0 0 1 0"), 1u);
    EXPECT_EQ(wrap->GetColor()[0], 1.0f);
    EXPECT_EQ(wrap->GetBlendDesc().srcColour, 4u);
    EXPECT_EQ(wrap->GetBlendDesc().dstAlpha, 5u);
    wrap->GetDefaultShaderSet()->End();
}

TEST_F(Renderer, ColourSetsAreCopiesAndDefaultsRemainOnceAllArePopped) {
    MOTTLE::ColorSet set;
    set.values.colors[MOTTLE::NORMAL][0] = 0.9f;
    MOTTLE::PushColorSet(set);
    set.values.colors[MOTTLE::NORMAL][0] = 0.1f;  // not seen until pushed again
    MOTTLE::SetColorNormal();
    EXPECT_EQ(wrap->GetColor()[0], 0.9f);
    MOTTLE::PopColorSet();
    MOTTLE::PopColorSet();  // the default set too
    MOTTLE::PopColorSet();  // nothing left: no effect
    EXPECT_EQ(MOTTLE::ColorSetDepth(), 0);
    EXPECT_TRUE(MOTTLE::SetColor(MOTTLE::LAYOUT_BACKGROUND, 1.0f));
    EXPECT_FLOAT_EQ(wrap->GetColor()[3], 0.6f);
    EXPECT_FALSE(MOTTLE::SetColor(MOTTLE::LAYOUT_BACKGROUND, 0.0f));
    MOTTLE::PushColorSet(MOTTLE::ColorSet());  // as Shutdown expects one

    struct Case {
        const char* name;
        i32 index;
    };
    for (const Case& c : {Case{"ACTIVE", 2}, Case{"LAYOUT_EDGE", 8}, Case{"LAYOUT_BACKGROUND", 7},
                          Case{"INPUT_BACKGROUND", 4}, Case{"active", 0}, Case{"ACTIVE ", 0}, Case{"", 0}})
        EXPECT_EQ(MOTTLE::ColorIndexFromName(c.name), c.index) << c.name;
}

TEST_F(Renderer, CloseButtonKeyIsNoKeyedItemsId) {
    bool clicked = false;
    FnLayout* w = AddWindow(10, 10, 200, 100, nullptr, "close");
    common::StrongHandle<MOTTLE::Layout> hold(w);
    w->flags |= MOTTLE::kLayoutCloseButton;
    w->fn = [&] { clicked |= MOTTLE::Button(MOTTLE::KeyedId("first"), "First"); };
    Frame({Move(205, 15)});  // on the close box: (10 + 200 - 12 - 1 ...)
    Frame({Down()});
    const MOTTLE::ItemId active = MOTTLE::GetActiveItem();
    EXPECT_EQ(active.owner, w);
    EXPECT_EQ(active.key, MOTTLE::kCloseButtonKey);
    EXPECT_NE(active.key, w->GetId("first"));
    Frame({Up()});
    EXPECT_TRUE(w->flags & MOTTLE::kLayoutClosed);
    EXPECT_FALSE(clicked);
}

}  // namespace
