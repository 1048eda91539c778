/*
 * Parses whitespace-separated integers and floats from a character range, one number per Extract
 * call. Each Extract first goes through SkipSpace, which refuses once the stream has failed and,
 * at end of input, sets m_eof and fails; after any failure, every later Extract returns false.
 * Floats are gathered into m_token and converted with from_chars, falling back to strtof in the C
 * locale only for out-of-range results, so neither path depends on the process locale.
 */
#include "lib/varrow_display/number_stream.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <locale.h>

namespace plexa2d {

namespace {

// Matches the C locale's isspace set without consulting the current locale.
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// strtof in the C locale, for the runs from_chars reports out of range.
f32 StrtofClassic(const char* text, char** end) {
    // Created once on first use and kept for the program's lifetime, so the decimal point is '.'
    // whatever locale the process has set.
    static const locale_t classic = newlocale(LC_ALL_MASK, "C", locale_t(0));
    return strtof_l(text, end, classic);
}

}  // namespace

bool NumberStream::SkipSpace() {
    if (m_failed) return false;
    while (!AtEnd() && IsSpace(Peek())) ++m_p;
    if (AtEnd()) {
        m_eof = true;
        return Fail();
    }
    return true;
}

bool NumberStream::Extract(i32& out) {
    if (!SkipSpace()) return false;
    bool negative = false;
    if (Peek() == '+' || Peek() == '-') {
        negative = Peek() == '-';
        Advance();
    }
    // Read as a long, then fitted into an int: either overflow fails.
    u64 value = 0;
    bool digits = false;
    while (!AtEnd() && IsDigit(Peek())) {
        // Stops accumulating once value passes INT_MAX + 1 but keeps consuming digits, so a long
        // run cannot wrap the u64 and the whole number is still skipped.
        if (value <= u64(INT_MAX) + 1) value = value * 10 + u64(Peek() - '0');
        digits = true;
        Advance();
    }
    // A lone sign or a non-digit fails, with any sign already consumed.
    if (!digits) return Fail();
    const i64 v = negative ? -i64(value) : i64(value);
    // INT_MAX + 1 is allowed only with a minus sign: "-2147483648" gives INT_MIN, "2147483648"
    // fails.
    if (value > u64(INT_MAX) + 1 || v < INT_MIN || v > INT_MAX) return Fail();
    out = i32(v);
    return true;
}

bool NumberStream::Extract(f32& out) {
    if (!SkipSpace()) return false;
    m_token.clear();
    if (Peek() == '+' || Peek() == '-') {
        m_token += Peek();
        Advance();
    }
    // Leading zeros count as one.
    bool mantissa = false;
    // For example "007.5" becomes the token "07.5".
    while (!AtEnd() && Peek() == '0') {
        if (!mantissa) m_token += '0';
        mantissa = true;
        Advance();
    }
    bool point = false, exponent = false;
    while (!AtEnd()) {
        const char c = Peek();
        if (IsDigit(c)) {
            m_token += c;
            mantissa = true;
        } else if (c == '.' && !point && !exponent) {
            m_token += '.';
            point = true;
        } else if ((c == 'e' || c == 'E') && !exponent && mantissa) {
            m_token += 'e';
            exponent = true;
            Advance();
            if (AtEnd()) break;
            // Without a sign, the loop continues without a second Advance, since the 'e' was
            // already passed.
            if (Peek() != '+' && Peek() != '-') continue;
            m_token += Peek();
        } else {
            break;
        }
        Advance();
    }
    // The run converts as a whole or not at all.
    const char* first = m_token.data();
    const char* last = first + m_token.size();
    // from_chars accepts '-' but not '+', so a leading plus is skipped.
    if (first != last && *first == '+') ++first;
    f32 value = 0.0f;
    const std::from_chars_result r = std::from_chars(first, last, value);
    // Text such as "1e" or "." fails here, since from_chars stops before the end of the token or
    // reads nothing.
    if (r.ptr != last || first == last) return Fail();
    // from_chars leaves value unset when out of range, hence the second parse.
    if (r.ec == std::errc::result_out_of_range) {
        // Overflow fails; underflow gives what strtof gives.
        char* end = nullptr;
        value = StrtofClassic(m_token.c_str(), &end);
        if (value == HUGE_VALF || value == -HUGE_VALF) return Fail();
    } else if (r.ec != std::errc()) {
        return Fail();
    }
    out = value;
    return true;
}

}  // namespace plexa2d
