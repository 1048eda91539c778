// UTF-8 text for the text entry: conversions between UTF-8 and UTF-16 that
// never read past the end of their input nor write past the end of their
// output, and orm::Utf8Text_c, an engine string holding UTF-8 with the number
// of characters it holds.
#pragma once
#include "engine/core/string.h"
#include "engine/core/types.h"

namespace orm {

// One per UTF-8 sequence (four-byte sequences included); a sequence cut off by
// the end counts once.
i32 CountUtf8Characters(const char* begin, const char* end);

// UTF-16 to UTF-8; a high surrogate followed by a low one becomes one code
// point. Writes whole sequences only while they fit before outEnd; returns the
// end of the output.
char* EncodeUtf8(const char16_t* begin, const char16_t* end, char* out, char* outEnd);

// UTF-8 to UTF-16: the sequence length comes from the lead byte (any other
// lead byte is one character), continuation bytes are not checked; code
// points above 0xFFFF become surrogate pairs. Stops at a sequence cut off by
// the end, or when the next character does not fit before outEnd; returns the
// end of the output.
char16_t* DecodeUtf8(const char* begin, const char* end, char16_t* out, char16_t* outEnd);

class Utf8Text_c {
public:
    Utf8Text_c() = default;
    explicit Utf8Text_c(const char* utf8) : text(utf8) { Recount(); }

    void SetFromUtf16(const char16_t* units, i32 count);
    void Recount() { count = CountUtf8Characters(text.CStr(), text.CStr() + text.Length()); }
    // Zeroes the buffer, decodes as much of the text as fits while leaving a
    // terminator, and returns the number of units written.
    i32 CopyToUtf16(char16_t* buffer, i32 capacity) const;

    String_c text;
    i32 count = 0;
};

}  // namespace orm
