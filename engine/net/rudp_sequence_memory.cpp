/*
 * Keeps one process-wide map from each peer to the last stored sequence number, guarded by a
 * mutex, so connections created and destroyed on different threads access it one at a time.
 */
#include "engine/net/rudp_sequence_memory.h"

#include <mutex>

#include "engine/core/hash_map.h"

namespace orm {
namespace {

struct SequenceMemory {
    std::mutex mutex;
    HashMap<NetUserId_s, u16> last;
};

SequenceMemory& Memory() {
    // It is allocated once and never deleted, so it stays usable during static destruction.
    static SequenceMemory* memory = new SequenceMemory();  // outlives every connection
    return *memory;
}

}  // namespace

u16 TakeRudpStartSequence(const NetUserId_s& peer) {
    SequenceMemory& m = Memory();
    std::lock_guard<std::mutex> lock(m.mutex);
    // Taking the value does not clear it; it stays until the next store.
    return m.last[peer];
}

void StoreRudpSequence(const NetUserId_s& peer, u16 sequence) {
    SequenceMemory& m = Memory();
    std::lock_guard<std::mutex> lock(m.mutex);
    m.last[peer] = sequence;
}

}  // namespace orm
