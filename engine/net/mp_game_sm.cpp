/*
 * Runs the lockstep multiplayer game. Each frame, PreFrameUpdate updates the mesh session. On the
 * host, HostMembershipCheck reconciles players with the connected pairs through reload requests,
 * game-state transfers and a final list carrying client states. FrameGate then advances only when
 * every player has input for the current frame, unpacking each input into an action block.
 * PostFrameUpdate sends local inputs ahead by the input delay. The handlers parse the incoming
 * messages, and host-only ones are accepted only from the owner's connection. Peers are kept
 * sorted by slot, which gives each player's action block.
 */
#include "engine/net/mp_game_sm.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/core/callback.h"
#include "engine/core/little_endian.h"
#include "engine/core/random.h"
#include "engine/core/std_string.h"
#include "engine/file/mount_manager.h"
#include "engine/file/file_system.h"
#include "engine/framework/app_services.h"
#include "engine/input/action_state.h"
#include "engine/input/controller_manager.h"
#include "engine/net/net_services.h"
#include "engine/net/p2p_connection_manager.h"
#include "engine/net/p2p_message_handlers.h"
#include "engine/net/session_player_id.h"

namespace orm {
namespace {

// The packed input: 3 bits for each of these actions, then the two analog
// triggers in 4 bits each, then the control-method bit (162 bits).
constexpr i32 kInputActions[] = {16, 17, 18, 19, 20, 22, 23, 24, 21, 25, 26, 27, 28, 29, 30, 31, 32,
                                 34, 43, 44, 45, 46, 47, 48, 49, 50, 51, 52, 54, 55, 56, 57, 58, 59,
                                 60, 61, 62, 63, 64, 69, 73, 74, 75, 76, 77, 78, 79, 80, 81, 82, 84};
constexpr i32 kInputActionCount = static_cast<i32>(sizeof(kInputActions) / sizeof(kInputActions[0]));
static_assert(kInputActionCount == 51, "51 digital actions");
const AnalogPackSpec_s kInputAnalogs[] = {{37, 0.0f, 1.0f, 4}, {38, 0.0f, 1.0f, 4}};

// The handled ids, in the order of the constructor's handlers.
constexpr u32 kHandlerIds[] = {kMPIdPlayerList, kMPIdPlayerListWithStates, kMPIdGameState, kMPIdClientState, kMPIdInput,
                               kMPIdGuestInput, kMPIdReloadRequest,        kMPIdHostActivity, kMPIdMapData};
// OnMapData writes the host's map to this fixed file, creating the folder first.
constexpr const char* kMapFolder = "./temp/host_map_data";
constexpr const char* kMapFile = "./temp/host_map_data/host_map_data_map.png";

// Every message built in this file is marked reliable, and payload fields are written from offset
// 8 onward.
void SetHeader(u8* message, u32 id, u32 length) {
    const P2PMessageHeader_s h = P2PMessageHeader_s::Make(id, kP2PKindReliable, length);
    std::memcpy(message, &h, sizeof(h));
}

const P2PMessageHeader_s* AsHeader(const u8* message) { return reinterpret_cast<const P2PMessageHeader_s*>(message); }


// The frame step scale is truncated to a whole number of at least 1, so expressions such as 20 /
// FrameStep() never divide by zero.
i32 FrameStep() {
    const i32 step = static_cast<i32>(framework::GetFrameStepScale());
    return step < 1 ? 1 : step;
}

// Each round clears the lowest set bit, so 0b1011 takes three rounds and returns 3.
u32 PopCount(u32 v) {
    u32 n = 0;
    for (; v; v &= v - 1) ++n;
    return n;
}

// Whether the message is whole at its fixed size: its length says so and the
// bytes received hold it. Anything else is dropped with one line.
bool IsWhole(const P2PMessageRecvData_s* data, u32 size, const char* what) {
    // A buffer shorter than a header is dropped without a line; only a wrong length or a truncated
    // body is logged.
    if (!data || !data->message || data->size < kP2PHeaderSize) return false;
    if (data->GetLength() == size && data->size >= size) return true;
    std::fprintf(stderr, "multiplayer: %s of %u bytes (%u received) is dropped\n", what, data->GetLength(), data->size);
    return false;
}

// A big message as delivered: header (length 16), value, size, the data. A
// plain message of the same id, or one whose size field claims more than was
// received, is dropped with one line.
bool ReadBigMessage(const P2PMessageRecvData_s* data, u32* value, const u8** bytes, u32* size, const char* what) {
    if (!data || !data->message || data->size < kP2PHeaderSize) return false;
    // The size field is read only when 16 bytes arrived. The test claimed > size - 16 runs only
    // after size >= 16 is checked, so it cannot wrap; for example, a claim of 8 with 20 bytes
    // received is dropped, because 8 > 4.
    const u32 claimed = data->size >= 16 ? GetLE32(data->message + 12) : 0;
    if (data->GetLength() != 16 || data->size < 16 || claimed > data->size - 16) {
        std::fprintf(stderr, "multiplayer: %s claiming %u bytes (%u received) is dropped\n", what, claimed, data->size);
        return false;
    }
    *value = GetLE32(data->message + 8);
    *size = claimed;
    *bytes = data->message + 16;
    return true;
}

// The index of the n-th set bit among bits 0-3 of the mask, or -1.
i32 NthSetBit(u32 mask, i32 n) {
    // n counts down at each set bit. For mask 0b1010, n = 1 returns 3, while n = 2 runs out of
    // bits and returns -1.
    if (n < 0) return -1;
    for (i32 bit = 0; bit < kMPMaxPlayers; ++bit)
        if ((mask & (1u << bit)) && n-- == 0) return bit;
    return -1;
}

}  // namespace

// A message handler bound to a state machine, run between its BeginDispatch
// and EndDispatch (which may delete the machine and, with it, this handler).
class MPHandler_c final : public Callback_c {
public:
    using Method = void (MPGameSM_s::*)(const P2PMessageRecvData_s*);
    MPHandler_c(MPGameSM_s* owner, Method method) : m_owner(owner), m_method(method) {}
    // The argument points to the received-data pointer. Unreliable messages never reach the state
    // machine's methods.
    void Invoke(const void* argument) override {
        const P2PMessageRecvData_s* data = *static_cast<const P2PMessageRecvData_s* const*>(argument);
        if (!data || !data->IsReliable()) return;
        // The owner is copied before dispatch. Between BeginDispatch and EndDispatch only the
        // method pointer is read, and nothing of this handler is touched after EndDispatch.
        MPGameSM_s* owner = m_owner;
        owner->BeginDispatch();
        (owner->*m_method)(*static_cast<const P2PMessageRecvData_s* const*>(argument));
        owner->EndDispatch();
    }
    // Lets UnregisterP2PMessageHandlerOf find this machine's handlers by its pointer.
    bool IsTarget(const void* object) const override { return object == m_owner; }

private:
    MPGameSM_s* m_owner;
    Method m_method;
};

void MPStateBuffer_s::Set(const void* bytes, u32 size) {
    // A null or empty input leaves no data and hash 0, which is how an empty state compares;
    // otherwise the hash is FNV-1 of the copied bytes.
    data.Clear();
    hash = 0;
    if (!bytes || size == 0) return;
    data.Resize(static_cast<i32>(size));
    std::memcpy(data.Data(), bytes, size);
    hash = Fnv1Hash(bytes, size);
}

void MPStateBuffer_s::Free() {
    data.Clear();
    hash = 0;
}

MPGameSM_s::MPGameSM_s() {
    using Handler = void (MPGameSM_s::*)(const P2PMessageRecvData_s*);
    // The order must match kHandlerIds. Both player-list ids share OnPlayerList and both input ids
    // share OnInput, which tell the variants apart by the header id.
    static const Handler kHandlers[] = {&MPGameSM_s::OnPlayerList, &MPGameSM_s::OnPlayerList, &MPGameSM_s::OnGameState,
                                        &MPGameSM_s::OnClientState, &MPGameSM_s::OnInput,      &MPGameSM_s::OnInput,
                                        &MPGameSM_s::OnReloadRequest, &MPGameSM_s::OnHostActivity, &MPGameSM_s::OnMapData};
    static_assert(sizeof(kHandlers) / sizeof(kHandlers[0]) == sizeof(kHandlerIds) / sizeof(kHandlerIds[0]),
                  "one handler for each id");
    for (size_t i = 0; i < sizeof(kHandlerIds) / sizeof(kHandlerIds[0]); ++i)
        RegisterP2PMessageHandler(kHandlerIds[i], new MPHandler_c(this, kHandlers[i]));
}

MPGameSM_s::~MPGameSM_s() {
    for (u32 id : kHandlerIds) UnregisterP2PMessageHandlerOf(id, this);
}

// --- queries ---------------------------------------------------------------------

u32 MPGameSM_s::GetPlayerMask() const {
    // Slots outside 0 to kMPMaxPlayers - 1 are left out of the mask.
    u32 mask = 0;
    for (const MPGamePeer_s& p : m_peers)
        if (p.slot >= 0 && p.slot < kMPMaxPlayers) mask |= 1u << p.slot;
    return mask;
}

u32 MPGameSM_s::GetLocalPlayerMask() const {
    u32 mask = 0;
    for (const MPGamePeer_s& p : m_peers)
        if (p.IsLocal() && p.slot >= 0 && p.slot < kMPMaxPlayers) mask |= 1u << p.slot;
    return mask;
}

// Returns -1 when all slots are taken.
i32 MPGameSM_s::GetFirstFreeSlot() const {
    const u32 mask = GetPlayerMask();
    for (i32 slot = 0; slot < kMPMaxPlayers; ++slot)
        if (!(mask & (1u << slot))) return slot;
    return -1;
}

bool MPGameSM_s::AreAllPeersLocal() const {
    for (const MPGamePeer_s& p : m_peers)
        if (!p.IsLocal()) return false;
    return true;
}

i32 MPGameSM_s::FindPeer(const NetUserId_s& id) const {
    for (i32 i = 0; i < m_peers.Size(); ++i)
        if (m_peers[i].id == id) return i;
    return -1;
}

NetUserId_s MPGameSM_s::ResolvePlayer(u64 wire) const {
    // Store ids map straight to an id. A LAN session id is searched, in order, in game peers and
    // their machines, mesh peers and their reported users, this machine's members, and last the
    // manager's own id. No match gives an empty id, which callers treat as an unknown player.
    if (!IsLanSessionPlayerId(wire)) return NetUserId_s::FromStoreId(wire);
    auto match = [wire](const NetUserId_s& id) { return id.type != kNetUserIdNone && SessionPlayerId(id) == wire; };
    for (const MPGamePeer_s& p : m_peers) {
        if (match(p.id)) return p.id;
        if (p.connection && match(p.connection->GetPeerId())) return p.connection->GetPeerId();
    }
    for (const MeshPeer_s& p : m_meshSession.GetPeers()) {
        if (match(p.id)) return p.id;
        if (p.connection && match(p.connection->GetPeerId())) return p.connection->GetPeerId();
        for (const NetUserId_s& user : p.localUsers)
            if (match(user)) return user;
    }
    for (const NetUserId_s& id : m_meshSession.GetLocalMembers())
        if (match(id)) return id;
    if (P2PConnectionManager_c* manager = GetManager())
        if (match(manager->GetLocalId())) return manager->GetLocalId();
    return NetUserId_s();
}

void MPGameSM_s::SortPeers() {
    // Stable, so peers with equal slots keep their order.
    std::stable_sort(m_peers.begin(), m_peers.end(),
                     [](const MPGamePeer_s& a, const MPGamePeer_s& b) { return a.slot < b.slot; });
}

void MPGameSM_s::SetMouseWorldPosition(i16 x, i16 y, i16 z, i16 w) {
    m_mouseWorldPosition[0] = x;
    m_mouseWorldPosition[1] = y;
    m_mouseWorldPosition[2] = z;
    m_mouseWorldPosition[3] = w;
}

void MPGameSM_s::SetInGame(bool inGame) {
    // Leaving a game closes player-list notification and entering one opens it; entering also
    // clears the lobby flag.
    if (m_inGame && !inGame) m_playerListNotifyAllowed = 0;
    if (inGame && !m_inGame) m_playerListNotifyAllowed = 1;
    m_inGame = inGame;
    if (inGame) m_inLobby = 0;
}

i32 MPGameSM_s::GetPlayerCount() const {
    // While a reload is pending, the count comes from the requested mask rather than the current
    // peers; mask 0b0101 gives 2.
    return m_reloadReasons ? static_cast<i32>(PopCount(m_reloadPlayerMask & 0xF)) : m_peers.Size();
}

i32 MPGameSM_s::GetPlayerNumber(i32 i) const {
    // During a reload, the i-th player is the i-th set bit of the mask. Otherwise, or past the
    // mask's bits, the peer's slot is used.
    const i32 bit = m_reloadReasons ? NthSetBit(m_reloadPlayerMask, i) : -1;
    if (bit >= 0) return bit;
    return i >= 0 && i < m_peers.Size() ? m_peers[i].slot : -1;
}

u64 MPGameSM_s::GetPlayerStoreId(i32 i) const {
    const i32 bit = m_reloadReasons ? NthSetBit(m_reloadPlayerMask, i) : -1;
    // A found mask bit is used as an index into m_peers, which is sorted by slot. Only store-typed
    // ids yield a store id; any other id, or an index out of range, yields 0.
    const i32 at = bit >= 0 ? bit : i;
    if (at < 0 || at >= m_peers.Size() || m_peers[at].id.type != kNetUserIdStore) return 0;
    return m_peers[at].id.GetStoreId();
}

bool MPGameSM_s::IsAwaitingFirstFrameDropIn() const {
    // True on the host while a remote player is present and either no game state has been captured
    // or a lobby entry has latched.
    return IsHost() && !m_peers.IsEmpty() && !AreAllPeersLocal() && (m_gameState.IsEmpty() || m_lobbyLatched);
}

void MPGameSM_s::SetInLobby(bool inLobby) {
    m_inLobby = inLobby;
    // The latch stays set until an applied player list clears it.
    if (inLobby) m_lobbyLatched = 1;
}

// Delay in frames is the round trip plus 20 percent, divided by 16 ms per step, rounded up, plus
// 1, then clamped to 4/step..20/step. For example, 50 ms at step 1 gives ceil(3.75) + 1 = 5, 0 ms
// gives 4, and 300 ms gives 24, clamped to 20.
u32 MPGameSM_s::ComputeInputDelay(f32 roundTripMs, i32 frameStep) {
    const i32 step = frameStep < 1 ? 1 : frameStep;
    i32 delay = static_cast<i32>(std::ceil(roundTripMs * 1.2 / (16.0 * step)) + 1.0);
    delay = std::max(delay, 4 / step);
    delay = std::min(delay, 20 / step);
    return static_cast<u32>(delay);
}

// Layout: lobby flag at 8, start frame at 12, count at 16, 8-byte player ids at 24, machine ids at
// 56, 2-byte slots at 88, and with states their lengths at 96 and the state blocks at 104. The
// length must match the variant exactly. A count over kMPMaxPlayers, a slot out of range or
// repeated, a repeated player, or an oversized state rejects the whole list.
bool MPGameSM_s::ParsePlayerList(const u8* message, u32 length, u32 id, MPPlayerList_s* out) {
    const bool withStates = id == kMPIdPlayerListWithStates;
    if (!message || (id != kMPIdPlayerList && !withStates)) return false;
    if (length != (withStates ? kMPPlayerListWithStatesSize : kMPPlayerListSize)) return false;
    MPPlayerList_s list;
    list.inLobby = message[8] != 0;
    list.startFrame = GetLE32(message + 12);
    const u32 count = GetLE32(message + 16);
    if (count > static_cast<u32>(kMPMaxPlayers)) return false;
    list.count = static_cast<i32>(count);
    u32 slotsSeen = 0;
    for (i32 i = 0; i < list.count; ++i) {
        list.players[i] = GetLE64(message + 24 + 8 * i);
        list.machines[i] = GetLE64(message + 56 + 8 * i);
        list.slots[i] = GetLE16(message + 88 + 2 * i);
        if (list.slots[i] >= kMPMaxPlayers || (slotsSeen & (1u << list.slots[i]))) return false;
        slotsSeen |= 1u << list.slots[i];
        for (i32 j = 0; j < i; ++j)
            if (list.players[j] == list.players[i]) return false;
        if (withStates) {
            list.stateLengths[i] = GetLE16(message + 96 + 2 * i);
            if (list.stateLengths[i] > kMPMaxClientData) return false;
        }
    }
    // states points into the message, not into a copy, so it is valid only while the message
    // buffer is.
    if (withStates) list.states = message + 104;
    *out = list;
    return true;
}

void MPGameSM_s::PackInput(const InputActionState_c& block, u32 words[kMPInputWords]) {
    Array<u32> packed;
    PackActionStates(kInputActions, kInputActionCount, kInputAnalogs, 2, block, &packed);
    // Words the packer did not produce are sent as zero.
    for (i32 i = 0; i < kMPInputWords; ++i) words[i] = i < packed.Size() ? packed[i] : 0;
}

void MPGameSM_s::UnpackInput(const u32 words[kMPInputWords], InputActionState_c* block) {
    // A session player's slot holds what travelled and nothing else: an action
    // the packed input leaves out reads as not pressed (value 0) on every
    // machine, not as this machine's own keys left there by the copy of the
    // local players.
    block->ClearActionStates();
    UnpackActionStates(kInputActions, kInputActionCount, kInputAnalogs, 2, words, kMPInputWords, block);
}

// --- sending ------------------------------------------------------------------------

void MPGameSM_s::Broadcast(const P2PMessageHeader_s* message) {
    // Sent once to each peer for which IsWholeMachine holds, skipping unusable connections;
    // nothing is sent without a manager.
    P2PConnectionManager_c* manager = GetManager();
    if (!manager) return;
    for (const MPGamePeer_s& p : m_peers)
        if (p.IsWholeMachine() && p.connection->IsUsable()) manager->QueueMessage(p.connection, message);
}

// A list with count 0 and every slot 0xFFFF names nobody. A machine receiving it finds itself
// unlisted in OnPlayerList, falls back to a local game and drops its peers.
void MPGameSM_s::SendLeaveList(const P2PConnectionRef& connection) {
    P2PConnectionManager_c* manager = GetManager();
    if (!manager) return;
    u8 m[kMPPlayerListSize] = {};
    SetHeader(m, kMPIdPlayerList, kMPPlayerListSize);
    m[8] = m_inLobby;
    for (i32 i = 0; i < kMPMaxPlayers; ++i) PutLE16(m + 88 + 2 * i, 0xFFFF);
    manager->QueueMessage(connection, AsHeader(m));
}

void MPGameSM_s::SendPlayerList(bool withStates) {
    // The buffer is sized for the variant with states. The plain variant declares a shorter
    // length, so only the fields before the state area go out.
    u8 m[kMPPlayerListWithStatesSize] = {};
    const u32 size = withStates ? kMPPlayerListWithStatesSize : kMPPlayerListSize;
    SetHeader(m, withStates ? kMPIdPlayerListWithStates : kMPIdPlayerList, size);
    m[8] = m_inLobby;
    PutLE32(m + 12, TakeListStartFrame());
    // At most kMPMaxPlayers peers are listed; further peers are left out of the message.
    const i32 n = std::min(m_peers.Size(), kMPMaxPlayers);
    PutLE32(m + 16, static_cast<u32>(n));
    for (i32 i = 0; i < kMPMaxPlayers; ++i) PutLE16(m + 88 + 2 * i, 0xFFFF);
    for (i32 i = 0; i < n; ++i) {
        const MPGamePeer_s& p = m_peers[i];
        PutLE64(m + 24 + 8 * i, SessionPlayerId(p.id));
        // A peer's machine is its connection's peer id, or its own id when it has no connection.
        PutLE64(m + 56 + 8 * i, SessionPlayerId(p.connection ? p.connection->GetPeerId() : p.id));
        PutLE16(m + 88 + 2 * i, static_cast<u32>(p.slot));
        if (withStates) {
            const i32 length = std::min(p.clientState.Size(), kMPMaxClientData);
            PutLE16(m + 96 + 2 * i, static_cast<u32>(length));
            if (length) std::memcpy(m + 104 + kMPMaxClientData * i, p.clientState.data.Data(), static_cast<size_t>(length));
        }
    }
    Broadcast(AsHeader(m));
}

u32 MPGameSM_s::TakeListStartFrame() {
    // Puts the start frame past every input already sent, with a margin of two maximum input
    // delays, and never before the previous start. For example, at step 1: d2 = 40, next inputs
    // 100 and 90, last start 0, so the result is 40 + max(90, 140) = 180.
    const u32 d2 = 2 * (20 / static_cast<u32>(FrameStep()));
    const u32 next0 = std::max(m_nextInputFrame[0], m_lastListStart);
    const u32 next1 = std::max(m_nextInputFrame[1], m_lastListStart);
    m_lastListStart = d2 + std::max(next1, next0 + d2);
    return m_lastListStart;
}

void MPGameSM_s::BroadcastHostActivity(const char* first, const char* second) {
    u8 m[kMPHostActivitySize] = {};
    SetHeader(m, kMPIdHostActivity, kMPHostActivitySize);
    // The buffer is zeroed and at most 63 or 127 characters are copied, so both fields stay
    // zero-terminated.
    if (first) std::strncpy(reinterpret_cast<char*>(m + 8), first, 63);
    if (second) std::strncpy(reinterpret_cast<char*>(m + 72), second, 127);
    Broadcast(AsHeader(m));
}

// Record layout: name at 8 (up to 254 characters), data size at 264, FNV-1 hash of the data at
// 268, and the data at 272, capped at 65536 bytes. The big-data value is the hash of the whole
// record. It goes only to non-local peers with a connection.
void MPGameSM_s::SendRawMapData(const char* name, const void* data, u32 size) {
    P2PConnectionManager_c* manager = GetManager();
    if (!manager) return;
    Array<u8> record;
    record.Resize(static_cast<i32>(kMPMapRecordSize));
    std::memset(record.Data(), 0, kMPMapRecordSize);
    SetHeader(record.Data(), kMPIdMapData, 272);
    if (name) std::strncpy(reinterpret_cast<char*>(record.Data() + 8), name, 254);
    const u32 n = data ? std::min<u32>(size, 65536) : 0;
    PutLE32(record.Data() + 264, n);
    PutLE32(record.Data() + 268, n ? Fnv1Hash(data, n) : Fnv1Hash("", 0));
    if (n) std::memcpy(record.Data() + 272, data, n);
    const u32 value = Fnv1Hash(record.Data(), kMPMapRecordSize);
    for (const MPGamePeer_s& p : m_peers)
        if (!p.IsLocal() && p.connection)
            manager->SendBigData(p.connection, kMPIdMapData, value, record.Data(), kMPMapRecordSize, true);
}

void MPGameSM_s::StopSession() {
    // The host keeps its peers and a guest drops them; notification is reopened so the next player
    // list is applied.
    if (!IsHost()) DropPeers();
    m_pendingInputs.Clear();
    m_gameState.Free();
    m_clientState.Free();
    m_checksum = 0;
    m_inGame = m_inLobby = m_lobbyLatched = m_inPauseMenu = 0;
    m_localPlayerCount = 0;
    m_saveComplete = m_desyncDetected = 0;
    m_currentFrame = 0;
    m_nextInputFrame[0] = m_nextInputFrame[1] = 0;
    m_lastListStart = 0;
    m_frameReady = 0;
    m_peerBacklog = m_reloadReasons = m_reloadPlayerMask = 0;
    m_playerListChanged = 0;
    m_playerListNotifyAllowed = 1;
    m_playing = 0;
}

// --- membership ---------------------------------------------------------------------

bool MPGameSM_s::RequestGameState() {
    // The state is freed first, so a serialiser that produces nothing reads as failure.
    m_gameState.Free();
    RequestGameStateSerialise();
    return !m_gameState.IsEmpty();
}

void MPGameSM_s::FallBackToLocalGame(bool onlyLowest) {
    if (m_inLobby || !RequestGameState()) return;
    u32 mask = GetLocalPlayerMask();
    // mask & (~mask + 1) keeps the lowest set bit; for example, 0b0110 becomes 0b0010.
    if (onlyLowest) mask &= ~mask + 1;
    m_reloadReasons = m_reloadPlayerMask = 0;
    RequestGameStateDeserialise(true, static_cast<i32>(PopCount(mask)), mask, mask);
}

namespace {
// Counts lost machines across the process, read through GetMPLostMachineCount.
std::atomic<i32> g_lostMachines{0};
}  // namespace

i32 GetMPLostMachineCount() { return g_lostMachines.load(std::memory_order_relaxed); }

void MPGameSM_s::ReportLostMachine(const MPGamePeer_s& peer, const char* whose, bool alone) {
    g_lostMachines.fetch_add(1, std::memory_order_relaxed);
    std::fprintf(stderr, "multiplayer: the link to %s %s failed in play; this machine goes on without it, %s\n", whose,
                 ShownInLine(peer.id.GetPayloadText().CStr()).c_str(),
                 alone ? "in a game of its own" : "with the players left");
}

// Compares the peers with the mesh's connected pairs. Peers missing from the pairs are sent a
// leave list and erased, and new members get the lowest free slot. A membership change, a desync
// or a slow-down request needs a captured game state (or the lobby) before it proceeds. Then a
// reload request is broadcast and the state is sent to remote peers lacking it. Later calls wait
// for client states carrying the current hash before the list with states is sent.
void MPGameSM_s::HostMembershipCheck(bool* endFrame) {
    P2PConnectionManager_c* manager = GetManager();
    Array<NetUserIdPair_s> members;
    m_meshSession.GetConnectedPairs(&members);
    if (!m_reloadInProgress) {
        const bool wasAllLocal = AreAllPeersLocal();
        // No pairs while peers remain: a pair of local players falls back to local co-op, and
        // otherwise the lowest local player continues alone. Either way the frame ends here.
        if (members.IsEmpty() && !m_peers.IsEmpty()) {
            if (wasAllLocal && m_peers.Size() == 2) {
                RequestSpawnLocalCoopPlayer(0);
                NotifyPlayerInGamePauseMenu(0, false);
                DropPeers();
            } else {
                // hadState is taken before FallBackToLocalGame, which captures the state again;
                // peers are dropped only if capturing succeeded.
                const bool hadState = !m_inLobby && RequestGameState();
                FallBackToLocalGame(true);
                if (hadState) {
                    for (const MPGamePeer_s& p : m_peers)
                        if (m_playing && !p.IsLocal() && p.connection && p.connection->HasFailed())
                            ReportLostMachine(p, "player");
                    DropPeers();
                }
            }
            *endFrame = true;
            return;
        }
        u32 reasons = 0;
        bool decided = false;
        for (i32 i = 0; i < m_peers.Size();) {
            bool member = false;
            for (const NetUserIdPair_s& pair : members) member = member || pair.first == m_peers[i].id;
            if (member) {
                ++i;
                continue;
            }
            reasons |= kMPReloadLeave;
            // The game state is captured at most once per call, on the first reason that needs it.
            // If capturing fails, a leaving peer stays and is retried on the next call.
            if (!decided) decided = m_inLobby || RequestGameState();
            if (!decided) {
                ++i;
                continue;
            }
            // The leave list goes out before the peer is erased, while its connection is still
            // known.
            if (m_peers[i].IsWholeMachine() && m_peers[i].connection->IsUsable()) SendLeaveList(m_peers[i].connection);
            if (m_playing && !m_peers[i].IsLocal() && m_peers[i].connection && m_peers[i].connection->HasFailed()) {
                // A failed link is reported as leaving this machine alone when no other remote
                // peer remains among the pairs.
                bool othersStay = false;
                for (const MPGamePeer_s& p : m_peers) {
                    if (&p == &m_peers[i] || p.IsLocal()) continue;
                    for (const NetUserIdPair_s& pair : members) othersStay = othersStay || pair.first == p.id;
                }
                ReportLostMachine(m_peers[i], "player", !othersStay);
            }
            m_peers.EraseAt(i);
        }
        for (const NetUserIdPair_s& pair : members) {
            if (FindPeer(pair.first) >= 0) continue;
            reasons |= kMPReloadJoin;
            const i32 slot = GetFirstFreeSlot();
            if (slot < 0) {
                // A fifth member: the lists have room for four players only.
                std::fprintf(stderr, "multiplayer: the session is full; member %s gets no slot\n",
                             ShownInLine(pair.first.GetPayloadText().CStr()).c_str());
                continue;
            }
            // The owner is admitted without a captured state; other new members wait until a state
            // can be captured.
            if (!(pair.first == m_meshSession.GetOwnerId()) && !decided) decided = m_inLobby || RequestGameState();
            if (!(pair.first == m_meshSession.GetOwnerId()) && !decided) continue;
            MPGamePeer_s& peer = m_peers.EmplaceBack();
            peer.id = pair.first;
            if (manager) peer.connection = manager->GetConnection(pair.second);
            peer.slot = slot;
            SortPeers();
        }
        // A second local player joining a local game needs no reload. The frame advances by the
        // maximum delay, local inputs restart there, the second player is spawned if missing, and
        // decided is cleared so no request is sent.
        if (!m_inLobby && decided && wasAllLocal && AreAllPeersLocal() && m_peers.Size() == 2) {
            m_currentFrame += 20 / static_cast<u32>(FrameStep());
            m_nextInputFrame[0] = m_nextInputFrame[1] = m_currentFrame;
            if (m_localPlayerCount < 2) RequestSpawnLocalCoopPlayer(1);
            decided = false;
        }
        if (m_desyncDetected) {
            reasons |= kMPReloadDesync;
            m_desyncDetected = 0;
            if (!decided) decided = m_inLobby || RequestGameState();
        }
        if (m_slowDownRequested) {
            reasons |= kMPReloadSlowDown;
            m_slowDownRequested = 0;
            if (!decided) decided = m_inLobby || RequestGameState();
        }
        if (decided) {
            // The reload request carries the reasons at 8 and the resulting player mask at 12.
            u8 m[kMPReloadRequestSize] = {};
            SetHeader(m, kMPIdReloadRequest, kMPReloadRequestSize);
            PutLE32(m + 8, reasons);
            PutLE32(m + 12, GetPlayerMask());
            Broadcast(AsHeader(m));
            if (!m_inLobby && manager)
                for (const MPGamePeer_s& p : m_peers)
                    if (!p.IsLocal() && p.IsWholeMachine() && p.gameStateHash != m_gameState.hash)
                        manager->SendBigData(p.connection, kMPIdGameState, m_gameState.hash, m_gameState.data.Data(),
                                             static_cast<u32>(m_gameState.Size()), true);
            m_reloadInProgress = 1;
        }
    }
    if (!m_reloadInProgress) return;
    m_reloadInProgress = 0;
    // The reload stays in progress while any usable remote peer has not echoed the current hash in
    // a client state. Unusable peers are not waited for.
    if (!m_inLobby)
        for (const MPGamePeer_s& p : m_peers)
            if (!p.IsLocal() && p.connection && p.connection->IsUsable() && p.gameStateHash != m_gameState.hash)
                m_reloadInProgress = 1;
    if (m_reloadInProgress) return;
    i32 k = 0;
    // Local players' client states are serialised in peer order, with k counting local players
    // only, and then carried in the list.
    for (MPGamePeer_s& p : m_peers) {
        if (!p.IsLocal()) continue;
        m_clientState.Free();
        RequestClientStateSerialise(k++, p.id);
        p.clientState = m_clientState;
        m_clientState.Free();
    }
    SendPlayerList(true);
    // Client states are freed once sent, so later lists do not carry them again.
    for (MPGamePeer_s& p : m_peers) p.clientState.Free();
}

// --- handlers -------------------------------------------------------------------------

P2PConnectionManager_c* MPGameSM_s::GetManager() const {
    NetServices_c* services = NetServices_c::GetInstance();
    return services ? services->GetConnectionManager() : nullptr;
}

bool MPGameSM_s::IsFromHost(const P2PMessageRecvData_s* data) const {
    return data && data->connection && data->connection->GetPeerId() == m_meshSession.GetOwnerId();
}

void MPGameSM_s::OnPlayerList(const P2PMessageRecvData_s* data) {
    P2PConnectionManager_c* manager = GetManager();
    if (!manager || !IsFromHost(data)) return;
    MPPlayerList_s list;
    // A truncated buffer gets length 0, which ParsePlayerList rejects.
    const u32 length = data->size >= data->GetLength() ? data->GetLength() : 0;
    if (!ParsePlayerList(data->message, length, data->GetHeader().id, &list)) {
        std::fprintf(stderr, "multiplayer: a malformed player list is dropped\n");
        return;
    }
    // This machine is recognised by its first local member's session id; a list without that id
    // means the host dropped this machine.
    const u64 me = SessionPlayerId(m_meshSession.GetFirstLocalMember());
    bool listed = false;
    for (i32 i = 0; i < list.count; ++i) listed = listed || list.players[i] == me;
    if (!listed) {
        // Dropped by the host while playing, and not because this machine
        // left the session: the host goes on without it.
        if (m_playing && !m_peers.IsEmpty() && m_meshSession.GetFirstLocalMember().type != kNetUserIdNone) {
            const i32 host = FindPeer(m_meshSession.GetOwnerId());
            if (host >= 0) ReportLostMachine(m_peers[host], "the host (which dropped this machine)");
        }
        if (!m_peers.IsEmpty() && !m_inLobby) FallBackToLocalGame(false);
        DropPeers();
        return;
    }
    NetUserId_s players[kMPMaxPlayers], machines[kMPMaxPlayers];
    for (i32 i = 0; i < list.count; ++i) {
        // Every id must resolve before anything changes, so an unknown player leaves the peers as
        // they were.
        players[i] = ResolvePlayer(list.players[i]);
        machines[i] = ResolvePlayer(list.machines[i]);
        if (players[i].type == kNetUserIdNone || machines[i].type == kNetUserIdNone) {
            std::fprintf(stderr, "multiplayer: a player list naming a player this machine does not know is dropped\n");
            return;
        }
    }
    for (i32 i = 0; i < list.count; ++i) {
        i32 at = FindPeer(players[i]);
        if (at < 0) {
            MPGamePeer_s& peer = m_peers.EmplaceBack();
            peer.id = players[i];
            peer.connection = manager->GetConnection(machines[i]);
            at = m_peers.Size() - 1;
        }
        m_peers[at].slot = list.slots[i];
    }
    SortPeers();
    // Peers the list does not name are erased.
    for (i32 i = 0; i < m_peers.Size();) {
        bool kept = false;
        for (i32 j = 0; j < list.count; ++j) kept = kept || players[j] == m_peers[i].id;
        if (kept) ++i;
        else m_peers.EraseAt(i);
    }
    // All frame counters restart at the list's start frame, which TakeListStartFrame placed beyond
    // any input already in flight.
    m_currentFrame = m_nextInputFrame[0] = m_nextInputFrame[1] = list.startFrame;
    for (const MPPendingInput_s& pending : m_pendingInputs) {
        const i32 at = FindPeer(pending.player);
        // Inputs that arrived before the list are kept only when their sending machine matches the
        // player's connection.
        if (at >= 0 && m_peers[at].connection && m_peers[at].connection->GetPeerId() == pending.machine)
            TakeInput(m_peers[at], pending.input);
    }
    m_pendingInputs.Clear();
    m_checksum = 0;
    for (MPGamePeer_s& p : m_peers) {
        while (!p.inputs.IsEmpty() && p.inputs[0].frame != m_currentFrame) p.inputs.EraseAt(0);
        while (!p.checksums.IsEmpty() && p.checksums[0].frame != static_cast<u16>(m_currentFrame)) p.checksums.EraseAt(0);
    }
    // Every machine reseeds here when applying the same list, so the simulations start from the
    // same random state.
    SetNoiseRandomSeed(0);
    SeedRandomGenerators();
    m_desyncDetected = 0;
    m_inputDelay = 0;
    if (!IsHost()) {
        // A guest follows the host's lobby flag. Leaving the lobby for a game reopens
        // notification, and a list that returns to the lobby sends this machine to the lobby.
        if (!list.inLobby) {
            if (m_inLobby) m_playerListNotifyAllowed = 1;
            m_playerListChanged = 1;
        } else if (!m_inLobby) {
            RequestGotoLobby();
        }
        m_inLobby = list.inLobby;
    } else {
        m_inLobby = list.inLobby;
        if (!list.inLobby) m_playerListChanged = 1;
    }
    m_reloadReasons = m_reloadPlayerMask = 0;
    m_lobbyLatched = 0;
    if (!list.states) return;
    for (i32 i = 0; i < list.count; ++i) {
        m_clientState.Set(list.states + kMPMaxClientData * i, list.stateLengths[i]);
        const i32 at = FindPeer(players[i]);
        // The second argument tells whether the player is local to this machine.
        RequestClientStateDeserialise(i, at >= 0 && m_peers[at].IsLocal());
        m_clientState.Free();
    }
}

void MPGameSM_s::OnReloadRequest(const P2PMessageRecvData_s* data) {
    if (!IsFromHost(data) || !IsWhole(data, kMPReloadRequestSize, "a reload request")) return;
    // Reasons and mask stay in effect for GetPlayerCount and the related queries until the next
    // player list clears them.
    m_reloadReasons = GetLE32(data->message + 8);
    m_reloadPlayerMask = GetLE32(data->message + 12);
}

void MPGameSM_s::OnGameState(const P2PMessageRecvData_s* data) {
    P2PConnectionManager_c* manager = GetManager();
    u32 value = 0, size = 0;
    const u8* bytes = nullptr;
    if (!manager || !IsFromHost(data) || !ReadBigMessage(data, &value, &bytes, &size, "a game state")) return;
    // Each local member's client state is sent back to the host with the state's hash; that echo
    // is what HostMembershipCheck waits for before finishing a reload.
    m_gameState.Set(bytes, size);
    i32 i = 0;
    for (const NetUserId_s& id : m_meshSession.GetLocalMembers()) {
        m_clientState.Free();
        RequestClientStateSerialise(i++, id);
        u8 m[kMPClientStateSize] = {};
        SetHeader(m, kMPIdClientState, kMPClientStateSize);
        // Client-state layout: player id at 8, game-state hash at 16, length at 20, data at 22.
        PutLE64(m + 8, SessionPlayerId(id));
        PutLE32(m + 16, m_gameState.hash);
        const i32 n = std::min(m_clientState.Size(), kMPMaxClientData);
        PutLE16(m + 20, static_cast<u32>(n));
        if (n) std::memcpy(m + 22, m_clientState.data.Data(), static_cast<size_t>(n));
        m_clientState.Free();
        manager->QueueMessage(P2PConnectionRef(data->connection), AsHeader(m));
    }
}

void MPGameSM_s::OnClientState(const P2PMessageRecvData_s* data) {
    if (!IsHost() || !data || !data->connection || !IsWhole(data, kMPClientStateSize, "a client state")) return;
    const u8* m = data->message;
    const i32 at = FindPeer(ResolvePlayer(GetLE64(m + 8)));
    if (at < 0) return;
    MPGamePeer_s& peer = m_peers[at];
    // Only the machine that carries this player speaks for it.
    if (!peer.connection || !(peer.connection->GetPeerId() == data->connection->GetPeerId())) return;
    const u32 hash = GetLE32(m + 16);
    const u16 length = GetLE16(m + 20);
    if (length > kMPMaxClientData) {
        std::fprintf(stderr, "multiplayer: a client state claiming %u bytes is dropped\n", length);
        return;
    }
    // A client state for an older game state is ignored, so the reload keeps waiting for the
    // current one.
    if (hash != m_gameState.hash) return;
    peer.gameStateHash = hash;
    peer.clientState.Set(m + 22, length);
}

void MPGameSM_s::OnInput(const P2PMessageRecvData_s* data) {
    if (!data || !data->connection) return;
    const bool guest = data->GetHeader().id == kMPIdGuestInput;
    if (!IsWhole(data, guest ? kMPGuestInputSize : kMPInputSize, "an input")) return;
    const u8* m = data->message;
    // A guest input names its player at offset 56; a whole-machine input belongs to the sender's
    // own peer id.
    const NetUserId_s player = guest ? ResolvePlayer(GetLE64(m + 56)) : data->connection->GetPeerId();
    MPInput_s input;
    // Input layout: frame at 8, packed words from 12, four mouse values at 36, checksum at 44,
    // sender's frame at 46, flags at 48, backlog at 49, delay at 50.
    input.frame = GetLE32(m + 8);
    for (i32 i = 0; i < kMPInputWords; ++i) input.words[i] = GetLE32(m + 12 + 4 * i);
    for (i32 i = 0; i < 4; ++i) input.mouse[i] = static_cast<i16>(GetLE16(m + 36 + 2 * i));
    input.checksum = GetLE16(m + 44);
    input.sentFrame = GetLE16(m + 46);
    input.flags = m[48];
    input.backlog = m[49];
    input.delay = m[50];
    const i32 at = FindPeer(player);
    if (at < 0) {
        // The sender may have applied a list that has not reached this
        // machine yet; its inputs for the list's start frame must not be lost.
        if (m_pendingInputs.Size() < kMPMaxPendingInputs)
            m_pendingInputs.PushBack(MPPendingInput_s{player, data->connection->GetPeerId(), input});
        return;
    }
    MPGamePeer_s& peer = m_peers[at];
    // A player's inputs come from its own machine.
    if (!peer.connection || !(peer.connection->GetPeerId() == data->connection->GetPeerId())) return;
    // Only remote inputs for the current or later frames raise the backlog; PostFrameUpdate reads
    // it and resets it.
    if (!peer.IsLocal() && input.frame >= m_currentFrame) m_peerBacklog = std::max<u32>(m_peerBacklog, input.backlog);
    TakeInput(peer, input);
}

void MPGameSM_s::TakeInput(MPGamePeer_s& peer, const MPInput_s& input) {
    // Accepted frames lie in a window from the current frame up to kMPMaxQueuedInputs - 1 ahead.
    // For example, with current frame 100, frame 99 and frame 100 + kMPMaxQueuedInputs are both
    // dropped.
    if (input.frame < m_currentFrame) return;
    // A sound machine runs at most a few delays ahead: inputs far beyond the
    // queue's reach would only fill it and shut out the ones due first.
    if (input.frame - m_currentFrame >= static_cast<u32>(kMPMaxQueuedInputs)) return;
    if (peer.inputs.Size() >= kMPMaxQueuedInputs) return;
    peer.advertisedDelay = input.delay;
    peer.inputs.PushBack(input);
    // The host keeps one checksum per distinct sending frame, in arrival order, for FrameGate to
    // compare.
    if (IsHost() && (peer.checksums.IsEmpty() || peer.checksums[peer.checksums.Size() - 1].frame != input.sentFrame))
        if (peer.checksums.Size() < kMPMaxQueuedInputs) peer.checksums.PushBack(MPChecksum_s{input.sentFrame, input.checksum});
}

void MPGameSM_s::OnHostActivity(const P2PMessageRecvData_s* data) {
    if (!IsFromHost(data) || !IsWhole(data, kMPHostActivitySize, "a host activity")) return;
    char first[64], second[128];
    // Each field is copied in full and then terminated, so a field without a terminator still
    // yields a bounded string.
    std::memcpy(first, data->message + 8, 63);
    first[63] = '\0';
    std::memcpy(second, data->message + 72, 127);
    second[127] = '\0';
    NotifyHostActivity(first, second);
}

void MPGameSM_s::OnMapData(const P2PMessageRecvData_s* data) {
    u32 value = 0, size = 0;
    const u8* bytes = nullptr;
    if (!IsFromHost(data) || !ReadBigMessage(data, &value, &bytes, &size, "map data")) return;
    if (size != kMPMapRecordSize) {
        std::fprintf(stderr, "multiplayer: map data of %u bytes is dropped\n", size);
        return;
    }
    const u32 mapSize = GetLE32(bytes + 264);
    // The data size and hash inside the record are checked again before anything is written.
    if (mapSize > kMPMaxMapSize || Fnv1Hash(bytes + 272, mapSize) != GetLE32(bytes + 268)) {
        std::fprintf(stderr, "multiplayer: map data of a wrong size or hash is ignored\n");
        return;
    }
    MountManager_c* mounts = GetMountManager();
    if (!mounts) return;
    mounts->CreateDirectoryTree(kMapFolder);
    WriteFailure_s failure;
    if (!mounts->WriteWholeFile(kMapFile, bytes + 272, mapSize, &failure))
        std::fprintf(stderr, "multiplayer: the host's map `%s` not written: %s\n", ShownInLine(failure.file).c_str(),
                     failure.reason.c_str());
}

// --- the frame ----------------------------------------------------------------------

void MPGameSM_s::PreFrameUpdate() {
    if (!GetManager()) return;
    // The order matters: the mesh is updated before the owner is compared, and the host's
    // membership check runs before the session connections are published and the frame is gated.
    RequestIngameStatus();
    m_meshSession.Update();
    const NetUserId_s owner = m_meshSession.GetOwnerId();
    bool ownerChanged = false;
    if (!(owner == m_ownerId)) {
        auto named = [](const NetUserId_s& id) { return id.type >= 1 && id.type <= 4; };
        // A popup is raised only when both the old and the new owner have a type in 1 to 4; a
        // change from or to any other type raises none.
        ownerChanged = named(owner) && named(m_ownerId);
        if (ownerChanged) RequestErrorPopup();
        m_ownerId = owner;
    }
    if (IsHost()) {
        bool endFrame = false;
        HostMembershipCheck(&endFrame);
        // When the membership check ends the frame, the connections are not published and
        // FrameGate does not run.
        if (endFrame) return;
    }
    if (NetServices_c* services = NetServices_c::GetInstance()) {
        Array<P2PConnectionRef> connections;
        for (const MPGamePeer_s& p : m_peers)
            if (!p.IsLocal() && p.IsWholeMachine()) connections.PushBack(p.connection);
        services->SetSessionConnections(std::move(connections));
    }
    if (!IsHost()) {
        const i32 host = FindPeer(owner);
        if (ownerChanged && !m_inLobby && !m_peers.IsEmpty()) {
            // The host this machine played with has left the session, and the
            // member that owns it now was a guest: its game is not this one
            // (it goes on in a game of its own, or sends a list that brings
            // this machine back), so waiting for its inputs would stall this
            // machine for good. Go on alone, as when the host's link closes.
            FallBackToLocalGame(false);
            DropPeers();
        } else if (host >= 0 && m_peers[host].connection && m_peers[host].connection->GetState() == kP2PStateClosed) {
            if (m_playing && m_peers[host].connection->HasFailed()) ReportLostMachine(m_peers[host], "the host");
            if (!m_inLobby) FallBackToLocalGame(false);
            DropPeers();
            m_inLobby = 0;
        }
    }
    FrameGate();
}

void MPGameSM_s::FrameGate() {
    // Without peers, notification is reopened so the next list is applied.
    if (m_peers.IsEmpty()) {
        m_playerListNotifyAllowed = 1;
        return;
    }
    if (m_playerListChanged && m_playerListNotifyAllowed) {
        RequestGameStateDeserialise(IsHost(), m_peers.Size(), GetPlayerMask(), GetLocalPlayerMask());
        m_playerListChanged = 0;
        RequestIngameStatus();
    }
    f32 rtt = 0.0f;
    // The delay is based on the slowest connected peer.
    for (const MPGamePeer_s& p : m_peers)
        if (p.connection && p.connection->GetState() == kP2PStateConnected)
            rtt = std::max(rtt, p.connection->GetRoundTripTime());
    m_inputDelay = ComputeInputDelay(rtt, FrameStep());
    m_frameReady = 0;
    m_noSimulateAnyPlayer = 0;
    // Outside a game and the lobby, the delay is computed but no frame advances.
    if (!m_inGame && !m_inLobby) return;

    bool ready = true;
    u32 minBacklog = 0x7FFFFFFF;
    for (MPGamePeer_s& p : m_peers) {
        while (!p.inputs.IsEmpty() && p.inputs[0].frame != m_currentFrame) p.inputs.EraseAt(0);
        while (!p.checksums.IsEmpty() && p.checksums[0].frame != static_cast<u16>(m_currentFrame)) p.checksums.EraseAt(0);
        if (p.inputs.IsEmpty()) {
            ready = false;
            continue;
        }
        if (!p.IsLocal()) minBacklog = std::min<u32>(minBacklog, static_cast<u32>(p.inputs.Size()));
    }
    // On the first stall, the wait is set to the largest of this machine's delay and the remote
    // peers' advertised delays, and it counts down one per call even after inputs arrive. It
    // clears only when every peer is ready and each remote peer has at least inputDelay inputs
    // queued; with no remote peers, minBacklog stays huge and it clears at once.
    if (!ready && m_stallFrames == 0) {
        m_stallFrames = m_inputDelay;
        for (const MPGamePeer_s& p : m_peers)
            if (!p.IsLocal()) m_stallFrames = std::max(m_stallFrames, p.advertisedDelay);
    }
    if (ready && m_inputDelay <= minBacklog) m_stallFrames = 0;
    if (m_stallFrames != 0) {
        ready = false;
        --m_stallFrames;
    }
    if (!ready) return;
    m_frameReady = 1;
    // m_playing latches once any remote peer has been played with; StopSession clears it.
    for (const MPGamePeer_s& p : m_peers) m_playing = m_playing || !p.IsLocal();

    m_checksum = 0;
    RequestLightWeightChecksum();
    SortPeers();
    bool saveComplete = false;
    for (i32 i = 0; i < m_peers.Size(); ++i) {
        MPGamePeer_s& p = m_peers[i];
        const MPInput_s input = p.inputs[0];
        // Peer i's input goes to action block 2 + i, so the sort above fixes which block each
        // player uses.
        if (InputActionState_c* block = framework::GetActionBlock(2 + i)) {
            UnpackInput(input.words, block);
            if (m_inGame) {
                NotifyPlayerControlMethod(i, block->mouseEnabled ? 1 : 0);
                NotifyPlayerMouseWorldPosition(i, input.mouse[0], input.mouse[1], input.mouse[2], input.mouse[3]);
            }
        }
        saveComplete = saveComplete || (input.flags & kMPInputSaveComplete);
        NotifyPlayerInGamePauseMenu(p.slot, (input.flags & kMPInputPauseMenu) != 0);
        if (input.flags & kMPInputNoSimulate) m_noSimulateAnyPlayer = 1;
        p.inputs.EraseAt(0);
    }
    if (saveComplete) NotifySaveCompleteAllPeers();
    // The host compares the oldest checksum of every peer with peer 0's. If any peer lacks one for
    // the same frame it waits; otherwise one mismatch marks a desync, which HostMembershipCheck
    // turns into a reload.
    if (IsHost() && !m_peers.IsEmpty() && !m_peers[0].checksums.IsEmpty()) {
        const MPChecksum_s first = m_peers[0].checksums[0];
        bool complete = true, agree = true;
        for (i32 i = 1; i < m_peers.Size() && complete; ++i) {
            const Array<MPChecksum_s>& c = m_peers[i].checksums;
            if (c.IsEmpty() || c[0].frame != first.frame) complete = false;
            else agree = agree && c[0].checksum == first.checksum;
        }
        if (complete) {
            if (!agree) m_desyncDetected = 1;
            for (MPGamePeer_s& p : m_peers) p.checksums.EraseAt(0);
        }
    }
    ++m_currentFrame;
}

void MPGameSM_s::PostFrameUpdate() {
    if (m_peers.IsEmpty() || m_reloadInProgress) return;
    // Sending pauses while remote peers report a backlog of at least twice the delay. Otherwise
    // each of up to two local players sends at most one input per call while its next frame is at
    // most current + delay; for example, current 100 with delay 5 allows frames up to 105.
    if (m_peerBacklog < 2 * m_inputDelay) {
        i32 k = 0;
        for (MPGamePeer_s& p : m_peers) {
            if (!p.IsLocal() || k >= 2) continue;
            if (m_nextInputFrame[k] <= m_currentFrame + m_inputDelay) {
                SendInput(k, p);
                ++m_nextInputFrame[k];
            }
            ++k;
        }
    }
    m_peerBacklog = 0;
}

void MPGameSM_s::SendInput(i32 localIndex, MPGamePeer_s& peer) {
    P2PConnectionManager_c* manager = GetManager();
    if (!manager) return;
    u8 m[kMPGuestInputSize] = {};
    const bool guest = !peer.IsWholeMachine();
    const u32 size = guest ? kMPGuestInputSize : kMPInputSize;
    SetHeader(m, guest ? kMPIdGuestInput : kMPIdInput, size);
    PutLE32(m + 8, m_nextInputFrame[localIndex]);
    u32 words[kMPInputWords] = {};
    if (const InputActionState_c* block = framework::GetActionBlock(localIndex)) PackInput(*block, words);
    for (i32 i = 0; i < kMPInputWords; ++i) PutLE32(m + 12 + 4 * i, words[i]);
    PutLE16(m + 44, m_checksum);
    // Only the low 16 bits of the current frame fit, matching how checksums are compared.
    PutLE16(m + 46, m_currentFrame);
    m[50] = static_cast<u8>(m_inputDelay);
    RequestMouseWorldPosition(peer.slot);
    for (i32 i = 0; i < 4; ++i) PutLE16(m + 36 + 2 * i, static_cast<u16>(m_mouseWorldPosition[i]));
    m[48] = static_cast<u8>((m_saveComplete ? kMPInputSaveComplete : 0) | (m_inPauseMenu ? kMPInputPauseMenu : 0) |
                            (m_noSimulate ? kMPInputNoSimulate : 0));
    // The save-complete flag goes out in one input only.
    m_saveComplete = 0;
    if (guest) PutLE64(m + 56, SessionPlayerId(peer.id));
    for (const MPGamePeer_s& to : m_peers) {
        if (!to.IsWholeMachine() || !to.connection->IsUsable()) continue;
        // The backlog byte is tailored to each recipient: how many of its inputs this machine has
        // queued, capped at 255.
        m[49] = static_cast<u8>(std::min(to.inputs.Size(), 255));
        manager->QueueMessage(to.connection, AsHeader(m));
    }
}

}  // namespace orm
