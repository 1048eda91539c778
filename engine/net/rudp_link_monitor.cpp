/*
 * Keeps each reliable connection's link alive and paced. HandleControl answers a ping by echoing
 * its four payload bytes back as a pong, and it turns a pong's echoed tick into a round-trip
 * sample. TickLink runs once per tick: it sends a ping each interval, flags a timeout, folds the
 * sample into a smoothed round trip, and sets the next tick's byte budget from how much of what
 * was sent got acknowledged. Both work on the RudpLinkStats_s the caller passes, and TickLink
 * zeroes its byte counters, so they only hold what was counted since the last tick.
 */
#include "engine/net/rudp_link_monitor.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/net/net_clock.h"
#include "engine/net/p2p_platform.h"
#include "engine/net/rudp_connection.h"

namespace orm {

// A control packet is the header plus exactly four payload bytes, and its header is written in
// wire order.
void RudpLinkMonitor_c::SendControl(P2PConnection_c* connection, u32 id, const void* payload4) {
    u8 packet[kRudpControlSize];
    WriteWireHeader(packet, P2PMessageHeader_s::Make(id, kP2PKindControl, kRudpControlSize));
    std::memcpy(packet + kP2PHeaderSize, payload4, 4);
    m_platform->SendRaw(connection, packet, kRudpControlSize);
}

void RudpLinkMonitor_c::HandleControl(P2PConnection_c* connection, RudpLinkStats_s& link,
                                      const P2PMessageHeader_s* packet) {
    if (packet->GetLength() != kRudpControlSize) return;
    const u8* payload = reinterpret_cast<const u8*>(packet) + kP2PHeaderSize;
    const u32 now = NetTickCount();
    if (packet->id == kP2PIdPing) {
        link.lastHeard = now;
        SendControl(connection, kP2PIdPong, payload);
    } else if (packet->id == kP2PIdPong) {
        u32 echoed;
        std::memcpy(&echoed, payload, 4);
        // Unsigned subtraction keeps the sample right across a tick-counter wrap: sent at
        // 0xFFFFFFF0 and back at 0x10 gives 32 ms.
        link.roundTripSample = static_cast<i32>(now - echoed);
        link.lastHeard = now;
    }
}

void RudpLinkMonitor_c::TickLink(P2PConnection_c* connection, RudpLinkStats_s& link, float seconds) {
    // The step is capped at 1/15 s, so a long stall cannot push the blend weights below toward 1.
    const float dt = std::min(seconds, 1.0f / 15.0f);
    if (dt <= 0.0f) return;
    const u32 now = NetTickCount();
    if (now - link.lastPingSent > kRudpPingInterval) {
        link.lastPingSent = now;
        SendControl(connection, kP2PIdPing, &now);
    }
    if (now - link.lastHeard > kRudpLinkTimeout) link.timedOut = 1;
    if (link.roundTripSample != 0) {
        // A zero sample means none arrived since the last tick. A 90 ms sample on a 60 ms average
        // gives 30 + 40 = 70.
        link.smoothedRoundTrip = static_cast<float>(link.roundTripSample) * 0.33333334f + link.smoothedRoundTrip * 0.6666666f;
        link.roundTripSample = 0;
    }
    link.averageSent = static_cast<float>(link.bytesSent) * dt + link.averageSent * (1.0f - dt);
    link.averageAcked = static_cast<float>(link.bytesAcked) * dt + link.averageAcked * (1.0f - dt);
    const float ratio = link.averageSent > 0.0f ? link.averageAcked / link.averageSent : 0.0f;
    // At a ratio of at least 0.765 and dt = 1/15, the rate grows by about 1.8 % this tick. Below
    // that ratio it shrinks by 0.8^dt and also by the ratio itself, so a ratio of 0.5 roughly
    // halves it.
    const float factor = ratio >= 0.765f ? static_cast<float>(std::pow(1.3, static_cast<double>(dt)))
                                         : static_cast<float>(std::pow(0.8, static_cast<double>(dt))) * ratio;
    float rate = std::min(factor * link.sendRate, 5.0f * link.averageSent);
    // At dt = 1/15 the budget stays between about 3,413 and 139,810 bytes.
    rate = std::clamp(rate, 51200.0f * dt, 2097152.0f * dt);
    link.sendRate = rate;
    // Unspent budget is carried over only when the new budget is below one datagram, and the total
    // is capped at one datagram, so a slow link builds up to a full datagram over several ticks.
    const i32 leftover = std::max(0, link.sendBudget - link.bytesSent);
    link.sendBudget = static_cast<i32>(rate);
    if (link.sendBudget < static_cast<i32>(kRudpMaxDatagram))
        link.sendBudget = std::min(leftover + link.sendBudget, static_cast<i32>(kRudpMaxDatagram));
    link.bytesSent = link.bytesAcked = 0;
}

}  // namespace orm
