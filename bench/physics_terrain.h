// The terrain the physics and collision benchmarks share: a tile world of
// 512 x 256 physical tiles (254 x 126 logical cells inside the wall margin)
// with rolling ground, floating platforms and pools of water, the same
// solids as static Box2D edges (one metre = one physical tile, 16 units),
// and starting places for boxes in the open air above the ground.
#pragma once
#include <box2d/box2d.h>

#include <algorithm>
#include <cmath>

#include <vector>

#include "app/Kiln/cpp/tiles/tile_world_physical.h"

namespace physics_bench {

constexpr int kCellsX = 254, kCellsY = 126;  // logical cells inside the margin
constexpr int kGridX = kCellsX + 2, kGridY = kCellsY + 2;
constexpr float kUnitsPerMetre = 16.0f;

struct Lcg {
    uint32_t state;
    uint32_t Next()
    {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    }
    float Unit() { return float(Next() % 65536) / 65536.0f; }
};

struct Terrain {
    // Solid logical cells over the whole grid (margin included), row 0 at the bottom.
    std::vector<uint8_t> solid = std::vector<uint8_t>(size_t(kGridX) * kGridY, 0);
    std::vector<int> ground;  // first free cell row above the ground, per grid column
    bool Solid(int x, int y) const
    {
        return x < 0 || y < 0 || x >= kGridX || y >= kGridY || solid[size_t(x) + size_t(y) * kGridX] != 0;
    }
};

inline Terrain MakeTerrain()
{
    Terrain t;
    Lcg lcg{12345};
    t.ground.assign(kGridX, 1);
    float h = 20;
    for (int x = 0; x < kGridX; ++x) {
        h += (lcg.Unit() - 0.5f) * 3.0f;
        h = std::clamp(h, 6.0f, 50.0f);
        t.ground[size_t(x)] = int(h);
    }
    for (int x = 0; x < kGridX; ++x)
        for (int y = 0; y < kGridY; ++y) {
            const bool margin = x == 0 || y == 0 || x == kGridX - 1 || y == kGridY - 1;
            if (margin || y < t.ground[size_t(x)]) t.solid[size_t(x) + size_t(y) * kGridX] = 1;
        }
    // Floating platforms.
    for (int i = 0; i < 120; ++i) {
        const int x0 = 1 + int(lcg.Next() % (kGridX - 12)), w = 3 + int(lcg.Next() % 6);
        const int y = t.ground[size_t(x0)] + 4 + int(lcg.Next() % 40);
        if (y >= kGridY - 2) continue;
        for (int x = x0; x < x0 + w; ++x) t.solid[size_t(x) + size_t(y) * kGridX] = 1;
    }
    return t;
}

// The tile world of the terrain; water fills the cells up to two rows above
// the ground in every column whose index modulo 32 is below 8.
inline common::StrongHandle<kiln::TileWorldPhysical> BuildTileWorld(const Terrain& t)
{
    common::StrongHandle<kiln::TileWorldPhysical> w(kiln::TileWorldPhysical::Create(kCellsX, kCellsY, 1));
    for (int y = 1; y < kGridY - 1; ++y)
        for (int x = 1; x < kGridX - 1; ++x) {
            if (t.Solid(x, y))
                w->SpawnTileObject(2 * x, 2 * y, kiln::kTileTypeStone);
            else if (x % 32 < 8 && y < t.ground[size_t(x)] + 2)
                for (int k = 0; k < 4; ++k) w->SetWaterFull(2 * x + k % 2, 2 * y + k / 2);
        }
    return w;
}

// The faces between solid and free cells as two-sided edges of one static
// body, each run of faces along a row or column merged into one edge.
inline void AddGroundEdges(const Terrain& t, b2World& world)
{
    b2BodyDef def;
    b2Body* ground = world.CreateBody(&def);
    const float cell = 2.0f;  // metres per logical cell
    auto edge = [&](float x0, float y0, float x1, float y1) {
        b2EdgeShape shape;
        shape.SetTwoSided(b2Vec2(x0, y0), b2Vec2(x1, y1));
        b2FixtureDef fd;
        fd.shape = &shape;
        fd.friction = 0.0f;
        fd.filter.categoryBits = 1;
        ground->CreateFixture(&fd);
    };
    // Horizontal faces at the bottom of each row y.
    for (int y = 1; y < kGridY; ++y)
        for (int x = 0; x < kGridX;) {
            const bool face = t.Solid(x, y - 1) != t.Solid(x, y);
            if (!face) {
                ++x;
                continue;
            }
            const bool up = t.Solid(x, y - 1);
            int end = x;
            while (end < kGridX && t.Solid(end, y - 1) != t.Solid(end, y) && t.Solid(end, y - 1) == up) ++end;
            edge(float(x) * cell, float(y) * cell, float(end) * cell, float(y) * cell);
            x = end;
        }
    // Vertical faces at the left of each column x.
    for (int x = 1; x < kGridX; ++x)
        for (int y = 0; y < kGridY;) {
            const bool face = t.Solid(x - 1, y) != t.Solid(x, y);
            if (!face) {
                ++y;
                continue;
            }
            const bool left = t.Solid(x - 1, y);
            int end = y;
            while (end < kGridY && t.Solid(x - 1, end) != t.Solid(x, end) && t.Solid(x - 1, end) == left) ++end;
            edge(float(x) * cell, float(y) * cell, float(x) * cell, float(end) * cell);
            y = end;
        }
}

// n starting points (world units) in free cells above the ground, spread
// over the width.
inline std::vector<kiln::Float4> StartPoints(const Terrain& t, int n, uint32_t seed)
{
    Lcg lcg{seed};
    std::vector<kiln::Float4> points;
    while (int(points.size()) < n) {
        const int x = 2 + int(lcg.Next() % (kGridX - 4));
        const int y = t.ground[size_t(x)] + 1 + int(lcg.Next() % 30);
        if (y >= kGridY - 2 || t.Solid(x, y) || t.Solid(x, y + 1)) continue;
        points.push_back({float(x) * 32.0f + 16.0f, float(y) * 32.0f + 16.0f, 0, 0});
    }
    return points;
}

// Walking boxes of w x h units in Box2D over the terrain's edges, starting
// at the given points (their bottom middle), every other one walking left;
// boxes collide with the ground only.
struct Box2DWalkers {
    std::vector<b2Body*> bodies;
    std::vector<float> walk;  // metres a second, turned round when blocked

    Box2DWalkers(b2World& world, const std::vector<kiln::Float4>& starts, float w, float h, float unitsPerFrame,
                 float friction, float damping)
    {
        b2PolygonShape shape;
        shape.SetAsBox(w * 0.5f / kUnitsPerMetre, h * 0.5f / kUnitsPerMetre);
        for (const kiln::Float4& p : starts) {
            b2BodyDef def;
            def.type = b2_dynamicBody;
            def.fixedRotation = true;
            def.linearDamping = damping;
            def.position.Set(p.x / kUnitsPerMetre, (p.y + h * 0.5f) / kUnitsPerMetre);
            b2Body* body = world.CreateBody(&def);
            b2FixtureDef fd;
            fd.shape = &shape;
            fd.density = 1.0f;
            fd.friction = friction;
            fd.filter.categoryBits = 2;
            fd.filter.maskBits = 1;
            body->CreateFixture(&fd);
            bodies.push_back(body);
            const float speed = unitsPerFrame * 60.0f / kUnitsPerMetre;
            walk.push_back(bodies.size() % 2 ? speed : -speed);
        }
    }
    // One frame: the walking speed (turned round where the last step was
    // blocked), then a world step at 60 frames a second.
    void Step(b2World& world)
    {
        for (size_t i = 0; i < bodies.size(); ++i) {
            const b2Vec2 v = bodies[i]->GetLinearVelocity();
            if (std::abs(v.x) < 0.5f * std::abs(walk[i])) walk[i] = -walk[i];
            bodies[i]->SetLinearVelocity(b2Vec2(walk[i], v.y));
        }
        world.Step(1.0f / 60.0f, 8, 3);
    }
};

}  // namespace physics_bench
