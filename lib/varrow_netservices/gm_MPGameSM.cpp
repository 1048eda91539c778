/*
 * Exposes the multiplayer lockstep state machine GmMPGameSM to script as the type MPGameSM, made
 * by orm.NewMPGameSM, together with the global g_MP_MAX_CLIENT_DATA_SIZE and the rows of its
 * script documentation. Each bound function unpacks its arguments with gmBindArgs, holds a strong
 * handle on the receiver for the whole call, forwards to the machine and pushes any result back
 * onto the thread. The other direction runs through Run: the machine fills in a slot's arguments
 * and calls the function that script stored there with one of the XxxCallback setters, and a depth
 * counter is raised while that function runs. PreFrameUpdate, PostFrameUpdate and StopSession
 * report an error instead of running while the machine is inside one of its own callbacks, and the
 * tracer marks the stored callbacks so the collector keeps them while the object lives. Byte
 * buffers cross between script and machine as copies of BinaryStreamer contents.
 */
#include "lib/varrow_netservices/gm_MPGameSM.h"

#include <vector>

#include "engine/core/float_to_int.h"
#include "engine/core/runtime_random.h"
#include "engine/net/local_player.h"
#include "engine/net/net_services.h"
#include "lib/varrow_misc/binary_streamer.h"
#include "script/gmBind.h"
#include "script/gmCall.h"
#include "script/gmRandom.h"
#include "script/gmTableObject.h"
#include "script/gmThread.h"

namespace varrow_netservices {

using varrow_misc::BinaryStreamer;

// Calls the function stored in the slot with the given values, then up to two strings; a null
// string is left out, so the function receives fewer arguments. The slot is copied before the call
// begins. Nothing happens when the slot holds no function, there is no machine, or BeginFunction
// fails.
void GmMPGameSM::Run(int slot, std::initializer_list<gmVariable> args, const char* first, const char* second) {
    const ScriptCallback_s callback = m_callbacks[slot];
    if (!callback.function || !m_machine) return;
    gmCall call;
    if (!call.BeginFunction(m_machine, callback.function, callback.thisValue)) return;
    for (const gmVariable& v : args) call.AddParam(v);
    if (first) call.AddParamString(first);
    if (second) call.AddParamString(second);
    // The depth is counted rather than flagged, so a callback that leads to another Run leaves it
    // raised until the outermost call returns. It is raised only around End(), where the script
    // function actually runs.
    ++m_callbackDepth;
    call.End();
    --m_callbackDepth;
}

void GmMPGameSM::RequestClientStateSerialise(i32 localIndex, const orm::NetUserId_s& player) {
    // Only an id of the store type carries a store id; every other kind is passed as 0. The u64 is
    // reinterpreted as i64, so an id with its top bit set reaches script as a negative number.
    const u64 id = player.type == orm::kNetUserIdStore ? player.GetStoreId() : 0;
    Run(kClientStateSerialise, {gmVariable::Int(localIndex), gmVariable::Int64(static_cast<i64>(id))});
}

// The masks are reinterpreted as i32, so a mask with bit 31 set arrives negative. Example: the
// host with three players in slots 0, 1 and 3 passes (1, 3, 11, localMask).
void GmMPGameSM::RequestGameStateDeserialise(bool asHost, i32 playerCount, u32 playerMask, u32 localMask) {
    Run(kGameStateDeserialise, {gmVariable::Int(asHost ? 1 : 0), gmVariable::Int(playerCount),
                                gmVariable::Int(static_cast<i32>(playerMask)), gmVariable::Int(static_cast<i32>(localMask))});
}

void GmMPGameSM::NotifyPlayerMouseWorldPosition(i32 index, i32 x, i32 y, i32 z, i32 w) {
    Run(kPlayerMouseWorldPosition,
        {gmVariable::Int(index), gmVariable::Int(x), gmVariable::Int(y), gmVariable::Int(z), gmVariable::Int(w)});
}

void GmMPGameSM::NotifyHostActivity(const char* first, const char* second) {
    // Null texts become empty strings, so the host-activity function always gets exactly two
    // string arguments. Run would otherwise drop a null one and call the function with too few.
    Run(kHostActivity, {}, first ? first : "", second ? second : "");
}

void GmMPGameSM::SeedRandomGenerators() {
    // Both the script generator and the runtime generator restart from the fixed seed 0. Machines
    // that call this at the same point therefore draw the same sequences afterwards;
    // MPSafe_RandInt and MPSafe_RandFloat draw from the runtime one.
    gmRandomSeed(0);
    orm::SeedRuntimeRandom(0);
}

namespace {

// The receiver, held for the call (callbacks may drop the script's reference).
#define SM_SELF(signature)                                     \
    gmBindArgs args(thread, GM_BIND_SITE(signature));          \
    GmMPGameSM* self = args.Self<GmMPGameSM>();                \
    if (!self) return GM_EXCEPTION;                            \
    const common::StrongHandle<GmMPGameSM> held(self)
// The same for the operations that must not run inside a callback.
#define SM_SELF_OUTSIDE_CALLBACKS(signature, name)                                                    \
    SM_SELF(signature);                                                                             \
    if (self->InCallback())                                                                         \
        return args.Error("%s cannot run inside one of the state machine's own callbacks", name)

int NewMPGameSM(gmThread* thread) {
    // A strong handle owns the new object from the moment it exists, so it already has an owner
    // when Push hands it to script.
    common::StrongHandle<GmMPGameSM> object(new GmMPGameSM(thread->GetMachine()));
    StrongWrapper<GmMPGameSM>::Push(thread, object.Get());
    return GM_OK;
}

// Collector hook: marks the function and this value of every callback slot, so they are not
// collected while the machine can still call them. A null user pointer traces nothing.
bool TraceMPGameSM(gmMachine*, gmUserObject* object, gmGarbageCollector* gc, int, int& workDone) {
    if (const GmMPGameSM* self = static_cast<GmMPGameSM*>(object->m_user))
        TraceScriptCallbacks(gc, self->GetCallbacks(), GmMPGameSM::kSlotCount, workDone);
    return true;
}

// --- the frame ------------------------------------------------------------------------

int PreFrameUpdate(gmThread* thread) {
    // Inside one of the machine's callbacks this reports a script error instead of stepping the
    // frame, so the frame step cannot be re-entered from script that the frame step itself called.
    SM_SELF_OUTSIDE_CALLBACKS("PreFrameUpdate()", "PreFrameUpdate");
    self->PreFrameUpdate();
    return GM_OK;
}

int PostFrameUpdate(gmThread* thread) {
    SM_SELF_OUTSIDE_CALLBACKS("PostFrameUpdate()", "PostFrameUpdate");
    self->PostFrameUpdate();
    return GM_OK;
}

int ShouldSimulateFrame(gmThread* thread) {
    SM_SELF("ShouldSimulateFrame()");
    PushBool(thread, self->ShouldSimulateFrame());
    return GM_OK;
}

int StopSession(gmThread* thread) {
    // Checked against callbacks like the frame calls, so the reset cannot happen while the machine
    // is running script from one of its own steps.
    SM_SELF_OUTSIDE_CALLBACKS("StopSession()", "StopSession");
    self->StopSession();
    return GM_OK;
}

// --- the players ------------------------------------------------------------------------

int GetPlayerCount(gmThread* thread) {
    SM_SELF("GetPlayerCount()");
    thread->PushInt(self->GetPlayerCount());
    return GM_OK;
}

int GetPlayerNumber(gmThread* thread) {
    SM_SELF("GetPlayerNumber( i )");
    i32 i = 0;
    if (!args.Int(0, "i", i)) return GM_EXCEPTION;
    // The index is passed on unchecked; how an index out of range is answered is up to the
    // machine.
    thread->PushInt(self->GetPlayerNumber(i));
    return GM_OK;
}

int GetPlayerIdToUint64(gmThread* thread) {
    SM_SELF("GetPlayerIdToUint64( i )");
    i32 i = 0;
    if (!args.Int(0, "i", i)) return GM_EXCEPTION;
    // The store id is reinterpreted as i64, as in RequestClientStateSerialise, so ids with the top
    // bit set appear negative.
    thread->Push(gmVariable::Int64(static_cast<i64>(self->GetPlayerStoreId(i))));
    return GM_OK;
}

// The local player with the user number; null without one or without the
// net services.
orm::LocalPlayer_c* FindLocalPlayer(i32 userNumber) {
    orm::NetServices_c* services = orm::NetServices_c::GetInstance();
    return services ? services->FindLocalPlayer(userNumber) : nullptr;
}

int GetControllerIndex(gmThread* thread) {
    SM_SELF("GetControllerIndex( userNumber )");
    i32 userNumber = 0;
    if (!args.Int(0, "userNumber", userNumber)) return GM_EXCEPTION;
    // The index stays 0 when there is no such local player or its net user id matches no peer,
    // which is the same value as a real match at position 0.
    i32 index = 0;
    if (const orm::LocalPlayer_c* player = FindLocalPlayer(userNumber)) {
        const orm::Array<orm::MPGamePeer_s>& peers = self->GetPeers();
        // Linear search in which the first match wins, so an id listed twice yields its lowest
        // position.
        for (i32 i = 0; i < peers.Size(); ++i)
            if (peers[i].id == player->GetNetUserId()) {
                index = i;
                break;
            }
    }
    thread->PushInt(index);
    return GM_OK;
}

int GetSessionMemberIdx(gmThread* thread) {
    SM_SELF("GetSessionMemberIdx( userNumber, i )");
    i32 userNumber = 0, i = 0;
    if (!args.Int(0, "userNumber", userNumber) || !args.Int(1, "i", i)) return GM_EXCEPTION;
    const orm::Array<orm::MPGamePeer_s>& peers = self->GetPeers();
    // An index outside the peers, or no net services, returns i itself rather than an error. With
    // three peers, i = 5 gives 5 and i = -1 gives -1.
    if (i < 0 || i >= peers.Size() || !orm::NetServices_c::GetInstance()) {
        thread->PushInt(i);
        return GM_OK;
    }
    const orm::LocalPlayer_c* player = FindLocalPlayer(userNumber);
    // A missing local player gives -1; otherwise the local player maps the peer's id to its own
    // session-member index.
    thread->PushInt(player ? player->GetSessionMemberIndex(&peers[i].id) : -1);
    return GM_OK;
}

int Awaiting1stFrameDropin(gmThread* thread) {
    SM_SELF("Awaiting1stFrameDropin()");
    PushBool(thread, self->IsAwaitingFirstFrameDropIn());
    return GM_OK;
}

// --- what the game sets ---------------------------------------------------------------------

// One int argument.
#define SM_INT_SETTER(Name, argument, apply)                                 \
    int Name(gmThread* thread) {                                             \
        SM_SELF(#Name "( " argument " )");                                   \
        i32 value = 0;                                                       \
        if (!args.Int(0, argument, value)) return GM_EXCEPTION;              \
        apply;                                                               \
        return GM_OK;                                                        \
    }
// Each line expands into a whole bound function whose signature string is built from its name, for
// example "SetInLobby( inLobby )". The flag setters turn any non-zero value into true, so 2 and -1
// both mean true; SetInGameLocalPlayerCount passes the int unchanged.
SM_INT_SETTER(SetInGamePauseMenu, "inMenu", self->SetInGamePauseMenu(value != 0))
SM_INT_SETTER(SetInGameLocalPlayerCount, "count", self->SetInGameLocalPlayerCount(value))
SM_INT_SETTER(SetInLobby, "inLobby", self->SetInLobby(value != 0))
SM_INT_SETTER(SetInGame, "inGame", self->SetInGame(value != 0))
SM_INT_SETTER(SetNoSimulateDetected, "noSimulate", self->SetNoSimulateDetected(value != 0))

int SetLightWeightChecksum(gmThread* thread) {
    SM_SELF("SetLightWeightChecksum( checksum )");
    f32 value = 0.0f;
    if (!args.FloatOrInt(0, "checksum", value)) return GM_EXCEPTION;
    // The value is truncated to an int and its bits are read as u32. The high half is added to the
    // whole, and the u16 cast keeps only the low 16 bits of that sum. Example: 74565 (0x12345) has
    // high half 1, the sum is 74566 (0x12346), and 9030 (0x2346) is stored.
    const u32 v = static_cast<u32>(orm::TruncateToInt(value));
    self->SetLightWeightChecksum(static_cast<u16>((v >> 16) + v));
    return GM_OK;
}

int NotifySaveComplete(gmThread* thread) {
    SM_SELF("NotifySaveComplete()");
    self->NotifySaveComplete();
    return GM_OK;
}

int Goto30FPS(gmThread* thread) {
    SM_SELF("Goto30FPS()");
    self->Goto30FPS();
    return GM_OK;
}

int SetMouseWorldPosition(gmThread* thread) {
    SM_SELF("SetMouseWorldPosition( x, y, z, w )");
    static const char* const kNames[4] = {"x", "y", "z", "w"};
    i16 position[4] = {};
    // The four coordinates are read in order, and each is truncated and narrowed to i16; 12.9
    // becomes 12. The first argument of a wrong kind returns at once, and the machine's position
    // stays as it was, because SetMouseWorldPosition runs only after all four are read.
    for (int i = 0; i < 4; ++i) {
        f32 value = 0.0f;
        if (!args.FloatOrInt(i, kNames[i], value)) return GM_EXCEPTION;
        position[i] = static_cast<i16>(orm::TruncateToInt(value));
    }
    self->SetMouseWorldPosition(position[0], position[1], position[2], position[3]);
    return GM_OK;
}

// --- reloads ------------------------------------------------------------------------------------

int IsNoSimulateDetectedAnyPlayer(gmThread* thread) {
    SM_SELF("IsNoSimulateDetectedAnyPlayer()");
    PushBool(thread, self->IsNoSimulateAnyPlayer());
    return GM_OK;
}

int IsSomeoneJoining(gmThread* thread) {
    SM_SELF("IsSomeoneJoining()");
    // Each of the three queries tests one bit of the reload reasons.
    PushBool(thread, (self->GetReloadReasons() & orm::kMPReloadJoin) != 0);
    return GM_OK;
}

int IsSomeoneLeaving(gmThread* thread) {
    SM_SELF("IsSomeoneLeaving()");
    PushBool(thread, (self->GetReloadReasons() & orm::kMPReloadLeave) != 0);
    return GM_OK;
}

int IsDesyncDetected(gmThread* thread) {
    SM_SELF("IsDesyncDetected()");
    PushBool(thread, (self->GetReloadReasons() & orm::kMPReloadDesync) != 0);
    return GM_OK;
}

int IsGameReloading(gmThread* thread) {
    SM_SELF("IsGameReloading()");
    // Tests every bit, so it is true even for a reason that none of the three single-bit queries
    // tests.
    PushBool(thread, self->GetReloadReasons() != 0);
    return GM_OK;
}

int ClearReloadingReason(gmThread* thread) {
    SM_SELF("ClearReloadingReason()");
    // Clears every reason at once; a query made after this returns 0 until the machine sets a
    // reason again.
    self->ClearReloadReasons();
    return GM_OK;
}

// --- states ----------------------------------------------------------------------------------------

// The whole contents of a streamer argument, copied.
bool StreamerBytes(gmBindArgs& args, int i, std::vector<u8>& out) {
    BinaryStreamer* streamer = nullptr;
    if (!args.Object<BinaryStreamer>(i, "streamer", streamer)) return false;
    // The output is cleared first, so an empty streamer leaves it empty. The call still succeeds
    // in that case and sets an empty state.
    out.clear();
    const u32 size = streamer->ByteSize();
    // GetContents is asked for only when the size is non-zero. Each pointer obtained is handed
    // back through ReleaseContents right after the copy, so the vector depends on nothing in the
    // streamer afterwards.
    if (const u8* contents = size ? streamer->GetContents() : nullptr) {
        out.assign(contents, contents + size);
        streamer->ReleaseContents(contents);
    }
    return true;
}

int SetGameStateData(gmThread* thread) {
    SM_SELF("SetGameStateData( streamer )");
    std::vector<u8> bytes;
    if (!StreamerBytes(args, 0, bytes)) return GM_EXCEPTION;
    // For an empty streamer, bytes.data() may be null while the size is 0; the machine receives
    // exactly the vector's bytes.
    self->SetGameStateData(bytes.data(), static_cast<u32>(bytes.size()));
    return GM_OK;
}

int SetClientStateData(gmThread* thread) {
    SM_SELF("SetClientStateData( streamer )");
    std::vector<u8> bytes;
    if (!StreamerBytes(args, 0, bytes)) return GM_EXCEPTION;
    self->SetClientStateData(bytes.data(), static_cast<u32>(bytes.size()));
    return GM_OK;
}

// A new memory streamer (read and write, at 0) holding a copy of the state;
// null when it is empty.
void PushState(gmThread* thread, const orm::MPStateBuffer_s& state) {
    // An empty state yields null rather than an empty streamer, so script must test for null
    // before reading.
    if (state.IsEmpty()) {
        thread->PushNull();
        return;
    }
    // Every call makes a new streamer, so two GetGameStateData calls give independent streamers;
    // reading one does not move the other.
    common::StrongHandle<BinaryStreamer> streamer(new varrow_misc::BinaryStreamerMemory());
    std::vector<u8> bytes(state.data.Data(), state.data.Data() + state.Size());
    streamer->OpenMemory(BinaryStreamer::kReadWrite, &bytes);
    StrongWrapper<BinaryStreamer>::Push(thread, streamer.Get());
}

int GetGameStateData(gmThread* thread) {
    SM_SELF("GetGameStateData()");
    PushState(thread, self->GetGameState());
    return GM_OK;
}

int GetClientStateData(gmThread* thread) {
    SM_SELF("GetClientStateData()");
    PushState(thread, self->GetClientState());
    return GM_OK;
}

int SendRawMapData(gmThread* thread) {
    SM_SELF("SendRawMapData( streamer, name, unused )");
    std::vector<u8> bytes;
    const char* name = nullptr;
    // The third argument in the signature is never read, so any value, or none, is accepted there.
    // The streamer is copied before the name is read, so a bad name fails after the copy and
    // nothing is sent.
    if (!StreamerBytes(args, 0, bytes) || !args.String(1, "name", name)) return GM_EXCEPTION;
    self->SendRawMapData(name, bytes.data(), static_cast<u32>(bytes.size()));
    return GM_OK;
}

int BroadcastHostActivity(gmThread* thread) {
    SM_SELF("BroadcastHostActivity( first, second )");
    const char *first = nullptr, *second = nullptr;
    // Both texts are required; when either is not a string, nothing is broadcast.
    if (!args.String(0, "first", first) || !args.String(1, "second", second)) return GM_EXCEPTION;
    self->BroadcastHostActivity(first, second);
    return GM_OK;
}

// --- the lockstep-safe random draws ------------------------------------------------------------

int MPSafe_RandInt(gmThread* thread) {
    SM_SELF("MPSafe_RandInt( a, b )");
    i32 a = 0, b = 0;
    if (!args.Int(0, "a", a) || !args.Int(1, "b", b)) return GM_EXCEPTION;
    // The bounds are widened to i64 and put in order, so a and b may come in either order and hi -
    // lo cannot overflow. With a = INT32_MIN and b = INT32_MAX, the span is 4294967295.
    const i64 lo = a < b ? a : b, hi = a < b ? b : a;
    // Equal bounds return a at once, which also avoids a modulo by zero.
    if (lo == hi) {
        thread->PushInt(a);
        return GM_OK;
    }
    // The result is lo plus the draw modulo the span, so it stays below hi. Example: a = 5 and b =
    // 2 give lo 2 and span 3, and a draw of 10 yields 2 + 10 % 3 = 3.
    thread->PushInt(static_cast<i32>(lo + orm::RuntimeRand() % (hi - lo)));
    return GM_OK;
}

int MPSafe_RandFloat(gmThread* thread) {
    SM_SELF("MPSafe_RandFloat( a, b )");
    f32 a = 0.0f, b = 0.0f;
    if (!args.FloatOrInt(0, "a", a) || !args.FloatOrInt(1, "b", b)) return GM_EXCEPTION;
    const f64 lo = a < b ? a : b, hi = a < b ? b : a;
    // The draw is divided by 32767.0 and scaled by the span. With a = 0 and b = 2, a draw of 16383
    // yields about 0.99997; with equal bounds every draw yields lo.
    thread->PushFloat(static_cast<f32>(lo + (orm::RuntimeRand() / 32767.0) * (hi - lo)));
    return GM_OK;
}

// --- callbacks ------------------------------------------------------------------------------------------

// (this, function); a null function clears it.
int SetCallback(gmThread* thread, int slot, const char* signature) {
    SM_SELF(signature);
    // Argument 0 is the this value and is not checked. Argument 1 decides: null clears the slot, a
    // function is stored by SetScriptCallback from the thread's arguments, and anything else is a
    // script error that leaves the slot as it was.
    const gmVariable function = args.Arg(1);
    if (function.IsNull()) {
        ClearScriptCallback(self->GetCallback(slot));
        return GM_OK;
    }
    if (!function.IsFunction()) return args.Error("Expecting param 1 (function) as function");
    SetScriptCallback(thread, self->GetCallback(slot));
    return GM_OK;
}

// Makes one setter per slot. For example, RequestGotoLobby becomes RequestGotoLobbyCallback, whose
// error signature reads "RequestGotoLobbyCallback( this, function )".
#define SM_CALLBACK(Name, slot)                                                                     \
    int Name##Callback(gmThread* thread) {                                                          \
        return SetCallback(thread, GmMPGameSM::slot, #Name "Callback( this, function )");           \
    }
SM_CALLBACK(RequestGameStateSerialise, kGameStateSerialise)
SM_CALLBACK(RequestGameMapData, kGameMapData)
SM_CALLBACK(RequestClientStateSerialise, kClientStateSerialise)
SM_CALLBACK(RequestClientStateDeserialise, kClientStateDeserialise)
SM_CALLBACK(RequestGameStateDeserialise, kGameStateDeserialise)
SM_CALLBACK(RequestGotoLobby, kGotoLobby)
SM_CALLBACK(RequestLightWeightChecksum, kLightWeightChecksum)
SM_CALLBACK(RequestIngameStatus, kIngameStatus)
SM_CALLBACK(RequestSpawnLocalCoopPlayer, kSpawnLocalCoopPlayer)
SM_CALLBACK(RequestMouseWorldPosition, kMouseWorldPosition)
SM_CALLBACK(RequestErrorPopup, kErrorPopup)
SM_CALLBACK(NotifyPlayerMouseWorldPosition, kPlayerMouseWorldPosition)
SM_CALLBACK(NotifyHostActivity, kHostActivity)
SM_CALLBACK(NotifySaveCompleteAllPeers, kSaveCompleteAllPeers)
SM_CALLBACK(NotifyPlayerInGamePauseMenu, kPlayerInGamePauseMenu)
SM_CALLBACK(NotifyPlayerControlMethod, kPlayerControlMethod)

int ClearNotifyHostActivityCallback(gmThread* thread) {
    // Takes no arguments; it has the same effect on the slot as NotifyHostActivityCallback( this,
    // null ).
    SM_SELF("ClearNotifyHostActivityCallback()");
    ClearScriptCallback(self->GetCallback(GmMPGameSM::kHostActivity));
    return GM_OK;
}

// The script name of each record is the C++ function's own name, so renaming a function here
// renames the method in script.
#define SM_RECORD(name) GM_BIND_METHOD_RECORD(#name, name)
// Every function listed here becomes a method of MPGameSM. The static_assert below counts these 50
// rows plus the framework's 5, so adding or removing a row fails the build until its total is
// updated.
const gmBindingRecord kRecords[] = {
    SM_RECORD(PreFrameUpdate),
    SM_RECORD(PostFrameUpdate),
    SM_RECORD(ShouldSimulateFrame),
    SM_RECORD(StopSession),
    SM_RECORD(GetPlayerCount),
    SM_RECORD(GetPlayerNumber),
    SM_RECORD(GetPlayerIdToUint64),
    SM_RECORD(GetControllerIndex),
    SM_RECORD(GetSessionMemberIdx),
    SM_RECORD(Awaiting1stFrameDropin),
    SM_RECORD(SetInGamePauseMenu),
    SM_RECORD(SetInGameLocalPlayerCount),
    SM_RECORD(SetInLobby),
    SM_RECORD(SetInGame),
    SM_RECORD(SetLightWeightChecksum),
    SM_RECORD(NotifySaveComplete),
    SM_RECORD(Goto30FPS),
    SM_RECORD(SetNoSimulateDetected),
    SM_RECORD(IsNoSimulateDetectedAnyPlayer),
    SM_RECORD(IsSomeoneJoining),
    SM_RECORD(IsSomeoneLeaving),
    SM_RECORD(IsDesyncDetected),
    SM_RECORD(IsGameReloading),
    SM_RECORD(ClearReloadingReason),
    SM_RECORD(SetMouseWorldPosition),
    SM_RECORD(SetGameStateData),
    SM_RECORD(SetClientStateData),
    SM_RECORD(GetGameStateData),
    SM_RECORD(GetClientStateData),
    SM_RECORD(SendRawMapData),
    SM_RECORD(BroadcastHostActivity),
    SM_RECORD(MPSafe_RandInt),
    SM_RECORD(MPSafe_RandFloat),
    SM_RECORD(RequestGameStateSerialiseCallback),
    SM_RECORD(RequestGameMapDataCallback),
    SM_RECORD(RequestClientStateSerialiseCallback),
    SM_RECORD(RequestClientStateDeserialiseCallback),
    SM_RECORD(RequestGameStateDeserialiseCallback),
    SM_RECORD(RequestGotoLobbyCallback),
    SM_RECORD(RequestLightWeightChecksumCallback),
    SM_RECORD(RequestIngameStatusCallback),
    SM_RECORD(RequestSpawnLocalCoopPlayerCallback),
    SM_RECORD(RequestMouseWorldPositionCallback),
    SM_RECORD(RequestErrorPopupCallback),
    SM_RECORD(NotifyPlayerMouseWorldPositionCallback),
    SM_RECORD(NotifyHostActivityCallback),
    SM_RECORD(NotifySaveCompleteAllPeersCallback),
    SM_RECORD(NotifyPlayerInGamePauseMenuCallback),
    SM_RECORD(NotifyPlayerControlMethodCallback),
    SM_RECORD(ClearNotifyHostActivityCallback),
};
// With the five shared methods the framework adds: 55.
static_assert(sizeof(kRecords) / sizeof(kRecords[0]) + 5 == 55, "the state machine's binding records");
// The record count is taken from the array, so it needs no upkeep when rows change.
const gmBindingClass kClass = {"MPGameSM", "orm", kRecords, int(sizeof(kRecords) / sizeof(kRecords[0]))};

}  // namespace

void RegisterMPGameSMLibrary(gmMachine* machine) {
    // The type is registered with its constructor and tracer before the constant is published; the
    // constant is orm::kMPMaxClientData as an int global.
    StrongWrapper<GmMPGameSM>::Register(machine, kClass, &NewMPGameSM, &TraceMPGameSM);
    machine->GetGlobals()->SetByName(machine, "g_MP_MAX_CLIENT_DATA_SIZE", gmVariable::Int(orm::kMPMaxClientData));
}

}  // namespace varrow_netservices

#include "script/gmDoc.h"

namespace varrow_netservices {
namespace {

// These strings are what readers of the script docs see, so they have to stay in step with the
// bound behaviour above when that changes.
GM_DOC_TYPE_PAGE("MPGameSM", "online",
                 "The multiplayer game's lockstep state machine: gates each frame on every player's input, tracks "
                 "players joining and leaving, moves game and client states between peers on a reload and asks the "
                 "script for what it needs through callbacks.",
                 "Made by `orm.NewMPGameSM()`; call `PreFrameUpdate` and `PostFrameUpdate` around every frame. It "
                 "goes when the last value holding it is collected.",
                 "online.md");

// Rows for the int flag setters; "non-zero true" matches how the SM_INT_SETTER functions treat
// their value.
#define SM_FLAG_DOC(name, argument, what) \
    {name, argument ": int -- non-zero true", "nothing", what " A value of another kind is an error and the call fails."}
// Rows for the reload-reason queries, which take nothing and push 1 or 0.
#define SM_REASON_DOC(name, what) {name, "", "int -- 1 or 0", what}
// Rows for the callback setters; the text follows SetCallback: null clears the slot, a second call
// replaces the first, and a non-function fails.
#define SM_CALLBACK_DOC(name, calledWith, when)                                                              \
    {name, "this: any -- `this` of the call; function: function or null -- null clears it", "nothing",          \
     "Sets the function called " when " with " calledWith "; a second call replaces the first. A function of " \
     "another kind is an error and the call fails."}

// One row per bound method: name, arguments, result and description. Several rows restate edge
// cases of the functions above, such as GetControllerIndex returning 0 when it finds nothing and
// GetSessionMemberIdx returning i outside the players.
const gmDocRow kMPGameSMDocs[] = {
    {"PreFrameUpdate", "", "nothing",
     "Starts the frame: tracks players joining and leaving (on the host: reloads, player lists), tells the game "
     "of an applied player list, and runs the frame gate: when every player's input for the frame is here it "
     "writes player i's input into controller slot i, compares the players' checksums (on the host) and moves "
     "the frame counter on. It sends nothing of this machine's input (PostFrameUpdate does). Called inside one "
     "of the machine's own callbacks it is an error and the call fails."},
    {"PostFrameUpdate", "", "nothing",
     "Ends the frame: sends this machine's players' input (their action states, mouse position and checksum) for "
     "a frame a few frames ahead to every player's machine, itself included. Called inside one of the machine's "
     "own callbacks it is an error and the call fails."},
    {"ShouldSimulateFrame", "", "int -- 1 or 0",
     "1 when every player's input for the frame is here and the machine is not stalling (always 1 without "
     "players); simulate only then."},
    {"StopSession", "", "nothing",
     "Resets the state machine: forgets the game and client states, the frame counters, the lobby and in-game "
     "flags and the reload reasons; a machine other than the host also forgets the players. It does not leave "
     "the net services' session (NetServices.LeaveSession does). Called inside one of the machine's own callbacks "
     "it is an error and the call fails."},
    {"GetPlayerCount", "", "int",
     "The number of players; during a reload the number of players the reload concerns."},
    {"GetPlayerNumber", "i: int -- 0 to GetPlayerCount() - 1", "int -- a player slot 0-3, -1 when none",
     "The slot of the i-th player (during a reload, of the i-th player the reload concerns). An index of another "
     "kind is an error and the call fails."},
    {"GetPlayerIdToUint64", "i: int -- 0 to GetPlayerCount() - 1", "int64 -- 0 when none",
     "The store id of the i-th player; 0 when there is no such player or it has no store id. An index of another "
     "kind is an error and the call fails."},
    {"GetControllerIndex", "userNumber: int -- a local player's user number", "int",
     "The position in the player list of the local player with the user number; 0 when there is none. A "
     "number of another kind is an error and the call fails."},
    {"GetSessionMemberIdx", "userNumber: int -- a local player's user number; i: int -- a player index", "int",
     "The session-member index of the i-th player as the local player sees it; -1 when it is no member or there "
     "is no such local player, i itself when i is outside the players."},
    {"Awaiting1stFrameDropin", "", "int -- 1 or 0",
     "1 on the host when a player plays on another machine and no game state has been serialised yet, or "
     "SetInLobby(1) was called since the last applied player list."},
    SM_FLAG_DOC("SetInGamePauseMenu", "inMenu", "Tells the peers whether this machine shows the pause menu."),
    {"SetInGameLocalPlayerCount", "count: int -- players on this machine", "nothing",
     "Sets how many players play on this machine. A count of another kind is an error and the call fails."},
    SM_FLAG_DOC("SetInLobby", "inLobby", "Tells the machine whether the game is in its lobby."),
    SM_FLAG_DOC("SetInGame", "inGame", "Tells the machine whether a game is running (leaving the lobby when set)."),
    {"SetLightWeightChecksum", "checksum: float or int -- the game's checksum this frame", "nothing",
     "Sets this frame's checksum of the game, which the peers compare to find a desync; the value is truncated and "
     "folded to 16 bits. A checksum of another kind is an error and the call fails."},
    {"NotifySaveComplete", "", "nothing", "Tells the peers this machine finished saving."},
    {"Goto30FPS", "", "nothing",
     "On the host: reloads the game on every machine at its next frame, as a desync does (reload reason 8; no "
     "IsXxx query names it). On any other machine it has no effect. The frame rate does not change."},
    SM_FLAG_DOC("SetNoSimulateDetected", "noSimulate", "Tells the peers whether this machine cannot simulate."),
    SM_REASON_DOC("IsNoSimulateDetectedAnyPlayer", "1 when some player reported it cannot simulate."),
    SM_REASON_DOC("IsSomeoneJoining", "1 while a reload for a joining player runs."),
    SM_REASON_DOC("IsSomeoneLeaving", "1 while a reload for a leaving player runs."),
    SM_REASON_DOC("IsDesyncDetected", "1 while a reload for a desync runs."),
    SM_REASON_DOC("IsGameReloading", "1 while a reload of any reason runs."),
    {"ClearReloadingReason", "", "nothing", "Forgets the reasons of the reload; call it when the reload is done."},
    {"SetMouseWorldPosition",
     "x: float or int -- world units; y: float or int -- world units; z: float or int -- world units; "
     "w: float or int -- world units, truncated to 16-bit ints",
     "nothing",
     "Sets this machine's mouse position in the world, which the peers receive. Values of other kinds are an "
     "error and the call fails."},
    {"SetGameStateData", "streamer: BinaryStreamer -- the serialised game", "nothing",
     "Keeps a copy of the streamer's whole contents as the game state sent to joining players. A streamer of "
     "another kind is an error and the call fails."},
    {"SetClientStateData", "streamer: BinaryStreamer -- this machine's client state, at most g_MP_MAX_CLIENT_DATA_SIZE bytes travel",
     "nothing",
     "Keeps a copy of the streamer's whole contents as this machine's client state. A streamer of another kind is "
     "an error and the call fails."},
    {"GetGameStateData", "", "BinaryStreamer or null -- a new streamer at its start",
     "A copy of the game state received or set; null when there is none."},
    {"GetClientStateData", "", "BinaryStreamer or null -- a new streamer at its start",
     "A copy of the client state received or set; null when there is none."},
    {"SendRawMapData",
     "streamer: BinaryStreamer -- the map's bytes; name: string -- the map's name; "
     "unused: any (ignored) -- a place holder, any value",
     "nothing",
     "Sends the map to the peers. A streamer or name of another kind is an error and the call fails."},
    {"BroadcastHostActivity", "first: string -- the callback's first text; "
     "second: string -- its second text", "nothing",
     "Sends two texts to every peer's host-activity callback. Texts of other kinds are an error and the call "
     "fails."},
    {"MPSafe_RandInt", "a: int -- one end of the range; "
     "b: int -- the other end", "int -- from min(a, b) up to but not including max(a, b); a when equal",
     "A random int from the generator every applied player list reseeds on every machine: the machines draw "
     "alike as long as they draw in the same order (in simulated frames only). Arguments of other kinds are an "
     "error and the call fails."},
    {"MPSafe_RandFloat", "a: float or int -- one end of the range; "
     "b: float or int -- the other end", "float -- between min(a, b) and max(a, b)",
     "A random float from the same generator as MPSafe_RandInt, alike on every machine under the same rule. "
     "Arguments of other kinds are an error and the call fails."},
    SM_CALLBACK_DOC("RequestGameStateSerialiseCallback", "no arguments",
                    "when the host must serialise the game (answer with SetGameStateData)"),
    SM_CALLBACK_DOC("RequestGameMapDataCallback", "no arguments", "when the host must send the map"),
    SM_CALLBACK_DOC("RequestClientStateSerialiseCallback", "(local index: int, store id: int64, 0 on the LAN)",
                    "when a local player's client state must be serialised, answered with SetClientStateData (on "
                    "a machine that received a game state, and on the host for its own players before it sends a "
                    "player list: no other machine is asked for a lobby's list),"),
    SM_CALLBACK_DOC("RequestClientStateDeserialiseCallback",
                    "(player index: int, on this machine: int 1 or 0)",
                    "for each listed player, on every machine, when the host's player list with client states is "
                    "applied (read the state with GetClientStateData, null when that player's machine sent none),"),
    SM_CALLBACK_DOC("RequestGameStateDeserialiseCallback",
                    "(is host: int 1 or 0, player count: int, slot mask of all players: int, slot mask of this "
                    "machine's players: int)",
                    "at the frame after a player list that is no lobby's was applied, and when this machine falls "
                    "back to a game of its own because the others are gone (a smaller player count; read the game "
                    "state with GetGameStateData),"),
    SM_CALLBACK_DOC("RequestGotoLobbyCallback", "no arguments", "when the game must return to the lobby"),
    SM_CALLBACK_DOC("RequestLightWeightChecksumCallback", "no arguments",
                    "when the frame's checksum is needed (answer with SetLightWeightChecksum)"),
    SM_CALLBACK_DOC("RequestIngameStatusCallback", "no arguments",
                    "in every PreFrameUpdate and after the game was told of a player list,"),
    SM_CALLBACK_DOC("RequestSpawnLocalCoopPlayerCallback", "(which: int 0 or 1)",
                    "when a local co-op player must be spawned"),
    SM_CALLBACK_DOC("RequestMouseWorldPositionCallback", "(slot: int)",
                    "when the mouse position is needed (answer with SetMouseWorldPosition)"),
    SM_CALLBACK_DOC("RequestErrorPopupCallback", "no arguments",
                    "when the session's owner changes from one player to another (not when a player leaves or "
                    "its link fails),"),
    SM_CALLBACK_DOC("NotifyPlayerMouseWorldPositionCallback",
                    "(player index: int, x: int, y: int, z: int, w: int -- the mouse position its input carried)",
                    "in every simulated frame of a game (SetInGame(1)), once for each player,"),
    SM_CALLBACK_DOC("NotifyHostActivityCallback", "(first: string, second: string)",
                    "when the host broadcasts its activity"),
    SM_CALLBACK_DOC("NotifySaveCompleteAllPeersCallback", "no arguments",
                    "in a simulated frame in which some player's input says its machine finished a save "
                    "(NotifySaveComplete),"),
    SM_CALLBACK_DOC("NotifyPlayerInGamePauseMenuCallback",
                    "(slot: int, in menu: int 1 or 0 -- as the player's input carried it)",
                    "in every simulated frame, once for each player,"),
    SM_CALLBACK_DOC("NotifyPlayerControlMethodCallback",
                    "(player index: int, method: int -- 1 when the player's input says it reads the mouse, else 0)",
                    "in every simulated frame of a game (SetInGame(1)), once for each player,"),
    {"ClearNotifyHostActivityCallback", "", "nothing", "Removes the host-activity function."},
};
#undef SM_FLAG_DOC
#undef SM_REASON_DOC
#undef SM_CALLBACK_DOC

// The constructor is documented in the orm table, not on the type.
const gmDocRow kOrmMPGameSMDocs[] = {
    {"NewMPGameSM", "", "MPGameSM", "Makes a multiplayer state machine with no players and no callbacks."},
};
// The row states 128, while the registered value comes from orm::kMPMaxClientData, so the two must
// agree.
const gmDocRow kMPGameSMGlobalDocs[] = {
    {"g_MP_MAX_CLIENT_DATA_SIZE", "", "int", "128: the most bytes of a client state that travel to the peers."},
};
// The three tables are attached to the type, to the orm table and to the globals, in that order.
GM_DOC_TYPE("MPGameSM", kMPGameSMDocs);
GM_DOC_TABLE("orm", kOrmMPGameSMDocs);
GM_DOC_TABLE("globals", kMPGameSMGlobalDocs);

}  // namespace
}  // namespace varrow_netservices
