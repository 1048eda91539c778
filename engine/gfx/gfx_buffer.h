// Device buffers: vertex, index, constant and pixel buffers.
#pragma once
#include "engine/gfx/gfx_resource.h"

namespace orm {

class Texture_c;

enum GfxBufferType_e : u32 { kBufferVertex = 0, kBufferIndex = 1, kBufferConstant = 2, kBufferPixel = 3 };
enum GfxLockMode_e : u32 {
    kLockRead = 0,
    kLockWrite = 1,
    kLockReadWrite = 2,
    kLockWriteDiscard = 3,
    kLockWriteNoOverwrite = 4,
};

struct GfxBufferDesc_s {
    u32 type = 0;
    u32 usage = 0;  // 0 immutable, 1-3 dynamic CPU-written, 4 staging, other GPU memory
    u32 size = 0;
    const void* data = nullptr;
    u32 reserved = 0;
    void Init(u32 t, u32 u, u32 s, const void* d) {
        type = t;
        usage = u;
        size = s;
        data = d;
        reserved = 0;
    }
};

// A buffer class overrides either the Lock/Unlock pair or Update: the base forms
// are written in terms of each other.
class GfxBuffer_c : public GfxResource_c {
public:
    virtual u32 GetSize() = 0;
    virtual u32 GetPitch() { return 0; }
    // Base: maps through the thread's device context's staging bytes.
    virtual void* Lock(u32 mode, u32 offset, u32 size);
    virtual void Unlock();
    // Base: Lock (discarding at offset 0, no-overwrite elsewhere), copy, Unlock.
    virtual void Update(const void* data, u32 offset, u32 size);

    // How often the buffer was locked or updated: a writer that finds the
    // count it left knows its contents are still there.
    u32 GetWriteCount() const { return m_writeCount; }

protected:
    void NoteWrite() { ++m_writeCount; }

private:
    u32 m_writeCount = 0;
};

// The system-memory copy target of region copies.
class NullPixelBuffer_c : public GfxBuffer_c {
public:
    u32 GetSize() override { return m_size; }
    u32 GetPitch() override { return m_pitch; }
    void* Lock(u32 mode, u32 offset, u32 size) override;
    void Unlock() override;
    void Update(const void*, u32, u32) override {}
    // Texture objects come with the texture resource; until one is attached
    // the buffer has nothing to lock.
    Texture_c* GetTexture() const { return m_texture.Get(); }

private:
    GfxRef<Texture_c> m_texture;
    u32 m_pitch = 0;
    u32 m_size = 0;
};

}  // namespace orm
