// Worlds as the game makes them: a map picture painted by ImageMagick (rolling
// ground of soil over two rows of stone, a small lake dug into the surface
// and a cave of gas under it) turned into a world by the map generator, which
// puts atmosphere rows over everything above the mean ground height. Updated
// until the sky has filled with gas, as it has a few seconds into a game.
#pragma once
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/Kiln/cpp/tiles/tile_world_generator_texture.h"
#include "app/Kiln/cpp/tiles/tile_world_physical.h"

namespace benchworld {

// Paints the map picture of a w x h logical world; returns its host path, or
// an empty string when ImageMagick fails.
inline std::string PaintMap(int w, int h)
{
    char dir[] = "/tmp/generated_world.XXXXXX";
    if (!mkdtemp(dir)) return {};
    const std::string file = std::string(dir) + "/map.png";
    // The ground line: half the height, with hills of a twelfth of it.
    std::string ground = "polygon 0," + std::to_string(h - 1);
    const int steps = 64;
    for (int s = 0; s <= steps; ++s) {
        const int x = (w - 1) * s / steps;
        const int top = h / 2 - int(std::lround(f64(h) / 12.0 * std::sin(f64(s) * 6.283185307179586 / 16.0)));
        ground += " " + std::to_string(x) + "," + std::to_string(top);
    }
    ground += " " + std::to_string(w - 1) + "," + std::to_string(h - 1);
    // The lake (water is blue in the picture) at a fifth of the width, dug
    // six rows into the surface; the gas cave (magenta) under the middle.
    const int lakeX = w / 5, lakeTop = h / 2 - int(std::lround(f64(h) / 12.0 * std::sin(f64(w / 5) * 64.0 / f64(w - 1) * 6.283185307179586 / 16.0)));
    const int caveX = w / 2, caveY = h * 3 / 4;
    auto rect = [](const char* colour, int x0, int y0, int x1, int y1) {
        return std::string(" -fill '") + colour + "' -draw 'rectangle " + std::to_string(x0) + "," +
               std::to_string(y0) + " " + std::to_string(x1) + "," + std::to_string(y1) + "'";
    };
    const std::string draw = "-fill black -draw '" + ground + "'" + rect("#808080", 0, h - 2, w - 1, h - 1) +
                             rect("#0000FF", lakeX, lakeTop, lakeX + 23, lakeTop + 5) +
                             rect("#FF00FF", caveX, caveY, caveX + 15, caveY + 7);
    const std::string command = "convert -size " + std::to_string(w) + "x" + std::to_string(h) + " xc:white " + draw +
                                " -type TrueColor '" + file + "'";
    return std::system(command.c_str()) == 0 ? file : std::string();
}

// A generated w x h world after the given number of updates (its sky then
// full of gas, unless atmosphere is false: then no rows take gas in and only
// the cave holds any); null when the picture could not be painted.
inline common::StrongHandle<kiln::TileWorldPhysical> Generate(int w, int h, int updates, bool atmosphere = true)
{
    const std::string file = PaintMap(w, h);
    if (file.empty()) return {};
    common::StrongHandle<kiln::TileWorldPhysicalGeneratorTexture> generator(
        new kiln::TileWorldPhysicalGeneratorTexture());
    common::StrongHandle<kiln::TileWorldPhysical> world = generator->Generate(("/raw/" + file).c_str(), 7);
    std::remove(file.c_str());
    rmdir(file.substr(0, file.rfind('/')).c_str());
    if (!world) return {};
    if (!atmosphere) world->SetPoisonGasAtmosphereSettings(0, 1000000, 32);
    for (int i = 0; i < updates; ++i) {
        world->UpdateTileObjects();
        world->WaitUpdateTileObjects();
    }
    return world;
}

}  // namespace benchworld
