// The tile interactor: a body's axis-aligned collision box against the
// physical tile grid. Its sweep moves the box by one step's displacement,
// stopping it 0.01 units short of the faces of tiles that block (horizontal
// axis first, then vertical), and records the contact; ejection pushes a box
// out of the tiles it overlaps; the liquid and query operations measure water
// and gas in the box and collect the tile objects that touch it or lie beside
// its sides into numbered result slots.
//
// Coordinates are world units, x right, y up; a tile is 16 units and rows grow
// upwards. Direction indices: 0 left (-x), 1 right (+x), 2 up (+y), 3 down (-y).
// T(v) is the tile index of a coordinate: v / 16 clamped to the grid's largest
// index and truncated (NaN gives 0).
//
// Without a tile world in the environment the sweep moves freely, ejection
// and grounding change nothing, measurements are 0 and queries give empty
// slots.
#pragma once
#include <vector>

#include "app/Kiln/cpp/physics/physics_environment.h"

namespace kiln {

// Unit normals and the attribute that blocks a box moving out through each
// side, by direction index.
extern const Float4 kDirectionNormals[4];
extern const u32 kDirectionBlockingAttribute[4];
// The normal of a direction, the zero vector for any other index.
Float4 DirectionNormal(i32 direction);
// T(v): v x inverse tile size clamped to [0, largest] and truncated; NaN
// gives 0, an infinity the clamped end.
i32 TileIndexOf(f32 v, f32 inverseTileSize, f32 largest);

struct CollidedTile {
    i32 x = 0, y = 0;
    i32 edgeDirection = 0;  // the touched face: 2 ground, 1 wall on the left, 0 on the right, 3 roof
};

struct TouchQuerySlot {
    CollectedTileObjects list;
    u32 attributes = 0;  // OR of the listed objects' attributes
};

struct AdjacentQuerySlot {
    TouchQuerySlot sides[4];  // by direction index
};

class PhysicsTileInteractor : public common::StrongHandledObject<PhysicsTileInteractor> {
public:
    enum Flags : u32 {
        kDisabled = 1,
        kKeepHorizontalVelocity = 2,
        kEscalatorGround = 4,
    };
    enum CollidedFlags : u32 {
        kCollidedWallL = 1,
        kCollidedWallR = 2,
        kCollidedRoof = 4,
        kCollidedGround = 8,
    };
    // At most this many slots of each query kind exist until ClearQuery;
    // a query past it gives slot -1.
    static constexpr i32 kMaxQuerySlots = 65536;

    struct SweepResult {
        Float4 position;
        Float4 displacement;
    };

    explicit PhysicsTileInteractor(PhysicsEnvironment* environment);
    ~PhysicsTileInteractor() override;

    PhysicsEnvironment* GetEnvironment() const { return m_environment.Get(); }

    // --- box and settings ----------------------------------------------------------
    void SetSize(f32 x, f32 y);
    void SetOffset(f32 x, f32 y) { m_offset = {x, y, 0, 0}; }
    const Float4& GetSize() const { return m_size; }
    const Float4& GetHalfSize() const { return m_half; }
    const Float4& GetOffset() const { return m_offset; }
    u32 GetFlags() const { return m_flags; }
    void SetEnabled(bool enabled) { SetFlag(kDisabled, !enabled); }
    void SetResolveVelocityX(bool resolve) { SetFlag(kKeepHorizontalVelocity, !resolve); }
    void SetCollidedEscalatorGround(bool on) { SetFlag(kEscalatorGround, on); }
    // Stores the one-way setting (read by nothing) and the pass-through mask.
    void SetOnewayPass(i32 oneway, u32 passMask)
    {
        m_oneway = oneway;
        m_passMask = passMask;
    }
    i32 GetOneway() const { return m_oneway; }
    u32 GetPassMask() const { return m_passMask; }
    // Tiles owned by the game object with this id never block; 1 ignores nothing.
    // Id 0 (an object in no manager) is the owner of every unowned tile, so it
    // ignores nothing as well.
    void SetIgnoredGameObjectId(i32 id) { m_ignoredId = id == 0 ? 1 : id; }
    i32 GetIgnoredGameObjectId() const { return m_ignoredId; }

    // --- sweep and contact state -----------------------------------------------------
    // Moves the box at p by d (x and y used). The result stays valid until the
    // next sweep.
    const SweepResult& Sweep(const Float4& p, Float4 d);
    const SweepResult& GetResult() const { return m_result; }
    void ResetCollided();
    u32 GetCollidedFlags() const { return m_collidedFlags; }
    bool IsCollided() const { return m_collidedFlags != 0; }
    bool IsCollidedGround() const { return (m_collidedFlags & kCollidedGround) || (m_flags & kEscalatorGround); }
    i32 GetWallNormalIndex() const { return m_wallNormal; }
    i32 GetGroundNormalIndex() const { return m_groundNormal; }
    f32 GetWallX() const { return m_wallX; }
    f32 GetGroundY() const { return m_groundY; }
    f32 GetWallSpeed() const { return m_wallSpeed; }
    f32 GetGroundSpeed() const { return m_groundSpeed; }
    const std::vector<CollidedTile>& GetCollidedTiles() const { return m_collided; }

    // --- ejection ---------------------------------------------------------------------
    // Whether the line of tiles along one side of the box at p blocks that way.
    bool IsBlockedOnSide(const Float4& p, i32 direction) const;
    // One ejection out of the tile line on a side (at most a tile and 0.01).
    Float4 Eject(const Float4& p, i32 direction) const;
    // Ejections until one no longer moves the box; p when n all moved it.
    Float4 EjectRepeated(const Float4& p, i32 direction, i32 n) const;
    Float4 EjectToGrounded(const Float4& p, i32 attempts, i32 sideSteps) const;
    // The box at p rests on ground: its bottom edge less than 0.02 above a row
    // boundary with a free tile above and a collision tile below.
    bool HasGrounded(const Float4& p) const;

    // --- the tile tests of the solvers ---------------------------------------------------
    // The tile holds an object with the attribute that is not passed through
    // and not owned by the ignored game object.
    bool IsBlockingTile(i32 index, u32 attribute) const;
    // From a start row (down, up) or column (left, right), clamped to the
    // grid, at most count tiles away from it (count < 0: the whole grid),
    // never past the grid's edge: the first blocking tile's row or column, or -1.
    i32 ScanDown(i32 column, i32 startRow, u32 attribute, i32 count) const;
    i32 ScanUp(i32 column, i32 startRow, u32 attribute, i32 count) const;
    i32 ScanLeft(i32 row, i32 startColumn, u32 attribute, i32 count) const;
    i32 ScanRight(i32 row, i32 startColumn, u32 attribute, i32 count) const;
    // Any blocking tile with the attribute in the tile rectangle (inclusive).
    bool IsEmbedded(i32 x0, i32 y0, i32 x1, i32 y1, u32 attribute) const;
    // Any tile of a completed building that ejects bodies in the rectangle
    // (false when it lies wholly outside the grid).
    bool AnyCompletedBuildingInRect(i32 x0, i32 y0, i32 x1, i32 y1) const;

    // --- liquids -------------------------------------------------------------------------
    // Mean water level (0..1) and poison gas (0..1) of the box's tiles.
    f32 CalcWater(const Float4& p) const;
    f32 CalcPoisonGas(const Float4& p) const;
    void AddPoisonGas(const Float4& p, i32 amount);
    void ErasePoisonGas(const Float4& p);

    // --- box points --------------------------------------------------------------------
    Float4 CalcP00(const Float4& p) const;
    Float4 CalcP01(const Float4& p) const;
    Float4 CalcP10(const Float4& p) const;
    Float4 CalcP11(const Float4& p) const;
    // A corner by two direction indices, an edge middle by one (an index
    // outside 0..3 counts as no offset along that axis).
    Float4 CalcCornerPos(const Float4& p, i32 dx, i32 dy) const;
    Float4 CalcEdgePos(const Float4& p, i32 direction) const;

    // --- queries ---------------------------------------------------------------------------
    // Touch queries: the tile objects in the box grown by the margin; they
    // return the new slot's index.
    i32 QueryTouchTileObjects(const Float4& p, const Float4& margin);
    i32 QueryTouchBuildingTileObjects(const Float4& p, const Float4& margin);
    i32 QueryTouchBuildings(const Float4& p, const Float4& margin);
    i32 QueryTouchHasBuildingOxygenTileObjects(const Float4& p, const Float4& margin);
    // Adjacency queries: the tile objects in one-tile strips beside each side.
    i32 QueryAdjacentTileObjects(const Float4& p, const Float4& margin, const Float4& scale);
    i32 QueryAdjacentCollisionTileObjects(const Float4& p, const Float4& margin, const Float4& scale);
    i32 QueryAdjacentBuildings(const Float4& p, const Float4& margin, const Float4& scale);
    void ClearQuery();

    i32 GetTouchSlotCount() const { return i32(m_touchSlots.size()); }
    i32 GetAdjacentSlotCount() const { return i32(m_adjacentSlots.size()); }
    // The slot's list, null for a slot (or direction) outside the current counts.
    const TouchQuerySlot* GetTouchSlot(i32 slot) const;
    const TouchQuerySlot* GetAdjacentSlot(i32 slot, i32 direction) const;

    // Readers of a slot list; an index outside the counts reads as nothing
    // found (0, false or -1).
    static i32 GetQueriedCount(const TouchQuerySlot* s) { return s ? i32(s->list.size()) : 0; }
    static bool AnyQueriedAnyAttributeOf(const TouchQuerySlot* s, u32 mask);
    static i32 GetQueriedTileObjectId(const TouchQuerySlot* s, i32 entry);
    static i32 GetQueriedGameObjectId(const TouchQuerySlot* s, i32 entry);
    i32 FindQueriedAnyAttributeOf(const TouchQuerySlot* s, u32 mask) const;
    i32 FindQueriedGameObjectType(const TouchQuerySlot* s, i32 type) const;
    i32 FindQueriedHighest(const TouchQuerySlot* s) const;

private:
    void SetFlag(u32 bit, bool on) { m_flags = on ? (m_flags | bit) : (m_flags & ~bit); }
    // The environment's tile world, null without one.
    TileWorldPhysical* World() const { return m_environment ? m_environment->GetTileWorld() : nullptr; }
    struct Box {
        f32 minX, minY, maxX, maxY;
    };
    Box BoxAt(f32 x, f32 y) const;
    i32 TX(const TileWorldPhysical& w, f32 v) const;
    i32 TY(const TileWorldPhysical& w, f32 v) const;
    bool IsBlockingTile(const TileWorldPhysical& w, i32 index, u32 attribute) const;
    // One edge solver, for a movement in the direction (0 left wall, 1 right
    // wall, 2 roof, 3 ground). True when it touched something.
    bool Solve(const TileWorldPhysical& w, i32 direction, const Box& box, const Float4& p, const Float4& d);
    i32 Scan(const TileWorldPhysical& w, i32 direction, i32 cross, i32 start, u32 attribute, i32 count) const;
    bool IsEmbedded(const TileWorldPhysical& w, i32 x0, i32 y0, i32 x1, i32 y1, u32 attribute) const;
    // The side test's tile: not passed through, not owned by the ignored object, has the attribute.
    bool SideTileBlocks(const TileWorldPhysical& w, i32 x, i32 y, u32 attribute) const;
    // Calls fn(x, y) for the box's tiles, row by row (none without a world).
    template <class Fn>
    i32 ForEachBoxTile(const TileWorldPhysical& w, const Float4& p, const Fn& fn) const;
    template <class Collect>
    i32 QueryTouch(const Float4& p, const Float4& margin, const Collect& collect);
    template <class Test>
    i32 QueryAdjacent(const Float4& p, const Float4& margin, const Float4& scale, bool perGameObject, const Test& test);
    const TileObjectInfo& RecordOfId(u32 id) const;

    common::StrongHandle<PhysicsEnvironment> m_environment;
    Float4 m_size;
    Float4 m_half;
    Float4 m_offset;
    u32 m_flags = 0;
    SweepResult m_result;
    i32 m_wallNormal = -1;
    i32 m_groundNormal = -1;
    f32 m_wallX = 0;
    f32 m_groundY = 0;
    f32 m_wallSpeed = 0;
    f32 m_groundSpeed = 0;
    std::vector<CollidedTile> m_collided;
    u32 m_collidedFlags = 0;
    std::vector<TouchQuerySlot> m_touchSlots;
    std::vector<AdjacentQuerySlot> m_adjacentSlots;
    i32 m_oneway = -1;
    u32 m_passMask = 0;
    i32 m_ignoredId = 1;
    // The solver's found tiles (kept to reuse its storage).
    std::vector<CollidedTile> m_solverList;
};

}  // namespace kiln
