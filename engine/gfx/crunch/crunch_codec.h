// The entropy coding of crunch files: a big-endian bit reader and static
// canonical Huffman models whose code lengths are themselves sent coded.
// Everything is checked against the bytes given: reading past the end yields
// zero bits but is counted, so callers can tell a stream that ran past its end.
#pragma once
#include <cstring>

#include "engine/core/types.h"

namespace crunch {

class BitReader_c {
public:
    void Start(const u8* data, u32 size) {
        m_begin = m_next = data;
        m_end = data + size;
        m_buffer = 0;
        m_count = 0;
        m_padding = 0;
    }
    // Keeps at least 57 bits in the buffer (zeros past the end).
    void Refill() {
        if (m_end - m_next >= 8) {
            u64 v;
            std::memcpy(&v, m_next, 8);
            m_buffer |= __builtin_bswap64(v) >> m_count;
            const int bytes = (63 - m_count) >> 3;
            m_next += bytes;
            m_count += bytes * 8;
        } else {
            while (m_count <= 56) {
                u64 c = 0;
                if (m_next != m_end)
                    c = *m_next++;
                else
                    m_padding += 8;
                m_buffer |= c << (56 - m_count);
                m_count += 8;
            }
        }
    }
    u32 Peek16() const { return static_cast<u32>(m_buffer >> 48); }
    void Skip(u32 bits) {
        m_buffer <<= bits;
        m_count -= static_cast<int>(bits);
    }
    // Up to 32 bits, most significant first.
    u32 GetBits(u32 bits) {
        if (bits == 0) return 0;
        if (m_count < static_cast<int>(bits)) Refill();
        const u32 v = static_cast<u32>(m_buffer >> (64 - bits));
        Skip(bits);
        return v;
    }
    int Count() const { return m_count; }
    // Whether more bits were taken than the data holds.
    bool Overran() const {
        const u64 consumed = u64(m_next - m_begin) * 8 + m_padding - static_cast<u64>(m_count);
        return consumed > u64(m_end - m_begin) * 8;
    }

private:
    const u8* m_begin = nullptr;
    const u8* m_next = nullptr;
    const u8* m_end = nullptr;
    u64 m_buffer = 0;   // the next bits, most significant first; bits past m_count are zero or the true next bits
    int m_count = 0;    // valid bits in m_buffer
    u64 m_padding = 0;  // zero bits supplied past the end
};

constexpr u32 kMaxCodeSize = 16;
// What Decode returns for a bit pattern that is no code of the model; it is
// above every symbol count, so range checks of the callers catch it.
constexpr u32 kInvalidSymbol = 0xFFFF;

// A static Huffman model of at most kSymbols symbols: code lengths per symbol
// (0 = unused) turned into a canonical code, most significant bit first,
// decoded through a table of the first bits (as many as the longest code has,
// at most kTableBits) and a search over the longer codes. No storage of its
// own beyond the object: big models live in the decoder's context.
template <u32 kSymbols, u32 kTableBits>
class HuffmanModel_c {
public:
    HuffmanModel_c() { Clear(); }
    HuffmanModel_c(const HuffmanModel_c&) = delete;
    HuffmanModel_c& operator=(const HuffmanModel_c&) = delete;

    // No symbols: every decode gives kInvalidSymbol.
    void Clear();
    // Builds the decoder from one code length per symbol; false (and cleared)
    // for more than kSymbols symbols, lengths above 16 or an over-subscribed
    // code. A code that leaves patterns unused is allowed.
    bool Build(const u8* codeSizes, u32 count);
    u32 GetSymbolCount() const { return m_count; }

    u32 Decode(BitReader_c& bits) const {
        if (bits.Count() < static_cast<int>(kMaxCodeSize)) bits.Refill();
        const u32 peek = bits.Peek16();
        const u32 entry = m_table[peek >> m_tableShift];
        if (entry >> 16) {
            bits.Skip(entry >> 16);
            return entry & 0xFFFF;
        }
        return DecodeLong(bits, peek);
    }

private:
    u32 DecodeLong(BitReader_c& bits, u32 peek) const;

    u32 m_count = 0;
    u32 m_tableBits = 1;    // the longest code, at most kTableBits
    u32 m_tableShift = 15;  // 16 - m_tableBits
    u32 m_limit[kMaxCodeSize + 1];   // codes of length L lie below m_limit[L] (16 bits, left-aligned)
    i32 m_offset[kMaxCodeSize + 1];  // m_sorted index = m_offset[L] + code
    // Symbol | length << 16 for the first 1 << m_tableBits entries; length 0:
    // a longer code or none. Only the part in use is ever written.
    u32 m_table[1u << kTableBits];
    u16 m_sorted[kSymbols];  // symbols in code order
};

// The models of the file's sections (up to 8192 symbols), and the small model
// of code lengths that sends them.
using DataModel_c = HuffmanModel_c<8192, 11>;
using CodeLengthModel_c = HuffmanModel_c<21, 7>;

// Reads a model as the encoder sends it: the symbol count (14 bits), the
// code-length code's lengths (3 bits each, in the most-probable order), then
// the run-length coded lengths. False (the model cleared) at the first
// inconsistency.
bool ReceiveModel(BitReader_c& bits, DataModel_c& model);

}  // namespace crunch
