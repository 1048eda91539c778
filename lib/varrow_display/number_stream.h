// Numbers read from text as formatted extraction (operator>> of a stream in
// the classic locale) reads them, without a stream or a locale per value:
// white space skipped, then the longest run the number's grammar accepts
// (an optional sign and decimal digits; for floats also a decimal point and
// an exponent after some digit), converted as a whole. A run that does not
// convert whole, or overflows, fails, and every later extraction fails too.
// The end of the text is noticed only when an extraction reaches it.
#pragma once
#include <string>

#include "engine/core/types.h"

namespace plexa2d {

class NumberStream {
public:
    NumberStream(const char* begin, const char* end) : m_p(begin), m_end(end) {}

    bool Extract(i32& out);
    bool Extract(f32& out);

    // An extraction has reached the end of the text.
    bool Eof() const { return m_eof; }
    bool Failed() const { return m_failed; }

private:
    // Skips white space; false (failed, at the end) when nothing follows.
    bool SkipSpace();
    char Peek() const { return *m_p; }
    // Moves on one character; notes the end when it is reached.
    void Advance() {
        if (++m_p == m_end) m_eof = true;
    }
    bool AtEnd() const { return m_p == m_end; }
    bool Fail() {
        m_failed = true;
        return false;
    }

    const char* m_p;
    const char* m_end;
    bool m_eof = false;
    bool m_failed = false;
    std::string m_token;
};

}  // namespace plexa2d
