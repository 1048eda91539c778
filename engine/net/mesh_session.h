// Which members of the current session reach each other. Every machine keeps a
// peer record per session member and reports to the owner's machine, over the
// owner's connection, the peers it is connected to (link messages) and its
// local users (local-users reports); the owner's machine combines the reports
// into the list of connected pairs. The multiplayer state machine updates it
// before each simulated frame.
//
// Link message (id 0xA4B53E80, 52 bytes): header, the peer's 40-byte id,
// 1 connected / 0 disconnected, 3 zero bytes. Local-users report (id
// 0xE2BC0648, 172 bytes): header, count (0-4), four 40-byte ids (unused ones
// empty). Messages of another size are dropped. A report may name only the
// sender's own id and users that are not another machine's (neither this
// machine's players nor another peer's machine or reported users); a report
// naming any other is dropped whole.
#pragma once
#include "engine/core/array.h"
#include "engine/core/types.h"
#include "engine/net/net_user_id.h"
#include "engine/net/p2p_connection.h"
#include "engine/net/p2p_message.h"

namespace orm {

class LocalPlayer_c;

constexpr u32 kMeshLinkSize = 52;
constexpr u32 kMeshReportSize = 172;
constexpr i32 kMeshMaxReportedUsers = 4;
constexpr i32 kMeshPairChangeCalls = 60;

struct MeshPeer_s {
    u8 isOwner = 0;
    NetUserId_s id;
    P2PConnectionRef connection;
    u8 linkReported = 0;
    Array<NetUserId_s> linkedPeers;
    Array<NetUserId_s> localUsers;
};

struct NetUserIdPair_s {
    NetUserId_s first;
    NetUserId_s second;
};

class MeshSession_c {
public:
    MeshSession_c();
    ~MeshSession_c();
    MeshSession_c(const MeshSession_c&) = delete;
    MeshSession_c& operator=(const MeshSession_c&) = delete;

    void Update();
    // The pairs of members that reach each other; a changed list is reported
    // only after it has differed for 60 consecutive calls.
    void GetConnectedPairs(Array<NetUserIdPair_s>* out);
    NetUserId_s GetOwnerId() const { return m_ownerId; }
    bool IsHost() const { return m_isHost != 0; }
    NetUserId_s GetFirstLocalMember() const;
    // The first peer reached through a connection to the id or reporting it as
    // a local user; -1 when none.
    i32 FindPeer(const NetUserId_s* id) const;
    // The connection for an id: the peer's, else the manager's (made when
    // needed); null without services or manager.
    P2PConnectionRef GetConnectionFor(const NetUserId_s* id);

    const Array<MeshPeer_s>& GetPeers() const { return m_peers; }
    // This machine's players in the session.
    const Array<NetUserId_s>& GetLocalMembers() const { return m_localMembers; }

private:
    void OnLinkMessage(const P2PMessageRecvData_s* data);
    void OnLocalUsersReport(const P2PMessageRecvData_s* data);
    MeshPeer_s& FindOrAddPeer(const NetUserId_s& id);
    i32 FindPeerById(const NetUserId_s& id) const;
    void SendLink(const P2PConnectionRef& owner, const NetUserId_s& id, bool connected);
    void SendLocalUsers(const P2PConnectionRef& owner);
    bool MayReport(const MeshPeer_s& sender, const NetUserId_s& id) const;
    bool CheckPairs(const Array<NetUserIdPair_s>& pairs) const;
    void DropPeers();

    Array<MeshPeer_s> m_peers;
    u8 m_isHost = 0;
    NetUserId_s m_ownerId;
    Array<NetUserId_s> m_localMembers;
    Array<NetUserId_s> m_reportedLocalMembers;
    Array<NetUserIdPair_s> m_lastPairs;
    i32 m_pairChangeCount = 0;
};

}  // namespace orm
