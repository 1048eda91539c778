// Text on screen: a FontInfo is the bindable render state of a bitmap font at
// a scale (page texture, shaders, modes) and measures and word-wraps text; a
// VaFont is a drawable holding a UTF-16 text with its alignment, line spacing,
// colours and drop shadow, laid out once and drawn as one quad per glyph into
// the shared quad buffer.
//
// Glyph offsets, advances, kerning, line height and base are quarter units;
// glyph widths and heights are whole units. The y axis points up: a text's
// first line hangs below its position unless the alignment says otherwise.
#pragma once
#include <string>
#include <vector>

#include "engine/common/native_memory.h"
#include "engine/core/resource.h"
#include "engine/render2d/font.h"
#include "lib/tyx/texture_object.h"
#include "lib/varrow_display/drawable.h"

class gmMachine;

namespace plexa2d {

enum TextAlign_e : i32 {
    kAlignLeft = 1,
    kAlignVCenter = 2,  // centred horizontally, as the script name has it
    kAlignRight = 4,
    kAlignTop = 8,
    kAlignBottom = 16,
    kAlignHCenter = 32,  // centred vertically
    kAlignBaseLine = 64,
};

enum WordWrapFlags_e : i32 { kWordWrapNoSpaceBreak = 1, kWordWrapNoHalfPos = 2 };

struct TextSize {
    f32 width = 0, height = 0;
};

class FontInfo : public SimpleBindableObject {
public:
    enum : i32 { kShaderUpdateNone = 0, kShaderUpdateVecs = 1 };

    // `name`: a file name, an underscore and a decimal size. Use Create, which
    // checks the name and the load.
    FontInfo(orm::Font_c* font, i32 size);
    FontInfo(const FontInfo& other) = default;

    // Null with the reason in `error` when the name has no "_" and number or
    // the font file cannot be loaded.
    static FontInfo* Create(const char* name, std::string& error);

    void Bind(BindableObject* previous) override;
    void SetVertexShader(cg_internal::VertexProgram* shader) override { SimpleBindableObject::SetVertexShader(shader); }
    void SetFragmentShader(cg_internal::FragmentProgram* shader) override {
        SimpleBindableObject::SetFragmentShader(shader);
    }

    // Width of the widest line and height of all lines of [begin, end); a
    // negative line advance takes the font's.
    TextSize MeasureText(const char16_t* begin, const char16_t* end, i32 lineAdvance, bool stopAtNewline) const;
    TextSize GetStrSize(const std::u16string& text, i32 lineAdvance) const;
    TextSize GetPartialSize(const std::u16string& text, size_t start, size_t count, i32 lineAdvance) const;
    // The lines of `text` no wider than `width` (see the layout notes in the
    // source); always ends.
    std::vector<std::u16string> WordWrap(f32 width, const std::u16string& text, const std::u16string& keepSet,
                                         const std::u16string& breakSet, i32 flags) const;
    void SetShaderUpdateType(i32 type);

    // (int)(line height x scale x global scale): the font's line advance.
    i32 LineAdvance() const;
    f32 Scale() const { return scale * globalScale; }
    orm::Font_c* Font() const { return font.Get(); }

    i32 lineHeight = 0;
    i32 base = 0;
    i32 textureWidth = 0, textureHeight = 0;
    f32 globalScale = 1.0f;
    f32 scale = 1.0f;
    i32 minOffset = 0;
    common::StrongHandle<tyx::TextureObject> texture;
    i32 shaderUpdateType = kShaderUpdateNone;
    f32 defaultShadowSize = 4.0f;
    orm::ResourceRef<orm::Font_c> font;
    orm::GfxRef<orm::SamplerState_c> pageBinding;
    u8 vecRegisters[3] = {255, 255, 255};
};

class VaFont : public DrawableObject {
public:
    // The info must not be null.
    VaFont(FontInfo* info, SpriteMng* manager);

    i32 GetScriptTypeId() const override;
    void GetBounds(f32 out[4]) const override;
    void Draw(BindableObject* info, u32 infoIndex) override;

    void SetStr(std::u16string text);
    void SetAlign(i32 align);
    void SetLineSpace(i32 n);
    // Line starts, glyphs, top and size from the text and its font info.
    void Layout();
    // The height of the whole text with the text's line spacing.
    f32 GetTextHeight() const;
    void LayoutIfNeeded() {
        if (lineStarts.empty()) Layout();
    }
    FontInfo* Info() const { return static_cast<FontInfo*>(infos[0].Get()); }

    std::u16string text;
    i32 align = kAlignLeft;
    i32 lineSpace = -1;
    f32 outColour[4] = {0, 0, 0, 0};
    f32 vertexVectors[3][4] = {};
    bool shadow = false;
    f32 shadowOffset[2];
    f32 shadowColour[4] = {0, 0, 0, 1};
    f32 layoutTop = 0;
    f32 layoutSize[2] = {0, 0};
    mutable f32 bounds[4] = {0, 0, 0, 0};
    std::vector<f32> lineStarts;
    std::vector<const orm::FontGlyph_s*> glyphs;

private:
    void Invalidate();
    // Charges the text and its layout (native_memory.h).
    void Charge() { m_charge.Set(common::CapacityBytes(text, lineStarts, glyphs)); }

    // The layout's font: kept with the glyph records the layout points into.
    orm::ResourceRef<orm::Font_c> m_layoutFont;
    common::NativeCharge m_charge;
};

// The script type id VaFont::GetScriptTypeId gives (set at registration).
void SetVaFontTypeId(i32 typeId);

// The script types FontInfo and VaFont with their constants.
void RegisterFontBindings(gmMachine* machine);

}  // namespace plexa2d
