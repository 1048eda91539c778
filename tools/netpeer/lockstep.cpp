// The lockstep game (see lockstep.h). Lines it prints:
//
//   list start=S players=N noise=SEED     a player list was applied
//   client I local=0|1 len=N              a listed client state was handed over
//   load host=0|1 players=N mask=M local=L frame=F
//                                         the game state was loaded
//   reload REASONS MASK at=FRAME          a reload outside the lobby began
//   f FRAME HASH                          one simulated frame (from the start)
//   wrong-checksum FRAME (reported from there until a list comes), forged
//   KIND, map-sent SIZE, leaving FRAME
//   owner-changed                         the session changed owner
//   stats simulated=N stalled=N ms=MS rtt=MS delay=D game_ms=MS game_stalls=N
//         late_stalls=N               at the end: frames simulated and stalled
//         in all, the round trip the last delay came from, the time the logged
//         frames took and the frames stalled among them (late: after the
//         game's first second)
//
// The game starts at the first list that holds `players` players: every
// process starts in the lobby, where lists are applied at once; the host then
// leaves the lobby, so that later changes move the game state. Forgeries
// (forge:KIND): a non-host sends list-peer (a list of its own), state-other (a
// client state for another player), input-other (a guest input naming another
// player) or flood (1,000 inputs far ahead); the host sends list-n5 (five
// players), list-slot7, list-state200 (a 200-byte client state) or sizes
// (every message id at wrong lengths, big messages claiming data they lack).
// A process that left (leave:FRAME) runs on for two seconds, or with
// stay:PATH until that file exists: as a player who left goes on in the game
// while the others let it go, however long their machines take to see it.
#include "tools/netpeer/lockstep.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>

#include "engine/core/callback.h"
#include "engine/core/fnv.h"
#include "engine/core/little_endian.h"
#include "engine/core/random.h"
#include "engine/input/action_state.h"
#include "engine/input/controller_manager.h"
#include "engine/net/mp_game_sm.h"
#include "engine/net/net_services.h"
#include "engine/net/p2p_connection_manager.h"
#include "engine/net/p2p_message_handlers.h"
#include "engine/net/session_player_id.h"

namespace netpeer {
namespace {

using Clock = std::chrono::steady_clock;
constexpr uint32_t kDoneId = 0xC0DE0030;

void Say(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Say(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
    std::putchar('\n');
    std::fflush(stdout);
}

std::vector<uint8_t> Message(uint32_t id, uint32_t length) {
    std::vector<uint8_t> m(length, 0);
    const orm::P2PMessageHeader_s h = orm::P2PMessageHeader_s::Make(id, orm::kP2PKindReliable, length);
    std::memcpy(m.data(), &h, sizeof(h));
    return m;
}

const orm::P2PMessageHeader_s* AsHeader(const std::vector<uint8_t>& m) {
    return reinterpret_cast<const orm::P2PMessageHeader_s*>(m.data());
}

orm::P2PConnectionManager_c* Manager() {
    orm::NetServices_c* services = orm::NetServices_c::GetInstance();
    return services ? services->GetConnectionManager() : nullptr;
}

// The game's whole state.
struct State_s {
    uint32_t frame = 0;
    uint32_t players[4] = {};  // stirred by each slot's input
    uint32_t noise = 0;        // stirred by the noise draws
    uint32_t mix = 0;
};

uint32_t Stir(uint32_t a, uint32_t w) { return (a ^ w) * 16777619u; }

class Game final : public orm::MPGameSM_s {
public:
    explicit Game(const LockstepOptions& options) : m_options(options) {
        orm::RegisterP2PMessageHandler(
            kDoneId, new orm::CallbackClassP1<Game, const orm::P2PMessageRecvData_s*>(this, &Game::OnDone));
        ResetState();
    }
    ~Game() override { orm::UnregisterP2PMessageHandlerOf(kDoneId, this); }

    // --- the game's answers ---------------------------------------------------------
    void RequestGameStateSerialise() override { SetGameStateData(&m_state, sizeof(m_state)); }
    void RequestClientStateSerialise(i32, const orm::NetUserId_s& player) override {
        const uint64_t id = orm::SessionPlayerId(player);
        SetClientStateData(&id, sizeof(id));
    }
    void RequestClientStateDeserialise(i32 index, bool isLocal) override {
        Say("client %d local=%d len=%d", index, isLocal ? 1 : 0, GetClientState().Size());
    }
    void RequestGameStateDeserialise(bool asHost, i32 count, u32 mask, u32 localMask) override {
        const orm::MPStateBuffer_s& state = GetGameState();
        if (state.Size() == static_cast<i32>(sizeof(m_state))) std::memcpy(&m_state, state.data.Data(), sizeof(m_state));
        m_state.frame = GetCurrentFrame();
        m_localGame = count <= 1;
        SetInGame(true);
        Say("load host=%d players=%d mask=%x local=%x frame=%u", asHost ? 1 : 0, count, mask, localMask, m_state.frame);
    }
    void RequestLightWeightChecksum() override {
        u16 checksum = static_cast<u16>(orm::Fnv1Hash(&m_state, sizeof(m_state)));
        // From the chosen frame until the reload that follows, so that the
        // host gets to compare one of them.
        if (Started() && m_options.wrongAt >= 0 && !m_reloaded && m_state.frame >= m_start + m_options.wrongAt) {
            checksum ^= 0x5A5A;
            if (!m_wrong) Say("wrong-checksum %u", m_state.frame);
            m_wrong = true;
        }
        SetLightWeightChecksum(checksum);
    }
    void RequestErrorPopup() override { Say("owner-changed"); }
    void SeedRandomGenerators() override {
        ResetState();
        m_reloaded = m_wrong;
        Say("list start=%u players=%d noise=%d", GetCurrentFrame(), GetPeers().Size(), orm::GetNoiseRandomSeed());
        if (!Started() && GetPeers().Size() >= m_options.players) m_start = static_cast<long>(GetCurrentFrame());
    }

    // --- one frame ------------------------------------------------------------------
    // Returns false once the run is over.
    bool Frame(long elapsedMs) {
        PreFrameUpdate();
        if (GetReloadReasons() != m_lastReasons) {
            m_lastReasons = GetReloadReasons();
            if (m_lastReasons && !IsInLobby())
                Say("reload %u %x at=%u", m_lastReasons, GetReloadPlayerMask(), m_state.frame);
        }
        // The host starts the game once everyone is there.
        if (IsHost() && IsInLobby() && GetPeers().Size() >= m_options.players) {
            SetInLobby(false);
            SetInGame(true);
        }
        if (!GetPeers().IsEmpty()) m_rtt = 0.0f;
        for (const orm::MPGamePeer_s& p : GetPeers())
            if (p.connection && p.connection->GetState() == orm::kP2PStateConnected)
                m_rtt = std::max(m_rtt, p.connection->GetRoundTripTime());
        if (Started() && m_startMs < 0) m_startMs = elapsedMs;
        const bool playing = !GetPeers().IsEmpty() || m_localGame;
        if (playing && ShouldSimulateFrame()) {
            Simulate();
            ++m_simulated;
        } else if (!GetPeers().IsEmpty()) {
            ++m_stalled;
            if (Started() && !Logged()) {
                ++m_gameStalls;
                if (elapsedMs - m_startMs >= 1000) ++m_lateStalls;
            }
        }
        if (Started() && Logged() && m_gameMs < 0) m_gameMs = elapsedMs - m_startMs;
        WriteLocalInput();
        PostFrameUpdate();
        if (Started()) AtFrame();
        if (m_leftAt >= 0)
            return m_options.stayFile.empty() ? elapsedMs - m_leftAt < 2000 : ::access(m_options.stayFile.c_str(), F_OK) != 0;
        if (m_doneAt < 0) return true;
        for (const orm::MPGamePeer_s& p : GetPeers())
            if (!p.IsLocal() && p.IsWholeMachine() && !HeardDone(p.id)) return true;
        return elapsedMs - m_doneAt < 500;
    }
    void Finish(long elapsedMs) {
        if (m_doneAt >= 0) return;
        m_doneAt = elapsedMs;
        Send(Message(kDoneId, 8));
    }
    bool Logged() const { return Started() && static_cast<long>(m_state.frame) >= m_start + m_options.frames; }
    bool Left() const { return m_leftAt >= 0; }
    void Leave(long elapsedMs) {
        Say("leaving %u", m_state.frame);
        m_leftAt = elapsedMs;
        orm::NetServices_c* services = orm::NetServices_c::GetInstance();
        if (orm::LocalPlayer_c* player = services ? services->FindLocalPlayer(services->GetInitialUserId()) : nullptr)
            player->LeaveSession();
    }
    bool LeaveDue() const {
        return Started() && m_leftAt < 0 && m_options.leaveAt >= 0 &&
               static_cast<long>(m_state.frame) >= m_start + m_options.leaveAt;
    }

    void PrintStats(long elapsedMs) {
        Say("stats simulated=%ld stalled=%ld ms=%ld rtt=%.1f delay=%u game_ms=%ld game_stalls=%ld late_stalls=%ld",
            m_simulated, m_stalled, elapsedMs, m_rtt, GetInputDelay(), m_gameMs, m_gameStalls, m_lateStalls);
    }

private:
    bool Started() const { return m_start >= 0; }

    void ResetState() {
        m_state = State_s();
        m_state.frame = GetCurrentFrame();
    }

    void Simulate() {
        const orm::Array<orm::MPGamePeer_s>& peers = GetPeers();
        for (i32 i = 0; i < peers.Size(); ++i) {
            const orm::InputActionState_c* block = framework::GetActionBlock(2 + i);
            if (!block) continue;
            u32 words[orm::kMPInputWords];
            PackInput(*block, words);
            uint32_t& acc = m_state.players[peers[i].slot & 3];
            for (u32 w : words) acc = Stir(acc, w);
        }
        const uint32_t draw = static_cast<uint32_t>(static_cast<int32_t>(orm::NoiseRandomFloat() * 1000000.0f));
        m_state.noise = Stir(m_state.noise, draw);
        m_state.mix = Stir(m_state.mix, m_state.noise ^ m_state.players[0] ^ m_state.players[1] ^ m_state.players[2] ^
                                             m_state.players[3]);
        if (Started() && static_cast<long>(m_state.frame) >= m_start && !Logged())
            Say("f %u %08x", m_state.frame, orm::Fnv1Hash(&m_state, sizeof(m_state)));
        ++m_state.frame;
    }

    // This machine's player presses what a counter and its id make up.
    void WriteLocalInput() {
        orm::InputActionState_c* block = framework::GetActionBlock(0);
        if (!block) return;
        uint64_t seed = 0;
        for (const orm::NetUserId_s& id : GetMeshSession().GetLocalMembers()) seed = orm::SessionPlayerId(id);
        uint32_t x = orm::Fnv1Hash(&seed, sizeof(seed), 0x811C9DC5u + m_inputs++);
        for (i32 id = 16; id <= 84; ++id) {
            if (id == 37 || id == 38) {
                block->AddAnalogAction(id);
                block->analog.Find(id)->value = static_cast<float>((x >> (id % 28)) & 15) / 15.0f;
                continue;
            }
            block->AddDigitalAction(id);
            const uint32_t bits = (x >> (id % 29)) & 7;
            *block->digital.Find(id) = ((bits & 1) ? orm::kActionPressed : 0u) | ((bits & 2) ? orm::kActionDown : 0u) |
                                       ((bits & 4) ? orm::kActionReleased : 0u);
        }
        block->mouseEnabled = x & 1;
    }

    void AtFrame() {
        const long frame = static_cast<long>(m_state.frame) - m_start;
        if (!m_options.forge.empty() && !m_forged && frame >= m_options.forgeAt) {
            m_forged = true;
            Forge(m_options.forge);
        }
        if (!m_options.mapFile.empty() && !m_mapSent && frame >= 10 && IsHost()) {
            m_mapSent = true;
            // A map record carries at most 64 KiB: no more of the file is read.
            std::ifstream in(m_options.mapFile, std::ios::binary);
            std::vector<uint8_t> bytes(65536);
            in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
            bytes.resize(static_cast<size_t>(in.gcount()));
            SendRawMapData("map", bytes.data(), static_cast<u32>(bytes.size()));
            Say("map-sent %zu", bytes.size());
        }
    }

    // To every other machine of the session (and, for the host's forgeries,
    // itself through the loopback).
    void Send(const std::vector<uint8_t>& m, bool includingSelf = false) {
        orm::P2PConnectionManager_c* manager = Manager();
        if (!manager) return;
        for (const orm::MPGamePeer_s& p : GetPeers())
            if (p.IsWholeMachine() && p.connection->IsUsable() && (includingSelf || !p.IsLocal()))
                manager->QueueMessage(p.connection, AsHeader(m));
    }

    // A list of the current players as the host would send it.
    std::vector<uint8_t> List(bool withStates) {
        std::vector<uint8_t> m = Message(withStates ? orm::kMPIdPlayerListWithStates : orm::kMPIdPlayerList,
                                         withStates ? orm::kMPPlayerListWithStatesSize : orm::kMPPlayerListSize);
        orm::PutLE32(&m[12], GetCurrentFrame() + 100);
        const orm::Array<orm::MPGamePeer_s>& peers = GetPeers();
        orm::PutLE32(&m[16], static_cast<u32>(peers.Size()));
        for (i32 i = 0; i < 4; ++i) orm::PutLE16(&m[88 + 2 * i], 0xFFFF);
        for (i32 i = 0; i < peers.Size() && i < 4; ++i) {
            orm::PutLE64(&m[24 + 8 * i], orm::SessionPlayerId(peers[i].id));
            orm::PutLE64(&m[56 + 8 * i], orm::SessionPlayerId(peers[i].connection->GetPeerId()));
            orm::PutLE16(&m[88 + 2 * i], static_cast<u32>(peers[i].slot));
        }
        return m;
    }

    const orm::MPGamePeer_s* Other() {
        const orm::NetUserId_s me = GetMeshSession().GetFirstLocalMember();
        for (const orm::MPGamePeer_s& p : GetPeers())
            if (!(p.id == me)) return &p;
        return nullptr;
    }

    void Forge(const std::string& kind) {
        const orm::MPGamePeer_s* other = Other();
        if (!other) return;
        if (kind == "list-peer") {
            std::vector<uint8_t> m = List(false);
            orm::PutLE32(&m[16], 1);
            orm::PutLE64(&m[24], orm::SessionPlayerId(GetMeshSession().GetFirstLocalMember()));
            orm::PutLE64(&m[56], orm::SessionPlayerId(GetMeshSession().GetFirstLocalMember()));
            orm::PutLE16(&m[88], 0);
            for (i32 i = 1; i < 4; ++i) orm::PutLE16(&m[88 + 2 * i], 0xFFFF);
            Send(m);
        } else if (kind == "state-other") {
            std::vector<uint8_t> m = Message(orm::kMPIdClientState, orm::kMPClientStateSize);
            orm::PutLE64(&m[8], orm::SessionPlayerId(other->id));
            orm::PutLE32(&m[16], GetGameState().hash);
            orm::PutLE16(&m[20], 4);
            Send(m);
        } else if (kind == "input-other") {
            std::vector<uint8_t> m = Message(orm::kMPIdGuestInput, orm::kMPGuestInputSize);
            for (u32 f = 0; f < 40; ++f) {
                orm::PutLE32(&m[8], GetCurrentFrame() + f);
                orm::PutLE32(&m[12], 0xFFFFFFFF);
                orm::PutLE64(&m[56], orm::SessionPlayerId(other->id));
                Send(m);
            }
        } else if (kind == "flood") {
            std::vector<uint8_t> m = Message(orm::kMPIdInput, orm::kMPInputSize);
            for (u32 i = 0; i < 1000; ++i) {
                orm::PutLE32(&m[8], GetCurrentFrame() + 1000 + i);
                orm::PutLE32(&m[12], 0xFFFFFFFF);
                Send(m);
            }
        } else if (kind == "list-n5") {
            std::vector<uint8_t> m = List(false);
            orm::PutLE32(&m[16], 5);
            Send(m, true);
        } else if (kind == "list-slot7") {
            std::vector<uint8_t> m = List(false);
            orm::PutLE16(&m[88], 7);
            Send(m, true);
        } else if (kind == "sizes") {
            // Every message id at lengths other than its own, and the big
            // messages' id as a plain 16-byte message whose size field claims
            // data it does not hold.
            const std::pair<u32, u32> fixed[] = {
                {orm::kMPIdPlayerList, orm::kMPPlayerListSize},    {orm::kMPIdPlayerListWithStates, orm::kMPPlayerListWithStatesSize},
                {orm::kMPIdClientState, orm::kMPClientStateSize},  {orm::kMPIdInput, orm::kMPInputSize},
                {orm::kMPIdGuestInput, orm::kMPGuestInputSize},    {orm::kMPIdReloadRequest, orm::kMPReloadRequestSize},
                {orm::kMPIdHostActivity, orm::kMPHostActivitySize}};
            for (const auto& [id, size] : fixed)
                for (u32 length : {8u, 9u, size - 1, size + 1, 4096u})
                    if (length != size) Send(Message(id, length), true);
            for (u32 id : {orm::kMPIdGameState, orm::kMPIdMapData})
                for (u32 claim : {1u, 4096u, 0x7FFFFFFFu, 0x80000010u, orm::kMPMapRecordSize}) {
                    std::vector<uint8_t> m = Message(id, 16);
                    orm::PutLE32(&m[12], claim);
                    Send(m, true);
                }
        } else if (kind == "list-state200") {
            std::vector<uint8_t> m = List(true);
            orm::PutLE16(&m[96], 200);
            Send(m, true);
        } else {
            Say("error unknown forgery %s", kind.c_str());
            return;
        }
        Say("forged %s", kind.c_str());
    }

    void OnDone(const orm::P2PMessageRecvData_s* data) {
        if (data->connection) m_doneFrom.push_back(data->connection->GetPeerId());
    }
    bool HeardDone(const orm::NetUserId_s& id) const {
        for (const orm::NetUserId_s& d : m_doneFrom)
            if (d == id) return true;
        return false;
    }

    const LockstepOptions& m_options;
    State_s m_state;
    long m_start = -1;
    bool m_localGame = false;
    bool m_forged = false;
    bool m_wrong = false, m_reloaded = false;
    bool m_mapSent = false;
    u32 m_lastReasons = 0;
    uint32_t m_inputs = 0;
    long m_simulated = 0, m_stalled = 0;
    long m_startMs = -1, m_gameMs = -1, m_gameStalls = 0, m_lateStalls = 0;
    float m_rtt = 0.0f;  // the largest round trip when the delay was last computed
    long m_doneAt = -1, m_leftAt = -1;
    std::vector<orm::NetUserId_s> m_doneFrom;
};

}  // namespace

bool ParseLockstepOptions(const std::vector<std::string>& args, LockstepOptions* out, std::string* error) {
    LockstepOptions o;
    if (!args.empty() && !args[0].empty()) o.frames = std::strtol(args[0].c_str(), nullptr, 10);
    for (size_t i = 1; i < args.size(); ++i) {
        const size_t eq = args[i].find(':');
        const std::string key = args[i].substr(0, eq), value = eq == std::string::npos ? "" : args[i].substr(eq + 1);
        const long number = std::strtol(value.c_str(), nullptr, 10);
        if (key == "players") o.players = static_cast<int>(number);
        else if (key == "wrong") o.wrongAt = number;
        else if (key == "leave") o.leaveAt = number;
        else if (key == "stay") o.stayFile = value;
        else if (key == "forge") o.forge = value;
        else if (key == "forgeat") o.forgeAt = number;
        else if (key == "pace") o.pace = static_cast<int>(number);
        else if (key == "map") o.mapFile = value;
        else if (key == "limit") o.limitMs = number;
        else {
            *error = "unknown lockstep option \"" + args[i] + "\"";
            return false;
        }
    }
    *out = o;
    return true;
}

int RunLockstep(const LockstepOptions& options, const std::function<void()>& pump) {
    if (!framework::GetActionBlock(0)) framework::InitControllers();
    Game game(options);
    game.SetInLobby(true);
    const Clock::time_point start = Clock::now();
    auto elapsed = [&] {
        return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
    };
    const auto step = options.pace > 0 ? std::chrono::microseconds(1000000 / options.pace) : std::chrono::microseconds(1000);
    Clock::time_point next = start;
    int status = 0;
    while (game.Frame(elapsed())) {
        if (game.LeaveDue()) game.Leave(elapsed());
        if (game.Logged() && !game.Left()) game.Finish(elapsed());
        if (elapsed() > options.limitMs) {
            Say("error lockstep: out of time");
            status = 1;
            break;
        }
        pump();
        next += step;
        if (options.pace > 0) std::this_thread::sleep_until(next);
        else std::this_thread::sleep_for(step);
    }
    game.PrintStats(elapsed());
    // Machines that went on without each other have not played one game.
    if (orm::GetMPLostMachineCount() > 0) {
        Say("error lockstep: a machine of the game was lost in play");
        status = 1;
    }
    return status;
}

}  // namespace netpeer
