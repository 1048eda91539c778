// Datagrams from a peer: two reliable platforms joined by the simulated wire
// of the connection tests, synchronised; then the input, cut into datagrams
// (a 16-bit little-endian length before each), is delivered to B as if A had
// sent it, a network tick after each, with A's own traffic still flowing.
// Every packet kind goes through the platform's datagram walk: control (ping,
// pong), acknowledgement lists, unreliable, reliable and fragments, session
// packets; what B delivers is collected.
#include <string>

#include "engine/net/net_user_id.h"
#include "tests/fuzz/fuzz_harness.h"
#include "tests/net/rudp_wire.h"

FUZZ_HARNESS {
    static u32 inputs = 0;
    const std::string n = std::to_string(++inputs);
    rudptest::FakeClock clock;
    rudptest::Wire w(orm::NetUserId_s::FromText(("fz-a" + n).c_str()), orm::NetUserId_s::FromText(("fz-b" + n).c_str()));
    if (!w.RunUntil([&] { return w.Synchronised(); }, 500)) return 0;
    w.a.SendMessage(orm::P2PConnectionRef(w.ca), rudptest::MakeMessage(0x42, 64, 1));
    size_t at = 0;
    for (int datagrams = 0; at + 2 <= size && datagrams < 256; ++datagrams) {
        const size_t length = std::min<size_t>(size_t(data[at]) | size_t(data[at + 1]) << 8, size - at - 2);
        w.b.inbox.emplace_back(data + at + 2, data + at + 2 + length);
        at += 2 + length;
        w.Tick();
    }
    w.Run(4);
    w.gotA.clear();
    w.gotB.clear();
    return 0;
}
