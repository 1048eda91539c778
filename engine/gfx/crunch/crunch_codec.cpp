#include "engine/gfx/crunch/crunch_codec.h"

namespace crunch {
namespace {

// The code-length alphabet: 0-16 are lengths, then the run codes.
constexpr u32 kSmallZeroRun = 17;  // 3 + 3 bits zeros
constexpr u32 kLargeZeroRun = 18;  // 11 + 7 bits zeros
constexpr u32 kSmallRepeat = 19;   // 3 + 2 bits copies of the previous length
constexpr u32 kLargeRepeat = 20;   // 7 + 6 bits copies
constexpr u32 kCodeLengthCodes = 21;
// The order in which the code-length code's own lengths are sent.
constexpr u8 kCodeLengthOrder[kCodeLengthCodes] = {17, 18, 19, 20, 0, 8, 7, 9, 6, 10, 5,
                                                   11, 4, 12, 3, 13, 2, 14, 1, 15, 16};
constexpr u32 kMaxSentSymbols = 8192;

}  // namespace

template <u32 kSymbols, u32 kTableBits>
void HuffmanModel_c<kSymbols, kTableBits>::Clear() {
    m_count = 0;
    // No code at all: every pattern goes to DecodeLong, which finds nothing.
    m_tableBits = 1;
    m_tableShift = 15;
    m_table[0] = m_table[1] = 0;
    std::memset(m_limit, 0, sizeof m_limit);
    std::memset(m_offset, 0, sizeof m_offset);
}

template <u32 kSymbols, u32 kTableBits>
bool HuffmanModel_c<kSymbols, kTableBits>::Build(const u8* codeSizes, u32 count) {
    Clear();
    if (count > kSymbols) return false;
    u32 perSize[kMaxCodeSize + 1] = {};
    u32 longest = 1;
    for (u32 i = 0; i < count; ++i) {
        const u32 size = codeSizes[i];
        if (size > kMaxCodeSize) return false;
        ++perSize[size];
        longest = size > longest ? size : longest;
    }
    // Canonical codes: each length's first code follows the last one of the
    // length before, doubled. A code space used more than once is refused.
    u32 next = 0;
    u32 used = 0;
    u32 firstCode[kMaxCodeSize + 1] = {};
    u32 limit[kMaxCodeSize + 1] = {};
    i32 offset[kMaxCodeSize + 1] = {};
    for (u32 len = 1; len <= kMaxCodeSize; ++len) {
        next <<= 1;
        firstCode[len] = next;
        offset[len] = static_cast<i32>(used) - static_cast<i32>(next);
        next += perSize[len];
        used += perSize[len];
        if (next > (1u << len)) return false;
        limit[len] = next << (16 - len);
    }
    m_count = count;
    std::memcpy(m_limit, limit, sizeof m_limit);
    std::memcpy(m_offset, offset, sizeof m_offset);
    for (u32 sym = 0; sym < count; ++sym) {
        const u32 len = codeSizes[sym];
        if (len) m_sorted[static_cast<i32>(firstCode[len]++) + offset[len]] = static_cast<u16>(sym);
    }
    // The table: the short codes fill a prefix of it, in code order; the rest
    // (longer codes, unused patterns) is marked for the search.
    m_tableBits = longest < kTableBits ? longest : kTableBits;
    m_tableShift = 16 - m_tableBits;
    u32 at = 0;
    const u16* sorted = m_sorted;
    for (u32 len = 1; len <= m_tableBits; ++len) {
        const u32 span = 1u << (m_tableBits - len);
        for (u32 i = 0; i < perSize[len]; ++i) {
            const u32 entry = *sorted++ | (len << 16);
            for (u32 k = 0; k < span; ++k) m_table[at++] = entry;
        }
    }
    std::memset(m_table + at, 0, sizeof(u32) * ((1u << m_tableBits) - at));
    return true;
}

template <u32 kSymbols, u32 kTableBits>
u32 HuffmanModel_c<kSymbols, kTableBits>::DecodeLong(BitReader_c& bits, u32 peek) const {
    for (u32 len = m_tableBits + 1; len <= kMaxCodeSize; ++len) {
        if (peek < m_limit[len]) {
            // Every shorter length's codes lie below peek, so this code has len bits.
            const i32 index = static_cast<i32>(peek >> (16 - len)) + m_offset[len];
            if (index < 0) return kInvalidSymbol;
            bits.Skip(len);
            return m_sorted[index];
        }
    }
    return kInvalidSymbol;
}

template class HuffmanModel_c<8192, 11>;
template class HuffmanModel_c<21, 7>;

bool ReceiveModel(BitReader_c& bits, DataModel_c& model) {
    model.Clear();
    const u32 total = bits.GetBits(14);
    if (total == 0) return true;  // an empty model
    if (total > kMaxSentSymbols) return false;

    u8 lengthSizes[kCodeLengthCodes] = {};
    const u32 sent = bits.GetBits(5);
    if (sent < 1 || sent > kCodeLengthCodes) return false;
    for (u32 i = 0; i < sent; ++i) lengthSizes[kCodeLengthOrder[i]] = static_cast<u8>(bits.GetBits(3));
    CodeLengthModel_c lengthModel;
    if (!lengthModel.Build(lengthSizes, kCodeLengthCodes)) return false;

    u8 sizes[kMaxSentSymbols];
    u32 at = 0;
    while (at < total) {
        const u32 left = total - at;
        const u32 code = lengthModel.Decode(bits);
        if (code <= 16) {
            sizes[at++] = static_cast<u8>(code);
        } else if (code == kSmallZeroRun || code == kLargeZeroRun) {
            const u32 run = code == kSmallZeroRun ? bits.GetBits(3) + 3 : bits.GetBits(7) + 11;
            if (run > left) return false;
            std::memset(sizes + at, 0, run);
            at += run;
        } else if (code == kSmallRepeat || code == kLargeRepeat) {
            const u32 run = code == kSmallRepeat ? bits.GetBits(2) + 3 : bits.GetBits(6) + 7;
            if (at == 0 || run > left || sizes[at - 1] == 0) return false;
            std::memset(sizes + at, sizes[at - 1], run);
            at += run;
        } else {
            return false;  // no code of the code-length model
        }
    }
    return !bits.Overran() && model.Build(sizes, total);
}

}  // namespace crunch
