// Soup sales charts on the null device: the vertex layers of a column chart
// and of a line chart against soup_chart_reference.py, the lazy rebuild, the
// infos each layer draws with, the graph type's styles and the labels.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "app/Kiln/cpp/menu/soup_graph_object.h"
#include "engine/gfx/null/null_device.h"
#include "lib/varrow_display/preset_render_states.h"
#include "lib/varrow_display/sprite_mng.h"
#include "lib/varrow_display/va_font.h"
#include "tests/common/reference_values.h"
#include "tests/tyx/null_device_fixture.h"

namespace {

using common::StrongHandle;
using kiln::SoupGraphObject;
using kiln::SoupGraphSource;

// Each case gets a fresh 320 by 180 null-device frame and three buffered vertex infos, which the
// charts take as their main, line and point infos. TearDown releases them in the reverse order of
// SetUp, ending with the preset render states and then the device.
class SoupChartTest : public tyxtest::NullDeviceFixture {
protected:
    void SetUp() override {
        NullDeviceFixture::SetUp();
        plexa2d::BuildPresetRenderStates();
        BeginFrame(320, 180);
        info = new plexa2d::BufferedVertexInfo();
        lineInfo = new plexa2d::BufferedVertexInfo();
        pointInfo = new plexa2d::BufferedVertexInfo();
    }
    void TearDown() override {
        info.Release();
        lineInfo.Release();
        pointInfo.Release();
        plexa2d::ReleasePresetRenderStates();
        NullDeviceFixture::TearDown();
    }

    // The layer's vertices as the device buffer holds them: x, y, z and the
    // four colour bytes each.
    static std::vector<double> DeviceVertices(const SoupGraphObject& chart, i32 layer) {
        std::vector<double> out;
        const tyx::VramBufferRef0* ref = chart.LayerAt(layer).buffer.GetBufferRef();
        // A layer without a buffer gives an empty list, which compares equal only to an empty
        // expectation.
        if (!ref) return out;
        const std::vector<u8>& bytes = static_cast<orm::NullBuffer_c*>(ref->GetBuffer())->GetBytes();
        // Stepping 16 bytes at a time drops any tail shorter than a whole vertex. Each vertex
        // becomes seven doubles, so 32 vertices give 224 values.
        for (size_t at = 0; at + 16 <= bytes.size(); at += 16) {
            f32 xyz[3];
            std::memcpy(xyz, &bytes[at], 12);
            for (f32 v : xyz) out.push_back(v);
            for (int c = 0; c < 4; ++c) out.push_back(bytes[at + 12 + c]);
        }
        return out;
    }
    void ExpectLayers(const SoupGraphObject& chart, const std::string& name) {
        // Read once for the whole run. Keys are the chart name and a layer index, from "column_0"
        // to "column_2".
        static const std::map<std::string, std::vector<double>> reference =
            refvalues::Read<double>(TEST_SOURCE_DIR "/tests/game/menu/soup_chart_reference.py");
        for (i32 layer = 0; layer < 3; ++layer) {
            const std::string key = name + "_" + std::to_string(layer);
            // Asserting first ends the case on a missing key, so reference.at() never throws
            // std::out_of_range.
            ASSERT_EQ(reference.count(key), 1u) << "soup_chart_reference.py gave no " << key;
            EXPECT_EQ(DeviceVertices(chart, layer), reference.at(key)) << key;
        }
    }
    // Keeps only log lines that start with "Draw", because rfind at position 0 is a prefix test.
    // It then clears the log, so each call counts only the draws made since the previous call.
    std::vector<std::string> TakeDraws() {
        std::vector<std::string> draws;
        for (const std::string& line : Log())
            if (line.rfind("Draw", 0) == 0) draws.push_back(line);
        Log().clear();
        return draws;
    }

    // Sells `count` bowls of a recipe in a new segment and closes it.
    static void Segment(SoupGraphSource& source, std::initializer_list<std::pair<i32, i32>> sales, i32 extra = 0) {
        source.BeginSegment();
        for (const auto& [recipe, count] : sales)
            for (i32 i = 0; i < count; ++i) source.AddItem(recipe, i == 0 ? extra : 0);
        source.EndSegment();
    }

    // Each case creates these in SetUp, and TearDown releases them after the chart handles made in
    // the case body have gone.
    StrongHandle<plexa2d::BufferedVertexInfo> info, lineInfo, pointInfo;
};

TEST_F(SoupChartTest, AColumnChartStacksRecipeBlocksInBarsAQuarterColumnWide) {
    // Recipes registered by other cases of this program have no sales here.
    const i32 r = kiln::AddSoupRecipe(10, {1, 0, 0, 1});
    kiln::AddSoupRecipe(5, {0, 0.6f, 1, 1});
    kiln::AddSoupRecipe(20, {0.9f, 0.9f, 0.1f, 0.5f});
    StrongHandle<SoupGraphSource> a(new SoupGraphSource()), b(new SoupGraphSource());
    a->SetPriceRate(1.0f);
    b->SetPriceRate(1.0f);
    // Source a gets five segments, and its fourth is empty. The expected vertices for them come
    // from the reference file.
    Segment(*a, {{r, 1}});
    Segment(*a, {{r + 1, 1}});
    Segment(*a, {{r, 1}, {r + 2, 1}});
    Segment(*a, {});
    Segment(*a, {{r, 2}, {r + 1, 1}, {r + 2, 1}});
    b->SetSegmentCount(3);
    Segment(*b, {{r + 1, 2}}, 3);
    Segment(*b, {{r + 2, 1}});

    StrongHandle<SoupGraphObject> chart(new SoupGraphObject(info.Get(), lineInfo.Get(), pointInfo.Get(), nullptr));
    chart->SetGraphSize(200, 100);
    ASSERT_TRUE(chart->SetGraphSegmentNumberRange(3, 6));
    chart->SetGraphValueMax(40);
    ASSERT_TRUE(chart->SetGraphValueGradations(4));
    chart->SetGraphBorderLineColor({1, 0.5f, 0.25f, 1});
    chart->SetGraphGraduationLineColor({0.2f, 0.4f, 0.6f, 0.8f});
    chart->AddGraphSource(a.Get());
    chart->AddGraphSource(b.Get());
    EXPECT_TRUE(chart->SetGraphBodyColor(1, {0.5f, 1, 0.3f, 1}));
    // Index 1 is accepted, but index 2 is refused while only two sources are added.
    EXPECT_FALSE(chart->SetGraphBodyColor(2, {0, 0, 0, 0}));
    chart->Draw(info.Get(), 0);
    ExpectLayers(*chart, "column");
    // Layer 0 (lines) and layer 1 (quads, as two triangles each); no layer 2.
    const std::vector<std::string> draws = TakeDraws();
    ASSERT_EQ(draws.size(), 2u);
    // The comparison covers only the first 14 characters, the call name and its first field.
    EXPECT_EQ(draws[0].substr(0, 14), "DrawIndexed 1 ");
    EXPECT_EQ(draws[1].substr(0, 14), "DrawIndexed 3 ");

    // Unchanged: the same buffers drawn again. A new segment rebuilds them.
    const tyx::VramBufferRef0* before = chart->LayerAt(1).buffer.GetBufferRef();
    chart->Draw(info.Get(), 0);
    EXPECT_EQ(chart->LayerAt(1).buffer.GetBufferRef(), before);
    EXPECT_EQ(TakeDraws().size(), 2u);
    // A new segment on b changes the data, so the next Draw builds a new buffer.
    Segment(*b, {{r, 1}});
    chart->Draw(info.Get(), 0);
    EXPECT_NE(chart->LayerAt(1).buffer.GetBufferRef(), before);
    // Eight blocks, with four vertices each and seven values per vertex, give 8 × 4 × 7 = 224
    // values.
    EXPECT_EQ(DeviceVertices(*chart, 1).size(), 8u * 4u * 7u);  // an eighth block, in column 6

    // A value max of 0 builds the frame and graduations alone.
    chart->SetGraphValueMax(0);
    chart->Draw(info.Get(), 0);
    EXPECT_EQ(chart->LayerAt(1).vertices.size(), 0u);
    // Eight frame vertices plus two for each of three graduation lines give 14 vertices, and no
    // block is built.
    EXPECT_EQ(chart->LayerAt(0).vertices.size(), 8u + 3u * 2u);
    // With a max of 0, any value maps to zero length.
    EXPECT_EQ(chart->GetGraphValueLength(10), 0.0f);
}

TEST_F(SoupChartTest, ALineChartStartsEachSourceWithAZeroLengthLineAndAPoint) {
    const i32 r = kiln::AddSoupRecipe(10, {1, 1, 1, 1});
    StrongHandle<SoupGraphSource> c(new SoupGraphSource()), d(new SoupGraphSource());
    // Each source gets a price of 10, and c's segment count is set to 1 before its first segment.
    c->SetSoupPrice(10);
    d->SetSoupPrice(10);
    c->SetSegmentCount(1);
    Segment(*c, {{r, 1}});
    Segment(*c, {{r, 3}});
    Segment(*c, {{r, 3}});
    Segment(*d, {{r, 5}});
    Segment(*d, {{r, 5}});

    StrongHandle<SoupGraphObject> chart(new SoupGraphObject(info.Get(), lineInfo.Get(), pointInfo.Get(), nullptr));
    chart->SetGraphType(SoupGraphObject::kLineChart);
    chart->SetAlign(plexa2d::kAlignVCenter + plexa2d::kAlignHCenter);
    chart->SetGraphSize(120, 60);
    ASSERT_TRUE(chart->SetGraphSegmentNumberRange(1, 4));
    chart->SetGraphValueMax(100);
    ASSERT_TRUE(chart->SetGraphValueGradations(2));
    chart->AddGraphSource(c.Get());
    chart->AddGraphSource(d.Get());
    chart->SetGraphBodyColor(1, {0.25f, 0.5f, 0.75f, 1});
    chart->Draw(info.Get(), 0);
    ExpectLayers(*chart, "line");
    const std::vector<std::string> draws = TakeDraws();
    ASSERT_EQ(draws.size(), 3u);
    // Source c's three segments and d's two give the five points drawn here.
    EXPECT_EQ(draws[2], "DrawIndexed 0 0 5 0");  // the points

    // Without a point info the points are not drawn; the lines still are.
    StrongHandle<SoupGraphObject> bare(new SoupGraphObject(info.Get(), lineInfo.Get(), nullptr, nullptr));
    bare->SetGraphType(SoupGraphObject::kLineChart);
    bare->SetGraphSize(120, 60);
    bare->SetGraphSegmentNumberRange(1, 4);
    bare->SetGraphValueMax(100);
    bare->AddGraphSource(c.Get());
    bare->Draw(info.Get(), 0);
    EXPECT_EQ(TakeDraws().size(), 2u);
}

TEST_F(SoupChartTest, AnotherGraphTypeResetsTheLayerStyles) {
    StrongHandle<SoupGraphObject> chart(new SoupGraphObject(info.Get(), nullptr, nullptr, nullptr));
    // The defaults before any type is set are a frame line width of 2 and a quads layer 1.
    EXPECT_EQ(chart->LayerAt(0).lineWidth, 2.0f);
    EXPECT_EQ(chart->LayerAt(1).mode, SoupGraphObject::kModeQuads);
    chart->SetGraphType(SoupGraphObject::kLineChart);
    chart->SetGraphLineChartPointSize(6);
    chart->SetGraphLineChartLineWidth(3);
    // Setting the same type again keeps the point size of 6 and the line width of 3. Going through
    // the column chart and back resets both to 1.
    chart->SetGraphType(SoupGraphObject::kLineChart);
    EXPECT_EQ(chart->LayerAt(2).pointSize, 6.0f);
    EXPECT_EQ(chart->LayerAt(1).lineWidth, 3.0f);
    chart->SetGraphType(SoupGraphObject::kColumnChart);
    chart->SetGraphType(SoupGraphObject::kLineChart);
    EXPECT_EQ(chart->LayerAt(2).pointSize, 1.0f);
    EXPECT_EQ(chart->LayerAt(1).lineWidth, 1.0f);
    EXPECT_EQ(chart->LayerAt(2).mode, SoupGraphObject::kModePoints);

    // Without a line info the frame layer is skipped, not drawn unbound.
    chart->SetGraphSize(10, 10);
    // No sources are added, so this chart issues no draw calls at all.
    chart->Draw(info.Get(), 0);
    EXPECT_TRUE(TakeDraws().empty());
    // Layer 0 still holds eight frame vertices.
    EXPECT_EQ(chart->LayerAt(0).vertices.size(), 8u);
}

// Labels need no line or point info, so the chart is built with the main info alone.
TEST_F(SoupChartTest, LabelsTakeTheirTextsAlignmentsAndPlaces) {
    // A text drawable of a font info without a font: its text and alignment
    // are all a label needs.
    plexa2d::SetVaFontTypeId(1000);
    plexa2d::SetVaFontScriptType(1000);
    StrongHandle<plexa2d::FontInfo> font(new plexa2d::FontInfo(nullptr, 10));
    auto label = [&] {
        StrongHandle<plexa2d::VaFont> text(new plexa2d::VaFont(font.Get(), nullptr));
        return StrongHandle<plexa2d::SpriteHierarchy>(new plexa2d::SpriteHierarchy(text.Get()));
    };
    StrongHandle<SoupGraphObject> chart(new SoupGraphObject(info.Get(), nullptr, nullptr, nullptr));
    chart->SetGraphSize(100, 50);
    ASSERT_TRUE(chart->SetGraphSegmentNumberRange(7, 9));
    chart->SetGraphValueMax(35);
    // The range 7 to 9 gives three segment labels, one per number.
    EXPECT_EQ(chart->SegmentLabelCount(), 3);
    EXPECT_TRUE(chart->SetGraphValueGradations(1));
    // A single gradation gives no value labels, while two gradations give three of them: 0, the
    // middle and the max.
    EXPECT_EQ(chart->ValueLabelCount(), 0);
    ASSERT_TRUE(chart->SetGraphValueGradations(2));
    ASSERT_EQ(chart->ValueLabelCount(), 3);

    std::vector<StrongHandle<plexa2d::SpriteHierarchy>> segments, values;
    for (i32 i = 0; i < 3; ++i) {
        segments.push_back(label());
        values.push_back(label());
        // Slot 1 of the segment labels stays empty.
        if (i != 1) {
            EXPECT_TRUE(chart->SetGraphSegmentFontHierarchy(i, segments.back().Get()));
        }
        EXPECT_TRUE(chart->SetGraphValueFontHierarchy(i, values.back().Get()));
    }
    // Slots run from 0 to 2, so 3 is refused, and -1 is refused on the value side.
    EXPECT_FALSE(chart->SetGraphSegmentFontHierarchy(3, segments[0].Get()));
    EXPECT_FALSE(chart->SetGraphValueFontHierarchy(-1, values[0].Get()));
    auto text = [](const StrongHandle<plexa2d::SpriteHierarchy>& h) {
        // The cast holds because label() always wraps a VaFont.
        const auto* t = static_cast<plexa2d::VaFont*>(h->drawable.Get());
        return std::string(t->text.begin(), t->text.end()) + " " + std::to_string(t->align) + " " +
               std::to_string(h->position[0]) + " " + std::to_string(h->position[1]);
    };

    chart->RefreshSegmentFontAll();
    // Column width 100 / 3; each label 24 below its column's foot.
    f32 x, y;
    chart->GetGraphColumnPos(2, x, y);
    EXPECT_FLOAT_EQ(x, 2 * (100.0f / 3) + 50.0f / 3);
    // Column 0's centre is half a column width, 50/3, and each label sits at y = -24.
    EXPECT_EQ(text(segments[0]), "7 10 " + std::to_string(50.0f / 3) + " -24.000000");
    // The skipped slot keeps an empty text, align 1 and the origin.
    EXPECT_EQ(text(segments[1]), " 1 0.000000 0.000000");
    EXPECT_EQ(text(segments[2]), "9 10 " + std::to_string(x) + " -24.000000");

    chart->RefreshValueFontAll(false);
    // The value labels step 50 / 2 = 25 in y. The middle value is 35 / 2 = 17.5, and it shows as
    // 17.
    EXPECT_EQ(text(values[0]), "0 36 -16.000000 0.000000");
    EXPECT_EQ(text(values[1]), "17 36 -16.000000 25.000000");
    EXPECT_EQ(text(values[2]), "35 36 -16.000000 50.000000");
    chart->RefreshValueFontAll(true);
    // When true is passed, the labels move to x = 100 + 16 = 116 on the right, and their alignment
    // changes from 36 to 33.
    EXPECT_EQ(text(values[1]), "17 33 116.000000 25.000000");

    // Leaving the manager drops the labels.
    chart->DetachFromManager();
    EXPECT_EQ(chart->SegmentLabelCount(), 0);
    EXPECT_EQ(chart->ValueLabelCount(), 0);
    // A count of 1 means only the test's vector still holds this label.
    EXPECT_EQ(values[0]->GetRefCount(), 1);
}

}  // namespace
