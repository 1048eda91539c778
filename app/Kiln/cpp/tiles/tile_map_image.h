// Colour-keyed pictures of a tile world: the map and area pictures read as
// one 32-bit key a pixel, and the area ids their colours stand for.
//
// A pixel's key is the four bytes the image loader keeps (red, green, blue,
// alpha) read as a little-endian word, so 0xFF0000FF is red; pixels run in
// the loader's order, bottom row first, so a picture's bottom row is the
// world's first playable row.
#pragma once
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/core/types.h"

namespace kiln {

class TileWorldPhysical;

struct MapImagePixels {
    i32 width = 0, height = 0;
    std::vector<u32> keys;  // width x height, the loader's order
};

// Loads a picture (a mapped path) as keys; palette and grey pictures are
// expanded. False, with the reason logged, for a picture that does not load
// or holds 16-bit pixels.
bool LoadMapImagePixels(const char* path, MapImagePixels& out);

// The area picture beside a map: "_area" before the file name's last "."
// (at the end when the name has none).
std::string AreaImagePath(const std::string& mapPath);

// Area ids of colours, white being id 0 and each new colour the next id.
// Ids are one byte a tile: a colour past the 256th keeps id 0 (warned once).
class AreaIdMap {
public:
    static constexpr u32 kWhite = 0xFFFFFFFF;
    static constexpr i32 kMaxIds = 256;

    AreaIdMap() : m_colours{kWhite} {}
    // The id of a colour (its alpha forced to 0xFF), adding it when new.
    i32 IdOf(u32 colour);
    // Sets the id on the four physical tiles of logical tile (lx, ly).
    static void Apply(TileWorldPhysical& world, i32 lx, i32 ly, i32 id);
    // The colours by id.
    const std::vector<u32>& Colours() const { return m_colours; }

private:
    std::vector<u32> m_colours;
    std::unordered_map<u32, i32> m_ids{{kWhite, 0}};
    bool m_warned = false;
};

}  // namespace kiln
