/*
 * Converts between UTF-8 and UTF-16 with bounds on both input and output, and builds Utf8Text_c on
 * these conversions. SequenceLength judges by the lead byte alone, so counting and decoding step
 * over malformed bytes without checking continuation bytes. SetFromUtf16 encodes into a scratch
 * buffer sized for the worst case and recounts. CopyToUtf16 zeroes the caller's buffer and decodes
 * into it, keeping its last unit as a terminator.
 */
#include "engine/input/utf8_text.h"

#include <vector>

namespace orm {
namespace {

// Stray continuation bytes 0x80 to 0xBF and bytes 0xF8 to 0xFF fall through to length 1.
i32 SequenceLength(u8 lead) {
    if (lead < 0x80) return 1;
    if ((lead & 0xE0) == 0xC0) return 2;
    if ((lead & 0xF0) == 0xE0) return 3;
    if ((lead & 0xF8) == 0xF0) return 4;
    return 1;
}

}  // namespace

i32 CountUtf8Characters(const char* begin, const char* end) {
    i32 n = 0;
    for (const char* p = begin; p < end; ++n) {
        const i32 length = SequenceLength(static_cast<u8>(*p));
        // A sequence cut off by end still counts once and moves p to end; e.g. the bytes 41 E2 82
        // count as 2.
        p = (end - p) < length ? end : p + length;
    }
    return n;
}

char* EncodeUtf8(const char16_t* begin, const char16_t* end, char* out, char* outEnd) {
    for (const char16_t* p = begin; p < end; ++p) {
        u32 c = *p;
        // Only a high surrogate directly followed by a low one is combined; a lone surrogate is
        // encoded as a three-byte value. E.g. D83D DE00 gives (0x3D << 10) + 0x200 + 0x10000 =
        // 0x1F600.
        if (c >= 0xD800 && c <= 0xDBFF && p + 1 < end && p[1] >= 0xDC00 && p[1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (p[1] - 0xDC00);
            ++p;
        }
        // Up to 0x7F takes one byte, up to 0x7FF two, up to 0xFFFF three, and combined pairs four.
        const i32 length = c < 0x80 ? 1 : c < 0x800 ? 2 : c <= 0xFFFF ? 3 : 4;
        // A sequence that does not fit ends the encoding, so no partial sequence is written.
        if (outEnd - out < length) break;
        switch (length) {
            case 1:
                *out++ = static_cast<char>(c);
                break;
            case 2:
                *out++ = static_cast<char>(0xC0 | (c >> 6));
                *out++ = static_cast<char>(0x80 | (c & 0x3F));
                break;
            case 3:
                *out++ = static_cast<char>(0xE0 | (c >> 12));
                *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
                *out++ = static_cast<char>(0x80 | (c & 0x3F));
                break;
            default:
                *out++ = static_cast<char>(0xF0 | (c >> 18));
                *out++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
                *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
                *out++ = static_cast<char>(0x80 | (c & 0x3F));
                break;
        }
    }
    return out;
}

char16_t* DecodeUtf8(const char* begin, const char* end, char16_t* out, char16_t* outEnd) {
    for (const char* p = begin; p < end;) {
        const u8 lead = static_cast<u8>(*p);
        const i32 length = SequenceLength(lead);
        // A truncated final sequence is dropped rather than read past end.
        if (end - p < length) break;
        const u8* b = reinterpret_cast<const u8*>(p);
        u32 c;
        switch (length) {
            case 1:
                c = lead;
                break;
            case 2:
                c = ((lead & 0x1Fu) << 6) | (b[1] & 0x3Fu);
                break;
            case 3:
                c = ((lead & 0x0Fu) << 12) | ((b[1] & 0x3Fu) << 6) | (b[2] & 0x3Fu);
                break;
            default:
                c = ((lead & 0x07u) << 18) | ((b[1] & 0x3Fu) << 12) | ((b[2] & 0x3Fu) << 6) | (b[3] & 0x3Fu);
                break;
        }
        // E.g. 0x1F600 - 0x10000 = 0xF600 gives the units 0xD83D and 0xDE00; the pair is written
        // only if both fit.
        if (c > 0xFFFF) {
            if (outEnd - out < 2) break;
            c -= 0x10000;
            *out++ = static_cast<char16_t>(0xD800 + (c >> 10));
            *out++ = static_cast<char16_t>(0xDC00 + (c & 0x3FF));
        } else {
            if (outEnd - out < 1) break;
            *out++ = static_cast<char16_t>(c);
        }
        p += length;
    }
    return out;
}

void Utf8Text_c::SetFromUtf16(const char16_t* units, i32 unitCount) {
    if (!units || unitCount <= 0) {
        text.Clear();
        count = 0;
        return;
    }
    // A single unit yields at most three bytes and a surrogate pair yields four from two units, so
    // unitCount * 3 covers the worst case; the extra byte is held back from EncodeUtf8.
    std::vector<char> bytes(static_cast<size_t>(unitCount) * 3 + 1);
    char* end = EncodeUtf8(units, units + unitCount, bytes.data(), bytes.data() + bytes.size() - 1);
    text.Assign(bytes.data(), static_cast<int>(end - bytes.data()));
    // If encoding produced nothing, the text is cleared.
    if (end == bytes.data()) text.Clear();
    Recount();
}

i32 Utf8Text_c::CopyToUtf16(char16_t* buffer, i32 capacity) const {
    if (!buffer || capacity <= 0) return 0;
    for (i32 i = 0; i < capacity; ++i) buffer[i] = 0;
    // A count of 0 means there are no characters, so the zeroed buffer is the whole result.
    if (count == 0) return 0;
    const char* src = text.CStr();
    // The input is capped at capacity bytes. Any sequence yields no more units than it has bytes,
    // and the output bound of capacity - 1 still applies.
    const i32 bytes = static_cast<i32>(text.Length()) < capacity ? static_cast<i32>(text.Length()) : capacity;
    // The last unit stays 0.
    return static_cast<i32>(DecodeUtf8(src, src + bytes, buffer, buffer + capacity - 1) - buffer);
}

}  // namespace orm
