// 5,000 moving boxes (creature-sized, 12 x 24 units, up to 3 units a frame
// on each axis, bouncing inside a 512 x 256-tile area) whose overlapping
// pairs are found every frame: by the tiled collision grid (entry of every
// box, then Execute), by a naive all-pairs test, and by Box2D's dynamic AABB
// tree (the broad phase of b2World: every proxy moved, then the tree queried
// with each box, keeping the pairs whose boxes overlap). Each reports
// whether its last frame's pairs are those of the all-pairs test.
#include <benchmark/benchmark.h>

#include <box2d/box2d.h>

#include <cmath>
#include <random>
#include <vector>

#include "app/Kiln/cpp/collision/collision_organizer_tiled.h"

namespace {

using namespace kiln;

constexpr int kBoxes = 5000;
constexpr int kTilesX = 512, kTilesY = 256;
constexpr float kTile = 16.0f;
constexpr float kW = 12.0f, kH = 24.0f;

struct Mover {
    float x, y, vx, vy;
};

std::vector<Mover> StartMovers()
{
    std::mt19937 rng(54);
    std::uniform_real_distribution<float> px(20.0f, kTilesX * kTile - 20.0f), py(20.0f, kTilesY * kTile - 20.0f);
    std::uniform_real_distribution<float> v(-3.0f, 3.0f);
    std::vector<Mover> m(kBoxes);
    for (Mover& b : m) b = {px(rng), py(rng), v(rng), v(rng)};
    return m;
}

void Move(std::vector<Mover>& movers)
{
    for (Mover& b : movers) {
        b.x += b.vx;
        b.y += b.vy;
        if (b.x < 10.0f || b.x > kTilesX * kTile - 10.0f) b.vx = -b.vx;
        if (b.y < 15.0f || b.y > kTilesY * kTile - 15.0f) b.vy = -b.vy;
    }
}

// Touching counts, as in the grid's box test.
bool Overlap(const Mover& a, const Mover& b) { return std::fabs(a.x - b.x) <= kW && std::fabs(a.y - b.y) <= kH; }

i64 AllPairs(const std::vector<Mover>& m)
{
    i64 pairs = 0;
    for (size_t i = 0; i < m.size(); ++i)
        for (size_t j = i + 1; j < m.size(); ++j) pairs += Overlap(m[i], m[j]);
    return pairs;
}

void Report(benchmark::State& state, const std::vector<Mover>& movers, i64 lastPairs)
{
    state.counters["boxes"] = kBoxes;
    state.counters["pairs"] = double(lastPairs);
    state.counters["same as all-pairs"] = lastPairs == AllPairs(movers) ? 1 : 0;
}

void BM_CollisionGrid(benchmark::State& state)
{
    std::vector<Mover> movers = StartMovers();
    common::StrongHandle<CollisionTable> table(new CollisionTable(1));
    table->SetPushApart(0, 0);  // without a script thread the answer costs nothing
    common::StrongHandle<CollisionOrganizerTiled> grid(
        new CollisionOrganizerTiled(kTilesX, kTilesY, kTile, table.Get(), 2));
    std::vector<common::StrongHandle<GameObject>> games;
    std::vector<common::StrongHandle<CollisionObject>> objects;
    for (int i = 0; i < kBoxes; ++i) {
        games.emplace_back(new GameObject());
        games.back()->SetUniqueId(i + 2);
        games.back()->SetType(0);
        objects.emplace_back(new CollisionObject());
        objects.back()->SetGameObject(games.back().Get());
        objects.back()->SetAABB(kW, kH);
    }
    for (auto _ : state) {
        Move(movers);
        grid->ClearEntryMap();
        for (int i = 0; i < kBoxes; ++i) {
            objects[size_t(i)]->SetPos(movers[size_t(i)].x, movers[size_t(i)].y);
            grid->Entry(*objects[size_t(i)]);
        }
        grid->Execute(nullptr);
    }
    // Each pair is in both objects' collided lists.
    i64 listed = 0;
    for (const auto& o : objects) listed += i64(o->GetCollidedCount());
    Report(state, movers, listed / 2);
}
BENCHMARK(BM_CollisionGrid)->Unit(benchmark::kMicrosecond);

void BM_AllPairs(benchmark::State& state)
{
    std::vector<Mover> movers = StartMovers();
    i64 pairs = 0;
    for (auto _ : state) {
        Move(movers);
        pairs = AllPairs(movers);
        benchmark::DoNotOptimize(pairs);
    }
    Report(state, movers, pairs);
}
BENCHMARK(BM_AllPairs)->Unit(benchmark::kMicrosecond);

b2AABB BoxOf(const Mover& m)
{
    b2AABB box;
    box.lowerBound.Set(m.x - kW * 0.5f, m.y - kH * 0.5f);
    box.upperBound.Set(m.x + kW * 0.5f, m.y + kH * 0.5f);
    return box;
}

// Pairs found by querying the tree with each box.
struct PairQuery {
    const b2DynamicTree* tree = nullptr;
    const std::vector<Mover>* movers = nullptr;
    intptr_t self = 0;
    i64 pairs = 0;
    bool QueryCallback(int32 proxy)
    {
        const intptr_t other = reinterpret_cast<intptr_t>(tree->GetUserData(proxy));
        if (other > self && Overlap((*movers)[size_t(self)], (*movers)[size_t(other)])) ++pairs;
        return true;
    }
};

void BM_Box2DTree(benchmark::State& state)
{
    std::vector<Mover> movers = StartMovers();
    b2DynamicTree tree;
    std::vector<int32> proxies;
    for (size_t i = 0; i < movers.size(); ++i)
        proxies.push_back(tree.CreateProxy(BoxOf(movers[i]), reinterpret_cast<void*>(intptr_t(i))));
    PairQuery query;
    query.tree = &tree;
    query.movers = &movers;
    for (auto _ : state) {
        std::vector<Mover> before = movers;
        Move(movers);
        for (size_t i = 0; i < movers.size(); ++i)
            tree.MoveProxy(proxies[i], BoxOf(movers[i]), b2Vec2(movers[i].x - before[i].x, movers[i].y - before[i].y));
        query.pairs = 0;
        for (size_t i = 0; i < movers.size(); ++i) {
            query.self = intptr_t(i);
            tree.Query(&query, BoxOf(movers[i]));
        }
    }
    Report(state, movers, query.pairs);
}
BENCHMARK(BM_Box2DTree)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
