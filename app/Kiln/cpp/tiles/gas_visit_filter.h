// Which random gas visits can change anything. A gas pass visits tiles drawn
// from the world's random source, over the whole world; a visit to a tile
// without gas and momentum (outside the atmosphere rows) changes nothing. The
// filter keeps the tiles that may hold gas or momentum, in chunks of 16
// consecutive tile indices, and the same set as ranges of random hash values
// (the draw's tile index falls as its hash rises), so a block of draws is
// sifted by hash alone: only the draws that may land on gas are visited, and
// every other draw just advances the seed as it always did.
//
// The chunks are a superset: tiles that lose their gas leave it when the next
// update rescans the chunks. The hash ranges sifted for take in a margin
// around the chunks (the neighbouring chunks and a few rows above and below),
// where gas spreads while the passes run: gas reaching a tile there adds its
// chunk without growing the ranges. Gas reaching a tile outside the ranges
// grows them, and the draws after the current one are sifted again.
#pragma once
#include <atomic>
#include <vector>

#include "app/Kiln/cpp/tiles/hash_noise_random.h"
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

    // The tile may now hold gas or momentum (cheap when its chunk is known).
    void Mark(i32 tile)
    {
        const u32 chunk = u32(tile) >> kChunkShift;
        u64& word = m_chunks[chunk >> 6];
        const u64 bit = u64(1) << (chunk & 63);
        if (m_shared) {
            // Threads running stripes side by side mark chunks whose words
            // they share; the list is made again from the words afterwards.
            std::atomic_ref<u64> shared(word);
            if (!(shared.load(std::memory_order_relaxed) & bit)) shared.fetch_or(bit, std::memory_order_relaxed);
            return;
        }
        if (word & bit) return;
        word |= bit;
        m_liveChunks.push_back(chunk);
        if (m_sifting) AddChunkHashes(chunk);
    }
    // While set, Mark may be called from several threads at once (and only
    // sets the chunk words).
    void SetShared(bool shared)
    {
        m_shared = shared;
        if (shared) m_listStale = true;
    }
    // Built as the set of draws that may change anything during a whole
    // update whose visits run in stripes: the chunks that hold gas or
    // momentum in the live filter or lie in the atmosphere's tile ranges (as
    // BeginPasses takes them), and every chunk that gas can reach from those
    // through chunks not shut on all sides (shutChunks: every tile's object
    // has the four collision sides). Gas moves only from a visited tile to
    // the four next to it, and a shut tile never takes any; a visit to a tile
    // outside the set finds no gas, no momentum and no atmosphere, however
    // the update runs, and changes nothing. Chunks of the live filter that
    // are shut and hold nothing are dropped from it. rowWeights (one a row)
    // gets about the kept tiles of each row. With mayKeep, a set built before
    // for the same grid, from which no shut chunk has opened since, is kept
    // as it is (rowWeights too) when it takes in the chunks of the gas and the
    // atmosphere: what gas can reach from there, it reaches from there too.
    void BuildKeep(GasVisitFilter& live, const PhysicalTile* tiles, const u64* shutChunks, const i64 atmosphere[2][2],
                   i64* rowWeights, bool mayKeep = false);
    // The chunk words (one bit per chunk of 1 << kChunkShift tiles).
    size_t GetChunkWordCount() const { return m_chunks.size(); }
    // Forgets every chunk and takes the tiles' own state (after writes that
    // did not go through Mark).
    void Rescan(const PhysicalTile* tiles);
    // Before the passes of an update: drops the chunks whose tiles are all
    // empty and rebuilds the hash ranges, with the tile range [atmosphereLo,
    // atmosphereHi) taken in whole when the atmosphere adds gas there.
    void BeginPasses(const PhysicalTile* tiles, const i64 atmosphere[2][2]);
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
    i32 IndexOf(u32 hash) const
    {
        // The operations of HashNoiseRandom::NextIndices, in its order.
        const i32 index = i32(HashNoiseRandom::ToFloat(hash) * m_span);
        return index < m_hi ? index : m_hi;
    }
    static bool IsLive(const PhysicalTile& t) { return t.poisonGas != 0 || t.gasFlowX != 0 || t.gasFlowY != 0; }
    i32 GetChunkCount()
    {
        RelistChunks();
        return i32(m_liveChunks.size());
    }

private:
    void AddChunkHashes(u32 chunk);
    // The list of chunks again from the words, after shared marking.
    void RelistChunks();
    // The hash ranges of the runs of set chunks, with a margin of rows.
    void AddChunkRuns(const std::vector<u64>& chunks, i32 marginRows);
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
    std::vector<u32> m_pending;     // BuildKeep: chunks reached, their neighbours not yet looked at
    std::vector<u32> m_liveChunks;  // the same, in the order they came
    std::vector<u64> m_buckets;     // hash >> m_bucketShift of the draws that may land there
    u32 m_coarse[8] = {};           // hash >> 23: any bucket of it set
    u32 m_fine[32] = {};            // hash >> 21: the same
    FineRun m_runs[kMaxRuns] = {};  // the fine set in runs (m_runCount of them; more: none kept)
    i32 m_runCount = 0;
    bool m_sifting = false;
    bool m_grown = false;
    bool m_shared = false;
    bool m_listStale = false;
};

}  // namespace kiln
