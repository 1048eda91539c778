// The Collada importer on public models (Debian's assimp-testmodels) and on
// the fixtures of collada_fixtures.py (python3-collada): what loads, the exact
// console lines of what does not, the scene's post-order and world matrices
// against numpy, the sphere against python3-collada, and the triangle lists
// and silhouettes of mesh nodes.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "lib/varrow_display/number_stream.h"
#include "tests/geometry/collada_support.h"

namespace {

using namespace plexa2d;
using collada_test::AssimpModel;
using collada_test::ConsoleLines;
using collada_test::Fixture;
using Lines = std::vector<std::string>;

// Searches the nodes in list order and returns the first whose name matches, or null when none
// does; with duplicate names the later ones are never found.
const ColladaNode* NodeNamed(const ColladaImporter& importer, const std::string& name) {
    for (const auto& n : importer.nodes)
        if (n->name == name) return n.Get();
    return nullptr;
}

// The tolerance is absolute, not relative, so the default 1e-6 is close to exact for the small
// values these tests compare.
void ExpectV4(const math::v4& v, f32 x, f32 y, f32 z, f32 w, f32 tolerance = 1e-6f) {
    EXPECT_NEAR(v.x, x, tolerance);
    EXPECT_NEAR(v.y, y, tolerance);
    EXPECT_NEAR(v.z, z, tolerance);
    EXPECT_NEAR(v.w, w, tolerance);
}

// A path as the importer names it, whether LoadFile must return true, and every console line in
// order with its trailing newline; an empty list means the load must print nothing.
struct LoadCase {
    std::string path;
    bool loads;
    Lines lines;
};

// The console is made before the importer: its constructor creates the engine when none exists and
// installs the sink, so every line the load prints is caught. The lines are compared exactly, so
// an extra, missing or reordered line fails even when the result is right.
void CheckLoad(const LoadCase& c) {
    ConsoleLines console;
    ColladaImporter importer;
    EXPECT_EQ(importer.LoadFile(c.path.c_str(), 0), c.loads) << c.path;
    EXPECT_EQ(console.lines, c.lines) << c.path;
}

// Each failing model is named with the line it stops at; a missing file and the UTF-16 file print
// the same line, so only the path tells them apart.
TEST(ColladaImporter, PublicModels) {
    REQUIRE_ASSIMP_MODELS();
    const LoadCase cases[] = {
        {AssimpModel("sphere_triangulate.dae"), true, {}},
        {AssimpModel("lights.dae"), true, {}},
        {AssimpModel("cameras.dae"), true, {}},
        {AssimpModel("duck.dae"), false, {"(blinn3-fx) Can not find profile_COMMON.technique.lambert.diffuse!\n"}},
        {AssimpModel("box_nested_animation.dae"), false,
         {"invalid type!\n", "GetNode(subnode) error: Armature!\n", "GetNode error!\n"}},
        {AssimpModel("anims_with_full_rotations_between_keys.DAE"), false,
         {"Can not understand (Box001Mesh).vertices.input.semantic: TEXCOORD\n"}},
        {AssimpModel("cube_UTF16LE.dae"), false, {"Can not load the file.\n"}},
        {AssimpModel("no_such_file.dae"), false, {"Can not load the file.\n"}},
    };
    // Each case gets its own console and importer, so no lines or maps carry over from one case to
    // the next.
    for (const LoadCase& c : cases) CheckLoad(c);
}

TEST(ColladaImporter, SphereIsOneGreyMeshAsPythonColladaReadsIt) {
    REQUIRE_ASSIMP_MODELS();
    ConsoleLines console;
    ColladaImporter importer;
    // The sphere must load cleanly as one node with one group, whose material binding resolves to
    // the same material the id '#lambert1' finds.
    ASSERT_TRUE(importer.LoadFile(AssimpModel("sphere_triangulate.dae").c_str(), 0));
    ASSERT_EQ(importer.nodes.size(), 1u);
    const ColladaNode& node = *importer.nodes[0];
    EXPECT_EQ(node.name, "pSphere1");
    ASSERT_TRUE(node.mesh.Get());
    const ColladaGeometry& geometry = *node.mesh->geometry;
    ASSERT_EQ(geometry.groups.size(), 1u);
    const PrimitivesGroup& group = *geometry.groups[0];
    EXPECT_EQ(group.flags, 15u);
    ASSERT_EQ(group.triangles.size(), 760u);
    const ColladaMaterial* material = importer.FindMaterial(node.mesh->materialBindings.at(group.material));
    ASSERT_TRUE(material);
    EXPECT_EQ(importer.FindMaterial("#lambert1"), material);
    ExpectV4(material->effect->diffuse, 0.5f, 0.5f, 0.5f, 1.0f);

    // The reference starts with a heading line, then has one line per triangle with eight numbers
    // for each of its three vertices: position, normal and texcoord. The comparison is exact float
    // equality, and the unused w of the position and z of the texcoord must be zero.
    std::ifstream in(std::string(TEST_SOURCE_DIR) + "/tests/geometry/data/collada/sphere_reference.txt");
    std::string line;
    std::getline(in, line);  // the heading
    size_t t = 0, mismatches = 0;
    // The loop ends at the end of the reference or after the group's 760 triangles, whichever
    // comes first; checking t afterwards catches a reference that is too short.
    for (; std::getline(in, line) && t < group.triangles.size(); ++t) {
        std::istringstream words(line);
        for (const ColladaVertex& v : group.triangles[t].v) {
            f32 p[3], n[3], uv[2];
            words >> p[0] >> p[1] >> p[2] >> n[0] >> n[1] >> n[2] >> uv[0] >> uv[1];
            const bool same = v.position.x == p[0] && v.position.y == p[1] && v.position.z == p[2] &&
                              v.position.w == 0.0f && v.normal.x == n[0] && v.normal.y == n[1] &&
                              v.normal.z == n[2] && v.texcoord.x == uv[0] && v.texcoord.y == uv[1] &&
                              v.texcoord.z == 0.0f;
            // Every mismatch is counted, but only the first four name their triangle, so a
            // wholesale mismatch does not flood the output.
            if (!same && ++mismatches < 5) ADD_FAILURE() << "triangle " << t;
        }
    }
    EXPECT_EQ(t, 760u);
    EXPECT_EQ(mismatches, 0u);

    std::vector<ColladaTriangle> triangles;
    // The format starts as plain and must come back as texcoords, so the call has to set it rather
    // than leave it unchanged.
    ColladaImporter::EFormatFlags format = ColladaImporter::kFormatPlain;
    ASSERT_TRUE(importer.GetSimpleTriangleList(node, triangles, format, ColladaImporter::Args()));
    EXPECT_EQ(format, ColladaImporter::kFormatTexcoords);
    EXPECT_EQ(triangles.size(), 760u);
    // The list's vertex colour is the material's diffuse grey, which is not stored in the group's
    // vertices.
    ExpectV4(triangles[0].v[1].color, 0.5f, 0.5f, 0.5f, 1.0f);
    // Layered from the top down, and every triangle kept once: the flattened
    // z of vertex 0 orders the source triangles as the layers order the list.
    std::vector<std::pair<f32, f32>> source, layered;  // (flattened z, x of vertex 0)
    // Each source triangle's key is the lowest z of its three vertices, paired with vertex 0's x
    // to tell it apart. Sorting by descending key with stable_sort keeps file order among equal
    // keys, so the importer's list must break ties the same way for the x values to match index by
    // index.
    for (const ColladaTriangle& t : group.triangles)
        source.emplace_back(std::min({t.v[0].position.z, t.v[1].position.z, t.v[2].position.z}), t.v[0].position.x);
    std::stable_sort(source.begin(), source.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    // Only x is compared with the source, because the layered list replaces z with layer depths;
    // those depths must never rise down the list.
    for (size_t i = 0; i < triangles.size(); ++i) {
        EXPECT_EQ(triangles[i].v[0].position.x, source[i].second) << i;
        if (i > 0) {
            EXPECT_LE(triangles[i].v[0].position.z, triangles[i - 1].v[0].position.z) << i;
        }
    }
    // The lowest layer sits at depth zero, as in the layers case below.
    EXPECT_EQ(triangles.back().v[0].position.z, 0.0f);
    // A clean load prints no console lines at all.
    EXPECT_TRUE(console.lines.empty());
}

TEST(ColladaImporter, LocatorsAndCamerasCarryTheirMatrices) {
    REQUIRE_ASSIMP_MODELS();
    ConsoleLines console;
    ColladaImporter lights;
    ASSERT_TRUE(lights.LoadFile(AssimpModel("lights.dae").c_str(), 0));
    ASSERT_EQ(lights.nodes.size(), 5u);
    // Lights are kept as plain nodes, with neither mesh nor spline.
    for (const auto& n : lights.nodes) EXPECT_TRUE(!n->mesh.Get() && !n->spline.Get()) << n->name;
    const ColladaNode* sun = NodeNamed(lights, "Sun");
    ASSERT_TRUE(sun);
    // The matrix is stored column-major, so the translation sits in m[12] to m[14]; exact equality
    // requires the file's digits to parse to exactly these floats.
    EXPECT_EQ(sun->matrix.m[12], 7.076701f);
    EXPECT_EQ(sun->matrix.m[13], -5.572294f);
    EXPECT_EQ(sun->matrix.m[14], 5.147222f);

    ColladaImporter cameras;
    ASSERT_TRUE(cameras.LoadFile(AssimpModel("cameras.dae").c_str(), 0));
    const ColladaNode* camera = NodeNamed(cameras, "Camera_003");
    ASSERT_TRUE(camera);
    // Row-major text into column-major storage: row 0 is 3.09086e-8 -1 1.58933e-8 0.
    const f32 expected[16] = {3.09086e-8f, -3.09086e-8f, -1, 0, -1, 1.58933e-8f, -3.09086e-8f, 0,
                              1.58933e-8f, 1, -3.09086e-8f, 0, 0, 5, 0, 1};
    for (int i = 0; i < 16; ++i) EXPECT_EQ(camera->matrix.m[i], expected[i]) << i;
}

// The reference lists the nodes in the order the importer must give them, each with its 16 matrix
// values. The tolerance is relative with a floor of one: an expected 250 allows 0.0025, while an
// expected 0.01 allows 1e-5.
TEST(ColladaImporter, NestedNodesInPostOrderWithWorldMatrices) {
    ConsoleLines console;
    ColladaImporter importer;
    ASSERT_TRUE(importer.LoadFile(Fixture("nested.dae").c_str(), 0));
    std::ifstream in(std::string(TEST_SOURCE_DIR) + "/tests/geometry/data/collada/nested_reference.txt");
    std::string line;
    std::getline(in, line);
    size_t i = 0;
    for (; std::getline(in, line); ++i) {
        std::istringstream words(line);
        std::string name;
        words >> name;
        // Asserting here stops the test before a reference longer than the node list would index
        // past its end.
        ASSERT_LT(i, importer.nodes.size());
        EXPECT_EQ(importer.nodes[i]->name, name);
        for (int k = 0; k < 16; ++k) {
            double expected;
            words >> expected;
            EXPECT_NEAR(importer.nodes[i]->matrix.m[k], expected, 1e-5 * std::max(1.0, std::fabs(expected)))
                << name << " " << k;
        }
    }
    // Both counts are checked, so neither the reference nor the importer can have nodes the other
    // lacks.
    EXPECT_EQ(i, 6u);
    EXPECT_EQ(importer.nodes.size(), 6u);
}

// A load can succeed and still print a line, as texture_diffuse does. A failure deep in a source
// prints a chain of lines from the innermost element outward, as the float_array case shows.
TEST(ColladaImporter, EdgeCasesPrintTheirLines) {
    const LoadCase cases[] = {
        {Fixture("p_plain.dae"), true, {}},
        {Fixture("p_trailing_blank.dae"), false, {"(p) Error before last value\n", "(tri) p element is wrong!\n"}},
        {Fixture("phong.dae"), false, {"(red-fx) Can not find profile_COMMON.technique.lambert.diffuse!\n"}},
        {Fixture("texture_diffuse.dae"), true, {"(diffuse.color) not found!\n"}},
        {Fixture("texcoord_no_normals.dae"), true, {}},
        {Fixture("stride3_ignored.dae"), true, {}},
        {Fixture("short_index_list.dae"), false, {"(tri) pos_offset source_index_list owerflow:6 0 6\n"}},
        {Fixture("float_array_count_large.dae"), false,
         {"(float_array) Error before last value: 9 of 12\n", "(source.(null)) Can not read float_array.values\n",
          "Can not read source: tri-pos!\n"}},
        {Fixture("float_array_count_small.dae"), false, {"(tri) positions_list owerflow:2 2\n"}},
        {Fixture("texcoord_stride2.dae"), true, {}},
        {Fixture("invalid_sid.dae"), false, {"invalid type!\n", "GetNode error!\n"}},
        {Fixture("url_not_found.dae"), false, {"Geometry not found:node #nothing\n", "GetNode error!\n"}},
    };
    for (const LoadCase& c : cases) CheckLoad(c);
}

TEST(ColladaImporter, SmallDocuments) {
    // One console serves every case, so its lines are cleared before each load.
    ConsoleLines console;
    const std::string dir = ::testing::TempDir();
    struct Case {
        const char* text;
        bool loads;
        Lines lines;
    };
    const Case cases[] = {
        {"<foo/>", false, {"Can not find library_visual_scenes.visual_scene!\n"}},
        {"<COLLADA><library_visual_scenes><visual_scene/></library_visual_scenes></COLLADA>", false,
         {"Can not find any node!\n"}},
        // CR LF and lone CR are line breaks; the text ends at its first NUL.
        {"<COLLADA>\r\n<library_visual_scenes>\r<visual_scene><node id='a' name='A'><translate sid='translate'>1\r2\r\n3"
         "</translate></node></visual_scene></library_visual_scenes></COLLADA>\0garbage<",
         true, {}},
        // A file in another encoding it names loads.
        {"<?xml version='1.0' encoding='ISO-8859-1'?><COLLADA><asset><contributor><author>Jos\xE9</author>"
         "</contributor></asset><library_visual_scenes><visual_scene><node id='a' name='A'><translate sid='translate'>"
         "1 2 3</translate></node></visual_scene></library_visual_scenes></COLLADA>\0garbage<",
         true, {}},
        {"", false, {"Can not load the file.\n"}},
        {"<COLLADA><library_visual_scenes><visual_scene><node name='x'/></visual_scene></library_visual_scenes></COLLADA>",
         false, {"Can not read node id!\n", "GetNode error!\n"}},
        {"<COLLADA><library_geometries><geometry id='g'><spline closed='0'><control_vertices/><extra><technique>"
         "<degree>3</degree></technique></extra></spline></geometry></library_geometries></COLLADA>",
         false, {"Can not find (g).control_vertices POSITION!\n"}},
        {"<COLLADA><library_geometries><geometry id='g'><spline closed='yes'/></geometry></library_geometries></COLLADA>",
         false, {"(g.yes) Can not read float\n"}},
    };
    int k = 0;
    for (const Case& c : cases) {
        const std::string path = dir + "collada_small_" + std::to_string(k++) + ".dae";
        {
            std::ofstream out(path, std::ios::binary);
            // For a case that must load, ten more bytes are written than strlen counts: the
            // literal's embedded NUL, the nine bytes of "garbage<" and its final NUL. This checks
            // that parsing stops at the first NUL. The empty case writes zero bytes.
            out.write(c.text, std::streamsize(std::strlen(c.text) + (c.loads ? 10 : 0)));
        }
        console.lines.clear();
        ColladaImporter importer;
        EXPECT_EQ(importer.LoadFile(("/raw/" + path).c_str(), 0), c.loads) << c.text;
        EXPECT_EQ(console.lines, c.lines) << c.text;
        if (c.loads) {
            // Both loading texts hold one node translated by 1, 2, 3, so m[14] is 3 only when the
            // CR and CR LF breaks are read as whitespace between the numbers.
            ASSERT_EQ(importer.nodes.size(), 1u);
            EXPECT_EQ(importer.nodes[0]->matrix.m[14], 3.0f);
        }
        std::remove(path.c_str());
    }
}

TEST(ColladaImporter, SourcesAndGroupsKeepWhatTheFileGives) {
    ConsoleLines console;
    ColladaImporter importer;
    ASSERT_TRUE(importer.LoadFile(Fixture("texcoord_stride2.dae").c_str(), 0));
    const ColladaGeometry* g = importer.FindGeometry("#tri");
    ASSERT_TRUE(g);
    // Stride 3: (x, y, z, 0); stride 2: (s, t, 0, 0).
    ExpectV4(g->sources.at("#tri-pos")[1], 1, 0, 0, 0);
    ExpectV4(g->sources.at("#tri-uv")[2], 0, 1, 0, 0);
    // The geometry's positions pointer aims at the entry in its sources map, not at a copy.
    EXPECT_EQ(g->positions, &g->sources.at("#tri-pos"));
    EXPECT_EQ(g->groups[0]->flags, 15u);
    ExpectV4(g->groups[0]->triangles[0].v[2].texcoord, 0, 1, 0, 0);

    // The same importer loads again; flags 7 rather than the 15 above shows that '#tri' now finds
    // the second file's geometry.
    ASSERT_TRUE(importer.LoadFile(Fixture("texcoord_no_normals.dae").c_str(), 0));
    const PrimitivesGroup& group = *importer.FindGeometry("#tri")->groups[0];
    EXPECT_EQ(group.flags, 7u);
    for (const ColladaVertex& v : group.triangles[0].v) ExpectV4(v.normal, 0, 0, 0, 0);
    ExpectV4(group.triangles[0].v[1].texcoord, 1, 0, 0, 0);
    // Baking the matrix in keeps a missing normal at zero.
    std::vector<ColladaTriangle> list;
    ColladaImporter::EFormatFlags format;
    ColladaImporter::Args args;
    // Freezing bakes the node's matrix into the vertices; a zero normal must stay zero rather than
    // be turned into some other vector.
    args.freeze = true;
    ASSERT_TRUE(importer.GetSimpleTriangleList(*importer.nodes[0], list, format, args));
    for (const ColladaVertex& v : list[0].v) ExpectV4(v.normal, 0, 0, 0, 0);

    ASSERT_TRUE(importer.LoadFile(Fixture("texture_diffuse.dae").c_str(), 0));
    ExpectV4(importer.FindEffect("#red-fx")->diffuse, 1, 1, 1, 1);
    ASSERT_TRUE(importer.LoadFile(Fixture("stride3_ignored.dae").c_str(), 0));
    ExpectV4(importer.FindGeometry("#tri")->groups[0]->triangles[0].v[2].position, 0, 1, 0, 0);
}

// A node handle taken from the first load keeps its mesh and triangles after a second load and
// after the importer is destroyed. The effect from the first file can still be found after the
// second load.
TEST(ColladaImporter, HandlesOutliveTheImporterAndMapsOutliveALoad) {
    REQUIRE_ASSIMP_MODELS();
    ConsoleLines console;
    StrongHandle<ColladaNode> node;
    {
        ColladaImporter importer;
        ASSERT_TRUE(importer.LoadFile(AssimpModel("sphere_triangulate.dae").c_str(), 0));
        node = importer.nodes[0];
        ASSERT_TRUE(importer.LoadFile(AssimpModel("lights.dae").c_str(), 0));
        EXPECT_EQ(importer.nodes.size(), 5u);
        EXPECT_TRUE(importer.FindEffect("#lambert1-fx"));  // kept from the first file
    }
    EXPECT_EQ(node->mesh->geometry->groups[0]->triangles.size(), 760u);
}

// --- triangle lists and silhouettes ----------------------------------------------------------

class TriangleCases : public ::testing::Test {
protected:
    // Every case starts with triangles.dae in a fresh importer. The console member is declared
    // before the importer, so it is built first, with the engine and sink in place, and is
    // destroyed after it.
    void SetUp() override { ASSERT_TRUE(importer.LoadFile(Fixture("triangles.dae").c_str(), 0)); }

    // A missing node or a failed conversion fails the test without stopping it, and returns
    // whatever the list holds.
    std::vector<ColladaTriangle> List(const char* name, ColladaImporter::Args args) {
        std::vector<ColladaTriangle> list;
        ColladaImporter::EFormatFlags format;
        const ColladaNode* node = NodeNamed(importer, name);
        EXPECT_TRUE(node && importer.GetSimpleTriangleList(*node, list, format, args)) << name;
        return list;
    }
    std::vector<SilhouetteEdge> Outline(const char* name) {
        // make2d is turned off so the edges keep the file's own z values.
        ColladaImporter::Args flat;
        flat.make2d = false;
        std::vector<SilhouetteEdge> edges;
        EXPECT_TRUE(ColladaImporter::GetSilhouette(List(name, flat), edges));
        return edges;
    }

    ConsoleLines console;
    ColladaImporter importer;
};

// Both ends of an edge share one z and have w 1; the colour's green is zero and its alpha one, so
// only red and blue vary between triangles.
void ExpectEdge(const SilhouetteEdge& e, f32 x0, f32 y0, f32 x1, f32 y1, f32 z, f32 red, f32 blue) {
    ExpectV4(e.start, x0, y0, z, 1);
    ExpectV4(e.end, x1, y1, z, 1);
    ExpectV4(e.color, red, 0, blue, 1);
}

TEST_F(TriangleCases, OneTriangleGivesItsEdgesByIndex) {
    const std::vector<SilhouetteEdge> edges = Outline("one");
    ASSERT_EQ(edges.size(), 3u);
    // The edges come out as the vertex pairs (0,1), (0,2) and (1,2).
    ExpectEdge(edges[0], 0, 0, 1, 0, 0, 1, 0);
    ExpectEdge(edges[1], 0, 0, 0, 1, 0, 1, 0);
    ExpectEdge(edges[2], 1, 0, 0, 1, 0, 1, 0);
}

TEST_F(TriangleCases, SharedEdgesAndColourBoundaries) {
    // Two triangles of one colour lose their common edge, which leaves four. shared2 keeps its
    // shared edge because its two triangles differ in colour and z.
    EXPECT_EQ(Outline("shared").size(), 4u);
    const std::vector<SilhouetteEdge> edges = Outline("shared2");
    ASSERT_EQ(edges.size(), 5u);
    ExpectEdge(edges[0], 0, 0, 1, 0, 0, 1, 0);
    ExpectEdge(edges[1], 0, 0, 0, 1, 0, 1, 0);
    // The shared edge takes the colour of the higher triangle, and the edges
    // are sorted by z.
    ExpectEdge(edges[2], 1, 0, 0, 1, 1, 0, 1);
    ExpectEdge(edges[3], 1, 0, 1, 1, 1, 0, 1);
    ExpectEdge(edges[4], 0, 1, 1, 1, 1, 0, 1);
}

// The test name gives the welding distance. One fixture's points fall within it and weld down to
// an outline of four edges; the other's do not, leaving all six edges of the two triangles.
TEST_F(TriangleCases, PointsWeldWithin001) {
    EXPECT_EQ(Outline("weld005").size(), 4u);
    EXPECT_EQ(Outline("weld02").size(), 6u);
}

TEST_F(TriangleCases, Make2dLayersFromTheLowestZ) {
    ColladaImporter::Args args;
    // The depths go by the layer's place counted from the bottom, times z_step: with three layers
    // the top one gets (3 - 1) * 0.5 = 1.
    args.z_step = 0.5f;
    std::vector<ColladaTriangle> list = List("layers", args);
    ASSERT_EQ(list.size(), 3u);
    // Without back_to_front: highest flattened z first, ending at depth 0.
    const f32 expectedX[3] = {4, 0, 2}, expectedDepth[3] = {1.0f, 0.5f, 0.0f};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(list[size_t(i)].v[0].position.x, expectedX[i]);
        for (const ColladaVertex& v : list[size_t(i)].v) EXPECT_EQ(v.position.z, expectedDepth[i]);
    }
    // back_to_front reverses only the order; each triangle keeps the depth it had.
    args.back_to_front = true;
    list = List("layers", args);
    const f32 backX[3] = {2, 0, 4}, backDepth[3] = {0.0f, 0.5f, 1.0f};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(list[size_t(i)].v[0].position.x, backX[i]);
        EXPECT_EQ(list[size_t(i)].v[2].position.z, backDepth[i]);
    }
}

TEST_F(TriangleCases, FreezeBakesRotationAndScaleButNotTranslation) {
    ColladaImporter::Args args;
    args.make2d = false;
    args.freeze = true;
    std::vector<ColladaTriangle> moved = List("freeze_translate", args);
    ExpectV4(moved[0].v[1].position, 2, 2, 3, 0);
    ExpectV4(moved[0].v[1].normal, 0, 0, 1, 0);
    std::vector<ColladaTriangle> scaled = List("freeze_scale", args);
    ExpectV4(scaled[0].v[1].position, 4, 4, 6, 0);
    // The scaled normal is again unit length, since 0.6 squared plus 0.8 squared is 1, so normals
    // are renormalised after the scale is baked in.
    ExpectV4(scaled[0].v[1].normal, 0.6f, 0.8f, 0, 0);
    ExpectV4(scaled[0].v[0].normal, 0, 0, 1, 0);
}

TEST_F(TriangleCases, UnboundMaterialsFail) {
    // NodeNamed gives a const pointer; the cast lets the test change the importer's own node in
    // place.
    ColladaNode* node = const_cast<ColladaNode*>(NodeNamed(importer, "one"));
    std::vector<ColladaTriangle> list;
    ColladaImporter::EFormatFlags format;
    node->mesh->materialBindings["mat"] = "#missing";
    EXPECT_FALSE(importer.GetSimpleTriangleList(*node, list, format, ColladaImporter::Args()));
    node->mesh->materialBindings.clear();
    EXPECT_FALSE(importer.GetSimpleTriangleList(*node, list, format, ColladaImporter::Args()));
    // A binding to an unknown material and a missing binding fail with different lines, printed in
    // that order.
    EXPECT_EQ(console.lines, (Lines{"Can not find material:#missing from: mat\n", "Can not find bind for material:mat\n"}));
    // Lines carry the module path and the reporting operation's signature.
    EXPECT_NE(console.lastPiece.find("lib/varrow_display/ColladaImporter("), std::string::npos);
    EXPECT_NE(console.lastPiece.find("plexa2d::ColladaImporter::GetSimpleTriangleList("), std::string::npos);
}

// --- numbers --------------------------------------------------------------------------

// Every extraction of a text gives what operator>> of a stream in the
// classic locale gives: the values, where each fails, and when the end is
// noticed.
template <class T>
void CompareWithStreams(const std::string& text) {
    std::istringstream stream(text);
    // The stream is given the classic locale, so '.' is the decimal point whatever the global
    // locale is.
    stream.imbue(std::locale::classic());
    NumberStream numbers(text.data(), text.data() + text.size());
    for (int k = 0; k < 64; ++k) {
        T expected{}, actual{};
        stream >> expected;
        const bool ok = numbers.Extract(actual);
        ASSERT_EQ(ok, !stream.fail()) << "'" << text << "' value " << k;
        // End-of-input must be noticed on the same value: in "1 2 3" the stream sets eof while
        // reading 3, because it looks past the last digit, but in "1 2 3 " it does not until the
        // next read.
        ASSERT_EQ(numbers.Eof(), stream.eof()) << "'" << text << "' value " << k;
        // After a failed read the stream stays failed, so the comparison ends at the first
        // failure.
        if (!ok) return;
        // memcmp compares bit patterns, so values that compare equal as floats but differ in their
        // bits, such as 0 and -0, still count as different.
        ASSERT_EQ(std::memcmp(&actual, &expected, sizeof(T)), 0) << "'" << text << "' value " << k;
    }
}

TEST(NumberStream, ReadsAsFormattedExtraction) {
    const char* texts[] = {
        "1 2 3", "1 2 3 ", " -4\n+5\t6", "1.5 -0.25e2 3e-2", ".5 5. 1e", "1e+ 2", "-", "+", "--1", "0x1A",
        "00012 000 0.000", "1e40 -1e40 1e-40 1e-50", "2147483647 2147483648", "-2147483648 -2147483649",
        "99999999999999999999", "1.5.5", "3e5e5", "inf nan", "1,5", "12abc", "0", "e5", ".e5", "0e", "7E-3",
    };
    for (const char* t : texts) {
        CompareWithStreams<f32>(t);
        CompareWithStreams<i32>(t);
    }
    // Random texts over the characters that matter.
    const char alphabet[] = "0123456789+-.eE \n\tx";
    // A fixed seed makes the 20000 random texts the same on every run.
    u32 seed = 78;
    for (int i = 0; i < 20000; ++i) {
        std::string text;
        seed = seed * 1664525u + 1013904223u;
        // The top four bits give a length from 1 to 16.
        const int length = int(seed >> 28) + 1;
        for (int k = 0; k < length; ++k) {
            seed = seed * 1664525u + 1013904223u;
            // sizeof minus one leaves out the literal's NUL, so only the 19 listed characters are
            // drawn.
            text += alphabet[(seed >> 16) % (sizeof(alphabet) - 1)];
        }
        CompareWithStreams<f32>(text);
        CompareWithStreams<i32>(text);
    }
}

}  // namespace
