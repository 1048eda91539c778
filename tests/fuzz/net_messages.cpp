// Messages of the peer-to-peer layer's users, as the connection manager hands
// them to their handlers: the multiplayer machine's connection and lockstep
// messages (player lists, game and client states, inputs, reload requests,
// host activity, map data), the mesh session's link and local-users messages
// and big-data chunks. The machine is the host or a client (the first byte),
// in game with three players on two machines. The rest of the input is a list
// of messages, each: the handler (a byte), the sender and the length's form
// (a byte), the length the header claims (16 bits), the bytes that follow the
// header (a 16-bit count, then the bytes). The machine runs a frame after
// each message; completed big-data transfers are collected and dispatched.
#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/net/big_data.h"
#include "engine/net/mp_game_sm.h"
#include "engine/net/p2p_connection_manager.h"
#include "engine/net/p2p_message_handlers.h"
#include "tests/fuzz/fuzz_harness.h"

namespace {

using orm::NetUserId_s;

// A connection manager that drops what is queued.
class SinkManager final : public orm::P2PConnectionManager_c {
public:
    orm::P2PConnectionRef GetConnection(const NetUserId_s&) override { return nullptr; }
    void QueueMessage(orm::P2PConnectionRef, const orm::P2PMessageHeader_s*) override {}
    void SendBigData(orm::P2PConnectionRef, u32, u32, const void*, u32, bool) override {}
    orm::SignalingSystem_c* GetSignallingSystem(const NetUserId_s&) override { return nullptr; }
    void Update(float) override {}
    const NetUserId_s& GetLocalId() const override { return id; }
    NetUserId_s id = NetUserId_s::FromStoreId(0x0110000100000001ull);
};

class Machine final : public orm::MPGameSM_s {
public:
    explicit Machine(bool host) : m_host(host) {}
    void RequestGameStateSerialise() override {}
    void RequestClientStateSerialise(i32, const NetUserId_s&) override {}
    void RequestClientStateDeserialise(i32, bool) override {}
    void RequestGameStateDeserialise(bool, i32, u32, u32) override {}
    NetUserId_s owner;
    SinkManager manager;

protected:
    bool IsFromHost(const orm::P2PMessageRecvData_s* data) const override {
        return data && data->connection && data->connection->GetPeerId() == owner;
    }
    bool IsHost() const override { return m_host; }
    orm::P2PConnectionManager_c* GetManager() const override { return const_cast<SinkManager*>(&manager); }

private:
    bool m_host;
};

orm::P2PConnectionRef Link(u64 peer, i32 state) {
    orm::P2PConnectionRef c(new orm::P2PConnection_c(NetUserId_s::FromStoreId(peer)));
    c->SetState(state);
    return c;
}

constexpr u64 kAnn = 0x0110000100000001ull, kBob = 0x0110000100000002ull, kGuest = 0x0110000100000003ull,
              kStranger = 0x0110000100000009ull;

}  // namespace

FUZZ_HARNESS {
    if (size < 1) return 0;
    Machine sm((data[0] & 1) != 0);
    orm::OrmBigNetDataManager_c bigData(nullptr, "fuzz");
    const u32 ids[] = {orm::kMPIdPlayerList,    orm::kMPIdPlayerListWithStates, orm::kMPIdGameState,
                       orm::kMPIdClientState,   orm::kMPIdInput,                orm::kMPIdGuestInput,
                       orm::kMPIdReloadRequest, orm::kMPIdHostActivity,         orm::kMPIdMapData,
                       orm::kP2PIdMeshLink,     orm::kP2PIdMeshLocalUsers,      bigData.GetChunkId()};
    const orm::P2PConnectionRef links[] = {Link(kAnn, orm::kP2PStateLocal), Link(kBob, orm::kP2PStateConnected),
                                           Link(kStranger, orm::kP2PStateConnected)};
    sm.owner = NetUserId_s::FromStoreId((data[0] & 1) ? kAnn : kBob);
    const struct {
        u64 id;
        int link;
        i32 slot;
    } players[] = {{kAnn, 0, 0}, {kBob, 1, 1}, {kGuest, 1, 2}};
    for (const auto& p : players) {
        orm::MPGamePeer_s& peer = sm.GetPeers().EmplaceBack();
        peer.id = NetUserId_s::FromStoreId(p.id);
        peer.connection = links[p.link];
        peer.slot = p.slot;
    }
    sm.SetInGame(true);

    std::vector<u8> message;
    size_t at = 1;
    for (int count = 0; at + 6 <= size && count < 64; ++count) {
        const u32 id = ids[data[at] % (sizeof(ids) / sizeof(ids[0]))];
        const u8 form = data[at + 1];
        const u32 claimed = u32(data[at + 2]) | u32(data[at + 3]) << 8;
        const size_t n = std::min<size_t>(size_t(data[at + 4]) | size_t(data[at + 5]) << 8, size - at - 6);
        message.assign(orm::kP2PHeaderSize, 0);
        message.insert(message.end(), data + at + 6, data + at + 6 + n);
        at += 6 + n;
        // Mostly a length that agrees with the bytes; otherwise the claimed one.
        const u32 length = (form & 0x80) ? claimed : u32(std::min<size_t>(message.size(), orm::kP2PMaxMessageSize));
        const orm::P2PMessageHeader_s h = orm::P2PMessageHeader_s::Make(id, orm::kP2PKindReliable, length);
        std::memcpy(message.data(), &h, sizeof(h));

        if (orm::Callback_c* handler = orm::FindP2PMessageHandler(id)) {
            const orm::P2PMessageRecvData_s record{&sm.manager, links[(form & 0x7F) % 3].Get(), message.data(),
                                                   static_cast<u32>(message.size())};
            const orm::P2PMessageRecvData_s* pointer = &record;
            handler->Invoke(&pointer);
        }
        orm::Array<orm::P2PMessagePair_s> completed;
        bigData.CollectCompleted(completed);
        // A completed transfer goes to the handler of its id, as the manager
        // dispatches it (map data comes this way).
        for (const orm::P2PMessagePair_s& pair : completed) {
            fuzz::Touch(pair.buffer->GetBytes(), pair.buffer->GetSize());
            if (orm::Callback_c* handler = orm::FindP2PMessageHandler(pair.buffer->GetHeader().id)) {
                const orm::P2PMessageRecvData_s record{&sm.manager, pair.connection.Get(), pair.buffer->GetBytes(),
                                                       pair.buffer->GetSize()};
                const orm::P2PMessageRecvData_s* pointer = &record;
                handler->Invoke(&pointer);
            }
        }
        sm.PreFrameUpdate();
        (void)sm.ShouldSimulateFrame();
        sm.PostFrameUpdate();
    }
    return 0;
}
