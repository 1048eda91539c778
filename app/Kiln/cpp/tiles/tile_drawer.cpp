/*
 * Turns the visible part of a tile world into packed quad codes once per application frame, then
 * makes vertices from those codes pass by pass and hands them to the device in fixed-size slices.
 * GenerateVerticesInCamera fills the tile, bump, water and gas lists plus the highlight outlines,
 * and snapshots the world's width and tile size and the frame and bump tables, so the drawing
 * passes later in the frame read only those snapshots. DrawWaters, DrawWatersFoam, DrawPoisonGases
 * and DrawHighlights begin their own program pairs through BeginPass. The other passes draw with
 * whatever program the script has bound. The Vertices functions rebuild each pass's whole vertex
 * list for inspection, using the same quad makers as the passes.
 */
#include "app/Kiln/cpp/tiles/tile_drawer.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "app/Kiln/cpp/tiles/hash_noise_random.h"
#include "engine/core/debug_printf.h"
#include "engine/core/std_string.h"
#include "engine/framework/app_services.h"
#include "engine/gfx/gfx_context.h"
#include "engine/gfx/gfx_device_context.h"
#include "engine/gfx/surface.h"
#include "lib/tyx/glwrap.h"
#include "lib/tyx/vertex_array_spec.h"
#include "lib/varrow_misc/ortho_view.h"

namespace kiln {
namespace {

// Standard vertex-array formats, laid out as PointVertex, WaterVertex, TileVertex and WaveVertex
// in tile_drawer.h.
constexpr i32 kFormatPoint = 0;
constexpr i32 kFormatWater = 1;
constexpr i32 kFormatTile = 27;
constexpr i32 kFormatWave = 35;
// Blend factors of the render layer.
constexpr u32 kBlendOne = 1;
constexpr u32 kBlendSrcAlpha = 4;
constexpr u32 kBlendOneMinusSrcAlpha = 5;

// Vertices go to the device in slices of at most this many (whole quads and
// lines), each uploaded and drawn before the next: the device's vertex buffer
// and the work of one draw stay the same whatever a pass's length, so drawing
// costs what the vertices do.
constexpr size_t kSliceVertices = 16384;
// A multiple of 4 keeps every quad and segment whole within a slice. Staying within the
// reservation means the gas batch, flushed at a slice, never grows past its reserved storage.
static_assert(kSliceVertices % 4 == 0 && kSliceVertices <= WaveQuadBatch::kReservedVertices);

// Draws nothing without a wrapper, vertices or a standard spec for the format. For example, 40000
// vertices go out as draws of 16384, 16384 and 7232.
template <class Vertex>
void Submit(i32 format, u32 primitive, const std::vector<Vertex>& vertices) {
    tyx::GlWrap* wrap = tyx::GetGlWrap();
    if (!wrap || vertices.empty()) return;
    common::StrongHandle<tyx::VertexArraySpec> spec = tyx::GetStandardVertexArraySpec(format);
    if (!spec) return;
    for (size_t first = 0; first < vertices.size(); first += kSliceVertices) {
        const size_t count = std::min(kSliceVertices, vertices.size() - first);
        spec->DrawArrays(*wrap, primitive, u32(count), vertices.data() + first);
    }
}

// Makes the vertices of the quads into `slice` and hands them to the device
// each time a slice fills: the order and the slices are those of one whole
// list drawn by Submit, and no more than a slice is ever held.
template <class Vertex, class Make>
void Stream(i32 format, const std::vector<u32>& quads, std::vector<Vertex>& slice, Make make) {
    tyx::GlWrap* wrap = tyx::GetGlWrap();
    if (!wrap || quads.empty()) return;
    common::StrongHandle<tyx::VertexArraySpec> spec = tyx::GetStandardVertexArraySpec(format);
    if (!spec) return;
    slice.clear();
    for (u32 quad : quads) {
        make(quad, slice);
        // Each make call adds 0 or 4 vertices and the slice size is a multiple of 4, so every full
        // slice is exactly kSliceVertices. The draws therefore match Submit's slices of the whole
        // list.
        if (slice.size() >= kSliceVertices) {
            spec->DrawArrays(*wrap, orm::kPrimQuads, u32(slice.size()), slice.data());
            slice.clear();
        }
    }
    if (!slice.empty()) spec->DrawArrays(*wrap, orm::kPrimQuads, u32(slice.size()), slice.data());
    // clear keeps the capacity, so the next pass of this format reuses the same storage.
    slice.clear();
}

// All the vertices of the quads at once.
template <class Vertex, class Make>
std::vector<Vertex> Whole(const std::vector<u32>& quads, Make make) {
    // Holds every vertex at once; only the const inspection functions use it, never the passes.
    std::vector<Vertex> out;
    for (u32 quad : quads) make(quad, out);
    return out;
}

// The top of a water quad: the surface's height for a surface tile, else the
// tile's top.
f32 WaterTop(f32 y0, f32 s, u32 level, bool surface) {
    if (!surface) return y0 + s;
    // For example, level 4 gives k = 0.4 and a top 0.4 s above y0. Level 7 or more fills the tile,
    // and level 2 or less gives a zero-height quad.
    const f32 k = std::clamp((f32(level) - 2.0f) / 5.0f, 0.0f, 1.0f);
    return y0 + k * s;
}

// Clamped to at most hi, then to at least 0, then truncated.
i32 ClampTile(f32 v, f32 hi) {
    // For example, with hi 99: -3.5 becomes 0, 42.9 becomes 42 and 1e30 becomes 99.
    v = std::min(v, hi);
    v = std::max(v, 0.0f);
    return i32(v);
}

}  // namespace

// ---- the gas batch

void WaveQuadBatch::Clear() {
    // Empties both vectors. With the wave table empty, AddWaveQuad adds nothing until Init refills
    // it.
    m_vertices = {};
    m_waves = {};
}

void WaveQuadBatch::Init() {
    // A full slice of gas quads fits in this reservation (see the static_assert above).
    m_vertices.reserve(kReservedVertices);
    m_waves.assign(kWaveEntries, Float4{});
    // Entry k takes x from Hash(2k+2) and y from Hash(2k+1): the values two Next draws from seed
    // 2k would return, y first. The table is the same on every run.
    i32 s = 0;
    for (Float4& e : m_waves) {
        e.x = HashNoiseRandom::ToFloat(HashNoiseRandom::Hash(s + 2));
        e.y = HashNoiseRandom::ToFloat(HashNoiseRandom::Hash(s + 1));
        s += 2;
    }
}

void WaveQuadBatch::AddWaveQuad(i32 index, f32 alpha, f32 x, f32 y, f32 uMin, f32 vMin, f32 uMax, f32 vMax) {
    static const f32 kPalette[5][4] = {{1, 1, 1, 0},
                                       {79 / 255.0f, 235 / 255.0f, 226 / 255.0f, 0},
                                       {69 / 255.0f, 204 / 255.0f, 196 / 255.0f, 0},
                                       {55 / 255.0f, 230 / 255.0f, 220 / 255.0f, 0},
                                       {1, 1, 1, 0}};
    if (m_waves.empty()) return;
    // The index is the tile's index, so tiles 1024 indices apart share an offset.
    const Float4& e = m_waves[u32(index) % m_waves.size()];
    // ToFloat gives [0, 1], so a quad moves by up to 32 world units on each axis.
    const f32 px = x + 32 * e.x, py = y + 32 * e.y;
    const f32 phase = f32(0.5 * std::sin(double(px + py)) + 0.5);
    // A phase of exactly 1.0 gives 5, and % 5 wraps it to entry 0.
    const f32* c = kPalette[i32(phase * 5) % 5];
    // Corner order (0,0), (0,1), (1,1), (1,0) is the same as TileQuad's: bottom-left, top-left,
    // top-right, bottom-right, with rows growing upwards.
    const f32 corners[4][4] = {{0, 0, uMin, vMin}, {0, 1, uMin, vMax}, {1, 1, uMax, vMax}, {1, 0, uMax, vMin}};
    for (const auto& k : corners)
        m_vertices.push_back({{px, py, k[0], k[1]}, {c[0], c[1], c[2], c[3]}, {k[2], k[3], phase, alpha}});
}

void WaveQuadBatch::Submit() const { kiln::Submit(kFormatWave, orm::kPrimQuads, m_vertices); }

// ---- program pairs

bool TileProgramPair::Begin() {
    // The program is linked only when missing; SetVertex and SetFragment drop it so the next Begin
    // relinks.
    if (!program) {
        if (!vertex || !fragment) return false;
        program = new cg_internal::ShaderProgram(vertex.Get(), fragment.Get());
    }
    tyx::GlWrap* wrap = tyx::GetGlWrap();
    // When program->Begin() fails nothing is begun, and BeginPass reports that another program is
    // still begun.
    if (!wrap || !program->Begin()) return false;
    // The matrix is set only when the vertex program has registered one.
    if (!vertex->parameters.matrices.empty())
        vertex->parameters.matrices[0].holder.SetVertexMatrix(wrap->ModelviewProjection());
    return true;
}

// Call only after Begin returned true: before the first link, program can be null.
void TileProgramPair::End() { program->End(); }

void TileProgramPair::SetVertexVector(size_t i, const f32 value[4]) {
    // An index beyond the registered vectors is silently ignored.
    if (i < vertex->parameters.vectors.size())
        cg_internal::ProgramParameters::SetVector(vertex->parameters.vectors[i], false, value);
}

// ---- the drawer

bool TileDrawerPhysical::BeginPass(TileProgramPair& pair, PairPass pass) {
    struct Names {
        const char* draw;
        const char* vertexSetter;
        const char* fragmentSetter;
        const char* sets;  // what the pass writes into the vertex program
    };
    static const Names kNames[] = {
        {"DrawWaters", "SetWaterVertexProgram", "SetWaterFragmentProgram",
         "first matrix (the model-view-projection), vector 0 (the time) and vector 1 (the viewport's place)"},
        {"DrawWatersFoam", "SetWaterFoamVertexProgram", "SetWaterFoamFragmentProgram",
         "first matrix (the model-view-projection)"},
        {"DrawPoisonGases", "SetPoisonGasVertexProgram", "SetPoisonGasFragmentProgram",
         "first matrix (the model-view-projection) and vector 0 (time, tile size, 0, 0)"},
        {"DrawHighlights", "SetGridsVertexProgram", "SetGridsFragmentProgram",
         "first matrix (the model-view-projection)"},
    };
    // This is static, so every drawer shares it: each pass reports each reason at most once per
    // run.
    static bool told[std::size(kNames)][2] = {};
    // Taken before Begin so a failure can be told apart: no programs handed over, or a Begin that
    // failed.
    const bool handed = pair.vertex && pair.fragment;
    const size_t p = size_t(pass);
    if (pair.Begin()) {
        // SetVertex and SetFragment clear looked, so newly handed programs are checked again.
        if (!pair.looked) {
            pair.looked = true;
            const tyx::CgShader* stages[] = {pair.vertex.Get(), pair.fragment.Get()};
            const cg_internal::ProgramParameters* lists[] = {&pair.vertex->parameters, &pair.fragment->parameters};
            for (size_t stage = 0; stage < 2; ++stage)
                for (const std::string& name : lists[stage]->UnboundVariables(*stages[stage]))
                    DebugPrintf("TileDrawerPhysical.%s: the %s program %s reads %s, which is not registered "
                                "(RegisterVector4 or RegisterMatrix before Init) and stays 0; the pass sets the "
                                "vertex program's %s, counted in registration order (said once)\n",
                                kNames[p].draw, stage == 0 ? "vertex" : "fragment",
                                orm::ShownInLine(stages[stage]->GetName()).c_str(), orm::ShownInLine(name).c_str(),
                                kNames[p].sets);
        }
        return true;
    }
    bool& once = told[p][handed ? 1 : 0];
    if (once) return false;
    once = true;
    const Names& n = kNames[p];
    if (!handed)
        DebugPrintf("TileDrawerPhysical.%s draws nothing: the drawer has no programs for it; hand them over with "
                    "%s and %s (said once)\n",
                    n.draw, n.vertexSetter, n.fragmentSetter);
    else
        DebugPrintf("TileDrawerPhysical.%s draws nothing: another program is begun (a ShaderProgram's Begin() "
                    "without its End()); the drawer begins its own programs for the pass, so call %s outside "
                    "Begin() and End() (said once)\n",
                    n.draw, n.draw);
    return false;
}

// The wave table must exist before any gas quad is added.
TileDrawerPhysical::TileDrawerPhysical() { m_gasBatch.Init(); }

TileDrawerPhysical::~TileDrawerPhysical() = default;

// For example, a step scale of 1 at 60 frames a second adds 1 per second.
void TileDrawerPhysical::Update() { m_elapsed += framework::GetFrameStepScale() / 60.0f; }

// For example, (a, b, 2, 5) stores a, b, 3, 2.
void TileDrawerPhysical::SetupFake3D(f32 a, f32 b, f32 c, f32 d) {
    m_fake3D[0] = a;
    m_fake3D[1] = b;
    m_fake3D[2] = d - c;
    m_fake3D[3] = c;
}

void TileDrawerPhysical::SetTexture(tyx::TextureObject* texture, i32 columns, i32 rows) {
    m_texture = texture;
    m_columns = columns;
    m_rows = rows;
    // With no texture or a zero size, texels are 0 and frames get no inset.
    const i32 w = texture ? texture->GetWidth() : 0, h = texture ? texture->GetHeight() : 0;
    m_texel[0] = w > 0 ? 1.0f / f32(w) : 0.0f;
    m_texel[1] = h > 0 ? 1.0f / f32(h) : 0.0f;
}

bool TileDrawerPhysical::SetTextureFrame(i32 kind, i32 variant, i32 column, i32 row) {
    if (kind < 0 || kind >= kKinds || variant < 0 || variant >= kVariants || m_columns < 1 || m_rows < 1) return false;
    // For example, 8 columns on a 512-wide texture, column 2: uMin = 0.25 + 4/512 = 0.2578125 and
    // uMax = 0.375 − 0.0078125 = 0.3671875.
    const f32 tu = m_texel[0], tv = m_texel[1];
    const f32 cols = f32(m_columns), rows = f32(m_rows);
    // The next GenerateVerticesInCamera copies the table, so a change takes effect from the next
    // frame's generation.
    m_tablesChanged = true;
    // The next cell's edge is taken wide: a column or row may be the int's largest.
    m_frames[kind * kVariants + variant] = {f32(column) / cols + 4 * tu, f32(row) / rows + 4 * tv,
                                            f32(i64(column) + 1) / cols - 4 * tu, f32(i64(row) + 1) / rows - 4 * tv};
    return true;
}

bool TileDrawerPhysical::SetBumpTexture(i32 slot, tyx::TextureObject* texture) {
    if (slot < 0 || slot >= kBumpLayers) return false;
    m_bumpTextures[slot] = texture;
    return true;
}

bool TileDrawerPhysical::SetBumpTextureSize(i32 width, i32 height, i32 columns, i32 rows) {
    // The product is taken in 64 bits so huge counts cannot overflow past the cap.
    if (width < 1 || height < 1 || columns < 1 || rows < 1 || i64(columns) * rows > kMaxBumpCells) return false;
    m_tablesChanged = true;
    // For example, width 256 and 4 columns: cw = 64, bump size 48, offset 8.
    const i32 cw = width / columns, ch = height / rows;
    m_bumpSize[0] = 0.75f * f32(cw);
    m_bumpSize[1] = 0.75f * f32(ch);
    m_bumpOffset[0] = (m_bumpSize[0] - 32) / 2;
    m_bumpOffset[1] = (m_bumpSize[1] - 32) / 2;
    m_bumpRects.clear();
    // The shares of the texture taken by one cell's height (g) and width (h). Each rect keeps the
    // middle 75% of its cell, matching the 0.75 size above.
    const f32 g = f32(ch) / f32(height), h = f32(cw) / f32(width);
    // Rects are row by row, so the edge number of a bump quad picks the rect at i × columns + j.
    for (i32 i = 0; i < rows; ++i)
        for (i32 j = 0; j < columns; ++j)
            m_bumpRects.push_back({(f32(j) + 0.125f) * h, (f32(i) + 0.125f) * g, (f32(j) + 0.875f) * h,
                                   (f32(i) + 0.875f) * g});
    return true;
}

bool TileDrawerPhysical::SetWaterTexture(i32 slot, tyx::TextureObject* texture) {
    if (slot < 0 || slot >= kWaterSlots) return false;
    m_waterTextures[slot] = texture;
    return true;
}

bool TileDrawerPhysical::VisibleRange(plexa2d::OrthoView& view, f32 leftMargin, const char* caller,
                                      TileRange& range) const {
    // Callers check m_world before calling.
    const TileWorldPhysical& w = *m_world;
    const f32 s = w.GetTileSize(), inv = w.GetInverseTileSize();
    const f32 maxX = f32(w.GetWidth() - 1), maxY = f32(w.GetHeight() - 1);
    const plexa2d::ViewVector lo = view.GetMin(), hi = view.GetMax();
    if (!(std::isfinite(lo.x) && std::isfinite(lo.y) && std::isfinite(hi.x) && std::isfinite(hi.y))) {
        static bool told = false;
        if (!told) {
            told = true;
            DebugPrintf("TileDrawerPhysical.%s draws nothing: the view's corners (%g, %g) and (%g, %g) are not "
                        "finite; a new view has no viewport until SetViewport or Push gives it one (said once)\n",
                        caller, double(lo.x), double(lo.y), double(hi.x), double(hi.y));
        }
        return false;
    }
    // The view shows the rectangle between its corners, whichever order they
    // come in: a view given its corners in the other order (a y-down camera
    // from its top-left corner, a negative zoom) has its minimum above or
    // right of its maximum.
    const f32 left = std::min(lo.x, hi.x), right = std::max(lo.x, hi.x);
    const f32 bottom = std::min(lo.y, hi.y), top = std::max(lo.y, hi.y);
    // Corners beyond the world, however far, clamp to its edges; the range's
    // ends then keep their order.
    range = {ClampTile((left - (s + leftMargin)) * inv, maxX), ClampTile((bottom - s) * inv, maxY),
             ClampTile(right * inv, maxX), ClampTile(top * inv, maxY)};
    // For example, s = 16, margin 12 and a view x from 100 to 420 give x0 = 72/16 → 4 and x1 =
    // 420/16 → 26. Left and bottom are widened because an object quad reaches 2 tiles from its
    // anchor tile.
    return true;
}

void TileDrawerPhysical::AddTileObject(const TileObjectInfo& r, u32 tile) {
    // Checked at compile time: any tile index fits the low 24 bits.
    static_assert((i64(1) << kIndexBits) >= TileWorldPhysical::kMaxTiles, "a quad keeps its tile's index");
    const u32 kind = r.Type();
    // Skipped kinds add no quad; kinds of kKinds or more would index past the frame table.
    if (kind == kTileTypeNone || kind == kTileTypeBuilding || kind == kTileTypeSupportBuilding ||
        kind == kTileTypeTransparentCollision || kind >= u32(kKinds))
        return;
    const TileTypeInfo& info = GetTileTypeInfo(kind);
    u32 variant = r.Variant();
    // Only a cracking faller soil whose countdown has run out uses the crack variants, numbered
    // from variantCount upwards.
    if ((kind == kTileTypeSoil || kind == kTileTypeRichSoil || kind == kTileTypeDenseSoil) &&
        (info.classFlags & kTileClassFaller) && r.CrackStarted() && r.CrackCountdown() == 0)
        variant = u32(info.variantCount) + r.CrackVariant();
    // Crack variants reach past the table's 15 columns: the last one stands for them.
    variant = std::min(variant, u32(kVariants - 1));
    // Entries reach at most 13 × 15 − 1 = 194, so they fit 8 bits. For example, tile 1000, kind 3
    // and variant 2 give entry 47, coded as 1000 | 47 << 24.
    m_tileQuads.push_back(tile | (kind * kVariants + variant) << kIndexBits);
    const i32 layer = info.bumpType;
    // Bits 15..18 of the attributes; edge 0 adds no bump quad.
    const u32 edge = (r.Attributes() >> 15) & 15;
    // Checked against the frame's copy of the rects, which GenerateVerticesInCamera has just
    // refreshed, so BumpQuad's lookup stays in range.
    if (layer < 0 || layer >= kBumpLayers || edge == 0 || edge >= m_frameBumpRects.size()) return;
    // The kind (below 13) and edge (below 16) each fit 4 bits.
    m_bumpQuads[layer].push_back(tile | (kind | edge << 4) << kIndexBits);
}

void TileDrawerPhysical::TileQuad(u32 quad, std::vector<TileVertex>& out) const {
    const u32 entry = quad >> kIndexBits;
    const f32 s = m_frameTileSize;
    const f32 x0 = FrameX(quad), y0 = FrameY(quad);
    const f32 x1 = x0 + 2 * s, y1 = y0 + 2 * s;
    // Entry / 15 recovers the kind; for example, entry 47 gives z = 3.
    const f32 z = f32(entry / u32(kVariants));
    const TexRect& t = m_frameFrames[entry];
    out.push_back({x0, y0, z, t.uMin, t.vMin});
    out.push_back({x0, y1, z, t.uMin, t.vMax});
    out.push_back({x1, y1, z, t.uMax, t.vMax});
    out.push_back({x1, y0, z, t.uMax, t.vMin});
}

void TileDrawerPhysical::BumpQuad(u32 quad, std::vector<TileVertex>& out) const {
    const u32 kind = (quad >> kIndexBits) & 15, edge = quad >> (kIndexBits + 4);
    const TexRect& b = m_frameBumpRects[edge];
    const f32 z = f32(kind);
    // The bump is centred on a 32-unit span from the tile's corner. For example, size 48 and
    // offset 8 span x − 8 to x + 40.
    const f32 bx = FrameX(quad) - m_frameBumpOffset[0], by = FrameY(quad) - m_frameBumpOffset[1];
    const f32 bw = m_frameBumpSize[0], bh = m_frameBumpSize[1];
    out.push_back({bx, by, z, b.uMin, b.vMin});
    out.push_back({bx, by + bh, z, b.uMin, b.vMax});
    out.push_back({bx + bw, by + bh, z, b.uMax, b.vMax});
    out.push_back({bx + bw, by, z, b.uMax, b.vMin});
}

void TileDrawerPhysical::WaterQuad(u32 quad, std::vector<WaterVertex>& out) const {
    // The level is 1..15, because cells below 16 make no water quad.
    const u32 level = (quad >> kIndexBits) & 15;
    const f32 s = m_frameTileSize;
    const f32 x0 = FrameX(quad), x1 = x0 + s, y0 = FrameY(quad);
    const f32 top = WaterTop(y0, s, level, ((quad >> kIndexBits) & kWaterSurface) != 0);
    const f32 l = f32(level);
    out.push_back({x0, y0, l});
    out.push_back({x0, top, l});
    out.push_back({x1, top, l});
    out.push_back({x1, y0, l});
}

void TileDrawerPhysical::FoamQuad(u32 quad, std::vector<PointVertex>& out) const {
    // A non-surface quad adds no vertices, which Stream allows.
    if (!((quad >> kIndexBits) & kWaterSurface)) return;
    const f32 s = m_frameTileSize;
    const f32 x0 = FrameX(quad), x1 = x0 + s;
    const f32 top = WaterTop(FrameY(quad), s, (quad >> kIndexBits) & 15, true);
    out.push_back({x0, top - 0.3f * s});
    out.push_back({x0, top});
    out.push_back({x1, top});
    out.push_back({x1, top - 0.3f * s});
}

void TileDrawerPhysical::GasQuad(u32 quad, WaveQuadBatch& out) const {
    // The gas level is 7..255. Level 255 gives d = 0 and alpha 0.5; level 7 gives d ≈ 0.973 and
    // alpha ≈ 0.027.
    const f32 d = 1.0f - f32(quad >> kIndexBits) / 255.0f;
    out.AddWaveQuad(i32(quad & kIndexMask), (1.0f - d * d) * 0.5f, FrameX(quad), FrameY(quad), 0, 0, 0, 0);
}

void TileDrawerPhysical::GenerateVerticesInCamera(plexa2d::OrthoView& view) {
    if (!m_world) return;
    const i64 frame = i64(framework::GetFrameCounter());
    // A second call in the same frame changes nothing, even with a different view.
    if (frame == m_lastGeneratedFrame) return;
    m_lastGeneratedFrame = frame;
    m_tileQuads.clear();
    m_waterQuads.clear();
    m_gasQuads.clear();
    m_foamQuadCount = 0;
    m_highlights.clear();
    for (auto& list : m_bumpQuads) list.clear();
    // Reset keeps the batch's storage.
    m_gasBatch.Reset();

    const TileWorldPhysical& w = *m_world;
    const f32 s = w.GetTileSize();
    const i32 width = w.GetWidth(), height = w.GetHeight();
    m_frameWidth = width;
    m_frameTileSize = s;
    // Tables are copied only after a Set call marked them changed, so passes later this frame read
    // the copies.
    if (m_tablesChanged) {
        std::copy(std::begin(m_frames), std::end(m_frames), m_frameFrames);
        m_frameBumpRects = m_bumpRects;
        std::copy(m_bumpSize, m_bumpSize + 2, m_frameBumpSize);
        std::copy(m_bumpOffset, m_bumpOffset + 2, m_frameBumpOffset);
        m_tablesChanged = false;
    }
    TileRange range;
    if (!VisibleRange(view, 12.0f, "GenerateVerticesInCamera", range)) {
        // The lists were already emptied above, so the frame draws nothing.
        m_highlightCount = 0;
        m_charge.Set(GetHeldBytes());
        return;
    }
    // The tiles and their water bytes by the tile's index (the water grid is
    // as wide as the tile grid).
    const PhysicalTile* tiles = w.GetTiles();
    const u8* cells = w.GetWater().GetCells();
    for (i32 r = range.y0; r <= range.y1; ++r) {
        for (i32 c = range.x0; c <= range.x1; ++c) {
            // Row-major index: for example, row 3, column 5 of a 100-wide world is 305.
            const u32 index = u32(r) * u32(width) + u32(c);
            const PhysicalTile& tile = tiles[index];
            if (tile.ObjectIndex() != kInvalidTileObjectId) {
                const TileObjectInfo& info = w.GetTileObjectInfoSafe(tile.ObjectIndex());
                // Only the object's anchor tile adds it, so an object covering several tiles is
                // drawn once.
                if (!info.IsFree() && info.TileX() == c && info.TileY() == r) AddTileObject(info, index);
            }
            if (tile.poisonGas > 6) m_gasQuads.push_back(index | u32(tile.poisonGas) << kIndexBits);
            const u32 cell = cells[index];
            // Cells below 16 have level 0 in bits 4..7: no water.
            if (cell < 16) continue;
            // Above the top row counts as no water (0); below the bottom row counts as 15.
            const u32 above = r + 1 < height ? cells[index + u32(width)] : 0;
            const u32 below = r > 0 ? cells[index - u32(width)] : 15;
            // For example, cell 0x30 with 0 above and 0x40 below is a surface: 0x40 & 15 is 0, but
            // 0x40 > 0x30 and the cell is below 128.
            const bool surface =
                above < 16 && ((below & 15) != 0 || below > cell) && (cell < 128 || (above & 15) == 0);
            // Bits 0..3 hold the level and bit 4 the surface flag.
            m_waterQuads.push_back(index | ((cell >> 4) | (surface ? kWaterSurface : 0)) << kIndexBits);
            // Foam is counted here rather than listed; the foam pass streams the water list and
            // keeps the surface quads.
            m_foamQuadCount += surface;
        }
    }
    // Every dirty object is outlined, whether or not it is in the view.
    for (u32 id : m_world->GetDirtyTiles().GetIds()) {
        const TileObjectInfo& r = w.GetTileObjectInfoSafe(id);
        if (r.IsFree()) continue;
        const f32 x0 = f32(r.TileX()) * s, y0 = f32(r.TileY()) * s;
        const f32 x1 = x0 + 2 * s, y1 = y0 + 2 * s;
        // Four segments (eight points) outline the object's 2 × 2 tile square.
        m_highlights.insert(m_highlights.end(),
                            {{x0, y0}, {x0, y1}, {x0, y1}, {x1, y1}, {x1, y1}, {x1, y0}, {x1, y0}, {x0, y0}});
    }
    m_highlightCount = i32(m_highlights.size());
    // Records this frame's bytes with the native-memory charge.
    m_charge.Set(GetHeldBytes());
}

std::vector<TileVertex> TileDrawerPhysical::TileVertices() const {
    return Whole<TileVertex>(m_tileQuads, [this](u32 q, auto& out) { TileQuad(q, out); });
}

std::vector<TileVertex> TileDrawerPhysical::BumpVertices(i32 layer) const {
    if (layer < 0 || layer >= kBumpLayers) return {};
    return Whole<TileVertex>(m_bumpQuads[layer], [this](u32 q, auto& out) { BumpQuad(q, out); });
}

std::vector<WaterVertex> TileDrawerPhysical::WaterVertices() const {
    return Whole<WaterVertex>(m_waterQuads, [this](u32 q, auto& out) { WaterQuad(q, out); });
}

std::vector<PointVertex> TileDrawerPhysical::FoamVertices() const {
    return Whole<PointVertex>(m_waterQuads, [this](u32 q, auto& out) { FoamQuad(q, out); });
}

std::vector<WaveVertex> TileDrawerPhysical::GasVertices() const {
    // A copy, including the wave table, so the drawer's own batch stays untouched.
    WaveQuadBatch batch = m_gasBatch;
    batch.Reset();
    for (u32 q : m_gasQuads) GasQuad(q, batch);
    return batch.GetVertices();
}

size_t TileDrawerPhysical::GetHeldBytes() const {
    // Counts capacity, not size, so storage kept after clear is included.
    auto bytes = [](const auto& v) { return v.capacity() * sizeof(v[0]); };
    size_t n = bytes(m_tileQuads) + bytes(m_waterQuads) + bytes(m_gasQuads) + bytes(m_tileSlice) +
               bytes(m_waterSlice) + bytes(m_pointSlice) + bytes(m_gasBatch.GetVertices()) + bytes(m_highlights) +
               bytes(m_gridVertices);
    for (const auto& list : m_bumpQuads) n += bytes(list);
    return n;
}

void TileDrawerPhysical::GenerateGridVerticesInCamera(plexa2d::OrthoView& view) {
    if (!m_world) return;
    const f32 s = m_world->GetTileSize();
    TileRange g;
    // Cleared first, so a view that shows nothing leaves no grid. This list is not limited to once
    // per frame.
    m_gridVertices.clear();
    if (!VisibleRange(view, 0.0f, "GenerateGridVerticesInCamera", g)) return;
    // Counted wide from ordered ends (VisibleRange gives x0 <= x1, y0 <= y1).
    m_gridVertices.reserve(size_t(2 * (i64(g.x1) - g.x0) + 2 * (i64(g.y1) - g.y0) + 8));
    // For example, columns 0..9 and rows 0..4 give 11 vertical and 6 horizontal lines: 34 points,
    // the 2·9 + 2·4 + 8 reserved.
    for (i32 j = g.x0; j <= g.x1 + 1; ++j) {
        m_gridVertices.push_back({f32(j) * s, f32(g.y0) * s});
        m_gridVertices.push_back({f32(j) * s, f32(g.y1 + 1) * s});
    }
    for (i32 i = g.y0; i <= g.y1 + 1; ++i) {
        m_gridVertices.push_back({f32(g.x0) * s, f32(i) * s});
        m_gridVertices.push_back({f32(g.x1 + 1) * s, f32(i) * s});
    }
    m_charge.Set(GetHeldBytes());
}

// ---- passes

void TileDrawerPhysical::DrawTiles() {
    // No program is begun here; the script binds the tile or mask program.
    Stream(kFormatTile, m_tileQuads, m_tileSlice, [this](u32 q, auto& out) { TileQuad(q, out); });
}

bool TileDrawerPhysical::DrawTilesBump(i32 layer) {
    if (layer < 0 || layer >= kBumpLayers) return false;
    // Shares the tile slice with DrawTiles; Stream clears it before use.
    Stream(kFormatTile, m_bumpQuads[layer], m_tileSlice, [this](u32 q, auto& out) { BumpQuad(q, out); });
    return true;
}

// The grid list holds segments (pairs of points): drawn as lines.
void TileDrawerPhysical::DrawGrids() const { Submit(kFormatPoint, orm::kPrimLineList, m_gridVertices); }

void TileDrawerPhysical::DrawWaters() {
    tyx::GlWrap* wrap = tyx::GetGlWrap();
    if (m_waterQuads.empty() || !wrap) return;
    // Water draws opaque, with blending off.
    wrap->Disable(tyx::kCapBlend);
    wrap->SetColor(1, 1, 1, 1);
    if (!BeginPass(m_water, PairPass::Water)) return;
    const f32 t[4] = {m_elapsed, m_elapsed, m_elapsed, m_elapsed};
    m_water.SetVertexVector(0, t);
    orm::GfxContext_c* ctx = orm::GetCurrentGfxContext();
    orm::FrameBuffer_c* target = ctx ? ctx->GetFrameBuffer() : nullptr;
    const orm::ColourSurface_c* colour = target ? target->GetDesc().colour[0].Get() : nullptr;
    // For example, a viewport 0..1280 on a 1280-wide surface gives 0.5 and 0.5. Without a colour
    // surface, vector 1 keeps its last value.
    if (colour && colour->width > 0 && colour->height > 0) {
        const orm::Viewport_s& v = ctx->GetViewport();
        const f32 w = f32(colour->width), h = f32(colour->height);
        // Sums of edges are taken wide: an edge may be at either end of the int range.
        const f32 mapping[4] = {f32(i64(v.right) - v.left) * 0.5f / w, f32(i64(v.top) - v.bottom) * 0.5f / h,
                                f32(i64(v.left) + v.right) * 0.5f / w, f32(i64(v.top) + v.bottom) * 0.5f / h};
        m_water.SetVertexVector(1, mapping);
    }
    Stream(kFormatWater, m_waterQuads, m_waterSlice, [this](u32 q, auto& out) { WaterQuad(q, out); });
    m_water.End();
}

void TileDrawerPhysical::DrawWatersFoam() {
    tyx::GlWrap* wrap = tyx::GetGlWrap();
    // The count skips the pass, and its program begin, when no water quad is a surface.
    if (m_foamQuadCount == 0 || !wrap) return;
    wrap->Enable(tyx::kCapBlend);
    wrap->SetColor(1, 1, 1, 1);
    if (!BeginPass(m_foam, PairPass::Foam)) return;
    Stream(kFormatPoint, m_waterQuads, m_pointSlice, [this](u32 q, auto& out) { FoamQuad(q, out); });
    m_foam.End();
}

void TileDrawerPhysical::DrawPoisonGases() {
    tyx::GlWrap* wrap = tyx::GetGlWrap();
    if (m_gasQuads.empty() || !wrap) return;
    wrap->Enable(tyx::kCapBlend);
    // Source-alpha blending for colour and additive for alpha.
    wrap->BlendFuncSeparate(kBlendSrcAlpha, kBlendOneMinusSrcAlpha, kBlendOne, kBlendOne);
    wrap->SetColor(1, 1, 1, 1);
    if (BeginPass(m_gas, PairPass::Gas)) {
        // Tile size defaults to 16 without a world.
        const f32 v[4] = {m_elapsed, m_world ? m_world->GetTileSize() : 16.0f, 0, 0};
        m_gas.SetVertexVector(0, v);
        // The batch is the slice of format 35.
        m_gasBatch.Reset();
        for (u32 q : m_gasQuads) {
            GasQuad(q, m_gasBatch);
            // Flushed at a slice, like Stream, so the batch stays within its reservation.
            if (m_gasBatch.GetVertices().size() >= kSliceVertices) {
                m_gasBatch.Submit();
                m_gasBatch.Reset();
            }
        }
        m_gasBatch.Submit();
        m_gasBatch.Reset();
        m_gas.End();
    }
    // The colour blend factors are used for alpha again, restored even when the pass drew nothing.
    wrap->BlendFuncSeparate(kBlendSrcAlpha, kBlendOneMinusSrcAlpha, kBlendSrcAlpha, kBlendOneMinusSrcAlpha);
}

void TileDrawerPhysical::DrawHighlights() {
    tyx::GlWrap* wrap = tyx::GetGlWrap();
    // Init zeroes the count; a view that shows nothing also leaves it 0.
    if (m_highlightCount == 0 || m_highlights.empty() || !wrap) return;
    // Black at 15% opacity.
    wrap->SetColor(0, 0, 0, 0.15f);
    if (!BeginPass(m_grid, PairPass::Highlights)) return;
    Submit(kFormatPoint, orm::kPrimLineList, m_highlights);
    m_grid.End();
}

}  // namespace kiln
