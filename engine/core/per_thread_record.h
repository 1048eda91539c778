// The engine's thread-local block, zeroed for every new thread.
#pragma once
#include "engine/core/types.h"

namespace orm {
class Allocator_c;
class GfxContext_c;
class GfxDeviceContext_c;
}  // namespace orm
namespace tyx {
class GlWrap;
}

namespace orm {

constexpr int kThreadNameCapacity = 64;

struct PerThreadRecord {
    GfxContext_c* gfxContext;
    GfxDeviceContext_c* gfxDeviceContext;
    Allocator_c* allocator;
    char threadName[kThreadNameCapacity];
    i32 jobWorker;
    tyx::GlWrap* glWrap;
};

PerThreadRecord& GetPerThreadRecord();

}  // namespace orm
