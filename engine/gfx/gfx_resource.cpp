#include "engine/gfx/gfx_resource.h"

namespace orm {
namespace {
std::atomic<u32> g_nextObjectId{1};
}

GfxResource_c::GfxResource_c() {
    // 0 means "no object": skip it should the counter ever wrap.
    u32 id = g_nextObjectId.fetch_add(1, std::memory_order_relaxed);
    while (id == 0) id = g_nextObjectId.fetch_add(1, std::memory_order_relaxed);
    m_id = id;
}

u32 GfxResource_c::PeekNextId() { return g_nextObjectId.load(std::memory_order_relaxed); }

}  // namespace orm
