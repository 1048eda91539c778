/*
 * Runs the LAN online services. Sign-in reads the configured player addresses and checks them.
 * After that, every Update reads them again. While a session user is set, it connects to each
 * other player through the connection manager and sends each one a single reliable hello. OnHello
 * marks the slot whose connection carried a hello. Each step then rebuilds the local player's
 * member list from this machine plus every slot that answered. A slot loses its connection and
 * hello flags when the connection closes or the session ends. FailSession ends the session when
 * the UDP socket could not be opened.
 */
#include "engine/net/orm_net_services.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/config/config_system.h"
#include "engine/core/engine.h"
#include "engine/core/std_string.h"
#include "engine/net/net_callback.h"
#include "engine/net/net_results.h"
#include "engine/net/orm_local_player.h"
#include "engine/net/orm_signalling.h"
#include "engine/net/p2p_connection_manager.h"
#include "engine/net/p2p_message_handlers.h"

namespace orm {

// The hello handler holds this pointer, so it is unregistered before the slots are released.
OrmNetServices_c::~OrmNetServices_c() {
    UnregisterP2PMessageHandlerOf(kP2PIdLanHello, this);
    ReleaseSlots();
}

bool OrmNetServices_c::Init() {
    NetServices_c::Init();
    RegisterP2PMessageHandler(kP2PIdLanHello, new CallbackClassP1<OrmNetServices_c, const P2PMessageRecvData_s*>(
                                                  this, &OrmNetServices_c::OnHello));
    Register(true);
    m_initialised = 1;
    return true;
}

// Every unusable setting is reported on standard error and refuses sign-in. On success, user 0 is
// posted as logged in.
bool OrmNetServices_c::SignIn(bool) {
    if (!CanReachConfiguredPlayers()) return false;
    m_signedIn = 1;
    PostUserState(0, kNetStateLoggedIn);
    return true;
}

// Before sign-in, neither the base update nor the LAN step runs.
void OrmNetServices_c::Update(float dt) {
    if (!m_signedIn) return;
    NetServices_c::Update(dt);
    LanStep();
}

void OrmNetServices_c::Shutdown() {
    ReleaseSlots();
    NetServices_c::Shutdown();
}

// Dropping each slot's reference lets the manager's next Update remove the connection once only
// its two lists hold it.
void OrmNetServices_c::ReleaseSlots() {
    for (PeerSlot& slot : m_slots) slot.connection.Reset();
}

namespace {

// Looks up "PlayerN" in the "OrmNetService" namespace, or gives null without a config system. The
// checks below also look up Player0 and Player5.
const ConfigVar_c* FindPlayerVar(ConfigSystem_c* config, i32 number) {
    char name[24];
    std::snprintf(name, sizeof(name), "Player%d", number);
    return config ? config->FindVar(name, "OrmNetService") : nullptr;
}

// A setting's value as a line shows it: at most 64 bytes, control bytes (a
// NUL among them) as \xNN.
std::string Shown(const String_c& text) { return ShownInLine(std::string_view(text.CStr(), std::min<u32>(text.Length(), 64))); }

}  // namespace

// Rebuilt from nothing on each call, at sign-in and on every step. Example: with Player1, Player2
// and Player4 set, the count is 2, and slots 2 and 3 are zeroed.
void OrmNetServices_c::ReadConfiguredPlayers() {
    ConfigSystem_c* config = GetConfigSystem();
    // The players are Player1 up to the first one not set.
    m_playerCount = 0;
    while (m_playerCount < kMaxPlayers) {
        const ConfigVar_c* var = FindPlayerVar(config, m_playerCount + 1);
        if (!var) break;
        PeerSlot& slot = m_slots[m_playerCount];
        std::memset(slot.address, 0, sizeof(slot.address));
        // Copies at most 32 bytes. Byte 33 was zeroed just before, so the address always ends in a
        // NUL, even for a longer value.
        std::strncpy(slot.address, var->text.CStr(), kMaxAddressLength);
        ++m_playerCount;
    }
    // Unused slots are cleared so that an address read on an earlier call cannot remain.
    for (i32 i = m_playerCount; i < kMaxPlayers; ++i) std::memset(m_slots[i].address, 0, sizeof(m_slots[i].address));
    // A missing variable, "Player1" or any other text leaves index 0. The index is not checked
    // against the count here; CanReachConfiguredPlayers refuses sign-in for that case.
    m_playerIndex = 0;
    const ConfigVar_c* number = config ? config->FindVar("ormPlayerNumber", GetCommandLineArgsNamespace()) : nullptr;
    if (number) {
        if (number->text == "Player2") m_playerIndex = 1;
        if (number->text == "Player3") m_playerIndex = 2;
        if (number->text == "Player4") m_playerIndex = 3;
    }
}

bool OrmNetServices_c::CanReachConfiguredPlayers() {
    ReadConfiguredPlayers();
    ConfigSystem_c* config = GetConfigSystem();
    const i32 n = m_playerCount;
    bool usable = true;
    for (i32 i = 1; i <= n; ++i) {
        const ConfigVar_c* var = FindPlayerVar(config, i);
        u32 address = 0;
        u16 port = 0;
        // The address used is the text up to a NUL byte (&#0; in the file)
        // and at most its first 32 bytes: a value that holds more would name
        // another machine or port than it says.
        const char* why = std::strlen(var->text.CStr()) != var->text.Length()
                              ? "it holds a NUL byte"
                              : ParseLanAddress(var->text.CStr(), &address, &port);
        if (!why && var->text.Length() > static_cast<u32>(kMaxAddressLength))
            why = "it is longer than the 32 characters an address is read to";
        // Each bad setting is reported, not only the first, before the result is returned.
        if (why) {
            std::fprintf(stderr, "LAN: OrmNetService Player%d=\"%s\" cannot be used: %s; sign-in refused\n", i,
                         Shown(var->text).c_str(), why);
            usable = false;
        }
    }
    // Player variables after a gap are not read.
    bool gap = false;
    // Starts at n + 2 because Player(n+1) is known to be unset. With n = 1 and Player3 set,
    // Player3 is named and gap becomes true.
    for (i32 i = n + 2; i <= kMaxPlayers; ++i) {
        if (const ConfigVar_c* var = FindPlayerVar(config, i)) {
            std::fprintf(stderr,
                         "LAN: OrmNetService Player%d=\"%s\" is ignored: Player%d is not set, and the players end at "
                         "the first gap\n",
                         i, Shown(var->text).c_str(), n + 1);
            gap = true;
        }
    }
    // Only Player1 to Player4 name players; an off-by-one name is said.
    for (const i32 i : {0, kMaxPlayers + 1}) {
        if (const ConfigVar_c* var = FindPlayerVar(config, i))
            std::fprintf(stderr, "LAN: OrmNetService Player%d=\"%s\" is ignored: the players are Player1 to Player%d\n",
                         i, Shown(var->text).c_str(), kMaxPlayers);
    }
    // Any number other than Player2 to Player4 gives Player1: one that is
    // none of the players' names (a typo would make two Player1s) is said.
    const ConfigVar_c* number = config ? config->FindVar("ormPlayerNumber", GetCommandLineArgsNamespace()) : nullptr;
    if (number) {
        bool named = false;
        // The text is compared with Player1 to Player4. Player1 counts as named even though
        // ReadConfiguredPlayers has no case for it, since 0 is already its default index.
        for (i32 i = 1; i <= kMaxPlayers; ++i) named = named || number->text == ("Player" + std::to_string(i)).c_str();
        if (!named)
            std::fprintf(stderr,
                         "LAN: ormPlayerNumber=\"%s\" is none of Player1 to Player%d, so this machine plays as "
                         "Player1\n",
                         Shown(number->text).c_str(), kMaxPlayers);
    }
    // Without players this machine plays alone, as Player1.
    if (m_playerIndex >= n && !(n == 0 && m_playerIndex == 0)) {
        // Reached when the index is at or past the count, except index 0 with no players. Example:
        // Player1 and Player3 are set, with ormPlayerNumber=Player2. Then n is 1, gap is true and
        // the index is 1, so the line says "sets no Player2, so only Player1 plays".
        std::string read = gap      ? "sets no Player" + std::to_string(n + 1)
                           : n == 0 ? std::string("sets no Player variable")
                           : n == 1 ? std::string("sets 1 Player variable")
                                    : "sets " + std::to_string(n) + " Player variables";
        read += n == 0   ? ", so this machine plays alone as Player1"
                : n == 1 ? ", so only Player1 plays"
                         : ", so only Player1 to Player" + std::to_string(n) + " play";
        std::fprintf(stderr, "LAN: ormPlayerNumber=Player%d is beyond the players read: OrmNetService %s; sign-in refused\n",
                     m_playerIndex + 1, read.c_str());
        usable = false;
    }
    return usable;
}

void OrmNetServices_c::LanStep() {
    // Reading again first keeps the addresses and the index current for everything below.
    ReadConfiguredPlayers();
    // Nobody can join a session on a machine that cannot be reached.
    if (m_sessionUserId != -1 && m_connectionManager)
        if (const char* reason = m_connectionManager->GetListenError()) FailSession(reason);
    // FailSession above sets the session user to -1, so in that case the next loop drops every
    // slot in the same step.
    const i32 n = m_playerCount;
    for (i32 j = 0; j < n; ++j) {
        PeerSlot& slot = m_slots[j];
        // The slot loses its reference and both hello flags, so the peer becomes a member again
        // only after a new hello.
        if (slot.connection && (slot.connection->GetState() == kP2PStateClosed || m_sessionUserId == -1)) {
            slot.connection.Reset();
            slot.helloSent = slot.helloReceived = 0;
        }
    }
    if (m_sessionUserId != -1) {
        if (!m_connectionManager) return;
        for (i32 j = 0; j < n; ++j) {
            PeerSlot& slot = m_slots[j];
            // This machine's own slot never connects, and a peer that has already greeted needs
            // nothing more.
            if (j == m_playerIndex || slot.helloReceived) continue;
            // GetConnection returns the listed connection for this text id, or makes one when none
            // is listed.
            slot.connection = m_connectionManager->GetConnection(NetUserId_s::FromText(slot.address));
            // Sent once per held connection, and only once it carries traffic. Until then the slot
            // tries again each step. The header gives the message a length of 8.
            if (slot.connection && !slot.helloSent && slot.connection->IsUsable()) {
                const P2PMessageHeader_s hello = P2PMessageHeader_s::Make(kP2PIdLanHello, kP2PKindReliable, 8);
                m_connectionManager->QueueMessage(slot.connection, &hello);
                slot.helloSent = 1;
            }
        }
    }

    // Uses the session user's player, else the player at this machine's index, else a new LAN
    // player for that index posted as created. Whenever the session user's player is missing, the
    // chosen player is marked logged in and given this machine's id.
    LocalPlayer_c* player = FindLocalPlayer(m_sessionUserId);
    if (!player) {
        player = FindLocalPlayer(m_playerIndex);
        if (!player) {
            player = new OrmLocalPlayer_c(m_playerIndex);
            AppendLocalPlayer(player);
            PostUserState(m_playerIndex, kNetStateCreated);
        }
        player->SetSignInState(kNetStateLoggedIn);
        // This machine's id is the text of its own configured address.
        player->SetNetUserId(NetUserId_s::FromText(m_slots[m_playerIndex].address));
    }

    Array<SessionMember_s>& members = player->GetMembers();
    // Rebuilt every step, so a slot whose connection closed drops out of the list at once. This
    // machine is always included.
    members.Clear();
    for (i32 j = 0; j < n; ++j) {
        PeerSlot& slot = m_slots[j];
        if (j != m_playerIndex && !slot.helloReceived) continue;
        SessionMember_s& member = members.EmplaceBack();
        member.id = NetUserId_s::FromText(slot.address);
        member.index = j;
        // Slot 0 (Player1) is the owner. Example: with index 1 and slot 0 answered, slot 0 is
        // flagged owner and slot 1 is flagged me.
        member.flags = (j == 0 ? kSessionMemberOwner : 0u) | (j == m_playerIndex ? kSessionMemberMe : 0u);
        // The member's connection stays held: dropped, the manager would close
        // it while the peer may still wait for this side's hello (which then
        // never arrives), and a peer that goes would stay a member.
    }
}

void OrmNetServices_c::FailSession(const char* reason) {
    // Read before it is cleared below, so the error names the user whose session failed.
    const i32 userId = m_sessionUserId;
    std::fprintf(stderr, "LAN session: no other player can reach this machine (UDP platform: %s); the session fails\n",
                 reason);
    // Every local player's session is reset, not only the session user's.
    for (LocalPlayer_c* player : m_localPlayers) player->ResetSession();
    m_sessionUserId = -1;
    const SessionErrorResult_s record{userId, static_cast<i32>(kNetErrorCommunication)};
    NetCallbackBase::Broadcast(kNetResultSessionError, &record);
}

void OrmNetServices_c::OnHello(const P2PMessageRecvData_s* data) {
    // Unreliable hellos are ignored.
    if (!data->IsReliable()) return;
    // The sender is found by connection pointer, so a hello on a connection that no slot holds
    // marks nothing.
    for (PeerSlot& slot : m_slots)
        if (slot.connection.Get() == data->connection) slot.helloReceived = 1;
}

}  // namespace orm
