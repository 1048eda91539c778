/*
 * Implements String_c, a byte string held in its inline buffer of kInlineCapacity bytes until it
 * outgrows it, then in an EngineMalloc block whose capacity doubles. Changes go through
 * AssignBytes, AppendBytes, OpenGap or RemoveRange, and the code relies on a NUL at
 * m_data[m_length], which strstr, strcmp and the length + 1 copies need. A heap block is freed on
 * destruction or Clear, or when a larger or moved-in block replaces it. A moved-from string is
 * left empty on its own inline buffer.
 */
#include "engine/core/string.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/core/allocator.h"
#include "engine/core/path.h"

namespace orm {
namespace {

constexpr u32 kMaxStringCapacity = 0x40000000u;

// Failure never returns: growth either succeeds or the process ends.
[[noreturn]] void TooLong() {
    std::fputs("orm::String_c: text too long\n", stderr);
    std::abort();
}

// Doubles capacity until it exceeds limit.
u32 DoubleUntilAbove(u32 capacity, u32 limit) {
    // Since limit stays below 0x40000000, doubling cannot overflow u32; a capacity of 32 and a
    // limit of 100 give 64, then 128. A capacity already above limit comes back unchanged.
    if (limit >= kMaxStringCapacity) TooLong();
    if (capacity == 0) capacity = String_c::kInlineCapacity;
    while (capacity <= limit) capacity *= 2;
    return capacity;
}

u32 Measure(const char* text) { return static_cast<u32>(std::strlen(text)); }

}  // namespace

String_c::String_c() : m_data(m_inline), m_capacity(kInlineCapacity), m_length(0) { m_inline[0] = '\0'; }

String_c::String_c(const char* text) : String_c() { Assign(text, 0); }

// A length of zero or less measures text with strlen; a positive one copies exactly that many
// bytes.
String_c::String_c(const char* text, int length) : String_c() { Assign(text, length); }

String_c::String_c(const String_c& other) : String_c() { AssignBytes(other.m_data, other.m_length); }

// An inline source is copied with its terminator; a heap source gives up its block and is pointed
// back at its own inline buffer before being emptied, so its destructor frees nothing.
String_c::String_c(String_c&& other) noexcept : String_c() {
    if (other.IsInline()) {
        std::memcpy(m_inline, other.m_inline, other.m_length + 1);
        m_length = other.m_length;
    } else {
        m_data = other.m_data;
        m_capacity = other.m_capacity;
        m_length = other.m_length;
        other.m_data = other.m_inline;
        other.m_capacity = kInlineCapacity;
    }
    other.SetLength(0);
}

String_c::~String_c() {
    if (!IsInline()) EngineFree(m_data);
}

String_c& String_c::operator=(const char* text) {
    // Only the exact data pointer is skipped; other pointers into this string reach the memmove in
    // AssignBytes when no growth is needed.
    if (text != m_data) Assign(text, 0);
    return *this;
}

String_c& String_c::operator=(const String_c& other) {
    if (&other != this) AssignBytes(other.m_data, other.m_length);
    return *this;
}

String_c& String_c::operator=(String_c&& other) noexcept {
    if (&other == this) return *this;
    if (other.IsInline()) {
        AssignBytes(other.m_data, other.m_length);
    } else {
        if (!IsInline()) EngineFree(m_data);
        m_data = other.m_data;
        m_capacity = other.m_capacity;
        m_length = other.m_length;
        other.m_data = other.m_inline;
        other.m_capacity = kInlineCapacity;
    }
    other.SetLength(0);
    return *this;
}

void String_c::Assign(const char* text, int length) {
    if (!text) {
        SetLength(0);
        return;
    }
    AssignBytes(text, length > 0 ? static_cast<u32>(length) : Measure(text));
}

void String_c::AssignBytes(const char* text, u32 length) {
    // Fitting needs length < capacity, which leaves a byte for the terminator; memmove allows text
    // that overlaps this string's data.
    if (length < m_capacity) {
        std::memmove(m_data, text, length);
        SetLength(length);
        return;
    }
    // For example, a capacity of 32 and 40 bytes of text grow to 64 through DoubleUntilAbove(32,
    // 41).
    const u32 capacity = DoubleUntilAbove(m_capacity, length + 1);
    char* block = static_cast<char*>(EngineMalloc(capacity));
    std::memcpy(block, text, length);  // text may lie in the old block: copy before freeing
    if (!IsInline()) EngineFree(m_data);
    m_data = block;
    m_capacity = capacity;
    SetLength(length);
}

void String_c::MoveToHeap(u32 capacity) {
    char* block = static_cast<char*>(EngineMalloc(capacity));
    std::memcpy(block, m_data, m_length + 1);
    if (!IsInline()) EngineFree(m_data);
    m_data = block;
    m_capacity = capacity;
}

void String_c::AppendBytes(const char* text, u32 length) {
    if (length == 0) return;
    // The sum is taken in 64 bits so that a huge length cannot wrap around the check.
    if (static_cast<u64>(m_length) + length >= kMaxStringCapacity) TooLong();
    const u32 newLength = m_length + length;
    if (newLength < m_capacity) {
        // memmove, since text may lie in this string's own bytes.
        std::memmove(m_data + m_length, text, length);
        SetLength(newLength);
        return;
    }
    const u32 capacity = DoubleUntilAbove(m_capacity, newLength + 1);
    char* block = static_cast<char*>(EngineMalloc(capacity));
    std::memcpy(block, m_data, m_length);
    // Both copies come before the old block is freed, so text inside it is still readable.
    std::memcpy(block + m_length, text, length);
    if (!IsInline()) EngineFree(m_data);
    m_data = block;
    m_capacity = capacity;
    SetLength(newLength);
}

void String_c::Append(const char* text) {
    if (text) AppendBytes(text, Measure(text));
}

void String_c::AppendN(const char* text, int n) {
    if (!text || n <= 0) return;
    // The append stops at the first NUL within the n bytes.
    AppendBytes(text, static_cast<u32>(strnlen(text, static_cast<size_t>(n))));
}

void String_c::AppendChar(char c) {
    if (c != '\0') AppendBytes(&c, 1);
}

int String_c::AppendFormat(const char* format, ...) {
    if (!format) return 0;
    va_list args;
    va_start(args, format);
    va_list measure;
    va_copy(measure, args);
    // A measuring pass on a copy of the arguments gives the length; a negative result or empty
    // output appends nothing and answers 0.
    const int n = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    if (n <= 0) {
        va_end(args);
        return 0;
    }
    // The arguments may point into this string, so format into a separate buffer.
    char local[256];
    // Output of 256 bytes or more is formatted into a block from EngineMalloc, freed after the
    // append.
    char* buffer = static_cast<u32>(n) < sizeof(local) ? local : static_cast<char*>(EngineMalloc(n + 1));
    std::vsnprintf(buffer, static_cast<size_t>(n) + 1, format, args);
    va_end(args);
    Reserve(m_length + n);
    AppendBytes(buffer, static_cast<u32>(n));
    if (buffer != local) EngineFree(buffer);
    return n;
}

String_c String_c::operator+(const char* text) const {
    String_c result(*this);
    result.Append(text);
    return result;
}

String_c String_c::operator+(const String_c& other) const {
    String_c result(*this);
    result.Append(other);
    return result;
}

String_c operator+(const char* text, const String_c& s) {
    String_c result(text);
    result.Append(s);
    return result;
}

void String_c::Clear() {
    // Unlike setting a length of zero, Clear also gives back the heap block and returns to the
    // inline buffer.
    if (!IsInline()) EngineFree(m_data);
    m_data = m_inline;
    m_capacity = kInlineCapacity;
    SetLength(0);
}

void String_c::Reserve(u32 n) {
    // When growth happens the new capacity exceeds n, so n characters and the terminator fit.
    if (n < m_capacity) return;
    MoveToHeap(DoubleUntilAbove(m_capacity, n));
}

void String_c::Resize(u32 n) {
    // Growing pads with spaces; shrinking keeps the capacity.
    if (n > m_length) {
        Reserve(n);
        std::memset(m_data + m_length, ' ', n - m_length);
    }
    SetLength(n);
}

void String_c::OpenGap(int pos, int count) {
    if (count <= 0) return;
    if (pos < 0) pos = 0;
    if (static_cast<u32>(pos) > m_length) pos = static_cast<int>(m_length);
    if (static_cast<u64>(m_length) + count >= kMaxStringCapacity) TooLong();
    const u32 newLength = m_length + static_cast<u32>(count);
    Reserve(newLength);
    // The tail moves together with its terminator, so m_length is set directly; the gap keeps
    // stale bytes for the caller to overwrite, e.g. "abcd" with a gap of 2 at 1 becomes "abcbcd".
    std::memmove(m_data + pos + count, m_data + pos, m_length - pos + 1);
    m_length = newLength;
}

void String_c::Insert(int pos, const char* text) {
    if (!text || !*text) return;
    // Text for which Owns answers true is copied first, since OpenGap may free the block or shift
    // the bytes that text points to.
    if (Owns(text)) {
        const String_c copy(text);
        Insert(pos, copy.m_data);
        return;
    }
    if (pos < 0) pos = 0;
    if (static_cast<u32>(pos) > m_length) pos = static_cast<int>(m_length);
    const u32 n = Measure(text);
    OpenGap(pos, static_cast<int>(n));
    std::memcpy(m_data + pos, text, n);
}

void String_c::RemoveRange(u32 pos, u32 count) {
    if (pos >= m_length) return;
    // Removing up to or past the end only truncates; otherwise the tail with its terminator moves
    // down, so "hello" with pos 1 and count 2 becomes "hlo".
    if (count < m_length - pos) {
        std::memmove(m_data + pos, m_data + pos + count, m_length - pos - count + 1);
        m_length -= count;
    } else {
        SetLength(pos);
    }
}

String_c String_c::Erase(int pos, int count) {
    if (pos < 0) pos = 0;
    // A negative count removes through the end; the result is a copy of the string after the
    // removal.
    RemoveRange(static_cast<u32>(pos), count < 0 ? m_length : static_cast<u32>(count));
    return *this;
}

void String_c::Replace(int pos, int count, const char* text) {
    if (!text) text = "";
    if (Owns(text)) {
        const String_c copy(text);
        Replace(pos, count, copy.m_data);
        return;
    }
    if (pos < 0) pos = 0;
    if (static_cast<u32>(pos) > m_length) pos = static_cast<int>(m_length);
    const u32 rest = m_length - pos;
    const u32 span = (count < 0 || static_cast<u32>(count) > rest) ? rest : static_cast<u32>(count);
    const u32 n = Measure(text);
    // The span is first made as long as the new text, then overwritten. "abcdef" with pos 1, count
    // 2 and "XYZ" opens one byte at 3 and becomes "aXYZdef"; with count 3 and "Q" it removes two
    // bytes at 2 and becomes "aQef".
    if (span > n)
        RemoveRange(pos + n, span - n);
    else if (span < n)
        OpenGap(static_cast<int>(pos + span), static_cast<int>(n - span));
    std::memcpy(m_data + pos, text, n);
}

void String_c::ReplaceAll(const char* find, const char* replacement) {
    if (!find || !*find) return;  // an empty search text would never advance
    if (!replacement) replacement = "";
    if (Owns(find) || Owns(replacement)) {
        const String_c f(find), r(replacement);
        ReplaceAll(f.m_data, r.m_data);
        return;
    }
    const int findLength = static_cast<int>(Measure(find));
    const int replacementLength = static_cast<int>(Measure(replacement));
    int pos = 0;
    for (int at; (at = Find(find, pos)) >= 0;) {
        Replace(at, findLength, replacement);
        // The search resumes after the inserted replacement, so a replacement that contains find
        // is not matched again and the loop ends.
        pos = at + replacementLength;
    }
}

String_c String_c::Substring(int pos, int count) const {
    String_c result;
    if (pos < 0) pos = 0;
    if (static_cast<u32>(pos) >= m_length) return result;
    const u32 rest = m_length - pos;
    // A count of zero or less takes the rest, unlike Erase, where zero removes nothing; a pos at
    // or past the end gives an empty string.
    const u32 take = (count <= 0 || static_cast<u32>(count) > rest) ? rest : static_cast<u32>(count);
    result.AssignBytes(m_data + pos, take);
    return result;
}

int String_c::Find(char c, int start) const {
    if (start < 0) start = 0;
    if (static_cast<u32>(start) >= m_length) return -1;
    // memchr looks at all m_length bytes, past any embedded NUL.
    const void* hit = std::memchr(m_data + start, c, m_length - start);
    return hit ? static_cast<int>(static_cast<const char*>(hit) - m_data) : -1;
}

int String_c::Find(const char* text, int start) const {
    if (!text) return -1;
    if (start < 0) start = 0;
    if (static_cast<u32>(start) > m_length) return -1;
    // start may equal m_length; strstr stops at the first NUL.
    const char* hit = std::strstr(m_data + start, text);
    return hit ? static_cast<int>(hit - m_data) : -1;
}

int String_c::RFind(char c, int pos) const {
    // pos is the last index searched, and a negative or out-of-range pos searches the whole
    // string; "abca" with pos 2 checks indexes 2, 1 and 0 and answers 0.
    const u32 limit = (pos < 0 || static_cast<u32>(pos) >= m_length) ? m_length : static_cast<u32>(pos) + 1;
    for (u32 i = limit; i-- > 0;)
        if (m_data[i] == c) return static_cast<int>(i);
    return -1;
}

int String_c::RFind(const char* text, int pos) const {
    if (!text || !*text) return -1;
    const u32 limit = (pos < 0 || static_cast<u32>(pos) >= m_length) ? m_length : static_cast<u32>(pos) + 1;
    const u32 n = Measure(text);
    if (n > limit) return -1;
    // A match must end at or before pos: in "abab" with pos 2 the candidates start at 1 and 0, so
    // the answer is 0.
    for (u32 i = limit - n + 1; i-- > 0;)
        if (std::memcmp(m_data + i, text, n) == 0) return static_cast<int>(i);
    return -1;
}

int String_c::FindLastOf(const char* characters, int pos) const {
    int best = -1;
    if (!characters) return best;
    // The answer is the largest RFind over the characters; an empty set answers -1.
    for (const char* c = characters; *c; ++c) {
        const int at = RFind(*c, pos);
        if (at > best) best = at;
    }
    return best;
}

// std::tolower follows the current C locale, unlike StringToLower, which changes only 'A' to 'Z'.
void String_c::ToLower() {
    for (u32 i = 0; i < m_length; ++i)
        m_data[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(m_data[i])));
}

void String_c::ToUpper() {
    for (u32 i = 0; i < m_length; ++i)
        m_data[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(m_data[i])));
}

void String_c::ToForwardSlashes() {
    for (u32 i = 0; i < m_length; ++i)
        if (m_data[i] == '\\') m_data[i] = '/';
}

int String_c::Split(const char* delimiters, Array<String_c>& out, bool merge) const {
    out.Clear();
    if (!delimiters) delimiters = "";
    // A NUL byte is never a delimiter, since strchr would find the terminator of delimiters.
    auto isDelimiter = [delimiters](char c) { return c != '\0' && std::strchr(delimiters, c) != nullptr; };
    u32 pos = 0;
    while (pos < m_length) {
        // Without merge, adjacent delimiters give an empty token between them ("a,,b" gives "a",
        // "", "b"); a leading delimiter gives none in either mode.
        if (isDelimiter(m_data[pos])) {
            ++pos;
            if (merge)
                while (pos < m_length && isDelimiter(m_data[pos])) ++pos;
            if (pos >= m_length) break;  // a trailing delimiter yields nothing
        }
        u32 end = pos;
        while (end < m_length && !isDelimiter(m_data[end])) ++end;
        String_c token;
        token.AssignBytes(m_data + pos, end - pos);
        out.PushBack(static_cast<String_c&&>(token));
        pos = end;
    }
    return out.Size();
}

// The path is passed as m_data, so it ends at the first NUL.
String_c String_c::GetDirectory() const { return GetPathDirectory(m_data); }

void String_c::RemoveFileName() {
    const String_c directory = GetPathDirectory(m_data);
    AssignBytes(directory.m_data, directory.m_length);
}

// A null extension only removes the current one, since Append ignores null.
void String_c::ReplaceExtension(const char* extension) {
    const String_c stem = GetPathWithoutExtension(m_data);
    AssignBytes(stem.m_data, stem.m_length);
    Append(extension);
}

bool String_c::operator==(const String_c& other) const {
    // Lengths and all bytes are compared, so embedded NULs count here, while the char* comparison
    // and operator< use strcmp and stop at the first NUL.
    return m_length == other.m_length && std::memcmp(m_data, other.m_data, m_length) == 0;
}

bool String_c::operator==(const char* text) const { return std::strcmp(m_data, text ? text : "") == 0; }

bool String_c::operator<(const String_c& other) const { return std::strcmp(m_data, other.m_data) < 0; }

}  // namespace orm
