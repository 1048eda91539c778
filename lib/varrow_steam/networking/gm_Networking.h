// varrow_steam::Networking: one of the store's peer-to-peer packet interfaces
// (the client's, or the game server's) for script and for the game's own
// connection messages; every packet uses channel 0. Script type "Networking",
// made with KSteam.NewClientNetworking() or KSteam.NewServerNetworking()
// (K.NewNetworking gives null). Also the byte-order helpers of KSteam and the
// session-error and send-type constants.
//
// Without the interface it was made with (the store not running) every
// operation fails: false, size 0. While the network thread's store platform
// runs (a signed-in player's session traffic), the client interface's packets
// are read from what that thread hands over, not from the store.
#pragma once
#include "engine/common/handle.h"
#include "engine/core/types.h"
#include "lib/store/steam_api.h"

class gmMachine;

namespace varrow_misc {
class BinaryStreamer;
}

namespace varrow_steam {

class Networking : public common::StrongHandledObject<Networking, true, false> {
public:
    // The most bytes a script may ask one read to take.
    static constexpr u32 kMaxScriptReadCapacity = 1u << 20;

    explicit Networking(ISteamNetworking* networking) : m_networking(networking) {}

    bool AcceptP2PSessionWithUser(u64 id);
    // Size of the next waiting packet, 0 when none waits.
    u32 GetP2PPacketSize();
    bool GetP2PSessionState(u64 id, P2PSessionState_t* state);
    // Size and sender are written only when a packet was read.
    bool ReadP2PPacket(void* destination, u32 capacity, u32* size, u64* sender);
    // Reads into the streamer's whole contents, which end at the packet's
    // size (empty when nothing was read).
    bool ReadP2PPacket(varrow_misc::BinaryStreamer& streamer, u32 capacity, u32* size, u64* sender);
    bool SendP2PPacket(u64 id, const void* data, u32 size, i32 sendType);
    bool SendP2PPacket(u64 id, varrow_misc::BinaryStreamer& streamer, i32 sendType);

private:
    // The client interface's packets come from the network thread's hand-off
    // while that thread reads the channel (engine/net/store_packet_handoff.h).
    bool ReadsHandoff() const;

    ISteamNetworking* m_networking;
};

void RegisterNetworkingLibrary(gmMachine* machine);

}  // namespace varrow_steam
