/*
 * Loads bitmap fonts and lays out and draws text with them. FontInfo turns a "file_size" name into
 * a loaded font and a scale (requested size against the font's own size), measures strings, and
 * word-wraps them. It also binds the font texture and shader for drawing. VaFont is a text
 * drawable: its setters drop the layout by clearing lineStarts and marking the transform changed.
 * Layout rebuilds per-line start offsets and the glyph list, GetBounds caches its box until the
 * next change, and Draw writes one quad per glyph, with shadow quads ahead of them, into the
 * shared quad buffer.
 */
#include "lib/varrow_display/va_font.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "engine/core/std_string.h"
#include "engine/file/virtual_file.h"
#include "engine/file/virtual_path.h"
#include "engine/gfx/gfx_context.h"
#include "lib/varrow_display/sprite_mng.h"

namespace plexa2d {
namespace {

// Compared against single UTF-16 code units; newlines end lines and spaces mark word breaks.
constexpr char16_t kNewline = 10;
constexpr char16_t kSpace = 32;

// Advances are read as unsigned 16-bit quarter units.
f32 Advance(const orm::FontGlyph_s* g) { return f32(u16(g->xAdvance)) * 0.25f; }

// Float-to-int conversion out of range is undefined, so extremes are clamped first. NaN gives 0,
// values at or above the largest float below 2^31 give 0x7FFFFF80, and values at or below -2^31
// give INT32_MIN. Otherwise it truncates toward zero: 3.9 gives 3 and -3.9 gives -3.
i32 TruncateToInt(f32 f) {
    if (!(f == f)) return 0;
    if (f >= 2147483520.0f) return 0x7FFFFF80;
    if (f <= -2147483648.0f) return INT32_MIN;
    return i32(f);
}

bool Contains(const std::u16string& set, char16_t c) { return set.find(c) != std::u16string::npos; }

}  // namespace

// --- FontInfo ------------------------------------------------------------------------------

FontInfo::FontInfo(orm::Font_c* f, i32 size) : font(f) {
    // Wraps the material's first texture, or null when there is no font or material, so the size
    // reads below always have an object to ask.
    texture = new tyx::TextureObject(tyx::TextureObject::kTarget2D);
    orm::Material_c* material = f ? f->GetMaterial() : nullptr;
    texture->WrapTexture(material ? material->GetTexture(0) : nullptr);
    // The requested size times 8 over the font's size: size 16 with font size 32 gives 4.0. It
    // stays 0 without a font, or when the font size is 0, instead of dividing by zero.
    scale = f && f->GetFontSize() != 0 ? f32(size) * 8.0f / f32(f->GetFontSize()) : 0.0f;
    // Line height and base are divided by 4 in integer math, the same quarter units Advance reads:
    // 130 gives 32.
    lineHeight = f ? f->GetLineHeight() / 4 : 0;
    base = f ? f->GetBase() / 4 : 0;
    textureWidth = texture->GetWidth();
    textureHeight = texture->GetHeight();
    blendMode = 0;
    depthMode = 0;
    // Mask mode 1 is the value the script constants call RGB; the other modes start at 0.
    maskMode = 1;
    lineMode = 0;
    alphaMode = 0;
}

FontInfo* FontInfo::Create(const char* name, std::string& error) {
    // Splits at the first underscore. "font_24" gives the file "font.fnt" and size 24, while
    // "a_b_24" fails because "b_24" does not start with digits.
    const char* underscore = name ? std::strchr(name, '_') : nullptr;
    if (!underscore) {
        error = "font name \"" + orm::ShownInLine(name ? name : "") + "\" is not a file name, an underscore and a size";
        return nullptr;
    }
    char* end = nullptr;
    errno = 0;
    const long size = std::strtol(underscore + 1, &end, 10);
    // Rejects a missing number, strtol overflow, and values outside int32. Characters after the
    // digits are accepted, so "font_24px" gives 24.
    if (end == underscore + 1 || errno == ERANGE || size < INT32_MIN || size > INT32_MAX) {
        error = "font name \"" + orm::ShownInLine(name) + "\" has no size after its underscore";
        return nullptr;
    }
    const std::string path = framework::MapPathString(std::string(name, underscore) + ".fnt");
    std::string why;
    orm::ResourceRef<orm::Font_c> font =
        orm::ResourceRef<orm::Font_c>::Adopt(orm::GetFont(path.c_str(), true, &why));
    if (!font) {
        // Falls back to a generic reason when the loader left none.
        framework::LogLoadFailure("font", path.c_str(), why.empty() ? "not a font it can read" : why.c_str());
        error = "cannot load the font " + orm::ShownInLine(path);
        return nullptr;
    }
    // A zero font size is rejected here; otherwise the constructor would fall back to scale 0 and
    // draw nothing.
    if (font->GetFontSize() == 0) {
        error = "the font " + orm::ShownInLine(path) + " gives no font size";
        return nullptr;
    }
    return new FontInfo(font.Get(), i32(size));
}

// The argument is unused. Render state is always applied, but texture and shader are set only when
// a graphics context is current.
void FontInfo::Bind(BindableObject*) {
    ApplyRenderState();
    if (orm::GfxContext_c* ctx = orm::GetCurrentGfxContext()) {
        ctx->SetPixelTexture(0, pageBinding.Get());
        ctx->SetShaderProgram(shaderProgram.Get());
    }
}

// Line height times scale and globalScale, truncated: 32 × 0.5 × 1 gives 16.
i32 FontInfo::LineAdvance() const { return TruncateToInt(f32(lineHeight) * scale * globalScale); }

// Width is the widest line's sum of advances plus kerning between consecutive glyphs, in font
// units, times scale and globalScale. Height is the line advance (LineAdvance when lineAdvance is
// negative) times the line count. An empty range gives width 0 and one line. With stopAtNewline,
// only the first line is measured and the height is one advance.
TextSize FontInfo::MeasureText(const char16_t* begin, const char16_t* end, i32 lineAdvance,
                               bool stopAtNewline) const {
    const i32 advance = lineAdvance < 0 ? LineAdvance() : lineAdvance;
    f32 widest = 0, line = 0;
    i64 lines = 1;
    const orm::FontGlyph_s* previous = nullptr;
    for (const char16_t* c = begin; c < end; ++c) {
        if (*c == kNewline) {
            if (stopAtNewline) break;
            widest = std::max(widest, line);
            ++lines;
            line = 0;
            continue;
        }
        const orm::FontGlyph_s* g = font->GetGlyph(*c);
        if (previous) line += font->GetKerning(previous, g);
        line += Advance(g);
        previous = g;
    }
    return {std::max(widest, line) * scale * globalScale, f32(advance) * f32(lines)};
}

TextSize FontInfo::GetStrSize(const std::u16string& text, i32 lineAdvance) const {
    return MeasureText(text.data(), text.data() + text.size(), lineAdvance, false);
}

// Both bounds are clamped to the text. With 5 characters, start 3 and count 10 measure [3, 5), and
// a start past the end measures nothing.
TextSize FontInfo::GetPartialSize(const std::u16string& text, size_t start, size_t count, i32 lineAdvance) const {
    start = std::min(start, text.size());
    count = std::min(count, text.size() - start);
    return MeasureText(text.data() + start, text.data() + start + count, lineAdvance, false);
}

// Lines break where the text would overflow: after the last break point when
// there is one (a break-set character, or before a space once the line has
// passed half the width or the no-half flag is given), else before the
// character that overflows. A line always takes at least one character, so
// the walk ends whatever the width and the glyphs.
std::vector<std::u16string> FontInfo::WordWrap(f32 width, const std::u16string& text,
                                               const std::u16string& keepSet, const std::u16string& breakSet,
                                               i32 flags) const {
    std::vector<std::u16string> lines;
    // A width below 1e-6, or NaN, gives no lines at all.
    if (!(width >= 1e-6f)) return lines;
    const i64 n = i64(text.size());
    const char16_t* data = text.data();
    // s is the start of the current line. b is the index the line would end on (inclusive) if it
    // broke now, -1 when no break point is known.
    i64 s = 0, b = -1;
    bool inLine = false, spaceBreak = false;
    // The width of [s, measuredTo) in font units, summed in the order a
    // measure from s sums it, so each step adds one glyph instead of
    // measuring the line again.
    f32 run = 0;
    i64 measuredTo = 0;
    const orm::FontGlyph_s* previous = nullptr;
    const f32 toPixels = scale * globalScale;
    // Runs one step past the end so the last open line is closed by the atEnd branch.
    for (i64 i = 0;; ++i) {
        const bool atEnd = i >= n;
        if (!inLine) {
            if (atEnd) break;
            // A newline outside a line gives an empty line. Spaces outside a line fall through to
            // the space branch and are skipped, so lines never start with one.
            if (data[i] == kNewline) {
                lines.emplace_back();
                continue;
            }
        } else if (atEnd || data[i] == kNewline) {
            lines.emplace_back(data + s, data + i);
            inLine = false;
            continue;
        }
        f32 measured = 0;
        if (inLine) {
            // Extends the cached run through index i only, never starting from s again. The first
            // measure happens one character after the line starts, so an overflow always leaves b
            // ≥ s.
            for (; measuredTo <= i; ++measuredTo) {
                const orm::FontGlyph_s* g = font->GetGlyph(data[measuredTo]);
                if (previous) run += font->GetKerning(previous, g);
                run += Advance(g);
                previous = g;
            }
            measured = run * toPixels;
            // On overflow without a break point, the line ends before i. Example: width 10,
            // 4-pixel glyphs, "abc": at i=2 the run is 12, so "ab" is emitted. The walk resumes at
            // b + 1, rereading the characters after the break.
            if (measured > width) {
                if (b == -1) b = i - 1;
                lines.emplace_back(data + s, data + b + 1);
                inLine = false;
                i = b;  // on from b + 1
                continue;
            }
        }
        const char16_t c = data[i];
        // Spaces never start a line and add nothing here. After a character that allows it, a
        // space ends the possible line just before itself. kWordWrapNoSpaceBreak makes spaces
        // ordinary characters.
        if (c == kSpace && !(flags & kWordWrapNoSpaceBreak)) {
            if (inLine && spaceBreak) {
                b = i - 1;
                spaceBreak = false;
            }
            continue;
        }
        // Starts a line at i and resets the run so the next measure begins at s with no kerning
        // carried over.
        if (!inLine) {
            inLine = true;
            s = i;
            b = -1;
            run = 0;
            measuredTo = i;
            previous = nullptr;
        }
        // Break points count only once the line is past half the width, unless kWordWrapNoHalfPos
        // is given. measured is still 0 on the character that starts a line.
        if ((flags & kWordWrapNoHalfPos) || measured > width * 0.5f) {
            // A character counts as alone when neither neighbour is the same character, so runs
            // such as "--" are never split. An alone breakSet character ends the line after
            // itself, and any character outside keepSet lets the next space break.
            const bool alone = (i == 0 || data[i - 1] != c) && (i + 1 >= n || data[i + 1] != c);
            if (alone && Contains(breakSet, c)) b = i;
            spaceBreak = !Contains(keepSet, c);
        }
    }
    return lines;
}

// Refreshes the sampler from the font material, relinks the program from the shaders set at the
// time of this call, and finds the vector registers that Draw uploads to.
void FontInfo::SetShaderUpdateType(i32 type) {
    shaderUpdateType = type;
    if (orm::Material_c* material = font ? font->GetMaterial() : nullptr) pageBinding = material->GetSamplerState(0);
    shaderProgram = cg_internal::LinkPrograms(vertexShader.Get(), fragmentShader.Get());
    FindVecRegisters(shaderProgram.Get(), vecRegisters);
}

// --- VaFont ----------------------------------------------------------------------------------

namespace {
i32 g_vaFontType = 0;
}  // namespace

// The base constructor registers with m. Removing and re-adding after setting kUsesGrid makes Add
// see the flag when it files the text.
VaFont::VaFont(FontInfo* info, SpriteMng* m) : DrawableObject(m, info) {
    if (m) {
        m->Remove(this);
        flags |= kUsesGrid;
        m->Add(this);
    }
    // Shadow offset (s, -s) with a default of 4 when there is no info. In Draw, y falls from line
    // to line, so -s moves the shadow down.
    const f32 s = info ? info->defaultShadowSize : 4.0f;
    shadowOffset[0] = s;
    shadowOffset[1] = -s;
    lineStarts.reserve(1);
    glyphs.reserve(16);
}

i32 VaFont::GetScriptTypeId() const { return g_vaFontType; }

// Clearing lineStarts drops the layout, and the transform mark makes GetBounds compute again.
void VaFont::Invalidate() {
    lineStarts.clear();
    MarkTransformChanged();
}

// Equal text returns before Charge and Invalidate, so repeated sets do no work.
void VaFont::SetStr(std::u16string t) {
    if (t == text) return;
    text = std::move(t);
    Charge();
    Invalidate();
}

void VaFont::SetAlign(i32 a) {
    if (a == align) return;
    align = a;
    Invalidate();
}

void VaFont::SetLineSpace(i32 n) {
    if (n == lineSpace) return;
    lineSpace = n;
    Invalidate();
}

// The line count times lineSpace, or times LineAdvance when lineSpace is negative; 0 without an
// info.
f32 VaFont::GetTextHeight() const {
    const FontInfo* info = Info();
    return info ? info->GetStrSize(text, lineSpace).height : 0.0f;
}

// Without a font, extents are zeroed and the remembered font is reset. Otherwise m_layoutFont
// records the font the layout belongs to, and Draw compares against it.
void VaFont::Layout() {
    glyphs.clear();
    lineStarts.clear();
    const FontInfo* info = Info();
    if (!info || !info->Font()) {
        layoutTop = 0;
        layoutSize[0] = layoutSize[1] = 0;
        m_layoutFont.Reset();
        return;
    }
    m_layoutFont.Copy(info->Font());
    const char16_t* begin = text.data();
    const char16_t* end = begin + text.size();
    const i32 horizontal = align & 6;
    // Measures from `from` to the next newline only. kAlignVCenter moves the line left by half its
    // width and kAlignRight by all of it: width 100 gives -50 or -100.
    auto lineStart = [&](const char16_t* from) {
        const f32 w = info->MeasureText(from, end, lineSpace, true).width;
        return horizontal == kAlignVCenter ? -w / 2 : horizontal == kAlignRight ? -w : 0.0f;
    };
    lineStarts.push_back(lineStart(begin));
    const f32 lineAdvance = f32(info->LineAdvance());
    const i32 vertical = align & 0x70;
    // With 3 lines of 20: kAlignBottom gives 60 - 20 = 40, kAlignHCenter gives 30 - 20 = 10, and
    // the default gives -20.
    if (vertical == kAlignBottom)
        layoutTop = info->MeasureText(begin, end, lineSpace, false).height - lineAdvance;
    else if (vertical == kAlignHCenter)
        layoutTop = GetTextHeight() * 0.5f - lineAdvance;
    else
        layoutTop = -lineAdvance;
    // Adds base times Scale, truncated.
    if (align & kAlignBaseLine) layoutTop += f32(TruncateToInt(f32(info->base) * info->Scale()));
    const orm::Font_c& font = *info->Font();
    // Newlines add the next line's start and no glyph, so glyphs[k] is the k-th non-newline
    // character. Draw walks the text with that same pairing.
    for (const char16_t* c = begin; c < end; ++c) {
        if (*c == kNewline)
            lineStarts.push_back(lineStart(c + 1));
        else
            glyphs.push_back(font.GetGlyph(*c));
    }
    // Measured with -1, so layoutSize uses LineAdvance whatever lineSpace is.
    const TextSize size = info->MeasureText(begin, end, -1, false);
    layoutSize[0] = size.width;
    layoutSize[1] = size.height;
    Charge();
}

// The cached box is recomputed only while kTransformChanged is set, and clearing it through
// const_cast makes later calls copy the cache. Only the first line's start is used: start -50,
// scale 2 and position 100 give min x 0.
void VaFont::GetBounds(f32 out[4]) const {
    if (flags & kTransformChanged) {
        VaFont& self = const_cast<VaFont&>(*this);
        self.flags &= ~u32(kTransformChanged);
        self.LayoutIfNeeded();
        const f32 start = lineStarts.empty() ? 0.0f : lineStarts[0];
        bounds[0] = start * scale[0] + position[0];
        bounds[1] = layoutTop * scale[1] + position[1];
        bounds[2] = bounds[0] + layoutSize[0] * scale[0];
        bounds[3] = bounds[1] + layoutSize[1] * scale[1];
    }
    std::memcpy(out, bounds, sizeof bounds);
}

// The bindable must be the FontInfo this text is drawn with. A layout made with another font is
// rebuilt before any quad is written.
void VaFont::Draw(BindableObject* bindable, u32) {
    const FontInfo& info = *static_cast<FontInfo*>(bindable);
    if (!info.Font()) return;
    const bool vecs = info.shaderUpdateType == FontInfo::kShaderUpdateVecs;
    if (vecs) UploadVertVecs(info.vecRegisters, vertexVectors);
    // A layout made with another font info of another font is made again.
    if (m_layoutFont.Get() != info.Font()) lineStarts.clear();
    LayoutIfNeeded();
    const size_t count = glyphs.size();
    SharedQuadBuffer* quads = GetSharedQuadBuffer();
    // Shadows double the quad count. The count check keeps u32(count) × 2 from overflowing. A null
    // quad buffer, an empty text, or a refused request draws nothing.
    const u32 n = u32(count) * (shadow ? 2 : 1);
    SpriteVertex* out = quads && n > 0 && count <= 0x7FFFFFFF / 2 ? quads->AllocQuads(n) : nullptr;
    if (!out) return;
    const orm::Font_c& font = *info.Font();
    const f32 sx = scale[0] * info.Scale(), sy = scale[1] * info.Scale();
    // A negative lineSpace uses LineAdvance scaled by scale[1]; otherwise lineSpace is taken as it
    // is.
    const f32 lineAdvance = lineSpace < 0 ? f32(info.LineAdvance()) * scale[1] : f32(lineSpace);
    const f32 fontLineHeight = f32(font.GetLineHeight());
    f32 x = lineStarts[0] * scale[0], y = layoutTop * scale[1];
    size_t line = 0, k = 0;
    const orm::FontGlyph_s* previous = nullptr;
    // Shadow quads fill the first 4 × count vertices and glyph quads follow, so every shadow is
    // written before any glyph.
    SpriteVertex* glyphQuads = shadow ? out + 4 * count : out;
    for (char16_t c : text) {
        // A new line moves y down one advance and x to that line's start. The index stops at the
        // last start if lines outnumber starts.
        if (c == kNewline) {
            y -= lineAdvance;
            if (line + 1 < lineStarts.size()) ++line;
            x = lineStarts[line] * scale[0];
            continue;
        }
        // Stops when the text has more characters than the layout has glyphs.
        if (k >= count) break;
        const orm::FontGlyph_s* g = glyphs[k];
        x += f32(info.minOffset) * sx;
        if (previous) x += font.GetKerning(previous, g) * sx;
        // The glyph's offset from position and its size, in pixels. Offsets are quarter units; y
        // is measured from the top of the font line, down to the glyph's bottom.
        const f32 rect[4] = {x + f32(g->xOffset) * 0.25f * sx,
                             y + ((fontLineHeight - f32(g->yOffset)) * 0.25f - f32(g->height)) * sy, f32(g->width) * sx,
                             f32(g->height) * sy};
        // Corner k of the quad with its uv: the bottom pair uses v + dv and the top pair uses v.
        // The last two numbers are the corner's 0/1 position.
        const f32 corners[4][4] = {{g->u, g->v + g->dv, 0, 0},
                                   {g->u + g->du, g->v + g->dv, 1, 0},
                                   {g->u + g->du, g->v, 1, 1},
                                   {g->u, g->v, 0, 1}};
        SpriteVertex* q = glyphQuads + 4 * k;
        for (int i = 0; i < 4; ++i) {
            SpriteVertex& v = q[i];
            v.position[0] = position[0];
            v.position[1] = position[1];
            v.position[2] = depth;
            v.position[3] = angle;
            std::memcpy(v.colour, colour, sizeof colour);
            std::memcpy(v.outColour, outColour, sizeof outColour);
            std::memcpy(v.sizePivot, rect, sizeof rect);
            std::memcpy(v.uvCorner, corners[i], sizeof corners[i]);
        }
        if (shadow) {
            // The same four vertices moved by shadowOffset and recoloured, written into the shadow
            // slot of this glyph.
            SpriteVertex* sq = out + 4 * k;
            for (int i = 0; i < 4; ++i) {
                sq[i] = q[i];
                sq[i].position[0] += shadowOffset[0];
                sq[i].position[1] += shadowOffset[1];
                std::memcpy(sq[i].colour, shadowColour, sizeof shadowColour);
            }
        }
        x += Advance(g) * sx;
        previous = g;
        ++k;
    }
    // With per-drawable vectors uploaded at the top of this call, the pending quads are flushed
    // here rather than batched with the next drawable.
    if (vecs) quads->Flush();
}

void SetVaFontTypeId(i32 typeId) { g_vaFontType = typeId; }

}  // namespace plexa2d
