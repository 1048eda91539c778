// Native memory of objects scripts drop: a loop that makes a large native
// object a round and keeps only the latest stays within about twice what one
// object costs, because the collector counts the memory behind the wrappers.
// Measured as gmrun's peak resident size (a child process each), against a
// run that makes one object and a run that makes none. Objects that grow as
// they are used are read on the ledger itself, in this process.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <ostream>
#include <string>

#include "app/Kiln/cpp/animation/frame_animation_data_bank.h"
#include "app/Kiln/cpp/collision/collision_organizer_tiled.h"
#include "app/Kiln/cpp/tiles/tile_indices.h"
#include "app/Kiln/cpp/tiles/tile_object_ids.h"
#include "app/Kiln/cpp/tiles/tile_path_query.h"
#include "app/Kiln/cpp/tiles/tile_world_physical.h"
#include "engine/common/native_memory.h"
#include "lib/varrow_misc/binary_streamer.h"
#include "lib/varrow_misc/loc_db.h"
#include "lib/varrow_misc/maths/spline.h"
#include "lib/varrow_misc/polygon.h"
#include "lib/varrow_misc/polygon_triangulator.h"
#include "lib/varrow_misc/wstring.h"
#include "tests/common/gm_cases.h"
#include "tests/common/scratch.h"
#include "tests/gfx/gfx_test_util.h"

namespace {

namespace fs = std::filesystem;

struct Kind {
    const char* name;
    const char* make;            // an expression that makes an object (or a few) of about 32-128 MiB
    const char* tool = nullptr;  // the tool that makes its file, or null
    const char* setup = "";      // script every run of the kind begins with
};

// Every kind's memory goes back when its object goes: mapped grids, device
// textures and targets, vertex staging and device buffers, byte buffers and
// decoded sounds (the last through the resource system, which parks unused
// sounds until it is told to let them go), and the memory of objects sized
// by what scripts ask for: particle pools, streamer blocks, the path queries
// a world holds, wide texts, collision grids and tables, primitive shapes and
// tile lists.
const Kind kKinds[] = {
    {"tile world", "K.NewTileWorldPhysical(1400, 1400, i + 1)"},
    {"texture", "K.NewTexture(null, \"Textures/big\" + i + \".tga\")", "convert"},
    {"raw buffer", "K.NewRawBuffer(64 * 1024 * 1024)"},
    {"offscreen target", "K.NewOffscreen(4096, 4096, 0, vram)"},
    {"offscreen target with depth", "K.NewOffscreen(4096, 4096, 1, vram)"},
    {"vertex array", "K.NewNBufferedVertexArray(1, \"POSITION_4F\", 4 * 1024 * 1024, vram)"},
    {"sound data", "K.NewSoundData(\"Sounds/big\" + i)", "sox"},
    {"particle emitters", "{a = K.NewParticleEmitterBasic(65536), b = K.NewParticleEmitterBasic(65536)}"},
    // The block grows as it is written.
    {"memory streamer", "Streamer()", nullptr,
     "global chunk = K.NewRawBuffer(4 * 1024 * 1024);\n"
     "global Streamer = function() {\n"
     "  local s = K.NewBinaryStreamerMemory(); local k;\n"
     "  for (k = 0; k < 16; k += 1) { s.PushRawBuffer(chunk); }\n"
     "  return s;\n"
     "};\n"},
    // Each search goes over the whole world, walled in, for a goal in the wall.
    {"tile world with path queries", "WorldWithQueries(i)", nullptr,
     "global WorldWithQueries = function(seed) {\n"
     "  local w = K.NewTileWorldPhysical(64, 64, seed + 1); local j;\n"
     "  for (j = 0; j < 64; j += 1) {\n"
     "    w.SolveTilePathQuery(w.MakeTilePathQuery(vector3(64, 64, 0), vector3(0, 0, 0), g_TILE_ATTRCOMBI_COLLISION), 100000);\n"
     "  }\n"
     "  return w;\n"
     "};\n"},
    {"wide strings", "{a = K.NewWString(text), b = K.NewWString(text)}", nullptr,
     "global text = FilledString(16 * 1024 * 1024, \"w\");\n"},
    {"collision grid", "K.NewCollisionOrganizerTiled(1024, 1024, 16.0, null, 2)"},
    {"collision tables", "{a = K.NewCollisionTable(1024), b = K.NewCollisionTable(1024)}"},
    {"primitive sprites", "Circles()", nullptr,
     "global info = K.NewBufferedVertexInfo();\n"
     "global Circles = function() {\n"
     "  local shapes = {}; local k;\n"
     "  for (k = 0; k < 8; k += 1) { shapes[k] = K.NewPrimitiveSprite(info, null); shapes[k].GenerateCircle(10.0, 65536, 0); }\n"
     "  return shapes;\n"
     "};\n"},
    {"tile list", "span.MakeGroundIndices()", nullptr,
     "global span = K.NewTileIndices(); span.PushBack(vector3(0, 0, 0)); span.PushBack(vector3(4194303, 0, 0));\n"},
};

void PrintTo(const Kind& kind, std::ostream* out) { *out << kind.name; }

constexpr int kRounds = 12;

long PeakMiB(const fs::path& dir, const std::string& script) {
    const fs::path path = dir / "case.gm";
    std::ofstream(path) << script;
    const gmcases::RunResult run = gmcases::RunGmrunIn(dir, dir, path, {"--game"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "done\n") << run.err;
    return run.peakKiB / 1024;
}

// Makes the file a kind loads, with the tool it names, under a name for
// every round (the same name would give the same object back).
void MakeFiles(const fs::path& dir, const Kind& kind) {
    if (std::string(kind.tool) == "convert") {
        const fs::path textures = dir / "data-win32/Textures";
        fs::create_directories(textures);
        const std::string command =
            "convert -size 3584x3584 xc:'#336699' -alpha on '" + (textures / "big.tga").string() + "'";
        ASSERT_EQ(std::system(command.c_str()), 0);
        for (int i = 0; i < kRounds; ++i)
            fs::create_symlink("big.tga", textures / ("big" + std::to_string(i) + ".tga"));
    } else {
        // 190 s of 16-bit stereo at 44.1 kHz: 32 MiB of samples.
        const fs::path sounds = dir / "data-win32/Sounds";
        fs::create_directories(sounds);
        const std::string command =
            "sox -n -r 44100 -c 2 -b 16 '" + (sounds / "big.wav").string() + "' synth 190 sine 440";
        ASSERT_EQ(std::system(command.c_str()), 0);
        for (int i = 0; i < kRounds; ++i)
            fs::create_symlink("big.wav", sounds / ("big" + std::to_string(i) + ".wav"));
    }
}

class NativeMemory : public ::testing::TestWithParam<Kind> {};

TEST_P(NativeMemory, DroppedObjectsStayWithinTwiceTheLiveSize) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer holds freed memory back, so the peak says nothing of the collector";
#endif
    const Kind& kind = GetParam();
    if (kind.tool && !gfxtest::HaveTool(kind.tool)) GTEST_SKIP() << kind.tool << " makes the file it loads";
    const fs::path dir = testscratch::MakeFolder("native_memory_");
    if (kind.tool) MakeFiles(dir, kind);
    const std::string prelude = std::string("global vram = K.NewVramManager(); local i = 0;\n") + kind.setup;
    const long none = PeakMiB(dir, prelude + "print(\"done\");\n");
    const long one = PeakMiB(dir, prelude + "global keep = " + kind.make + "; print(\"done\");\n");
    const long rounds = PeakMiB(dir, prelude + "global keep = null;\nfor (i = 0; i < " + std::to_string(kRounds) +
                                         "; i += 1) { keep = " + kind.make + "; }\nprint(\"done\");\n");
    const long live = one - none;
    // Making the next object while the last is still held is twice the live
    // size by itself; the collector may let a little more (its native slack,
    // 32 MiB) build up before it steps in.
    EXPECT_LE(rounds - none, 2 * live + live / 2 + 48)
        << "none " << none << " MiB, one object " << one << " MiB, " << kRounds << " rounds " << rounds << " MiB";
    // The object is large enough to tell: without the collector counting it,
    // the rounds would hold several of them.
    EXPECT_GE(live, 24) << "one object " << one << " MiB, none " << none << " MiB";
    fs::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Kinds, NativeMemory, ::testing::ValuesIn(kKinds),
                         [](const ::testing::TestParamInfo<Kind>& info) {
                             std::string name = info.param.name;
                             for (char& c : name)
                                 if (c == ' ') c = '_';
                             return name;
                         });

// Objects that grow as they are used charge what they grow by, and the
// ledger is back where it was once they are gone.
struct Readings {
    i64 before = 0, after = 0;
    void Before() { before = common::NativeMemory::Held(); }
    void After() { after = common::NativeMemory::Held(); }
};

struct Growth {
    const char* name;
    u64 atLeast;             // what the growth adds at least, bytes
    void (*run)(Readings&);  // makes the object, reads, grows it, reads again
};

const Growth kGrowths[] = {
    {"memory streamer written", 256 * 4096,
     [](Readings& r) {
         common::StrongHandle<varrow_misc::BinaryStreamerMemory> s(new varrow_misc::BinaryStreamerMemory());
         const std::vector<u8> chunk(4096, 7);
         r.Before();
         for (int i = 0; i < 256; ++i) s->Write(chunk.data(), u32(chunk.size()));
         r.After();
     }},
    {"wide string appended", 100000 * sizeof(char16_t),
     [](Readings& r) {
         common::StrongHandle<varrow_misc::GM_WString> w(new varrow_misc::GM_WString());
         r.Before();
         for (int i = 0; i < 100000; ++i) w->Append(u'x');
         r.After();
     }},
    // The whole walled-in world is searched for a goal in the wall.
    {"path query solved", 120 * 120 * sizeof(kiln::TilePathNode),
     [](Readings& r) {
         common::StrongHandle<kiln::TileWorldPhysical> world(kiln::TileWorldPhysical::Create(64, 64, 1));
         const i32 slot = world->MakeTilePathQuery(64, 64, 0, 0, kiln::kTileAttrCollision);
         r.Before();
         world->SolveTilePathQuery(slot, 1 << 20);
         r.After();
     }},
    {"world tile objects spawned", 64 * 64 * sizeof(kiln::TileObjectInfo),
     [](Readings& r) {
         common::StrongHandle<kiln::TileWorldPhysical> world(kiln::TileWorldPhysical::Create(64, 64, 1));
         r.Before();
         for (i32 y = 1; y <= 64; ++y)
             for (i32 x = 1; x <= 64; ++x) world->SpawnTileObject(2 * x, 2 * y, kiln::kTileTypeStone);
         r.After();
     }},
    {"collision cells entered", 64 * 64 * (sizeof(void*) + sizeof(i32)),
     [](Readings& r) {
         common::StrongHandle<kiln::CollisionOrganizerTiled> grid(
             new kiln::CollisionOrganizerTiled(64, 64, 16.0f, nullptr, 1));
         common::StrongHandle<kiln::CollisionObject> object(new kiln::CollisionObject());
         object->SetAABB(2048.0f, 2048.0f);
         object->SetPos(512.0f, 512.0f);
         r.Before();
         grid->Entry(*object);
         grid->ClearEntryMap();
         r.After();
     }},
    {"tile list pushed", 100000 * sizeof(kiln::TilePoint),
     [](Readings& r) {
         common::StrongHandle<kiln::TileIndices> list(new kiln::TileIndices());
         r.Before();
         for (i32 i = 0; i < 100000; ++i) list->PushBack(i, -i);
         r.After();
     }},
    {"tile-object ids pushed", 100000 * sizeof(u32),
     [](Readings& r) {
         common::StrongHandle<kiln::TileObjectIds> ids(new kiln::TileObjectIds());
         r.Before();
         for (u32 i = 0; i < 100000; ++i) ids->PushBack(i);
         r.After();
     }},
    {"polygon vertices added", 100000 * sizeof(varrow_misc::PolygonVertex),
     [](Readings& r) {
         common::StrongHandle<varrow_misc::Polygon2d> polygon(new varrow_misc::Polygon2d());
         r.Before();
         for (int i = 0; i < 100000; ++i) polygon->AddVertex(f32(i), f32(i % 7));
         r.After();
     }},
    // A 100 x 100 square cut along a lattice of 1: 20,000 triangles over
    // 10,201 corners.
    {"polygon triangulated", 20000 * sizeof(varrow_misc::PolygonTriangulator::Triangle) +
                                 10201 * sizeof(varrow_misc::PolygonVertex),
     [](Readings& r) {
         common::StrongHandle<varrow_misc::PolygonTriangulator> t(new varrow_misc::PolygonTriangulator());
         common::StrongHandle<varrow_misc::Polygon2d> square(new varrow_misc::Polygon2d());
         square->AddVertex(0.0f, 0.0f);
         square->AddVertex(100.0f, 0.0f);
         square->AddVertex(100.0f, 100.0f);
         square->AddVertex(0.0f, 100.0f);
         t->splitLatticeSize = 1.0f;
         r.Before();
         t->GenerateVertices(*square);
         r.After();
     }},
    {"spline nodes added", 20000 * sizeof(varrow_misc::LinearSplineNode),
     [](Readings& r) {
         common::StrongHandle<varrow_misc::LinearSpline> spline(new varrow_misc::LinearSpline());
         r.Before();
         for (int i = 0; i < 20000; ++i) spline->AddNode(math::v4{f32(i), 0.0f, 0.0f, 0.0f});
         r.After();
     }},
    {"localisation texts added", 20000 * 64,
     [](Readings& r) {
         common::StrongHandle<varrow_misc::Loc_DB> table(new varrow_misc::Loc_DB());
         r.Before();
         for (int i = 0; i < 20000; ++i) table->Add(1, "key" + std::to_string(i), u"a text of some length");
         r.After();
     }},
    {"animation frames made", 65536 * sizeof(u16),
     [](Readings& r) {
         common::StrongHandle<kiln::FrameAnimationDataBank> bank(new kiln::FrameAnimationDataBank());
         r.Before();
         bank->MakeData("0-65535:1", 0, 0);
         r.After();
     }},
};

void PrintTo(const Growth& growth, std::ostream* out) { *out << growth.name; }

class NativeGrowth : public ::testing::TestWithParam<Growth> {};

TEST_P(NativeGrowth, IsChargedAndGivenBack) {
    const Growth& growth = GetParam();
    const i64 start = common::NativeMemory::Held();
    Readings r;
    growth.run(r);
    EXPECT_GE(r.after - r.before, i64(growth.atLeast));
    EXPECT_EQ(common::NativeMemory::Held(), start);
}

INSTANTIATE_TEST_SUITE_P(Objects, NativeGrowth, ::testing::ValuesIn(kGrowths),
                         [](const ::testing::TestParamInfo<Growth>& info) {
                             std::string name = info.param.name;
                             for (char& c : name)
                                 if (c == ' ' || c == '-') c = '_';
                             return name;
                         });

}  // namespace
