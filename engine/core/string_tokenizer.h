// StringTokenizer: splits a text into tokens at a set of delimiter characters,
// with optional white-space trimming, backslash escapes, double-quoted runs
// and escape translation. It reads the caller's text in place (the text must
// outlive it) and writes tokens into caller buffers or strings.
#pragma once
#include "engine/core/array.h"
#include "engine/core/string.h"
#include "engine/core/types.h"

class StringTokenizer {
public:
    enum Flags_e : u32 {
        kSkipWhiteSpace = 0x1,   // skip it before a token and trim it after
        kBackslashEscapes = 0x2,
        kQuotedRuns = 0x4,       // "..." is one run, delimiters included
        kTranslateEscapes = 0x8, // \n, \t, \0 and their kin become their characters
    };

    StringTokenizer(const char* text, const char* delimiters, u32 flags)
        : m_cursor(text ? text : ""), m_delimiters(delimiters ? delimiters : ""), m_flags(flags) {}

    // The core scanner. Writes at most size - 1 characters and a terminator
    // into buffer (a null buffer only measures); *length (when given) gets
    // the token's length, or -1 at the end of the text. Returns buffer, or
    // null at the end. With advance, the cursor moves past the token and its
    // delimiter.
    char* NextToken(char* buffer, i32 size, i32* length, bool advance);
    // The next token as a terminated text: into the buffer when there is one,
    // else a new block of the token's length + 1 (the caller delete[]s it).
    // Null at the end of the text.
    char* Next(char* buffer, i32 size);
    // False at the end of the text.
    bool NextString(orm::String_c* out);
    // Past the next token; true when there was one.
    bool Skip();
    // Appends every remaining token (after emptying the list when asked);
    // returns the number appended.
    i32 SplitAll(orm::Array<orm::String_c>* out, bool clear);
    // The rest of the text, from the cursor.
    const char* Cursor() const { return m_cursor; }

private:
    bool IsDelimiter(char c) const;

    const char* m_cursor;
    const char* m_delimiters;
    u32 m_flags;
};
