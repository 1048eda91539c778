// The gas draws of an update sifted ahead of the visits, over the job
// workers. A draw's hash depends only on its place in the random sequence, so
// a run of draws is cut into segments that any thread can sift on its own;
// the visits then walk the segments' kept draws in order on the update's
// thread. The thread that asks for a run sifts segments too and waits only
// for segments already taken by a running thread, never for a queued job:
// with one worker (or none) it sifts the whole run itself.
//
// While a run is sifted the filter must not change; the visits (which may
// grow it) come after Run returns.
#pragma once
#include <atomic>
#include <memory>
#include <vector>

#include "app/Kiln/cpp/tiles/gas_visit_filter.h"

namespace kiln {

class GasDrawSifter {
public:
    // Draws a segment (a multiple of the filter's block).
    static constexpr i64 kSegment = i64(GasVisitFilter::kBlock) * 32;
    // The segment length of the runs from now on (kSegment by default;
    // rounded up to whole blocks): tests shorten it to share small worlds'
    // draws among the workers.
    static void SetSegmentLength(i64 draws);
    static i64 GetSegmentLength();

    GasDrawSifter();
    ~GasDrawSifter();
    GasDrawSifter(const GasDrawSifter&) = delete;
    GasDrawSifter& operator=(const GasDrawSifter&) = delete;

    // Sifts the draws of offsets [begin, end) after seed first (the draw of
    // offset k hashes first + k + 1) through the filter, in segments of
    // the segment length from begin. helpers: at most this many job workers join in.
    void Run(const GasVisitFilter& filter, u32 first, i64 begin, i64 end, i32 helpers);

    i32 GetSegmentCount() const;
    i64 GetSegmentBegin(i32 s) const;
    i64 GetSegmentEnd(i32 s) const;
    // The kept draws of segment s, in order; offsets from the segment's begin.
    const std::vector<GasVisitFilter::Draw>& GetSegment(i32 s) const;

    // Sifts offsets [begin, end) on the calling thread alone (end - begin
    // within a segment), offsets from begin.
    static void SiftRange(const GasVisitFilter& filter, u32 first, i64 begin, i64 end,
                          std::vector<GasVisitFilter::Draw>& out);

    struct Shared;

private:
    std::shared_ptr<Shared> m_shared;
};

}  // namespace kiln
