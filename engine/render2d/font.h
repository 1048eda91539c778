// Bitmap fonts: glyph metrics and page coordinates read from a BMFont (binary,
// version 3) file or the simpler glyph-table form, kerning pairs, a character
// index and the material holding the page texture; the font system lays text out
// glyph by glyph (UTF-8, kerning, alignment, a drop shadow) into the 2D batch.
#pragma once
#include <string>
#include <cstdarg>
#include <vector>

#include "engine/core/engine_system.h"
#include "engine/core/resource.h"
#include "engine/render2d/material.h"

namespace orm {

// Offsets and advances are in quarter pixels.
struct FontGlyph_s {
    i16 xOffset = 0;
    i16 yOffset = 0;
    u16 width = 0;
    u16 height = 0;
    i16 xAdvance = 0;
    u16 firstKerningPair = 0;
    f32 u = 0, v = 0, du = 0, dv = 0;
};

struct FontKerningPair_s {
    u16 second = 0;
    i16 amount = 0;  // quarter pixels
};

// Glyph indices by character code, kept in pages of 256 codes that are made
// only for codes a font names: a font with a few codes far apart (up to
// U+10FFFF) costs a few pages, not an index as long as its highest code.
// Entries of pages never made read as the missing value.
class FontCharIndex {
public:
    static constexpr u32 kPageBits = 8;
    static constexpr u32 kPageSize = 1u << kPageBits;

    void Clear();
    // size entries, every one kNoGlyph.
    void Reset(u32 size);
    // Codes 0 .. Size() - 1 are inside the index.
    u32 Size() const { return m_size; }
    // The entry of a code inside the index.
    u16 Get(u32 code) const;
    // Sets an entry, growing the index to code + 1 when needed.
    void Set(u32 code, u16 glyph);
    // Every entry still `from`, made pages or not, becomes `to`.
    void Replace(u16 from, u16 to);

private:
    static constexpr u32 kNoPage = 0xFFFFFFFF;
    u32 m_size = 0;
    u16 m_missing = 0xFFFF;
    std::vector<u32> m_pageStart;  // by page number: its first entry in m_entries, or kNoPage
    std::vector<u16> m_entries;
};

class Font_c : public Resource_c {
public:
    static constexpr u16 kNoGlyph = 0xFFFF;
    // The font resource type (registered on first use).
    static i32 TypeIndex();

    i32 GetTypeIndex() const override { return TypeIndex(); }
    bool Load(const char* path) override { return LoadFromFile(path); }
    void Unload() override;

    // A font file holds glyph and kerning tables: some megabytes at most.
    static constexpr u64 kMaxFileBytes = u64(64) << 20;

    // True when the file was read and parsed in either form. A file larger
    // than kMaxFileBytes is not read: why (when given) says so, else a line
    // on the debug output.
    bool LoadFromFile(const char* path, std::string* why = nullptr);
    // Parses file contents; `pageWidth`/`pageHeight` stand in for the page
    // texture's size (0 takes the material's slot-0 texture).
    void Parse(const u8* data, u32 size, u32 pageWidth = 0, u32 pageHeight = 0);

    // Codes below 0 or beyond the index give the first glyph.
    const FontGlyph_s* GetGlyph(i32 code) const;
    // Pixels at scale 1; 0 without a pair.
    f32 GetKerning(const FontGlyph_s* first, const FontGlyph_s* second) const;

    Material_c* GetMaterial() const { return m_material.Get(); }
    i32 GetFontSize() const { return m_fontSize; }
    i32 GetLineHeight() const { return m_lineHeight; }
    i32 GetBase() const { return m_base; }
    // The glyph records (the closing record that carries the pair count last).
    const std::vector<FontGlyph_s>& GetGlyphs() const { return m_glyphs; }
    const std::vector<FontKerningPair_s>& GetKerningPairs() const { return m_kerning; }
    const FontCharIndex& GetIndex() const { return m_index; }

private:
    void CreateMaterial(const char* path);
    void ParseBmFont(const u8* data, u32 size, u32 pageWidth, u32 pageHeight);
    void ParseGlyphTable(const u8* data, u32 size);

    std::vector<FontGlyph_s> m_glyphs;
    std::vector<FontKerningPair_s> m_kerning;
    FontCharIndex m_index;
    ResourceRef<Material_c> m_material;
    i32 m_fontSize = 0;
    i32 m_lineHeight = 0;
    i32 m_base = 0;
};

// The font of that name with a reference for the caller, loaded through the
// resource system when it has none yet (directly when there is no resource
// system); null when it cannot be loaded.
// A font loaded now that does not load leaves the reason in why (when given
// and known).
Font_c* GetFont(const char* name, bool loadNow, std::string* why = nullptr);

// Walks a text glyph by glyph.
struct TextCursor_s {
    const Font_c* font = nullptr;
    f32 scale = 1.0f;
    f32 x = 0.0f;
    f32 spacing = 0.0f;
    const FontGlyph_s* glyph = nullptr;
    const char* text = nullptr;
    u8 end = 0;

    // False at the end of the line or text (a newline is consumed, the
    // terminator is not).
    bool Next();
};

class FontSystem_c : public TEngineSystem_c<FontSystem_c> {
public:
    static constexpr u32 kFormatBuffer = 2048;
    // Alignment 0 left, 1 centred on x, 2 right-aligned at x; colour -1 is white.
    void DrawText(f32 x, f32 y, f32 scale, u32 colour, const Font_c* font, i32 alignment, const char* text);
    void DrawTextF(f32 x, f32 y, f32 scale, u32 colour, const Font_c* font, i32 alignment, const char* format, ...);
    void DrawTextV(f32 x, f32 y, f32 scale, u32 colour, const Font_c* font, i32 alignment, const char* format,
                   va_list args);

    u32 shadowColour = 0x8F1F1F1Fu;
    u8 shadow = 1;
    f32 spacing = 0.0f;
};

FontSystem_c* CreateFontSystem();
inline FontSystem_c* GetFontSystem() { return FontSystem_c::GetInstance(); }

}  // namespace orm
