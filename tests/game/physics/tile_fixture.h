// Small tile worlds for the physics and collision tests, built through the
// tile world's own API from a text picture. One character is one logical
// tile (one tile object of 2 x 2 physical tiles, 32 units square); the first
// line is the top row. The world adds its one-tile wall margin around the
// picture, so picture column c, row r (counted from the bottom line, 0 up)
// is physical tile 2c + 2 .. 2c + 3, row 2r + 2 .. 2r + 3.
//
//   .  nothing
//   #  solid ground (stone: all four collision sides)
//   =  jump-through platform (an object whose only collision side is the top)
//   f  float tile (an object whose only attribute is g_TILE_ATTRIBUTE_FLOAT)
//   w  water at level 15 in all four tiles
//   g  poison gas at 255 in all four tiles
//   2..9  a completed building tile of game object 2..9 (an interactor
//         ignores game object 1 by default, ids start at 2)
//   p  a blueprint building of game object 20
//   E  a completed building that ejects bodies, of game object 30
//   o  solid ground owned by game object 40
#pragma once
#include <random>
#include <string>
#include <vector>

#include "app/Kiln/cpp/tiles/tile_world_physical.h"

namespace physics_test {


constexpr i32 kBlueprintOwner = 20;
constexpr i32 kEjectOwner = 30;
constexpr i32 kOwnedSolidOwner = 40;

struct TileFixture {
    common::StrongHandle<kiln::TileWorldPhysical> world;
    i32 columns = 0, rows = 0;  // of the picture

    // World units of a picture cell's lower-left corner.
    static f32 X(i32 column) { return f32(2 * column + 2) * 16.0f; }
    static f32 Y(i32 rowFromBottom) { return f32(2 * rowFromBottom + 2) * 16.0f; }
    // Physical tile of a picture cell's lower-left tile.
    static i32 TileX(i32 column) { return 2 * column + 2; }
    static i32 TileY(i32 rowFromBottom) { return 2 * rowFromBottom + 2; }
};

inline TileFixture BuildTileFixture(const std::vector<std::string>& picture)
{
    TileFixture f;
    f.rows = i32(picture.size());
    for (const std::string& line : picture) f.columns = std::max(f.columns, i32(line.size()));
    f.world = kiln::TileWorldPhysical::Create(f.columns, f.rows, 1);
    kiln::TileWorldPhysical& w = *f.world;
    for (i32 r = 0; r < f.rows; ++r) {
        const std::string& line = picture[size_t(f.rows - 1 - r)];
        for (i32 c = 0; c < i32(line.size()); ++c) {
            const char ch = line[size_t(c)];
            const i32 x = TileFixture::TileX(c), y = TileFixture::TileY(r);
            auto spawn = [&](i32 type, i32 owner) {
                const u32 id = w.SpawnTileObject(x, y, type);
                w.SetTileObjectGameObjectId(id, owner);
                return id;
            };
            auto eachTile = [&](auto fn) {
                for (i32 ty = y; ty < y + 2; ++ty)
                    for (i32 tx = x; tx < x + 2; ++tx) fn(tx, ty);
            };
            switch (ch) {
                case '#': spawn(kiln::kTileTypeStone, 0); break;
                case 'o': spawn(kiln::kTileTypeStone, kOwnedSolidOwner); break;
                case '=': w.AddTileObjectAttribute(spawn(kiln::kTileTypeNone, 0), kiln::kTileAttrCollisionU); break;
                case 'f': w.AddTileObjectAttribute(spawn(kiln::kTileTypeNone, 0), kiln::kTileAttrFloat); break;
                case 'w': eachTile([&](i32 tx, i32 ty) { w.SetWaterFull(tx, ty); }); break;
                case 'g': eachTile([&](i32 tx, i32 ty) { w.SetPoisonGasFull(tx, ty); }); break;
                case 'p':
                    w.AddTileObjectAttribute(spawn(kiln::kTileTypeBuilding, kBlueprintOwner), kiln::kTileAttrBlueprint);
                    break;
                case 'E': w.SetTileObjectBuildingEject(spawn(kiln::kTileTypeBuilding, kEjectOwner), true); break;
                default:
                    if (ch >= '2' && ch <= '9') spawn(kiln::kTileTypeBuilding, ch - '0');
                    break;
            }
        }
    }
    return f;
}

// A random picture of the given size from the fixture's characters.
inline std::vector<std::string> RandomPicture(std::mt19937& rng, i32 columns, i32 rows)
{
    static const char kChars[] = "....##=wg23pEo";
    std::uniform_int_distribution<int> pick(0, int(sizeof(kChars)) - 2);
    std::vector<std::string> picture(size_t(rows), std::string(size_t(columns), '.'));
    for (std::string& line : picture)
        for (char& ch : line) ch = kChars[pick(rng)];
    return picture;
}

}  // namespace physics_test
