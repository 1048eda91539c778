/*
 * Draws the debug GUI: text from a 7x13 bitmap font baked into a 1024x16 texture, plus untextured
 * quads, lines and points. One static Renderer holds the shaders, the program, the font and the
 * vertex specs. Initialise makes whatever is missing and registers Shutdown with the render layer.
 * Begin and End nest, and only the outermost Begin binds the shaders. Text is queued per layout
 * together with its colour. FlushTextQueue then sets each entry's colour and draws it through
 * DrawText, first passing the entry to the recorder if one is set.
 */
#include "lib/devgui/debug_gui_renderer.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/gfx/gfx_context.h"
#include "engine/gfx/gfx_device.h"
#include "engine/gfx/gfx_device_context.h"
#include "lib/devgui/gui_state.h"
#include "lib/devgui/layout.h"
#include "lib/tyx/cg_shader.h"
#include "lib/tyx/default_shaders.h"
#include "lib/tyx/glwrap.h"
#include "lib/tyx/render_startup.h"
#include "lib/tyx/texture_object.h"
#include "lib/tyx/vertex_array_spec.h"

namespace debug_gui {
namespace {

// Characters 32..126, 13 rows of 7 bits each, row 0 the bottom; a set bit is
// background.
constexpr u16 kGlyphs[95][13] = {
#include "lib/devgui/glyph_table.inc"
};

// All 95 glyphs side by side take 95 * 7 = 665 columns, which fit in 1024. The 13 rows fit in 16,
// and the spare texels stay at the fill value.
constexpr i32 kCellW = 7, kCellH = 13;
constexpr i32 kTextureW = 1024, kTextureH = 16;
// The render layer's standard format of two position and two texture-coordinate floats.
constexpr i32 kTextVertexFormat = 24;
// ... and of three position floats, for shapes.
constexpr i32 kShapeVertexFormat = 1;
// Capability codes of the render layer.
constexpr i32 kCapAlphaTest = 257, kCapStencilTest = 265;

// Gives the vec4 shader argument its parameter name.
struct NameColor {
    static constexpr const char* kName = "Color";
};

}  // namespace

// Argument 0 is the model-view-projection matrix and argument 1 the colour; Begin sets them by
// these positions.
class DebugGuiVertShader
    : public tyx::CgShaderWith<tyx::CgVertexShader,
                               tyx::CgMatrixArg<tyx::tyx_internal::CGParamNameModelviewProjection>,
                               tyx::CgVec4Arg<NameColor>> {};
class DebugGuiFragShader
    : public tyx::CgShaderWith<tyx::CgFragmentShader, tyx::CgTextureArg<tyx::tyx_internal::CGParamNameTex>> {};

namespace {

struct Renderer {
    common::StrongHandle<tyx::Texture2DObject> font;
    common::StrongHandle<DebugGuiVertShader> vertex;
    common::StrongHandle<DebugGuiFragShader> fragment;
    orm::GfxRef<orm::ShaderProgram_c> program;
    common::StrongHandle<tyx::VertexArraySpec> textSpec;
    common::StrongHandle<tyx::VertexArraySpec> shapeSpec;
    // Set only once the font and both specs exist; DrawVertices draws nothing until then.
    bool initialised = false;
    // Counts Begin calls not yet matched by End; only the step from 0 to 1 binds the shaders.
    i32 nesting = 0;
    // Texture coordinates of each glyph's corners: y-down and y-up.
    f32 uvDown[95][4][2];
    f32 uvUp[95][4][2];
    std::vector<f32> vertices;  // the text being built (grows to the longest text)
};

Renderer& R() {
    static Renderer r;
    return r;
}

// Glyph j covers u from j*7/1024 to (j+1)*7/1024 and v from 0 to 13/16. For example '!' (j=1) runs
// from u 7/1024 to 14/1024. Corner order matches kCorners in DrawText; the y-down table puts
// v=13/16, the glyph's top row, on the quad's upper corners.
void BuildUvTables(Renderer& r) {
    const f32 vt = 13.0f / 16.0f;
    for (i32 j = 0; j < 95; ++j) {
        const f32 u0 = f32(j) * 7.0f / 1024.0f, u1 = u0 + 7.0f / 1024.0f;
        const f32 down[4][2] = {{u0, vt}, {u1, vt}, {u1, 0}, {u0, 0}};
        const f32 up[4][2] = {{u0, 0}, {u1, 0}, {u1, vt}, {u0, vt}};
        std::memcpy(r.uvDown[j], down, sizeof down);
        std::memcpy(r.uvUp[j], up, sizeof up);
    }
}

void MakeFontTexture(Renderer& r) {
    // Starts every texel at 255, so unused columns and rows 13 to 15 read as 255. A set glyph bit
    // (background) writes 0, with bit l as column l.
    std::vector<u8> staging(size_t(kTextureW) * kTextureH, 255);
    for (i32 j = 0; j < 95; ++j)
        for (i32 k = 0; k < kCellH; ++k)
            for (i32 l = 0; l < kCellW; ++l)
                staging[size_t(k) * kTextureW + size_t(kCellW * j + l)] = (kGlyphs[j][k] >> l) & 1 ? 0 : 255;
    r.font = new tyx::Texture2DObject();
    r.font->TexImage2D(kTextureW, kTextureH, 6, 3, 3, 1, 0);
    r.font->TexSubImage2D(0, kTextureW, kTextureH, 3, 3, staging.data());
    // Clamped and unfiltered: minification, magnification, both addresses.
    for (u32 code : {tyx::TextureObject::kMinFilter, tyx::TextureObject::kMagFilter, tyx::TextureObject::kAddressU,
                     tyx::TextureObject::kAddressV})
        r.font->SetParameter(code, 1);
}

}  // namespace

void Initialise() {
    Renderer& r = R();
    bool madeShader = false;
    if (!r.vertex) {
        r.vertex = new DebugGuiVertShader();
        r.vertex->Load("lib/devgui/cg/DebugGui.vpo");
        madeShader = true;
    }
    if (!r.fragment) {
        r.fragment = new DebugGuiFragShader();
        r.fragment->Load("lib/devgui/cg/DebugGui.fpo");
        madeShader = true;
    }
    // New shaders have no open Begin, so a count left over from before a Shutdown is dropped.
    if (madeShader) r.nesting = 0;
    // Programs that did not load (the render layer reports them) make none.
    if (!r.program && r.vertex->GetDeviceShader() && r.fragment->GetDeviceShader()) {
        if (orm::GfxDevice_c* device = orm::GetGfxDevice())
            r.program = device->GetShaderProgram(r.vertex->GetDeviceShader(), r.fragment->GetDeviceShader());
    }
    // A missing font means this is the first call or the first call after a Shutdown, so the UV
    // tables, texture and specs are rebuilt together.
    const bool madeFont = !r.font;
    if (madeFont) {
        BuildUvTables(r);
        MakeFontTexture(r);
        r.textSpec = tyx::GetStandardVertexArraySpec(kTextVertexFormat);
        r.shapeSpec = tyx::GetStandardVertexArraySpec(kShapeVertexFormat);
        r.initialised = true;
    }
    // The renderer lives in a static: what it made goes with the render layer,
    // while the device does, whether or not the GUI is shut down first.
    if (madeShader || madeFont) tyx::AddRenderLayerShutdownHook(&Shutdown);
}

// Releases every handle, so the next Begin rebuilds everything through Initialise.
void Shutdown() {
    Renderer& r = R();
    r.font = nullptr;
    r.vertex = nullptr;
    r.fragment = nullptr;
    r.program = nullptr;
    r.textSpec = nullptr;
    r.shapeSpec = nullptr;
    r.initialised = false;
    r.nesting = 0;
    // Swapping with an empty vector frees the capacity, which clear() would keep.
    std::vector<f32>().swap(r.vertices);
}

bool IsInitialised() { return R().initialised; }

// Every Begin calls Initialise, so drawing recovers after a Shutdown. The matrix and colour are
// read from the wrapper only at the outermost Begin; a colour set inside a nested Begin does not
// reach the shader until the next outermost one.
void Begin() {
    Initialise();
    Renderer& r = R();
    // Post-increment counts the call even when it returns early below, so End still balances.
    if (r.nesting++ != 0) return;
    tyx::GlWrap* wrap = tyx::GetGlWrap();
    orm::GfxContext_c* ctx = orm::GetCurrentGfxContext();
    if (!wrap || !r.vertex || !r.fragment) return;
    if (ctx && r.program && ctx->GetShaderProgram() != r.program.Get()) ctx->SetShaderProgram(r.program.Get());
    r.vertex->Arg<0>().Set(wrap->ModelviewProjection().m);
    r.vertex->Arg<1>().Set(wrap->GetColor());
    r.vertex->Begin(*wrap);
    r.fragment->Arg<0>().SetTexture(r.font.Get());
    r.fragment->Begin(*wrap);
}

void End() {
    Renderer& r = R();
    // An unmatched End takes the count to -1, which is reset to 0 while still ending the shaders.
    if (--r.nesting > 0) return;
    r.nesting = 0;
    if (r.vertex) r.vertex->End();
    if (r.fragment) r.fragment->End();
}

Point GetCellSize() { return {f32(kCellW), f32(kCellH)}; }

// Always uses the text layout of two position and two texture-coordinate floats per vertex; count
// is in vertices.
void DrawVertices(u32 primitive, u32 count, const void* data) {
    Renderer& r = R();
    tyx::GlWrap* wrap = tyx::GetGlWrap();
    if (!r.initialised || !wrap || !r.textSpec) return;
    r.textSpec->DrawArrays(*wrap, primitive, count, data);
}

// Returns the pen position after the last character. In y-down the y is the last line's lower edge
// (penY + h); in y-up it is that line's upper edge.
Point DrawText(const char* text, size_t n, f32 x, f32 y, bool yUp, f32 scale) {
    if (n == 0) return {x, y};
    Renderer& r = R();
    // Without a font the UV tables may not be filled yet, so they are built here before any
    // lookup.
    if (!r.font) BuildUvTables(r);
    const f32 w = f32(kCellW) * scale, h = f32(kCellH) * scale;
    f32 penX = x, penY = y;
    i32 column = 0;
    const auto& table = yUp ? r.uvUp : r.uvDown;
    std::vector<f32>& v = r.vertices;
    v.clear();
    v.reserve(n * 16);
    static constexpr f32 kCorners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (size_t i = 0; i < n; ++i) {
        // As a signed char, bytes above 127 are negative and fall to glyph 0, the space.
        const signed char c = static_cast<signed char>(text[i]);
        if (c == '\n') {
            penX = x;
            penY += yUp ? -h : h;
            column = 0;
        } else if (c == '\t') {
            // Moves to the next multiple of 4 columns: column 5 gives k=3 and column 8, and column
            // 4 gives k=4, also column 8.
            const i32 k = 4 - column % 4;
            penX += f32(k) * w;
            column += k;
        } else {
            const i32 j = (c >= 32 && c <= 126) ? c - 32 : 0;
            // In y-up the line spans penY - h to penY; in y-down it spans penY to penY + h.
            const f32 top = yUp ? penY - h : penY;
            for (i32 corner = 0; corner < 4; ++corner) {
                v.push_back(penX + kCorners[corner][0] * w);
                v.push_back(top + kCorners[corner][1] * h);
                v.push_back(table[j][corner][0]);
                v.push_back(table[j][corner][1]);
            }
            penX += w;
            ++column;
        }
    }
    Begin();
    // Each glyph adds 4 vertices of 4 floats, so size/4 is the vertex count. Text made only of
    // newlines and tabs draws nothing but still balances Begin and End.
    if (!v.empty()) DrawVertices(orm::kPrimQuads, u32(v.size() / 4), v.data());
    End();
    return yUp ? Point{penX, penY} : Point{penX, penY + h};
}

}  // namespace debug_gui

namespace MOTTLE {

namespace {
TextRecorder& Recorder() {
    static TextRecorder recorder;
    return recorder;
}
}  // namespace

// Format 1 takes three position floats per vertex, so vertices must hold 3 * count floats.
void DrawShape(u32 primitive, const f32* vertices, u32 count) {
    tyx::GlWrap* wrap = tyx::GetGlWrap();
    if (!wrap || count == 0) return;
    common::StrongHandle<tyx::VertexArraySpec> spec = tyx::GetStandardVertexArraySpec(1);
    if (spec) spec->DrawArrays(*wrap, primitive, count, vertices);
}

void InitialiseRenderer() { debug_gui::Initialise(); }

void SetTextColor(f32 r, f32 g, f32 b, f32 a) {
    f32* c = gui::State().textColour;
    c[0] = r, c[1] = g, c[2] = b, c[3] = a;
}
const f32* GetTextColor() { return gui::State().textColour; }

// These match kCellW and kCellH in the renderer.
i32 CellWidth() { return 7; }
i32 CellHeight() { return 13; }

// Uses the same tab stops as DrawText. For example "ab\tc\nd" reaches column 5 on line one and 1
// on line two, giving width 35 and height 26. Null or empty text measures as one empty line: width
// 0, height 13.
void MeasureText(const char* text, i32* width, i32* height) {
    i32 column = 0, widest = 0, lines = 1;
    for (const char* p = text ? text : ""; *p; ++p) {
        if (*p == '\t') {
            column = (column / 4 + 1) * 4;
        } else if (*p == '\n') {
            widest = std::max(widest, column);
            column = 0;
            ++lines;
        } else {
            ++column;
        }
    }
    widest = std::max(widest, column);
    if (width) *width = 7 * widest;
    if (height) *height = 13 * lines;
}

// Null or empty text is not queued; all four colour floats are copied into the entry.
void QueueText(TextQueue& queue, i32 x, i32 y, const char* text, const f32 colour[4]) {
    if (!text || !*text) return;
    TextEntry& e = queue.emplace_back();
    e.x = f32(x);
    e.y = f32(y);
    e.text = text;
    std::memcpy(e.colour, colour, sizeof e.colour);
}

// Without a current layout the text is dropped.
void DrawTextItem(i32 x, i32 y, const char* text) {
    if (Layout* layout = GetCurrentLayout()) QueueText(layout->textQueue, x, y, text, GetTextColor());
}

// The recorder sees each entry with the current layout before it is drawn. Each entry's colour is
// set before its DrawText so that its outermost Begin picks it up.
void FlushTextQueue(TextQueue& queue) {
    tyx::GlWrap* wrap = tyx::GetGlWrap();
    const Layout* layout = GetCurrentLayout();
    for (const TextEntry& e : queue) {
        if (Recorder()) Recorder()(layout, e);
        if (wrap) wrap->SetColor(e.colour[0], e.colour[1], e.colour[2], e.colour[3]);
        debug_gui::DrawText(e.text.data(), e.text.size(), e.x, e.y, false, 1.0f);
    }
    queue.clear();
}

// Turns off depth and stencil tests and turns on blending and alpha test. It then switches the
// default shader set to untextured for the shapes that follow.
void SetupRenderState() {
    tyx::GlWrap* wrap = tyx::GetGlWrap();
    if (!wrap) return;
    wrap->Disable(tyx::kCapDepthTest);
    wrap->Disable(debug_gui::kCapStencilTest);
    wrap->Enable(tyx::kCapBlend);
    wrap->BlendFuncSeparate(4, 5, 4, 5);
    wrap->SetBlendEquation(1);
    wrap->Enable(debug_gui::kCapAlphaTest);
    wrap->SetColorMask(true, true, true, true);
    if (tyx::DefaultShaderSet* set = wrap->GetDefaultShaderSet()) {
        set->SetTextured(false);
        set->Begin();
    }
}

void FillRect(i32 left, i32 top, i32 right, i32 bottom) {
    const f32 l = f32(left), t = f32(top), r = f32(right), b = f32(bottom);
    // Corners run top-left, bottom-left, bottom-right, top-right, each with z = 1.
    const f32 v[12] = {l, t, 1, l, b, 1, r, b, 1, r, t, 1};
    DrawShape(orm::kPrimQuads, v, 4);
}

// Lines and points pass through the centres of the pixels their coordinates
// name, so that integer coordinates light those pixels whichever way the
// target's rows run.
void DrawLine(f32 x0, f32 y0, f32 x1, f32 y1) {
    const f32 v[6] = {x0 + 0.5f, y0 + 0.5f, 1, x1 + 0.5f, y1 + 0.5f, 1};
    DrawShape(orm::kPrimLineList, v, 2);
}

void DrawPoint(f32 x, f32 y) {
    const f32 v[3] = {x + 0.5f, y + 0.5f, 1};
    DrawShape(orm::kPrimPoints, v, 1);
}

// FlushTextQueue tests the recorder before calling it, so setting an empty one stops recording.
void SetTextRecorder(TextRecorder recorder) { Recorder() = std::move(recorder); }

}  // namespace MOTTLE
