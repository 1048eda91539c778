/*
 * Implements the script string type's methods, its `^` and `[]` operators and the global
 * FilledString, and registers them on a machine. Each method gets its receiver through Self and
 * fails the call when the receiver is not a string. It reads its arguments through the gmlib
 * helpers or the local StringArg and IntArgOr, and builds its result either as a slice of the
 * receiver or in a std::string, which PushText copies into a new script string. AppendPath and the
 * `^` operator share JoinPath and JoinedPathLength, so both join paths the same way. Results that
 * can grow are measured in i64 and passed to gmStringLengthFits before they are built.
 */
#include "script/lib/gmStringLib.h"

#include "script/gmDoc.h"
#include "script/gmUserArray.h"
#include "script/lib/gmLibHelpers.h"
#include "script/lib/gmMathLib.h"

#include <strings.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

using gmlib::HasParam;
using gmlib::IntParam;
using gmlib::IntParamOr;
using gmlib::StringParam;
using gmlib::StringParamOr;

namespace {

// Bytes TrimLeft and TrimRight remove when no set is given: space, tab, vertical tab, carriage
// return and newline.
const char kDefaultTrimSet[] = " \t\v\r\n";
// ReplaceCharsInSet's default set; sizeof-based lengths are not used, StringParamOr reports the
// length.
const char kDefaultReplaceSet[] = " \\/:-+";

// The receiver as a string; null when the method runs on something else.
gmStringObject* Self(gmThread* t)
{
    // GetThis gives the value the method was called on; for a method reached through another type
    // it is not a string.
    const gmVariable self = t->GetThis();
    return self.m_type == GM_STRING ? self.m_string : nullptr;
}

// Always returns GM_OK, so a method can end with `return PushText(...)`; the length is explicit,
// so the slice need not end in a NUL.
int PushText(gmThread* t, const char* text, i32 length)
{
    t->PushNewString(text, length);
    return GM_OK;
}
// Passes the std::string's size rather than relying on a terminator, so embedded NUL bytes
// survive.
int PushText(gmThread* t, const std::string& s) { return PushText(t, s.data(), i32(s.size())); }

bool IsSeparator(char c) { return c == '\\' || c == '/'; }
// ASCII only: 'a' (97) minus 32 gives 'A' (65); bytes outside a-z, including those above 127, are
// unchanged.
char Upper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 32) : c; }
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c + 32) : c; }
// Used to keep counts and indices inside [0, length], so a negative count gives an empty slice and
// a huge one the whole string.
i32 Clamp(i32 v, i32 lo, i32 hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Whether byte c is one of the bytes of a set.
struct ByteSet {
    // Zero-initialised, so a byte is in the set only if the constructor saw it; duplicates in the
    // set are harmless.
    bool has[256] = {};
    ByteSet(const char* set, i32 length)
    {
        // The u8 cast maps a negative char such as -23 to index 233, so bytes above 127 are looked
        // up and never index below 0.
        for (i32 i = 0; i < length; ++i) has[u8(set[i])] = true;
    }
    bool operator()(char c) const { return has[u8(c)]; }
};

// A string argument for the methods whose failure is silent.
gmStringObject* StringArg(gmThread* t, int i)
{
    // Gives null, not an error, for a missing or non-string argument; callers turn null into
    // GM_EXCEPTION themselves.
    return (HasParam(t, i) && t->Param(i)->m_type == GM_STRING) ? t->Param(i)->m_string : nullptr;
}
// An optional int argument for the same methods: false when present and not an int.
bool IntArgOr(gmThread* t, int i, i32 def, i32& out)
{
    // A missing argument takes the default and succeeds.
    if (!HasParam(t, i)) {
        out = def;
        return true;
    }
    // A float here is rejected, not truncated, unlike IntOrFloatTruncated.
    if (t->Param(i)->m_type != GM_INT) return false;
    out = t->Param(i)->m_int;
    return true;
}

// Position of the last backslash or slash, -1 when there is none.
i32 LastSeparator(const char* s, i32 n)
{
    // Scans from the end, so for "a/b\\c" it returns 3, the backslash; -1 makes callers' `+ 1`
    // start at 0.
    for (i32 i = n - 1; i >= 0; --i)
        if (IsSeparator(s[i])) return i;
    return -1;
}
// from bounds the search, so GetFilenameNoExt ignores dots in folder names: for "a.b/c", from is 4
// and no dot is found.
i32 LastDot(const char* s, i32 from, i32 n)
{
    // Searches backwards, so "x.tar.gz" yields the dot before "gz".
    for (i32 i = n - 1; i >= from; --i)
        if (s[i] == '.') return i;
    return -1;
}

// --- sizes and pieces ---------------------------------------------------------

int gmfIsEmpty(gmThread* t)
{
    gmStringObject* s = Self(t);
    if (!s) return GM_EXCEPTION;
    // Pushes 1 or 0, the language's truth values.
    t->PushInt(s->GetLength() == 0 ? 1 : 0);
    return GM_OK;
}

int gmfLength(gmThread* t)
{
    gmStringObject* s = Self(t);
    if (!s) return GM_EXCEPTION;
    t->PushInt(s->GetLength());
    return GM_OK;
}

int gmfLeft(gmThread* t)
{
    gmStringObject* s = Self(t);
    i32 n;
    if (!s || !IntParam(t, 0, "count", n)) return GM_EXCEPTION;
    // For "hello", count 3 gives "hel"; count 10 is clamped to 5 and count -2 to 0.
    return PushText(t, s->GetString(), Clamp(n, 0, s->GetLength()));
}

int gmfRight(gmThread* t)
{
    gmStringObject* s = Self(t);
    i32 n;
    if (!s || !IntParam(t, 0, "count", n)) return GM_EXCEPTION;
    n = Clamp(n, 0, s->GetLength());
    // Starts n bytes before the end: "hello" with count 2 starts at offset 3 and gives "lo".
    return PushText(t, s->GetString() + s->GetLength() - n, n);
}

int gmfRightAt(gmThread* t)
{
    gmStringObject* s = Self(t);
    i32 i;
    if (!s || !IntParam(t, 0, "index", i)) return GM_EXCEPTION;
    i = Clamp(i, 0, s->GetLength());
    // Index 2 of "hello" gives "llo"; an index past the end gives the empty string.
    return PushText(t, s->GetString() + i, s->GetLength() - i);
}

bool IntOrFloatTruncated(gmThread* t, int i, i32& out)
{
    if (!HasParam(t, i)) return false;
    const gmVariable& v = *t->Param(i);
    if (v.m_type == GM_INT) out = v.m_int;
    else if (v.m_type == GM_FLOAT) out = gmlib::SaturateToInt(v.m_float);
    else return false;
    return true;
}

int gmfMid(gmThread* t)
{
    gmStringObject* s = Self(t);
    i32 start, count;
    if (!s) return GM_EXCEPTION;
    // Both arguments are required; neither has a default.
    if (!IntOrFloatTruncated(t, 0, start) || !IntOrFloatTruncated(t, 1, count)) return GM_EXCEPTION;
    const i32 n = s->GetLength();
    if (start < 0) start = 0;
    if (count < 0) count = 0;
    // Needed before `n - start` is used, otherwise count could be clamped to a negative length.
    if (start > n) return PushText(t, "", 0);
    if (count > n - start) count = n - start;
    // "hello" with start 1 and count 3 gives "ell"; with start 3 and count 10, count becomes 2 and
    // the result is "lo".
    return PushText(t, s->GetString() + start, count);
}

// --- comparison -----------------------------------------------------------------

int gmfCompare(gmThread* t)
{
    gmStringObject* s = Self(t);
    // The argument is read only when the receiver is a string, so a single null test covers both
    // failures.
    gmStringObject* o = s ? StringArg(t, 0) : nullptr;
    if (!o) return GM_EXCEPTION;
    const i32 a = s->GetLength(), b = o->GetLength();
    // Compares only the shared prefix, so the memcmp never reads past the shorter string.
    int c = std::memcmp(s->GetString(), o->GetString(), size_t(a < b ? a : b));
    // With equal prefixes the shorter string is smaller: "ab" against "abc" gives -1.
    if (c == 0) c = a < b ? -1 : (a > b ? 1 : 0);
    // memcmp's magnitude is unspecified, so it is folded to exactly -1, 0 or 1.
    t->PushInt(c < 0 ? -1 : (c > 0 ? 1 : 0));
    return GM_OK;
}

int gmfCompareNoCase(gmThread* t)
{
    gmStringObject* s = Self(t);
    gmStringObject* o = s ? StringArg(t, 0) : nullptr;
    if (!o) return GM_EXCEPTION;
    // strcasecmp's result is pushed as it is, so only its sign carries meaning.
    t->PushInt(strcasecmp(s->GetString(), o->GetString()));
    return GM_OK;
}

// --- conversions ------------------------------------------------------------------

int gmfVector(gmThread* t)
{
    gmStringObject* s = Self(t);
    if (!s) return GM_EXCEPTION;
    const char* p = s->GetString();
    // Components that are not read stay 0: "<1,2>" gives (1, 2, 0).
    f32 v[3] = {0.0f, 0.0f, 0.0f};
    int n = 0;
    // Each pass skips separators and reads one number; at most three are read and the rest of the
    // text is ignored.
    while (n < 3) {
        while (*p == '\t' || *p == ' ' || *p == ',' || *p == '<') ++p;
        // '>' ends the vector even if more text follows.
        if (*p == 0 || *p == '>') break;
        // atof reads as much of a number as it can and gives 0 for none, so "<x>" still counts one
        // component, 0.
        v[n++] = f32(std::atof(p));
        // The number's characters: its sign, then digits, "-", "." and "e" (so
        // "1e+5" holds two numbers, 1e+5 read whole, then +5).
        if (*p == '+') ++p;
        while ((*p >= '0' && *p <= '9') || *p == '-' || *p == '.' || *p == 'e') ++p;
    }
    // A single number fills the whole vector: "5" gives (5, 5, 5).
    if (n == 1) v[1] = v[2] = v[0];
    t->Push(gmVariable::Vector(v[0], v[1], v[2]));
    return GM_OK;
}

int ConvertCase(gmThread* t, char (*fn)(char))
{
    gmStringObject* s = Self(t);
    if (!s) return GM_EXCEPTION;
    // Copies with an explicit length, so embedded NUL bytes are converted too and the receiver is
    // untouched.
    std::string r(s->GetString(), size_t(s->GetLength()));
    for (char& c : r) c = fn(c);
    return PushText(t, r);
}
int gmfUpper(gmThread* t) { return ConvertCase(t, Upper); }
int gmfLower(gmThread* t) { return ConvertCase(t, Lower); }

// Shared by both span methods: including selects whether the prefix is made of bytes in the set or
// of bytes outside it.
int Span(gmThread* t, bool including)
{
    gmStringObject* s = Self(t);
    gmStringObject* set = s ? StringArg(t, 0) : nullptr;
    if (!set) return GM_EXCEPTION;
    const ByteSet in(set->GetString(), set->GetLength());
    const char* text = s->GetString();
    i32 i = 0;
    while (i < s->GetLength() && in(text[i]) == including) ++i;
    // For "abc1" with set "abc", SpanIncluding gives "abc"; with set "1", SpanExcluding gives
    // "abc" as well.
    return PushText(t, text, i);
}
int gmfSpanIncluding(gmThread* t) { return Span(t, true); }
int gmfSpanExcluding(gmThread* t) { return Span(t, false); }

// --- paths ------------------------------------------------------------------------

// The length of JoinPath's result.
i64 JoinedPathLength(const char* a, i32 na, const char* b, i32 nb)
{
    // Computed in i64 so that two lengths near the i32 maximum cannot overflow before the size
    // check: "dir" (3) and "/file" (5) give 3 + 1 + 5 - 1 = 8, the length of "dir\\file".
    return i64(na) + (na > 0 && !IsSeparator(a[na - 1]) ? 1 : 0) + nb - (nb > 0 && IsSeparator(b[0]) ? 1 : 0);
}

// a, a backslash unless a is empty or ends with a separator, then b without
// one leading separator.
std::string JoinPath(const char* a, i32 na, const char* b, i32 nb)
{
    std::string r(a, size_t(na));
    // Only a backslash is inserted, but an existing trailing '/' also counts as a separator.
    if (na > 0 && !IsSeparator(a[na - 1])) r += '\\';
    if (nb > 0 && IsSeparator(b[0])) {
        // Only one leading separator of b is dropped: "a" and "//b" give "a\\/b".
        ++b;
        --nb;
    }
    r.append(b, size_t(nb));
    return r;
}

int gmfAppendPath(gmThread* t)
{
    gmStringObject* s = Self(t);
    gmStringObject* part = s ? StringArg(t, 0) : nullptr;
    i32 trailing;
    // The second argument is optional; a non-int there fails the call silently.
    if (!part || !IntArgOr(t, 1, 0, trailing)) return GM_EXCEPTION;
    const i64 length = JoinedPathLength(s->GetString(), s->GetLength(), part->GetString(), part->GetLength());
    // The extra byte counts the separator that trailing may add after the join.
    if (!gmStringLengthFits(t, length + (trailing != 0 ? 1 : 0), "AppendPath")) return GM_EXCEPTION;
    std::string r = JoinPath(s->GetString(), s->GetLength(), part->GetString(), part->GetLength());
    // With trailing non-zero, "dir" and "sub" give "dir\\sub\\". Otherwise one trailing separator
    // is removed, so "dir" and "sub/" give "dir\\sub".
    if (trailing != 0 && !r.empty()) {
        if (!IsSeparator(r.back())) r += '\\';
    } else if (!r.empty() && IsSeparator(r.back())) {
        r.pop_back();
    }
    return PushText(t, r);
}

int gmfGetFilenameNoExt(gmThread* t)
{
    gmStringObject* s = Self(t);
    if (!s) return GM_EXCEPTION;
    const char* text = s->GetString();
    const i32 n = s->GetLength();
    // One past the last separator, or 0 when there is none.
    const i32 start = LastSeparator(text, n) + 1;
    const i32 dot = LastDot(text, start, n);
    // "a/b.txt" gives start 2 and dot 3, so the result is "b"; with no dot the whole file name is
    // returned.
    return PushText(t, text + start, (dot < 0 ? n : dot) - start);
}

int gmfGetFilename(gmThread* t)
{
    gmStringObject* s = Self(t);
    if (!s) return GM_EXCEPTION;
    const i32 start = LastSeparator(s->GetString(), s->GetLength()) + 1;
    return PushText(t, s->GetString() + start, s->GetLength() - start);
}

int gmfGetExtension(gmThread* t)
{
    gmStringObject* s = Self(t);
    i32 withDot;
    if (!s || !IntParamOr(t, 0, "withDot", 0, withDot)) return GM_EXCEPTION;
    // The dot is searched over the whole string, not only the file name.
    const i32 dot = LastDot(s->GetString(), 0, s->GetLength());
    if (dot < 0) return PushText(t, "", 0);
    // For "x.tar.gz", withDot 0 gives "gz" and non-zero gives ".gz".
    const i32 from = withDot ? dot : dot + 1;
    return PushText(t, s->GetString() + from, s->GetLength() - from);
}

int gmfSetExtension(gmThread* t)
{
    gmStringObject* s = Self(t);
    i32 extLength = 0;
    // Defaults to an empty extension, which removes the current one.
    const char* ext = s ? StringParamOr(t, 0, "extension", "", &extLength) : nullptr;
    if (!ext) return GM_EXCEPTION;
    const i32 dot = LastDot(s->GetString(), 0, s->GetLength());
    // One leading dot is dropped, so "png" and ".png" give the same result.
    if (extLength > 0 && ext[0] == '.') {
        ++ext;
        --extLength;
    }
    if (!gmStringLengthFits(t, i64(dot < 0 ? s->GetLength() : dot) + 1 + extLength, "SetExtension"))
        return GM_EXCEPTION;
    // Keeps everything before the last dot: "a/b.txt" with "png" gives "a/b.png", and with ""
    // gives "a/b".
    std::string r(s->GetString(), size_t(dot < 0 ? s->GetLength() : dot));
    if (extLength > 0) {
        r += '.';
        r.append(ext, size_t(extLength));
    }
    return PushText(t, r);
}

int gmfGetPath(gmThread* t)
{
    gmStringObject* s = Self(t);
    i32 keep;
    if (!s || !IntParamOr(t, 0, "keepSeparator", 0, keep)) return GM_EXCEPTION;
    const i32 sep = LastSeparator(s->GetString(), s->GetLength());
    if (sep < 0) return PushText(t, "", 0);
    // "a/b/c.txt" gives "a/b", or "a/b/" with keepSeparator non-zero.
    return PushText(t, s->GetString(), keep ? sep + 1 : sep);
}

int gmfStartsWith(gmThread* t)
{
    gmStringObject* s = Self(t);
    gmStringObject* prefix = s ? StringParam(t, 0, "prefix") : nullptr;
    if (!prefix) return GM_EXCEPTION;
    // Compares over the shorter of the two lengths.
    const i32 n = s->GetLength() < prefix->GetLength() ? s->GetLength() : prefix->GetLength();
    t->PushInt(std::memcmp(s->GetString(), prefix->GetString(), size_t(n)) == 0 ? 1 : 0);
    return GM_OK;
}

// --- split, replace, search ---------------------------------------------------

int gmfSplit(gmThread* t)
{
    gmStringObject* s = Self(t);
    gmStringObject* separators = s ? StringParam(t, 0, "separators") : nullptr;
    if (!separators) return GM_EXCEPTION;
    gmMachine* machine = t->GetMachine();
    const ByteSet isSep(separators->GetString(), separators->GetLength());
    const char* text = s->GetString();
    const i32 n = s->GetLength();

    // Every separator ends a piece; a piece after the last separator exists
    // only when it is not empty.
    i32 count = 0;
    // Counts the pieces first so that the array can be allocated at its final size.
    for (i32 i = 0; i < n; ++i)
        if (isSep(text[i])) ++count;
    // The empty string gives 0 pieces. "a,,b," with separator "," gives 3 separators and no tail,
    // so 3 pieces: "a", "" and "b".
    if (n > 0 && !isSep(text[n - 1])) ++count;

    // The new strings and the array are reachable from nothing until the
    // array is pushed: no collection meanwhile.
    const bool gcWas = machine->EnableGC(false);
    gmUserArrayBase* array = NewVariableArray(machine, count);
    if (array) {
        i32 start = 0, piece = 0;
        // i == n acts as one last separator, which closes the tail piece; piece < count stops
        // before a trailing empty piece would be written.
        for (i32 i = 0; i <= n && piece < count; ++i) {
            if (i < n && !isSep(text[i])) continue;
            // The piece runs from start up to this separator; start then moves past it, so
            // adjacent separators make an empty piece.
            array->SetAt(machine, piece++, gmVariable::String(machine->NewString(text + start, i - start)));
            start = i + 1;
        }
    }
    // Restored on both paths, before the failure return.
    machine->EnableGC(gcWas);
    if (!array) return GM_EXCEPTION;
    const gmVariable result = array->AsVariable();
    t->Push(result);
    return GM_OK;
}

int gmfReplaceCharsInSet(gmThread* t)
{
    gmStringObject* s = Self(t);
    i32 replacement, setLength = 0;
    // The replacement defaults to '_' (95) and is truncated to one byte.
    if (!s || !IntParamOr(t, 0, "replacement", '_', replacement)) return GM_EXCEPTION;
    const char* set = StringParamOr(t, 1, "set", kDefaultReplaceSet, &setLength);
    if (!set) return GM_EXCEPTION;
    const ByteSet in(set, setLength);
    // Replacing with a byte from the set fails the call.
    if (in(char(replacement))) return GM_EXCEPTION;
    std::string r(s->GetString(), size_t(s->GetLength()));
    for (char& c : r)
        if (in(c)) c = char(replacement);
    return PushText(t, r);
}

// ASCII upper case of every byte.
struct UpperTable {
    // Indexed by the unsigned byte value; bytes outside a-z map to themselves.
    char c[256];
    UpperTable()
    {
        for (int i = 0; i < 256; ++i) c[i] = Upper(char(i));
    }
};
// Built once at static initialisation, so case-insensitive searching looks each byte up instead of
// branching on it.
const UpperTable kUpper;

// First position of needle in text at or after start, -1 when none.
i32 FindText(const char* text, i32 n, const char* needle, i32 m, i32 start, bool caseSensitive)
{
    // Also covers a needle longer than the remaining text. Callers keep start within 0..n.
    if (m > n - start) return -1;
    if (caseSensitive) {
        // A case-sensitive empty needle matches at start, so Find("") with start 2 gives 2.
        if (m == 0) return start;
        const char* end = text + n - m + 1;  // last possible start + 1
        if (m <= 4) {
            // Short needles: find the first byte, then compare the rest (at
            // most 3 bytes per candidate, so still linear).
            for (const char* p = text + start; p < end; ++p) {
                p = static_cast<const char*>(std::memchr(p, needle[0], size_t(end - p)));
                if (!p) return -1;
                if (std::memcmp(p + 1, needle + 1, size_t(m - 1)) == 0) return i32(p - text);
            }
            return -1;
        }
        // memmem is the GNU/BSD extension; it returns the first match, or null.
        const void* p = memmem(text + start, size_t(n - start), needle, size_t(m));
        return p ? i32(static_cast<const char*>(p) - text) : -1;
    }
    // In the case-insensitive path an empty needle gives -1.
    if (m == 0) return -1;
    const char first = kUpper.c[u8(needle[0])];
    // i + m <= n keeps the inner comparison inside the text.
    for (i32 i = start; i + m <= n; ++i) {
        if (kUpper.c[u8(text[i])] != first) continue;
        i32 k = 1;
        while (k < m && kUpper.c[u8(text[i + k])] == kUpper.c[u8(needle[k])]) ++k;
        if (k == m) return i;
    }
    return -1;
}

int gmfFind(gmThread* t)
{
    gmStringObject* s = Self(t);
    const int count = t->GetNumParams();
    // One to three arguments; more or fewer fail the call.
    if (!s || count < 1 || count > 3) return GM_EXCEPTION;
    i32 start, caseSensitive;
    // start defaults to 0 and caseSensitive to 1; a non-int in either position fails.
    if (!IntArgOr(t, 1, 0, start) || !IntArgOr(t, 2, 1, caseSensitive)) return GM_EXCEPTION;
    const gmVariable& what = *t->Param(0);
    const char* text = s->GetString();
    const i32 n = s->GetLength();
    if (what.m_type != GM_INT && what.m_type != GM_STRING) return GM_EXCEPTION;
    // start equal to n is allowed and can still match an empty needle in the case-sensitive path.
    if (start < 0 || start > n) {
        t->PushInt(-1);
        return GM_OK;
    }
    if (what.m_type == GM_INT) {
        // Only the low byte of the int is used: 321 becomes 65, 'A'.
        const char c = char(what.m_int);
        t->PushInt(FindText(text, n, &c, 1, start, caseSensitive != 0));
    } else {
        t->PushInt(FindText(text, n, what.m_string->GetString(), what.m_string->GetLength(), start,
                            caseSensitive != 0));
    }
    return GM_OK;
}

int gmfFindChars(gmThread* t)
{
    gmStringObject* s = Self(t);
    gmStringObject* set = s ? StringParam(t, 0, "set") : nullptr;
    if (!set) return GM_EXCEPTION;
    i32 counts[256] = {};
    // Duplicates count more than once: with set "aa", each 'a' in the string adds 2.
    for (i32 i = 0; i < set->GetLength(); ++i) ++counts[u8(set->GetString()[i])];
    i64 total = 0;
    // "banana" with set "an" gives 5; the i64 sum is capped at INT_MAX when pushed.
    for (i32 i = 0; i < s->GetLength(); ++i) total += counts[u8(s->GetString()[i])];
    t->PushInt(total > INT_MAX ? INT_MAX : i32(total));
    return GM_OK;
}

int gmfReverse(gmThread* t)
{
    gmStringObject* s = Self(t);
    if (!s) return GM_EXCEPTION;
    if (s->GetLength() == 0) {
        // The empty string gives null, not an empty string.
        t->PushNull();
        return GM_OK;
    }
    std::string r(s->GetString(), size_t(s->GetLength()));
    std::reverse(r.begin(), r.end());
    return PushText(t, r);
}

int gmfReverseFind(gmThread* t)
{
    gmStringObject* s = Self(t);
    if (!s || !HasParam(t, 0)) return GM_EXCEPTION;
    const gmVariable& what = *t->Param(0);
    const char* text = s->GetString();
    const i32 n = s->GetLength();
    if (what.m_type == GM_INT) {
        // Searches for the int's low byte anywhere in the string, from the end.
        const void* p = memrchr(text, u8(what.m_int), size_t(n));
        t->PushInt(p ? i32(static_cast<const char*>(p) - text) : -1);
        return GM_OK;
    }
    if (what.m_type != GM_STRING) return GM_EXCEPTION;
    // The last of the non-overlapping occurrences found from the left; an
    // empty text occurs nowhere (the walk would not advance).
    const i32 m = what.m_string->GetLength();
    i32 last = -1;
    if (m > 0) {
        i32 from = 0;
        for (;;) {
            const i32 at = FindText(text, n, what.m_string->GetString(), m, from, true);
            if (at < 0) break;
            last = at;
            // Resumes after the whole match, so "aaa" searched for "aa" gives 0, not 1.
            from = at + m;
        }
    }
    t->PushInt(last);
    return GM_OK;
}

// --- single bytes ----------------------------------------------------------------

int gmfGetAt(gmThread* t)
{
    gmStringObject* s = Self(t);
    i32 i;
    if (!s || !IntParam(t, 0, "index", i)) return GM_EXCEPTION;
    if (i < 0 || i >= s->GetLength()) t->PushNull();
    else t->PushInt(i32(static_cast<signed char>(s->GetString()[i])));
    return GM_OK;
}

int gmfGetAtString(gmThread* t)
{
    gmStringObject* s = Self(t);
    i32 i;
    if (!s || !IntParam(t, 0, "index", i)) return GM_EXCEPTION;
    if (i < 0 || i >= s->GetLength()) {
        t->PushNull();
        return GM_OK;
    }
    // A new one-byte string, which may be a NUL byte.
    return PushText(t, s->GetString() + i, 1);
}

int gmfSetAt(gmThread* t)
{
    gmStringObject* s = Self(t);
    i32 i, byte;
    if (!s || !IntParam(t, 0, "index", i) || !IntParam(t, 1, "char", byte)) return GM_EXCEPTION;
    if (i < 0 || i >= s->GetLength()) {
        // Out of range, the receiver itself is returned unchanged rather than an error being
        // raised.
        t->PushString(s);
        return GM_OK;
    }
    std::string r(s->GetString(), size_t(s->GetLength()));
    r[size_t(i)] = char(byte);
    return PushText(t, r);
}

int gmfInsert(gmThread* t)
{
    gmStringObject* s = Self(t);
    i32 i, byte;
    if (!s || !IntParam(t, 0, "index", i) || !IntParam(t, 1, "char", byte)) return GM_EXCEPTION;
    // Index equal to the length is allowed and appends: "ab" with index 2 and 'c' gives "abc".
    if (i < 0 || i > s->GetLength()) {
        t->PushString(s);
        return GM_OK;
    }
    // Checked before copying because the result grows by one byte.
    if (!gmStringLengthFits(t, i64(s->GetLength()) + 1, "Insert")) return GM_EXCEPTION;
    std::string r(s->GetString(), size_t(s->GetLength()));
    r.insert(r.begin() + i, char(byte));
    return PushText(t, r);
}

int gmfErase(gmThread* t)
{
    gmStringObject* s = Self(t);
    i32 i;
    if (!s || !IntParam(t, 0, "index", i)) return GM_EXCEPTION;
    // The range is [0, length), unlike Insert's [0, length].
    if (i < 0 || i >= s->GetLength()) {
        t->PushString(s);
        return GM_OK;
    }
    std::string r(s->GetString(), size_t(s->GetLength()));
    r.erase(size_t(i), 1);
    return PushText(t, r);
}

// --- trimming -------------------------------------------------------------------

int Trim(gmThread* t, bool left)
{
    gmStringObject* s = Self(t);
    i32 setLength = 0;
    // Optional set; a non-string argument there makes StringParamOr give null and the call fail.
    const char* set = s ? StringParamOr(t, 0, "set", kDefaultTrimSet, &setLength) : nullptr;
    if (!set) return GM_EXCEPTION;
    // The empty string is returned as it is.
    if (s->GetLength() == 0) {
        t->PushString(s);
        return GM_OK;
    }
    const ByteSet in(set, setLength);
    const char* text = s->GetString();
    i32 begin = 0, end = s->GetLength();
    // left selects a single side only: "  ab " gives "ab " with TrimLeft and "  ab" with
    // TrimRight.
    if (left) {
        while (begin < end && in(text[begin])) ++begin;
    } else {
        while (end > begin && in(text[end - 1])) --end;
    }
    return PushText(t, text + begin, end - begin);
}
int gmfTrimLeft(gmThread* t) { return Trim(t, true); }
int gmfTrimRight(gmThread* t) { return Trim(t, false); }

// --- operators and the global function -----------------------------------------

void StringPathJoin(gmThread* thread, gmVariable* o)
{
    // o[0] is the left operand and also the result slot; anything but two strings gives null.
    if (o[0].m_type != GM_STRING || o[1].m_type != GM_STRING) {
        o[0].Nullify();
        return;
    }
    gmStringObject* a = o[0].m_string;
    gmStringObject* b = o[1].m_string;
    if (a->GetLength() == 0) {
        // An empty left side gives the right side unchanged, so `"" ^ "/x"` keeps its leading
        // slash, while JoinPath would remove it.
        o[0] = o[1];
        return;
    }
    // An empty right side leaves o[0], the left string, as the result.
    if (b->GetLength() == 0) return;
    if (!gmStringLengthFits(thread, JoinedPathLength(a->GetString(), a->GetLength(), b->GetString(), b->GetLength()),
                            "path join")) {
        o[0].Nullify();
        // Besides the null result, sets the thread's operator-failure flag.
        thread->m_operatorFailed = 1;
        return;
    }
    const std::string r = JoinPath(a->GetString(), a->GetLength(), b->GetString(), b->GetLength());
    // The result is a new machine string; the operands are not changed.
    o[0].SetString(thread->GetMachine()->NewString(r.data(), i32(r.size())));
}

void StringGetIndex(gmThread*, gmVariable* o)
{
    // A non-int index, including a float, gives null rather than an error.
    if (o[0].m_type != GM_STRING || o[1].m_type != GM_INT) {
        o[0].Nullify();
        return;
    }
    const gmStringObject* s = o[0].m_string;
    const i32 i = o[1].m_int;
    if (i < 0 || i >= s->GetLength()) o[0].Nullify();
    else o[0].SetInt(i32(static_cast<signed char>(s->GetString()[i])));
}

int gmfFilledString(gmThread* t)
{
    i32 count;
    if (!IntParam(t, 0, "count", count)) return GM_EXCEPTION;
    char fill = ' ';
    if (HasParam(t, 1)) {
        const gmVariable& v = *t->Param(1);
        // An int fill uses its low byte; a string fill uses its first byte; an empty string or any
        // other type keeps the space.
        if (v.m_type == GM_INT) fill = char(v.m_int);
        else if (v.m_type == GM_STRING && v.m_string->GetLength() > 0) fill = v.m_string->GetString()[0];
    }
    // Counts below 1 give the empty string before the length check, so a negative count never
    // fails.
    if (count < 1) return PushText(t, "", 0);
    if (!gmStringLengthFits(t, count, "FilledString")) return GM_EXCEPTION;
    const std::string r(size_t(count), fill);
    return PushText(t, r);
}

// Each entry pairs the script method name with its function; the order is also the order of the
// reference rows below.
const gmFunctionEntry kStringMethods[] = {
    {"IsEmpty", gmfIsEmpty, nullptr},
    {"Length", gmfLength, nullptr},
    {"Left", gmfLeft, nullptr},
    {"Right", gmfRight, nullptr},
    {"RightAt", gmfRightAt, nullptr},
    {"Mid", gmfMid, nullptr},
    {"Compare", gmfCompare, nullptr},
    {"CompareNoCase", gmfCompareNoCase, nullptr},
    {"Int", gmfNumberInt, nullptr},
    {"Float", gmfNumberFloat, nullptr},
    {"Vector", gmfVector, nullptr},
    {"String", gmfNumberString, nullptr},
    {"Upper", gmfUpper, nullptr},
    {"Lower", gmfLower, nullptr},
    {"SpanIncluding", gmfSpanIncluding, nullptr},
    {"SpanExcluding", gmfSpanExcluding, nullptr},
    {"AppendPath", gmfAppendPath, nullptr},
    {"Split", gmfSplit, nullptr},
    {"ReplaceCharsInSet", gmfReplaceCharsInSet, nullptr},
    {"Find", gmfFind, nullptr},
    {"FindChars", gmfFindChars, nullptr},
    {"Reverse", gmfReverse, nullptr},
    {"ReverseFind", gmfReverseFind, nullptr},
    {"GetAt", gmfGetAt, nullptr},
    {"GetAtString", gmfGetAtString, nullptr},
    {"SetAt", gmfSetAt, nullptr},
    {"TrimLeft", gmfTrimLeft, nullptr},
    {"TrimRight", gmfTrimRight, nullptr},
    {"GetFilenameNoExt", gmfGetFilenameNoExt, nullptr},
    {"GetFilename", gmfGetFilename, nullptr},
    {"GetExtension", gmfGetExtension, nullptr},
    {"SetExtension", gmfSetExtension, nullptr},
    {"GetPath", gmfGetPath, nullptr},
    {"StartsWith", gmfStartsWith, nullptr},
    {"Insert", gmfInsert, nullptr},
    {"Erase", gmfErase, nullptr},
};
// Keeps the array size in step with the literal 36 passed at registration.
static_assert(sizeof(kStringMethods) / sizeof(kStringMethods[0]) == 36, "36 string methods");

const gmFunctionEntry kFilledString[] = {{"FilledString", gmfFilledString, nullptr}};


// --- the reference (script/gmDoc.h) -------------------------------------------------------
// Strings are byte strings; positions count bytes from 0. Methods give new
// strings and never change the one they are called on. A method whose
// arguments are wrong fails the call (the thread ends) unless its row says
// otherwise.

GM_DOC_TYPE_PAGE("string", "language",
                 "Text as a value: an immutable byte string. `+` joins any value's text, `^` joins paths, `s[i]` "
                 "reads a byte.",
                 "Made by string literals (\"...\"), by `+` and by the methods that give strings; a value, collected "
                 "when no longer used.",
                 "language.md");

// One row per method: name, parameters, result and description, in the same order as
// kStringMethods.
const gmDocRow kStringDocs[] = {
    {"IsEmpty", "", "int -- 1 or 0", "Whether the string has no bytes."},
    {"Length", "", "int -- bytes", "The number of bytes."},
    {"Left", "count: int -- bytes", "string", "The first count bytes (all of them when count is larger)."},
    {"Right", "count: int -- bytes", "string", "The last count bytes."},
    {"RightAt", "index: int -- byte position", "string", "The bytes from the position to the end."},
    {"Mid", "start: int or float -- byte position, truncated; count: int or float -- bytes, truncated", "string",
     "count bytes from start (fewer at the end; empty past it). A missing or non-number argument fails the call."},
    {"Compare", "other: string -- the string compared with", "int -- -1, 0 or 1", "Compares byte by byte (a shorter prefix is smaller)."},
    {"CompareNoCase", "other: string -- the string compared with", "int -- below, at or above 0", "Compares ignoring ASCII case."},
    {"Int", "", "int", "The number the text starts with (0 for none)."},
    {"Float", "", "float", "The number the text starts with (0.0 for none)."},
    {"String", "", "string", "The string itself."},
    {"Vector", "", "vector",
     "Up to three numbers read from the text (separated by spaces, tabs or commas, <> allowed); one number fills all "
     "three components."},
    {"Upper", "", "string", "ASCII letters made upper case."},
    {"Lower", "", "string", "ASCII letters made lower case."},
    {"SpanIncluding", "set: string -- bytes", "string", "The longest start made only of bytes of the set."},
    {"SpanExcluding", "set: string -- bytes", "string", "The longest start made of no byte of the set."},
    {"AppendPath", "part: string -- path part; trailing: int = 0 -- non-zero keeps a trailing separator", "string",
     "The path joined with the part by one separator."},
    {"Split", "separators: string -- bytes that separate", "array -- of strings",
     "The pieces between separators (an empty last piece is left out)."},
    {"ReplaceCharsInSet", "replacement: int = 95 -- byte, '_'; set: string = \" \\\\/:-+\" -- bytes to replace", "string",
     "Every byte of the set replaced; a replacement that is itself in the set fails the call."},
    {"Find", "what: string or int -- text or one byte; start: int = 0 -- byte position; caseSensitive: int = 1 -- 0 ignores ASCII case",
     "int -- position, -1 when not found", "Where the text first occurs from start on."},
    {"FindChars", "set: string -- bytes", "int -- count", "How many bytes of the string are in the set."},
    {"Reverse", "", "string or null", "The bytes in reverse order; null for the empty string."},
    {"ReverseFind", "what: string or int -- text or one byte", "int -- position, -1 when not found",
     "Where the text last occurs."},
    {"GetAt", "index: int -- byte position", "int or null -- the byte, -128 to 127",
     "The byte at the position; null outside the string."},
    {"GetAtString", "index: int -- byte position", "string or null", "The one-byte string at the position; null outside."},
    {"SetAt", "index: int -- byte position; char: int -- byte", "string",
     "A copy with that byte replaced (the string itself for a position outside)."},
    {"Insert", "index: int -- byte position; char: int -- byte", "string",
     "A copy with the byte inserted (the string itself for a position outside)."},
    {"Erase", "index: int -- byte position", "string", "A copy without that byte (the string itself for a position outside)."},
    {"TrimLeft", "set: string = \" \\t\\v\\r\\n\" -- bytes to remove", "string", "The string without leading bytes of the set."},
    {"TrimRight", "set: string = \" \\t\\v\\r\\n\" -- bytes to remove", "string", "The string without trailing bytes of the set."},
    {"GetFilenameNoExt", "", "string", "The file name after the last '/' or '\\', without its extension."},
    {"GetFilename", "", "string", "The file name after the last '/' or '\\'."},
    {"GetExtension", "withDot: int = 0 -- non-zero keeps the dot", "string", "The extension of the file name; empty for none."},
    {"SetExtension", "extension: string = \"\" -- with or without its dot", "string", "The path with its extension replaced."},
    {"GetPath", "keepSeparator: int = 0 -- non-zero keeps the last separator", "string",
     "The folder part before the last '/' or '\\'; empty for none."},
    {"StartsWith", "prefix: string -- the text looked for at the start", "int -- 1 or 0", "Whether the string begins with the prefix."},
};
GM_DOC_TYPE("string", kStringDocs);

// Rows for the operators as script code sees them; only `^` and `[]` are installed by this file.
const gmDocRow kStringOperatorDocs[] = {
    {"getind", "", "int or null", "`s[i]`: the byte at position i (-128 to 127); null outside the string or for a non-int index."},
    {"add", "", "string", "`a + b`: the texts of both values joined."},
    {"bitxor", "", "string or null", "`a ^ b`: two paths joined by one separator; null unless both are strings."},
    {"lt", "", "int -- 1 or 0", "`a < b`: byte-wise comparison of the texts."},
    {"gt", "", "int -- 1 or 0", "`a > b`: byte-wise comparison of the texts."},
    {"lte", "", "int -- 1 or 0", "`a <= b`: byte-wise comparison of the texts."},
    {"gte", "", "int -- 1 or 0", "`a >= b`: byte-wise comparison of the texts."},
    {"eq", "", "int -- 1 or 0", "`a == b`: 1 for the same text."},
    {"neq", "", "int -- 1 or 0", "`a != b`: 1 for different texts."},
    {"not", "", "int -- always 0", "`!s`: 0 (a string is always true)."},
};
GM_DOC_TYPE("string", kStringOperatorDocs);

const gmDocRow kFilledStringDocs[] = {
    {"FilledString", "count: int -- bytes; fill: int or string = \" \" -- a byte, or a string's first byte", "string",
     "A string of count copies of the fill byte (empty for a count below 1)."},
};
GM_DOC_TABLE("globals", kFilledStringDocs);

}  // namespace

// Installs the two operators, the 36 methods on GM_STRING and the global FilledString; the methods
// of the string type are reached only through this call.
void RegisterStringLibrary(gmMachine* machine)
{
    machine->SetTypeOperator(GM_STRING, O_BIT_XOR, nullptr, StringPathJoin);
    machine->SetTypeOperator(GM_STRING, O_GETIND, nullptr, StringGetIndex);
    // This count must match kStringMethods, which the static_assert above enforces.
    machine->AddTypeFunctions(GM_STRING, kStringMethods, 36);
    machine->AddFunctionTable(kFilledString, 1);
}
