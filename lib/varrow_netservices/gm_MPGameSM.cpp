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

void GmMPGameSM::Run(int slot, std::initializer_list<gmVariable> args, const char* first, const char* second) {
    const ScriptCallback_s callback = m_callbacks[slot];
    if (!callback.function || !m_machine) return;
    gmCall call;
    if (!call.BeginFunction(m_machine, callback.function, callback.thisValue)) return;
    for (const gmVariable& v : args) call.AddParam(v);
    if (first) call.AddParamString(first);
    if (second) call.AddParamString(second);
    ++m_callbackDepth;
    call.End();
    --m_callbackDepth;
}

void GmMPGameSM::RequestClientStateSerialise(i32 localIndex, const orm::NetUserId_s& player) {
    const u64 id = player.type == orm::kNetUserIdStore ? player.GetStoreId() : 0;
    Run(kClientStateSerialise, {gmVariable::Int(localIndex), gmVariable::Int64(static_cast<i64>(id))});
}

void GmMPGameSM::RequestGameStateDeserialise(bool asHost, i32 playerCount, u32 playerMask, u32 localMask) {
    Run(kGameStateDeserialise, {gmVariable::Int(asHost ? 1 : 0), gmVariable::Int(playerCount),
                                gmVariable::Int(static_cast<i32>(playerMask)), gmVariable::Int(static_cast<i32>(localMask))});
}

void GmMPGameSM::NotifyPlayerMouseWorldPosition(i32 index, i32 x, i32 y, i32 z, i32 w) {
    Run(kPlayerMouseWorldPosition,
        {gmVariable::Int(index), gmVariable::Int(x), gmVariable::Int(y), gmVariable::Int(z), gmVariable::Int(w)});
}

void GmMPGameSM::NotifyHostActivity(const char* first, const char* second) {
    Run(kHostActivity, {}, first ? first : "", second ? second : "");
}

void GmMPGameSM::SeedRandomGenerators() {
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
    common::StrongHandle<GmMPGameSM> object(new GmMPGameSM(thread->GetMachine()));
    StrongWrapper<GmMPGameSM>::Push(thread, object.Get());
    return GM_OK;
}

bool TraceMPGameSM(gmMachine*, gmUserObject* object, gmGarbageCollector* gc, int, int& workDone) {
    if (const GmMPGameSM* self = static_cast<GmMPGameSM*>(object->m_user))
        TraceScriptCallbacks(gc, self->GetCallbacks(), GmMPGameSM::kSlotCount, workDone);
    return true;
}

// --- the frame ------------------------------------------------------------------------

int PreFrameUpdate(gmThread* thread) {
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
    thread->PushInt(self->GetPlayerNumber(i));
    return GM_OK;
}

int GetPlayerIdToUint64(gmThread* thread) {
    SM_SELF("GetPlayerIdToUint64( i )");
    i32 i = 0;
    if (!args.Int(0, "i", i)) return GM_EXCEPTION;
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
    i32 index = 0;
    if (const orm::LocalPlayer_c* player = FindLocalPlayer(userNumber)) {
        const orm::Array<orm::MPGamePeer_s>& peers = self->GetPeers();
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
    if (i < 0 || i >= peers.Size() || !orm::NetServices_c::GetInstance()) {
        thread->PushInt(i);
        return GM_OK;
    }
    const orm::LocalPlayer_c* player = FindLocalPlayer(userNumber);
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
SM_INT_SETTER(SetInGamePauseMenu, "inMenu", self->SetInGamePauseMenu(value != 0))
SM_INT_SETTER(SetInGameLocalPlayerCount, "count", self->SetInGameLocalPlayerCount(value))
SM_INT_SETTER(SetInLobby, "inLobby", self->SetInLobby(value != 0))
SM_INT_SETTER(SetInGame, "inGame", self->SetInGame(value != 0))
SM_INT_SETTER(SetNoSimulateDetected, "noSimulate", self->SetNoSimulateDetected(value != 0))

int SetLightWeightChecksum(gmThread* thread) {
    SM_SELF("SetLightWeightChecksum( checksum )");
    f32 value = 0.0f;
    if (!args.FloatOrInt(0, "checksum", value)) return GM_EXCEPTION;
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
    PushBool(thread, self->GetReloadReasons() != 0);
    return GM_OK;
}

int ClearReloadingReason(gmThread* thread) {
    SM_SELF("ClearReloadingReason()");
    self->ClearReloadReasons();
    return GM_OK;
}

// --- states ----------------------------------------------------------------------------------------

// The whole contents of a streamer argument, copied.
bool StreamerBytes(gmBindArgs& args, int i, std::vector<u8>& out) {
    BinaryStreamer* streamer = nullptr;
    if (!args.Object<BinaryStreamer>(i, "streamer", streamer)) return false;
    out.clear();
    const u32 size = streamer->ByteSize();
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
    if (state.IsEmpty()) {
        thread->PushNull();
        return;
    }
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
    if (!StreamerBytes(args, 0, bytes) || !args.String(1, "name", name)) return GM_EXCEPTION;
    self->SendRawMapData(name, bytes.data(), static_cast<u32>(bytes.size()));
    return GM_OK;
}

int BroadcastHostActivity(gmThread* thread) {
    SM_SELF("BroadcastHostActivity( first, second )");
    const char *first = nullptr, *second = nullptr;
    if (!args.String(0, "first", first) || !args.String(1, "second", second)) return GM_EXCEPTION;
    self->BroadcastHostActivity(first, second);
    return GM_OK;
}

// --- the lockstep-safe random draws ------------------------------------------------------------

int MPSafe_RandInt(gmThread* thread) {
    SM_SELF("MPSafe_RandInt( a, b )");
    i32 a = 0, b = 0;
    if (!args.Int(0, "a", a) || !args.Int(1, "b", b)) return GM_EXCEPTION;
    const i64 lo = a < b ? a : b, hi = a < b ? b : a;
    if (lo == hi) {
        thread->PushInt(a);
        return GM_OK;
    }
    thread->PushInt(static_cast<i32>(lo + orm::RuntimeRand() % (hi - lo)));
    return GM_OK;
}

int MPSafe_RandFloat(gmThread* thread) {
    SM_SELF("MPSafe_RandFloat( a, b )");
    f32 a = 0.0f, b = 0.0f;
    if (!args.FloatOrInt(0, "a", a) || !args.FloatOrInt(1, "b", b)) return GM_EXCEPTION;
    const f64 lo = a < b ? a : b, hi = a < b ? b : a;
    thread->PushFloat(static_cast<f32>(lo + (orm::RuntimeRand() / 32767.0) * (hi - lo)));
    return GM_OK;
}

// --- callbacks ------------------------------------------------------------------------------------------

// (this, function); a null function clears it.
int SetCallback(gmThread* thread, int slot, const char* signature) {
    SM_SELF(signature);
    const gmVariable function = args.Arg(1);
    if (function.IsNull()) {
        ClearScriptCallback(self->GetCallback(slot));
        return GM_OK;
    }
    if (!function.IsFunction()) return args.Error("Expecting param 1 (function) as function");
    SetScriptCallback(thread, self->GetCallback(slot));
    return GM_OK;
}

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
    SM_SELF("ClearNotifyHostActivityCallback()");
    ClearScriptCallback(self->GetCallback(GmMPGameSM::kHostActivity));
    return GM_OK;
}

#define SM_RECORD(name) GM_BIND_METHOD_RECORD(#name, name)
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
const gmBindingClass kClass = {"MPGameSM", "orm", kRecords, int(sizeof(kRecords) / sizeof(kRecords[0]))};

}  // namespace

void RegisterMPGameSMLibrary(gmMachine* machine) {
    StrongWrapper<GmMPGameSM>::Register(machine, kClass, &NewMPGameSM, &TraceMPGameSM);
    machine->GetGlobals()->SetByName(machine, "g_MP_MAX_CLIENT_DATA_SIZE", gmVariable::Int(orm::kMPMaxClientData));
}

}  // namespace varrow_netservices
