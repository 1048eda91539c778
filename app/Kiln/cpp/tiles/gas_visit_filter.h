// Which random gas visits can change anything. A gas pass visits tiles drawn
// from the world's random source, over the whole world; most visits change
// nothing: a tile without gas and momentum outside the atmosphere rows, and
// as much a still tile among neighbours of the same gas (a sky full of gas).
// The world tells which tiles may change; the filter keeps them in chunks of
// 16 consecutive tile indices, and the same set as ranges of random hash
// values (the draw's tile index falls as its hash rises), so a block of draws
// is sifted by hash alone: only the draws that may land on such a tile are
// visited, and every other draw just advances the seed as it always did.
//
// The chunks are a superset: every write that may wake a tile marks it (and
// its neighbours, whose visits read it), and the chunks whose tiles all came
// to rest leave when the next update rescans them. The hash ranges sifted for
// take in a margin around the chunks (the neighbouring chunks and a few rows
// above and below), where gas spreads while the passes run: a mark there adds
// its chunk without growing the ranges. A mark outside the ranges grows them,
// and the draws after the current one are sifted again.
#pragma once
#include <algorithm>
#include <vector>

#include "app/Kiln/cpp/tiles/tile_object_info.h"
#include "engine/core/types.h"

namespace kiln {

class GasVisitFilter {
public:
    static constexpr i32 kChunkShift = 4;
    // One sifted draw: its offset in the block and its hash.
    struct Draw {
        u32 offset;
        u32 hash;
    };

    // Rows above and below the chunks that the sifted ranges take in.
    static constexpr i32 kMarginRows = 2;

    // For a grid of tileCount tiles in rows of width (draws pick indices
    // 0 .. tileCount - 2).
    void Build(i32 tileCount, i32 width = 0);

    // The tile may now change on a visit (cheap when its chunk is known).
    void Mark(i32 tile)
    {
        const u32 chunk = u32(tile) >> kChunkShift;
        u64& word = m_chunks[chunk >> 6];
        const u64 bit = u64(1) << (chunk & 63);
        if (word & bit) return;
        word |= bit;
        m_liveChunks.push_back(chunk);
        if (m_sifting) AddChunkHashes(chunk);
    }
    // The tile and its four neighbours (whose visits read it), those inside
    // the grid.
    void MarkAround(i32 tile)
    {
        for (const i64 t : {i64(tile) - m_width, i64(tile) - 1, i64(tile), i64(tile) + 1, i64(tile) + m_width})
            if (t >= 0 && t < m_tileCount) Mark(i32(t));
    }
    // Every tile of [a, z) (clamped to the grid).
    void MarkRange(i64 a, i64 z);
    // Forgets every chunk and marks the tiles for which live(index) holds
    // (after writes that did not go through Mark).
    template <class Live>
    void Rescan(Live&& live)
    {
        std::fill(m_chunks.begin(), m_chunks.end(), 0);
        m_liveChunks.clear();
        for (i32 i = 0; i < m_tileCount; ++i)
            if (live(i)) Mark(i);
    }
    // Before the passes of an update: drops the chunks none of whose tiles
    // live(index) holds for, and rebuilds the hash ranges.
    template <class Live>
    void BeginPasses(Live&& live)
    {
        size_t kept = 0;
        for (const u32 chunk : m_liveChunks) {
            const i64 a = i64(chunk) << kChunkShift;
            const i64 z = std::min<i64>(a + (1 << kChunkShift), m_tileCount);
            bool any = false;
            for (i64 i = a; i < z && !any; ++i) any = live(i32(i));
            if (any)
                m_liveChunks[kept++] = chunk;
            else
                m_chunks[chunk >> 6] &= ~(u64(1) << (chunk & 63));
        }
        m_liveChunks.resize(kept);
        BuildRanges();
    }
    void EndPasses() { m_sifting = false; }

    // The draws of hashes Hash(first + 1) .. Hash(first + n) (n <= kBlock)
    // that may land on a tile of the set, in order; returns how many. The
    // vector instructions used are the processor's best (3 AVX-512, 2 AVX2,
    // 1 SSE4.1, 0 the compiler's baseline), at most level and at most the
    // program's limit. Any thread may sift while nothing changes the filter.
    static constexpr i32 kBlock = 2048;
    static constexpr i32 kBestLevel = 3;
    i32 Sift(u32 first, i32 n, Draw* out, i32 level = kBestLevel) const;
    static i32 GetVectorLevel();
    // The highest vector level any sifting uses from now on (kBestLevel by
    // default): for benchmarks and tests of the other paths.
    static void SetVectorLevelLimit(i32 level);
    static i32 GetVectorLevelLimit();
    // The share of all draws that the current ranges keep (0 .. 1).
    f64 GetKeptShare() const { return m_keptShare; }
    // True once after the set grew while sifting (the draws after the
    // current one are to be sifted again).
    bool TakeGrown()
    {
        const bool grown = m_grown;
        m_grown = false;
        return grown;
    }

    // A run of set fine bits (hash >> 21), lo to hi.
    struct FineRun {
        i32 lo, hi;
    };
    static constexpr i32 kMaxRuns = 4;
    static constexpr i32 kMaxRunSlack = 32;
    i32 GetFineRunCount() const { return m_runCount; }

    // The tile index of a draw's hash, as the random source gives it.
    i32 IndexOf(u32 hash) const;
    // A visit of the flow pass to a tile outside the atmosphere rows
    // changes nothing unless it holds gas or momentum.
    static bool HoldsGasOrMomentum(const PhysicalTile& t)
    {
        return t.poisonGas != 0 || t.gasFlowX != 0 || t.gasFlowY != 0;
    }
    i32 GetChunkCount() const { return i32(m_liveChunks.size()); }
    bool IsChunkMarked(i32 tile) const
    {
        const u32 chunk = u32(tile) >> kChunkShift;
        return (m_chunks[chunk >> 6] >> (chunk & 63)) & 1;
    }

private:
    // The hash ranges of the chunks and their margins.
    void BuildRanges();
    void AddChunkHashes(u32 chunk);
    // Sets the buckets of the hashes whose tile lies in [a, z].
    void AddTileRange(i64 a, i64 z);
    i64 FirstBucketAtOrBelow(i64 z) const;
    i64 LastBucketAtOrAbove(i64 a) const;
    // The fine set as at most kMaxRuns runs for the plain sifting.
    void FindFineRuns();

    i32 m_tileCount = 0;
    i32 m_width = 0;
    i32 m_hi = 0;
    f64 m_keptShare = 0;
    f32 m_span = 0;
    i32 m_bucketShift = 31;
    i64 m_bucketCount = 1;
    std::vector<u64> m_chunks;      // chunks that may hold gas or momentum
    std::vector<u32> m_liveChunks;  // the same, in the order they came
    std::vector<u64> m_buckets;     // hash >> m_bucketShift of the draws that may land there
    u32 m_coarse[8] = {};           // hash >> 23: any bucket of it set
    u32 m_fine[32] = {};            // hash >> 21: the same
    FineRun m_runs[kMaxRuns] = {};  // the fine set in runs (m_runCount of them; more: none kept)
    i32 m_runCount = 0;
    bool m_sifting = false;
    bool m_grown = false;
};

}  // namespace kiln
