/*
 * Each thread's calls seed and draw only that thread's own generator.
 */
#include "engine/core/runtime_random.h"

namespace orm {
namespace {
thread_local RuntimeRandom t_random;
}  // namespace

void SeedRuntimeRandom(u32 seed) { t_random.Seed(seed); }
i32 RuntimeRand() { return t_random.Next(); }

}  // namespace orm
