// The gas visits of an update run side by side on the job workers, with the
// same result as one after the other. Every visit's tile comes from its draw
// alone, so the whole sequence of visited tiles is known before any visit
// runs; a visit reads and writes only its tile and the four next to it. The
// grid is cut into stripes of whole rows, the kept draws are binned by stripe
// (each stripe's visits in sequence order), and each stripe runs its visits in
// order. A visit within two rows of a stripe's edge (in its band) can touch
// what a visit in the neighbouring stripe's band touches, when their columns
// differ by one at most: it waits until that stripe has run every such visit
// that comes before it in the sequence. Each stripe publishes the sequence
// number of its next pending visit, and the visits in its bands are binned
// apart with their columns, so a visit looks only at the neighbour's band
// visits between the two. Waits only ever go to smaller numbers, so the
// stripe holding the smallest pending visit can always run.
//
// Threads join as they come: the one that asks and any job workers that pick
// up the helper jobs. They first bin segments of draws, then take stripes one
// at a time, the earliest nobody holds, and run it until it must wait; a
// stripe whose wait is not over soon is let go for any thread to take up
// again. So the asking thread alone finishes the run when no helper comes.
#pragma once
#include <memory>
#include <vector>

#include "app/Kiln/cpp/tiles/gas_visit_filter.h"

namespace kiln {

class GasStripes {
public:
    // Draws a segment: offsets within a segment are kept in 16 bits.
    static constexpr i64 kSegment = i64(1) << 16;
    // The fewest rows a stripe has: a visit's footprint reaches one row, and
    // two visits touch the same tile only within two rows of each other, so
    // only neighbouring stripes ever meet.
    static constexpr i32 kMinRows = 4;
    static constexpr i32 kMaxStripes = 64;

    // Runs visits for a batch of draws, in order: seqs (offsets from the first
    // draw) and the tiles they landed on.
    using VisitBatch = void (*)(void* context, const u32* seqs, const i32* tiles, i32 count);

    struct Job {
        const GasVisitFilter* keep = nullptr;  // sifts the draws that may change anything
        u32 first = 0;                         // draw k hashes first + k + 1
        i64 total = 0;                         // draws 0 .. total - 1 (below 2^32)
        i32 width = 0, height = 0;
        const i64* rowWeights = nullptr;       // kept tiles of each row (balances the stripes)
        i32 helpers = 0;                       // job workers asked to join
        VisitBatch visit = nullptr;
        void* context = nullptr;
    };

    GasStripes();
    ~GasStripes();
    GasStripes(const GasStripes&) = delete;
    GasStripes& operator=(const GasStripes&) = delete;

    // Runs every kept draw of the job; returns when all are done.
    void Run(const Job& job);

    // The stripes of a run over a world of this height for that many threads
    // whose kept tiles would fill keptRows rows: about kRowsPerStripe of them
    // a stripe (a stripe's bands cost more the fewer its rows), one to
    // kStripesPerThread stripes a thread, each at least kMinRows high.
    static constexpr i64 kRowsPerStripe = 32;
    static constexpr i32 kStripesPerThread = 4;
    static i32 StripesFor(i32 height, i32 threads, i64 keptRows);

    struct Shared;

private:
    // Binned draws: per segment its kept offsets grouped by stripe, the tiles
    // they land on, and where each stripe's group starts. Kept from run to run.
    std::vector<std::vector<u16>> m_segments;
    std::vector<std::vector<i32>> m_segmentTiles;
    std::vector<u32> m_starts;
    // The draws of each segment in the stripes' bands by stripe and edge
    // (column << 32 | sequence number), and where each group starts.
    std::vector<std::vector<u64>> m_bands;
    std::vector<u32> m_bandStarts;
    std::vector<i32> m_bounds;     // first tile of each stripe, and the tile count
    std::vector<u8> m_granules;    // the stripe of each 1024-tile granule's first tile
};

}  // namespace kiln
