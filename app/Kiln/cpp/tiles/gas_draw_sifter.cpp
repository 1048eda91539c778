#include "app/Kiln/cpp/tiles/gas_draw_sifter.h"

#include <algorithm>

#include "engine/core/job_manager.h"
#include "engine/core/spin_lock.h"

namespace kiln {

namespace {

constexpr i32 kHelperPriority = 2;  // ahead of the tile-world jobs that wait for them
constexpr u64 kFieldMask = (u64(1) << 20) - 1;

// The cursor word: run number (bits 40-63), segment count (20-39) and the
// next segment to take (0-19).
inline u64 NextOf(u64 c) { return c & kFieldMask; }
inline u64 CountOf(u64 c) { return (c >> 20) & kFieldMask; }

std::atomic<i64> g_segmentLength{GasDrawSifter::kSegment};

}  // namespace

struct GasDrawSifter::Shared {
    std::atomic<u64> cursor{0};
    std::atomic<i64> done{0};
    // The run: written before its cursor is published, read after a segment
    // of it is taken; unchanged until every taken segment is done.
    const GasVisitFilter* filter = nullptr;
    u32 first = 0;
    i64 begin = 0, end = 0, length = kSegment;
    std::vector<std::vector<GasVisitFilter::Draw>> segments;

    // Takes one segment of the run and sifts it; false when none is left.
    bool SiftOne()
    {
        u64 c = cursor.load(std::memory_order_acquire);
        for (;;) {
            if (NextOf(c) >= CountOf(c)) return false;
            if (cursor.compare_exchange_weak(c, c + 1, std::memory_order_acq_rel, std::memory_order_acquire)) break;
        }
        const i64 s = i64(NextOf(c));
        const i64 from = begin + s * length;
        SiftRange(*filter, first, from, std::min(end, from + length), segments[size_t(s)]);
        done.fetch_add(1, std::memory_order_release);
        return true;
    }
};

namespace {

// A helper job: sifts segments while there are any. It holds the shared
// state, so a helper that starts after its run ended (or after the sifter is
// gone) finds nothing to take and leaves.
void HelperEntry(void* user, i32)
{
    auto* shared = static_cast<std::shared_ptr<GasDrawSifter::Shared>*>(user);
    while ((*shared)->SiftOne()) {
    }
    delete shared;
}

}  // namespace

GasDrawSifter::GasDrawSifter() : m_shared(std::make_shared<Shared>()) {}

void GasDrawSifter::SetSegmentLength(i64 draws)
{
    const i64 block = GasVisitFilter::kBlock;
    g_segmentLength.store(std::max<i64>((draws + block - 1) / block, 1) * block, std::memory_order_relaxed);
}

i64 GasDrawSifter::GetSegmentLength() { return g_segmentLength.load(std::memory_order_relaxed); }

GasDrawSifter::~GasDrawSifter() = default;

void GasDrawSifter::SiftRange(const GasVisitFilter& filter, u32 first, i64 begin, i64 end,
                              std::vector<GasVisitFilter::Draw>& out)
{
    out.clear();
    GasVisitFilter::Draw block[GasVisitFilter::kBlock];
    for (i64 k = begin; k < end; k += GasVisitFilter::kBlock) {
        const i32 n = i32(std::min<i64>(end - k, GasVisitFilter::kBlock));
        const i32 found = filter.Sift(first + u32(k), n, block);
        const u32 shift = u32(k - begin);
        for (i32 d = 0; d < found; ++d) out.push_back({block[d].offset + shift, block[d].hash});
    }
}

void GasDrawSifter::Run(const GasVisitFilter& filter, u32 first, i64 begin, i64 end, i32 helpers)
{
    Shared& s = *m_shared;
    const i64 length = GetSegmentLength();
    const i64 count = std::max<i64>((end - begin + length - 1) / length, 0);
    s.length = length;
    s.filter = &filter;
    s.first = first;
    s.begin = begin;
    s.end = end;
    if (s.segments.size() < size_t(count)) s.segments.resize(size_t(count));
    s.done.store(0, std::memory_order_relaxed);
    const u64 run = (s.cursor.load(std::memory_order_relaxed) >> 40) + 1;
    s.cursor.store((run << 40) | (u64(count) << 20), std::memory_order_release);

    orm::JobManager_c* manager = orm::GetJobManager();
    if (manager && manager->IsThreaded()) {
        const i64 wanted = std::min<i64>(helpers, count - 1);
        for (i64 h = 0; h < wanted; ++h)
            manager->AddJob(kHelperPriority, HelperEntry, new std::shared_ptr<Shared>(m_shared), 0, nullptr,
                            "siftGasDraws");
    }
    while (s.SiftOne()) {
    }
    // What is left was taken by running helpers.
    for (u32 spins = 0; s.done.load(std::memory_order_acquire) < count;)
        if (++spins >= 64) {
            spins = 0;
            orm::YieldProcessor();
        }
}

i32 GasDrawSifter::GetSegmentCount() const
{
    return i32(CountOf(m_shared->cursor.load(std::memory_order_relaxed)));
}

i64 GasDrawSifter::GetSegmentBegin(i32 s) const { return m_shared->begin + i64(s) * m_shared->length; }

i64 GasDrawSifter::GetSegmentEnd(i32 s) const
{
    return std::min(m_shared->end, GetSegmentBegin(s) + m_shared->length);
}

const std::vector<GasVisitFilter::Draw>& GasDrawSifter::GetSegment(i32 s) const
{
    return m_shared->segments[size_t(s)];
}

}  // namespace kiln
