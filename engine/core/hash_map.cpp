/*
 * Fills a static pair of 64-bit factors for HashMapSeededKeyTraits, each from two random_device
 * draws.
 */
#include "engine/core/hash_map.h"

#include <random>

namespace orm {

const u64* HashMapSeededKeyTraits::DrawHashMapSeeds() {
    static u64 seeds[2];
    std::random_device device;
    for (u64& seed : seeds) seed = (static_cast<u64>(device()) << 32) | device();
    return seeds;
}

}  // namespace orm
