// The sprite manager: keeps its drawables sorted by priority and registration
// order, hands out depths, splits them into four render-pass lists and draws a
// pass, binding an info only when it differs from the one bound before. All
// managers write their quads into the one shared quad buffer of the program,
// whose two halves alternate by application frame.
#pragma once
#include <vector>

#include "engine/common/handle.h"
#include "engine/gfx/constant_buffer.h"
#include "lib/tyx/vram_buffer.h"
#include "lib/tyx/vram_manager.h"
#include "lib/varrow_display/drawable.h"
#include "script/gmVariable.h"

class gmMachine;

namespace plexa2d {

// The 80-byte vertex of sprites and texts: five four-float attributes.
struct SpriteVertex {
    f32 position[4];  // x, y, depth, angle
    f32 colour[4];
    f32 outColour[4];
    f32 sizePivot[4];  // half size x, y (times scale), pivot x, y
    f32 uvCorner[4];   // u, v, corner x, corner y
};
static_assert(sizeof(SpriteVertex) == 80, "80-byte vertices");

// The quads of a batch are written into one staging array and uploaded at
// its flush into the current half's device buffer, at their place in the
// frame. The halves alternate by application frame; a half's device buffer
// starts at the capacity given to Init and grows at a flush to hold the frame's
// quads so far (up to kGrowLimit quads; past it the half is flushed and
// refilled from its start within the frame), so every quad asked for is drawn.
// The staging array holds only the quads since the last flush (flushed quads
// are never read from it again), so both halves share it.
class SharedQuadBuffer {
public:
    static constexpr u32 kVertexBytes = 80;
    // A half grows up to this many quads; a frame that needs more reuses it.
    static constexpr u32 kGrowLimit = 65536;
    // One request above this many quads is refused.
    static constexpr u32 kMaxRequest = 1u << 20;

    void Init(u32 capacity, tyx::VramManager* vram);
    void Release();
    // Room for n quads (4n vertices) in the current half: grows the staging
    // array, or flushes what is pending and starts the half again, when the
    // half is full. Null only when n is 0 or above kMaxRequest, or the buffers
    // are missing. The pointer is good until the next AllocQuads or Flush.
    SpriteVertex* AllocQuads(u32 n);
    void Flush();
    // The half switch at the first draw of an application frame.
    void BeginFrameIfNew();

    u32 capacity = 0;  // the starting size of each half, in quads
    tyx::VramManagerHandle vram;
    u32 half = 0;
    u32 cursor = 0;  // vertices written in the current half
    u32 pending = 0;  // quads since the last flush
    u32 drawnThisFrame = 0;
    u32 firstPending = 0;  // vertex index
    u32 lastFrame = 0xFFFFFFFFu;
    common::StrongHandle<tyx::VertexArraySpec> layout;
    // The pending quads: vertex i of the half's vertex firstPending + i.
    std::vector<SpriteVertex> staging;
    struct Half {
        tyx::VertexArrayBinding binding;
        u32 quads = 0;  // room of the device buffer
    } halves[2];

private:
    // Makes a half's device buffer hold `quads` quads (its contents are not kept).
    void Resize(Half& h, u32 quads);
};

// The program's shared quad buffer; null before InitSharedBuffers.
SharedQuadBuffer* GetSharedQuadBuffer();

class SpriteMng : public common::StrongHandledObject<SpriteMng> {
public:
    enum Flags_e : u32 {
        kCompactRegistered = 1,
        kScissor = 2,
        kDirty = 4,
        kSortDescending = 0x10,
        kAlphaTest = 0x20,
        kCompactVisible = 0x80,
        kFrustumCheck = 0x100,
    };
    static constexpr i32 kPasses = 4;
    static constexpr i32 kGridSize = 64;
    static constexpr f32 kCellScale = 0.0016666667f;  // 1 / 600 world units

    struct Entry {
        DrawableObject* drawable;
        BindableObject* info;
        u32 priority;
        u32 infoIndex;
    };
    struct Pass {
        std::vector<Entry> entries;
        u8 descending = 0;
        i32 infoFilter = -1;
    };
    struct Cell {
        std::vector<DrawableObject*> items;
    };

    SpriteMng();
    ~SpriteMng() override;

    virtual i32 GetScriptTypeId() const;
    // Draws the pass held in the program-wide current pass.
    virtual void Draw();

    void Add(DrawableObject* d);
    void Remove(DrawableObject* d);
    void OnVisibilityChanged(DrawableObject* d, bool visible);
    void AddToVisibility(DrawableObject* d);
    void AppendMoved(DrawableObject* d) { moved.push_back(d); }
    bool IsRegistered(const DrawableObject* d) const;
    // Switching moves the registered drawables between the visible list and
    // the grid structures.
    void SetFrustumCheck(bool on);

    void Refresh();
    void DrawPass(i32 pass);
    void SetPrepareObject(const gmVariable& object) { prepareObject = object; }

    static void InitSharedBuffers(u32 capacity, tyx::VramManager* vram);
    static void ReleaseSharedBuffers();
    // The pass the next Draw draws (0..3).
    static void SetCurrentPass(i32 pass);

    std::vector<DrawableObject*> registered;
    std::vector<DrawableObject*> visible;
    std::vector<DrawableObject*> moved;
    u16 visibleGroup = 0xFFFF;
    u32 viewCells = 0xFFFFFFFFu;
    std::vector<DrawableObject*> ungridded;
    std::vector<Cell> grid;  // kGridSize x kGridSize, made with the frustum check
    Pass passes[kPasses];
    u32 flags = 0;
    i32 scissorRect[4] = {0, 0, 0, 0};
    i32 pixelScissor[4] = {0, 0, 1920, 1080};
    f32 depthStart = 0.0f;
    f32 depthStep = -1.0f;
    // PrepareDraw's bound object, kept reachable by the manager's script value.
    gmVariable prepareObject;

private:
    void CompactRegistered();
    void CompactVisible();
    void UpdateGridCells();
    void CollectVisibleFromGrid();
    void SortVisible();
    void BuildPassLists();
    void RemoveFromCells(DrawableObject* d, u32 cells);
    void AddToCells(DrawableObject* d, u32 cells);
    void ComputeViewCells();

    orm::ConstantBufferLayout_s m_layout;
    orm::ConstantBufferBinding_s m_binding;
};

// Packs the cell rectangle of a bounds box (min x, min y, max x, max y).
u32 GridCellsOfBounds(const f32 bounds[4]);

// The script type SpriteMng, its constants and the K functions beside it.
void RegisterSpriteMngBindings(gmMachine* machine);

}  // namespace plexa2d
