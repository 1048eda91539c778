// The platform of peers with store ids: the reliable connections of the base,
// carried unreliably over the store's peer-to-peer channel 0 ("steamp2p").
// While it exists its thread reads the whole channel and hands the packets of
// senders without a connection to the script layer (store_packet_handoff.h).
#pragma once
#include "engine/core/critical_section.h"
#include "engine/net/rudp_platform.h"
#include "engine/net/steam_signalling.h"

namespace orm {

class SteamP2PPlatform_c final : public OrmRudpPlatform_c {
public:
    static constexpr u32 kReceiveBufferSize = 1u << 20;

    // Made only while the store's networking interface exists.
    explicit SteamP2PPlatform_c(CriticalSection_c* listLock);
    ~SteamP2PPlatform_c() override;

    void Update(float seconds) override;
    void RemoveConnection(P2PConnection_c* connection) override;
    SignalingSystem_c* GetSignallingSystem() override { return m_signalling; }
    void SendRaw(P2PConnection_c* connection, const void* bytes, i32 length) override;

protected:
    void HandleSessionPacket(OrmRudpConnection_c* connection, const P2PMessageHeader_s* packet) override;

private:
    void Receive();

    u8* m_receiveBuffer;
    SteamSignallingSystem_c* m_signalling;
};

}  // namespace orm
