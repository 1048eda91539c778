/*
 * Keeps one session record per store peer and drives the request and reply exchange that marks a
 * record connected. GetSessionState creates a record the first time a peer is asked about and
 * resends requests while it is pending. HandleSessionPacket and the store's session-request
 * callback mark a record connected, and the connect-fail callback marks it failed. CloseSession
 * and ForgetFailedSession erase records. Only the two callbacks take the list lock.
 */
#include "engine/net/steam_signalling.h"

#include <cstring>

#include "engine/net/net_clock.h"

namespace orm {

void WriteSessionPacket(u8* out, u8 reply) {
    // The packet is zeroed first, so bytes 9 to 11 are always zero; byte 8 holds the request or
    // reply flag.
    std::memset(out, 0, kSessionPacketSize);
    WriteWireHeader(out, P2PMessageHeader_s::Make(kP2PIdSessionSignal, kP2PKindSession, kSessionPacketSize));
    out[8] = reply;
}

SteamSignallingSystem_c::SteamSignallingSystem_c(CriticalSection_c* listLock)
    : m_requestCallback(this, &SteamSignallingSystem_c::OnSessionRequest),
      m_failCallback(this, &SteamSignallingSystem_c::OnConnectFail),
      m_lock(listLock) {}

SteamSignallingSystem_c::Session_s* SteamSignallingSystem_c::Find(u64 id) {
    for (Session_s& s : m_sessions)
        if (s.id == id) return &s;
    return nullptr;
}

void SteamSignallingSystem_c::Send(u64 id, u8 reply) {
    u8 packet[kSessionPacketSize];
    WriteSessionPacket(packet, reply);
    if (ISteamNetworking* net = SteamNetworking()) net->SendP2PPacket(CSteamID(id), packet, kSessionPacketSize, k_EP2PSendUnreliable, 0);
}

i32 SteamSignallingSystem_c::GetSessionState(const NetUserId_s& peer, u32* address, u16* port) {
    *address = 0;
    *port = 0;
    if (peer.type != kNetUserIdStore) return kSessionFailed;
    const u64 id = peer.GetStoreId();
    Session_s* s = Find(id);
    if (!s) {
        // A new record starts pending, with lastRequest and requests both 0, so the check below
        // sends as soon as the tick count is at least 1000.
        m_sessions.PushBack({id, kSessionPending, 0, 0});
        // This pointer is used only within this call; a later push may move the records.
        s = &m_sessions.Back();
    }
    const u32 now = NetTickCount();
    // Unsigned subtraction keeps the one-second spacing correct across a wrap of the tick count.
    if (s->state == kSessionPending && now - s->lastRequest >= 1000u) {
        // Worked count: requests go out while requests is 0 through 5, six in all; at the next due
        // check requests is 6, which is greater than 5, so the session fails with no further send.
        if (s->requests > 5) {
            s->state = kSessionFailed;
            return kSessionFailed;
        }
        Send(id, 0);
        ++s->requests;
        s->lastRequest = now;
    }
    // A connected or failed record returns its state unchanged, and nothing is sent.
    return s->state;
}

void SteamSignallingSystem_c::HandleSessionPacket(const NetUserId_s& peer, const P2PMessageHeader_s* packet) {
    if (peer.type != kNetUserIdStore || packet->GetLength() != kSessionPacketSize) return;
    Session_s* s = Find(peer.GetStoreId());
    // Packets from peers without a record are ignored, so only a peer that was asked about can
    // become connected.
    if (!s) return;
    s->state = kSessionConnected;
    // A request (flag 0) is answered with a reply; a reply is not answered, so the exchange ends
    // after one round.
    if (reinterpret_cast<const u8*>(packet)[8] == 0) Send(s->id, 1);
}

void SteamSignallingSystem_c::OnSessionRequest(P2PSessionRequest_t* request) {
    ScopedLock_c lock(m_lock);
    Session_s* s = Find(request->m_steamIDRemote.ConvertToUint64());
    // A request from a peer with no record is neither accepted nor recorded.
    if (!s) return;
    s->state = kSessionConnected;
    if (ISteamNetworking* net = SteamNetworking()) net->AcceptP2PSessionWithUser(request->m_steamIDRemote);
}

void SteamSignallingSystem_c::OnConnectFail(P2PSessionConnectFail_t* fail) {
    ScopedLock_c lock(m_lock);
    if (Session_s* s = Find(fail->m_steamIDRemote.ConvertToUint64())) s->state = kSessionFailed;
}

void SteamSignallingSystem_c::CloseSession(const NetUserId_s& peer) {
    if (peer.type != kNetUserIdStore) return;
    Session_s* s = Find(peer.GetStoreId());
    if (!s) return;
    if (s->state == kSessionConnected)
        if (ISteamNetworking* net = SteamNetworking()) net->CloseP2PSessionWithUser(CSteamID(s->id));
    // The pointer difference gives the index; the unordered erase moves the last record into the
    // freed slot, so record order is not kept.
    m_sessions.EraseAtUnordered(static_cast<i32>(s - m_sessions.Data()));
}

void SteamSignallingSystem_c::ForgetFailedSession(const NetUserId_s& peer) {
    if (peer.type != kNetUserIdStore) return;
    Session_s* s = Find(peer.GetStoreId());
    // Only a failed record is forgotten; pending and connected ones stay.
    if (s && s->state == kSessionFailed) m_sessions.EraseAtUnordered(static_cast<i32>(s - m_sessions.Data()));
}

}  // namespace orm
