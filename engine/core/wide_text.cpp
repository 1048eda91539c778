/*
 * Converts UTF-8 into WideText_c, sized by the worst-case unit count into either the inline buffer
 * or a heap block, and returns to the empty inline state on any failure.
 */
#include "engine/core/wide_text.h"

#include <cstring>

#include "engine/core/allocator.h"
#include "engine/file/file_system.h"

namespace orm {

void WideText_c::Release() {
    if (!IsInline()) EngineFree(m_text);
    m_text = m_inline;
    m_inline[0] = u'\0';
}

bool WideText_c::Assign(const char* begin, const char* end) {
    // A heap block from an earlier text is freed first.
    Release();
    if (!begin || !end || end < begin) return false;
    // UTF-16 never needs more units than the UTF-8 text has bytes.
    const u64 needed = static_cast<u64>(end - begin) + 1;
    // The cap keeps 2 * n within a u32 for the allocation.
    if (needed > 0x3FFFFFFFull) return false;
    const u32 n = static_cast<u32>(needed);
    // Example: 300 bytes give n = 301, above 256, so a 602-byte heap block is used.
    if (n > kInlineCharacters) m_text = static_cast<char16_t*>(EngineMalloc(2 * n));
    if (!Utf8ToUtf16(m_text, n, begin)) {
        Release();
        return false;
    }
    return true;
}

bool WideText_c::Assign(const char* text) {
    if (!text) {
        Release();
        return false;
    }
    return Assign(text, text + std::strlen(text));
}

}  // namespace orm
