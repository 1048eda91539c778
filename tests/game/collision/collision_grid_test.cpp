// The tiled collision grid: entry into the cells (clamping, ignored
// entries), the handles the cells hold, the ray walk against exact
// fractions, the push-apart against a single-precision reference, and the
// raycast filter of the queries through a tile world.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "app/Kiln/cpp/collision/collision_organizer_tiled.h"
#include "app/Kiln/cpp/physics/physics_body.h"
#include "engine/core/random.h"
#include "tests/game/physics/tile_fixture.h"

namespace {

using namespace kiln;

using Grid = CollisionOrganizerTiled;
using ObjectHandle = common::StrongHandle<CollisionObject>;

// Standard output of a command, line by line.
std::vector<std::string> RunLines(const std::string& command)
{
    std::vector<std::string> lines;
    FILE* p = popen(command.c_str(), "r");
    if (!p) return lines;
    char buffer[8192];
    std::string line;
    while (fgets(buffer, sizeof(buffer), p)) {
        line += buffer;
        if (!line.empty() && line.back() == '\n') {
            line.pop_back();
            lines.push_back(line);
            line.clear();
        }
    }
    pclose(p);
    return lines;
}

std::string Hex(f32 v)
{
    char text[64];
    std::snprintf(text, sizeof(text), " %a", f64(v));
    return text;
}

f32 FromBits(const std::string& hex)
{
    const u32 bits = u32(std::stoul(hex, nullptr, 16));
    f32 v;
    std::memcpy(&v, &bits, 4);
    return v;
}

struct Thing {
    common::StrongHandle<GameObject> game;
    ObjectHandle object;
};

Thing MakeThing(i32 id, f32 x, f32 y, f32 w, f32 h, u32 tags = 1)
{
    Thing t{common::StrongHandle<GameObject>(new GameObject()), ObjectHandle(new CollisionObject())};
    t.game->SetUniqueId(id);
    t.game->AddTags(tags);
    t.object->SetGameObject(t.game.Get());
    t.object->SetAABB(w, h);
    t.object->SetPos(x, y);
    return t;
}

// The cells of the entry map that list the object, as "x,y" in touched order.
std::string CellsOf(const Grid& grid, const CollisionObject& o)
{
    std::string out;
    const Grid::EntryMap& map = grid.GetEntryMap();
    for (i32 index : map.touched)
        for (const ObjectHandle& h : map.cells[size_t(index)].objects)
            if (h.Get() == &o) out += std::to_string(index % grid.GetWidth()) + "," + std::to_string(index / grid.GetWidth()) + " ";
    return out;
}

TEST(CollisionGrid, EntryClampsToTheGridAndKeepsObjectsUntilCleared)
{
    common::StrongHandle<Grid> grid(new Grid(4, 3, 16.0f, nullptr, 2));
    struct Case {
        const char* name;
        f32 x, y, w, h;
        const char* cells;
    };
    const Case cases[] = {
        {"inside one cell", 24, 24, 4, 4, "1,1 "},
        {"across four cells", 32, 16, 4, 4, "1,0 2,0 1,1 2,1 "},
        // Bounds between -1 and 0 tile truncate to column and row 0.
        {"just below the origin", 0, 0, 20, 20, "0,0 "},
        {"past the right and top edges", 60, 44, 20, 20, "3,2 "},
        {"covering everything", 30, 20, 1000, 1000, "0,0 1,0 2,0 3,0 0,1 1,1 2,1 3,1 0,2 1,2 2,2 3,2 "},
        {"wholly outside", -100, 20, 8, 8, ""},
    };
    for (const Case& c : cases) {
        Thing t = MakeThing(2, c.x, c.y, c.w, c.h);
        t.object->AddCollision(*t.object);
        ASSERT_TRUE(grid->ClearEntryMap());
        ASSERT_TRUE(grid->Entry(*t.object));
        EXPECT_EQ(CellsOf(*grid, *t.object), c.cells) << c.name;
        // The entry empties the collided list and places the shape, in or out.
        EXPECT_FALSE(t.object->HasCollided()) << c.name;
        EXPECT_EQ(t.object->GetBoundsMin().x, c.x - c.w * 0.5f) << c.name;
    }

    // The cells hold the object: dropped by script, it lives until cleared
    // (twice in a row leaves the map empty).
    Thing t = MakeThing(2, 24, 24, 40, 40);
    CollisionObject* raw = t.object.Get();
    grid->Entry(*raw);
    grid->Entry(*raw);
    EXPECT_EQ(raw->GetRefCount(), 1 + 2 * 9);
    t.object.Release();
    ASSERT_TRUE(grid->ClearEntryMap());
    ASSERT_TRUE(grid->ClearEntryMap());
    EXPECT_TRUE(grid->GetEntryMap().touched.empty());
    for (const Grid::Cell& cell : grid->GetEntryMap().cells) {
        EXPECT_TRUE(cell.objects.empty());
        EXPECT_EQ(cell.stamp, -1);
    }
}

TEST(CollisionGrid, ExecuteAnswersOnceAndSwapsTheMaps)
{
    common::StrongHandle<CollisionTable> table(new CollisionTable(2));
    table->SetPushApart(1, 1);
    common::StrongHandle<Grid> grid(new Grid(8, 8, 16.0f, table.Get(), 2));
    Thing a = MakeThing(2, 16, 16, 20, 20), b = MakeThing(3, 18, 18, 20, 20), c = MakeThing(4, 17, 17, 2, 2);
    for (Thing* t : {&a, &b, &c}) t->game->SetType(1);
    c.game->SetType(5);  // outside the table: no response, no index past it
    for (Thing* t : {&a, &b, &c}) grid->Entry(*t->object);
    const Grid::EntryMap* entered = &grid->GetEntryMap();
    ASSERT_TRUE(grid->Execute(nullptr));
    EXPECT_EQ(&grid->GetSearchMap(), entered);
    EXPECT_TRUE(a.object->HasCollisionWith(*b.object));
    EXPECT_TRUE(b.object->HasCollisionWith(*a.object));
    EXPECT_FALSE(c.object->HasCollided());
    // The next entry empties the collided list.
    grid->ClearEntryMap();
    grid->Entry(*a.object);
    EXPECT_FALSE(a.object->HasCollided());

    // After the table's Clear nothing answers; after the grid's Release
    // neither map holds an object and the table is gone.
    table->Clear();
    grid->Entry(*b.object);
    grid->Execute(nullptr);
    EXPECT_FALSE(b.object->HasCollided());
    ASSERT_TRUE(grid->Release());
    EXPECT_EQ(grid->GetTable(), nullptr);
    EXPECT_TRUE(grid->GetEntryMap().touched.empty());
    EXPECT_TRUE(grid->GetSearchMap().touched.empty());
    EXPECT_EQ(grid->FindByCircle({16, 16}, 100.0f, 1), 0);
}

// One object in every cell: FindByRay lists the cells the walk visited, in
// order (an object's game-object id is its cell index + 2).
TEST(CollisionGrid, RayWalkVisitsTheCellsOfTheExactReference)
{
    constexpr i32 kW = 24, kH = 20;
    constexpr f32 kTile = 16.0f;
    common::StrongHandle<Grid> grid(new Grid(kW, kH, kTile, nullptr, 2));
    std::vector<Thing> things;
    for (i32 y = 0; y < kH; ++y)
        for (i32 x = 0; x < kW; ++x) things.push_back(MakeThing(2 + x + kW * y, (f32(x) + 0.5f) * kTile, (f32(y) + 0.5f) * kTile, 2, 2));
    for (Thing& t : things) grid->Entry(*t.object);
    grid->Execute(nullptr);

    std::vector<std::array<f32, 4>> rays = {
        {37.3f, 41.9f, 301.7f, 250.2f},    // up and right
        {300.1f, 12.6f, 20.4f, 290.3f},    // up and left
        {200.7f, 300.2f, 180.3f, 3.9f},    // steep, down
        {5.5f, 100.1f, 380.5f, 120.7f},    // shallow
        {-80.3f, -50.2f, 500.6f, 400.9f},  // from outside the grid to outside it
        {100.2f, 100.7f, 100.2f, 100.7f},  // a point
        {70.2f, 33.3f, 70.2f, 250.1f},     // vertical
        {-5000.3f, 37.3f, 5000.7f, 90.1f}, // far past both edges
    };
    std::mt19937 rng(7);
    std::uniform_real_distribution<f32> coord(-40.0f, 420.0f);
    for (int i = 0; i < 24; ++i) rays.push_back({coord(rng), coord(rng), coord(rng), coord(rng)});

    std::string command = "python3 " TEST_SOURCE_DIR "/tests/game/collision/grid_ray_reference.py " +
                          std::to_string(kW) + " " + std::to_string(kH) + Hex(kTile);
    for (const auto& r : rays)
        for (f32 v : r) command += Hex(v);
    const std::vector<std::string> expected = RunLines(command);
    ASSERT_EQ(expected.size(), rays.size());
    for (size_t i = 0; i < rays.size(); ++i) {
        const auto& r = rays[i];
        const i32 n = grid->FindByRay({r[0], r[1]}, {r[2], r[3]}, 1);
        std::string got;
        for (i32 k = 0; k < n; ++k) {
            const i32 cell = grid->GetFound()[size_t(k)].object->GetGameObject()->GetUniqueId() - 2;
            got += (got.empty() ? "" : " ") + std::to_string(cell % kW) + "," + std::to_string(cell / kW);
        }
        EXPECT_EQ(got, expected[i]) << "ray " << i;
    }

    // Walks that end whatever their input.
    for (const auto& r : std::vector<std::array<f32, 4>>{
             {NAN, 5, 6, 7}, {1e30f, -1e30f, -1e30f, 1e30f}, {INFINITY, 3, 4, -INFINITY}, {3, 3, 3.000001f, 1e30f}}) {
        grid->FindByRay({r[0], r[1]}, {r[2], r[3]}, 1);
        i32 x, y, visits = 0;
        GridRayWalker walk({r[0], r[1]}, {r[2], r[3]});
        while (walk.Next(x, y) && visits < 100) ++visits;
        EXPECT_LE(visits, 1) << r[0] << " " << r[1] << " " << r[2] << " " << r[3];
    }
}

TEST(CollisionGrid, PushApartMatchesTheSinglePrecisionReference)
{
    common::StrongHandle<PhysicsEnvironment> env(new PhysicsEnvironment());
    struct Case {
        const char* name;
        i32 seed;
        f32 p[6], q[6];  // position, velocity, force
    };
    const Case cases[] = {
        {"apart", 12345, {100.3f, 40.7f, 1.25f, -0.5f, 0.1f, 0}, {97.1f, 44.2f, -0.75f, 2.0f, 0, -0.3f}},
        {"one place", -7, {50, 50, 3.0f, 0, 0, 0}, {50, 50, 0, -1.0f, 0, 0}},
        {"nearly one place", 99, {10, 10, 0.5f, 0.5f, 0, 0}, {10.0004f, 10, 0, 0, 0, 0}},
    };
    std::string command = "python3 " TEST_SOURCE_DIR "/tests/game/collision/push_apart_reference.py";
    for (const Case& c : cases) {
        command += " " + std::to_string(c.seed);
        for (f32 v : c.p) command += Hex(v);
        for (f32 v : c.q) command += Hex(v);
    }
    const std::vector<std::string> lines = RunLines(command);
    ASSERT_EQ(lines.size(), 2 * std::size(cases));
    for (size_t k = 0; k < std::size(cases); ++k) {
        const Case& c = cases[k];
        common::StrongHandle<PhysicsBody> p(new PhysicsBody(env.Get())), q(new PhysicsBody(env.Get()));
        for (auto [body, v] : {std::pair{p.Get(), c.p}, std::pair{q.Get(), c.q}}) {
            body->SetPos(v[0], v[1]);
            body->SetVel(v[2], v[3]);
            body->SetForce(v[4], v[5]);
        }
        SetNoiseRandomSeed(c.seed);
        PushBodiesApart(p.Get(), q.Get());
        for (int i = 0; i < 2; ++i) {
            const PhysicsBody& b = i == 0 ? *p : *q;
            std::istringstream in(lines[2 * k + size_t(i)]);
            std::string fx, fy, vx, vy;
            in >> fx >> fy >> vx >> vy;
            EXPECT_EQ(b.GetForce().x, FromBits(fx)) << c.name << " body " << i;
            EXPECT_EQ(b.GetForce().y, FromBits(fy)) << c.name << " body " << i;
            EXPECT_EQ(b.GetVel().x, FromBits(vx)) << c.name << " body " << i;
            EXPECT_EQ(b.GetVel().y, FromBits(vy)) << c.name << " body " << i;
        }
    }
    // A missing body is skipped: the other is damped and jittered only.
    common::StrongHandle<PhysicsBody> lone(new PhysicsBody(env.Get()));
    lone->SetVel(2, 0);
    PushBodiesApart(lone.Get(), nullptr);
    EXPECT_EQ(lone->GetVel().x, 2.0f + 2.0f * -0.015f);
    EXPECT_LE(std::abs(lone->GetForce().x), 0.005f + 1e-6f);
}

// Objects on both sides of a stone wall, seen from the left: the raycast
// variants keep only those the wall does not hide.
TEST(CollisionGrid, RaycastQueriesSkipObjectsBehindTiles)
{
    const physics_test::TileFixture f = physics_test::BuildTileFixture({
        "...#...",
        "...#...",
        "...#...",
    });
    const i32 w = f.world->GetWidth(), h = f.world->GetHeight();
    common::StrongHandle<Grid> grid(new Grid(w, h, 16.0f, nullptr, 2));
    const f32 y = physics_test::TileFixture::Y(1) + 16.0f;
    const f32 wallX = physics_test::TileFixture::X(3);
    const Vec2 eye{wallX - 50.0f, y};
    Thing near = MakeThing(2, wallX - 20.0f, y + 10.0f, 4, 4);
    Thing hidden = MakeThing(3, wallX + 50.0f, y, 4, 4);
    Thing closer = MakeThing(4, wallX + 40.0f, y, 4, 4);
    for (Thing* t : {&near, &hidden, &closer}) grid->Entry(*t->object);
    grid->Execute(nullptr);

    const auto ids = [&] {
        std::string out;
        for (const Grid::FoundObject& r : grid->GetFound()) out += std::to_string(r.object->GetGameObject()->GetUniqueId());
        return out;
    };
    EXPECT_EQ(grid->FindByCircle(eye, 120.0f, 1), 3);
    // Without a tile world nothing blocks.
    EXPECT_EQ(grid->FindByCircleWithRaycast(eye, 120.0f, 1, {}), 3);
    grid->SetTileWorld(f.world.Get());
    // The plain circle query sees through the wall; the raycast variant not.
    EXPECT_EQ(grid->FindByCircle(eye, 120.0f, 1), 3);
    EXPECT_EQ(grid->FindByCircleWithRaycast(eye, 120.0f, 1, {}), 1);
    EXPECT_EQ(ids(), "2");
    EXPECT_EQ(grid->FindNearestByCircle({wallX + 45.0f, y}, 120.0f, 1), 1);
    EXPECT_EQ(ids(), "4");
    EXPECT_EQ(grid->FindNearestByCircleWithRaycast(eye, 120.0f, 1, {}), 1);
    EXPECT_EQ(ids(), "2");
    EXPECT_EQ(grid->FindByFanWithRaycast(eye, 1.0f, 120.0f, 0.0f, 1.0f, 1, {}), 1);
    EXPECT_EQ(ids(), "2");
    // The nearest in the fan behind the wall is hidden; from past the wall
    // (minDist carries the ray's start beyond it) the closer one is seen.
    EXPECT_EQ(grid->FindNearestByFanWithRaycast(eye, 1.0f, 120.0f, 0.0f, 0.2f, 0.0f, 1, {}), 0);
    EXPECT_EQ(grid->FindNearestByFanWithRaycast(eye, 70.0f, 120.0f, 0.0f, 0.2f, 0.0f, 1, {}), 1);
    EXPECT_EQ(ids(), "4");
}

}  // namespace
