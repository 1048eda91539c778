#include "engine/gfx/crunch/crunch_decoder.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "engine/gfx/crunch/crunch_codec.h"

namespace crunch {
namespace {

// ---- memory hooks

void* DefaultRealloc(void* p, size_t size, size_t* actualSize, bool movable, void*) {
    if (actualSize) *actualSize = size;
    if (size == 0) {
        std::free(p);
        return nullptr;
    }
    if (p && !movable) return nullptr;
    return std::realloc(p, size);
}
size_t DefaultSize(void*, void*) { return 0; }

std::atomic<ReallocHook_t> g_realloc{DefaultRealloc};
std::atomic<SizeHook_t> g_size{DefaultSize};
std::atomic<void*> g_user{nullptr};

void* HookAlloc(size_t size) { return g_realloc.load()(nullptr, size, nullptr, true, g_user.load()); }

void HookFree(void* p) {
    if (p) g_realloc.load()(p, 0, nullptr, true, g_user.load());
}

// ---- errors

thread_local char t_error[192] = "";

bool Fail(const char* format, ...) __attribute__((format(printf, 1, 2)));
bool Fail(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vsnprintf(t_error, sizeof t_error, format, args);
    va_end(args);
    return false;
}

// ---- the header (all fields big-endian)

constexpr u32 kMinHeaderSize = 74;  // the fixed part and one level offset
constexpr u32 kHeaderFixedSize = 70;

struct Palette_s {
    u32 offset = 0;
    u32 size = 0;
    u32 count = 0;
};

struct Header_s {
    u32 headerSize = 0;
    u32 dataSize = 0;
    u32 width = 0;
    u32 height = 0;
    u32 levels = 0;
    u32 faces = 0;
    u32 format = 0;
    u32 userData0 = 0;
    u32 userData1 = 0;
    Palette_s colourEndpoints;
    Palette_s colourSelectors;
    Palette_s alphaEndpoints;
    Palette_s alphaSelectors;
    u32 tablesSize = 0;
    u32 tablesOffset = 0;
    u32 levelOffset[kMaxLevels] = {};
};

u32 ReadBE(const u8* p, u32 bytes) {
    u32 v = 0;
    for (u32 i = 0; i < bytes; ++i) v = (v << 8) | p[i];
    return v;
}

// The checksum of crunch files: CRC-16 with polynomial 0x1021, most
// significant bit first, initial value and final inversion 0xFFFF. Computed
// eight bytes a step: table k holds a byte's effect followed by k zero bytes.
struct Crc16Tables_s {
    u16 t[8][256];
    Crc16Tables_s() {
        for (u32 b = 0; b < 256; ++b) {
            u32 crc = b << 8;
            for (int i = 0; i < 8; ++i) crc = crc & 0x8000 ? (crc << 1) ^ 0x1021 : crc << 1;
            t[0][b] = static_cast<u16>(crc);
        }
        for (int k = 1; k < 8; ++k)
            for (u32 b = 0; b < 256; ++b) t[k][b] = static_cast<u16>((t[k - 1][b] << 8) ^ t[0][t[k - 1][b] >> 8]);
    }
};
const Crc16Tables_s kCrc16;

u16 Crc16(const u8* p, u32 size) {
    const auto& t = kCrc16.t;
    u32 crc = 0xFFFF;
    for (; size >= 8; size -= 8, p += 8)
        crc = t[7][p[0] ^ (crc >> 8)] ^ t[6][p[1] ^ (crc & 0xFF)] ^ t[5][p[2]] ^ t[4][p[3]] ^ t[3][p[4]] ^
              t[2][p[5]] ^ t[1][p[6]] ^ t[0][p[7]];
    for (; size; --size, ++p) crc = ((crc << 8) & 0xFFFF) ^ t[0][*p ^ (crc >> 8)];
    return static_cast<u16>(~crc);
}

u32 BytesPerBlock(u32 format) {
    return format == kFormatDxt1 || format == kFormatDxt5A || format == kFormatEtc1 ? 8 : 16;
}

bool CheckRange(const char* what, u32 offset, u32 size, const Header_s& h) {
    if (offset < h.headerSize || offset > h.dataSize || size > h.dataSize - offset)
        return Fail("crunch: %s (offset %u, %u bytes) lies outside the data (%u bytes)", what, offset, size,
                    h.dataSize);
    return true;
}

bool ParseHeader(const void* data, u32 size, Header_s* h) {
    const u8* p = static_cast<const u8*>(data);
    if (!p) return Fail("crunch: no data");
    if (size < kMinHeaderSize) return Fail("crunch: %u bytes are too short for a header", size);
    if (p[0] != 'H' || p[1] != 'x') return Fail("crunch: no \"Hx\" signature");
    h->headerSize = ReadBE(p + 2, 2);
    if (h->headerSize < kMinHeaderSize || h->headerSize > size)
        return Fail("crunch: header size %u outside 74..%u", h->headerSize, size);
    if (Crc16(p + 6, h->headerSize - 6) != ReadBE(p + 4, 2)) return Fail("crunch: header checksum mismatch");
    h->dataSize = ReadBE(p + 6, 4);
    if (h->dataSize < h->headerSize || h->dataSize > size)
        return Fail("crunch: data size %u outside %u..%u", h->dataSize, h->headerSize, size);
    h->width = ReadBE(p + 12, 2);
    h->height = ReadBE(p + 14, 2);
    h->levels = p[16];
    h->faces = p[17];
    h->format = p[18];
    h->userData0 = ReadBE(p + 25, 4);
    h->userData1 = ReadBE(p + 29, 4);
    if (h->width < 1 || h->width > kMaxEdge || h->height < 1 || h->height > kMaxEdge)
        return Fail("crunch: size %ux%u outside 1..%u", h->width, h->height, kMaxEdge);
    u32 chain = 0;
    for (u32 edge = h->width > h->height ? h->width : h->height; edge; edge >>= 1) ++chain;
    if (h->levels < 1 || h->levels > chain) return Fail("crunch: %u levels for %ux%u", h->levels, h->width, h->height);
    if (h->faces != 1 && h->faces != 6) return Fail("crunch: %u faces", h->faces);
    if (h->format >= kFormatCount) return Fail("crunch: unknown format %u", h->format);
    if (h->headerSize < kHeaderFixedSize + 4 * h->levels)
        return Fail("crunch: header size %u too small for %u levels", h->headerSize, h->levels);

    Palette_s* palettes[4] = {&h->colourEndpoints, &h->colourSelectors, &h->alphaEndpoints, &h->alphaSelectors};
    static const char* const kPaletteNames[4] = {"colour endpoints", "colour selectors", "alpha endpoints",
                                                 "alpha selectors"};
    for (int i = 0; i < 4; ++i) {
        const u8* q = p + 33 + 8 * i;
        palettes[i]->offset = ReadBE(q, 3);
        palettes[i]->size = ReadBE(q + 3, 3);
        palettes[i]->count = ReadBE(q + 6, 2);
        if (!palettes[i]->count) continue;
        if (palettes[i]->size == 0) return Fail("crunch: %s have no data", kPaletteNames[i]);
        if (!CheckRange(kPaletteNames[i], palettes[i]->offset, palettes[i]->size, *h)) return false;
    }
    if ((h->colourEndpoints.count == 0) != (h->colourSelectors.count == 0) ||
        (h->alphaEndpoints.count == 0) != (h->alphaSelectors.count == 0))
        return Fail("crunch: endpoint and selector palettes do not pair");
    if (!h->colourEndpoints.count && !h->alphaEndpoints.count) return Fail("crunch: no palettes");
    h->tablesSize = ReadBE(p + 65, 2);
    h->tablesOffset = ReadBE(p + 67, 3);
    if (h->tablesSize == 0) return Fail("crunch: no code tables");
    if (!CheckRange("code tables", h->tablesOffset, h->tablesSize, *h)) return false;
    for (u32 i = 0; i < h->levels; ++i) {
        h->levelOffset[i] = ReadBE(p + 70 + 4 * i, 4);
        const u32 floor = i ? h->levelOffset[i - 1] + 1 : h->headerSize;
        if (h->levelOffset[i] < floor || h->levelOffset[i] >= h->dataSize)
            return Fail("crunch: level %u offset %u outside %u..%u", i, h->levelOffset[i], floor, h->dataSize - 1);
    }
    return true;
}

// ---- chunks: 2x2 blocks sharing up to four endpoint pairs ("tiles")

constexpr u8 kTileCount[8] = {1, 2, 2, 3, 3, 3, 3, 4};
// The tile of each block of a chunk: top left, top right, bottom left, bottom right.
constexpr u8 kTiles[8][4] = {{0, 0, 0, 0}, {0, 0, 1, 1}, {0, 1, 0, 1}, {0, 0, 1, 2},
                             {1, 2, 0, 0}, {0, 1, 0, 2}, {1, 0, 2, 0}, {0, 1, 2, 3}};

// ---- selectors
//
// A palette's selectors are sent as per-texel deltas from the entry before,
// two texels a symbol: symbol s moves texel 2j by s % n - m and texel 2j + 1
// by s / n - m (n = 2m + 1), modulo the selector range. Selectors are sent in
// linear order (0 = the first endpoint ... the last = the second); DXT blocks
// number them 0, 2, 3, 1 (colour) and 0, 2, ..., 7, 1 (alpha).
//
// The 16 texels' values are kept packed, 2 bits a texel for colour and 3 for
// alpha, and moved together: lane-wise addition without carries between lanes.

constexpr u32 kColourHigh = 0xAAAAAAAAu;         // the high bit of each 2-bit lane
constexpr u64 kAlphaHigh = 0x924924924924ull;    // the high bit of each 3-bit lane
constexpr u64 kAlphaLow = 0x249249249249ull;     // the low bit of each 3-bit lane

inline u32 AddLanes2(u32 a, u32 b) { return ((a & ~kColourHigh) + (b & ~kColourHigh)) ^ ((a ^ b) & kColourHigh); }
inline u64 AddLanes3(u64 a, u64 b) { return ((a & ~kAlphaHigh) + (b & ~kAlphaHigh)) ^ ((a ^ b) & kAlphaHigh); }

// Linear 0, 1, 2, 3 to DXT1 0, 2, 3, 1: high bit h, low bit l become (h ^ l, h).
inline u32 ColourFromLinear(u32 x) {
    const u32 h = (x & kColourHigh) >> 1;
    return ((h ^ (x & ~kColourHigh)) << 1) | h;
}
// Linear 0..7 to DXT5 0, 2, 3, 4, 5, 6, 7, 1: add one, then swap 0 and 1.
inline u64 AlphaFromLinear(u64 x) {
    const u64 y = AddLanes3(x, kAlphaLow);
    const u64 upper = ((y >> 1) | (y >> 2)) & kAlphaLow;
    return y ^ (~upper & kAlphaLow);
}

struct SelectorDeltas_s {
    u8 colour[49];   // (d0 & 3) | (d1 & 3) << 2
    u8 alpha[225];   // (d0 & 7) | (d1 & 7) << 3
    SelectorDeltas_s() {
        for (u32 s = 0; s < 49; ++s) colour[s] = static_cast<u8>(((s % 7 - 3) & 3) | ((s / 7 - 3) & 3) << 2);
        for (u32 s = 0; s < 225; ++s) alpha[s] = static_cast<u8>(((s % 15 - 7) & 7) | ((s / 15 - 7) & 7) << 3);
    }
};
const SelectorDeltas_s kDeltas;

}  // namespace

struct Context_s {
    Header_s header;
    const u8* data = nullptr;
    DataModel_c chunkModel;
    DataModel_c endpointDelta[2];  // colour, alpha
    DataModel_c selectorDelta[2];
    DataModel_c paletteModels[2];  // scratch while the palettes are read
    u32* colourEndpoints = nullptr;  // colour 0 in the low half, colour 1 in the high (RGB 565)
    u32* colourSelectors = nullptr;  // 2 bits a texel, texel 0 lowest, DXT1 numbering
    u16* alphaEndpoints = nullptr;   // alpha 0 in the low byte
    u64* alphaSelectors = nullptr;   // 3 bits a texel in the low 48 bits, DXT5 numbering

    ~Context_s() {
        HookFree(colourEndpoints);
        HookFree(colourSelectors);
        HookFree(alphaEndpoints);
        HookFree(alphaSelectors);
    }
};

namespace {

template <typename T>
T* AllocArray(u32 count) {
    return static_cast<T*>(HookAlloc(sizeof(T) * (count ? count : 1)));
}

// `symbolsSeen`: the section's symbols ORed together, where a bit pattern that
// was no code shows as kInvalidSymbol.
bool EndSection(const BitReader_c& bits, u32 symbolsSeen, const char* what) {
    if (symbolsSeen & 0x8000) return Fail("crunch: the %s section holds a bit pattern that is no code", what);
    if (bits.Overran()) return Fail("crunch: the %s section runs past its data", what);
    return true;
}

bool ReadTables(Context_s& c) {
    const Header_s& h = c.header;
    BitReader_c bits;
    bits.Start(c.data + h.tablesOffset, h.tablesSize);
    if (!ReceiveModel(bits, c.chunkModel)) return Fail("crunch: bad chunk-encoding code table");
    if (h.colourEndpoints.count &&
        (!ReceiveModel(bits, c.endpointDelta[0]) || !ReceiveModel(bits, c.selectorDelta[0])))
        return Fail("crunch: bad colour code tables");
    if (h.alphaEndpoints.count &&
        (!ReceiveModel(bits, c.endpointDelta[1]) || !ReceiveModel(bits, c.selectorDelta[1])))
        return Fail("crunch: bad alpha code tables");
    return EndSection(bits, 0, "code table");
}

// Starts a palette's section: its code tables (`models` of them, into the
// context's scratch models), then storage for its entries.
template <typename T>
bool BeginPalette(Context_s& c, const Palette_s& pal, u32 models, const char* what, BitReader_c& bits, T*& entries) {
    bits.Start(c.data + pal.offset, pal.size);
    for (u32 i = 0; i < models; ++i)
        if (!ReceiveModel(bits, c.paletteModels[i])) return Fail("crunch: bad %s code table", what);
    if (!(entries = AllocArray<T>(pal.count))) return Fail("crunch: out of memory");
    return true;
}

// Endpoints are sent as per-component deltas from the entry before, modulo the
// component's range: red and blue through one model, green through another.
bool ReadColourEndpoints(Context_s& c) {
    const Palette_s& pal = c.header.colourEndpoints;
    BitReader_c bits;
    if (!BeginPalette(c, pal, 2, "colour endpoint", bits, c.colourEndpoints)) return false;
    const DataModel_c* models = c.paletteModels;
    u32 r0 = 0, g0 = 0, b0 = 0, r1 = 0, g1 = 0, b1 = 0, seen = 0;
    for (u32 i = 0; i < pal.count; ++i) {
        const u32 dr0 = models[0].Decode(bits), dg0 = models[1].Decode(bits), db0 = models[0].Decode(bits);
        const u32 dr1 = models[0].Decode(bits), dg1 = models[1].Decode(bits), db1 = models[0].Decode(bits);
        seen |= dr0 | dg0 | db0 | dr1 | dg1 | db1;
        r0 = (r0 + dr0) & 31;
        g0 = (g0 + dg0) & 63;
        b0 = (b0 + db0) & 31;
        r1 = (r1 + dr1) & 31;
        g1 = (g1 + dg1) & 63;
        b1 = (b1 + db1) & 31;
        c.colourEndpoints[i] = b0 | (g0 << 5) | (r0 << 11) | (b1 << 16) | (g1 << 21) | (r1 << 27);
    }
    return EndSection(bits, seen, "colour endpoint");
}

bool ReadAlphaEndpoints(Context_s& c) {
    const Palette_s& pal = c.header.alphaEndpoints;
    BitReader_c bits;
    if (!BeginPalette(c, pal, 1, "alpha endpoint", bits, c.alphaEndpoints)) return false;
    const DataModel_c& model = c.paletteModels[0];
    u32 a0 = 0, a1 = 0, seen = 0;
    for (u32 i = 0; i < pal.count; ++i) {
        const u32 d0 = model.Decode(bits);
        const u32 d1 = model.Decode(bits);
        seen |= d0 | d1;
        a0 = (a0 + d0) & 255;
        a1 = (a1 + d1) & 255;
        c.alphaEndpoints[i] = static_cast<u16>(a0 | (a1 << 8));
    }
    return EndSection(bits, seen, "alpha endpoint");
}

// Colour (2-bit lanes in a u32, symbols below 49) or alpha (3-bit lanes in a
// u64, symbols below 225) selectors.
template <typename Word, u32 kLaneBits, u32 kSymbols, Word (*Add)(Word, Word), Word (*ToDxt)(Word)>
bool ReadSelectors(Context_s& c, const Palette_s& pal, const u8* deltas, Word*& entries, const char* what) {
    BitReader_c bits;
    if (!BeginPalette(c, pal, 1, what, bits, entries)) return false;
    const DataModel_c& model = c.paletteModels[0];
    Word linear = 0;
    for (u32 i = 0; i < pal.count; ++i) {
        Word delta = 0;
        for (u32 j = 0; j < 8; ++j) {
            const u32 s = model.Decode(bits);
            if (s >= kSymbols) return Fail("crunch: bad %s %u", what, i);
            delta |= Word(deltas[s]) << (2 * kLaneBits * j);
        }
        linear = Add(linear, delta);
        entries[i] = ToDxt(linear);
    }
    return EndSection(bits, 0, what);
}

bool ReadColourSelectors(Context_s& c) {
    return ReadSelectors<u32, 2, 49, AddLanes2, ColourFromLinear>(c, c.header.colourSelectors, kDeltas.colour,
                                                                   c.colourSelectors, "colour selector");
}

bool ReadAlphaSelectors(Context_s& c) {
    return ReadSelectors<u64, 3, 225, AddLanes3, AlphaFromLinear>(c, c.header.alphaSelectors, kDeltas.alpha,
                                                                   c.alphaSelectors, "alpha selector");
}

// ---- levels

enum BlockKind_e { kKindDxt1, kKindDxt5, kKindDxt5A, kKindDxn };

inline void Put64(u8* p, u64 v) { std::memcpy(p, &v, 8); }

// Moves a palette index by a decoded delta, modulo the palette's size.
inline bool Step(u32& index, u32 delta, u32 count) {
    if (delta >= count) return false;
    index += delta;
    if (index >= count) index -= count;
    return true;
}

// Walks the chunks of every face, chunk rows top to bottom, each row in the
// opposite direction of the one before. A chunk's encoding (3 bits, three
// chunks a symbol) says how many endpoint pairs its four blocks share; the
// endpoint indices follow (alpha channels first), then each block's selector
// indices (alpha first), all as deltas from the previous index of their kind.
// A half chunk at the right or bottom edge still carries four blocks' indices.
template <BlockKind_e kKind>
bool UnpackBlocks(Context_s& c, BitReader_c& bits, u8* const* faces, u32 rowPitch, u32 blocksX, u32 blocksY) {
    constexpr bool kColour = kKind == kKindDxt1 || kKind == kKindDxt5;
    constexpr u32 kAlphaChannels = kKind == kKindDxt5 || kKind == kKindDxt5A ? 1 : kKind == kKindDxn ? 2 : 0;
    constexpr u32 kBlockBytes = kKind == kKindDxt1 || kKind == kKindDxt5A ? 8 : 16;
    constexpr u32 kColourAt = kKind == kKindDxt5 ? 8 : 0;  // the colour half's place in a block

    const Header_s& h = c.header;
    const u32 colourEndpointCount = h.colourEndpoints.count;
    const u32 colourSelectorCount = h.colourSelectors.count;
    const u32 alphaEndpointCount = h.alphaEndpoints.count;
    const u32 alphaSelectorCount = h.alphaSelectors.count;
    const u32 chunksX = (blocksX + 1) / 2;
    const u32 chunksY = (blocksY + 1) / 2;

    u32 encodings = 1;  // encodings left of the last symbol, 3 bits each, above a marker bit
    u32 colourEndpoint = 0, colourSelector = 0;
    u32 alphaEndpoint[2] = {0, 0}, alphaSelector[2] = {0, 0};

    for (u32 f = 0; f < h.faces; ++f) {
        for (u32 cy = 0; cy < chunksY; ++cy) {
            const bool bottomHalf = cy == chunksY - 1 && (blocksY & 1);
            u8* const row = faces[f] + size_t(cy) * 2 * rowPitch;
            for (u32 i = 0; i < chunksX; ++i) {
                const u32 cx = cy & 1 ? chunksX - 1 - i : i;
                const bool rightHalf = cx == chunksX - 1 && (blocksX & 1);
                if (encodings == 1) {
                    const u32 s = c.chunkModel.Decode(bits);
                    if (s >= 512) return Fail("crunch: bad chunk encoding at chunk %u,%u", cx, cy);
                    encodings = s | 512;
                }
                const u32 encoding = encodings & 7;
                encodings >>= 3;
                const u32 tiles = kTileCount[encoding];

                u64 colourTiles[4];
                u64 alphaTiles[2][4];
                for (u32 a = 0; a < kAlphaChannels; ++a)
                    for (u32 t = 0; t < tiles; ++t) {
                        if (!Step(alphaEndpoint[a], c.endpointDelta[1].Decode(bits), alphaEndpointCount))
                            return Fail("crunch: bad alpha endpoint at chunk %u,%u", cx, cy);
                        alphaTiles[a][t] = c.alphaEndpoints[alphaEndpoint[a]];
                    }
                if (kColour)
                    for (u32 t = 0; t < tiles; ++t) {
                        if (!Step(colourEndpoint, c.endpointDelta[0].Decode(bits), colourEndpointCount))
                            return Fail("crunch: bad colour endpoint at chunk %u,%u", cx, cy);
                        colourTiles[t] = c.colourEndpoints[colourEndpoint];
                    }
                for (u32 b = 0; b < 4; ++b) {
                    for (u32 a = 0; a < kAlphaChannels; ++a)
                        if (!Step(alphaSelector[a], c.selectorDelta[1].Decode(bits), alphaSelectorCount))
                            return Fail("crunch: bad alpha selector at chunk %u,%u", cx, cy);
                    if (kColour && !Step(colourSelector, c.selectorDelta[0].Decode(bits), colourSelectorCount))
                        return Fail("crunch: bad colour selector at chunk %u,%u", cx, cy);
                    const u32 bx = b & 1, by = b >> 1;
                    if ((bx && rightHalf) || (by && bottomHalf)) continue;
                    u8* block = row + size_t(by) * rowPitch + size_t(2 * cx + bx) * kBlockBytes;
                    const u32 tile = kTiles[encoding][b];
                    for (u32 a = 0; a < kAlphaChannels; ++a)
                        Put64(block + 8 * a, alphaTiles[a][tile] | (c.alphaSelectors[alphaSelector[a]] << 16));
                    if (kColour)
                        Put64(block + kColourAt, colourTiles[tile] | (u64(c.colourSelectors[colourSelector]) << 32));
                }
            }
        }
    }
    return true;
}

}  // namespace

// ---- the interface

void SetMemoryHooks(ReallocHook_t reallocHook, SizeHook_t sizeHook, void* user) {
    g_realloc.store(reallocHook ? reallocHook : DefaultRealloc);
    g_size.store(sizeHook ? sizeHook : DefaultSize);
    g_user.store(user);
}

const char* GetLastError() { return t_error; }

bool GetTextureInfo(const void* data, u32 size, TextureInfo_s* info) {
    if (!info || info->structSize != sizeof(TextureInfo_s)) return Fail("crunch: bad texture information record");
    Header_s h;
    if (!ParseHeader(data, size, &h)) return false;
    info->width = h.width;
    info->height = h.height;
    info->levels = h.levels;
    info->faces = h.faces;
    info->bytesPerBlock = BytesPerBlock(h.format);
    info->userData0 = h.userData0;
    info->userData1 = h.userData1;
    info->format = h.format;
    return true;
}

bool GetLevelInfo(const void* data, u32 size, u32 level, LevelInfo_s* info) {
    if (!info || info->structSize != sizeof(LevelInfo_s)) return Fail("crunch: bad level information record");
    Header_s h;
    if (!ParseHeader(data, size, &h)) return false;
    if (level >= h.levels) return Fail("crunch: no level %u (the file has %u)", level, h.levels);
    info->width = h.width >> level ? h.width >> level : 1;
    info->height = h.height >> level ? h.height >> level : 1;
    info->faces = h.faces;
    info->blocksX = (info->width + 3) / 4;
    info->blocksY = (info->height + 3) / 4;
    info->bytesPerBlock = BytesPerBlock(h.format);
    info->format = h.format;
    return true;
}

Context_s* UnpackBegin(const void* data, u32 size) {
    Header_s h;
    if (!ParseHeader(data, size, &h)) return nullptr;
    const u8* p = static_cast<const u8*>(data);
    if (Crc16(p + h.headerSize, h.dataSize - h.headerSize) != ReadBE(p + 10, 2)) {
        Fail("crunch: data checksum mismatch");
        return nullptr;
    }
    void* memory = HookAlloc(sizeof(Context_s));
    if (!memory) {
        Fail("crunch: out of memory");
        return nullptr;
    }
    Context_s* c = new (memory) Context_s;
    c->header = h;
    c->data = p;
    const bool ok = ReadTables(*c) &&
                    (!h.colourEndpoints.count || (ReadColourEndpoints(*c) && ReadColourSelectors(*c))) &&
                    (!h.alphaEndpoints.count || (ReadAlphaEndpoints(*c) && ReadAlphaSelectors(*c)));
    if (!ok) {
        UnpackEnd(c);
        return nullptr;
    }
    return c;
}

bool UnpackLevel(Context_s* c, void* const* faces, u32 dstSize, u32 rowPitch, u32 level) {
    if (!c || !faces) return Fail("crunch: no context or destination");
    if (dstSize < 8) return Fail("crunch: destination of %u bytes", dstSize);
    const Header_s& h = c->header;
    if (level >= kMaxLevels || level >= h.levels) return Fail("crunch: no level %u", level);
    for (u32 f = 0; f < h.faces; ++f)
        if (!faces[f]) return Fail("crunch: no destination for face %u", f);
    const u32 width = h.width >> level ? h.width >> level : 1;
    const u32 height = h.height >> level ? h.height >> level : 1;
    const u32 blocksX = (width + 3) / 4, blocksY = (height + 3) / 4;
    const u32 minPitch = blocksX * BytesPerBlock(h.format);
    if (rowPitch == 0) rowPitch = minPitch;
    if (rowPitch < minPitch || (rowPitch & 3))
        return Fail("crunch: row pitch %u for rows of %u bytes", rowPitch, minPitch);
    if (u64(rowPitch) * blocksY > dstSize)
        return Fail("crunch: destination of %u bytes for %u rows of %u", dstSize, blocksY, rowPitch);

    const bool needColour = h.format != kFormatDxt5A && h.format != kFormatDxnXY && h.format != kFormatDxnYX;
    const bool needAlpha = h.format != kFormatDxt1;
    if ((needColour && !h.colourEndpoints.count) || (needAlpha && !h.alphaEndpoints.count))
        return Fail("crunch: format %u lacks the palettes it needs", h.format);

    const u32 begin = h.levelOffset[level];
    const u32 end = level + 1 < h.levels ? h.levelOffset[level + 1] : h.dataSize;
    BitReader_c bits;
    bits.Start(c->data + begin, end - begin);
    u8* const* out = reinterpret_cast<u8* const*>(faces);
    bool ok;
    switch (h.format) {
        case kFormatDxt1:
            ok = UnpackBlocks<kKindDxt1>(*c, bits, out, rowPitch, blocksX, blocksY);
            break;
        case kFormatDxt5:
        case kFormatDxt5CCxY:
        case kFormatDxt5xGxR:
        case kFormatDxt5xGBR:
        case kFormatDxt5AGBR:
            ok = UnpackBlocks<kKindDxt5>(*c, bits, out, rowPitch, blocksX, blocksY);
            break;
        case kFormatDxt5A:
            ok = UnpackBlocks<kKindDxt5A>(*c, bits, out, rowPitch, blocksX, blocksY);
            break;
        case kFormatDxnXY:
        case kFormatDxnYX:
            ok = UnpackBlocks<kKindDxn>(*c, bits, out, rowPitch, blocksX, blocksY);
            break;
        default:
            // DXT3 and ETC1 have no level coding in crunch files.
            return Fail("crunch: format %u has no level coding", h.format);
    }
    if (!ok) return false;
    if (bits.Overran()) return Fail("crunch: level %u runs past its data", level);
    return true;
}

bool UnpackEnd(Context_s* c) {
    if (!c) return false;
    c->~Context_s();
    HookFree(c);
    return true;
}

}  // namespace crunch
