/*
 * Counts this tick's examined transfers in one relaxed atomic; readers only learn whether it is
 * above zero.
 */
#include "engine/net/big_data_pending.h"

#include <atomic>

namespace orm {
namespace {
std::atomic<int> g_pending{0};
}  // namespace

void ClearBigNetDataPending() { g_pending.store(0, std::memory_order_relaxed); }
void CountBigNetDataPending() { g_pending.fetch_add(1, std::memory_order_relaxed); }
bool IsBigNetDataPending() { return g_pending.load(std::memory_order_relaxed) > 0; }

}  // namespace orm
