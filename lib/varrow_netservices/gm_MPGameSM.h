// "MPGameSM": the multiplayer state machine in script. Script makes one with
// orm.NewMPGameSM(), calls PreFrameUpdate, ShouldSimulateFrame and
// PostFrameUpdate around each game frame, and answers the machine's sixteen
// requests and notices through the functions it sets (SetXCallback(this,
// function)), each run at once on a new script thread. The serialise requests
// are answered inside the call through SetGameStateData and
// SetClientStateData.
//
// Arguments are checked: a wrong-typed one is a script error that ends the
// calling thread. So is calling PreFrameUpdate, PostFrameUpdate or
// StopSession from inside one of the machine's own callbacks (the machine is
// then in the middle of its work on the very players those would change).
#pragma once
#include "engine/common/handle.h"
#include "engine/net/mp_game_sm.h"
#include "lib/varrow_netservices/gm_net_args.h"
#include "script/gmVariable.h"

#include <initializer_list>

class gmMachine;

namespace varrow_netservices {

class GmMPGameSM : public common::StrongHandledObject<GmMPGameSM>, public orm::MPGameSM_s {
public:
    enum Slot_e : int {
        kGameStateSerialise,
        kGameMapData,
        kClientStateSerialise,
        kClientStateDeserialise,
        kGameStateDeserialise,
        kGotoLobby,
        kLightWeightChecksum,
        kIngameStatus,
        kSpawnLocalCoopPlayer,
        kMouseWorldPosition,
        kErrorPopup,
        kPlayerMouseWorldPosition,
        kHostActivity,
        kSaveCompleteAllPeers,
        kPlayerInGamePauseMenu,
        kPlayerControlMethod,
        kSlotCount
    };

    explicit GmMPGameSM(gmMachine* machine) : m_machine(machine) {}

    gmMachine* GetMachine() const { return m_machine; }
    ScriptCallback_s& GetCallback(int slot) { return m_callbacks[slot]; }
    const ScriptCallback_s* GetCallbacks() const { return m_callbacks; }
    // True while one of the callbacks runs.
    bool InCallback() const { return m_callbackDepth > 0; }

    void RequestGameStateSerialise() override { Run(kGameStateSerialise, {}); }
    void RequestGameMapData() override { Run(kGameMapData, {}); }
    void RequestClientStateSerialise(i32 localIndex, const orm::NetUserId_s& player) override;
    void RequestClientStateDeserialise(i32 index, bool isLocal) override {
        Run(kClientStateDeserialise, {gmVariable::Int(index), gmVariable::Int(isLocal ? 1 : 0)});
    }
    void RequestGameStateDeserialise(bool asHost, i32 playerCount, u32 playerMask, u32 localMask) override;
    void RequestGotoLobby() override { Run(kGotoLobby, {}); }
    void RequestLightWeightChecksum() override { Run(kLightWeightChecksum, {}); }
    void RequestIngameStatus() override { Run(kIngameStatus, {}); }
    void RequestSpawnLocalCoopPlayer(i32 which) override { Run(kSpawnLocalCoopPlayer, {gmVariable::Int(which)}); }
    void RequestMouseWorldPosition(i32 slot) override { Run(kMouseWorldPosition, {gmVariable::Int(slot)}); }
    void RequestErrorPopup() override { Run(kErrorPopup, {}); }
    void NotifyPlayerMouseWorldPosition(i32 index, i32 x, i32 y, i32 z, i32 w) override;
    void NotifyHostActivity(const char* first, const char* second) override;
    void NotifySaveCompleteAllPeers() override { Run(kSaveCompleteAllPeers, {}); }
    void NotifyPlayerInGamePauseMenu(i32 slot, bool inMenu) override {
        Run(kPlayerInGamePauseMenu, {gmVariable::Int(slot), gmVariable::Int(inMenu ? 1 : 0)});
    }
    void NotifyPlayerControlMethod(i32 index, i32 method) override {
        Run(kPlayerControlMethod, {gmVariable::Int(index), gmVariable::Int(method)});
    }
    // An applied player list restarts the script generator and the run-time
    // generator of the main thread (MPSafe_RandInt and MPSafe_RandFloat) at 0,
    // so that every machine draws alike from there, however long each ran.
    void SeedRandomGenerators() override;

protected:
    void BeginDispatch() override { AddRef(); }
    void EndDispatch() override { ReleaseRef(); }

private:
    // Runs the slot's function (when set) with its this value and the
    // arguments; texts are given as two strings after them.
    void Run(int slot, std::initializer_list<gmVariable> args, const char* first = nullptr,
             const char* second = nullptr);

    gmMachine* m_machine;
    ScriptCallback_s m_callbacks[kSlotCount];
    i32 m_callbackDepth = 0;
};

// Registers the type (constructor orm.NewMPGameSM) and g_MP_MAX_CLIENT_DATA_SIZE.
void RegisterMPGameSMLibrary(gmMachine* machine);

}  // namespace varrow_netservices
