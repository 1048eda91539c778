/*
 * Implements the native side of the WString type: widening narrow bytes to UTF-16 units, encoding
 * units as UTF-8, cutting and joining texts, and a one-value printf. The static helpers take and
 * return std::u16string or new GM_WString objects, leaving length checks against kMaxLength to the
 * script bindings. Swprintf walks the format once, copying plain units and expanding at most one
 * %d, %f or %s into the output. MakeWStringVariable and GetWString wrap and unwrap GM_WString
 * objects as script values through StrongWrapper.
 */
#include "lib/varrow_misc/wstring.h"

#include <cstdio>

#include "script/gmBind.h"

namespace varrow_misc {

// Allocates all length units first, then overwrites each one in place; 'A' stays 0x0041, while the
// byte 0xE9 becomes 0xFFE9.
std::u16string GM_WString::WidenNarrow(const char* text, size_t length)
{
    std::u16string out(length, u'\0');
    // Goes from char to i8 to i16 and then to u16, so a high byte is sign-extended rather than
    // zero-extended.
    for (size_t i = 0; i < length; ++i) out[i] = char16_t(u16(i16(i8(text[i]))));
    return out;
}

std::string GM_WString::ToUtf8(const std::u16string& text)
{
    std::string out;
    // Each unit gives at least one byte, so reserving the unit count avoids the first
    // reallocations.
    out.reserve(text.size());
    // Stops at the end of the text or at the first NUL unit, whichever comes first.
    for (size_t i = 0; i < text.size() && text[i] != 0; ++i) {
        u32 c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF) {
            // The next unit is taken as it stands; none at all gives U+FFFD.
            if (i + 1 < text.size()) c = (c - 0xD800) * 1024 + (u32(text[++i]) - 0xDC00) + 0x10000;
            else c = 0xFFFD;
            // Keeps the value within the 21 bits that the four-byte form below can carry.
            c &= 0x1FFFFF;
        }
        // The ranges match the one-, two-, three- and four-byte UTF-8 forms, for example 0x1F600
        // becoming F0 9F 98 80.
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xF0 | ((c >> 18) & 0x07));
            out += char(0x80 | ((c >> 12) & 0x3F));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

GM_WString* GM_WString::NewSubString(const GM_WString& source, size_t start, i64 count)
{
    // Counts the units from start to the end, or 0 when start lies at or past the end.
    const size_t left = start < source.m_text.size() ? source.m_text.size() - start : 0;
    // A negative count or one larger than left takes left; for example, length 5, start 3 and
    // count 10 give n = 2.
    const size_t n = count < 0 || u64(count) > left ? left : size_t(count);
    // std::min keeps substr's position within the text, so a start past the end yields an empty
    // text rather than an out_of_range exception.
    return new GM_WString(source.m_text.substr(std::min(start, source.m_text.size()), n));
}

// No length check here; callers compare the summed length with kMaxLength first.
GM_WString* GM_WString::Concat(const GM_WString& a, const GM_WString& b) { return new GM_WString(a.m_text + b.m_text); }

bool GM_WString::Swprintf(const std::u16string& format, const gmVariable& value, const gmMachine* machine,
                          std::u16string& out, std::string& error)
{
    out.clear();
    bool used = false;
    // Width and precision are each capped at kFormatLimit by number, and this buffer leaves room
    // for both plus a sign, digits and a point.
    char piece[kFormatLimit * 2 + 64];
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] != u'%') {
            out += format[i];
        } else {
            // %[flags][width][.precision]conversion
            size_t j = i + 1;
            // Collects any run of the five flag characters, in order, to pass on to snprintf
            // unchanged.
            std::string flags;
            while (j < format.size() && std::u16string_view(u"-+ #0").find(format[j]) != std::u16string_view::npos)
                flags += char(format[j++]);
            // Leaves n at -1 when no digit follows, otherwise the decimal value capped at
            // kFormatLimit, so "%99999d" is read as width 1024.
            auto number = [&](i32& n) {
                n = -1;
                while (j < format.size() && format[j] >= u'0' && format[j] <= u'9') {
                    n = std::min<i32>((n < 0 ? 0 : n) * 10 + (format[j++] - u'0'), i32(kFormatLimit));
                }
            };
            i32 width, precision = -1;
            number(width);
            if (j < format.size() && format[j] == u'.') {
                ++j;
                number(precision);
                // A bare "." means precision 0, as in printf.
                if (precision < 0) precision = 0;
            }
            if (j >= format.size()) {
                error = "the format ends inside a conversion";
                return false;
            }
            const char16_t conversion = format[j];
            // Moves the outer loop past the conversion character; "%%" then writes one '%' and
            // consumes no value.
            i = j;
            if (conversion == u'%') {
                out += u'%';
                continue;
            }
            if (conversion != u'd' && conversion != u'f' && conversion != u's') {
                error = "the conversion %" + ToUtf8(std::u16string(1, conversion)) + " is not one of %%, %d, %f and %s";
                return false;
            }
            // Only one value is passed, so a second %d, %f or %s is refused rather than reusing
            // the value.
            if (used) {
                error = "the format has more than one value conversion";
                return false;
            }
            used = true;
            std::string spec = "%" + flags;
            if (width >= 0) spec += std::to_string(width);
            if (precision >= 0) spec += "." + std::to_string(precision);
            int n = 0;
            if (conversion == u'd') {
                if (!value.IsInt()) {
                    error = "%d needs an int";
                    return false;
                }
                // The narrow format is rebuilt from the parsed parts, so only the checked flags
                // and digits ever reach snprintf.
                n = std::snprintf(piece, sizeof piece, (spec + "d").c_str(), value.m_int);
            } else if (conversion == u'f') {
                // An int is also accepted for %f and converted to f64; the value 3 with "%.2f"
                // gives "3.00".
                if (!value.IsFloat() && !value.IsInt()) {
                    error = "%f needs a float";
                    return false;
                }
                n = std::snprintf(piece, sizeof piece, (spec + "f").c_str(),
                                  value.IsFloat() ? f64(value.m_float) : f64(value.m_int));
            }
            if (conversion != u's') {
                // A failed or truncated snprintf appends sizeof piece - 1 units, more than
                // kFormatLimit, so the check below then refuses the result.
                if (n < 0 || size_t(n) >= sizeof piece) n = int(sizeof piece);  // refused below
                out += WidenNarrow(piece, size_t(std::min<int>(n, int(sizeof piece) - 1)));
            } else {
                std::u16string text;
                if (value.IsNull()) {
                    text = u"null";
                } else if (GM_WString* w = GetWString(machine, value)) {
                    text = w->Text();
                } else {
                    error = "%s needs a WString or null";
                    return false;
                }
                // For %s the precision truncates the text and the width pads with spaces; "%-5s|"
                // with "ab" gives "ab   |".
                if (precision >= 0 && size_t(precision) < text.size()) text.resize(size_t(precision));
                const size_t pad = width > 0 && size_t(width) > text.size() ? size_t(width) - text.size() : 0;
                if (flags.find('-') == std::string::npos) out.append(pad, u' ');
                out += text;
                if (flags.find('-') != std::string::npos) out.append(pad, u' ');
            }
        }
        // Stops reading the format as soon as the output reaches the limit; the check after the
        // loop then clears the output and reports the error.
        if (out.size() >= kFormatLimit) break;
    }
    if (out.size() >= kFormatLimit) {
        error = "the result has " + std::to_string(kFormatLimit) + " units or more";
        out.clear();
        return false;
    }
    return true;
}

gmVariable MakeWStringVariable(gmMachine* machine, GM_WString* object)
{
    // The handle holds the object across Wrap, so it has a holder whichever way Wrap turns out.
    common::StrongHandle<GM_WString> held(object);
    gmUserObject* u = StrongWrapper<GM_WString>::Wrap(machine, object);
    // A failed wrap gives a default gmVariable, which callers push as null.
    return u ? gmVariable::Object(u->m_userType, reinterpret_cast<gmObject*>(u)) : gmVariable();
}

GM_WString* GetWString(const gmMachine* machine, const gmVariable& value)
{
    return StrongWrapper<GM_WString>::FromVariable(machine, value);
}

}  // namespace varrow_misc
