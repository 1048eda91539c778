// The link monitor of the reliable platforms: answers pings, measures the round
// trip, declares a silent link timed out, and paces each connection's sending
// (its budget a tick: from 51,200 bytes a second, 30 % more each second while at
// least 76.5 % of what was sent is acknowledged, at most 2 MiB a second).
#pragma once
#include "engine/core/types.h"
#include "engine/net/p2p_message.h"

namespace orm {

class P2PConnection_c;
class P2PPlatform_c;
struct RudpLinkStats_s;

constexpr u32 kRudpPingInterval = 2000;  // ms
constexpr u32 kRudpLinkTimeout = 8000;   // ms

class RudpLinkMonitor_c {
public:
    explicit RudpLinkMonitor_c(P2PPlatform_c* platform) : m_platform(platform) {}
    // A kind-0 packet (header in host order, length within what arrived).
    void HandleControl(P2PConnection_c* connection, RudpLinkStats_s& link, const P2PMessageHeader_s* packet);
    // One tick of a usable connection.
    void TickLink(P2PConnection_c* connection, RudpLinkStats_s& link, float seconds);

private:
    void SendControl(P2PConnection_c* connection, u32 id, const void* payload4);

    P2PPlatform_c* m_platform;
};

}  // namespace orm
