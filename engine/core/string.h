// orm::String_c: the engine's growable byte string, used for paths, names and
// configuration values. Texts shorter than 32 bytes live in the inline buffer;
// longer ones move to a heap block from the engine allocator whose size is a
// power-of-two multiple of 32. Positions and counts are in bytes.
#pragma once
#include "engine/core/array.h"
#include "engine/core/types.h"

namespace orm {

class String_c {
public:
    static constexpr u32 kInlineCapacity = 32;

    String_c();
    String_c(const char* text);  // NOLINT: implicit on purpose, like the engine's own calls
    // The first `length` bytes of text (0 measures the text).
    String_c(const char* text, int length);
    String_c(const String_c& other);
    String_c(String_c&& other) noexcept;
    ~String_c();

    String_c& operator=(const char* text);
    String_c& operator=(const String_c& other);
    String_c& operator=(String_c&& other) noexcept;

    // Replaces the text with `length` bytes of text (0 or less measures it).
    void Assign(const char* text, int length = 0);

    void Append(const char* text);
    void Append(const String_c& other) { AppendBytes(other.m_data, other.m_length); }
    String_c& operator+=(const char* text) {
        Append(text);
        return *this;
    }
    String_c& operator+=(const String_c& other) {
        Append(other);
        return *this;
    }
    // Appends the first min(n, text length) bytes.
    void AppendN(const char* text, int n);
    void AppendChar(char c);
    // printf-style; returns the number of characters appended.
    int AppendFormat(const char* format, ...) __attribute__((format(printf, 2, 3)));

    String_c operator+(const char* text) const;
    String_c operator+(const String_c& other) const;

    // Frees a heap block; back to the empty inline buffer.
    void Clear();
    // Makes room for n characters plus the terminator.
    void Reserve(u32 n);
    // Pads with blanks or truncates to n characters.
    void Resize(u32 n);
    void Insert(int pos, const char* text);
    // Moves the tail right by count; the count bytes at pos keep their old content.
    void OpenGap(int pos, int count);
    // Removes count characters at pos (-1: to the end); returns a copy of the result.
    String_c Erase(int pos, int count = -1);
    // Makes the count characters at pos exactly as long as text, then copies it over them.
    void Replace(int pos, int count, const char* text);
    void Replace(int pos, int count, const String_c& text) { Replace(pos, count, text.CStr()); }
    // Every occurrence of find, left to right; the scan continues after each replacement.
    void ReplaceAll(const char* find, const char* replacement);
    // count -1 or 0: the rest of the text.
    String_c Substring(int pos, int count = -1) const;

    int Find(char c, int start = 0) const;
    int Find(const char* text, int start = 0) const;
    // The last occurrence lying wholly within the first pos + 1 characters
    // (pos -1: the whole text), or -1; an empty search text gives -1.
    int RFind(char c, int pos = -1) const;
    int RFind(const char* text, int pos = -1) const;
    // The largest RFind of any of the characters, or -1.
    int FindLastOf(const char* characters, int pos = -1) const;

    void ToLower();
    void ToUpper();
    void ToForwardSlashes();

    // Empties out and appends the tokens between delimiters; returns their count.
    // One delimiter is skipped before each token (a whole run when merge is set),
    // so without merge two adjacent delimiters yield an empty token.
    int Split(const char* delimiters, Array<String_c>& out, bool merge) const;

    // Path helpers over the string's own text.
    String_c GetDirectory() const;
    void RemoveFileName();
    // Drops the extension and appends the given one, which includes its dot.
    void ReplaceExtension(const char* extension);

    const char* CStr() const { return m_data; }
    char* Data() { return m_data; }
    u32 Length() const { return m_length; }
    u32 Capacity() const { return m_capacity; }
    bool IsEmpty() const { return m_length == 0; }
    bool IsInline() const { return m_data == m_inline; }
    char& operator[](u32 i) { return m_data[i]; }
    char operator[](u32 i) const { return m_data[i]; }

    bool operator==(const String_c& other) const;
    bool operator==(const char* text) const;
    bool operator<(const String_c& other) const;

private:
    void AppendBytes(const char* text, u32 length);
    // Replaces the text with exactly length bytes (no measuring).
    void AssignBytes(const char* text, u32 length);
    void RemoveRange(u32 pos, u32 count);
    // Moves the text into a new heap block of the given capacity.
    void MoveToHeap(u32 capacity);
    void SetLength(u32 length) {
        m_length = length;
        m_data[length] = '\0';
    }
    bool Owns(const char* p) const { return p >= m_data && p < m_data + m_capacity; }

    char* m_data;
    char m_inline[kInlineCapacity];
    u32 m_capacity;
    u32 m_length;
};

String_c operator+(const char* text, const String_c& s);

}  // namespace orm
