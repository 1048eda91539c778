// A read-only stream over a block of memory. It carries inflated pack entries
// and files that are parsed from memory.
#pragma once
#include "engine/file/file_system.h"

namespace orm {

class MemStream_c : public Stream_c {
public:
    // With ownsData set, the destructor frees the block with EngineFree.
    MemStream_c(const void* data, i32 size, bool ownsData);
    ~MemStream_c() override;

    i64 Tell() override { return m_position; }
    i64 Size() override { return m_size; }
    // Clamps the target to 0..size; returns the new position.
    i64 Seek(i64 offset, i32 origin) override;
    const void* GetReadPointer(u32* size) override;
    u32 Read(void* buffer, u32 count) override;
    u32 ReadAt(void* buffer, u32 count, i64 offset) override;

private:
    const u8* m_data;
    i32 m_position = 0;
    i32 m_size;
    bool m_ownsData;
};

}  // namespace orm
