/*
 * Loads fonts from two binary formats and draws text with them. Parse picks the BMFont version 3
 * parser by its signature and reads a fixed glyph table otherwise. Both fill a glyph array that
 * ends in one spare empty glyph and a paged index from codes to glyphs; BMFont also fills kerning
 * lists that each glyph points into. TextCursor_s decodes UTF-8 one code at a time and DrawText
 * walks it line by line to emit quads. Offsets, advances and kerning amounts are kept in quarter
 * units and scaled by 0.25 when drawn.
 */
#include "engine/render2d/font.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/core/allocator.h"
#include "engine/core/debug_printf.h"
#include "engine/core/std_string.h"
#include "engine/file/mount_manager.h"
#include "engine/gfx/gfx_device.h"
#include "engine/render2d/graphics_2d.h"

namespace orm {
namespace {

// Little-endian reads over a byte range; reads past the end give zeros.
struct ByteReader {
    const u8* data;
    u32 size;
    u32 pos = 0;
    // Remaining is 0 once pos reaches or passes size, so loops that test it stop instead of
    // wrapping.
    u32 Remaining() const { return pos < size ? size - pos : 0; }
    void Bytes(void* out, u32 n) {
        u8* o = static_cast<u8*>(out);
        for (u32 i = 0; i < n; ++i) o[i] = pos + i < size ? data[pos + i] : 0;
        // When pos + n wraps past the top of u32, pos is set to size instead.
        pos = pos + n > pos ? pos + n : size;
    }
    u8 U8() {
        u8 v;
        Bytes(&v, 1);
        return v;
    }
    u16 U16() {
        u8 b[2];
        Bytes(b, 2);
        // Little-endian: the bytes 0x34, 0x12 give 0x1234.
        return static_cast<u16>(b[0] | b[1] << 8);
    }
    u32 U32() {
        u8 b[4];
        Bytes(b, 4);
        return static_cast<u32>(b[0]) | static_cast<u32>(b[1]) << 8 | static_cast<u32>(b[2]) << 16 |
               static_cast<u32>(b[3]) << 24;
    }
    f32 F32() {
        const u32 bits = U32();
        f32 f;
        // The four bytes are taken as the float's bit pattern.
        std::memcpy(&f, &bits, 4);
        return f;
    }
};

constexpr i32 kMaxCode = 0x10FFFF;
constexpr u32 kMaxGlyphs = 0xFFFF;  // 0xFFFF itself means "no glyph"

i32 TruncateToInt(f32 f) {
    // NaN fails f == f and gives 0.
    if (!(f == f)) return 0;
    // 2147483520 is the largest float below 2^31, so anything at or above it saturates there
    // instead of overflowing the cast.
    if (f >= 2147483520.0f) return 0x7FFFFF80;
    if (f <= -2147483648.0f) return -0x7FFFFFFF - 1;
    return static_cast<i32>(f);
}

// Of a block declaring `declared` bytes of records `each` bytes long, the
// records that begin inside the `present` bytes the file has.
u32 RecordsPresent(u32 declared, u32 present, u32 each) {
    // Worked case: 50 declared bytes of 20-byte records with 45 present gives min(2, 3) = 2; with
    // 30 present it is min(2, 2) = 2, and the cut second record reads zeros.
    return static_cast<u32>(std::min<u64>(declared / each, (u64(present) + each - 1) / each));
}

i16 Clamp16(i32 v) { return static_cast<i16>(std::clamp(v, -32768, 32767)); }

// Returned by GetGlyph for a font with no glyphs.
const FontGlyph_s kEmptyGlyph{};

}  // namespace

// ---------------------------------------------------------------------------
// Character index

void FontCharIndex::Clear() {
    m_size = 0;
    // Clear puts the missing value back to "no glyph", undoing any Replace.
    m_missing = Font_c::kNoGlyph;
    m_pageStart.clear();
    m_entries.clear();
}

void FontCharIndex::Reset(u32 size) {
    Clear();
    m_size = size;
    // The page count is size divided by the page size, rounded up; every page starts absent and is
    // allocated by Set.
    m_pageStart.assign((u64(size) + kPageSize - 1) >> kPageBits, kNoPage);
}

u16 FontCharIndex::Get(u32 code) const {
    // Codes at or past the size, and codes in absent pages, give the missing value.
    if (code >= m_size) return m_missing;
    const u32 start = m_pageStart[code >> kPageBits];
    return start == kNoPage ? m_missing : m_entries[start + (code & (kPageSize - 1))];
}

void FontCharIndex::Set(u32 code, u16 glyph) {
    if (code >= m_size) {
        // Code 0xFFFFFFFF is never stored, because code + 1 would wrap the size to 0.
        if (code == 0xFFFFFFFFu) return;
        m_size = code + 1;
        m_pageStart.resize((u64(m_size) + kPageSize - 1) >> kPageBits, kNoPage);
    }
    u32& start = m_pageStart[code >> kPageBits];
    if (start == kNoPage) {
        // A page's entries are allocated on its first Set and filled with the current missing
        // value.
        start = static_cast<u32>(m_entries.size());
        m_entries.resize(m_entries.size() + kPageSize, m_missing);
    }
    m_entries[start + (code & (kPageSize - 1))] = glyph;
}

// Every stored entry equal to from, and the missing value, become to; ParseBmFont uses this to
// point absent codes at the fallback glyph.
void FontCharIndex::Replace(u16 from, u16 to) {
    for (u16& e : m_entries)
        if (e == from) e = to;
    if (m_missing == from) m_missing = to;
}

// ---------------------------------------------------------------------------
// Font

i32 Font_c::TypeIndex() {
    // The type is cached per resource system: it is found or registered again when the system
    // changes, and -1 is returned while there is none.
    static i32 type = -1;
    static ResourceSystem_c* registeredWith = nullptr;
    ResourceSystem_c* system = GetResourceSystem();
    if (system && system != registeredWith) {
        type = system->FindType("Font");
        if (type < 0) type = system->RegisterType("Font");
        registeredWith = system;
    }
    return system ? type : -1;
}

void Font_c::Unload() {
    m_glyphs.clear();
    m_kerning.clear();
    m_index.Clear();
    m_material.Reset();
}

void Font_c::CreateMaterial(const char* path) {
    Material_c* material = new Material_c();
    m_material = ResourceRef<Material_c>::Adopt(material);
    material->SetFontFlag(1);
    if (GfxDevice_c* device = GetGfxDevice()) {
        material->SetShader(device->LoadShaderProgram("Shaders/vs_2D", "Shaders/ps_2D").Get(), 0);
        // The page texture is the font path with its extension replaced by ".dds". A dot counts
        // only after the last slash, so "fonts/big.fnt" gives "fonts/big.dds" and "fonts/v1.2/big"
        // gives "fonts/v1.2/big.dds".
        std::string page = path ? path : "";
        const size_t slash = page.find_last_of("/\\");
        const size_t dot = page.find_last_of('.');
        if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) page.erase(dot);
        page += ".dds";
        material->SetTexture(0, device->LoadTexture(page.c_str()).Get());
    }
    material->SetFilters(0, 2, 2, 0);
    material->SetDepthTest(false);
    material->SetDepthWrite(false);
    material->SetBlendFunc(4, 5, 4, 5);
}

bool Font_c::LoadFromFile(const char* path, std::string* why) {
    MountManager_c* mounts = GetMountManager();
    if (!mounts || !path) return false;
    u8* data = nullptr;
    WholeFileCheck_s check;
    // A size of 0 covers a missing, empty, too large or unplaceable file. Only the last two give a
    // reason, which goes into why when given and to the debug log otherwise; every case returns
    // false.
    const u64 size = mounts->ReadWholeFile(path, &data, false, kMaxFileBytes, &check);
    if (size == 0) {
        if (data) EngineFree(data);
        if (check.tooLarge || check.noRoom) {
            const std::string reason =
                check.tooLarge ? TooLargeReason(check.size, kMaxFileBytes, "a font file") : NoRoomReason(check.size);
            if (why)
                *why = reason;
            else
                DebugPrintf("font `%s` did not load: %s\n", ShownInLine(path).c_str(), reason.c_str());
        }
        return false;
    }
    // The material is made before parsing because ParseBmFont takes the page size from its
    // texture.
    CreateMaterial(path);
    Parse(data, static_cast<u32>(size));
    EngineFree(data);
    return true;
}

void Font_c::Parse(const u8* data, u32 size, u32 pageWidth, u32 pageHeight) {
    // When Parse is called directly, a bare material without a texture is made, so a BMFont falls
    // back to its common block's page size.
    if (!m_material) {
        m_material = ResourceRef<Material_c>::Adopt(new Material_c());
        m_material->SetFontFlag(1);
    }
    m_glyphs.clear();
    m_kerning.clear();
    m_index.Clear();
    // The signature is "BMF" followed by version byte 3; anything else, including data shorter
    // than 4 bytes, is read as a glyph table.
    if (size >= 4 && data[0] == 'B' && data[1] == 'M' && data[2] == 'F' && data[3] == 3)
        ParseBmFont(data, size, pageWidth, pageHeight);
    else
        ParseGlyphTable(data, size);
}

void Font_c::ParseBmFont(const u8* data, u32 size, u32 pageWidth, u32 pageHeight) {
    // A page size passed in wins over the texture's; if both are missing, the chars block uses the
    // common block's size.
    if (pageWidth == 0 || pageHeight == 0) {
        if (const Texture_c* page = m_material->GetTexture(0)) {
            pageWidth = page->width;
            pageHeight = page->height;
        }
    }
    // The index starts at 256 codes and grows as Set meets larger ones.
    m_index.Reset(256);
    // BMFont fonts replace the blend set in CreateMaterial.
    m_material->SetBlendFunc(1, 3, 2, 3);
    m_lineHeight = 0;
    m_base = 0;
    // Pairs as glyph indices {first, second, amount}; ranges are set at the end.
    struct Pair {
        u16 first, second;
        i16 amount;
    };
    std::vector<Pair> pairs;
    u32 commonWidth = 0, commonHeight = 0;

    // Reading starts at offset 4, past the signature.
    ByteReader r{data, size, 4};
    // Each block header is a type byte and a u32 size, 5 bytes; fewer left ends parsing.
    while (r.Remaining() >= 5) {
        const u8 type = r.U8();
        const u32 blockSize = r.U32();
        const u32 start = r.pos;
        // A block size running past the data is cut at the data's end; comparing with size - start
        // avoids overflowing start + blockSize.
        const u32 end = blockSize > size - start ? size : start + blockSize;
        // The block reader stops at the block's end, so reads past it give zeros, not the next
        // block's bytes.
        ByteReader b{data, end, start};
        if (type == 1) {
            m_fontSize = static_cast<i16>(b.U16());
        } else if (type == 2) {
            m_lineHeight = b.U16();
            m_base = b.U16();
            commonWidth = b.U16();
            commonHeight = b.U16();
        } else if (type == 4) {
            // Without a page texture the common block's page size places the glyphs.
            const f32 pw = static_cast<f32>(pageWidth ? pageWidth : commonWidth);
            const f32 ph = static_cast<f32>(pageHeight ? pageHeight : commonHeight);
            // Reciprocal page sizes turn pixels into texture coordinates: x = 64 on a 256-wide
            // page gives u = 0.25. A zero page size gives coordinates of 0.
            const f32 sx = pw > 0 ? 1.0f / pw : 0.0f, sy = ph > 0 ? 1.0f / ph : 0.0f;
            // Records the block has bytes of (a last one cut short reads zeros).
            const u32 records = RecordsPresent(blockSize, end - start, 20);
            // A later chars block replaces the glyphs, but the index keeps the entries an earlier
            // one set; GetGlyph maps any that point past the new list to glyph 0.
            m_glyphs.clear();
            m_glyphs.reserve(std::min<u32>(records, kMaxGlyphs) + 1);
            for (u32 i = 0; i < records; ++i) {
                const i32 id = static_cast<i32>(b.U32());
                const u16 x = b.U16(), y = b.U16(), w = b.U16(), h = b.U16();
                const i16 xo = static_cast<i16>(b.U16()), yo = static_cast<i16>(b.U16());
                const i16 adv = static_cast<i16>(b.U16());
                b.U16();  // page and channel
                // Codes outside Unicode and glyphs beyond the 16-bit index are dropped.
                if (id < 0 || id > kMaxCode || m_glyphs.size() >= kMaxGlyphs) continue;
                // The glyph index is the record's position in the array, so for a repeated id the
                // later record takes the index and the earlier glyph stays unreferenced.
                m_index.Set(static_cast<u32>(id), static_cast<u16>(m_glyphs.size()));
                FontGlyph_s g;
                g.xOffset = xo;
                g.yOffset = yo;
                g.width = w;
                g.height = h;
                g.xAdvance = adv;
                g.u = x * sx;
                g.v = y * sy;
                g.du = w * sx;
                g.dv = h * sy;
                m_glyphs.push_back(g);
            }
            // The spare empty glyph at the end carries the kerning end of the last real glyph.
            m_glyphs.push_back(FontGlyph_s{});
        } else if (type == 5) {
            // A kerning record is 10 bytes: two u32 codes and an i16 amount.
            const u32 records = RecordsPresent(blockSize, end - start, 10);
            for (u32 i = 0; i < records; ++i) {
                const u32 first = b.U32(), second = b.U32();
                const i16 amount = static_cast<i16>(b.U16());
                // Pairs naming a code without a glyph are dropped.
                if (first >= m_index.Size() || second >= m_index.Size()) continue;
                const u16 gi = m_index.Get(first), gj = m_index.Get(second);
                if (gi == kNoGlyph || gj == kNoGlyph) continue;
                pairs.push_back({gi, gj, amount});
            }
        }
        // The next block starts at the declared end, whatever this block's parsing read; a block
        // cut at the data's end ends the loop.
        r.pos = end;
    }
    // With no chars block there is only the spare glyph, so glyphCount is 0 and no kerning is
    // kept.
    if (m_glyphs.empty()) m_glyphs.push_back(FontGlyph_s{});
    const u16 glyphCount = static_cast<u16>(m_glyphs.size() - 1);

    // Kerning ranges (pairs of glyphs a later chars block replaced are dropped).
    pairs.erase(std::remove_if(pairs.begin(), pairs.end(),
                               [&](const Pair& p) { return p.first >= glyphCount || p.second >= glyphCount; }),
                pairs.end());
    // The stable sort keeps equal pairs in file order, so GetKerning finds the earliest
    // duplicate's amount.
    std::stable_sort(pairs.begin(), pairs.end(), [](const Pair& a, const Pair& b) {
        return a.first != b.first ? a.first < b.first : a.second < b.second;
    });
    m_kerning.clear();
    // Each entry keeps only the second glyph and the amount; the first glyph follows from which
    // range the entry lies in.
    for (const Pair& p : pairs) m_kerning.push_back({p.second, p.amount});
    size_t at = 0;
    // Each glyph's first pair is the first one whose first glyph is at least its own, and its
    // range ends where the next glyph's begins. Worked case: firsts [0, 0, 2] with three glyphs
    // give starts 0, 2 and 2, and 3 for the spare, so glyph 1 has none and glyph 2 has one.
    for (u16 g = 0; g < glyphCount; ++g) {
        while (at < pairs.size() && pairs[at].first < g) ++at;
        // Starts are clamped to fit the u16 field.
        m_glyphs[g].firstKerningPair = static_cast<u16>(std::min<size_t>(at, 0xFFFF));
    }
    m_glyphs[glyphCount].firstKerningPair = static_cast<u16>(std::min<size_t>(pairs.size(), 0xFFFF));

    // Fallback glyph for code 0 and every code without one.
    if (m_index.Get(0) == kNoGlyph) {
        // The first of these codes that has a glyph becomes code 0's glyph.
        for (u32 code : {0xFFFDu, 0x20DEu, 0x25A1u, 0x25FDu, 0x23u}) {
            if (code < m_index.Size() && m_index.Get(code) != kNoGlyph) {
                m_index.Set(0, m_index.Get(code));
                break;
            }
        }
    }
    // Absent codes and the missing value now take code 0's glyph; if code 0 still has none, this
    // changes nothing.
    m_index.Replace(kNoGlyph, m_index.Get(0));

    if (m_lineHeight == 0) {
        const FontGlyph_s* g = m_index.Size() > 120 ? GetGlyph(120) : &m_glyphs[0];
        // Worked case: a y offset of 10 and a height of 20 give a line height of 25.
        m_lineHeight = g->yOffset / 2 + g->height;
    }
}

void Font_c::ParseGlyphTable(const u8* data, u32 size) {
    ByteReader r{data, size, 0};
    // Three u32 fields and a float are skipped; the float after them is the line height.
    r.U32(), r.U32(), r.U32();
    r.F32();
    m_lineHeight = TruncateToInt(r.F32());
    m_base = 0;
    r.U32(), r.U32(), r.U32();
    const u32 n = r.U32();
    const u32 g = r.U32();
    // Counts are bounded by the bytes the file really has.
    const u32 entries = static_cast<u32>(std::min<u64>(u64(n) + 1, r.Remaining() / 2));
    std::vector<u16> index(entries);
    for (u16& e : index) e = r.U16();
    // A glyph record is 28 bytes, seven floats; the cap of kMaxGlyphs - 1 leaves room for the
    // spare glyph.
    const u32 glyphs = static_cast<u32>(std::min<u64>({u64(g), r.Remaining() / 28, kMaxGlyphs - 1}));
    // Entries naming a glyph the table does not have take the first one.
    m_index.Reset(entries);
    // An entry naming a glyph past the count takes glyph 0.
    for (u32 i = 0; i < entries; ++i) m_index.Set(i, index[i] < glyphs ? index[i] : 0);
    m_glyphs.resize(glyphs + 1);
    // Every glyph gets the line height, clamped to u16, as its height.
    const u16 height = static_cast<u16>(std::clamp(m_lineHeight, 0, 0xFFFF));
    for (u32 i = 0; i < glyphs; ++i) {
        FontGlyph_s& e = m_glyphs[i];
        e.u = r.F32();
        e.v = r.F32();
        e.du = r.F32();
        e.dv = r.F32();
        const f32 xOffset = r.F32(), width = r.F32(), advance = r.F32();
        // Kept in quarter units: an x offset of 1.5 is stored as 6.
        const i32 xo = TruncateToInt(4.0f * xOffset);
        e.xOffset = Clamp16(xo);
        e.yOffset = 0;
        e.width = static_cast<u16>(std::clamp(TruncateToInt(width), 0, 0xFFFF));
        e.height = height;
        // Summed wide: two saturated halves must not overflow.
        e.xAdvance = Clamp16(i32(std::clamp<i64>(i64(xo) + TruncateToInt(4.0f * advance), INT32_MIN, INT32_MAX)));
        // All kerning starts are 0, so every range is empty.
        e.firstKerningPair = 0;
    }
}

const FontGlyph_s* Font_c::GetGlyph(i32 code) const {
    // With no glyphs the shared empty glyph is returned, never a null pointer.
    if (m_glyphs.empty()) return &kEmptyGlyph;
    u16 index = 0;
    // An empty index gives glyph 0.
    if (m_index.Size() > 0) {
        // Codes outside the index take code 0's glyph, the fallback.
        index = m_index.Get(code >= 0 && static_cast<u32>(code) < m_index.Size() ? static_cast<u32>(code) : 0);
    }
    // Indices at or past the spare last glyph give glyph 0.
    if (index >= m_glyphs.size() - 1) index = 0;
    return &m_glyphs[index];
}

f32 Font_c::GetKerning(const FontGlyph_s* first, const FontGlyph_s* second) const {
    if (!first || !second || m_glyphs.size() < 2) return 0.0f;
    const FontGlyph_s* base = m_glyphs.data();
    const size_t last = m_glyphs.size() - 1;
    // Both glyphs must be real glyphs of this font; the spare glyph, kEmptyGlyph and other fonts'
    // glyphs give no kerning.
    if (first < base || first >= base + last || second < base || second >= base + last) return 0.0f;
    const u16 target = static_cast<u16>(second - base);
    // The range ends at the next glyph's start, which for the last real glyph is the spare's; it
    // is clamped to the kerning list's size.
    const u32 begin = first->firstKerningPair, end = std::min<u32>((first + 1)->firstKerningPair, m_kerning.size());
    for (u32 p = begin; p < end; ++p)
        if (m_kerning[p].second == target) return m_kerning[p].amount * 0.25f;
    return 0.0f;
}

Font_c* GetFont(const char* name, bool loadNow, std::string* why) {
    if (!name) return nullptr;
    ResourceSystem_c* system = GetResourceSystem();
    // Without a resource system the font is standalone and loaded at once; on failure it is
    // released and null is returned.
    if (!system) {
        Font_c* font = new Font_c();
        if (font->LoadFromFile(name, why)) return font;
        font->Release();
        return nullptr;
    }
    Resource_c* r = system->LoadResource(
        Font_c::TypeIndex(), name, [] { return static_cast<Resource_c*>(new Font_c()); },
        [loadNow, why](Resource_c* res, const char* n) {
            // With loadNow, LoadFromFile runs and can fill why; otherwise the resource's own Load
            // is used.
            return loadNow ? static_cast<Font_c*>(res)->LoadFromFile(n, why) : res->Load(n);
        });
    return static_cast<Font_c*>(r);
}

// ---------------------------------------------------------------------------
// Text

bool TextCursor_s::Next() {
    // Returns false at the end of a line or of the text, setting end and clearing glyph.
    if (!text || !font) {
        end = 1;
        glyph = nullptr;
        return false;
    }
    const FontGlyph_s* previous = glyph;
    // The previous glyph's advance is added before decoding, so after the last call x is the whole
    // line's width.
    if (previous) x += (previous->xAdvance + spacing) * scale * 0.25f;
    const u8 lead = static_cast<u8>(*text);
    if (lead == 0 || lead == 10) {
        // A newline is consumed so that text points at the next line; a NUL is not, which stops
        // DrawText's loop.
        if (lead == 10) ++text;
        glyph = nullptr;
        end = 1;
        return false;
    }
    ++text;
    i32 code = lead;
    int follow = 0;
    // Two-, three- and four-byte lead bytes set the count of following bytes; any other byte is
    // taken as its own code. Worked case: C3 A9 gives (0x03 << 6) | 0x29 = 0xE9.
    if (lead >= 0xC0 && lead <= 0xDF) {
        code = lead & 0x1F;
        follow = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        code = lead & 0x0F;
        follow = 2;
    } else if (lead >= 0xF0 && lead <= 0xF7) {
        code = lead & 0x07;
        follow = 3;
    }
    for (int i = 0; i < follow; ++i) {
        // A NUL inside a sequence ends the line without being consumed; following bytes are not
        // checked for the continuation pattern.
        if (*text == 0) {
            // Cut short: the text ends here.
            glyph = nullptr;
            end = 1;
            return false;
        }
        code = code << 6 | (static_cast<u8>(*text) & 0x3F);
        ++text;
    }
    glyph = font->GetGlyph(code);
    // Kerning is added after the advance, scaled once by the glyph scale.
    if (previous) x += font->GetKerning(previous, glyph) * scale;
    return true;
}

void FontSystem_c::DrawText(f32 x, f32 y, f32 scale, u32 colour, const Font_c* font, i32 alignment,
                            const char* text) {
    Graphics2DSystem_c* g2d = GetGraphics2DSystem();
    if (!font || !text || !g2d) return;
    Material_c* material = font->GetMaterial();
    const char* line = text;
    while (*line) {
        f32 startX = x;
        // Alignment 1 centres and 2 right-aligns; the line is measured at scale 1 and then scaled.
        // Any other value is left-aligned.
        if (alignment == 1 || alignment == 2) {
            TextCursor_s measure{font, 1.0f, 0.0f, spacing, nullptr, line, 0};
            while (measure.Next()) {
            }
            // Worked case: a width of 100 at scale 2, centred at x = 300, starts at 200.
            startX = alignment == 1 ? x - measure.x * scale * 0.5f : x - measure.x * scale;
        }
        TextCursor_s c{font, scale, startX, spacing, nullptr, line, 0};
        while (c.Next()) {
            const FontGlyph_s& g = *c.glyph;
            const f32 left = c.x + g.xOffset * scale * 0.25f;
            const f32 top = y + g.yOffset * scale * 0.25f;
            const f32 w = g.width * scale, h = g.height * scale;
            // The shadow sits 2 pixels right and down and is drawn first, so the text covers it.
            if (shadow) g2d->DrawQuad(left + 2, top + 2, w, h, g.u, g.v, g.du, g.dv, shadowColour, material);
            g2d->DrawQuad(left, top, w, h, g.u, g.v, g.du, g.dv, colour, material);
        }
        // The line height is added unscaled.
        y += static_cast<f32>(font->GetLineHeight());
        // After a newline the cursor points at the next line; at the text's end it points at the
        // NUL, ending the loop.
        line = c.text;
    }
}

void FontSystem_c::DrawTextV(f32 x, f32 y, f32 scale, u32 colour, const Font_c* font, i32 alignment,
                             const char* format, va_list args) {
    char buffer[kFormatBuffer];
    // Output past kFormatBuffer - 1 characters is cut off, and a null format draws nothing.
    std::vsnprintf(buffer, sizeof buffer, format ? format : "", args);
    DrawText(x, y, scale, colour, font, alignment, buffer);
}

void FontSystem_c::DrawTextF(f32 x, f32 y, f32 scale, u32 colour, const Font_c* font, i32 alignment,
                             const char* format, ...) {
    va_list args;
    va_start(args, format);
    DrawTextV(x, y, scale, colour, font, alignment, format, args);
    va_end(args);
}

FontSystem_c* CreateFontSystem() {
    FontSystem_c* system = new FontSystem_c();
    system->Register(false);
    return system;
}

}  // namespace orm
