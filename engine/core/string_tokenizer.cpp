/*
 * NextToken is the one scanner. It skips leading white space when asked, then walks the cursor's
 * text through three states (normal, escaped, quoted). It copies token characters into the buffer
 * while counting all of them, and stops just past the first delimiter met in the normal state.
 * Next, NextString, Skip and SplitAll are all built on it. The only state carried between calls is
 * the cursor, which moves only when a scan is told to advance.
 */
#include "engine/core/string_tokenizer.h"

#include <cstring>
#include <vector>

namespace {

bool IsWhiteSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

char Translate(char c) {
    switch (c) {
        case '0': return '\0';
        case 'a': return '\a';
        case 'b': return '\b';
        // There is no portable character literal for \e, so its code is given directly.
        case 'e': return 27;
        case 'f': return '\f';
        case 'n': return '\n';
        case 'r': return '\r';
        case 't': return '\t';
        case 'v': return '\v';
        default: return c;
    }
}

}  // namespace

// strchr finds the delimiter list's own terminator when searching for '\0', so without the first
// test a terminator would count as a delimiter.
bool StringTokenizer::IsDelimiter(char c) const { return c != '\0' && std::strchr(m_delimiters, c) != nullptr; }

char* StringTokenizer::NextToken(char* buffer, i32 size, i32* length, bool advance) {
    const char* p = m_cursor;
    if (m_flags & kSkipWhiteSpace)
        while (*p && IsWhiteSpace(*p)) ++p;
    enum { kNormal, kEscaped, kQuoted } state = kNormal;
    i32 count = 0;
    bool delimited = false;
    for (; *p; ++p) {
        const char c = *p;
        bool part = false;
        char value = c;
        if (state == kNormal) {
            if (IsDelimiter(c)) {
                delimited = true;
                // A break skips the loop's ++p, so this step puts the cursor past the delimiter. A
                // delimiter seen while escaped or quoted becomes an ordinary token character
                // instead.
                ++p;
                break;
            }
            if ((m_flags & kBackslashEscapes) && c == '\\') {
                state = kEscaped;
            } else if ((m_flags & kQuotedRuns) && c == '"') {
                state = kQuoted;
            } else {
                part = true;
            }
        } else if (state == kEscaped) {
            if (m_flags & kTranslateEscapes) value = Translate(c);
            part = true;
            state = kNormal;
        } else if (c == '"') {
            state = kNormal;
        } else {
            part = true;
        }
        if (part) {
            // The count keeps growing after the buffer is full, so *length reports the whole
            // token. For example, size 4 and "hello" store "hel" but give length 5.
            if (buffer && count < size - 1) buffer[count] = value;
            ++count;
        }
    }
    // A delimiter right at the cursor yields an empty token of length 0. Only text that ends with
    // nothing collected counts as the end; this includes text holding just a trailing backslash or
    // an empty quoted run.
    if (count == 0 && !delimited) {
        if (length) *length = -1;
        if (advance) m_cursor = p;
        return nullptr;
    }
    if (buffer && size > 0) {
        i32 written = count < size - 1 ? count : size - 1;
        buffer[written] = '\0';
        // Trimming affects only the buffer; *length still reports the untrimmed count.
        if (m_flags & kSkipWhiteSpace)
            while (written > 0 && IsWhiteSpace(buffer[written - 1])) buffer[--written] = '\0';
    }
    if (length) *length = count;
    if (advance) m_cursor = p;
    return buffer;
}

char* StringTokenizer::Next(char* buffer, i32 size) {
    if (buffer) {
        i32 length = 0;
        NextToken(buffer, size, &length, true);
        return length < 0 ? nullptr : buffer;
    }
    i32 length = 0;
    // The first pass measures without moving the cursor so the block can be sized. The second
    // pass, with advance, fills the block and moves the cursor.
    NextToken(nullptr, 0, &length, false);
    if (length < 0) {
        // Even at the end the cursor is moved, here past any trailing white space.
        NextToken(nullptr, 0, nullptr, true);
        return nullptr;
    }
    char* text = new char[static_cast<size_t>(length) + 1];
    NextToken(text, length + 1, nullptr, true);
    return text;
}

bool StringTokenizer::NextString(orm::String_c* out) {
    char* text = Next(nullptr, 0);
    if (!text) return false;
    if (out) *out = text;
    delete[] text;
    return true;
}

bool StringTokenizer::Skip() {
    i32 length = 0;
    NextToken(nullptr, 0, &length, true);
    return length >= 0;
}

// out must not be null. Only tokens from the cursor onward are collected, so any already read by
// Next or Skip are left out.
i32 StringTokenizer::SplitAll(orm::Array<orm::String_c>* out, bool clear) {
    if (clear) out->Clear();
    i32 n = 0;
    orm::String_c token;
    while (NextString(&token)) {
        out->PushBack(token);
        ++n;
    }
    return n;
}
