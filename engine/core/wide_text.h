// orm::WideText_c: a UTF-16 copy of a UTF-8 text for calls that take wide
// text. Up to 256 characters (terminator included) live inline, longer texts
// in a heap block.
#pragma once
#include "engine/core/types.h"

namespace orm {

class WideText_c {
public:
    static constexpr u32 kInlineCharacters = 256;

    WideText_c() { m_inline[0] = u'\0'; }
    explicit WideText_c(const char* text) : WideText_c() { Assign(text); }
    WideText_c(const WideText_c&) = delete;
    WideText_c& operator=(const WideText_c&) = delete;
    ~WideText_c() { Release(); }

    // Converts the NUL-terminated UTF-8 text at begin, of which end - begin bytes
    // are the text; an invalid or unconvertible text leaves an empty result.
    bool Assign(const char* begin, const char* end);
    bool Assign(const char* text);
    // Frees a heap block and returns to the empty inline buffer.
    void Release();

    const char16_t* GetText() const { return m_text; }
    bool IsInline() const { return m_text == m_inline; }

private:
    char16_t m_inline[kInlineCharacters];
    char16_t* m_text = m_inline;
};

}  // namespace orm
