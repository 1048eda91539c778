// The engine's named texture resource: a two-dimensional image with a chain of
// mip levels in one of the engine's pixel formats (pixel_format.h). Devices
// create it empty and give it storage through Create or LoadFromFile; the back
// ends supply the storage and the locks.
#pragma once
#include "engine/core/resource.h"
#include "engine/gfx/gfx_resource.h"
#include "engine/gfx/pixel_format.h"
#include "engine/gfx/surface.h"

namespace orm {

// Usage flags given to Create.
enum TextureUsage_e : u32 {
    kTextureUsageDynamic = 0x02,  // written by the CPU
    kTextureUsageReadBack = 0x10,
    kTextureUsageRenderTarget = 0x20,
    kTextureUsageReadBack2 = 0x100,
};

// Lock modes; any other value counts as a write.
enum TextureLockMode_e : u32 { kTextureLockWrite = 1, kTextureLockRead = 2, kTextureLockReadWrite = 3 };

struct TextureLock_s {
    void* data = nullptr;
    u32 rowPitch = 0;    // bytes between rows (block rows for block formats)
    u32 slicePitch = 0;  // bytes of the whole level image
};

class Texture_c : public Resource_c, public Surface_c {
public:
    // Textures load through LoadFromFile, not the resource's Load.
    bool Load(const char* path) override {
        (void)path;
        return false;
    }
    void Unload() override {}
    // Storage of `levels` levels (0: the full chain) in `format`; usage flags
    // as above. True on success.
    virtual bool Create(u32 width, u32 height, u32 levels, u32 format, u32 images, u32 usage) = 0;
    virtual bool Reserved6(u32, u32, u32, u32, u32) { return false; }
    // One level, with the render-target usage added.
    virtual bool CreateRenderTarget(u32 width, u32 height, u32 format, u32 images, u32 usage) {
        return Create(width, height, 1, format, images, usage | kTextureUsageRenderTarget);
    }
    virtual bool Reserved8(void*) { return false; }
    // The generic load: the crunch file of the name (its extension replaced by
    // ".crn"), single-face, created and unpacked level by level through Lock.
    virtual bool LoadFromFile(const char* name);
    virtual bool Lock(TextureLock_s* lock, u32 level, u32 mode) = 0;
    virtual void Unlock(u32 level) = 0;
    // Copies a level's pixels in through a write lock (rows of the level's own
    // size, tightly packed in `pixels`). False when the lock fails.
    virtual bool UpdateLevel(u32 level, const void* pixels);
    // Copies a level's whole image out through a read lock; false when the lock
    // fails (the destination is then untouched).
    virtual bool ReadLevel(u32 level, void* destination);

    u32 GetLevelCount() const { return m_levelCount; }
    u32 GetImageCount() const { return m_imageCount; }

protected:
    u32 m_levelCount = 0;
    u32 m_imageCount = 0;
};

}  // namespace orm
