// The Collada script type: the vertex-array builders (formats, palette
// indices, chained outlines) and Collada.GetObjects with its two call forms.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "app/main/script_setup.h"
#include "lib/varrow_display/collada_bind.h"
#include "script/gmMachine.h"
#include "script/gmTableObject.h"
#include "tests/geometry/collada_support.h"

namespace {

using plexa2d::NBufferedVertexArray;
using plexa2d::SilhouetteEdge;

// The default scale, which leaves positions unchanged.
const f32 kUnit[4] = {1, 1, 1, 1};

// Copies the first N floats of a vertex, reading the array's raw storage as f32.
template <size_t N>
std::vector<f32> Floats(const NBufferedVertexArray& a, i32 vertex) {
    std::vector<f32> out(N);
    std::memcpy(out.data(), a.Vertex(vertex), N * sizeof(f32));
    return out;
}

// Both endpoints carry w = 1. Red is the colour's first channel, which the builders turn into a
// palette index.
SilhouetteEdge Edge(f32 x0, f32 y0, f32 x1, f32 y1, f32 red = 1.0f) {
    return {{x0, y0, 0, 1}, {x1, y1, 0, 1}, {red, 0, 0, 1}};
}

// Start point (x, y) and texture z of every chained edge.
struct Chained {
    f32 x, y, zFirst, zSecond;
    bool operator==(const Chained& o) const {
        return x == o.x && y == o.y && zFirst == o.zFirst && zSecond == o.zSecond;
    }
};
// Builds a silhouette array with both flags true and reads it back two vertices per edge. Along
// the way it checks the format, layout 1, the palette index and the midpoint, and it collects each
// edge's start point and the texture z of both vertices.
std::vector<Chained> Chains(const std::vector<SilhouetteEdge>& edges, const f32 scale[4] = kUnit) {
    auto a = plexa2d::BuildSilhouetteVertexArray(nullptr, 1, edges, true, true, scale);
    EXPECT_TRUE(a);
    if (!a) return {};
    EXPECT_EQ(a->format, NBufferedVertexArray::kPosition4fTexcoord4f);
    EXPECT_EQ(a->layoutMode, 1);
    std::vector<Chained> out;
    for (i32 i = 0; i < a->count; i += 2) {
        const std::vector<f32> v = Floats<8>(*a, i), w = Floats<8>(*a, i + 1);
        EXPECT_EQ(v[3], 25.0f);  // the palette index of red 1
        // Both vertices carry the edge's midpoint.
        EXPECT_FLOAT_EQ(v[4], (v[0] + w[0]) / 2);
        EXPECT_FLOAT_EQ(v[5], (v[1] + w[1]) / 2);
        EXPECT_EQ(w[4], v[4]);
        // Edge k of a chain carries z -k on its first vertex and k + 1 on its second, as the
        // expected tables show.
        out.push_back({v[0], v[1], v[6], w[6]});
    }
    return out;
}

// A closed square, its edges in any order and orientation, is one chain from
// the upper edge's leftmost point, going on around the outline.
TEST(ColladaBuilders, ClosedOutlineBecomesOneChainFromItsUpperLeftPoint) {
    const std::vector<SilhouetteEdge> orders[] = {
        {Edge(0, 0, 1, 0), Edge(1, 0, 1, 1), Edge(1, 1, 0, 1), Edge(0, 1, 0, 0)},
        {Edge(0, 0, 0, 1), Edge(1, 1, 1, 0), Edge(0, 1, 1, 1), Edge(1, 0, 0, 0)},
        {Edge(1, 0, 1, 1), Edge(0, 0, 1, 0), Edge(0, 1, 0, 0), Edge(1, 1, 0, 1)},
    };
    // The start points run (0,1), (1,1), (1,0), (0,0): around the square from its upper-left
    // corner, whatever the input order or edge direction.
    const std::vector<Chained> expected = {{0, 1, 0, 1}, {1, 1, -1, 2}, {1, 0, -2, 3}, {0, 0, -3, 4}};
    for (const auto& edges : orders) EXPECT_EQ(Chains(edges), expected);

    // Scaled: the points and midpoints follow x and y.
    const f32 scale[4] = {2, 3, 1, 1};
    const std::vector<Chained> scaled = Chains(orders[1], scale);
    ASSERT_EQ(scaled.size(), 4u);
    // The start point (0, 1) scales to (0 * 2, 1 * 3) = (0, 3), while z is unchanged.
    EXPECT_EQ(scaled[0], (Chained{0, 3, 0, 1}));
}

// Two outlines give two chains, the one with the highest edge first.
TEST(ColladaBuilders, SeparateOutlinesChainOneAfterTheOther) {
    // The left square spans y 2..3 and the right one y 0..1. The left square holds the edge at y
    // 3, so it chains first, and the z count continues into the second chain at -4 and 5.
    const std::vector<SilhouetteEdge> edges = {
        Edge(5, 0, 6, 0), Edge(0, 2, 1, 2), Edge(6, 1, 5, 1), Edge(1, 3, 0, 3), Edge(5, 1, 5, 0), Edge(1, 2, 1, 3),
        Edge(6, 0, 6, 1), Edge(0, 3, 0, 2)};
    const std::vector<Chained> expected = {{0, 3, 0, 1}, {1, 3, -1, 2}, {1, 2, -2, 3}, {0, 2, -3, 4},
                                           {5, 1, -4, 5}, {6, 1, -5, 6}, {6, 0, -6, 7}, {5, 0, -7, 8}};
    EXPECT_EQ(Chains(edges), expected);
}

// The four mesh formats, by texture and palette; z is never scaled.
TEST(ColladaBuilders, MeshFormatsFollowTextureAndPalette) {
    // Vertex i sits at (i, 1, 5). With scale (2, 2, 3), vertex 2 becomes (4, 2, 5), so z keeps its
    // value.
    plexa2d::ColladaTriangle t{};
    for (int i = 0; i < 3; ++i) {
        t.v[i].position = {f32(i), 1, 5, 1};
        t.v[i].texcoord = {0.25f, 0.75f, 0, 0};
        t.v[i].color = {0.5f, 1.5f, -1, 1};
    }
    const std::vector<plexa2d::ColladaTriangle> triangles = {t};
    const f32 scale[4] = {2, 2, 3, 1};
    struct Case {
        bool textured, palettized, ignoreTexture;
        i32 format;
    };
    // The format is 28 when textured and palettized, 36 when textured only, 2 when palettized only
    // and 20 for neither. ignoreTexture drops to the untextured format with the same palette
    // choice.
    for (const Case& c : {Case{true, true, false, 28}, Case{true, false, false, 36}, Case{false, true, false, 2},
                          Case{false, false, false, 20}, Case{true, true, true, 2}, Case{true, false, true, 20}}) {
        auto a = plexa2d::BuildMeshVertexArray(nullptr, 1, triangles, c.textured, c.palettized, scale, c.ignoreTexture);
        ASSERT_TRUE(a);
        EXPECT_EQ(a->format, c.format);
        EXPECT_EQ(a->layoutMode, 3);
        EXPECT_EQ(a->usage, 1);
        ASSERT_EQ(a->count, 3);
        const std::vector<f32> p = Floats<3>(*a, 2);
        EXPECT_EQ(p, (std::vector<f32>{4, 2, 5})) << c.format;
        if (c.format == 20) {
            // Format 20 stores colour as four bytes after the three position floats. 0.5 becomes
            // 127, 1.5 is held at 255 and -1 at 0.
            const u8* colour = a->Vertex(2) + 12;
            EXPECT_EQ(std::vector<u8>(colour, colour + 4), (std::vector<u8>{127, 255, 0, 255}));
        } else {
            // The fourth float is the palette index when palettized; otherwise it is the
            // position's w of 1.
            EXPECT_EQ(Floats<4>(*a, 0)[3], c.palettized ? 12.0f : 1.0f);  // p(0.5) = 12
        }
    }
    // An empty input builds no array, for meshes and for silhouettes alike.
    EXPECT_FALSE(plexa2d::BuildMeshVertexArray(nullptr, 1, {}, false, false, scale, false));
    EXPECT_FALSE(plexa2d::BuildSilhouetteVertexArray(nullptr, 1, {}, true, true, scale));
    EXPECT_EQ(plexa2d::PaletteIndex(1.0f), 25.0f);
    EXPECT_EQ(plexa2d::PaletteIndex(0.0f), 0.0f);
}

// Scripting is set up fresh for each test, and every run gets the fixture path and a new VRAM
// manager as globals.
class ColladaObjects : public ::testing::Test {
protected:
    void SetUp() override { SetUpGameScripting(&m_machine); }
    void TearDown() override { ShutdownGameScripting(&m_machine); }

    // Runs the statements; what they left in the global "out" as text.
    std::string Run(const std::string& statements) {
        // Resets out first, so a run that fails to compile cannot return the previous run's value.
        m_machine.GetGlobals()->SetByName(&m_machine, "out", gmVariable());
        const std::string source = "global path = `" + collada_test::Fixture("objects.dae") +
                                   "`; global vram = K.NewVramManager(); global out = null;\n" + statements;
        EXPECT_EQ(m_machine.RunSource(source.c_str()), 0) << statements;
        // The log is cleared because the refusal test expects script errors.
        m_machine.GetLog().Clear();
        const gmVariable out = m_machine.GetGlobals()->GetByName(&m_machine, "out");
        // Any value that is neither string nor null shows as "?".
        return out.IsString() ? out.m_string->GetString() : out.IsNull() ? "null" : "?";
    }

    collada_test::ConsoleLines m_console;
    gmMachine m_machine;
};

// Three objects come back in the importer's order, with version 3. Scale (2, 2, 1) doubles x and y
// of positions and of x_axis, and the locator has no vertex array or silhouette.
TEST_F(ColladaObjects, NodeTablesInTheImportersOrder) {
    EXPECT_EQ(Run("local n = Collada.GetObjects(path, 1, vram, 0, vector3(2, 2, 1));"
                  "out = \"\" + g_COLLADA_IMPORTER_VERSION + \" \" + n.Size();"
                  "local i; for (i = 0; i < n.Size(); i += 1) {"
                  "  local t = n[i]; out += \"|\" + t.name + \" \" + t.type + \" \" + t.ver + \" \" + t.pos + \" \""
                  "    + t.x_axis + \" \" + t.z_axis;"
                  "  if (t.type == \"MESH\") { out += \" \" + t.vertex_array.FormatSize() + \" \""
                  "    + t.vertex_array.GetBoundingBox() + \" \" + t.silhouette.Size(); }"
                  "}"),
              "3 3|placed MESH 3 <2.000000,2.000000,5.000000> <2.000000,0.000000,0.000000> "
              "<0.000000,0.000000,1.000000> 16 vector4( 0,0,2,2 ) 6"
              "|textured MESH 3 <0.000000,0.000000,0.000000> <2.000000,0.000000,0.000000> "
              "<0.000000,0.000000,1.000000> 40 vector4( 0,0,4,4 ) 6"
              "|locator LOCATOR 3 <-2.000000,4.000000,3.000000> <2.000000,0.000000,0.000000> "
              "<0.000000,0.000000,1.000000>");
}

// Compared with the first test, flags 11 give both meshes 16-byte vertices and a 32-byte
// silhouette vertex. In the options table, scale (1, 3, 1) moves the placed mesh from (1, 1, 5) to
// (1, 3, 5).
TEST_F(ColladaObjects, FlagsAndTheOptionsTable) {
    // Flags 11: untextured arrays, chained outlines for a palettized model.
    EXPECT_EQ(Run("local n = Collada.GetObjects(path, 1, vram, 1, null, 11);"
                  "out = \"\" + n[0].vertex_array.FormatSize() + \" \" + n[1].vertex_array.FormatSize() + \" \""
                  "  + n[0].silhouette.FormatSize();"),
              "16 16 32");
    // The options table: palettized with a texture, and a scale.
    EXPECT_EQ(Run("local n = Collada.GetObjects(path, table(vram = vram, palettized = 1, scale = vector3(1, 3, 1)));"
                  "out = \"\" + n[1].vertex_array.FormatSize() + \" \" + n[0].pos;"),
              "32 <1.000000,3.000000,5.000000>");
    // An unreadable file gives nothing.
    EXPECT_EQ(Run("out = Collada.GetObjects(`/raw/nowhere.dae`, table(vram = vram));"), "null");
}

// Without a manager, or with options that are no table, nothing is built.
TEST_F(ColladaObjects, CallsWithoutAManagerAreRefused) {
    // That out stays "before" shows that execution stops at the call, so the assignment after it
    // never runs.
    for (const char* call : {"Collada.GetObjects(path, null)", "Collada.GetObjects(path, table(palettized = 1))",
                             "Collada.GetObjects(path, 5)", "Collada.GetObjects(path, 1, null, 0, null, 0)",
                             "Collada.GetObjects(path, 1, 7, 0, null, 0)", "Collada.GetObjects(5, table(vram = vram))"}) {
        EXPECT_EQ(Run(std::string("out = \"before\"; ") + call + "; out = \"after\";"), "before") << call;
    }
}

}  // namespace
