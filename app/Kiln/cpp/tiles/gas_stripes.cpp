#include "app/Kiln/cpp/tiles/gas_stripes.h"

#include <algorithm>
#include <atomic>
#include <chrono>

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
// How long a thread leaves a stripe nobody has taken to a helper that may
// still come, before it takes the stripe itself.
constexpr auto kGrace = std::chrono::microseconds(300);

inline u32 HashOf(u32 n)
{
    const u32 m = n ^ (n << 13);
    return (m * (m * m * 15731u + 789221u) - 771171059u) & 0x7FFFFFFFu;
}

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
    std::atomic<u8> claimed{0};
    // The holder's cursor: the segment and the entry in it.
    i32 segment = 0;
    u32 entry = kDone;
};

}  // namespace

struct GasStripes::Shared {
    const GasVisitFilter* keep = nullptr;
    u32 first = 0;
    i64 total = 0;
    i32 width = 0, stripes = 0, segments = 0, expected = 1;
    VisitBatch visit = nullptr;
    void* context = nullptr;
    std::vector<u16>* lists = nullptr;
    u32* starts = nullptr;
    const i32* bounds = nullptr;
    const u8* granules = nullptr;
    std::chrono::steady_clock::time_point start;

    std::atomic<i32> nextSegment{0};
    std::unique_ptr<std::atomic<u8>[]> binned;
    std::unique_ptr<StripeState[]> state;
    std::atomic<i32> freshCursor{0};
    std::atomic<i32> done{0};
    std::atomic<i32> joined{0};

    i32 StripeOf(i32 tile) const
    {
        i32 s = granules[tile >> kGranuleShift];
        while (tile >= bounds[s + 1]) ++s;
        return s;
    }

    // Sorts the kept draws of segment g by stripe, each stripe's in order.
    void Bin(i32 g)
    {
        thread_local std::vector<u32> scratch;
        const i64 from = i64(g) * kSegment;
        const i32 n = i32(std::min<i64>(kSegment, total - from));
        scratch.resize(size_t(kSegment));
        u32 counts[kMaxStripes + 1] = {};
        i32 m = 0;
        GasVisitFilter::Draw draws[GasVisitFilter::kBlock];
        for (i32 b = 0; b < n; b += GasVisitFilter::kBlock) {
            const i32 found = keep->Sift(first + u32(from + b), std::min(n - b, GasVisitFilter::kBlock), draws);
            for (i32 d = 0; d < found; ++d) {
                const i32 s = StripeOf(keep->IndexOf(draws[d].hash));
                ++counts[s];
                scratch[size_t(m++)] = (u32(b) + draws[d].offset) << 8 | u32(s);
            }
        }
        u32* at = starts + size_t(g) * size_t(stripes + 1);
        u32 sum = 0;
        for (i32 s = 0; s < stripes; ++s) {
            at[s] = sum;
            sum += counts[s];
        }
        at[stripes] = sum;
        std::vector<u16>& list = lists[g];
        list.resize(size_t(m));
        u32 pos[kMaxStripes];
        std::copy(at, at + stripes, pos);
        for (i32 e = 0; e < m; ++e) {
            const u32 v = scratch[size_t(e)];
            list[pos[v & 0xFF]++] = u16(v >> 8);
        }
    }

    struct Outcome {
        bool ran = false;
        bool done = false;
        i32 waitsOn = -1;  // the neighbouring stripe it waits on
    };

    // Runs stripe s until it is done or must wait.
    Outcome RunStripe(i32 s)
    {
        StripeState& st = state[size_t(s)];
        const i32 lowBand = s > 0 ? bounds[s] + 2 * width : INT32_MIN;
        const i32 highBand = s + 1 < stripes ? bounds[s + 1] - 2 * width : INT32_MAX;
        u32 seqs[kBatch];
        i32 tiles[kBatch];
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
            const u32 end = at[s + 1];
            u32 j = st.entry == kDone ? at[s] : st.entry;
            const u32 base = u32(i64(g) * kSegment);
            i32 n = 0;
            while (n < kBatch && j < end) {
                const u32 k = base + list[j];
                const i32 tile = keep->IndexOf(HashOf(first + k + 1u));
                if (tile < lowBand && state[size_t(s - 1)].next.load(std::memory_order_acquire) <= k) {
                    out.waitsOn = s - 1;
                    break;
                }
                if (tile >= highBand && state[size_t(s + 1)].next.load(std::memory_order_acquire) <= k) {
                    out.waitsOn = s + 1;
                    break;
                }
                seqs[n] = k;
                tiles[n] = tile;
                ++n;
                ++j;
            }
            if (n > 0) {
                visit(context, seqs, tiles, n);
                out.ran = true;
            }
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

    bool TryClaim(i32 s)
    {
        u8 expectedFree = 0;
        return state[size_t(s)].claimed.compare_exchange_strong(expectedFree, 1, std::memory_order_acq_rel);
    }

    // Stripes nobody took: the first pick of a thread takes one at once;
    // more only when every thread asked for has come, or after the grace.
    bool MayTakeMore() const
    {
        return joined.load(std::memory_order_relaxed) >= expected || std::chrono::steady_clock::now() - start > kGrace;
    }

    i32 ClaimFresh()
    {
        for (i32 c = freshCursor.load(std::memory_order_relaxed); c < stripes;
             c = freshCursor.load(std::memory_order_relaxed)) {
            if (TryClaim(c)) return c;
            freshCursor.compare_exchange_weak(c, c + 1, std::memory_order_relaxed);
        }
        return -1;
    }

    void Participate()
    {
        joined.fetch_add(1, std::memory_order_relaxed);
        for (i32 g; (g = nextSegment.fetch_add(1, std::memory_order_relaxed)) < segments;) {
            Bin(g);
            binned[size_t(g)].store(1, std::memory_order_release);
        }
        i32 held[kMaxStripes];
        i32 count = 0;
        u32 idle = 0;
        for (;;) {
            if (count == 0) {
                const i32 s = ClaimFresh();
                if (s < 0) return;
                held[count++] = s;
            }
            bool ran = false;
            for (i32 h = 0; h < count;) {
                const Outcome o = RunStripe(held[h]);
                ran |= o.ran;
                if (o.done) {
                    done.fetch_add(1, std::memory_order_acq_rel);
                    held[h] = held[--count];
                    ran = true;
                    continue;
                }
                if (o.waitsOn >= 0 && !state[size_t(o.waitsOn)].claimed.load(std::memory_order_relaxed) &&
                    MayTakeMore() && TryClaim(o.waitsOn))
                    held[count++] = o.waitsOn;
                ++h;
            }
            if (ran) {
                idle = 0;
                continue;
            }
            // Everything held waits on stripes other threads run.
            if (MayTakeMore()) {
                const i32 s = ClaimFresh();
                if (s >= 0) {
                    held[count++] = s;
                    continue;
                }
            }
            // (Spins a while first: a yield on a busy machine may give the
            // processor away for a whole time slice.)
            if (++idle >= 1024) {
                idle = 0;
                orm::YieldProcessor();
            } else {
                Relax();
            }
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

i32 GasStripes::StripesFor(i32 height, i32 threads)
{
    return std::clamp(std::min(threads, height / kMinRows), 1, kMaxStripes);
}

void GasStripes::Run(const Job& job)
{
    const i32 W = job.width, H = job.height, S = std::clamp(job.stripes, 1, std::max(H / kMinRows, 1));
    const i32 tileCount = W * H;

    // Stripes of about equal kept tiles, each at least kMinRows high.
    i64 weight = 0;
    for (i32 r = 0; r < H; ++r) weight += job.rowWeights[r];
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
    if (m_segments.size() < size_t(G)) m_segments.resize(size_t(G));
    m_starts.resize(size_t(G) * size_t(S + 1));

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
    r.starts = m_starts.data();
    r.bounds = m_bounds.data();
    r.granules = m_granules.data();
    r.binned = std::make_unique<std::atomic<u8>[]>(size_t(G));
    r.state = std::make_unique<StripeState[]>(size_t(S));
    r.start = std::chrono::steady_clock::now();

    orm::JobManager_c* manager = orm::GetJobManager();
    i32 helpers = 0;
    if (manager && manager->IsThreaded()) helpers = std::min(job.helpers, std::max(S, G) - 1);
    r.expected = 1 + helpers;
    for (i32 h = 0; h < helpers; ++h)
        manager->AddJob(kHelperPriority, HelperEntry, new std::shared_ptr<Shared>(shared), 0, nullptr, "runGasStripes");
    r.Participate();
    // The rest is held by running threads.
    for (u32 spins = 0; r.done.load(std::memory_order_acquire) < S;)
        if (++spins >= 64) {
            spins = 0;
            orm::YieldProcessor();
        } else {
            Relax();
        }
}

}  // namespace kiln
