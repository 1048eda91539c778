// The multiplayer state machine's pieces that stand alone: the input delay,
// player lists as they arrive, the packed input, and the handlers' checks of
// who may send what.
#include <gtest/gtest.h>

#include <cstring>
#include <tuple>
#include <string>
#include <vector>

#include "engine/input/action_state.h"
#include "engine/net/mp_game_sm.h"
#include "engine/net/p2p_connection_manager.h"
#include "engine/net/p2p_message_handlers.h"
#include "tests/common/captured_output.h"

namespace {

using orm::MPGameSM_s;
using orm::NetUserId_s;

TEST(MPGameSM, InputDelayFollowsTheRoundTripWithinItsBounds) {
    struct Case {
        float rtt;
        int step;
        unsigned delay;
    };
    for (const Case& c : std::vector<Case>{{100.0f, 1, 9},    // ceil(7.5) + 1
                                           {0.0f, 1, 4},      // no remote player
                                           {40.0f, 1, 4},     // ceil(3) + 1, raised to 4
                                           {1000.0f, 1, 20},  // lowered to 20
                                           {0.0f, 2, 2},      // 30 frames a second: 2..10
                                           {100.0f, 2, 5},
                                           {1000.0f, 2, 10}})
        EXPECT_EQ(MPGameSM_s::ComputeInputDelay(c.rtt, c.step), c.delay) << c.rtt << " ms, step " << c.step;
}

// A player list laid out as the host sends it.
std::vector<u8> List(u32 count, std::vector<u16> slots, bool withStates = false,
                          std::vector<u16> lengths = {}) {
    std::vector<u8> m(withStates ? orm::kMPPlayerListWithStatesSize : orm::kMPPlayerListSize, 0);
    const orm::P2PMessageHeader_s h = orm::P2PMessageHeader_s::Make(
        withStates ? orm::kMPIdPlayerListWithStates : orm::kMPIdPlayerList, orm::kP2PKindReliable,
        static_cast<u32>(m.size()));
    std::memcpy(m.data(), &h, sizeof(h));
    m[8] = 0;
    m[12] = 100;  // start frame
    std::memcpy(m.data() + 16, &count, 4);
    for (int i = 0; i < 4; ++i) {
        const u64 player = 0x0110000100000001ull + static_cast<u64>(i);
        std::memcpy(m.data() + 24 + 8 * i, &player, 8);
        std::memcpy(m.data() + 56 + 8 * i, &player, 8);
        const u16 slot = i < static_cast<int>(slots.size()) ? slots[static_cast<size_t>(i)] : 0xFFFF;
        std::memcpy(m.data() + 88 + 2 * i, &slot, 2);
        if (withStates && i < static_cast<int>(lengths.size())) std::memcpy(m.data() + 96 + 2 * i, &lengths[i], 2);
    }
    return m;
}

bool Parses(const std::vector<u8>& m, u32 id, orm::MPPlayerList_s* out = nullptr) {
    orm::MPPlayerList_s list;
    const bool ok = MPGameSM_s::ParsePlayerList(m.data(), static_cast<u32>(m.size()), id, &list);
    if (out) *out = list;
    return ok;
}

TEST(MPGameSM, PlayerListsAreTakenOnlyWhenWellFormed) {
    orm::MPPlayerList_s list;
    ASSERT_TRUE(Parses(List(3, {2, 0, 1}), orm::kMPIdPlayerList, &list));
    EXPECT_EQ(list.count, 3);
    EXPECT_EQ(list.startFrame, 100u);
    EXPECT_EQ(list.slots[0], 2);
    EXPECT_EQ(list.players[2], 0x0110000100000003ull);
    EXPECT_EQ(list.states, nullptr);
    ASSERT_TRUE(Parses(List(2, {0, 1}, true, {128, 5}), orm::kMPIdPlayerListWithStates, &list));
    EXPECT_EQ(list.stateLengths[0], 128);
    EXPECT_NE(list.states, nullptr);
    EXPECT_TRUE(Parses(List(0, {}), orm::kMPIdPlayerList));  // the list that sends a machine away

    struct Forged {
        const char* what;
        std::vector<u8> message;
        u32 id;
    };
    std::vector<u8> twice = List(2, {0, 1});
    std::memcpy(twice.data() + 32, twice.data() + 24, 8);
    std::vector<u8> shortList = List(1, {0});
    shortList.pop_back();
    std::vector<u8> longList = List(1, {0});
    longList.push_back(0);
    const std::vector<Forged> forged = {
        {"five players", List(5, {0, 1, 2, 3}), orm::kMPIdPlayerList},
        {"slot 7", List(2, {0, 7}), orm::kMPIdPlayerList},
        {"slot 0xFFFF for a listed player", List(2, {0, 0xFFFF}), orm::kMPIdPlayerList},
        {"one slot twice", List(2, {1, 1}), orm::kMPIdPlayerList},
        {"one player twice", twice, orm::kMPIdPlayerList},
        {"a 200-byte client state", List(2, {0, 1}, true, {12, 200}), orm::kMPIdPlayerListWithStates},
        {"95 bytes", shortList, orm::kMPIdPlayerList},
        {"97 bytes", longList, orm::kMPIdPlayerList},
        {"the short form under the long form's id", List(1, {0}), orm::kMPIdPlayerListWithStates},
        {"another id", List(1, {0}), orm::kMPIdReloadRequest},
    };
    for (const Forged& f : forged) EXPECT_FALSE(Parses(f.message, f.id)) << f.what;
}

TEST(MPGameSM, PackedInputHolds162BitsAndComesBackWhole) {
    orm::InputActionState_c sent, received;
    sent.digital.Insert(16, 0x8);     // pressed
    sent.digital.Insert(84, 0x101);   // down
    sent.digital.Insert(43, 0x210);   // released
    sent.digital.Insert(15, 0x101);   // not in the table: not sent
    orm::AnalogActionState_s trigger{};
    trigger.value = 1.0f;
    sent.analog.Insert(37, trigger);
    sent.mouseEnabled = 1;
    u32 words[orm::kMPInputWords] = {};
    MPGameSM_s::PackInput(sent, words);
    EXPECT_EQ(words[0] & 7u, 1u);               // action 16 first: pressed
    EXPECT_EQ((words[5] >> 1) & 1u, 1u);        // bit 161: the control-method flag
    EXPECT_EQ(words[5] >> 2, 0u);               // nothing past it
    EXPECT_EQ((words[4] >> 25) & 0xFu, 15u);    // action 37 at bit 153, full scale

    // The blocks hold every action; the receiving slot still holds this
    // machine's own keys (action 15 and the stick half 35 held here), which
    // the unpacked input replaces as a whole.
    for (i32 id : {16, 84, 43}) received.digital.Insert(id, 0u);
    received.digital.Insert(15, 0x10D);  // down, pressed, was down, repeat press
    orm::AnalogActionState_s held{};
    held.value = 1.0f;
    received.analog.Insert(35, held);
    received.analog.Insert(37, orm::AnalogActionState_s{});
    MPGameSM_s::UnpackInput(words, &received);
    EXPECT_TRUE(received.IsPressed(16));
    EXPECT_TRUE(received.IsDown(84));
    EXPECT_TRUE(received.IsReleased(43));
    EXPECT_EQ(received.GetDigitalState(15), 0u);
    EXPECT_EQ(received.GetAnalogState(35).value, 0.0f);
    EXPECT_EQ(received.GetAnalogState(37).value, 1.0f);
    EXPECT_EQ(received.mouseEnabled, 1);
}

// The host's state machine with a fixed owner; the game's side does nothing.
class TestSM final : public MPGameSM_s {
public:
    void RequestGameStateSerialise() override {}
    void RequestClientStateSerialise(i32, const NetUserId_s&) override {}
    void RequestClientStateDeserialise(i32, bool) override {}
    void RequestGameStateDeserialise(bool, i32, u32, u32) override {}
    void NotifyHostActivity(const char* a, const char* b) override {
        first = a;
        second = b;
    }
    std::string first, second;
    NetUserId_s owner;
    u32 ListStart() { return TakeListStartFrame(); }

protected:
    bool IsFromHost(const orm::P2PMessageRecvData_s* data) const override {
        return data && data->connection && data->connection->GetPeerId() == owner;
    }
    bool IsHost() const override { return true; }
};

orm::P2PConnectionRef Connection(u64 peer, i32 state) {
    orm::P2PConnectionRef c(new orm::P2PConnection_c(NetUserId_s::FromStoreId(peer)));
    c->SetState(state);
    return c;
}

struct Message {
    std::vector<u8> bytes;
    Message(u32 id, u32 size) : bytes(size, 0) {
        const orm::P2PMessageHeader_s h = orm::P2PMessageHeader_s::Make(id, orm::kP2PKindReliable, size);
        std::memcpy(bytes.data(), &h, sizeof(h));
    }
    template <typename T>
    void Put(size_t at, T value) {
        std::memcpy(bytes.data() + at, &value, sizeof(T));
    }
    orm::P2PMessageRecvData_s From(const orm::P2PConnectionRef& c) { return {nullptr, c.Get(), bytes.data(), static_cast<u32>(bytes.size())}; }
};

constexpr u64 kAnn = 0x0110000100000001ull, kBob = 0x0110000100000002ull, kGuest = 0x0110000100000003ull;

class MPGameSMHandlers : public ::testing::Test {
protected:
    void SetUp() override {
        sm.owner = NetUserId_s::FromStoreId(kAnn);
        annLink = Connection(kAnn, orm::kP2PStateLocal);
        bobLink = Connection(kBob, orm::kP2PStateConnected);
        AddPeer(kAnn, annLink, 0);
        AddPeer(kBob, bobLink, 1);
        AddPeer(kGuest, bobLink, 2);  // Bob's second local player
    }
    void AddPeer(u64 id, const orm::P2PConnectionRef& c, i32 slot) {
        orm::MPGamePeer_s& p = sm.GetPeers().EmplaceBack();
        p.id = NetUserId_s::FromStoreId(id);
        p.connection = c;
        p.slot = slot;
    }
    static Message Input(u32 frame, u64 guest = 0) {
        Message m(guest ? orm::kMPIdGuestInput : orm::kMPIdInput, guest ? orm::kMPGuestInputSize : orm::kMPInputSize);
        m.Put<u32>(8, frame);
        m.Put<u8>(50, 7);
        if (guest) m.Put<u64>(56, guest);
        return m;
    }
    void Deliver(Message m, const orm::P2PConnectionRef& c, void (MPGameSM_s::*handler)(const orm::P2PMessageRecvData_s*)) {
        const orm::P2PMessageRecvData_s data = m.From(c);
        (sm.*handler)(&data);
    }
    i32 Queued(i32 peer) const { return sm.GetPeers()[peer].inputs.Size(); }

    TestSM sm;
    orm::P2PConnectionRef annLink, bobLink;
};

TEST_F(MPGameSMHandlers, InputsAreTakenOnlyFromThePlayersOwnMachine) {
    Deliver(Input(3), bobLink, &MPGameSM_s::OnInput);
    EXPECT_EQ(Queued(1), 1);
    EXPECT_EQ(sm.GetPeers()[1].advertisedDelay, 7u);
    Deliver(Input(3, kGuest), bobLink, &MPGameSM_s::OnInput);  // Bob's guest through Bob's machine
    EXPECT_EQ(Queued(2), 1);
    Deliver(Input(4, kAnn), bobLink, &MPGameSM_s::OnInput);  // Bob speaking for Ann
    EXPECT_EQ(Queued(0), 0);
    Message wrongSize(orm::kMPIdInput, orm::kMPInputSize + 1);
    wrongSize.Put<u32>(8, 5);
    Deliver(wrongSize, bobLink, &MPGameSM_s::OnInput);
    EXPECT_EQ(Queued(1), 1);
    Deliver(Input(6), Connection(0x0110000100000009ull, orm::kP2PStateConnected), &MPGameSM_s::OnInput);  // no player
    // The host notes each frame's checksum report once.
    EXPECT_EQ(sm.GetPeers()[1].checksums.Size(), 1);
}

TEST_F(MPGameSMHandlers, InputFloodsNeitherReachFarAheadNorOverfillTheQueue) {
    // Frames beyond the queue's reach would fill it and shut out the ones due
    // first, stalling every machine for good.
    for (u32 frame = 256; frame < 2000; ++frame) Deliver(Input(frame), bobLink, &MPGameSM_s::OnInput);
    EXPECT_EQ(Queued(1), 0);
    for (i32 i = 0; i < 2 * orm::kMPMaxQueuedInputs; ++i) Deliver(Input(255), bobLink, &MPGameSM_s::OnInput);
    EXPECT_EQ(Queued(1), orm::kMPMaxQueuedInputs);
}

TEST_F(MPGameSMHandlers, ClientStatesAreTakenOnlyFromThePlayersMachineForTheCurrentState) {
    const u8 state[] = {1, 2, 3};
    sm.SetGameStateData(state, sizeof(state));
    auto clientState = [&](u64 player, u32 hash, u16 length) {
        Message m(orm::kMPIdClientState, orm::kMPClientStateSize);
        m.Put<u64>(8, player);
        m.Put<u32>(16, hash);
        m.Put<u16>(20, length);
        m.Put<u8>(22, 42);
        return m;
    };
    const u32 hash = sm.GetGameState().hash;
    Deliver(clientState(kAnn, hash, 1), bobLink, &MPGameSM_s::OnClientState);  // for another machine's player
    EXPECT_EQ(sm.GetPeers()[0].gameStateHash, 0u);
    Deliver(clientState(kGuest, hash + 1, 1), bobLink, &MPGameSM_s::OnClientState);  // an old state
    EXPECT_EQ(sm.GetPeers()[2].gameStateHash, 0u);
    Deliver(clientState(kGuest, hash, 129), bobLink, &MPGameSM_s::OnClientState);  // too long
    EXPECT_EQ(sm.GetPeers()[2].gameStateHash, 0u);
    Deliver(clientState(kGuest, hash, 1), bobLink, &MPGameSM_s::OnClientState);
    EXPECT_EQ(sm.GetPeers()[2].gameStateHash, hash);
    ASSERT_EQ(sm.GetPeers()[2].clientState.Size(), 1);
    EXPECT_EQ(sm.GetPeers()[2].clientState.data[0], 42);
}

TEST_F(MPGameSMHandlers, HostActivityComesOnlyFromTheOwnerAndIsCutAtItsFields) {
    Message m(orm::kMPIdHostActivity, orm::kMPHostActivitySize);
    std::memset(m.bytes.data() + 8, 'a', 64);
    std::memset(m.bytes.data() + 72, 'b', 128);  // neither text is terminated
    Deliver(m, bobLink, &MPGameSM_s::OnHostActivity);
    EXPECT_EQ(sm.first, "");
    Deliver(m, annLink, &MPGameSM_s::OnHostActivity);
    EXPECT_EQ(sm.first, std::string(63, 'a'));
    EXPECT_EQ(sm.second, std::string(127, 'b'));

    Message reload(orm::kMPIdReloadRequest, orm::kMPReloadRequestSize);
    reload.Put<u32>(8, orm::kMPReloadJoin);
    reload.Put<u32>(12, 0xB);
    Deliver(reload, bobLink, &MPGameSM_s::OnReloadRequest);
    EXPECT_EQ(sm.GetReloadReasons(), 0u);
    Deliver(reload, annLink, &MPGameSM_s::OnReloadRequest);
    EXPECT_EQ(sm.GetReloadReasons(), orm::kMPReloadJoin);
    EXPECT_EQ(sm.GetReloadPlayerMask(), 0xBu);
}

// During a reload the game counts the players of the reload's mask: player i
// is the i-th set bit; past them the peers answer as they stand.
TEST_F(MPGameSMHandlers, DuringAReloadThePlayersAreThoseOfItsMask) {
    EXPECT_EQ(sm.GetPlayerCount(), 3);
    EXPECT_EQ(sm.GetPlayerNumber(1), 1);
    EXPECT_EQ(sm.GetPlayerNumber(3), -1);
    Message reload(orm::kMPIdReloadRequest, orm::kMPReloadRequestSize);
    reload.Put<u32>(8, orm::kMPReloadJoin);
    reload.Put<u32>(12, 0xA);  // 0b1010
    Deliver(reload, annLink, &MPGameSM_s::OnReloadRequest);
    EXPECT_EQ(sm.GetPlayerCount(), 2);
    EXPECT_EQ(sm.GetPlayerNumber(0), 1);
    EXPECT_EQ(sm.GetPlayerNumber(1), 3);
    EXPECT_EQ(sm.GetPlayerNumber(2), 2);  // player 2's slot
    EXPECT_EQ(sm.GetPlayerNumber(-1), -1);
    EXPECT_EQ(sm.GetPlayerStoreId(0), kBob);    // the peer at position 1
    EXPECT_EQ(sm.GetPlayerStoreId(1), 0u);      // position 3: none
    EXPECT_EQ(sm.GetPlayerStoreId(2), kGuest);  // past the mask: peer 2
    sm.GetPeers().EraseAt(2);
    EXPECT_EQ(sm.GetPlayerNumber(2), -1);  // fewer than three players
    sm.ClearReloadReasons();
    EXPECT_EQ(sm.GetPlayerCount(), 2);
    EXPECT_EQ(sm.GetPlayerNumber(1), 1);
}

// Lists the host sends before its own copy of the last one came back start
// past that one's margins, so no machine of the last list has sent input for
// a frame of the next.
TEST_F(MPGameSMHandlers, ListsSentInARowStartAMarginApart) {
    EXPECT_EQ(sm.ListStart(), 80u);  // 40 + (0 + 40) past frame 0
    EXPECT_EQ(sm.ListStart(), 160u);
    EXPECT_EQ(sm.ListStart(), 240u);
}

TEST_F(MPGameSMHandlers, SlotMasksAndTheFirstFreeSlot) {
    EXPECT_EQ(sm.GetPlayerMask(), 0x7u);
    EXPECT_EQ(sm.GetLocalPlayerMask(), 0x1u);
    EXPECT_EQ(sm.GetFirstFreeSlot(), 3);
    EXPECT_FALSE(sm.AreAllPeersLocal());
    AddPeer(0x0110000100000004ull, bobLink, 3);
    EXPECT_EQ(sm.GetFirstFreeSlot(), -1);
}

}  // namespace

namespace {

// A connection manager that keeps what is queued.
class RecordingManager final : public orm::P2PConnectionManager_c {
public:
    struct Sent {
        NetUserId_s to;
        std::vector<u8> bytes;
    };
    orm::P2PConnectionRef GetConnection(const NetUserId_s&) override { return nullptr; }
    void QueueMessage(orm::P2PConnectionRef connection, const orm::P2PMessageHeader_s* message) override {
        const u8* b = reinterpret_cast<const u8*>(message);
        sent.push_back({connection->GetPeerId(), std::vector<u8>(b, b + message->GetLength())});
    }
    void SendBigData(orm::P2PConnectionRef, u32, u32, const void*, u32, bool) override {}
    orm::SignalingSystem_c* GetSignallingSystem(const NetUserId_s&) override { return nullptr; }
    void Update(float) override {}
    const NetUserId_s& GetLocalId() const override { return id; }
    std::vector<Sent> sent;
    NetUserId_s id;
};

// A machine that is not the host, with its own player (Ann) and Bob's.
class ClientSM final : public MPGameSM_s {
public:
    void RequestGameStateSerialise() override {}
    void RequestClientStateSerialise(i32, const NetUserId_s&) override {}
    void RequestClientStateDeserialise(i32, bool) override {}
    void RequestGameStateDeserialise(bool, i32, u32, u32) override {}
    RecordingManager manager;

protected:
    bool IsHost() const override { return false; }
    orm::P2PConnectionManager_c* GetManager() const override { return const_cast<RecordingManager*>(&manager); }
};

TEST(MPGameSMLockstep, AFrameRunsOnlyWithEveryPlayersInputAndALateOneStallsForTheDelay) {
    ClientSM sm;
    const orm::P2PConnectionRef annLink = Connection(kAnn, orm::kP2PStateLocal);
    const orm::P2PConnectionRef bobLink = Connection(kBob, orm::kP2PStateConnected);
    for (auto [id, link, slot] : {std::tuple{kAnn, annLink, 0}, std::tuple{kBob, bobLink, 1}}) {
        orm::MPGamePeer_s& p = sm.GetPeers().EmplaceBack();
        p.id = NetUserId_s::FromStoreId(id);
        p.connection = link;
        p.slot = slot;
    }
    sm.SetInGame(true);
    auto deliver = [&](const std::vector<u8>& bytes, const orm::P2PConnectionRef& from) {
        const orm::P2PMessageRecvData_s data{nullptr, from.Get(), bytes.data(), static_cast<u32>(bytes.size())};
        sm.OnInput(&data);
    };
    auto bobInput = [&](u32 frame) {
        Message m(orm::kMPIdInput, orm::kMPInputSize);
        m.Put<u32>(8, frame);
        m.Put<u8>(50, 6);  // Bob's delay
        deliver(m.bytes, bobLink);
    };
    // One frame of this machine: the gate, the frame, then this machine's
    // input, which comes back to it through the loopback.
    std::vector<u32> simulated;
    auto frame = [&]() {
        sm.PreFrameUpdate();
        if (sm.ShouldSimulateFrame()) simulated.push_back(sm.GetCurrentFrame() - 1);
        sm.manager.sent.clear();
        sm.PostFrameUpdate();
        for (const RecordingManager::Sent& s : sm.manager.sent)
            if (s.to == NetUserId_s::FromStoreId(kAnn)) deliver(s.bytes, annLink);
    };

    frame();
    EXPECT_EQ(sm.GetInputDelay(), 4u);  // no remote round trip yet
    ASSERT_EQ(sm.manager.sent.size(), 2u);  // to itself and to Bob
    const std::vector<u8>& toBob = sm.manager.sent[1].bytes;
    ASSERT_EQ(toBob.size(), orm::kMPInputSize);
    u32 id = 0, inputFrame = 9;
    std::memcpy(&id, toBob.data(), 4);
    std::memcpy(&inputFrame, toBob.data() + 8, 4);
    EXPECT_EQ(id, orm::kMPIdInput);
    EXPECT_EQ(inputFrame, 0u);
    EXPECT_EQ(toBob[50], 4);  // the delay it runs with

    for (int i = 0; i < 20; ++i) frame();  // Bob is silent: nothing runs
    EXPECT_TRUE(simulated.empty());
    EXPECT_EQ(sm.GetCurrentFrame(), 0u);

    // Bob's inputs arrive: the stall runs out (at most Bob's delay of 6), then
    // one frame a call, in order.
    for (u32 f = 0; f < 20; ++f) bobInput(f);
    for (int i = 0; i < 12; ++i) frame();
    ASSERT_FALSE(simulated.empty());
    EXPECT_LE(12 - static_cast<int>(simulated.size()), 6);
    for (size_t i = 0; i < simulated.size(); ++i) EXPECT_EQ(simulated[i], i);
}

}  // namespace

namespace {

TEST(MPGameSMLockstep, TheMessagesReachTheHandlersWhileTheMachineLives) {
    {
        ClientSM sm;
        const orm::P2PConnectionRef bobLink = Connection(kBob, orm::kP2PStateConnected);
        orm::MPGamePeer_s& p = sm.GetPeers().EmplaceBack();
        p.id = NetUserId_s::FromStoreId(kBob);
        p.connection = bobLink;
        p.slot = 1;
        for (u32 id : {orm::kMPIdPlayerList, orm::kMPIdPlayerListWithStates, orm::kMPIdGameState, orm::kMPIdClientState,
                       orm::kMPIdInput, orm::kMPIdGuestInput, orm::kMPIdReloadRequest, orm::kMPIdHostActivity,
                       orm::kMPIdMapData})
            EXPECT_NE(orm::FindP2PMessageHandler(id), nullptr) << std::hex << id;
        Message m(orm::kMPIdInput, orm::kMPInputSize);
        const orm::P2PMessageRecvData_s data{nullptr, bobLink.Get(), m.bytes.data(), static_cast<u32>(m.bytes.size())};
        const orm::P2PMessageRecvData_s* argument = &data;
        orm::FindP2PMessageHandler(orm::kMPIdInput)->Invoke(&argument);
        EXPECT_EQ(sm.GetPeers()[0].inputs.Size(), 1);
    }
    EXPECT_EQ(orm::FindP2PMessageHandler(orm::kMPIdInput), nullptr);
}

}  // namespace

namespace {

// A machine with Ann (the host, elsewhere) and Bob (this machine's player),
// host or not as the case needs.
class SizedSM final : public MPGameSM_s {
public:
    void RequestGameStateSerialise() override {}
    void RequestClientStateSerialise(i32, const NetUserId_s&) override {}
    void RequestClientStateDeserialise(i32, bool) override {}
    void RequestGameStateDeserialise(bool, i32, u32, u32) override {}
    void NotifyHostActivity(const char* a, const char*) override { activity = a; }
    RecordingManager manager;
    bool host = false;
    std::string activity;

protected:
    bool IsHost() const override { return host; }
    bool IsFromHost(const orm::P2PMessageRecvData_s* data) const override {
        return data && data->connection && data->connection->GetPeerId() == NetUserId_s::FromStoreId(kAnn);
    }
    orm::P2PConnectionManager_c* GetManager() const override { return const_cast<RecordingManager*>(&manager); }
};

// Every message id with its length (or a big message's size field) at the
// edges, against the bytes that arrived: only what the bytes hold is read,
// each bad message is dropped with one line, the peers stay, and a good
// message afterwards is taken.
TEST(MPGameSMHandlerSizes, EverySizeFieldIsCheckedAgainstTheBytesReceived) {
    const orm::P2PConnectionRef annLink = Connection(kAnn, orm::kP2PStateConnected);
    const orm::P2PConnectionRef bobLink = Connection(kBob, orm::kP2PStateLocal);
    const std::vector<u32> fields = {0, 1, 0 /* exact */, 1 /* exact + 1 */, 4096, 0x7FFFFFFF, 0x80000010};
    struct Fixed {
        u32 id, size;
        bool host;  // taken only by the host
        const char* drop;
    };
    const Fixed fixed[] = {
        {orm::kMPIdPlayerList, orm::kMPPlayerListSize, false, "malformed player list"},
        {orm::kMPIdPlayerListWithStates, orm::kMPPlayerListWithStatesSize, false, "malformed player list"},
        {orm::kMPIdClientState, orm::kMPClientStateSize, true, "a client state of"},
        {orm::kMPIdInput, orm::kMPInputSize, false, "an input of"},
        {orm::kMPIdGuestInput, orm::kMPGuestInputSize, false, "an input of"},
        {orm::kMPIdReloadRequest, orm::kMPReloadRequestSize, false, "a reload request of"},
        {orm::kMPIdHostActivity, orm::kMPHostActivitySize, false, "a host activity of"},
    };
    auto run = [&](SizedSM& sm, u32 id, std::vector<u8> bytes, u32 length, const orm::P2PConnectionRef& from) {
        const orm::P2PMessageHeader_s h = orm::P2PMessageHeader_s::Make(id, orm::kP2PKindReliable, length);
        std::memcpy(bytes.data(), &h, sizeof(h));
        const orm::P2PMessageRecvData_s data{&sm.manager, from.Get(), bytes.data(), static_cast<u32>(bytes.size())};
        const orm::P2PMessageRecvData_s* argument = &data;
        orm::FindP2PMessageHandler(id)->Invoke(&argument);
    };
    auto lines = [](const std::string& text, const std::string& what) {
        size_t n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
        return n;
    };
    for (const Fixed& f : fixed) {
        SizedSM sm;
        sm.host = f.host;
        for (auto [id, link, slot] : {std::tuple{kAnn, annLink, 0}, std::tuple{kBob, bobLink, 1}}) {
            orm::MPGamePeer_s& p = sm.GetPeers().EmplaceBack();
            p.id = NetUserId_s::FromStoreId(id);
            p.connection = link;
            p.slot = slot;
        }
        const orm::P2PConnectionRef& from = f.id == orm::kMPIdClientState || f.id == orm::kMPIdInput ? bobLink : annLink;
        for (size_t i = 0; i < fields.size(); ++i) {
            const u32 field = i == 2 ? f.size : i == 3 ? f.size + 1 : fields[i];
            const bool whole = (field & 0x1FFF) == f.size;  // what the 13-bit length can say
            capturedoutput::CaptureStderr();
            // The message's own bytes, and a header alone that claims them.
            if (!whole) run(sm, f.id, std::vector<u8>(f.size, 0), field & 0x1FFF, from);
            run(sm, f.id, std::vector<u8>(orm::kP2PHeaderSize, 0), field & 0x1FFF, from);
            const std::string log = capturedoutput::GetCapturedStderr();
            EXPECT_EQ(lines(log, "\n"), whole ? 1u : 2u) << std::hex << f.id << " " << field << "\n" << log;
            EXPECT_EQ(lines(log, f.drop), whole ? 1u : 2u) << std::hex << f.id << " " << field << "\n" << log;
            ASSERT_EQ(sm.GetPeers().Size(), 2) << std::hex << f.id << " " << field;
        }
        EXPECT_EQ(sm.GetPeers()[0].inputs.Size() + sm.GetPeers()[1].inputs.Size(), 0);
        EXPECT_EQ(sm.activity, "");
        EXPECT_EQ(sm.GetReloadReasons(), 0u);
    }

    // The good ones afterwards.
    SizedSM sm;
    for (auto [id, link, slot] : {std::tuple{kAnn, annLink, 0}, std::tuple{kBob, bobLink, 1}}) {
        orm::MPGamePeer_s& p = sm.GetPeers().EmplaceBack();
        p.id = NetUserId_s::FromStoreId(id);
        p.connection = link;
        p.slot = slot;
    }
    std::vector<u8> input(orm::kMPInputSize, 0);
    input[8] = 3;
    run(sm, orm::kMPIdInput, input, orm::kMPInputSize, annLink);
    EXPECT_EQ(sm.GetPeers()[0].inputs.Size(), 1);
    std::vector<u8> activity(orm::kMPHostActivitySize, 0);
    activity[8] = 'a';
    run(sm, orm::kMPIdHostActivity, activity, orm::kMPHostActivitySize, annLink);
    EXPECT_EQ(sm.activity, "a");
    std::vector<u8> reload(orm::kMPReloadRequestSize, 0);
    reload[8] = orm::kMPReloadJoin;
    run(sm, orm::kMPIdReloadRequest, reload, orm::kMPReloadRequestSize, annLink);
    EXPECT_EQ(sm.GetReloadReasons(), orm::kMPReloadJoin);

    // Big messages as delivered: a 16-byte head and 100 bytes of data, or the
    // plain 16-byte message of the same id that claims data it does not hold.
    for (const u32 id : {orm::kMPIdGameState, orm::kMPIdMapData}) {
        for (size_t i = 0; i < fields.size(); ++i) {
            const u32 field = i == 2 ? 100 : i == 3 ? 101 : fields[i];
            for (const u32 held : {116u, 16u}) {
                std::vector<u8> bytes(held, 7);
                std::memcpy(bytes.data() + 8, &held, 4);  // the value
                std::memcpy(bytes.data() + 12, &field, 4);
                capturedoutput::CaptureStderr();
                run(sm, id, bytes, 16, annLink);
                const std::string log = capturedoutput::GetCapturedStderr();
                const bool fits = field <= held - 16;
                if (id == orm::kMPIdGameState) {
                    EXPECT_EQ(lines(log, "\n"), fits ? 0u : 1u) << field << " of " << held << "\n" << log;
                    if (fits) {
                        EXPECT_EQ(sm.GetGameState().Size(), static_cast<i32>(field));
                    }
                } else {  // never the size of a map record
                    EXPECT_EQ(lines(log, "\n"), 1u) << field << " of " << held << "\n" << log;
                    EXPECT_EQ(lines(log, fits ? "map data of" : "map data claiming"), 1u) << log;
                }
            }
        }
        // A message of the id whose length is not a delivered head's.
        capturedoutput::CaptureStderr();
        run(sm, id, std::vector<u8>(152, 0), 152, annLink);
        EXPECT_EQ(lines(capturedoutput::GetCapturedStderr(), "is dropped"), 1u);
    }
    EXPECT_EQ(sm.GetPeers().Size(), 2);
}

}  // namespace
