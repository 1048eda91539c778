/*
 * Wraps one store peer-to-peer interface, the client's or the game server's, in a script object,
 * and adds byte-order helpers and the send and session-error constants. Reads go through the
 * engine's packet handoff when it is active and the wrapped interface is the client's, otherwise
 * straight to the interface on channel 0; sends always go to the interface. The script functions
 * check their arguments, call these methods and report success as 1 or 0, filling any table the
 * caller passes. Working objects come from KSteam.NewClientNetworking or
 * KSteam.NewServerNetworking; K.NewNetworking pushes null.
 */
#include "lib/varrow_steam/networking/gm_Networking.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/net/store_packet_handoff.h"
#include "lib/varrow_misc/binary_streamer.h"
#include "lib/varrow_steam/script_args.h"
#include "script/gmMachine.h"
#include "script/gmTableObject.h"

namespace varrow_steam {

// With no interface held, this and every other method answers false or 0 without calling the
// store.
bool Networking::AcceptP2PSessionWithUser(u64 id) {
    return m_networking && m_networking->AcceptP2PSessionWithUser(CSteamID(id));
}

// Only the client's interface reads through the handoff, and only while the handoff is active; a
// server object compares unequal to SteamNetworking() and always reads its own queue.
bool Networking::ReadsHandoff() const {
    return m_networking && m_networking == SteamNetworking() && orm::StorePacketHandoff_c::IsActive();
}

u32 Networking::GetP2PPacketSize() {
    uint32 size = 0;
    // A failed peek counts as no packet waiting.
    if (ReadsHandoff()) return orm::StorePacketHandoff_c::PeekSize(&size) ? size : 0;
    // Only channel 0 is looked at.
    return m_networking && m_networking->IsP2PPacketAvailable(&size, 0) ? size : 0;
}

bool Networking::GetP2PSessionState(u64 id, P2PSessionState_t* state) {
    return m_networking && state && m_networking->GetP2PSessionState(CSteamID(id), state);
}

bool Networking::ReadP2PPacket(void* destination, u32 capacity, u32* size, u64* sender) {
    if (!m_networking) return false;
    // The handoff reports the size and the sender itself, and these lines do not clamp its size.
    if (ReadsHandoff()) return orm::StorePacketHandoff_c::Pop(destination, capacity, size, sender);
    uint32 read = 0;
    CSteamID from;
    // Reads from channel 0 only.
    if (!m_networking->ReadP2PPacket(destination, capacity, &read, &from, 0)) return false;
    // The reported size never exceeds capacity: a read reporting 300 bytes into a 256-byte
    // capacity reports 256.
    if (size) *size = std::min<u32>(read, capacity);
    if (sender) *sender = from.ConvertToUint64();
    return true;
}

// The streamer is grown to capacity so the packet lands straight in its buffer, then cut to the
// bytes read, or to empty when nothing was read or the first resize failed.
bool Networking::ReadP2PPacket(varrow_misc::BinaryStreamer& streamer, u32 capacity, u32* size, u64* sender) {
    u32 read = 0;
    bool ok = false;
    if (streamer.Resize(capacity)) {
        u8* contents = const_cast<u8*>(streamer.GetContents());
        // When the streamer gives no buffer, capacity 0 is passed so nothing is written.
        ok = ReadP2PPacket(contents, contents ? capacity : 0, &read, sender);
        // The borrowed contents are handed back before the second Resize changes the buffer.
        streamer.ReleaseContents(contents);
    }
    streamer.Resize(ok ? read : 0);
    // The size out-value is written only on success.
    if (ok && size) *size = read;
    return ok;
}

bool Networking::SendP2PPacket(u64 id, const void* data, u32 size, i32 sendType) {
    // The script's send type is cast straight to EP2PSend; the packet goes on channel 0.
    return m_networking &&
           m_networking->SendP2PPacket(CSteamID(id), data, size, static_cast<EP2PSend>(sendType), 0);
}

bool Networking::SendP2PPacket(u64 id, varrow_misc::BinaryStreamer& streamer, i32 sendType) {
    const u8* contents = streamer.GetContents();
    // A streamer that gives no contents sends 0 bytes.
    const bool ok = SendP2PPacket(id, contents, contents ? streamer.ByteSize() : 0, sendType);
    streamer.ReleaseContents(contents);
    return ok;
}

namespace {

// Key of the table field that must hold the BinaryStreamer ReadP2PPacket reads into.
gmStaticKey s_buffer("buffer");

// Each binding takes the Networking behind the call and raises a script exception when there is
// none.
#define NET_SELF(signature)                            \
    gmBindArgs args(thread, GM_BIND_SITE(signature));  \
    Networking* self = args.Self<Networking>();        \
    if (!self) return GM_EXCEPTION

int AcceptP2PSessionWithUser(gmThread* thread) {
    NET_SELF("AcceptP2PSessionWithUser( id )");
    u64 id = 0;
    // A bad id argument ends the call with a script exception instead of a 0 result.
    if (!ArgUserId(args, 0, "id", id)) return GM_EXCEPTION;
    thread->PushInt(self->AcceptP2PSessionWithUser(id) ? 1 : 0);
    return GM_OK;
}

int GetP2PPacketSize(gmThread* thread) {
    NET_SELF("GetP2PPacketSize()");
    // 0 means no packet waits, or there is no interface.
    thread->PushInt(static_cast<i32>(self->GetP2PPacketSize()));
    return GM_OK;
}

// ReadP2PPacket( table, capacity ): reads into the streamer of the table's
// "buffer" field, at most 1 MiB; a read packet adds "read_size" and
// "steam_id" to the table.
int ReadP2PPacket(gmThread* thread) {
    NET_SELF("ReadP2PPacket( table, capacity )");
    gmTableObject* table = args.Arg(0).GetTableObjectSafe();
    i32 capacity = 0;
    if (!table) return args.Error("expecting param 0 (table) as table");
    if (!args.Int(1, "capacity", capacity)) return GM_EXCEPTION;
    common::StrongHandle<varrow_misc::BinaryStreamer> streamer;
    if (!GetTableObjectField(thread, table, s_buffer, streamer))
        return args.Error("the table's \"buffer\" is no BinaryStreamer");
    // Capacity is clamped to 0..kMaxScriptReadCapacity before the cast, so -5 reads into 0 bytes
    // and anything over the limit reads at most the limit.
    const u32 cap = static_cast<u32>(std::clamp<i64>(capacity, 0, Networking::kMaxScriptReadCapacity));
    u32 size = 0;
    u64 sender = 0;
    const bool ok = self->ReadP2PPacket(*streamer, cap, &size, &sender);
    // read_size and steam_id are set only on success; a failed read leaves whatever the table held
    // before.
    if (ok) {
        gmMachine* m = thread->GetMachine();
        table->SetByName(m, "read_size", gmVariable::Int(static_cast<i32>(size)));
        table->SetByName(m, "steam_id", gmVariable::Int64(static_cast<i64>(sender)));
    }
    thread->PushInt(ok ? 1 : 0);
    return GM_OK;
}

int SendP2PPacket(gmThread* thread) {
    NET_SELF("SendP2PPacket( id, streamer, sendType )");
    u64 id = 0;
    varrow_misc::BinaryStreamer* streamer = nullptr;
    i32 sendType = 0;
    if (!ArgUserId(args, 0, "id", id) || !args.Object(1, "streamer", streamer) || !args.Int(2, "sendType", sendType))
        return GM_EXCEPTION;
    // The streamer's whole contents are sent and nothing is written back into it.
    thread->PushInt(self->SendP2PPacket(id, *streamer, sendType) ? 1 : 0);
    return GM_OK;
}

int GetP2PSessionState(gmThread* thread) {
    NET_SELF("GetP2PSessionState( id, table )");
    u64 id = 0;
    if (!ArgUserId(args, 0, "id", id)) return GM_EXCEPTION;
    gmTableObject* table = args.Arg(1).GetTableObjectSafe();
    if (!table) return args.Error("expecting param 1 (table) as table");
    // Zero-initialised so every field is defined; the table is filled only when the store reports
    // a session with the user.
    P2PSessionState_t state{};
    const bool ok = self->GetP2PSessionState(id, &state);
    if (ok) {
        gmMachine* m = thread->GetMachine();
        table->SetByName(m, "is_connection_active", gmVariable::Int(state.m_bConnectionActive));
        table->SetByName(m, "is_connecting", gmVariable::Int(state.m_bConnecting));
        table->SetByName(m, "session_error", gmVariable::Int(state.m_eP2PSessionError));
        table->SetByName(m, "is_using_relay", gmVariable::Int(state.m_bUsingRelay));
        table->SetByName(m, "bytes_queued_for_send", gmVariable::Int(state.m_nBytesQueuedForSend));
        table->SetByName(m, "packets_queued_for_send", gmVariable::Int(state.m_nPacketsQueuedForSend));
        table->SetByName(m, "remote_ip", gmVariable::Int(static_cast<i32>(state.m_nRemoteIP)));
        table->SetByName(m, "remote_port", gmVariable::Int(state.m_nRemotePort));
    }
    thread->PushInt(ok ? 1 : 0);
    return GM_OK;
}

#undef NET_SELF

// Each method's script name is its C++ function's name, so renaming a function renames the script
// method.
#define NET_METHOD(name) GM_BIND_METHOD_RECORD(#name, name)
const gmBindingRecord kRecords[] = {
    NET_METHOD(AcceptP2PSessionWithUser), NET_METHOD(GetP2PPacketSize), NET_METHOD(ReadP2PPacket),
    NET_METHOD(SendP2PPacket),            NET_METHOD(GetP2PSessionState),
};
#undef NET_METHOD
const gmBindingClass kClass = {"Networking", "K", kRecords, int(sizeof(kRecords) / sizeof(kRecords[0]))};

// Script cannot make a working object this way; it gets null.
int NewNetworking(gmThread* thread) {
    thread->PushNull();
    return GM_OK;
}

void PushNetworking(gmThread* thread, ISteamNetworking* networking) {
    // A null interface still makes an object; its methods then answer 0.
    common::StrongHandle<Networking> object(new Networking(networking));
    StrongWrapper<Networking>::Push(thread, object.Get());
}

int NewClientNetworking(gmThread* thread) {
    PushNetworking(thread, SteamNetworking());
    return GM_OK;
}

// The game server's interface: none until a game server runs in this process
// (GameServer's Init).
int NewServerNetworking(gmThread* thread) {
    // Until a game server runs, this object holds no interface and every call answers 0.
    PushNetworking(thread, SteamGameServerNetworking());
    return GM_OK;
}

// The byte-order helpers: this machine is little-endian, so the values come
// back as they went in.
int LittleSame(gmThread* thread) {
    gmBindArgs args(thread, GM_BIND_SITE("Little( value )"));
    i32 v = 0;
    if (!args.Int(0, "value", v)) return GM_EXCEPTION;
    // The value is pushed unchanged, so LittleInt16 of 70000 gives 70000, not a 16-bit value.
    thread->PushInt(v);
    return GM_OK;
}

int LittleQWord(gmThread* thread) {
    gmBindArgs args(thread, GM_BIND_SITE("LittleQWord( value )"));
    u64 v = 0;
    if (!ArgUserId(args, 0, "value", v)) return GM_EXCEPTION;
    // The result is always an int64, even when an int came in.
    thread->Push(gmVariable::Int64(static_cast<i64>(v)));
    return GM_OK;
}

int LittleFloatToDWord(gmThread* thread) {
    gmBindArgs args(thread, GM_BIND_SITE("LittleFloatToDWord( value )"));
    i32 v = 0;
    // The number reaches here already as an int (-2.7 gives -2) and is pushed as it is.
    if (!args.IntOrFloat(0, "value", v)) return GM_EXCEPTION;
    thread->PushInt(v);
    return GM_OK;
}

int LittleDWordToFloat(gmThread* thread) {
    gmBindArgs args(thread, GM_BIND_SITE("LittleDWordToFloat( value )"));
    i32 v = 0;
    if (!args.Int(0, "value", v)) return GM_EXCEPTION;
    // The number's value is converted, not its bits: 3 gives 3.0.
    thread->PushFloat(static_cast<f32>(v));
    return GM_OK;
}

}  // namespace

void RegisterNetworkingLibrary(gmMachine* machine) {
    // The type is registered under K with NewNetworking as its constructor, which yields null; the
    // working constructors are in KSteam below.
    StrongWrapper<Networking>::Register(machine, kClass, &NewNetworking);
    static const gmFunctionEntry kFunctions[] = {
        {"NewClientNetworking", &NewClientNetworking, nullptr},
        {"NewServerNetworking", &NewServerNetworking, nullptr},
        {"LittleInt16", &LittleSame, nullptr},
        {"LittleWord", &LittleSame, nullptr},
        {"LittleInt32", &LittleSame, nullptr},
        {"LittleDWord", &LittleSame, nullptr},
        {"LittleQWord", &LittleQWord, nullptr},
        {"LittleFloatToDWord", &LittleFloatToDWord, nullptr},
        {"LittleDWordToFloat", &LittleDWordToFloat, nullptr},
    };
    // The four 16- and 32-bit Little names all share LittleSame; all nine functions go into the
    // KSteam table.
    machine->AddFunctionTable(kFunctions, int(sizeof(kFunctions) / sizeof(kFunctions[0])), "KSteam");
    static const Constant kConstants[] = {
        {"g_STEAM_P2P_ERROR_NONE", k_EP2PSessionErrorNone},
        {"g_STEAM_P2P_ERROR_NOT_RUNNING_APP", k_EP2PSessionErrorNotRunningApp},
        {"g_STEAM_P2P_ERROR_DESTINATION_NOT_LOGGED_IN", k_EP2PSessionErrorDestinationNotLoggedIn},
        {"g_STEAM_P2P_ERROR_TIMEOUT", k_EP2PSessionErrorTimeout},
        {"g_STEAM_P2P_SEND_UNRELIABLE", k_EP2PSendUnreliable},
        {"g_STEAM_P2P_SEND_UNRELIABLE_NO_DELAY", k_EP2PSendUnreliableNoDelay},
        {"g_STEAM_P2P_SEND_RELIABLE", k_EP2PSendReliable},
        {"g_STEAM_P2P_SEND_RELIABLE_WITH_BUFFERING", k_EP2PSendReliableWithBuffering},
    };
    // The values come from the store's own enums, so script compares session errors and send types
    // against the store's numbers.
    SetConstants(machine, kConstants);
}

}  // namespace varrow_steam

#include "script/gmDoc.h"

namespace varrow_steam {
namespace {

GM_DOC_TYPE_PAGE("Networking", "online",
                 "Store peer-to-peer packets on channel 0: accept sessions, send and read packets, read a session's "
                 "state. The client and the game server each have their own.",
                 "Made by `KSteam.NewClientNetworking()` or `KSteam.NewServerNetworking()` (`K.NewNetworking()` "
                 "gives null); it goes when the last value holding it is collected. Without the store its calls "
                 "answer 0.",
                 "online.md");
// These rows describe the bindings in words; renaming a method, a table field or a KSteam function
// above needs the matching change here.
const gmDocRow kNetworkingDocs[] = {
    {"AcceptP2PSessionWithUser", "id: int64 or int -- the remote user's store id", "int -- 1 accepted, else 0",
     "Accepts the user's request for a session so packets flow both ways. An id of another kind is an error and "
     "the call fails."},
    {"GetP2PPacketSize", "", "int -- bytes, 0 when none waits", "The size of the next waiting packet."},
    {"ReadP2PPacket",
     "table: table -- its \"buffer\" field is a BinaryStreamer; capacity: int -- bytes at most, up to 1 MiB",
     "int -- 1 when a packet was read, else 0",
     "Reads the next packet into the table's buffer (resized to the packet's bytes, empty when nothing was read) "
     "and sets the table's read_size (bytes) and steam_id (int64, the sender). A missing table or buffer or a "
     "capacity of another kind is an error and the call fails."},
    {"SendP2PPacket",
     "id: int64 or int -- the receiver's store id; streamer: BinaryStreamer -- the packet's bytes; sendType: int -- "
     "g_STEAM_P2P_SEND_*",
     "int -- 1 sent, else 0",
     "Sends the streamer's whole contents to the user. Arguments of other kinds are an error and the call fails."},
    {"GetP2PSessionState", "id: int64 or int -- the remote user's store id; table: table -- receives the state",
     "int -- 1 when a session with the user exists, else 0",
     "Fills the table with is_connection_active, is_connecting, session_error (g_STEAM_P2P_ERROR_*), "
     "is_using_relay, bytes_queued_for_send, packets_queued_for_send, remote_ip and remote_port. Arguments of "
     "other kinds are an error and the call fails."},
};
const gmDocRow kNetworkingTableDocs[] = {
    {"NewClientNetworking", "", "Networking", "The player's peer-to-peer networking."},
    {"NewServerNetworking", "", "Networking",
     "The game server's peer-to-peer networking; it answers 0 until a game server runs in this process."},
    {"LittleInt16", "value: int -- the number to reorder", "int -- the same value, not narrowed",
     "Gives the value in network (little-endian) byte order, which on this machine is the value itself. A value of "
     "another kind is an error and the call fails."},
    {"LittleWord", "value: int -- the number to reorder", "int -- the same value, not narrowed",
     "The same as LittleInt16."},
    {"LittleInt32", "value: int -- the number to reorder", "int -- the same value", "The same as LittleInt16."},
    {"LittleDWord", "value: int -- the number to reorder", "int -- the same value", "The same as LittleInt16."},
    {"LittleQWord", "value: int64 or int -- the number to reorder", "int64 -- the same value",
     "The 64-bit value in little-endian order, which on this machine is the value itself. A value of another kind "
     "is an error and the call fails."},
    {"LittleFloatToDWord", "value: float or int -- the number to convert", "int -- the value truncated toward zero",
     "Turns a number into an int (-2.7 gives -2). A value of another kind is an error and the call fails."},
    {"LittleDWordToFloat", "value: int -- the number to convert", "float -- the same value",
     "Turns an int into a float (3 gives 3.0). A value of another kind is an error and the call fails."},
};
const gmDocRow kKNetworkingDocs[] = {
    {"NewNetworking", "", "null", "Gives null: use `KSteam.NewClientNetworking()` or `KSteam.NewServerNetworking()`."},
};
const gmDocRow kNetworkingGlobalDocs[] = {
    {"g_STEAM_P2P_ERROR_*", "", "int",
     "Why a peer-to-peer session failed: NONE, NOT_RUNNING_APP, DESTINATION_NOT_LOGGED_IN, TIMEOUT."},
    {"g_STEAM_P2P_SEND_*", "", "int",
     "How SendP2PPacket sends: UNRELIABLE, UNRELIABLE_NO_DELAY, RELIABLE, RELIABLE_WITH_BUFFERING."},
};
GM_DOC_TYPE("Networking", kNetworkingDocs);
GM_DOC_TABLE("KSteam", kNetworkingTableDocs);
GM_DOC_TABLE("K", kKNetworkingDocs);
GM_DOC_TABLE("globals", kNetworkingGlobalDocs);

}  // namespace
}  // namespace varrow_steam
