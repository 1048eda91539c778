/*
 * Tracks which session members reach each other. Every machine keeps a record per session member,
 * and Update rebuilds this machine's local members from the session player and adds records for
 * new members. Over the owner's connection it sends link messages for connected and lost peers,
 * and a local-users report when its players change. The two registered handlers fill each sender's
 * linkedPeers and localUsers from those messages. On the owner's machine, GetConnectedPairs turns
 * the records into member and machine pairs, keeping only pairs consistent with every machine's
 * links, and holds back a changed list for a number of calls.
 */
#include "engine/net/mesh_session.h"

#include <cstring>

#include "engine/core/callback.h"
#include "engine/net/net_services.h"
#include "engine/net/p2p_connection_manager.h"
#include "engine/net/p2p_message_handlers.h"

namespace orm {
namespace {

// The static_assert pins this struct to the exact size the handler requires through
// ReadExactMessage, so any change to the fields breaks the build instead of the wire format.
struct LinkMessage_s {
    P2PMessageHeader_s header;
    NetUserId_s peer;
    u8 connected;
    u8 padding[3];
};
static_assert(sizeof(LinkMessage_s) == kMeshLinkSize, "the link message is 52 bytes");

// users past count stay zero on send, because the struct is value-initialised before filling.
struct LocalUsersReport_s {
    P2PMessageHeader_s header;
    i32 count;
    NetUserId_s users[kMeshMaxReportedUsers];
};
static_assert(sizeof(LocalUsersReport_s) == kMeshReportSize, "the local-users report is 172 bytes");

bool Contains(const Array<NetUserId_s>& list, const NetUserId_s& id) { return list.Find(id) >= 0; }

// Null when either the services singleton or its connection manager is missing; every sender and
// GetConnectionFor check for null before use.
P2PConnectionManager_c* Manager() {
    NetServices_c* services = NetServices_c::GetInstance();
    return services ? services->GetConnectionManager() : nullptr;
}

}  // namespace

// Both handlers are bound to this object, which is why the destructor unregisters them by target
// rather than by handler pointer.
MeshSession_c::MeshSession_c() {
    RegisterP2PMessageHandler(kP2PIdMeshLink, new CallbackClassP1<MeshSession_c, const P2PMessageRecvData_s*>(
                                                  this, &MeshSession_c::OnLinkMessage));
    RegisterP2PMessageHandler(kP2PIdMeshLocalUsers, new CallbackClassP1<MeshSession_c, const P2PMessageRecvData_s*>(
                                                        this, &MeshSession_c::OnLocalUsersReport));
}

MeshSession_c::~MeshSession_c() {
    UnregisterP2PMessageHandlerOf(kP2PIdMeshLink, this);
    UnregisterP2PMessageHandlerOf(kP2PIdMeshLocalUsers, this);
}

NetUserId_s MeshSession_c::GetFirstLocalMember() const {
    return m_localMembers.IsEmpty() ? NetUserId_s() : m_localMembers[0];
}

void MeshSession_c::DropPeers() { m_peers.Free(); }

// Matches only the record id. FindPeer also matches a record's connection peer id or one of its
// reported local users, so a co-op user resolves to the machine that reported it.
i32 MeshSession_c::FindPeerById(const NetUserId_s& id) const {
    for (i32 i = 0; i < m_peers.Size(); ++i)
        if (m_peers[i].id == id) return i;
    return -1;
}

i32 MeshSession_c::FindPeer(const NetUserId_s* id) const {
    for (i32 i = 0; i < m_peers.Size(); ++i) {
        const MeshPeer_s& p = m_peers[i];
        if ((p.connection && p.connection->GetPeerId() == *id) || Contains(p.localUsers, *id)) return i;
    }
    return -1;
}

// A peer's own connection wins; otherwise the manager is asked for one by id, even when no record
// exists.
P2PConnectionRef MeshSession_c::GetConnectionFor(const NetUserId_s* id) {
    P2PConnectionManager_c* manager = Manager();
    if (!manager) return nullptr;
    const i32 at = FindPeer(id);
    if (at >= 0 && m_peers[at].connection) return m_peers[at].connection;
    return manager->GetConnection(*id);
}

// A new record starts with isOwner 0 and linkReported 0, so Update announces its link once the
// connection becomes usable.
MeshPeer_s& MeshSession_c::FindOrAddPeer(const NetUserId_s& id) {
    const i32 at = FindPeerById(id);
    if (at >= 0) return m_peers[at];
    MeshPeer_s peer;
    peer.id = id;
    peer.connection = GetConnectionFor(&id);
    m_peers.PushBack(std::move(peer));
    return m_peers.Back();
}

void MeshSession_c::SendLink(const P2PConnectionRef& owner, const NetUserId_s& id, bool connected) {
    // Value-initialised so the padding bytes go out as zero; the message is queued reliable on the
    // owner's connection and is simply not sent without a manager.
    LinkMessage_s m{};
    m.header = P2PMessageHeader_s::Make(kP2PIdMeshLink, kP2PKindReliable, kMeshLinkSize);
    m.peer = id;
    m.connected = connected ? 1 : 0;
    if (P2PConnectionManager_c* manager = Manager()) manager->QueueMessage(owner, &m.header);
}

void MeshSession_c::SendLocalUsers(const P2PConnectionRef& owner) {
    LocalUsersReport_s m{};
    m.header = P2PMessageHeader_s::Make(kP2PIdMeshLocalUsers, kP2PKindReliable, kMeshReportSize);
    // At most four users travel; with six local members only the first four are reported.
    m.count = m_localMembers.Size() < kMeshMaxReportedUsers ? m_localMembers.Size() : kMeshMaxReportedUsers;
    for (i32 i = 0; i < m.count; ++i) m.users[i] = m_localMembers[i];
    if (P2PConnectionManager_c* manager = Manager()) manager->QueueMessage(owner, &m.header);
}

void MeshSession_c::Update() {
    // m_isHost is recomputed from scratch every call. Without services or a manager, all records
    // are dropped and this machine is not host.
    m_isHost = 0;
    NetServices_c* services = NetServices_c::GetInstance();
    if (!services || !services->GetConnectionManager()) {
        DropPeers();
        return;
    }
    m_localMembers.Clear();
    LocalPlayer_c* player = services->GetSessionUserId() == -1 ? nullptr : services->FindLocalPlayer(services->GetSessionUserId());
    // With no session player, or a player in no session, this machine counts as host of a game of
    // its own, and all mesh state is reset.
    if (!player || player->GetSessionMemberCount() == 0) {
        m_isHost = 1;
        DropPeers();
        m_reportedLocalMembers.Clear();
        m_ownerId = NetUserId_s();
        return;
    }

    Array<NetUserId_s> current;
    for (i32 i = 0; i < player->GetSessionMemberCount(); ++i) {
        const NetUserId_s id = player->GetSessionMember(i)->id;
        current.PushBack(id);
        const bool owner = player->IsSessionMemberOwner(i);
        // m_isHost follows the owner flag of the member marked as this machine's own, and is
        // raised by any member that is both a local player and the owner; the order of members
        // decides the result when these differ.
        if (player->IsSessionMemberMe(i)) m_isHost = owner ? 1 : 0;
        if (owner) m_ownerId = id;
        if (services->FindLocalPlayerByNetUserId(id)) {
            m_isHost = (m_isHost || owner) ? 1 : 0;
            m_localMembers.PushBack(id);
        }
        // Records persist across calls; only members without a record by id are added here.
        if (FindPeerById(id) >= 0) continue;
        // A co-op member that is not the owner gets no record until some record's connection or
        // reported users name it; after that it gets a record of its own.
        if (!owner && player->IsSessionMemberCoop(i) && FindPeer(&id) < 0) continue;
        MeshPeer_s peer;
        peer.isOwner = owner ? 1 : 0;
        peer.id = id;
        peer.connection = GetConnectionFor(&id);
        m_peers.PushBack(std::move(peer));
    }

    // Everything below reports to the owner's machine, so without an owner record or owner
    // connection nothing is sent this call.
    i32 ownerAt = -1;
    for (i32 i = 0; i < m_peers.Size() && ownerAt < 0; ++i)
        if (m_peers[i].isOwner) ownerAt = i;
    if (ownerAt < 0 || !m_peers[ownerAt].connection) return;
    const P2PConnectionRef owner = m_peers[ownerAt].connection;

    if (owner->IsUsable()) {
        // The index is advanced by hand because records may be erased in the loop.
        for (i32 i = 0; i < m_peers.Size();) {
            MeshPeer_s& p = m_peers[i];
            // linkReported makes each connected peer announced once; a record erased and added
            // again announces again.
            if (p.connection && p.connection->IsUsable() && !p.linkReported) {
                SendLink(owner, p.connection->GetPeerId(), true);
                p.linkReported = 1;
            }
            const bool closed = p.connection && p.connection->GetState() == kP2PStateClosed;
            // A closed connection, or, on the host, a record whose member is no longer in the
            // session, is reported as disconnected and erased; i stays put so the next record is
            // not skipped.
            if (closed || (m_isHost && !Contains(current, p.id))) {
                SendLink(owner, p.id, false);
                m_peers.EraseAt(i);
                continue;
            }
            // Only the owner's own record triggers the local-users report, and only when the list
            // differs from the last one sent in content or order; for example, [A,B] after [B,A]
            // is sent again.
            if (p.connection == owner && owner->IsUsable()) {
                bool same = m_localMembers.Size() == m_reportedLocalMembers.Size();
                for (i32 k = 0; same && k < m_localMembers.Size(); ++k)
                    same = m_localMembers[k] == m_reportedLocalMembers[k];
                if (!same) {
                    SendLocalUsers(owner);
                    m_reportedLocalMembers = m_localMembers;
                }
            }
            ++i;
        }
    }
    // A closed owner connection drops everything, so the next update rebuilds the records and
    // sends links and the local-users report afresh.
    if (owner->GetState() == kP2PStateClosed) {
        DropPeers();
        m_reportedLocalMembers.Clear();
    }
}

void MeshSession_c::OnLinkMessage(const P2PMessageRecvData_s* data) {
    LinkMessage_s m;
    if (!data->connection || !data->IsReliable() || !ReadExactMessage(data, &m)) return;
    const NetUserId_s sender = data->connection->GetPeerId();
    // A disconnect from an unknown sender is ignored rather than creating a record. After
    // FindOrAddPeer the index is looked up again, because the function returns a reference, not an
    // index.
    i32 at = FindPeerById(sender);
    if (at < 0) {
        if (!m.connected) return;
        FindOrAddPeer(sender);
        at = FindPeerById(sender);
    }
    Array<NetUserId_s>& linked = m_peers[at].linkedPeers;
    // Duplicates are not added and absent ids are not erased, so repeated messages leave the list
    // unchanged.
    const i32 known = linked.Find(m.peer);
    if (m.connected && known < 0) linked.PushBack(m.peer);
    if (!m.connected && known >= 0) linked.EraseAt(known);
}

bool MeshSession_c::MayReport(const MeshPeer_s& sender, const NetUserId_s& id) const {
    // The sender's machine is its connection's peer id, or its record id when it has no
    // connection. The machine itself may always be named. Any other id passes only when it is
    // neither a local player here nor the machine or reported user of any other record.
    const NetUserId_s& machine = sender.connection ? sender.connection->GetPeerId() : sender.id;
    if (id == machine) return true;
    NetServices_c* services = NetServices_c::GetInstance();
    if (services && services->FindLocalPlayerByNetUserId(id)) return false;
    for (const MeshPeer_s& other : m_peers) {
        if (&other == &sender) continue;
        if ((other.connection && other.connection->GetPeerId() == id) || Contains(other.localUsers, id)) return false;
    }
    return true;
}

void MeshSession_c::OnLocalUsersReport(const P2PMessageRecvData_s* data) {
    LocalUsersReport_s m;
    if (!data->connection || !data->IsReliable() || !ReadExactMessage(data, &m)) return;
    MeshPeer_s& sender = FindOrAddPeer(data->connection->GetPeerId());
    // The wire count is clamped: -3 reads as 0, which empties the sender's list, and 9 reads as 4.
    const i32 count = m.count < 0 ? 0 : (m.count > kMeshMaxReportedUsers ? kMeshMaxReportedUsers : m.count);
    // One rejected id drops the whole report before localUsers is touched, so the previous list
    // stays.
    for (i32 i = 0; i < count; ++i)
        if (!MayReport(sender, m.users[i])) return;
    sender.localUsers.Clear();
    for (i32 i = 0; i < count; ++i) sender.localUsers.PushBack(m.users[i]);
}

// Pairs whose two ids are equal stand for machines. Each such machine needs a record whose
// linkedPeers holds every other such machine, and pairs with different ids are not checked. For
// example, with machine pairs A and B, A's record must list B and B's must list A.
bool MeshSession_c::CheckPairs(const Array<NetUserIdPair_s>& pairs) const {
    for (const NetUserIdPair_s& direct : pairs) {
        if (direct.first != direct.second) continue;
        const i32 at = FindPeerById(direct.first);
        if (at < 0) return false;
        for (const NetUserIdPair_s& other : pairs)
            if (&other != &direct && other.first == other.second && !Contains(m_peers[at].linkedPeers, other.first))
                return false;
    }
    return true;
}

void MeshSession_c::GetConnectedPairs(Array<NetUserIdPair_s>* out) {
    out->Clear();
    for (const MeshPeer_s& p : m_peers) {
        if (!p.connection || !p.connection->IsUsable()) continue;
        const NetUserId_s& machine = p.connection->GetPeerId();
        // A record with no reported users whose id is its own machine adds no pair.
        if (p.localUsers.IsEmpty() && p.id == machine) continue;
        out->PushBack({p.id, machine});
        // Each candidate is kept only if the list with it still passes CheckPairs, so the order of
        // m_peers decides which of two inconsistent pairs stays.
        if (!CheckPairs(*out)) out->PopBack();
    }
    // A single pair means no other member is reachable, so it is reported as no pairs.
    if (out->Size() == 1) out->Clear();
    bool same = out->Size() == m_lastPairs.Size();
    // Only the first ids are compared. Any difference counts, even between different new lists.
    // For example, a change seen on calls 1 to 59 still returns the old list; on call 60 the
    // counter reaches kMeshPairChangeCalls, and the new list is returned and stored.
    for (i32 i = 0; same && i < out->Size(); ++i) same = (*out)[i].first == m_lastPairs[i].first;
    if (same) {
        m_pairChangeCount = 0;
    } else if (++m_pairChangeCount < kMeshPairChangeCalls) {
        *out = m_lastPairs;
    }
    m_lastPairs = *out;
}

}  // namespace orm
