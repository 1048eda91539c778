/*
 * Decodes Windows icon and cursor containers into top-down RGBA images. DecodeIconFile walks the
 * directory of 16-byte entries and checks that each entry's byte range lies inside the data. It
 * skips images stored as PNG and hands each bitmap to DecodeBitmap, keeping the decoded image with
 * the largest area. DecodeBitmap reads the bitmap header and expands palette or direct-colour
 * rows, which are stored bottom-up, into RGBA. It then takes alpha from the transparency mask,
 * unless 32-bit data carries alpha of its own.
 */
#include "engine/window/icon_image.h"

#include <algorithm>

namespace orm {
namespace {

// Little-endian reads: bytes 0x34 0x12 give 0x1234.
u16 U16(const u8* p) { return static_cast<u16>(p[0] | (p[1] << 8)); }
u32 U32(const u8* p) {
    return static_cast<u32>(p[0]) | (static_cast<u32>(p[1]) << 8) | (static_cast<u32>(p[2]) << 16) |
           (static_cast<u32>(p[3]) << 24);
}

// Upper bound on either side of a decoded image; it also keeps the size arithmetic below small.
constexpr u32 kMaxSide = 256;

// Decodes one bitmap image (header, palette, colour rows, mask rows).
bool DecodeBitmap(const u8* p, size_t size, IconImage_s* out) {
    // 40 bytes is the smallest bitmap header whose fields are read below (width, height, bit
    // count, compression, palette count).
    if (size < 40) return false;
    const u32 headerSize = U32(p);
    const i32 width = static_cast<i32>(U32(p + 4));
    const i32 doubledHeight = static_cast<i32>(U32(p + 8));
    const u16 bits = U16(p + 14);
    const u32 compression = U32(p + 16);
    u32 paletteCount = U32(p + 32);
    // Only uncompressed bitmaps are accepted, and the header must fit in the image's bytes because
    // the palette starts where it ends.
    if (headerSize < 40 || headerSize > size || compression != 0) return false;
    // The stored height covers the colour rows and the mask rows together, so it must be even; a
    // 32x32 icon stores 64.
    if (width <= 0 || doubledHeight <= 0 || doubledHeight % 2 != 0) return false;
    const i32 height = doubledHeight / 2;
    if (static_cast<u32>(width) > kMaxSide || static_cast<u32>(height) > kMaxSide) return false;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) return false;
    if (bits <= 8) {
        // A palette count of 0, or more than the bit depth can index, is read as the full 2^bits
        // entries, e.g. 16 for 4 bits.
        if (paletteCount == 0 || paletteCount > (1u << bits)) paletteCount = 1u << bits;
    } else {
        paletteCount = 0;
    }
    const size_t paletteBytes = static_cast<size_t>(paletteCount) * 4;
    // Rows are padded to whole 4-byte words. For width 16 at 4 bits: (64 + 31) / 32 * 4 = 8 bytes
    // per colour row, and the 1-bit mask row is (16 + 31) / 32 * 4 = 4 bytes.
    const size_t colourStride = ((static_cast<size_t>(width) * bits + 31) / 32) * 4;
    const size_t maskStride = ((static_cast<size_t>(width) + 31) / 32) * 4;
    const size_t colourBytes = colourStride * static_cast<size_t>(height);
    const size_t maskBytes = maskStride * static_cast<size_t>(height);
    // Header, palette and colour rows must all be present; only the mask may be missing.
    if (headerSize + paletteBytes + colourBytes > size) return false;
    const u8* palette = p + headerSize;
    const u8* colour = palette + paletteBytes;
    // Some writers leave the mask out of 32-bit images.
    const bool hasMask = headerSize + paletteBytes + colourBytes + maskBytes <= size;
    const u8* mask = colour + colourBytes;

    IconImage_s img;
    img.width = width;
    img.height = height;
    img.rgba.assign(static_cast<size_t>(width) * static_cast<size_t>(height) * 4, 0);
    bool anyAlpha = false;
    for (i32 y = 0; y < height; ++y) {
        // Output row y reads stored row height-1-y, turning the bottom-up rows top-down.
        const u8* row = colour + colourStride * static_cast<size_t>(height - 1 - y);  // bottom row first
        for (i32 x = 0; x < width; ++x) {
            u8* px = &img.rgba[(static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4];
            u8 b, g, r, a = 255;
            if (bits == 32) {
                b = row[x * 4], g = row[x * 4 + 1], r = row[x * 4 + 2], a = row[x * 4 + 3];
                // Records whether any pixel has non-zero alpha, which decides below whether the
                // mask or the colour data supplies transparency.
                anyAlpha |= a != 0;
            } else if (bits == 24) {
                b = row[x * 3], g = row[x * 3 + 1], r = row[x * 3 + 2];
            } else {
                const size_t bit = static_cast<size_t>(x) * bits;
                // Packed pixels start at the high bits of each byte. At 4 bits, x=0 shifts by 4
                // (high nibble) and x=1 shifts by 0 (low nibble); at 1 bit, x=3 shifts by 4.
                const u32 index = (row[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
                // A stored palette count smaller than 2^bits can leave indices with no entry; such
                // an image is rejected.
                if (index >= paletteCount) return false;
                b = palette[index * 4], g = palette[index * 4 + 1], r = palette[index * 4 + 2];
            }
            px[0] = r, px[1] = g, px[2] = b, px[3] = a;
        }
    }
    // Without alpha in the colour data, the mask says which pixels show.
    if ((bits != 32 || !anyAlpha) && hasMask) {
        for (i32 y = 0; y < height; ++y) {
            const u8* row = mask + maskStride * static_cast<size_t>(height - 1 - y);
            for (i32 x = 0; x < width; ++x) {
                // In the mask, a set bit marks a transparent pixel; the most significant bit is
                // the leftmost pixel.
                const bool transparent = (row[x / 8] >> (7 - x % 8)) & 1;
                img.rgba[(static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4 + 3] =
                    transparent ? 0 : 255;
            }
        }
    } else if (bits == 32 && !anyAlpha) {
        // A 32-bit image with every alpha at zero and no mask is made fully opaque rather than
        // invisible.
        for (size_t i = 3; i < img.rgba.size(); i += 4) img.rgba[i] = 255;
    }
    *out = std::move(img);
    return true;
}

}  // namespace

bool DecodeIconFile(const u8* data, size_t size, IconImage_s* out) {
    if (!data || !out || size < 6) return false;
    const u16 type = U16(data + 2);
    const u16 count = U16(data + 4);
    // The first field must be 0, and the type is 1 for icons or 2 for cursors.
    if (U16(data) != 0 || (type != 1 && type != 2) || count == 0) return false;
    // The directory of count 16-byte entries follows the 6-byte header and must fit in the data.
    if (6 + static_cast<size_t>(count) * 16 > size) return false;
    IconImage_s best;
    bool found = false;
    for (u16 i = 0; i < count; ++i) {
        const u8* entry = data + 6 + static_cast<size_t>(i) * 16;
        const u32 bytes = U32(entry + 8);
        const u32 offset = U32(entry + 12);
        // The range check is written as bytes > size - offset so that offset + bytes cannot
        // overflow. At least 8 bytes are required so the PNG signature test can read its bytes.
        if (offset > size || bytes > size - offset || bytes < 8) continue;
        const u8* image = data + offset;
        if (image[0] == 0x89 && image[1] == 'P' && image[2] == 'N' && image[3] == 'G') continue;
        IconImage_s img;
        if (!DecodeBitmap(image, bytes, &img)) continue;
        if (type == 2) {
            // In cursor entries, the two fields at +4 and +6 are the hotspot; they are clamped
            // into the decoded image.
            img.hotspotX = std::min<i32>(U16(entry + 4), img.width - 1);
            img.hotspotY = std::min<i32>(U16(entry + 6), img.height - 1);
        }
        // The largest area wins; on a tie, the earlier entry stays.
        if (!found || img.width * img.height > best.width * best.height) {
            best = std::move(img);
            found = true;
        }
    }
    // Out is written only when some entry decoded.
    if (found) *out = std::move(best);
    return found;
}

}  // namespace orm
