// Font files: binary BMFont files and the engine's glyph tables, then every
// glyph looked up and kerned against its neighbour.
#include "engine/render2d/font.h"
#include "tests/fuzz/fuzz_harness.h"

FUZZ_HARNESS {
    if (size > 0xFFFFFFFFu) return 0;
    orm::Font_c font;
    font.Parse(data, static_cast<u32>(size), 256, 256);
    const orm::FontGlyph_s* previous = nullptr;
    for (i32 code : {0, 32, 65, 97, 255, 256, 0x263A, 0xFFFF, 0x10FFFF, -1}) {
        const orm::FontGlyph_s* glyph = font.GetGlyph(code);
        if (previous && glyph) font.GetKerning(previous, glyph);
        previous = glyph;
    }
    return 0;
}
