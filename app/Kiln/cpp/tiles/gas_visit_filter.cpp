#include "app/Kiln/cpp/tiles/gas_visit_filter.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "app/Kiln/cpp/tiles/hash_noise_random.h"
#include "app/Kiln/cpp/tiles/tile_object_info.h"

#if defined(__x86_64__) || defined(__SSE2__)
#include <immintrin.h>
#endif

namespace kiln {

namespace {

inline u32 HashOf(u32 n)
{
    const u32 m = n ^ (n << 13);
    return (m * (m * m * 15731u + 789221u) - 771171059u) & 0x7FFFFFFFu;
}

inline bool Bit(const u64* bits, u32 b) { return (bits[b >> 6] >> (b & 63)) & 1; }

using U4 = u32 __attribute__((vector_size(16)));
using I4 = i32 __attribute__((vector_size(16)));

// Four hashes, the top bit not cleared, in the vector registers every target
// has. SSE2 has no 32-bit lane product: the even and the odd lanes are
// multiplied apart as 64-bit products, of which only the low halves count.
inline U4 HashesPlain(U4 n)
{
    const U4 m = n ^ (n << 13);
#if defined(__SSE2__) && !defined(__SSE4_1__)
    const __m128i k15731 = _mm_set1_epi32(15731), k789221 = _mm_set1_epi32(789221);
    auto half = [&](__m128i x) {
        const __m128i inner = _mm_add_epi32(_mm_mul_epu32(_mm_mul_epu32(x, x), k15731), k789221);
        return _mm_mul_epu32(x, inner);
    };
    const __m128i even = half(__m128i(m)), odd = half(_mm_srli_epi64(__m128i(m), 32));
    const __m128i h = _mm_or_si128(_mm_and_si128(even, _mm_set_epi32(0, -1, 0, -1)), _mm_slli_epi64(odd, 32));
    return U4(h) - 771171059u;
#else
    return m * (m * m * 15731u + 789221u) - 771171059u;
#endif
}

// Lane by lane: few draws pass the coarse set.
i32 SiftPlainLanes(u32 first, i32 n, const u32* coarse, const u64* buckets, i32 shift, GasVisitFilter::Draw* out)
{
    i32 count = 0, k = 0;
    auto keep = [&](u32 offset, u32 h) {
        h &= 0x7FFFFFFFu;
        if (((coarse[h >> 28] >> ((h >> 23) & 31)) & 1) && Bit(buckets, h >> shift)) out[count++] = {offset, h};
    };
    for (; k + 8 <= n; k += 8) {
        const u32 s = first + u32(k) + 1u;
        const U4 a = U4{s, s + 1u, s + 2u, s + 3u};
        const U4 ha = HashesPlain(a), hb = HashesPlain(a + 4u);
        for (int j = 0; j < 4; ++j) keep(u32(k + j), ha[j]);
        for (int j = 0; j < 4; ++j) keep(u32(k + 4 + j), hb[j]);
    }
    for (; k < n; ++k) keep(u32(k), HashOf(first + u32(k) + 1u));
    return count;
}

// The lanes of four hashes whose fine index (bits 21 to 30) lies in one of R
// runs of fine bits, tested in the registers (one signed compare a run: the
// index is moved so that the run starts at INT_MIN); only those lanes are
// looked up in the buckets.
template <int R>
i32 SiftPlainRuns(u32 first, i32 n, const GasVisitFilter::FineRun* runs, const u64* buckets, i32 shift,
                  GasVisitFilter::Draw* out)
{
    U4 move[R];
    I4 end[R];
    for (int r = 0; r < R; ++r) {
        move[r] = U4{} + (0x80000000u - u32(runs[r].lo));
        end[r] = I4{} + i32(0x80000000u + u32(runs[r].hi - runs[r].lo + 1));
    }
    i32 count = 0, k = 0;
    auto keep = [&](u32 offset, U4 h) {
        // (Moved in unsigned lanes, where wrapping is defined.)
        const U4 fine = (h << 1) >> 22;
        I4 in = end[0] > I4(fine + move[0]);
        for (int r = 1; r < R; ++r) in |= end[r] > I4(fine + move[r]);
#if defined(__SSE2__)
        if (_mm_movemask_epi8(__m128i(in)) == 0) return;
#else
        if ((in[0] | in[1] | in[2] | in[3]) == 0) return;
#endif
        for (int j = 0; j < 4; ++j) {
            const u32 hj = h[j] & 0x7FFFFFFFu;
            if (in[j] && Bit(buckets, hj >> shift)) out[count++] = {offset + u32(j), hj};
        }
    };
    for (; k + 8 <= n; k += 8) {
        const u32 s = first + u32(k) + 1u;
        const U4 a = U4{s, s + 1u, s + 2u, s + 3u};
        const U4 ha = HashesPlain(a), hb = HashesPlain(a + 4u);
        keep(u32(k), ha);
        keep(u32(k + 4), hb);
    }
    for (; k < n; ++k) {
        const u32 h = HashOf(first + u32(k) + 1u);
        if (Bit(buckets, h >> shift)) out[count++] = {u32(k), h};
    }
    return count;
}

// The vector paths' last step: the draws after the last whole register join
// the seeds that passed the coarse set, and each is hashed again and kept when
// its fine bucket is set.
inline i32 KeepPassed(u32* passed, i32 count, u32 first, i32 k, i32 n, const u64* buckets, i32 shift,
                      GasVisitFilter::Draw* out)
{
    for (; k < n; ++k) passed[count++] = first + u32(k) + 1u;
    i32 kept = 0;
    for (i32 p = 0; p < count; ++p) {
        const u32 h = HashOf(passed[p]);
        out[kept] = {passed[p] - first - 1u, h};
        kept += i32(Bit(buckets, h >> shift));
    }
    return kept;
}

#if defined(__x86_64__)
// Sixteen hashes a round, eight a register; the coarse set (256 bits) is
// looked up in a register, the buckets only for the few draws that pass it.
// The top bit of a hash is cleared only when it is kept: the lookup reads
// bits 23 to 30, and the permute only the low three bits of its index.
__attribute__((target("avx2"))) inline __m256i HashesAvx2(__m256i n)
{
    const __m256i m = _mm256_xor_si256(n, _mm256_slli_epi32(n, 13));
    const __m256i inner =
        _mm256_add_epi32(_mm256_mullo_epi32(_mm256_mullo_epi32(m, m), _mm256_set1_epi32(15731)), _mm256_set1_epi32(789221));
    return _mm256_sub_epi32(_mm256_mullo_epi32(m, inner), _mm256_set1_epi32(771171059));
}

// The sign bit of each lane: its coarse bit.
__attribute__((target("avx2"))) inline u32 CoarseMaskAvx2(__m256i table, __m256i h)
{
    const __m256i word = _mm256_permutevar8x32_epi32(table, _mm256_srli_epi32(h, 28));
    const __m256i toTop = _mm256_andnot_si256(_mm256_srli_epi32(h, 23), _mm256_set1_epi32(31));
    return u32(_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_sllv_epi32(word, toTop))));
}

// For each mask of eight lanes, the set lanes packed to the front.
struct PackTable {
    u32 lanes[256][8];
    PackTable()
    {
        for (u32 m = 0; m < 256; ++m) {
            u32 n = 0;
            for (u32 l = 0; l < 8; ++l)
                if (m & (1u << l)) lanes[m][n++] = l;
            while (n < 8) lanes[m][n++] = 0;
        }
    }
};
const PackTable g_pack;

// Without branches on the lanes (which of them pass is random): the seeds
// that pass the coarse set are packed into a list, and their hashes are
// computed again and looked up in the buckets.
__attribute__((target("avx2,popcnt"))) i32 SiftAvx2(u32 first, i32 n, const u32* coarse, const u64* buckets,
                                                    i32 shift, GasVisitFilter::Draw* out)
{
    const __m256i table = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(coarse));
    const __m256i kEight = _mm256_set1_epi32(8);
    __m256i seed = _mm256_add_epi32(_mm256_set1_epi32(i32(first)), _mm256_setr_epi32(1, 2, 3, 4, 5, 6, 7, 8));
    u32 passed[GasVisitFilter::kBlock + 8];
    i32 count = 0, k = 0;
    for (; k + 8 <= n; k += 8) {
        const u32 mask = CoarseMaskAvx2(table, HashesAvx2(seed));
        const __m256i order = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(g_pack.lanes[mask]));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(passed + count), _mm256_permutevar8x32_epi32(seed, order));
        count += __builtin_popcount(mask);
        seed = _mm256_add_epi32(seed, kEight);
    }
    return KeepPassed(passed, count, first, k, n, buckets, shift, out);
}

// Four lanes a register in SSE4.1 (processors without AVX2): the coarse set
// (32 bytes) is looked up a byte a lane with two byte shuffles, the bit within
// the byte with a third, and the passing seeds packed by a shuffle from a
// table of the sixteen masks.
struct PackTable4 {
    alignas(16) u8 bytes[16][16];
    u8 counts[16];
    PackTable4()
    {
        for (u32 m = 0; m < 16; ++m) {
            u32 n = 0;
            for (u32 l = 0; l < 4; ++l)
                if (m & (1u << l)) {
                    for (u32 b = 0; b < 4; ++b) bytes[m][n * 4 + b] = u8(l * 4 + b);
                    ++n;
                }
            counts[m] = u8(n);
            for (; n < 4; ++n)
                for (u32 b = 0; b < 4; ++b) bytes[m][n * 4 + b] = 0x80;
        }
    }
};
const PackTable4 g_pack4;

__attribute__((target("sse4.1"))) inline __m128i HashesSse41(__m128i n)
{
    const __m128i m = _mm_xor_si128(n, _mm_slli_epi32(n, 13));
    const __m128i inner = _mm_add_epi32(_mm_mullo_epi32(_mm_mullo_epi32(m, m), _mm_set1_epi32(15731)),
                                        _mm_set1_epi32(789221));
    return _mm_sub_epi32(_mm_mullo_epi32(m, inner), _mm_set1_epi32(771171059));
}

// The lanes whose coarse bit (bits 23 to 30 of the hash; bit 31 is not read)
// is set, as four bits.
__attribute__((target("sse4.1"))) inline u32 CoarseMaskSse41(__m128i low, __m128i high, __m128i h)
{
    // Byte h >> 26 of the set: its low four bits pick within a half, bit 4
    // (moved to the top of the byte) the half.
    const __m128i byteIndex = _mm_srli_epi32(h, 26);
    const __m128i byte = _mm_blendv_epi8(_mm_shuffle_epi8(low, byteIndex), _mm_shuffle_epi8(high, byteIndex),
                                         _mm_slli_epi32(byteIndex, 3));
    // The bit (h >> 23) & 7 of that byte; the other bytes of a lane are cleared.
    const __m128i powers = _mm_setr_epi8(1, 2, 4, 8, 16, 32, 64, -128, 0, 0, 0, 0, 0, 0, 0, 0);
    const __m128i bit = _mm_shuffle_epi8(powers, _mm_and_si128(_mm_srli_epi32(h, 23), _mm_set1_epi32(7)));
    const __m128i none = _mm_cmpeq_epi32(_mm_and_si128(_mm_and_si128(byte, bit), _mm_set1_epi32(0xFF)),
                                         _mm_setzero_si128());
    return u32(~_mm_movemask_ps(_mm_castsi128_ps(none))) & 15u;
}

__attribute__((target("sse4.1"))) i32 SiftSse41(u32 first, i32 n, const u32* coarse, const u64* buckets, i32 shift,
                                                 GasVisitFilter::Draw* out)
{
    const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(coarse));
    const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(coarse + 4));
    const __m128i kEight = _mm_set1_epi32(8);
    __m128i a = _mm_add_epi32(_mm_set1_epi32(i32(first)), _mm_setr_epi32(1, 2, 3, 4));
    __m128i b = _mm_add_epi32(a, _mm_set1_epi32(4));
    u32 passed[GasVisitFilter::kBlock + 8];
    i32 count = 0, k = 0;
    for (; k + 8 <= n; k += 8) {
        const u32 ma = CoarseMaskSse41(low, high, HashesSse41(a));
        const u32 mb = CoarseMaskSse41(low, high, HashesSse41(b));
        const __m128i orderA = _mm_load_si128(reinterpret_cast<const __m128i*>(g_pack4.bytes[ma]));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(passed + count), _mm_shuffle_epi8(a, orderA));
        count += g_pack4.counts[ma];
        const __m128i orderB = _mm_load_si128(reinterpret_cast<const __m128i*>(g_pack4.bytes[mb]));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(passed + count), _mm_shuffle_epi8(b, orderB));
        count += g_pack4.counts[mb];
        a = _mm_add_epi32(a, kEight);
        b = _mm_add_epi32(b, kEight);
    }
    return KeepPassed(passed, count, first, k, n, buckets, shift, out);
}

// (GCC 12 warns of its own intrinsics' undefined operands here.)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
// Sixteen lanes a register, a coarse set of 1024 bits in two registers, and
// the passing seeds packed by the processor.
__attribute__((target("avx512f,popcnt"))) i32 SiftAvx512(u32 first, i32 n, const u32* coarse, const u64* buckets,
                                                         i32 shift, GasVisitFilter::Draw* out)
{
    const __m512i low = _mm512_loadu_si512(coarse), high = _mm512_loadu_si512(coarse + 16);
    const __m512i k15731 = _mm512_set1_epi32(15731), k789221 = _mm512_set1_epi32(789221);
    const __m512i k771171059 = _mm512_set1_epi32(771171059), k31 = _mm512_set1_epi32(31);
    const __m512i kOne = _mm512_set1_epi32(1), kSixteen = _mm512_set1_epi32(16);
    __m512i seed = _mm512_add_epi32(_mm512_set1_epi32(i32(first)),
                                    _mm512_setr_epi32(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16));
    u32 passed[GasVisitFilter::kBlock + 16];
    i32 count = 0, k = 0;
    for (; k + 16 <= n; k += 16) {
        const __m512i m = _mm512_xor_si512(seed, _mm512_slli_epi32(seed, 13));
        const __m512i inner = _mm512_add_epi32(_mm512_mullo_epi32(_mm512_mullo_epi32(m, m), k15731), k789221);
        const __m512i h = _mm512_sub_epi32(_mm512_mullo_epi32(m, inner), k771171059);
        // The permute reads the low five bits of its index: bits 26 to 30.
        const __m512i word = _mm512_permutex2var_epi32(low, _mm512_srli_epi32(h, 26), high);
        const __m512i bit = _mm512_srlv_epi32(word, _mm512_and_si512(_mm512_srli_epi32(h, 21), k31));
        const __mmask16 mask = _mm512_test_epi32_mask(bit, kOne);
        _mm512_storeu_si512(passed + count, _mm512_maskz_compress_epi32(mask, seed));
        count += __builtin_popcount(u32(mask));
        seed = _mm512_add_epi32(seed, kSixteen);
    }
    return KeepPassed(passed, count, first, k, n, buckets, shift, out);
}
#pragma GCC diagnostic pop

// 3 with AVX-512, 2 with AVX2, 1 with SSE4.1, else 0.
int VectorLevel()
{
    static const int level = [] {
        __builtin_cpu_init();
        const bool popcnt = __builtin_cpu_supports("popcnt");
        if (__builtin_cpu_supports("avx512f") && popcnt) return 3;
        if (__builtin_cpu_supports("avx2") && popcnt) return 2;
        return __builtin_cpu_supports("sse4.1") ? 1 : 0;
    }();
    return level;
}
#endif

}  // namespace

void GasVisitFilter::Build(i32 tileCount, i32 width)
{
    m_tileCount = tileCount;
    m_width = width;
    m_hi = std::max(tileCount - 2, 0);
    m_span = f32(i64(m_hi) + 1);
    // About one bucket a chunk, between 2^8 and 2^18 buckets.
    i32 bits = 8;
    while (bits < 18 && (i64(1) << bits) < (i64(tileCount) >> kChunkShift)) ++bits;
    m_bucketShift = 31 - bits;
    m_bucketCount = i64(1) << bits;
    m_chunks.assign(size_t((i64(tileCount) >> kChunkShift) / 64 + 1), 0);
    m_liveChunks.clear();
    m_buckets.assign(size_t(m_bucketCount / 64 + 1), 0);
    std::memset(m_coarse, 0, sizeof(m_coarse));
    std::memset(m_fine, 0, sizeof(m_fine));
    m_runCount = 0;
    m_sifting = false;
    m_grown = false;
    m_shared = false;
    m_listStale = false;
}

void GasVisitFilter::Rescan(const PhysicalTile* tiles)
{
    std::fill(m_chunks.begin(), m_chunks.end(), 0);
    m_liveChunks.clear();
    m_listStale = false;
    for (i32 i = 0; i < m_tileCount; ++i)
        if (IsLive(tiles[i])) Mark(i);
}

// The tile index falls as the hash rises: bucket b holds the tiles from
// IndexOf(its last hash) up to IndexOf(its first hash).
i64 GasVisitFilter::FirstBucketAtOrBelow(i64 z) const
{
    auto bottom = [this](i64 b) { return i64(IndexOf(u32(((b + 1) << m_bucketShift) - 1))); };
    const double near = (1.0 - double(z) / double(m_span)) * 2147483648.0;
    i64 b = std::clamp(i64(near) >> m_bucketShift, i64(0), m_bucketCount - 1);
    while (b > 0 && bottom(b - 1) <= z) --b;
    while (b < m_bucketCount - 1 && bottom(b) > z) ++b;
    return b;
}

i64 GasVisitFilter::LastBucketAtOrAbove(i64 a) const
{
    auto top = [this](i64 b) { return i64(IndexOf(u32(b << m_bucketShift))); };
    const double near = (1.0 - double(a) / double(m_span)) * 2147483648.0;
    i64 b = std::clamp(i64(near) >> m_bucketShift, i64(0), m_bucketCount - 1);
    while (b < m_bucketCount - 1 && top(b + 1) >= a) ++b;
    while (b > 0 && top(b) < a) --b;
    return b;
}

void GasVisitFilter::AddTileRange(i64 a, i64 z)
{
    a = std::max<i64>(a, 0);
    z = std::min<i64>(z, m_hi);
    if (a > z) return;
    const i64 b0 = FirstBucketAtOrBelow(z), b1 = LastBucketAtOrAbove(a);
    bool added = false;
    for (i64 b = b0; b <= b1; ++b) {
        u64& word = m_buckets[size_t(b >> 6)];
        const u64 bit = u64(1) << (b & 63);
        if (word & bit) continue;
        word |= bit;
        m_grown = true;
        added = true;
        // A bucket lies within one coarse bit; it may span several fine ones.
        const u32 h = u32(b << m_bucketShift);
        m_coarse[h >> 28] |= 1u << ((h >> 23) & 31);
        for (u32 f = h >> 21; f <= u32(((b + 1) << m_bucketShift) - 1) >> 21; ++f) m_fine[f >> 5] |= 1u << (f & 31);
    }
    // (BeginPasses finds the runs once, after all its ranges.)
    if (added && m_sifting) FindFineRuns();
}

void GasVisitFilter::FindFineRuns()
{
    FineRun runs[1024 / 2 + 1];
    i32 count = 0;
    for (i32 f = 0; f < 1024;) {
        if (!((m_fine[f >> 5] >> (f & 31)) & 1)) {
            ++f;
            continue;
        }
        const i32 lo = f;
        while (f < 1024 && ((m_fine[f >> 5] >> (f & 31)) & 1)) ++f;
        runs[count++] = {lo, f - 1};
    }
    // At most kMaxRuns: the runs with the narrowest gaps between them are
    // joined, as long as the gaps joined stay within kMaxRunSlack fine bits
    // (draws there are looked up for nothing); else lane by lane.
    i32 slack = 0;
    while (count > kMaxRuns) {
        i32 best = 0;
        for (i32 r = 1; r + 1 < count; ++r)
            if (runs[r + 1].lo - runs[r].hi < runs[best + 1].lo - runs[best].hi) best = r;
        slack += runs[best + 1].lo - runs[best].hi - 1;
        runs[best].hi = runs[best + 1].hi;
        std::copy(runs + best + 2, runs + count, runs + best + 1);
        --count;
    }
    if (slack > kMaxRunSlack) {
        m_runCount = kMaxRuns + 1;
        return;
    }
    std::copy(runs, runs + count, m_runs);
    m_runCount = count;
}

void GasVisitFilter::AddChunkHashes(u32 chunk)
{
    const i64 a = i64(chunk) << kChunkShift;
    AddTileRange(a, a + (1 << kChunkShift) - 1);
}

void GasVisitFilter::RelistChunks()
{
    if (!m_listStale) return;
    m_listStale = false;
    m_liveChunks.clear();
    for (size_t w = 0; w < m_chunks.size(); ++w)
        for (u64 word = m_chunks[w]; word; word &= word - 1)
            m_liveChunks.push_back(u32(w * 64 + size_t(__builtin_ctzll(word))));
}

void GasVisitFilter::AddChunkRuns(const std::vector<u64>& chunks, i32 marginRows)
{
    for (size_t w = 0; w < chunks.size(); ++w) {
        u64 word = chunks[w];
        while (word) {
            const i64 start = i64(w) * 64 + __builtin_ctzll(word);
            // The run of set bits from start within this word.
            const u64 from = word >> (start & 63);
            const i32 length = ~from == 0 ? 64 : __builtin_ctzll(~from);
            if (marginRows == 0) {
                AddTileRange(start << kChunkShift, ((start + length) << kChunkShift) - 1);
            } else {
                // The run with its margin: a chunk on either side, and the
                // same columns a few rows above and below.
                const i64 a = (start - 1) << kChunkShift, z = ((start + length + 1) << kChunkShift) - 1;
                for (i64 row = -marginRows; row <= marginRows; ++row)
                    if (row == 0 || m_width > 0) AddTileRange(a + row * m_width, z + row * m_width);
            }
            word &= length == 64 ? 0 : ~(((u64(1) << length) - 1) << (start & 63));
        }
    }
}

void GasVisitFilter::BuildKeep(GasVisitFilter& live, const PhysicalTile* tiles, const u64* shutChunks,
                               const i64 atmosphere[2][2], i64* rowWeights, bool mayKeep)
{
    const i32 W = live.m_width, count = live.m_tileCount;
    if (m_tileCount != count || m_width != W) {
        Build(count, W);
        mayKeep = false;
    }
    const i64 chunks = (i64(count) + (1 << kChunkShift) - 1) >> kChunkShift;
    // The bits of chunk word w that stand for chunks of the grid.
    auto validWord = [chunks](size_t w) {
        const i64 first = i64(w) * 64;
        return first + 64 <= chunks ? ~u64(0) : first >= chunks ? 0 : (u64(1) << (chunks - first)) - 1;
    };
    // The chunks of a chunk word that the reach starts from: those holding
    // gas or momentum, and those of the atmosphere's tiles that are not shut
    // (the atmosphere adds gas to its tiles that have no collision side).
    auto seedWord = [&](size_t w) {
        const i64 first = i64(w) * 64;
        u64 atmosphereChunks = 0;
        for (int r = 0; r < 2; ++r) {
            const i64 a = std::max(atmosphere[r][0] >> kChunkShift, first);
            const i64 z = std::min({(atmosphere[r][1] + (1 << kChunkShift) - 1) >> kChunkShift, chunks, first + 64});
            if (a < z) atmosphereChunks |= (z - a == 64 ? ~u64(0) : ((u64(1) << (z - a)) - 1)) << (a - first);
        }
        return (live.m_chunks[w] | (atmosphereChunks & ~shutChunks[w])) & validWord(w);
    };
    auto reach = [this](i64 c) {
        u64& word = m_chunks[size_t(c >> 6)];
        const u64 bit = u64(1) << (c & 63);
        if (word & bit) return;
        word |= bit;
        m_pending.push_back(u32(c));
    };
    for (size_t w = 0; w < m_chunks.size(); ++w) {
        const i64 first = i64(w) * 64;
        const u64 valid = validWord(w);
        u64& liveWord = live.m_chunks[w];
        // Shut chunks the live filter holds: dropped when nothing is left in them.
        for (u64 both = liveWord & shutChunks[w] & valid; both; both &= both - 1) {
            const i64 c = first + __builtin_ctzll(both);
            const i64 a = c << kChunkShift, z = std::min<i64>(a + (1 << kChunkShift), count);
            bool any = false;
            for (i64 i = a; i < z && !any; ++i) any = IsLive(tiles[i]);
            if (!any) {
                liveWord &= ~(u64(1) << (c & 63));
                live.m_listStale = true;
            }
        }
        mayKeep = mayKeep && (seedWord(w) & ~m_chunks[w]) == 0;
    }
    if (mayKeep) return;

    std::fill(m_chunks.begin(), m_chunks.end(), 0);
    m_pending.clear();
    for (size_t w = 0; w < m_chunks.size(); ++w)
        for (u64 seeds = seedWord(w); seeds; seeds &= seeds - 1) reach(i64(w) * 64 + __builtin_ctzll(seeds));
    // What gas reaches from there: the chunks holding the tiles beside a
    // chunk's tiles, those of the rows above and below included.
    const i64 across = W >> kChunkShift, acrossUp = (i64(W) + (1 << kChunkShift) - 1) >> kChunkShift;
    const i64 steps[6] = {-1, 1, across, acrossUp, -across, -acrossUp};
    while (!m_pending.empty()) {
        const i64 c = m_pending.back();
        m_pending.pop_back();
        for (const i64 step : steps) {
            const i64 n = c + step;
            if (n >= 0 && n < chunks && !Bit(shutChunks, u32(n))) reach(n);
        }
    }
    // The kept tiles of each row, counted by the chunks that start in it.
    auto bits = [this](i64 from, i64 to) {
        i64 n = 0;
        for (i64 c = from; c < to;) {
            const i64 end = std::min(to, (c | 63) + 1);
            const u64 word = m_chunks[size_t(c >> 6)] >> (c & 63);
            const i64 length = end - c;
            n += __builtin_popcountll(length == 64 ? word : word & ((u64(1) << length) - 1));
            c = end;
        }
        return n;
    };
    const i32 rows = W > 0 ? count / W : 1;
    const i64 span = W > 0 ? W : count, step = 1 << kChunkShift;
    for (i32 r = 0; r < rows; ++r)
        rowWeights[r] = bits((i64(r) * span + step - 1) / step, (i64(r + 1) * span + step - 1) / step) * step;
    std::fill(m_buckets.begin(), m_buckets.end(), 0);
    std::memset(m_coarse, 0, sizeof(m_coarse));
    std::memset(m_fine, 0, sizeof(m_fine));
    AddChunkRuns(m_chunks, 0);
    FindFineRuns();
    i64 set = 0;
    for (const u64 word : m_buckets) set += __builtin_popcountll(word);
    m_keptShare = f64(set) / f64(m_bucketCount);
    m_sifting = false;
    m_grown = false;
}

void GasVisitFilter::BeginPasses(const PhysicalTile* tiles, const i64 atmosphere[2][2])
{
    RelistChunks();
    // Drop the chunks whose tiles all lost their gas and momentum.
    size_t kept = 0;
    for (const u32 chunk : m_liveChunks) {
        const i64 a = i64(chunk) << kChunkShift;
        const i64 z = std::min<i64>(a + (1 << kChunkShift), m_tileCount);
        bool live = false;
        for (i64 i = a; i < z && !live; ++i) live = IsLive(tiles[i]);
        if (live)
            m_liveChunks[kept++] = chunk;
        else
            m_chunks[chunk >> 6] &= ~(u64(1) << (chunk & 63));
    }
    m_liveChunks.resize(kept);

    // The hash ranges of runs of chunks.
    std::fill(m_buckets.begin(), m_buckets.end(), 0);
    std::memset(m_coarse, 0, sizeof(m_coarse));
    std::memset(m_fine, 0, sizeof(m_fine));
    AddChunkRuns(m_chunks, kMarginRows);
    for (int r = 0; r < 2; ++r) AddTileRange(atmosphere[r][0], atmosphere[r][1] - 1);
    FindFineRuns();
    i64 set = 0;
    for (const u64 word : m_buckets) set += __builtin_popcountll(word);
    m_keptShare = f64(set) / f64(m_bucketCount);
    m_sifting = true;
    m_grown = false;
}

i32 GasVisitFilter::GetVectorLevel()
{
#if defined(__x86_64__)
    return VectorLevel();
#else
    return 0;
#endif
}

namespace {

std::atomic<i32> g_levelLimit{GasVisitFilter::kBestLevel};

}  // namespace

void GasVisitFilter::SetVectorLevelLimit(i32 level) { g_levelLimit.store(level, std::memory_order_relaxed); }

i32 GasVisitFilter::GetVectorLevelLimit() { return g_levelLimit.load(std::memory_order_relaxed); }

i32 GasVisitFilter::Sift(u32 first, i32 n, Draw* out, i32 level) const
{
#if defined(__x86_64__)
    switch (std::min({level, VectorLevel(), GetVectorLevelLimit()})) {
    case 3: return SiftAvx512(first, n, m_fine, m_buckets.data(), m_bucketShift, out);
    case 2: return SiftAvx2(first, n, m_coarse, m_buckets.data(), m_bucketShift, out);
    case 1: return SiftSse41(first, n, m_coarse, m_buckets.data(), m_bucketShift, out);
    default: break;
    }
#endif
    switch (m_runCount) {
    case 0: return 0;
    case 1: return SiftPlainRuns<1>(first, n, m_runs, m_buckets.data(), m_bucketShift, out);
    case 2: return SiftPlainRuns<2>(first, n, m_runs, m_buckets.data(), m_bucketShift, out);
    case 3: return SiftPlainRuns<3>(first, n, m_runs, m_buckets.data(), m_bucketShift, out);
    case 4: return SiftPlainRuns<4>(first, n, m_runs, m_buckets.data(), m_bucketShift, out);
    default: return SiftPlainLanes(first, n, m_coarse, m_buckets.data(), m_bucketShift, out);
    }
}

}  // namespace kiln
