// GM_WString: text of any language as 16-bit UTF-16 code units, the script
// type "WString". Lengths and indices count units (a surrogate pair is two).
//
// Narrow script text widens byte by byte, each byte taken as a signed 8-bit
// value (0x80..0xFF give 0xFF80..0xFFFF): only ASCII survives that. Wide text
// turns into UTF-8 up to its first NUL unit, surrogate pairs joined; a high
// surrogate with nothing after it becomes U+FFFD.
//
// The text is charged to the native ledger (native_memory.h), also as it grows.
#pragma once
#include <string>

#include "engine/common/handle.h"
#include "engine/common/native_memory.h"
#include "engine/core/types.h"
#include "script/gmStringObject.h"
#include "script/gmVariable.h"

class gmBindArgs;
class gmMachine;

namespace varrow_misc {

class GM_WString : public common::StrongHandledObject<GM_WString> {
public:
    // Longest text swprintf makes: a result of this many units or more is refused.
    static constexpr size_t kFormatLimit = 1024;
    // Longest text the operations that join or grow texts make: as many units
    // as a script string has bytes at most.
    static constexpr size_t kMaxLength = size_t(kGmMaxStringLength);

    GM_WString() = default;
    explicit GM_WString(const char* narrow)
        : GM_WString(WidenNarrow(narrow, narrow ? std::char_traits<char>::length(narrow) : 0)) {}
    explicit GM_WString(std::u16string text) : m_text(std::move(text)) { Charge(); }

    static std::u16string WidenNarrow(const char* text, size_t length);
    static std::string ToUtf8(const std::u16string& text);
    std::string ToUtf8() const { return ToUtf8(m_text); }

    // Units [start, start + count) of source, count clipped to the end (a
    // negative count: to the end). start lies within the text.
    static GM_WString* NewSubString(const GM_WString& source, size_t start, i64 count);
    static GM_WString* Concat(const GM_WString& a, const GM_WString& b);

    // The format with one value in place of its conversion: %% and one of %d
    // (an int), %f (a float or an int) and %s (a WString, or null as "null"),
    // with the flags "-+ #0", a width and a precision. False with the reason
    // in error for any other conversion, a second value conversion, a value of
    // the wrong type, or a result of kFormatLimit units or more.
    static bool Swprintf(const std::u16string& format, const gmVariable& value, const gmMachine* machine,
                         std::u16string& out, std::string& error);

    const std::u16string& Text() const { return m_text; }
    size_t Length() const { return m_text.size(); }
    // Appends one unit to this text.
    void Append(char16_t unit)
    {
        m_text += unit;
        Charge();
    }

private:
    void Charge() { m_charge.Set(common::CapacityBytes(m_text)); }

    std::u16string m_text;
    common::NativeCharge m_charge;  // the text's capacity
};

// A script value of type "WString" for the object (one reference added), or
// null for a null object or a machine without the type.
gmVariable MakeWStringVariable(gmMachine* machine, GM_WString* object);
// The object of a WString value, else null.
GM_WString* GetWString(const gmMachine* machine, const gmVariable& value);

// A text argument: a script string (widened byte by byte) or a WString; any
// other value logs "Expecting param %d (%s) as string or WString" and fails.
bool WStringTextArg(const gmBindArgs& args, int i, const char* name, std::u16string& out);

// The script type "WString" (K.NewWString) and K.swprintf.
void RegisterWStringLib(gmMachine* machine);

}  // namespace varrow_misc
