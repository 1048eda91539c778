// The interned script string: one object per distinct text in a machine, so
// string equality is pointer equality.
#pragma once
#include "script/gmObject.h"
#include "script/gmVariable.h"

class gmStringObject : public gmObject {
public:
    // Accounted size of a string object (what memory use counts, not sizeof).
    static constexpr i32 kAccountedSize = 28;

    gmStringObject() { m_leaf = 1; }

    const char* GetString() const { return m_text; }
    i32 GetLength() const { return m_length; }
    operator const char*() const { return m_text; }

    void Destruct(gmMachine* machine) override;
    i32 GetType() const override { return GM_STRING; }

    i32 m_length = 0;  // (first, so that it takes the padding after the object header)
    // The interpreter's global reads and its reads of a type's members (a
    // bound type's methods) keep, in the string, where the value stored under
    // it is: for a global, m_keptSlot is valid while m_keptStamp equals the
    // globals' layout stamp; for a member of type m_keptType's variables,
    // while it equals the machine's member epoch. Layout stamps and epochs
    // come from one count and are unique across a machine's tables, so the
    // stamp says which table too (0: nothing kept). A key that is not there
    // is kept as a slot holding null.
    u64 m_keptStamp = 0;
    gmStringObject* m_hashNext = nullptr;  // next string of the same bucket
    char* m_text = nullptr;
    u32 m_hash = 0;  // gmStringHash of the text
    i32 m_keptType = 0;
    const gmVariable* m_keptSlot = nullptr;
};

// The longest text a script string may hold (64 MiB). Every operation that
// makes a string computes the length in 64 bits first; a longer result is a
// script error of the thread that asked, naming the operation, and nothing is
// allocated.
constexpr i64 kGmMaxStringLength = 64 * 1024 * 1024;
// True when `length` bytes fit a string; otherwise logs
// "<operation>: <length> bytes is more than a string may hold" on the thread.
bool gmStringLengthFits(gmThread* thread, i64 length, const char* operation);

// The hash of a text continued over more bytes: h = h * 33 + byte, bytes
// taken as signed. The hash of a + b is the hash of a continued over b.
GM_FORCEINLINE u32 gmStringHashFrom(u32 h, const char* text, i32 length)
{
    for (i32 i = 0; i < length; ++i) h = h * 33u + u32(i32(static_cast<signed char>(text[i])));
    return h;
}
// The bucket hash of a text.
GM_FORCEINLINE u32 gmStringHash(const char* text, i32 length) { return gmStringHashFrom(0, text, length); }
