// "NetServices": the script face of the online services. Script makes one with
// orm.NewNetServices() and signs in, creates, searches, joins and leaves
// sessions, reads and changes session attributes and members, unlocks
// trophies and reads the network time through it. Results arrive as calls of
// the script functions set for its ten callbacks, each on a new script thread
// of priority 128, as the results are broadcast. Most methods act on the one
// set of net services and on the local player a user id names, so several
// NetServices objects share everything but their callbacks and version value.
//
// A method given an argument of the wrong type, a user id that names no local
// player, or called while the net services are not running logs a script
// error and returns null; the calling thread goes on.
#pragma once
#include <initializer_list>

#include "engine/common/handle.h"
#include "engine/net/net_callback.h"
#include "engine/net/net_results.h"
#include "lib/varrow_netservices/gm_net_args.h"
#include "script/gmVariable.h"

class gmMachine;
class gmFunctionObject;

namespace varrow_netservices {

class GmNetServices : public common::StrongHandledObject<GmNetServices> {
public:
    enum Slot_e : int {
        kUserStateChanged,
        kCreatedSession,
        kSearchedSessions,
        kJoinedSession,
        kLeaveSession,
        kSessionMessageSent,
        kInviteReady,
        kSessionError,
        kSessionMemberStateChanged,
        kSystemSuspended,
        kSlotCount
    };
    static constexpr i32 kDefaultVersion = 71;

    using Callback_s = ScriptCallback_s;

    // Declares the game's session attributes and the search parameter when the
    // net services run.
    explicit GmNetServices(gmMachine* machine);
    ~GmNetServices();

    gmMachine* GetMachine() const { return m_machine; }
    Callback_s& GetCallback(int slot) { return m_callbacks[slot]; }
    const Callback_s* GetCallbacks() const { return m_callbacks; }
    const Callback_s& GetCallback(int slot) const { return m_callbacks[slot]; }
    i32 GetVersion() const { return m_version; }
    void SetVersion(i32 version) { m_version = version; }

    // Calls the slot's function (when set) with the this value and the ints,
    // then a text when given.
    void Run(int slot, std::initializer_list<i32> ints, const char* text = nullptr);

private:

    void OnUserState(const orm::UserStateChangedResult_s* r) { Run(kUserStateChanged, {r->userId, r->state}); }
    void OnCreated(const orm::SessionResult_s* r) { Run(kCreatedSession, {r->userId, r->result}); }
    void OnSearched(const orm::SessionResult_s* r) { Run(kSearchedSessions, {r->userId, r->result}); }
    void OnJoined(const orm::SessionResult_s* r) { Run(kJoinedSession, {r->userId, r->result}); }
    void OnLeft(const orm::SessionResult_s* r) { Run(kLeaveSession, {r->userId, r->result}); }
    void OnMessageSent(const orm::SendSessionMessageResult_s* r) { Run(kSessionMessageSent, {r->messageNumber, r->result}); }
    void OnInviteReady(const orm::InviteReadyResult_s* r) { Run(kInviteReady, {r->userId, static_cast<i32>(r->error)}); }
    void OnSessionError(const orm::SessionErrorResult_s* r) { Run(kSessionError, {r->userId, r->error}); }
    void OnMemberState(const orm::SessionMemberStateChanged_s* r);
    void OnSuspended(const orm::SystemSuspendedResult_s* r) { Run(kSystemSuspended, {r->suspended}); }

    gmMachine* m_machine;
    Callback_s m_callbacks[kSlotCount];
    i32 m_version = kDefaultVersion;
    orm::NetCallback<GmNetServices, orm::UserStateChangedResult_s> m_userStateListener;
    orm::NetCallback<GmNetServices, orm::SessionResult_s> m_createdListener;
    orm::NetCallback<GmNetServices, orm::SessionResult_s> m_searchedListener;
    orm::NetCallback<GmNetServices, orm::SessionResult_s> m_joinedListener;
    orm::NetCallback<GmNetServices, orm::SessionResult_s> m_leftListener;
    orm::NetCallback<GmNetServices, orm::SendSessionMessageResult_s> m_messageSentListener;
    orm::NetCallback<GmNetServices, orm::InviteReadyResult_s> m_inviteReadyListener;
    orm::NetCallback<GmNetServices, orm::SessionErrorResult_s> m_sessionErrorListener;
    orm::NetCallback<GmNetServices, orm::SessionMemberStateChanged_s> m_memberStateListener;
    orm::NetCallback<GmNetServices, orm::SystemSuspendedResult_s> m_suspendedListener;
};

// Registers the type (constructor orm.NewNetServices) and its g_ constants.
void RegisterNetServicesLibrary(gmMachine* machine);

}  // namespace varrow_netservices
