// The tile drawer: turns the visible part of a tile world into quads once per
// application frame and draws them in separate passes that scripts
// call in the order they choose (tiles, tile mask, six bump layers, water,
// foam, poison gas, grid lines and highlighted tile objects). Scripts bind the
// textures, and the programs of the tile, mask, bump and grid passes; the
// water, foam, gas and highlight passes begin the program pairs handed to the
// drawer. Main thread only; coordinates are world units, rows grow upwards.
#pragma once
#include <vector>

#include "app/Kiln/cpp/tiles/tile_world_physical.h"
#include "engine/common/handle.h"
#include "engine/common/native_memory.h"
#include "lib/tyx/texture_object.h"
#include "lib/varrow_display/shader_programs.h"

namespace plexa2d {
class OrthoView;
}

namespace kiln {

// Format 27: position x, y, z (the tile kind), texture u, v.
struct TileVertex {
    f32 x, y, z, u, v;
};
static_assert(sizeof(TileVertex) == 20, "vertex format 27 is 20 bytes");
// Format 1: x, y and the water level (1..15).
struct WaterVertex {
    f32 x, y, level;
};
// Format 0.
struct PointVertex {
    f32 x, y;
};
// Format 35: position (x, y, corner x, corner y), colour, texture (u, v, phase, alpha).
struct WaveVertex {
    f32 position[4];
    f32 colour[4];
    f32 texture[4];
};
static_assert(sizeof(WaveVertex) == 48, "vertex format 35 is 48 bytes");

struct TexRect {
    f32 uMin = 0, vMin = 0, uMax = 0, vMax = 0;
};

// Quads of poison gas, each nudged by an entry of a fixed table of random
// offsets and coloured by a phase of its position.
class WaveQuadBatch {
public:
    static constexpr size_t kReservedVertices = 0x8000;
    static constexpr size_t kWaveEntries = 1024;

    void Clear();
    void Init();
    void Reset() { m_vertices.clear(); }
    void AddWaveQuad(i32 index, f32 alpha, f32 x, f32 y, f32 uMin, f32 vMin, f32 uMax, f32 vMax);
    void Submit() const;

    const std::vector<WaveVertex>& GetVertices() const { return m_vertices; }
    const std::vector<Float4>& GetWaves() const { return m_waves; }

private:
    std::vector<WaveVertex> m_vertices;
    std::vector<Float4> m_waves;
};

// A vertex and a fragment program and the shader program linked from them,
// rebuilt on first use after either member changes.
struct TileProgramPair {
    common::StrongHandle<cg_internal::VertexProgram> vertex;
    common::StrongHandle<cg_internal::FragmentProgram> fragment;
    common::StrongHandle<cg_internal::ShaderProgram> program;

    // Whether the programs' parameters have been looked over since they were
    // handed over (a pass says once what they leave unset).
    bool looked = false;

    void SetVertex(cg_internal::VertexProgram* p) { vertex = p, program = nullptr, looked = false; }
    void SetFragment(cg_internal::FragmentProgram* p) { fragment = p, program = nullptr, looked = false; }
    // Begins the pair with the vertex program's first matrix set to the
    // current projection x model-view; false (nothing begun) without a pair.
    bool Begin();
    void End();
    // The vertex program's vector parameter i, when registered.
    void SetVertexVector(size_t i, const f32 value[4]);
};

class TileDrawerPhysical : public common::StrongHandledObject<TileDrawerPhysical> {
public:
    static constexpr i32 kKinds = 13;
    static constexpr i32 kVariants = 15;
    static constexpr i32 kBumpLayers = 6;
    static constexpr i32 kWaterSlots = 3;
    // SetBumpTextureSize makes at most this many cells.
    static constexpr i32 kMaxBumpCells = 4096;

    TileDrawerPhysical();
    ~TileDrawerPhysical() override;

    void Init() { m_highlightCount = 0; }
    // Elapsed time += frame-step scale / 60: nominal seconds.
    void Update();
    void SetTileWorld(TileWorldPhysical* world) { m_world = world; }
    TileWorldPhysical* GetTileWorld() const { return m_world.Get(); }
    void SetupFake3D(f32 a, f32 b, f32 c, f32 d);
    const f32* GetFake3D() const { return m_fake3D; }
    void SetTexture(tyx::TextureObject* texture, i32 columns, i32 rows);
    // False (nothing changed) for a kind or variant outside the table, or
    // before a texture has given columns and rows.
    bool SetTextureFrame(i32 kind, i32 variant, i32 column, i32 row);
    const TexRect& GetTextureFrame(i32 kind, i32 variant) const { return m_frames[kind * kVariants + variant]; }
    // False for a slot outside 0..5.
    bool SetBumpTexture(i32 slot, tyx::TextureObject* texture);
    // False (nothing changed) for sizes or counts below 1 or too many cells.
    bool SetBumpTextureSize(i32 width, i32 height, i32 columns, i32 rows);
    // False for a slot outside 0..2.
    bool SetWaterTexture(i32 slot, tyx::TextureObject* texture);
    void Release() { m_texture = nullptr; }

    TileProgramPair& WaterPrograms() { return m_water; }
    TileProgramPair& FoamPrograms() { return m_foam; }
    TileProgramPair& GasPrograms() { return m_gas; }
    TileProgramPair& GridPrograms() { return m_grid; }

    // Rebuilds every list from the visible part of the world, at most once per
    // application frame; nothing without a world.
    void GenerateVerticesInCamera(plexa2d::OrthoView& view);
    void GenerateGridVerticesInCamera(plexa2d::OrthoView& view);

    void DrawTiles();
    void DrawTilesMask() { DrawTiles(); }
    // False for a layer outside 0..5.
    bool DrawTilesBump(i32 layer);
    void DrawWaters();
    void DrawWatersFoam();
    void DrawPoisonGases();
    void DrawGrids() const;
    void DrawHighlights();

    // The vertices each pass draws this frame, made from the frame's quads as
    // the pass makes them (the passes hand them to the device a slice at a
    // time and never hold a whole list).
    std::vector<TileVertex> TileVertices() const;
    std::vector<TileVertex> BumpVertices(i32 layer) const;
    std::vector<WaterVertex> WaterVertices() const;
    std::vector<PointVertex> FoamVertices() const;
    std::vector<WaveVertex> GasVertices() const;
    size_t GetTileQuadCount() const { return m_tileQuads.size(); }
    size_t GetWaterQuadCount() const { return m_waterQuads.size(); }
    size_t GetFoamQuadCount() const { return m_foamQuadCount; }
    size_t GetGasQuadCount() const { return m_gasQuads.size(); }
    // Bytes held for the frame's lists and for the slices on their way to the
    // device: four a quad, a slice of each vertex format at most, and the
    // grid and highlight points.
    size_t GetHeldBytes() const;
    const std::vector<PointVertex>& GetGridVertices() const { return m_gridVertices; }
    const std::vector<PointVertex>& GetHighlightVertices() const { return m_highlights; }
    const WaveQuadBatch& GetGasBatch() const { return m_gasBatch; }
    i32 GetHighlightCount() const { return m_highlightCount; }
    const std::vector<TexRect>& GetBumpRects() const { return m_bumpRects; }
    f32 GetElapsedTime() const { return m_elapsed; }

private:
    struct TileRange {
        i32 x0, y0, x1, y1;
    };
    // What a quad of the frame keeps of its tile: the tile's linear index in
    // the low 24 bits (grids stay below 2^24 tiles) and, in the high 8, the
    // frame table entry (tiles), the kind and edge number (bump layers), the
    // level and the surface bit (water) or the gas level (gas). The passes
    // make the vertices from these when they draw.
    static constexpr u32 kIndexBits = 24;
    static constexpr u32 kIndexMask = (1u << kIndexBits) - 1;
    static constexpr u32 kWaterSurface = 16;

    // The passes that begin a program pair of their own.
    enum class PairPass { Water, Foam, Gas, Highlights };
    // Begins a pass's pair; when it cannot, says why on the debug output (no
    // pair handed over, or another program begun and not ended), once a run
    // for each pass and reason, and the pass draws nothing. Once the pair is
    // begun, a variable of its programs that no registered parameter binds
    // (it reads 0) is said, once for the pair's programs, naming the program
    // and the variable.
    static bool BeginPass(TileProgramPair& pair, PairPass pass);

    // The tiles a view shows, clamped to the world; false, saying why once a
    // run, for a view whose corners are not finite (a new view has no
    // viewport yet, so no width): such a view shows nothing.
    bool VisibleRange(plexa2d::OrthoView& view, f32 leftMargin, const char* caller, TileRange& range) const;
    void AddTileObject(const TileObjectInfo& r, u32 tile);
    void TileQuad(u32 quad, std::vector<TileVertex>& out) const;
    void BumpQuad(u32 quad, std::vector<TileVertex>& out) const;
    void WaterQuad(u32 quad, std::vector<WaterVertex>& out) const;
    void FoamQuad(u32 quad, std::vector<PointVertex>& out) const;
    void GasQuad(u32 quad, WaveQuadBatch& out) const;
    f32 FrameX(u32 quad) const { return f32((quad & kIndexMask) % u32(m_frameWidth)) * m_frameTileSize; }
    f32 FrameY(u32 quad) const { return f32((quad & kIndexMask) / u32(m_frameWidth)) * m_frameTileSize; }

    common::StrongHandle<TileWorldPhysical> m_world;
    std::vector<u32> m_tileQuads;
    std::vector<u32> m_waterQuads;
    std::vector<u32> m_bumpQuads[kBumpLayers];
    std::vector<u32> m_gasQuads;
    size_t m_foamQuadCount = 0;
    std::vector<PointVertex> m_gridVertices;
    std::vector<PointVertex> m_highlights;
    common::NativeCharge m_charge;  // GetHeldBytes as of the last list made (native_memory.h)
    i64 m_lastGeneratedFrame = -1;
    common::StrongHandle<tyx::TextureObject> m_texture;
    common::StrongHandle<tyx::TextureObject> m_bumpTextures[kBumpLayers];
    common::StrongHandle<tyx::TextureObject> m_waterTextures[kWaterSlots];
    i32 m_columns = 1, m_rows = 1;
    TexRect m_frames[kKinds * kVariants];
    f32 m_texel[2] = {0, 0};
    std::vector<TexRect> m_bumpRects;
    f32 m_bumpSize[2] = {0, 0};
    f32 m_bumpOffset[2] = {0, 0};
    f32 m_fake3D[4] = {0, 0, 0, 0};
    TileProgramPair m_water;
    TileProgramPair m_foam;
    TileProgramPair m_grid;
    WaveQuadBatch m_gasBatch;
    TileProgramPair m_gas;
    f32 m_elapsed = 0;
    i32 m_highlightCount = 0;
    // The frame's quads are drawn as generation saw the world and the tables,
    // whatever changes before the passes: the world's width and tile size,
    // and copies of the frame and bump tables (taken when they changed).
    i32 m_frameWidth = 1;
    f32 m_frameTileSize = 0;
    bool m_tablesChanged = true;
    TexRect m_frameFrames[kKinds * kVariants];
    std::vector<TexRect> m_frameBumpRects;
    f32 m_frameBumpSize[2] = {0, 0};
    f32 m_frameBumpOffset[2] = {0, 0};
    // One slice of vertices on its way to the device, per format (the gas
    // batch is that of format 35).
    std::vector<TileVertex> m_tileSlice;
    std::vector<WaterVertex> m_waterSlice;
    std::vector<PointVertex> m_pointSlice;
};

}  // namespace kiln
