/*
 * Builds constant-buffer layouts from variable records and writes shader constants through a
 * mapped buffer. Set copies, hashes and sorts the records and works out a byte size when none is
 * given. Lookups go by FNV name hash. A binding must Lock before WriteVariable, and Unlock unmaps
 * the buffer and may rebind it on the current context.
 */
#include "engine/gfx/constant_buffer.h"

#include <algorithm>
#include <cstring>

#include "engine/core/fnv.h"

#include "engine/gfx/gfx_context.h"
#include "engine/gfx/gfx_device_context.h"

namespace orm {
namespace {

// A variable's size is multiplied by this to get its span in words: 12 for class codes 5 and 11,
// 16 for 6 and 12, otherwise 4.
u32 ElementWords(u32 classCode) {
    if (classCode == 5 || classCode == 11) return 12;
    if (classCode == 6 || classCode == 12) return 16;
    return 4;
}

}  // namespace

void ConstantBufferLayout_s::Set(i32 bufferSlot, const ConstantBufferVariable_s* vars, u32 count, bool vertex,
                                 u32 bytes) {
    variables.assign(vars, vars + count);
    // The hash covers the records as they were passed in.
    hash = Fnv1Hash(vars, static_cast<u32>(sizeof(ConstantBufferVariable_s) * count));
    // The sort is stable, so records with equal offsets keep their passed order.
    std::stable_sort(variables.begin(), variables.end(),
                     [](const ConstantBufferVariable_s& a, const ConstantBufferVariable_s& b) {
                         return a.offset < b.offset;
                     });
    slot = bufferSlot;
    vertexStage = vertex ? 1 : 0;
    if (bytes == 0 && !variables.empty()) {
        const auto& last = variables.back();
        // Measured from the first variable, not from zero. Example: first offset 4, last offset
        // 20, size 1, class 0 gives 4 * (20 + 4 - 4) = 80 bytes.
        bytes = 4 * (last.offset + last.size * ElementWords(last.classCode) - variables.front().offset);
    }
    size = bytes;
}

int ConstantBufferLayout_s::FindVariableByHash(u32 nameHash) const {
    for (size_t i = 0; i < variables.size(); ++i)
        if (variables[i].nameHash == nameHash) return static_cast<int>(i);
    return -1;
}

int ConstantBufferLayout_s::FindVariable(const char* name) const {
    return name ? FindVariableByHash(Fnv1HashString(name)) : -1;
}

void ConstantBufferBinding_s::Lock(i32 bytes, bool rebindOnUnlock) {
    if (bytes < 0) bytes = layout ? static_cast<i32>(layout->size) : 0;
    GfxDeviceContext_c* dc = GetCurrentGfxDeviceContext();
    mapped = (dc && buffer) ? static_cast<u8*>(dc->LockBuffer(buffer.Get(), kLockWriteDiscard, 0, bytes)) : nullptr;
    // With no context or no buffer, mapped is null and lockedSize is 0, so WriteVariable refuses
    // every write.
    lockedSize = mapped ? bytes : 0;
    rebind = rebindOnUnlock ? 1 : 0;
}

void ConstantBufferBinding_s::Unlock(bool rebindNow) {
    if (!mapped) return;
    if (GfxDeviceContext_c* dc = GetCurrentGfxDeviceContext()) dc->UnlockBuffer(buffer.Get());
    mapped = nullptr;
    // Rebinds only when both Lock and Unlock asked for it.
    if (rebindNow && rebind)
        if (GfxContext_c* ctx = GetCurrentGfxContext()) ctx->SetConstantBuffer(*this);
}

bool ConstantBufferBinding_s::WriteVariable(int index, const void* data, u32 n) {
    if (!mapped || !layout || index < 0 || static_cast<size_t>(index) >= layout->variables.size()) return false;
    const auto& vars = layout->variables;
    // The byte offset is taken from the first variable's offset, matching Set's size. For offsets
    // 4 then 10 it is 24.
    const u64 start = 4ull * (vars[index].offset - vars[0].offset);
    if (vars[index].offset < vars[0].offset || start >= static_cast<u64>(lockedSize)) return false;
    // A write never runs past the variable, the locked range or the buffer.
    u64 room = static_cast<u64>(lockedSize) - start;
    const u64 variableBytes = 4ull * vars[index].size * ElementWords(vars[index].classCode);
    // A size of 0 leaves only the locked range as the limit.
    if (variableBytes && variableBytes < room) room = variableBytes;
    const u64 count = std::min<u64>(n, room);
    std::memcpy(mapped + start, data, count);
    // Returns false on a truncated write too, after the bytes that fit have been copied.
    return count == n;
}

void ConstantBufferBinding_s::Clear() {
    buffer = nullptr;
    layout = nullptr;
    lockedSize = 0;
    mapped = nullptr;
    rebind = 0;
}

}  // namespace orm
