/*
 * Reads map and area pictures as one 32-bit colour key per pixel, and hands out area ids for
 * colours. LoadMapImagePixels lets the loader refuse oversized pictures from their header through
 * a size check. It then expands each supported pixel kind into keys and clears the output on any
 * failure. AreaImagePath derives the companion picture's path. AreaIdMap numbers colours in the
 * order they are first seen and writes an id onto the four physical tiles of a logical tile.
 */
#include "app/Kiln/cpp/tiles/tile_map_image.h"

#include "app/Kiln/cpp/tiles/tile_world_physical.h"
#include "engine/core/debug_printf.h"
#include "engine/core/std_string.h"
#include "lib/varrow_misc/image.h"

namespace kiln {

namespace {

// Little-endian packing of red, green, blue and alpha: the bytes FF 00 00 FF give 0xFF0000FF.
u32 Key(const u8* rgba) { return u32(rgba[0]) | (u32(rgba[1]) << 8) | (u32(rgba[2]) << 16) | (u32(rgba[3]) << 24); }

// A picture of one pixel a logical tile fits a world only up to the largest
// world there is; a larger one is refused from its header.
bool FitsAWorld(i32 width, i32 height) { return TileWorldPhysical::IsValidSize(width, height); }

}  // namespace

bool LoadMapImagePixels(const char* path, MapImagePixels& out)
{
    // Reset first, so that every failure path leaves an empty result.
    out = MapImagePixels();
    Image image;
    // The check is installed before loading, so the loader can refuse a picture from its header.
    image.SetSizeCheck(&FitsAWorld);
    if (image.LoadFromFile(path) != Image::kLoaded) {
        if (image.GetFailure() == Image::kFailSizeRefused)
            DebugPrintf("map image %s: cannot be loaded: its %d x %d pixels make a world larger than the largest "
                        "there is (%lld physical tiles with the margin)\n",
                        orm::ShownInLine(path).c_str(), image.GetRefusedWidth(), image.GetRefusedHeight(),
                        (long long)TileWorldPhysical::kMaxTiles);
        else
            DebugPrintf("map image %s: cannot be loaded: %s\n", orm::ShownInLine(path).c_str(),
                        image.DescribeFailure().c_str());
        return false;
    }
    const u32 kind = image.GetKind();
    const i32 w = image.GetWidth(), h = image.GetHeight();
    const size_t count = size_t(w) * size_t(h);
    const u8* pixels = image.GetPixels();
    const u8* palette = image.GetPalette();
    out.keys.resize(count);
    for (size_t k = 0; k < count; ++k) {
        switch (kind) {
            case Image::kRgba:
            // Both kinds are read at four bytes a pixel.
            case Image::kRgb: out.keys[k] = Key(pixels + 4 * k); break;
            // Palette entries are four bytes each, indexed by the pixel byte.
            case Image::kIndexed8: out.keys[k] = Key(palette + 4 * size_t(pixels[k])); break;
            case Image::kIndexed4: {
                const u8 pair = pixels[k / 2];
                // Two pixels share a byte: even k takes the low nibble and odd k the high one, so
                // pixel 5 reads the high nibble of byte 2.
                out.keys[k] = Key(palette + 4 * size_t(k & 1 ? pair >> 4 : pair & 15));
                break;
            }
            case Image::kGrey8: {
                const u8 g = pixels[k];
                // A grey level becomes an opaque grey colour.
                const u8 rgba[4] = {g, g, g, 255};
                out.keys[k] = Key(rgba);
                break;
            }
            default:
                DebugPrintf("map image %s: %s pixels are not map pixels\n", orm::ShownInLine(path).c_str(),
                            kind == Image::kPacked16 ? "16-bit" : "empty");
                // Keys converted so far are dropped.
                out = MapImagePixels();
                return false;
        }
    }
    // Width and height are set only after every pixel has converted, so any failure leaves them at
    // zero.
    out.width = w;
    out.height = h;
    return true;
}

std::string AreaImagePath(const std::string& mapPath)
{
    const size_t slash = mapPath.find_last_of("/\\");
    const size_t dot = mapPath.rfind('.');
    // A dot inside a directory name is not treated as an extension: "maps.v2/town" gives
    // "maps.v2/town_area", while "town.png" gives "town_area.png".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return mapPath + "_area";
    return mapPath.substr(0, dot) + "_area" + mapPath.substr(dot);
}

i32 AreaIdMap::IdOf(u32 colour)
{
    // Forcing alpha to 0xFF makes colours that differ only in alpha share an id.
    colour |= 0xFF000000u;
    if (const auto found = m_ids.find(colour); found != m_ids.end()) return found->second;
    // The colour list starts with white, so ids 0 to 255 fill the 256 slots; the 257th colour and
    // every later one gets id 0.
    if (m_colours.size() >= size_t(kMaxIds)) {
        if (!m_warned) DebugPrintf("area image: more than %d colours; the others keep area id 0\n", kMaxIds);
        m_warned = true;
        return 0;
    }
    const i32 id = i32(m_colours.size());
    m_colours.push_back(colour);
    m_ids.emplace(colour, id);
    return id;
}

void AreaIdMap::Apply(TileWorldPhysical& world, i32 lx, i32 ly, i32 id)
{
    // Logical tile (lx, ly) covers physical columns 2lx and 2lx+1 and rows 2ly and 2ly+1; for
    // example, (1,2) sets (2,4), (3,4), (3,5) and (2,5).
    world.SetTileAreaId(2 * lx, 2 * ly, id);
    world.SetTileAreaId(2 * lx + 1, 2 * ly, id);
    world.SetTileAreaId(2 * lx + 1, 2 * ly + 1, id);
    world.SetTileAreaId(2 * lx, 2 * ly + 1, id);
}

}  // namespace kiln
