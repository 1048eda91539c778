// The connection manager: handler table, dispatch, the loopback, connection
// lifetime, and big-data transfers through the loopback.
#include <gtest/gtest.h>
#include <zlib.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "engine/net/big_data.h"
#include "engine/net/loopback_platform.h"
#include "engine/net/p2p_connection_manager_impl.h"
#include "engine/net/p2p_message_handlers.h"
#include "engine/net/rudp_connection.h"
#include "lib/store/steam_api.h"
#include "tests/net/net_test_util.h"

namespace {

using orm::NetUserId_s;
using orm::P2PConnectionRef;
using orm::P2PMessageRecvData_s;

struct Seen {
    u32 id;
    std::vector<u8> bytes;
    orm::P2PConnection_c* connection;
};

// Records the messages of the ids it registers for.
struct Recorder {
    std::vector<Seen> seen;
    std::vector<u32> unregisterOnCall;
    void Register(u32 id) {
        orm::RegisterP2PMessageHandler(id, new orm::CallbackClassP1<Recorder, const P2PMessageRecvData_s*>(this, &Recorder::On));
    }
    void On(const P2PMessageRecvData_s* d) {
        const orm::P2PMessageHeader_s& h = d->GetHeader();
        u32 size = h.GetLength();
        if (h.id >= 0xB000 && h.id < 0xC000) {  // big messages: header, value, size, data
            std::memcpy(&size, d->message + 12, 4);
            size += 16;
        }
        seen.push_back({h.id, std::vector<u8>(d->message, d->message + size), d->connection});
        for (u32 id : unregisterOnCall) orm::UnregisterP2PMessageHandler(id);
        unregisterOnCall.clear();
    }
};

std::vector<u8> Message(u32 id, u32 length, u8 fill) {
    std::vector<u8> m(length, fill);
    const orm::P2PMessageHeader_s h = orm::P2PMessageHeader_s::Make(id, orm::kP2PKindReliable, length);
    std::memcpy(m.data(), &h, 8);
    return m;
}

class ManagerTest : public ::testing::Test {
protected:
    void TearDown() override {
        for (u32 id : m_ids) orm::UnregisterP2PMessageHandler(id);
    }
    Recorder& Listen(std::initializer_list<u32> ids) {
        for (u32 id : ids) {
            m_recorder.Register(id);
            m_ids.push_back(id);
        }
        return m_recorder;
    }
    void Queue(const P2PConnectionRef& c, const std::vector<u8>& m) {
        m_manager.QueueMessage(c, reinterpret_cast<const orm::P2PMessageHeader_s*>(m.data()));
    }
    void Tick() {
        m_manager.NetworkTick(0.008f);
        m_manager.Update(0.016f);
    }

    NetUserId_s m_self = NetUserId_s::FromText("10.9.8.7");
    orm::P2PConnectionManagerImpl_c m_manager{m_self, false};
    Recorder m_recorder;
    std::vector<u32> m_ids;
};

TEST(P2PHandlers, TheFirstRegistrationWinsAndTheTableGoesWithItsLastHandler) {
    Recorder first, second;
    ASSERT_FALSE(orm::HasP2PMessageHandlerTable());
    first.Register(0xA1);
    second.Register(0xA1);  // ignored (and deleted)
    ASSERT_TRUE(orm::HasP2PMessageHandlerTable());
    EXPECT_TRUE(orm::FindP2PMessageHandler(0xA1)->IsTarget(&first));
    orm::UnregisterP2PMessageHandlerOf(0xA1, &second);  // not its handler: stays
    EXPECT_NE(orm::FindP2PMessageHandler(0xA1), nullptr);
    orm::UnregisterP2PMessageHandler(0xA1);
    EXPECT_FALSE(orm::HasP2PMessageHandlerTable());
    orm::UnregisterP2PMessageHandler(0xA1);  // absent: nothing
    second.Register(0xA1);
    EXPECT_TRUE(orm::FindP2PMessageHandler(0xA1)->IsTarget(&second));
    orm::UnregisterP2PMessageHandler(0xA1);
}

TEST_F(ManagerTest, TwoLoopbackSendsInOneFrameArriveInOrderInOneLaterUpdate) {
    Recorder& r = Listen({0xC1, 0xC2});
    P2PConnectionRef self = m_manager.GetConnection(m_self);
    ASSERT_TRUE(self);
    EXPECT_EQ(self->GetState(), orm::kP2PStateLocal);
    Queue(self, Message(0xC2, 20, 1));
    Queue(self, Message(0xC1, 30, 2));
    m_manager.Update(0.016f);
    EXPECT_TRUE(r.seen.empty());  // not before a network tick
    Tick();
    ASSERT_EQ(r.seen.size(), 2u);
    EXPECT_EQ(r.seen[0].id, 0xC2u);
    EXPECT_EQ(r.seen[1].id, 0xC1u);
    EXPECT_EQ(r.seen[1].bytes, Message(0xC1, 30, 2));
    EXPECT_EQ(r.seen[0].connection, self.Get());
}

TEST_F(ManagerTest, AHandlerUnregisteringDuringDispatchLeavesTheRestDispatched) {
    Recorder& r = Listen({0xD1, 0xD2, 0xD3});
    r.unregisterOnCall = {0xD1, 0xD3};  // itself and a later id
    P2PConnectionRef self = m_manager.GetConnection(m_self);
    Queue(self, Message(0xD1, 8, 0));
    Queue(self, Message(0xD2, 8, 0));
    Queue(self, Message(0xD3, 8, 0));
    Queue(self, Message(0xD2, 8, 0));
    Queue(self, Message(0xEE, 8, 0));  // no handler: dropped
    Tick();
    std::vector<u32> ids;
    for (auto& s : r.seen) ids.push_back(s.id);
    EXPECT_EQ(ids, (std::vector<u32>{0xD1, 0xD2, 0xD2}));
}

TEST_F(ManagerTest, AConnectionNobodyHoldsGoesAtTheNextUpdate) {
    P2PConnectionRef self = m_manager.GetConnection(m_self);
    orm::P2PConnection_c* first = self.Get();
    EXPECT_EQ(first->GetRefCount(), 3);  // platform, manager, caller
    EXPECT_EQ(m_manager.GetConnection(m_self).Get(), first);
    m_manager.Update(0.016f);
    EXPECT_EQ(m_manager.GetConnectionCount(), 1);
    self.Reset();
    orm::P2PConnectionRef watcher;  // a holder that keeps the object but is not counted yet
    m_manager.Update(0.016f);
    EXPECT_EQ(m_manager.GetConnectionCount(), 0);
    P2PConnectionRef again = m_manager.GetConnection(m_self);
    EXPECT_EQ(m_manager.GetConnectionCount(), 1);
    EXPECT_EQ(again->GetState(), orm::kP2PStateLocal);
}

TEST_F(ManagerTest, BigDataThroughTheLoopbackArrivesWholeAndSeparately) {
    Recorder& r = Listen({0xB001});
    P2PConnectionRef self = m_manager.GetConnection(m_self);
    std::vector<u8> a(100000), b(5000);
    for (size_t i = 0; i < a.size(); ++i) a[i] = static_cast<u8>((i * i) >> 7);
    for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<u8>(i * 13);
    m_manager.SendBigData(self, 0xB001, 1, a.data(), static_cast<u32>(a.size()), true);
    m_manager.SendBigData(self, 0xB001, 2, b.data(), static_cast<u32>(b.size()), false);
    m_manager.SendBigData(self, 0xB001, 1, b.data(), static_cast<u32>(b.size()), true);  // same id and value: dropped
    for (int i = 0; i < 4 && r.seen.size() < 2; ++i) Tick();
    ASSERT_EQ(r.seen.size(), 2u);
    for (const Seen& s : r.seen) {
        const orm::P2PMessageHeader_s* h = reinterpret_cast<const orm::P2PMessageHeader_s*>(s.bytes.data());
        EXPECT_EQ(h->GetLength(), 16u);
        u32 value, size;
        std::memcpy(&value, s.bytes.data() + 8, 4);
        std::memcpy(&size, s.bytes.data() + 12, 4);
        const std::vector<u8>& expected = value == 1 ? a : b;
        ASSERT_EQ(size, expected.size());
        EXPECT_EQ(std::memcmp(s.bytes.data() + 16, expected.data(), size), 0);
    }
    Tick();
    EXPECT_EQ(r.seen.size(), 2u);
}

// A chunk message of the loopback's big-data manager.
std::vector<u8> Chunk(u32 id, u32 value, u32 total, u32 inflated, const std::vector<u8>& data, u32 length = 0) {
    const u32 chunkId = orm::BigDataChunkId("ormloopback");
    std::vector<u8> m(24 + data.size());
    const u32 fields[4] = {id, value, total, inflated};
    std::memcpy(m.data() + 8, fields, 16);
    if (!data.empty()) std::memcpy(m.data() + 24, data.data(), data.size());
    const orm::P2PMessageHeader_s h = orm::P2PMessageHeader_s::Make(chunkId, orm::kP2PKindReliable, length ? length : static_cast<u32>(m.size()));
    std::memcpy(m.data(), &h, 8);
    if (length) m.resize(length);
    return m;
}

TEST_F(ManagerTest, ForgedChunksAreDroppedBeforeAnythingLargeIsAllocated) {
    Recorder& r = Listen({0xB002});
    P2PConnectionRef self = m_manager.GetConnection(m_self);
    orm::OrmBigNetDataManager_c* big = m_manager.GetLoopbackPlatform()->GetBigData();
    std::vector<u8> garbage(300, 0x5A);
    std::vector<u8> good(2000, 7);
    uLongf packedSize = compressBound(2000);
    std::vector<u8> packed(packedSize);
    ASSERT_EQ(compress2(packed.data(), &packedSize, good.data(), 2000, 9), Z_OK);
    packed.resize(packedSize);
    Queue(self, Chunk(0xB002, 1, 3u << 30, 100, garbage));        // a 3 GiB total
    Queue(self, Chunk(0xB002, 2, 300, 3u << 30, garbage));        // a 3 GiB inflated size
    Queue(self, Chunk(0xB002, 3, 300, 0, garbage, 20));           // 20 bytes: no chunk header
    Queue(self, Chunk(0xB002, 4, 300, 1000, garbage));            // not zlib data
    Queue(self, Chunk(0xB002, 5, 10, 0, garbage));                // data past the total
    Queue(self, Chunk(0xB002, 6, 300, 10, garbage));              // more than zlib makes of 10 bytes
    Queue(self, Chunk(0xB002, 7, static_cast<u32>(packed.size()), 3000, packed));  // inflates to 2,000, not 3,000
    Tick();
    Tick();
    Tick();
    EXPECT_TRUE(r.seen.empty());
    EXPECT_LE(orm::OrmBigNetDataManager_c::GetLargestIncomingAllocation(), orm::kBigDataMaxSize + 16ull);
    EXPECT_EQ(big->GetIncomingCount(), 0);  // none was opened
    EXPECT_EQ(big->GetDroppedChunks(), 5u);  // 4 and 7 are dropped whole, when they fail to inflate

    // At most four open transfers a connection.
    for (u32 v = 100; v < 110; ++v) Queue(self, Chunk(0xB002, v, 50, 0, std::vector<u8>(10, 1)));
    Tick();
    EXPECT_EQ(big->GetIncomingCount(), 4);

    // A good transfer still arrives; a closed connection drops its partial ones.
    Queue(self, Chunk(0xB002, 8, static_cast<u32>(packed.size()), 2000, packed));
    Tick();
    Tick();
    EXPECT_TRUE(r.seen.empty());  // a fifth open transfer was refused
    self->SetState(orm::kP2PStateFailed);  // as a transport gives up on a peer
    self.Reset();
    Tick();  // the connection goes: its partial transfers are dropped
    Tick();
    EXPECT_EQ(big->GetIncomingCount(), 0);
    self = m_manager.GetConnection(m_self);
    Queue(self, Chunk(0xB002, 8, static_cast<u32>(packed.size()), 2000, packed));
    Tick();
    Tick();
    ASSERT_EQ(r.seen.size(), 1u);
    EXPECT_EQ(r.seen[0].bytes.size(), 2016u);
    EXPECT_EQ(std::memcmp(r.seen[0].bytes.data() + 16, good.data(), 2000), 0);
}

// A handler is given the bytes a message holds beside the length its header
// claims: a chunk claiming more than it holds is dropped, not read past.
TEST_F(ManagerTest, AChunkClaimingMoreThanItHoldsIsDropped) {
    P2PConnectionRef self = m_manager.GetConnection(m_self);
    orm::OrmBigNetDataManager_c* big = m_manager.GetLoopbackPlatform()->GetBigData();
    std::vector<u8> m = Chunk(0xB004, 1, 4000, 0, std::vector<u8>(40, 9));
    const orm::P2PMessageHeader_s h = orm::P2PMessageHeader_s::Make(big->GetChunkId(), orm::kP2PKindReliable, 4000);
    std::memcpy(m.data(), &h, 8);  // 4,000 claimed, 64 held
    const orm::P2PMessageRecvData_s record{&m_manager, self.Get(), m.data(), static_cast<u32>(m.size())};
    const orm::P2PMessageRecvData_s* pointer = &record;
    orm::FindP2PMessageHandler(big->GetChunkId())->Invoke(&pointer);
    EXPECT_EQ(big->GetIncomingCount(), 0);
    EXPECT_EQ(big->GetDroppedChunks(), 1u);
}

// What one connection's transfers hold (compressed totals, the inflated sizes
// to come, delivered messages not yet dispatched) stays within its budget: a
// transfer that would go past it is refused and the rest of its chunks are
// skipped, so that none of them opens it half way.
TEST_F(ManagerTest, AConnectionsTransfersStayWithinItsByteBudget) {
    Recorder& r = Listen({0xB003});
    P2PConnectionRef self = m_manager.GetConnection(m_self);
    orm::OrmBigNetDataManager_c* big = m_manager.GetLoopbackPlatform()->GetBigData();
    const u32 largest = orm::kBigDataMaxSize;
    const std::vector<u8> piece(1000, 3);
    Queue(self, Chunk(0xB003, 1, largest, largest, piece));  // 32 MiB of the 48 held
    Queue(self, Chunk(0xB003, 2, largest / 2, largest / 2, piece));  // 16 MiB more: refused
    Queue(self, Chunk(0xB003, 2, largest / 2, largest / 2, piece));  // its next chunk is skipped
    Queue(self, Chunk(0xB003, 3, 3000, 0, piece));  // small: fits
    Tick();
    Tick();
    EXPECT_EQ(big->GetIncomingCount(), 2);
    EXPECT_EQ(big->GetHeldBytes(self.Get()), 2ull * largest + 32 + 3016);
    EXPECT_LE(big->GetHeldBytes(self.Get()), orm::kBigDataMaxPeerBytes);
    EXPECT_EQ(big->GetDroppedChunks(), 2u);

    // Transfer 3 completes; until the dispatch has let go of it, it counts.
    Queue(self, Chunk(0xB003, 3, 3000, 0, piece));
    Queue(self, Chunk(0xB003, 3, 3000, 0, piece));
    Tick();  // the chunks arrive: the transfer is complete
    m_manager.NetworkTick(0.008f);  // and handed on
    EXPECT_EQ(big->GetIncomingCount(), 1);
    EXPECT_EQ(big->GetHeldBytes(self.Get()), 2ull * largest + 32 + 3016);
    m_manager.Update(0.016f);  // dispatched
    ASSERT_EQ(r.seen.size(), 1u);
    EXPECT_EQ(r.seen[0].bytes.size(), 3016u);
    EXPECT_EQ(big->GetHeldBytes(self.Get()), 2ull * largest + 32);
}

// The store's platform exists while the store's networking does; messages for
// a connection that is not usable yet are dropped when the thread takes them.
TEST(P2PManagerStore, MessagesForAConnectingPeerAreDropped) {
    nettest::TempFolder folder;
    nettest::ScopedEnv dir("VARROW_STORE_DIR", (folder / "store").c_str());
    nettest::ScopedEnv user("VARROW_STORE_USER", "ann");
    ASSERT_TRUE(SteamAPI_Init());
    {
        orm::P2PConnectionManagerImpl_c manager(NetUserId_s::FromStoreId(k_ulStoreUserIdBase + 1), false);
        ASSERT_NE(manager.GetSteamPlatform(), nullptr);
        EXPECT_NE(manager.GetUdpPlatform(), nullptr);
        P2PConnectionRef peer = manager.GetConnection(NetUserId_s::FromStoreId(k_ulStoreUserIdBase + 7));
        ASSERT_TRUE(peer);
        EXPECT_EQ(peer->GetState(), orm::kP2PStateConnecting);
        const std::vector<u8> m = Message(0x42, 16, 3);
        manager.QueueMessage(peer, reinterpret_cast<const orm::P2PMessageHeader_s*>(m.data()));
        manager.NetworkTick(0.008f);
        EXPECT_EQ(static_cast<orm::OrmRudpConnection_c*>(peer.Get())->GetSendQueueSize(), 0);
    }
    SteamAPI_Shutdown();
}

// Connections made and dropped on the main thread while the network thread
// runs and messages travel: the last reference of a connection may go on
// either thread (run under ThreadSanitizer too).
TEST(P2PManagerThreads, ConnectionChurnWithTheNetworkThreadRunning) {
    nettest::TempFolder folder;
    nettest::ScopedEnv dir("VARROW_STORE_DIR", (folder / "store").c_str());
    nettest::ScopedEnv user("VARROW_STORE_USER", "churn");
    ASSERT_TRUE(SteamAPI_Init());
    Recorder r;
    r.Register(0xF1);
    const NetUserId_s self = NetUserId_s::FromStoreId(k_ulStoreUserIdBase + 1);
    {
        orm::P2PConnectionManager_c* manager = orm::CreateP2PConnectionManager(self);
        const std::vector<u8> m = Message(0xF1, 64, 9);
        for (int round = 0; round < 150; ++round) {
            P2PConnectionRef local = manager->GetConnection(self);
            P2PConnectionRef peer = manager->GetConnection(NetUserId_s::FromStoreId(k_ulStoreUserIdBase + 2 + round % 5));
            manager->QueueMessage(local, reinterpret_cast<const orm::P2PMessageHeader_s*>(m.data()));
            if (peer) manager->QueueMessage(peer, reinterpret_cast<const orm::P2PMessageHeader_s*>(m.data()));
            SteamAPI_RunCallbacks();
            manager->Update(0.001f);
            std::this_thread::sleep_for(std::chrono::microseconds(round % 7 == 0 ? 9000 : 300));
        }
        for (int i = 0; i < 10 && r.seen.size() < 100; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            manager->Update(0.01f);
        }
        delete manager;
    }
    orm::UnregisterP2PMessageHandler(0xF1);
    SteamAPI_Shutdown();
    EXPECT_GE(r.seen.size(), 100u);  // loopback messages went through meanwhile
}

}  // namespace
