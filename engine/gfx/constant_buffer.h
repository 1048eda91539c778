// Constant-buffer layouts (the variables a shader reads, by offset) and the
// bindings that map a buffer for writing them.
#pragma once
#include <vector>

#include "engine/gfx/gfx_buffer.h"

namespace orm {

struct ConstantBufferVariable_s {
    u32 offset = 0;  // in 32-bit words
    u32 classCode = 0;  // 0 data, 4 column-major matrix, 10 row-major matrix
    u32 size = 0;  // in 32-bit words
    const char* nameText = nullptr;  // null for layouts read from compiled containers
    u32 nameHash = 0;
};

struct ConstantBufferLayout_s {
    std::vector<ConstantBufferVariable_s> variables;
    u32 hash = 0;
    u32 size = 0;  // bytes
    i32 slot = -1;  // -1: the shader's default buffer
    u8 vertexStage = 0;

    // Copies and sorts the variables by offset; a size of 0 is computed from the
    // last variable.
    void Set(i32 bufferSlot, const ConstantBufferVariable_s* vars, u32 count, bool vertex, u32 bytes);
    int FindVariable(const char* name) const;
    int FindVariableByHash(u32 nameHash) const;
};

struct ConstantBufferBinding_s {
    GfxRef<GfxBuffer_c> buffer;
    const ConstantBufferLayout_s* layout = nullptr;
    i32 lockedSize = 0;
    u8* mapped = nullptr;
    u8 rebind = 0;

    // A negative size means the layout's size.
    void Lock(i32 bytes, bool rebindOnUnlock);
    void Unlock(bool rebindNow);
    // Writes n bytes at the variable's place, never past the variable's end, the
    // locked range or the layout. False when nothing could be written.
    bool WriteVariable(int index, const void* data, u32 n);
    void Clear();
    int FindVariable(const char* name) const { return layout ? layout->FindVariable(name) : -1; }
};

}  // namespace orm
