/*
 * Holds the handoff queue as one process-wide state behind a mutex. Push appends copies of packets
 * while the queue is active and within its bounds. PeekSize and Pop read from the front, in
 * arrival order, and SetActive(false) empties the queue. The byte total grows in Push and shrinks
 * by whole packets in Pop, so it matches the bytes queued.
 */
#include "engine/net/store_packet_handoff.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <mutex>
#include <vector>

namespace orm {
namespace {

struct Packet_s {
    u64 sender;
    std::vector<u8> bytes;
};

struct Handoff_s {
    std::mutex lock;
    bool active = false;
    u64 bytes = 0;
    std::deque<Packet_s> packets;
};

Handoff_s& State() {
    // The state is never deleted, so calls made late in process exit still find it.
    static Handoff_s* state = new Handoff_s();  // lives as long as the process
    return *state;
}

}  // namespace

void StorePacketHandoff_c::SetActive(bool active) {
    Handoff_s& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    s.active = active;
    if (!active) {
        s.packets.clear();
        s.bytes = 0;
    }
}

bool StorePacketHandoff_c::IsActive() {
    Handoff_s& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    return s.active;
}

bool StorePacketHandoff_c::Push(u64 sender, const void* bytes, u32 size) {
    Handoff_s& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    // A packet is kept whole or not at all; with 3 MiB queued, a 2 MiB packet is refused because
    // it would pass the 4 MiB bound.
    if (!s.active || s.packets.size() >= kMaxPackets || s.bytes + size > kMaxBytes) return false;
    const u8* b = static_cast<const u8*>(bytes);
    s.packets.push_back(Packet_s{sender, std::vector<u8>(b, b + size)});
    s.bytes += size;
    return true;
}

bool StorePacketHandoff_c::PeekSize(u32* size) {
    Handoff_s& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    if (s.packets.empty()) return false;
    if (size) *size = static_cast<u32>(s.packets.front().bytes.size());
    return true;
}

bool StorePacketHandoff_c::Pop(void* destination, u32 capacity, u32* size, u64* sender) {
    Handoff_s& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    if (s.packets.empty()) return false;
    Packet_s& p = s.packets.front();
    // A packet larger than capacity is cut: with capacity 100 and a 300-byte packet, 100 bytes are
    // copied and the other 200 are lost with the packet.
    const u32 n = std::min<u32>(capacity, static_cast<u32>(p.bytes.size()));
    if (n && destination) std::memcpy(destination, p.bytes.data(), n);
    // With a null destination the packet is still taken and dropped, and the size reported is 0.
    if (size) *size = destination ? n : 0;
    if (sender) *sender = p.sender;
    // The whole packet's size is taken off, not the bytes copied, to match what Push added.
    s.bytes -= p.bytes.size();
    s.packets.pop_front();
    return true;
}

}  // namespace orm
