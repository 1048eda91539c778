// The whole world frame as the game's scripts run it: three things fall onto
// a floor, each an updater with a full body, a tile interactor and a
// collision box; every frame the script calls the updater manager's Update,
// then the collision grid's Execute, whose pair callback sees the two things
// that meet. After 120 frames the bodies stand where body_reference.py (the
// single-precision model of the body's step) puts them, and the callback has
// had the pair from the frame in which the reference's boxes first overlap,
// always with the ids in the order of the table's types. Scripts cannot reach
// the tile world, so the test gives the environment its floor.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "app/Kiln/cpp/physics/physics_body.h"
#include "app/main/script_setup.h"
#include "script/gmBind.h"
#include "script/gmMachine.h"
#include "script/gmStringObject.h"
#include "script/gmThread.h"
#include "tests/game/physics/tile_fixture.h"

namespace {

using namespace kiln;

struct Pos {
    f32 x = 0, y = 0;
};

// What the script reports back.
struct Record {
    physics_test::TileFixture floor;
    std::vector<std::pair<i32, i32>> pairs;  // (first, second) as the callback got them
    std::vector<i32> pairFrames;
    i32 frame = 0;
    std::map<std::string, Pos> ends;
    std::map<std::string, i32> ids;
};
Record* g_record = nullptr;

// T.UseFloor(environment): the environment solves against the test's floor.
int UseFloor(gmThread* thread)
{
    PhysicsEnvironment* env = StrongWrapper<PhysicsEnvironment>::FromVariable(thread->GetMachine(), *thread->Param(0));
    if (!env) return GM_EXCEPTION;
    env->SetTileWorld(g_record->floor.world.Get());
    return GM_OK;
}

// T.Frame(n): the frame the script is about to run.
int Frame(gmThread* thread)
{
    g_record->frame = thread->Param(0)->m_int;
    return GM_OK;
}

// T.Pair(first game object id, second game object id), from the callback.
int Pair(gmThread* thread)
{
    g_record->pairs.emplace_back(thread->Param(0)->m_int, thread->Param(1)->m_int);
    g_record->pairFrames.push_back(g_record->frame);
    return GM_OK;
}

// T.End(name, game object id, body): where the body ended.
int End(gmThread* thread)
{
    const gmStringObject* name = thread->Param(0)->GetStringObjectSafe();
    PhysicsBodyInterface* body = GetPhysicsBodyFromVariable(thread->GetMachine(), *thread->Param(2));
    if (!name || !body) return GM_EXCEPTION;
    g_record->ends[name->GetString()] = {body->GetPos().x, body->GetPos().y};
    g_record->ids[name->GetString()] = thread->Param(1)->m_int;
    return GM_OK;
}

// A: type 2, dropped from y 150. B: type 1, from y 110 sliding left at 4, so
// that it lands beside A and slides into it. C: type 2, far to the right. The
// callback is set for types (1, 2): however the grid meets A and B, it gets
// B's id first.
const char kScript[] = R"(
global env = K.NewPhysicsEnvironment();
T.UseFloor(env);
global types = K.NewCollisionTable(3);
global grid = K.NewCollisionOrganizerTiled(64, 64, 16.0, types, 2);
global things = K.NewGameObjectManager();
global manager = K.NewGameObjectUpdaterManager();
manager.SetCollisionOrganizer(grid);
manager.SetPhysicsEnvironment(env);
types.SetInteractionGmCallback(1, 2, function(gA, a, gB, b) { T.Pair(gA, gB); });

global Thing = function(type, x, y, vx) {
    local g = K.NewGameObject();
    things.AddObject(g);
    g.SetType(type);
    local body = K.NewPhysicsBody(env);
    body.SetPos(vector3(x, y, 0));
    body.SetVel(vector3(vx, 0, 0));
    local it = K.NewPhysicsTileInteractor(env);
    it.SetAABBSize(vector3(12, 24, 0));
    local co = K.NewCollisionObject();
    co.SetGameObject(g);
    co.SetAABB(vector3(12, 24, 0));
    local u = K.NewGameObjectUpdaterBasic();
    u.SetPhysicsBody(body);
    u.SetTileInteractor(it);
    u.SetCollisionObject(co);
    manager.RegisterUpdater(u);
    return table(g = g, body = body, u = u);
};
global a = Thing(2, 100, 150, 0);
global b = Thing(1, 170, 110, -4);
global c = Thing(2, 300, 200, 1.5);

local frame;
for (frame = 0; frame < 120; frame += 1) {
    T.Frame(frame);
    grid.ClearEntryMap();
    manager.Update();
    grid.Execute();
}
T.End("a", a.g.GetUniqueId(), a.body);
T.End("b", b.g.GetUniqueId(), b.body);
T.End("c", c.g.GetUniqueId(), c.body);
)";

f32 FromBits(const char* hex)
{
    const u32 b = u32(std::strtoul(hex, nullptr, 16));
    f32 f;
    std::memcpy(&f, &b, 4);
    return f;
}

// Scenario -> the reference's positions after each step.
std::map<std::string, std::vector<Pos>> Reference()
{
    std::map<std::string, std::vector<Pos>> out;
    FILE* p = popen("python3 " TEST_SOURCE_DIR "/tests/game/physics/body_reference.py", "r");
    if (!p) return out;
    char line[256];
    while (fgets(line, sizeof(line), p)) {
        char name[32], x[16], y[16];
        int k = 0;
        if (std::sscanf(line, "%31s %d %15s %15s", name, &k, x, y) == 4) out[name].push_back({FromBits(x), FromBits(y)});
    }
    pclose(p);
    return out;
}

TEST(WorldFrame, ThingsFallMeetAndEndWhereTheReferenceSays)
{
    auto ref = Reference();
    const std::vector<Pos>& ra = ref["world_a"];
    const std::vector<Pos>& rb = ref["world_b"];
    const std::vector<Pos>& rc = ref["world_c"];
    ASSERT_EQ(ra.size(), 120u);
    ASSERT_EQ(rb.size(), 120u);
    ASSERT_EQ(rc.size(), 120u);

    Record record;
    // A floor whose top face lies at y 64, as the reference's.
    std::vector<std::string> picture(8, std::string(14, '.'));
    picture.back() = std::string(14, '#');
    record.floor = physics_test::BuildTileFixture(picture);
    g_record = &record;
    {
        gmMachine machine;
        SetUpGameScripting(&machine);
        static const gmFunctionEntry kTest[] = {
            {"UseFloor", &UseFloor, nullptr}, {"Frame", &Frame, nullptr}, {"Pair", &Pair, nullptr}, {"End", &End, nullptr}};
        machine.AddFunctionTable(kTest, int(sizeof(kTest) / sizeof(kTest[0])), "T");
        EXPECT_EQ(machine.RunSource(kScript, nullptr, true, "world_frame.gm"), 0);
        bool restart = true;
        while (const char* line = machine.GetLog().NextLine(restart)) ADD_FAILURE() << "script log: " << line;
        ShutdownGameScripting(&machine);
    }
    g_record = nullptr;

    ASSERT_EQ(record.ends.size(), 3u);
    const std::pair<const char*, const std::vector<Pos>*> expected[] = {{"a", &ra}, {"b", &rb}, {"c", &rc}};
    for (const auto& [name, steps] : expected) {
        EXPECT_NEAR(record.ends[name].x, steps->back().x, 1e-4) << name;
        EXPECT_NEAR(record.ends[name].y, steps->back().y, 1e-4) << name;
    }
    // All three stand on the floor.
    for (const auto& [name, steps] : expected) EXPECT_NEAR(steps->back().y, 64.0f + 12.0f + 0.01f, 1e-4) << name;

    // The first frame in which the reference's 12 x 24 boxes of A and B
    // overlap, and from then on one pair a frame, B (type 1) first.
    int first = -1;
    for (int k = 0; k < 120 && first < 0; ++k)
        if (std::fabs(ra[k].x - rb[k].x) < 12.0f && std::fabs(ra[k].y - rb[k].y) < 24.0f) first = k;
    ASSERT_GT(first, 0);
    ASSERT_EQ(record.pairs.size(), size_t(120 - first));
    EXPECT_EQ(record.pairFrames.front(), first);
    for (size_t i = 0; i < record.pairs.size(); ++i) {
        EXPECT_EQ(record.pairs[i].first, record.ids["b"]) << i;
        EXPECT_EQ(record.pairs[i].second, record.ids["a"]) << i;
        EXPECT_EQ(record.pairFrames[i], first + int(i));
    }
}

}  // namespace
