// The multiplayer state machine: keeps the machines of an online session
// running one deterministic game. The host of the mesh session owns the
// player list (at most four players, slots 0-3) and the others follow the
// lists it sends; when the player set changes, or the machines' checksums
// disagree, the host asks for a reload: the game state travels as big data,
// every machine acknowledges it with its players' client states, and the host
// sends the list with those client states and a start frame. Every machine
// sends its local players' inputs for a frame a few frames ahead (the input
// delay) to every player's machine, itself included through the loopback, and
// a frame is simulated only once every player's input for it has arrived.
//
// The game answers through the virtual Request/Notify operations (the script
// type implements them). Main thread only: messages reach it through the
// connection manager's dispatch.
//
// Wire layouts (all reliable, little-endian payload, zero padding):
//   player list 0x87487584, 96 bytes: header; 8 in-lobby byte; 12 start
//     frame; 16 count n (0-4); 24 four u64 player ids; 56 four u64 machine
//     ids; 88 four u16 slots (0xFFFF unused). The form with client states
//     (kMPIdPlayerListWithStates, 616 bytes) adds 96 four u16 lengths (at most
//     128) and 104 four 128-byte client-state blocks.
//   reload request 0x00EF7246, 16 bytes: header, u32 reasons, u32 slot mask.
//   client state 0x1CA616A0, 152 bytes: header; 8 u64 player; 16 u32 game
//     state hash; 20 u16 length (at most 128); 22 128 bytes.
//   host activity 0xA3D0405E, 200 bytes: header; 8 64-byte text; 72 128-byte text.
//   input 0x5C81D92E (52 bytes) and, for a guest player, 0x71BF860D (64 bytes):
//     header; 8 u32 frame; 12 six u32 packed input; 36 four i16 mouse; 44 u16
//     checksum; 46 u16 sender's frame; 48 flags (1 save complete, 2 pause
//     menu, 4 no-simulate); 49 backlog; 50 input delay; 56 (64-byte form) u64
//     player.
//   game state 0x14C2DCA2 and map data 0x4D843545: big-data transfers.
// Players and machines go by their session ids (engine/net/session_player_id.h):
// a store user's id, or a LAN player's address and port.
//
// What arrives is checked before it is used: every length, size and count
// against the bytes received (a big message's size field too), a bad message
// dropped with one line on standard error; lists, reload requests, game
// states, host activity and map data only from the session owner's
// connection; lists of exactly their size, with at most four players, slots
// 0-3 without repeats, no player twice and client states of at most 128
// bytes; a client state only from the connection of that player's machine; a
// guest input only from the connection of the named player's machine; each
// player's queue holds at most kMPMaxQueuedInputs inputs, none for a frame
// that far ahead. Inputs of players not yet listed wait until a list names
// them (from the machine that sent them).
#pragma once
#include "engine/core/array.h"
#include "engine/core/string.h"
#include "engine/core/types.h"
#include "engine/net/mesh_session.h"
#include "engine/net/net_user_id.h"
#include "engine/net/p2p_connection.h"
#include "engine/net/p2p_message.h"

namespace orm {

class InputActionState_c;
class P2PConnectionManager_c;
class MPHandler_c;

constexpr u32 kMPIdPlayerList = 0x87487584;            // FNV-1 of "PlayerListPacket_s"
constexpr u32 kMPIdPlayerListWithStates = Fnv1HashString("PlayerListClientStatesPacket_s");
constexpr u32 kMPIdGameState = 0x14C2DCA2;
constexpr u32 kMPIdClientState = 0x1CA616A0;
constexpr u32 kMPIdInput = 0x5C81D92E;
constexpr u32 kMPIdGuestInput = 0x71BF860D;
constexpr u32 kMPIdReloadRequest = 0x00EF7246;
constexpr u32 kMPIdHostActivity = 0xA3D0405E;
constexpr u32 kMPIdMapData = 0x4D843545;

constexpr u32 kMPPlayerListSize = 96;
constexpr u32 kMPPlayerListWithStatesSize = 616;
constexpr u32 kMPReloadRequestSize = 16;
constexpr u32 kMPClientStateSize = 152;
constexpr u32 kMPHostActivitySize = 200;
constexpr u32 kMPInputSize = 52;
constexpr u32 kMPGuestInputSize = 64;
constexpr u32 kMPMapRecordSize = 65808;
constexpr u32 kMPMaxMapSize = 65535;
constexpr i32 kMPMaxPlayers = 4;
constexpr i32 kMPMaxClientData = 128;
constexpr i32 kMPInputWords = 6;
constexpr i32 kMPMaxQueuedInputs = 256;  // far above a sound peer's lead
constexpr i32 kMPMaxPendingInputs = kMPMaxPlayers * kMPMaxQueuedInputs;

enum MPReloadReason_e : u32 {
    kMPReloadJoin = 1,
    kMPReloadLeave = 2,
    kMPReloadDesync = 4,
    kMPReloadSlowDown = 8,
};

enum MPInputFlags_e : u8 { kMPInputSaveComplete = 1, kMPInputPauseMenu = 2, kMPInputNoSimulate = 4 };

// Owned bytes with their FNV-1 hash (0 when empty).
struct MPStateBuffer_s {
    Array<u8> data;
    u32 hash = 0;

    void Set(const void* bytes, u32 size);
    void Free();
    bool IsEmpty() const { return data.IsEmpty(); }
    i32 Size() const { return data.Size(); }
};

// One received input, decoded.
struct MPInput_s {
    u32 frame = 0;
    u32 words[kMPInputWords] = {};
    i16 mouse[4] = {};
    u16 checksum = 0;
    u16 sentFrame = 0;
    u8 flags = 0;
    u8 backlog = 0;
    u8 delay = 0;
};

// An input from a player that this machine's list does not hold yet: the
// others may apply a new list, and send for its start frame, before it does.
struct MPPendingInput_s {
    NetUserId_s player;
    NetUserId_s machine;
    MPInput_s input;
};

struct MPChecksum_s {
    u16 frame;
    u16 checksum;
};

struct MPGamePeer_s {
    NetUserId_s id;
    P2PConnectionRef connection;
    Array<MPInput_s> inputs;  // oldest first
    u32 gameStateHash = 0;
    i32 slot = -1;
    u32 advertisedDelay = 0;
    MPStateBuffer_s clientState;
    Array<MPChecksum_s> checksums;

    // The player's traffic goes through its own machine's connection.
    bool IsWholeMachine() const { return connection && connection->GetPeerId() == id; }
    bool IsLocal() const { return connection && connection->GetState() == kP2PStateLocal; }
};

// A player list as it arrived, checked.
struct MPPlayerList_s {
    u8 inLobby = 0;
    u32 startFrame = 0;
    i32 count = 0;
    u64 players[kMPMaxPlayers] = {};
    u64 machines[kMPMaxPlayers] = {};
    u16 slots[kMPMaxPlayers] = {};
    u16 stateLengths[kMPMaxPlayers] = {};
    const u8* states = nullptr;  // four 128-byte blocks, or null in the short form
};

class MPGameSM_s {
public:
    MPGameSM_s();
    virtual ~MPGameSM_s();
    MPGameSM_s(const MPGameSM_s&) = delete;
    MPGameSM_s& operator=(const MPGameSM_s&) = delete;

    // The game's side. The serialise requests are answered at once through
    // SetGameStateData and SetClientStateData.
    virtual void RequestGameStateSerialise() = 0;
    virtual void RequestGameMapData() {}
    virtual void RequestClientStateSerialise(i32 localIndex, const NetUserId_s& player) = 0;
    virtual void RequestClientStateDeserialise(i32 index, bool isLocal) = 0;
    virtual void RequestGameStateDeserialise(bool asHost, i32 playerCount, u32 playerMask, u32 localMask) = 0;
    virtual void RequestGotoLobby() {}
    virtual void RequestLightWeightChecksum() {}
    virtual void RequestIngameStatus() {}
    virtual void RequestSpawnLocalCoopPlayer(i32) {}
    virtual void RequestMouseWorldPosition(i32) {}
    virtual void RequestErrorPopup() {}
    virtual void NotifyPlayerMouseWorldPosition(i32, i32, i32, i32, i32) {}
    virtual void NotifyHostActivity(const char*, const char*) {}
    virtual void NotifySaveCompleteAllPeers() {}
    virtual void NotifyPlayerInGamePauseMenu(i32, bool) {}
    virtual void NotifyPlayerControlMethod(i32, i32) {}
    // An applied player list restarts every machine's random draws: the
    // integer noise is seeded 0 before this is called; the script type seeds
    // the script generator here.
    virtual void SeedRandomGenerators() {}

    // Around each game frame: PreFrameUpdate, then the frame when
    // ShouldSimulateFrame, then PostFrameUpdate.
    void PreFrameUpdate();
    void PostFrameUpdate();
    bool ShouldSimulateFrame() const { return m_peers.IsEmpty() ? true : m_frameReady != 0; }

    void Broadcast(const P2PMessageHeader_s* message);
    void StopSession();
    void SendRawMapData(const char* name, const void* data, u32 size);
    void BroadcastHostActivity(const char* first, const char* second);

    // What the game sets.
    void SetGameStateData(const void* data, u32 size) { m_gameState.Set(data, size); }
    void SetClientStateData(const void* data, u32 size) { m_clientState.Set(data, size); }
    const MPStateBuffer_s& GetGameState() const { return m_gameState; }
    const MPStateBuffer_s& GetClientState() const { return m_clientState; }
    void SetLightWeightChecksum(u16 checksum) { m_checksum = checksum; }
    u16 GetLightWeightChecksum() const { return m_checksum; }
    void SetMouseWorldPosition(i16 x, i16 y, i16 z, i16 w);
    // Leaving the game holds back the next list's news until the game runs
    // again; entering it leaves the lobby.
    void SetInGame(bool inGame);
    void SetInLobby(bool inLobby);
    void SetInGamePauseMenu(bool inMenu) { m_inPauseMenu = inMenu; }
    void SetInGameLocalPlayerCount(i32 count) { m_localPlayerCount = count; }
    void SetNoSimulateDetected(bool noSimulate) { m_noSimulate = noSimulate; }
    void NotifySaveComplete() { m_saveComplete = 1; }
    void Goto30FPS() { m_slowDownRequested = 1; }

    // Queries.
    u32 GetPlayerMask() const;
    u32 GetLocalPlayerMask() const;
    i32 GetFirstFreeSlot() const;
    bool AreAllPeersLocal() const;
    u32 GetCurrentFrame() const { return m_currentFrame; }
    u32 GetInputDelay() const { return m_inputDelay; }
    u32 GetReloadReasons() const { return m_reloadReasons; }
    u32 GetReloadPlayerMask() const { return m_reloadPlayerMask; }
    bool IsInLobby() const { return m_inLobby != 0; }
    bool IsLobbyLatched() const { return m_lobbyLatched != 0; }
    void ClearReloadReasons() { m_reloadReasons = 0; }
    // The players as the game counts them: during a reload those of the
    // reload's slot mask, otherwise the peers. GetPlayerNumber gives player
    // i's slot (-1 for none), GetPlayerStoreId its store id (0 for none or for
    // an id of another kind).
    i32 GetPlayerCount() const;
    i32 GetPlayerNumber(i32 i) const;
    u64 GetPlayerStoreId(i32 i) const;
    // The host waits for the first frame of players joining from elsewhere.
    bool IsAwaitingFirstFrameDropIn() const;
    bool IsNoSimulateAnyPlayer() const { return m_noSimulateAnyPlayer != 0; }
    bool IsReloadInProgress() const { return m_reloadInProgress != 0; }
    u32 GetStallFrames() const { return m_stallFrames; }
    const Array<MPGamePeer_s>& GetPeers() const { return m_peers; }
    Array<MPGamePeer_s>& GetPeers() { return m_peers; }
    MeshSession_c& GetMeshSession() { return m_meshSession; }

    // The input delay in frames for the largest round trip (ms) and the
    // frame-step scale: ceil(rtt × 1.2 / (16 × step)) + 1, kept within
    // 4 / step and 20 / step.
    static u32 ComputeInputDelay(f32 roundTripMs, i32 frameStep);
    // Reads a player list of either form; false for anything malformed.
    static bool ParsePlayerList(const u8* message, u32 length, u32 id, MPPlayerList_s* out);
    // The six packed words of an action block, and back: unpacked, the block
    // holds only what the words carry (every other action reads as not
    // pressed, value 0).
    static void PackInput(const InputActionState_c& block, u32 words[kMPInputWords]);
    static void UnpackInput(const u32 words[kMPInputWords], InputActionState_c* block);

    // The message handlers (registered for their ids; public for tests).
    void OnPlayerList(const P2PMessageRecvData_s* data);
    void OnReloadRequest(const P2PMessageRecvData_s* data);
    void OnGameState(const P2PMessageRecvData_s* data);
    void OnClientState(const P2PMessageRecvData_s* data);
    void OnInput(const P2PMessageRecvData_s* data);
    void OnHostActivity(const P2PMessageRecvData_s* data);
    void OnMapData(const P2PMessageRecvData_s* data);

protected:
    // Around each message handler's run: the game's side may hold the object
    // for it (its answers run script, which may drop the last reference), and
    // may delete it in EndDispatch.
    virtual void BeginDispatch() {}
    virtual void EndDispatch() {}
    // Whether the message came from the session owner (the host's own copies
    // come through its loopback).
    virtual bool IsFromHost(const P2PMessageRecvData_s* data) const;
    virtual bool IsHost() const { return m_meshSession.IsHost(); }
    // The net services' connection manager (null without one).
    virtual P2PConnectionManager_c* GetManager() const;
    // The start frame of the next list the host sends: two margins of
    // 40 / frame step past the frames this machine has sent input for. A
    // list the host sent earlier counts as applied even while its own copy
    // is still on the way through the loopback: two lists sent in a row
    // (players joining the lobby one after the other) would otherwise start
    // one frame apart, and the machines of the first would mix the inputs
    // they sent under it with those for the same frames under the second.
    u32 TakeListStartFrame();

private:
    friend class MPHandler_c;
    bool RequestGameState();
    void HostMembershipCheck(bool* endFrame);
    void FallBackToLocalGame(bool onlyLowest);
    void DropPeers() {
        m_peers.Clear();
        m_playing = 0;
    }
    // A machine of the game was lost (its link failed) and this one plays on
    // without it, alone or with the players left: says so and counts it for
    // the process.
    void ReportLostMachine(const MPGamePeer_s& peer, const char* whose, bool alone = true);
    void SortPeers();
    i32 FindPeer(const NetUserId_s& id) const;
    // The id of a player as the messages name it (SessionPlayerId): a store
    // id as it stands, a LAN player's value as one of the ids this machine
    // knows (its peers, the mesh session's members and their users, its own);
    // the empty id when none matches.
    NetUserId_s ResolvePlayer(u64 wire) const;
    void FrameGate();
    void SendInput(i32 localIndex, MPGamePeer_s& peer);
    void SendPlayerList(bool withStates);
    void SendLeaveList(const P2PConnectionRef& connection);
    void TakeInput(MPGamePeer_s& peer, const MPInput_s& input);

    Array<MPGamePeer_s> m_peers;
    u16 m_checksum = 0;
    i16 m_mouseWorldPosition[4] = {};
    u8 m_inGame = 0;
    u8 m_inLobby = 0;
    u8 m_lobbyLatched = 0;
    u8 m_inPauseMenu = 0;
    i32 m_localPlayerCount = 0;
    u8 m_noSimulate = 0;
    u8 m_noSimulateAnyPlayer = 0;
    u8 m_saveComplete = 0;
    u8 m_desyncDetected = 0;
    u8 m_slowDownRequested = 0;
    u8 m_playerListChanged = 0;
    u8 m_playerListNotifyAllowed = 1;
    u32 m_currentFrame = 0;
    u8 m_frameReady = 0;
    u32 m_reloadReasons = 0;
    u32 m_reloadPlayerMask = 0;
    u32 m_peerBacklog = 0;
    u32 m_inputDelay = 0;
    u32 m_stallFrames = 0;
    u32 m_nextInputFrame[2] = {};
    u32 m_lastListStart = 0;  // of the last list this host sent
    NetUserId_s m_ownerId;
    MPStateBuffer_s m_gameState;
    u8 m_reloadInProgress = 0;
    // Frames have been played with another machine since the peers were last
    // dropped.
    u8 m_playing = 0;
    MPStateBuffer_s m_clientState;
    Array<MPPendingInput_s> m_pendingInputs;
    MeshSession_c m_meshSession;
};

// How many times a machine of this process's game was lost in play (its link
// failed, it did not leave) so that the machines went on in different games:
// a run that counts any has not played one game to its end.
i32 GetMPLostMachineCount();

}  // namespace orm
