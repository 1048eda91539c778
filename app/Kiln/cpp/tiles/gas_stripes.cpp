#include "app/Kiln/cpp/tiles/gas_stripes.h"

#include <algorithm>
#include <atomic>

#include "engine/core/job_manager.h"
#include "engine/core/spin_lock.h"

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace kiln {

namespace {

constexpr i32 kHelperPriority = 2;  // ahead of the tile-world jobs that wait for them
constexpr u32 kDone = 0xFFFFFFFFu;
constexpr i32 kBatch = 64;
constexpr i32 kGranuleShift = 10;
// How many times a thread whose stripe waits on a stripe another thread runs
// looks again before it lets its stripe go and takes another.
constexpr u32 kPatience = 256;

inline void Relax()
{
#if defined(__SSE2__)
    _mm_pause();
#endif
}

struct alignas(64) StripeState {
    // The sequence number of the stripe's next pending visit (at most: while
    // its segment is being binned, the segment's first), kDone at the end.
    std::atomic<u32> next{0};
    // Held by a thread running it (for good once it is done).
    std::atomic<u8> claimed{0};
    // Why it was let go: it waits on this neighbouring stripe (-1: on
    // nothing) until that one's next pending visit is later than `until`.
    std::atomic<i32> waitsOn{-1};
    std::atomic<u32> until{0};
    // The holder's cursor: the segment and the entry in it.
    i32 segment = 0;
    u32 entry = kDone;
};

}  // namespace

struct GasStripes::Shared {
    const GasVisitFilter* keep = nullptr;
    u32 first = 0;
    i64 total = 0;
    i32 width = 0, stripes = 0, segments = 0;
    VisitBatch visit = nullptr;
    void* context = nullptr;
    std::vector<u16>* lists = nullptr;
    std::vector<i32>* tiles = nullptr;
    u32* starts = nullptr;
    std::vector<u64>* bands = nullptr;
    u32* bandStarts = nullptr;
    const i32* bounds = nullptr;
    const u8* granules = nullptr;

    std::atomic<i32> nextSegment{0};
    std::unique_ptr<std::atomic<u8>[]> binned;
    std::unique_ptr<StripeState[]> state;
    std::atomic<i32> done{0};

    struct Outcome {
        bool done = false;
        i32 waitsOn = -1;  // the neighbouring stripe it waits on (-1: a segment not yet binned)
        u32 until = 0;     // ... until that stripe's next pending visit is later than this
    };

    i32 StripeOf(i32 tile) const
    {
        i32 s = granules[tile >> kGranuleShift];
        while (tile >= bounds[s + 1]) ++s;
        return s;
    }

    // The band of a stripe's visits that may touch what its neighbour's
    // touch, by edge: 0 the lower (beside stripe s - 1), 1 the upper.
    i32 BandOf(i32 s, i32 tile) const
    {
        if (tile < LowBandEnd(s)) return 0;
        if (tile >= HighBandStart(s)) return 1;
        return -1;
    }
    // The tiles of stripe s below LowBandEnd(s) form its lower band, those
    // from HighBandStart(s) on its upper one: two rows at each inner edge.
    i32 LowBandEnd(i32 s) const { return s > 0 ? bounds[s] + 2 * width : INT32_MIN; }
    i32 HighBandStart(i32 s) const { return s + 1 < stripes ? bounds[s + 1] - 2 * width : INT32_MAX; }

    // Sorts the kept draws of segment g by stripe, each stripe's in order,
    // with the tiles they land on; and the draws in the bands apart, by
    // stripe and edge, each with its column and sequence number.
    void Bin(i32 g)
    {
        thread_local std::vector<u32> scratch;
        thread_local std::vector<i32> scratchTiles;
        thread_local std::vector<u64> scratchBands;
        const i64 from = i64(g) * kSegment;
        const i32 n = i32(std::min<i64>(kSegment, total - from));
        scratch.resize(size_t(kSegment));
        scratchTiles.resize(size_t(kSegment));
        scratchBands.clear();
        u32 counts[kMaxStripes + 1] = {};
        u32 bandCounts[2 * kMaxStripes + 1] = {};
        i32 m = 0;
        GasVisitFilter::Draw draws[GasVisitFilter::kBlock];
        for (i32 b = 0; b < n; b += GasVisitFilter::kBlock) {
            const i32 found = keep->Sift(first + u32(from + b), std::min(n - b, GasVisitFilter::kBlock), draws);
            for (i32 d = 0; d < found; ++d) {
                const i32 tile = keep->IndexOf(draws[d].hash);
                const i32 s = StripeOf(tile);
                const u32 offset = u32(b) + draws[d].offset;
                ++counts[s];
                scratchTiles[size_t(m)] = tile;
                scratch[size_t(m++)] = offset << 8 | u32(s);
                if (const i32 band = BandOf(s, tile); band >= 0) {
                    // (The band in the low byte until they are sorted.)
                    ++bandCounts[2 * s + band];
                    scratchBands.push_back(u64(u32(tile % width)) << 32 | offset << 8 | u32(2 * s + band));
                }
            }
        }
        // Where each group starts, from the group sizes.
        auto groupStarts = [](u32* at, const u32* sizes, i32 groups) {
            u32 sum = 0;
            for (i32 k = 0; k < groups; ++k) {
                at[k] = sum;
                sum += sizes[k];
            }
            at[groups] = sum;
        };
        u32* at = starts + size_t(g) * size_t(stripes + 1);
        groupStarts(at, counts, stripes);
        std::vector<u16>& list = lists[g];
        std::vector<i32>& listTiles = tiles[g];
        list.resize(size_t(m));
        listTiles.resize(size_t(m));
        u32 pos[2 * kMaxStripes];
        std::copy(at, at + stripes, pos);
        for (i32 e = 0; e < m; ++e) {
            const u32 v = scratch[size_t(e)];
            const u32 to = pos[v & 0xFF]++;
            list[to] = u16(v >> 8);
            listTiles[to] = scratchTiles[size_t(e)];
        }
        u32* bandAt = bandStarts + size_t(g) * size_t(2 * stripes + 1);
        groupStarts(bandAt, bandCounts, 2 * stripes);
        std::vector<u64>& bandList = bands[g];
        bandList.resize(scratchBands.size());
        std::copy(bandAt, bandAt + 2 * stripes, pos);
        for (const u64 v : scratchBands)
            bandList[pos[v & 0xFF]++] = (v & ~u64(0xFFFFFFFF)) | (u32(from) + (u32(v) >> 8));
    }

    // True when a visit of sequence number k on tile, in the band of a
    // stripe beside stripe n, must wait for n: n has a visit pending before it
    // in its band on that edge (0 lower, 1 upper) within a column of col.
    // Visits in the bands of two stripes touch the same tile only when their
    // rows and columns differ by two at most, one row at least.
    // known: what n's next pending visit was seen to be (it only grows);
    // looked at again only when it is no later than k.
    bool MustWait(i32 n, i32 edge, u32 k, i32 tile, u32& known, Outcome& out) const
    {
        if (known > k) return false;
        const u32 next = known = state[size_t(n)].next.load(std::memory_order_acquire);
        if (next > k) return false;
        const i32 col = tile % width;
        // Every visit of n before next has run; the band visits from there
        // up to k, in the segments binned so far (those up to k's).
        for (i32 g = i32(next / u32(kSegment));; ++g) {
            const u32* at = bandStarts + size_t(g) * size_t(2 * stripes + 1) + 2 * n + edge;
            const u64* b = bands[g].data() + at[0];
            const u64* e = bands[g].data() + at[1];
            if (g == i32(next / u32(kSegment)))
                b = std::lower_bound(b, e, next, [](u64 v, u32 seq) { return u32(v) < seq; });
            for (; b < e; ++b) {
                const u32 seq = u32(*b);
                if (seq >= k) return false;
                if (std::abs(i32(*b >> 32) - col) <= 1) {
                    out.waitsOn = n;
                    out.until = seq;
                    return true;
                }
            }
            if (g == i32(k / u32(kSegment))) return false;
        }
    }

    // Runs stripe s until it is done or must wait.
    Outcome RunStripe(i32 s)
    {
        StripeState& st = state[size_t(s)];
        const i32 lowBand = LowBandEnd(s), highBand = HighBandStart(s);
        u32 seqs[kBatch];
        i32 batch[kBatch];
        u32 below = 0, above = 0;  // the neighbours' next pending visits as last seen
        Outcome out;
        for (;;) {
            const i32 g = st.segment;
            if (g == segments) {
                st.next.store(kDone, std::memory_order_release);
                out.done = true;
                return out;
            }
            if (!binned[size_t(g)].load(std::memory_order_acquire)) {
                st.next.store(u32(i64(g) * kSegment), std::memory_order_release);
                return out;
            }
            const u32* at = starts + size_t(g) * size_t(stripes + 1);
            const u16* list = lists[g].data();
            const i32* listTiles = tiles[g].data();
            const u32 end = at[s + 1];
            u32 j = st.entry == kDone ? at[s] : st.entry;
            const u32 base = u32(i64(g) * kSegment);
            i32 n = 0;
            while (n < kBatch && j < end) {
                const u32 k = base + list[j];
                const i32 tile = listTiles[j];
                if (tile < lowBand && MustWait(s - 1, 1, k, tile, below, out)) break;
                if (tile >= highBand && MustWait(s + 1, 0, k, tile, above, out)) break;
                seqs[n] = k;
                batch[n] = tile;
                ++n;
                ++j;
            }
            if (n > 0) visit(context, seqs, batch, n);
            if (j < end) {
                st.entry = j;
                st.next.store(base + list[j], std::memory_order_release);
            } else {
                st.segment = g + 1;
                st.entry = kDone;
                st.next.store(u32(std::min<i64>(i64(g + 1) * kSegment, total)), std::memory_order_release);
            }
            if (out.waitsOn >= 0) return out;
        }
    }

    // Claims a stripe nobody holds that can go on: the one whose next
    // pending visit is the earliest (the others may wait on it); -1 when
    // there is none.
    i32 Claim()
    {
        i32 best = -1;
        u32 earliest = kDone;
        for (i32 s = 0; s < stripes; ++s) {
            const StripeState& st = state[size_t(s)];
            if (st.claimed.load(std::memory_order_acquire)) continue;
            const i32 on = st.waitsOn.load(std::memory_order_relaxed);
            if (on >= 0 && state[size_t(on)].next.load(std::memory_order_acquire) <=
                               st.until.load(std::memory_order_relaxed))
                continue;
            const u32 next = st.next.load(std::memory_order_relaxed);
            if (next < earliest) {
                earliest = next;
                best = s;
            }
        }
        u8 free = 0;
        if (best >= 0 && state[size_t(best)].claimed.compare_exchange_strong(free, 1, std::memory_order_acq_rel))
            return best;
        return -1;
    }

    // Threads take stripes and run them until they must wait. A stripe
    // waiting on one another thread runs is held a while (that one is on its
    // way); else it is let go for any thread to take up again, and this
    // thread takes the earliest stripe nobody holds. So every stripe runs as
    // long as there is a thread, whichever threads come and whenever.
    void Participate()
    {
        for (i32 g; (g = nextSegment.fetch_add(1, std::memory_order_relaxed)) < segments;) {
            Bin(g);
            binned[size_t(g)].store(1, std::memory_order_release);
        }
        i32 held = -1;
        u32 idle = 0;
        while (done.load(std::memory_order_acquire) < stripes) {
            if (held < 0 && (held = Claim()) < 0) {
                // Every stripe left is held by a thread running it or waits
                // on one. (Spins a while first: a yield on a busy machine may
                // give the processor away for a whole time slice.)
                if (++idle >= 1024) {
                    idle = 0;
                    orm::YieldProcessor();
                } else {
                    Relax();
                }
                continue;
            }
            idle = 0;
            const Outcome o = RunStripe(held);
            if (o.done) {
                done.fetch_add(1, std::memory_order_acq_rel);
                held = -1;
                continue;
            }
            const bool running = o.waitsOn < 0 || state[size_t(o.waitsOn)].claimed.load(std::memory_order_relaxed);
            u32 waited = 0;
            if (running) {
                auto ready = [&] {
                    return o.waitsOn < 0 ? binned[size_t(state[size_t(held)].segment)].load(std::memory_order_acquire) != 0
                                         : state[size_t(o.waitsOn)].next.load(std::memory_order_acquire) > o.until;
                };
                while (!ready() && ++waited < kPatience) Relax();
                if (waited < kPatience) continue;
            }
            StripeState& st = state[size_t(held)];
            st.waitsOn.store(o.waitsOn, std::memory_order_relaxed);
            st.until.store(o.until, std::memory_order_relaxed);
            st.claimed.store(0, std::memory_order_release);
            held = -1;
        }
    }
};

namespace {

void HelperEntry(void* user, i32)
{
    auto* shared = static_cast<std::shared_ptr<GasStripes::Shared>*>(user);
    (*shared)->Participate();
    delete shared;
}

}  // namespace

GasStripes::GasStripes() = default;
GasStripes::~GasStripes() = default;

i32 GasStripes::StripesFor(i32 height, i32 threads, i64 keptRows)
{
    const i64 wanted = std::clamp<i64>(keptRows / kRowsPerStripe, threads, i64(threads) * kStripesPerThread);
    return i32(std::clamp<i64>(std::min<i64>(wanted, height / kMinRows), 1, kMaxStripes));
}

void GasStripes::Run(const Job& job)
{
    // Stripes of about equal kept tiles, each at least kMinRows high.
    const i32 W = job.width, H = job.height;
    i64 weight = 0;
    for (i32 r = 0; r < H; ++r) weight += job.rowWeights[r];
    const i32 S = StripesFor(H, 1 + job.helpers, W > 0 ? weight / W : H);
    const i32 tileCount = W * H;
    m_bounds.assign(size_t(S + 1), 0);
    {
        i64 sum = 0;
        i32 row = 0;
        for (i32 s = 1; s < S; ++s) {
            const i32 lowest = row + kMinRows, highest = H - (S - s) * kMinRows;
            const i64 target = weight * s / S;
            while (row < lowest || (row < highest && sum + job.rowWeights[row] <= target)) sum += job.rowWeights[row++];
            m_bounds[size_t(s)] = row * W;
        }
        m_bounds[size_t(S)] = tileCount;
    }
    m_granules.assign(size_t((tileCount >> kGranuleShift) + 1), 0);
    for (size_t g = 0, s = 0; g < m_granules.size(); ++g) {
        while (i64(g << kGranuleShift) >= m_bounds[s + 1] && s + 1 < size_t(S)) ++s;
        m_granules[g] = u8(s);
    }

    const i32 G = i32((job.total + kSegment - 1) / kSegment);
    if (m_segments.size() < size_t(G)) {
        m_segments.resize(size_t(G));
        m_segmentTiles.resize(size_t(G));
        m_bands.resize(size_t(G));
    }
    m_starts.resize(size_t(G) * size_t(S + 1));
    m_bandStarts.resize(size_t(G) * size_t(2 * S + 1));

    auto shared = std::make_shared<Shared>();
    Shared& r = *shared;
    r.keep = job.keep;
    r.first = job.first;
    r.total = job.total;
    r.width = W;
    r.stripes = S;
    r.segments = G;
    r.visit = job.visit;
    r.context = job.context;
    r.lists = m_segments.data();
    r.tiles = m_segmentTiles.data();
    r.starts = m_starts.data();
    r.bands = m_bands.data();
    r.bandStarts = m_bandStarts.data();
    r.bounds = m_bounds.data();
    r.granules = m_granules.data();
    r.binned = std::make_unique<std::atomic<u8>[]>(size_t(G));
    r.state = std::make_unique<StripeState[]>(size_t(S));

    orm::JobManager_c* manager = orm::GetJobManager();
    i32 helpers = 0;
    if (manager && manager->IsThreaded()) helpers = std::min(job.helpers, std::max(S, G) - 1);
    for (i32 h = 0; h < helpers; ++h)
        manager->AddJob(kHelperPriority, HelperEntry, new std::shared_ptr<Shared>(shared), 0, nullptr, "runGasStripes");
    // Returns once every stripe is done.
    r.Participate();
}

}  // namespace kiln
