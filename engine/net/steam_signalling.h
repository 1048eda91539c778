// Session signalling of the store's channel: before a connection to a store
// user may carry traffic, the two machines exchange a small request and reply
// (kind-4 packets, id 0x341E42FF) and the store's session callbacks tell of
// requests and failures. A request leaves at once and then every second, six
// in all; the session fails at the first check a second after the sixth.
#pragma once
#include "engine/core/array.h"
#include "engine/core/critical_section.h"
#include "engine/core/types.h"
#include "engine/net/p2p_platform.h"
#include "lib/store/steam_api.h"

namespace orm {

constexpr u32 kSessionPacketSize = 12;

// The 12-byte session packet in network order: request (0) or reply (1).
void WriteSessionPacket(u8* out, u8 reply);

class SteamSignallingSystem_c final : public SignalingSystem_c {
public:
    // The callbacks take the connection-list lock while they change a record.
    explicit SteamSignallingSystem_c(CriticalSection_c* listLock);

    i32 GetSessionState(const NetUserId_s& peer, u32* address, u16* port) override;
    void CloseSession(const NetUserId_s& peer) override;
    void ForgetFailedSession(const NetUserId_s& peer) override;
    // A kind-4 packet from a peer (header in host order, length checked here).
    void HandleSessionPacket(const NetUserId_s& peer, const P2PMessageHeader_s* packet);

private:
    struct Session_s {
        u64 id;
        i32 state;
        u32 lastRequest;
        u32 requests;
    };
    Session_s* Find(u64 id);
    void OnSessionRequest(P2PSessionRequest_t* request);
    void OnConnectFail(P2PSessionConnectFail_t* fail);
    void Send(u64 id, u8 reply);

    Array<Session_s> m_sessions;
    CCallback<SteamSignallingSystem_c, P2PSessionRequest_t> m_requestCallback;
    CCallback<SteamSignallingSystem_c, P2PSessionConnectFail_t> m_failCallback;
    CriticalSection_c* m_lock;
};

}  // namespace orm
