// The mesh session on a fake connection manager: reports to the owner, the
// pair list and its delay, closed links, the owner going, forged reports.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "engine/net/mesh_session.h"
#include "engine/net/net_services.h"
#include "engine/net/orm_local_player.h"
#include "engine/net/p2p_connection_manager.h"
#include "engine/net/p2p_message_handlers.h"

namespace {

using orm::NetUserId_s;

class FakeConnection final : public orm::P2PConnection_c {
public:
    using P2PConnection_c::P2PConnection_c;
};

// One queued message as the fake manager saw it: the peer's name text, the message id and a copy
// of as many bytes as the header's length, kept so a test can check it or replay it through
// Deliver.
struct Sent {
    std::string to;
    u32 id;
    std::vector<u8> bytes;
};

// Stands in for the connection manager: it creates one connection per peer name on first request
// and records queued messages instead of sending them.
class FakeManager final : public orm::P2PConnectionManager_c {
public:
    explicit FakeManager(NetUserId_s self) : m_self(self) {}
    // Each connection holds the single reference taken when Connection created it, so destroying
    // the manager releases every connection it made.
    ~FakeManager() override {
        for (auto& [name, c] : connections) c->Release();
    }
    orm::P2PConnectionRef GetConnection(const NetUserId_s& peer) override { return orm::P2PConnectionRef(Connection(peer)); }
    // Connections are keyed by the id's payload text. The link to the manager's own id starts
    // Local and any other starts Connected, so a test closes a link by changing its state
    // afterwards.
    FakeConnection* Connection(const NetUserId_s& peer) {
        const std::string name = peer.GetPayloadText().CStr();
        // The map's operator[] inserts a null pointer for an unseen name, and that null triggers
        // creation; binding a reference stores the new pointer in place.
        FakeConnection*& c = connections[name];
        if (!c) {
            c = new FakeConnection(peer);
            c->AddRef();
            c->SetState(peer == m_self ? orm::kP2PStateLocal : orm::kP2PStateConnected);
        }
        return c;
    }
    // Copies GetLength bytes from the header's address, so the message body must follow its header
    // in memory.
    void QueueMessage(orm::P2PConnectionRef connection, const orm::P2PMessageHeader_s* m) override {
        const u8* b = reinterpret_cast<const u8*>(m);
        sent.push_back({connection->GetPeerId().GetPayloadText().CStr(), m->id, std::vector<u8>(b, b + m->GetLength())});
    }
    void SendBigData(orm::P2PConnectionRef, u32, u32, const void*, u32, bool) override {}
    orm::SignalingSystem_c* GetSignallingSystem(const NetUserId_s&) override { return nullptr; }
    void Update(float) override {}
    const NetUserId_s& GetLocalId() const override { return m_self; }

    std::map<std::string, FakeConnection*> connections;
    std::vector<Sent> sent;

private:
    NetUserId_s m_self;
};

// Network time and ticks always report failure here. SetManager stores the fake manager in the
// services' protected field, and AppendLocalPlayer is made public for the fixture.
class Services final : public orm::NetServices_c {
public:
    bool GetNetworkDateTime(orm::NetDateTime_s*, i32) override { return false; }
    bool GetNetworkTicks(u64*) override { return false; }
    orm::String_c GetPlatformName() override { return "test"; }
    void SetManager(orm::P2PConnectionManager_c* m) { m_connectionManager = m; }
    using NetServices_c::AppendLocalPlayer;
};

// Builds an id from text; FakeManager and the tests' Sent records identify peers by the same text.
NetUserId_s Id(const char* name) { return NetUserId_s::FromText(name); }

// This machine is `self`; the session's members are given with the owner first.
struct MeshFixture {
    Services services;
    FakeManager* manager;
    orm::OrmLocalPlayer_c* player;
    orm::MeshSession_c mesh;

    // The owner flag goes to members[0] and the Me flag to the entry equal to `self`. For example,
    // self "b" with {"a","b","c"} marks a as owner, b as me and c with neither.
    MeshFixture(const char* self, std::vector<const char*> members) {
        manager = new FakeManager(Id(self));
        services.SetManager(manager);
        player = new orm::OrmLocalPlayer_c(0);
        player->SetNetUserId(Id(self));
        services.AppendLocalPlayer(player);
        services.SetSessionUserId(0);
        for (size_t i = 0; i < members.size(); ++i) {
            orm::SessionMember_s& m = player->GetMembers().EmplaceBack();
            m.id = Id(members[i]);
            m.index = static_cast<i32>(i);
            m.flags = (i == 0 ? orm::kSessionMemberOwner : 0u) |
                      (std::strcmp(members[i], self) == 0 ? orm::kSessionMemberMe : 0u);
        }
    }

    // Delivers a message as arriving on the connection to `from`.
    void Deliver(const char* from, const std::vector<u8>& bytes) {
        // Fetches the connection to `from`, creating it if needed, so replies and state checks use
        // that link. The message id is read from the first four bytes, and the handler gets a
        // pointer to a pointer to the record.
        orm::P2PConnection_c* c = manager->Connection(Id(from));
        const orm::P2PMessageRecvData_s record{manager, c, bytes.data(), static_cast<u32>(bytes.size())};
        const orm::P2PMessageRecvData_s* pointer = &record;
        u32 id;
        std::memcpy(&id, bytes.data(), 4);
        orm::FindP2PMessageHandler(id)->Invoke(&pointer);
    }
    // Replays every recorded message as if it arrived from `from`, then clears the record so later
    // checks see only new sends.
    void DeliverSent(const char* from) {
        for (const Sent& s : manager->sent) Deliver(from, s.bytes);
        manager->sent.clear();
    }
    // Each call asks the session for its pair list afresh. The tests count these calls, because a
    // change in the pairs appears only after kMeshPairChangeCalls of them.
    size_t Pairs() {
        orm::Array<orm::NetUserIdPair_s> pairs;
        mesh.GetConnectedPairs(&pairs);
        return static_cast<size_t>(pairs.Size());
    }
};

// The buffer is always kMeshLinkSize bytes long, but the header's length can differ so that a test
// can forge a wrong size. The peer's 40-byte id sits at offset 8 and the connected flag at byte
// 48.
std::vector<u8> Link(const char* peer, bool connected, u32 length = orm::kMeshLinkSize) {
    std::vector<u8> m(orm::kMeshLinkSize, 0);
    const orm::P2PMessageHeader_s h = orm::P2PMessageHeader_s::Make(orm::kP2PIdMeshLink, orm::kP2PKindReliable, length);
    std::memcpy(m.data(), &h, 8);
    const NetUserId_s id = Id(peer);
    std::memcpy(m.data() + 8, &id, 40);
    m[48] = connected ? 1 : 0;
    return m;
}

// The count goes at offset 8 and the ids at 12 + 40·i. The header length of 172 equals 12 + 4·40,
// room for four ids.
std::vector<u8> Report(std::vector<const char*> users) {
    std::vector<u8> m(orm::kMeshReportSize, 0);
    const orm::P2PMessageHeader_s h = orm::P2PMessageHeader_s::Make(orm::kP2PIdMeshLocalUsers, orm::kP2PKindReliable, 172);
    std::memcpy(m.data(), &h, 8);
    const i32 count = static_cast<i32>(users.size());
    std::memcpy(m.data() + 8, &count, 4);
    for (size_t i = 0; i < users.size(); ++i) {
        const NetUserId_s id = Id(users[i]);
        std::memcpy(m.data() + 12 + 40 * i, &id, 40);
    }
    return m;
}

TEST(MeshSession, OutsideASessionThisMachineIsHostAndNoOneOwns) {
    MeshFixture f("a", {});
    f.mesh.Update();
    EXPECT_TRUE(f.mesh.IsHost());
    EXPECT_EQ(f.mesh.GetOwnerId().type, orm::kNetUserIdNone);
    EXPECT_EQ(f.Pairs(), 0u);
}

TEST(MeshSession, OneMemberYieldsNoPairs) {
    MeshFixture f("a", {"a"});
    f.mesh.Update();
    EXPECT_TRUE(f.mesh.IsHost());
    EXPECT_EQ(f.mesh.GetFirstLocalMember(), Id("a"));
    // One message is this machine's link report and the other is its local-users report, both
    // queued on its own connection.
    ASSERT_EQ(f.manager->sent.size(), 2u);  // its own link and local users, to itself
    f.DeliverSent("a");
    // Even well past the change delay, a single member never forms a pair.
    for (int i = 0; i < 100; ++i) EXPECT_EQ(f.Pairs(), 0u);
}

TEST(MeshSession, TheOwnerReportsTheFullPairListAfterSixtyCalls) {
    MeshFixture f("a", {"a", "b", "c"});
    f.mesh.Update();
    EXPECT_TRUE(f.mesh.IsHost());
    EXPECT_EQ(f.mesh.GetOwnerId(), Id("a"));
    for (const Sent& s : f.manager->sent) EXPECT_EQ(s.to, "a");  // the owner's own connection
    f.DeliverSent("a");
    // B and C report their links and users as their machines would.
    for (const char* m : {"b", "c"}) {
        for (const char* peer : {"a", "b", "c"}) f.Deliver(m, Link(peer, true));
        f.Deliver(m, Report({m}));
    }
    // Calls 1 to kMeshPairChangeCalls − 1 still show the old list; the next call is the first to
    // show the three pairs a–b, a–c and b–c.
    for (int call = 1; call < orm::kMeshPairChangeCalls; ++call) ASSERT_EQ(f.Pairs(), 0u) << call;
    EXPECT_EQ(f.Pairs(), 3u);
    EXPECT_EQ(f.Pairs(), 3u);
    // A member that has not reported all its links keeps the others from seeing it.
    f.Deliver("c", Link("b", false));
    // C's closed link to B only takes effect after the same delay, when the count falls from 3 to
    // 2.
    for (int call = 1; call < orm::kMeshPairChangeCalls; ++call) ASSERT_EQ(f.Pairs(), 3u) << call;
    EXPECT_EQ(f.Pairs(), 2u);
}

TEST(MeshSession, AClosedLinkIsReportedToTheOwnerAndAClosedOwnerDropsEveryone) {
    MeshFixture f("b", {"a", "b", "c"});
    f.mesh.Update();
    EXPECT_FALSE(f.mesh.IsHost());
    std::vector<std::pair<u32, std::string>> toOwner;
    for (const Sent& s : f.manager->sent) {
        EXPECT_EQ(s.to, "a");
        // The peer's name text starts four bytes into the id at offset 8, hence byte 12.
        toOwner.emplace_back(s.id, s.id == orm::kP2PIdMeshLink ? std::string(reinterpret_cast<const char*>(s.bytes.data() + 12)) : "");
    }
    EXPECT_EQ(toOwner, (std::vector<std::pair<u32, std::string>>{{orm::kP2PIdMeshLink, "a"},
                                                                  {orm::kP2PIdMeshLocalUsers, ""},
                                                                  {orm::kP2PIdMeshLink, "b"},
                                                                  {orm::kP2PIdMeshLink, "c"}}));
    f.manager->sent.clear();
    // After a non-owner link closes, one update sends a single disconnected link report to the
    // owner and drops that peer. Closing the owner's link then empties the peer list.
    f.manager->Connection(Id("c"))->SetState(orm::kP2PStateClosed);
    f.mesh.Update();
    ASSERT_EQ(f.manager->sent.size(), 1u);
    EXPECT_EQ(f.manager->sent[0].bytes, Link("c", false));
    EXPECT_EQ(f.mesh.GetPeers().Size(), 2);
    f.manager->Connection(Id("a"))->SetState(orm::kP2PStateClosed);
    f.mesh.Update();
    EXPECT_EQ(f.mesh.GetPeers().Size(), 0);
}

TEST(MeshSession, AReportClaimingAnotherMachinesPlayerChangesNothing) {
    MeshFixture f("a", {"a", "b", "c"});
    f.mesh.Update();
    f.DeliverSent("a");
    f.Deliver("b", Report({"b"}));
    // Returns -1 when no peer has the name, which keeps "absent" apart from "zero users".
    auto usersOf = [&](const char* name) {
        for (const orm::MeshPeer_s& p : f.mesh.GetPeers())
            if (p.id == Id(name)) return p.localUsers.Size();
        return -1;
    };
    EXPECT_EQ(usersOf("b"), 1);
    // The whole report is refused, including C's own entry, so C's user count stays 0.
    f.Deliver("c", Report({"c", "b"}));  // B's machine
    f.Deliver("c", Report({"a"}));       // this machine's player
    EXPECT_EQ(usersOf("c"), 0);
    // A report of C's own user and a user no other machine holds is accepted in full.
    f.Deliver("c", Report({"c", "c2"}));  // its own and a user no one else has
    EXPECT_EQ(usersOf("c"), 2);
    // Wrong sizes are dropped.
    std::vector<u8> shortLink = Link("c", false, 40);
    f.Deliver("b", shortLink);
    // Still holds zero users; only the size of 200, in both the buffer and the header, is wrong.
    std::vector<u8> longReport = Report({});
    longReport.resize(200);
    reinterpret_cast<orm::P2PMessageHeader_s*>(longReport.data())->Set(orm::kP2PIdMeshLocalUsers, orm::kP2PKindReliable, 200);
    f.Deliver("b", longReport);
    // B keeps the single user it reported before both wrong-sized messages arrived.
    EXPECT_EQ(usersOf("b"), 1);
}

}  // namespace
