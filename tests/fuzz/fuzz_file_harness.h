// Readers that take a path: the input becomes a file of the in-memory file
// system ("memory:"), which every path through the mount manager reaches.
#pragma once
#include <memory>
#include <string>

#include "engine/file/mount_manager.h"
#include "tests/fuzz/fuzz_harness.h"

namespace fuzz {

// Writes the input as memory:NAME and returns that path ("" when it cannot).
inline std::string MemoryFile(const uint8_t* data, size_t size, const char* name) {
    if (size > 0xFFFFFFFFu) return {};
    const std::string path = std::string("memory:") + name;
    orm::MountManager_c* mounts = orm::GetMountManager();
    if (!mounts) return {};
    std::unique_ptr<orm::Stream_c> out(mounts->OpenWrite(path.c_str(), false, 0));
    if (!out) return {};
    if (size) out->Write(data, static_cast<u32>(size));
    return path;
}

}  // namespace fuzz
