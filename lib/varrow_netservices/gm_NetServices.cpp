/*
 * Binds the engine's net services to script as the NetServices type, which orm.NewNetServices
 * makes, and sets the global g_* constants and g_TROPHY_* ids. Each script method starts with one
 * of the NS_* macros, which check, in order, the receiver, that the net services run, the int
 * arguments and the named local player. A bad receiver raises a script error. Any other failed
 * check logs a line and returns GM_OK with nothing pushed, so the script gets null. The
 * constructor registers ten result listeners and declares the session attributes. Results reach
 * the script through Run, which calls the function set in the matching callback slot. The doc rows
 * at the end describe the same methods for the script documentation.
 */
#include "lib/varrow_netservices/gm_NetServices.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine/net/net_services.h"
#include "engine/net/steam_local_player.h"
#include "lib/varrow_netservices/gm_net_args.h"
#include "script/gmBind.h"
#include "script/gmCall.h"
#include "script/gmThread.h"

namespace varrow_netservices {

using orm::String_c;

namespace {

constexpr u64 kUnixEpochTicks = 62135596800000000ull;  // microseconds from 0001-01-01 to 1970-01-01

// The game's session attributes: key, kind, value type.
struct Declaration_s {
    // Attribute name, as later used by Attribute, IntFilter and NS_ATTRIBUTE; a key spelled
    // differently there matches no declaration.
    const char* key;
    // Passed through unchanged as SessionAttributeInfo_s::kind.
    i32 kind;
    // Whether the attribute holds an int or a text; custom_planet_name is the only text one.
    i32 valueType;
};
// Declared once to the net services by the constructor. CreateSession sets all eight of these keys
// when it makes a session.
constexpr Declaration_s kDeclarations[] = {
    {"version", 1, orm::kSessionValueInt},          {"planet", 1, orm::kSessionValueInt},
    {"game_mode", 1, orm::kSessionValueInt},        {"days_worked", 1, orm::kSessionValueInt},
    {"private", 1, orm::kSessionValueInt},          {"planet_internal", 4, orm::kSessionValueInt},
    {"game_mode_internal", 4, orm::kSessionValueInt}, {"custom_planet_name", 4, orm::kSessionValueText},
};
// First argument of the SetSessionSearchFilter call in the constructor, given there with an empty
// filter list.
constexpr i32 kSearchParameter = 7;

// Builds one attribute for SetSessionAttributes or CreateSession. Int attributes leave text as the
// empty default, and the text attribute passes -1 as its number.
orm::SessionAttribute_s Attribute(const char* key, i32 number, const char* text = "") {
    orm::SessionAttribute_s a;
    a.key = key;
    a.number = number;
    a.text = text;
    return a;
}

// Builds one int comparison for a search. For example, ("days_worked", kSessionCompareLess, 10)
// keeps only sessions with fewer than 10 days worked.
orm::SessionSearchFilter_s IntFilter(const char* key, i32 compare, i32 value) {
    orm::SessionSearchFilter_s f;
    f.key = key;
    f.compare = compare;
    f.number = value;
    f.valueType = orm::kSessionValueInt;
    return f;
}

// Returns null, after logging, when no NetServices_c instance exists. The NS_SERVICES callers then
// return GM_OK with nothing pushed, which the script sees as null.
orm::NetServices_c* Services(gmThread* thread) {
    orm::NetServices_c* services = orm::NetServices_c::GetInstance();
    if (!services) thread->LogFormat("NetServices: the net services are not running");
    return services;
}

// Looks the player up by user id, not by index, and logs the id when no local player has it.
orm::LocalPlayer_c* Player(gmThread* thread, orm::NetServices_c* services, i32 userId) {
    orm::LocalPlayer_c* player = services->FindLocalPlayer(userId);
    if (!player) thread->LogFormat("NetServices: no local player has user id %d", userId);
    return player;
}

}  // namespace

// The receiver, the running net services and the named local player.
#define NS_SELF(signature)                               \
    gmBindArgs args(thread, GM_BIND_SITE(signature));    \
    GmNetServices* self = args.Self<GmNetServices>();    \
    if (!self) return GM_EXCEPTION;                      \
    (void)self
// Adds the services check to NS_SELF and binds `services` for the rest of the method.
#define NS_SERVICES(signature)                                   \
    NS_SELF(signature);                                          \
    orm::NetServices_c* services = Services(thread);             \
    if (!services) return GM_OK
// Declares `var` and fills it from argument i. A wrong-typed argument ends the method with GM_OK,
// so the checks before it have already run and the ones after it have not.
#define NS_INT(i, name, var) \
    i32 var = 0;             \
    if (!ArgInt(thread, i, name, var)) return GM_OK
// Used by every method whose first argument is a user id. Argument 0 is always read as userId, so
// the method's own arguments start at index 1.
#define NS_PLAYER(signature)                                              \
    NS_SERVICES(signature);                                               \
    NS_INT(0, "userId", userId);                                          \
    orm::LocalPlayer_c* player = Player(thread, services, userId);        \
    if (!player) return GM_OK

// Each listener binds a member handler of this object, and each Register call ties one to a single
// result kind. The ten kinds match the ten callback slots the script can set.
GmNetServices::GmNetServices(gmMachine* machine)
    : m_machine(machine),
      m_userStateListener(this, &GmNetServices::OnUserState),
      m_createdListener(this, &GmNetServices::OnCreated),
      m_searchedListener(this, &GmNetServices::OnSearched),
      m_joinedListener(this, &GmNetServices::OnJoined),
      m_leftListener(this, &GmNetServices::OnLeft),
      m_messageSentListener(this, &GmNetServices::OnMessageSent),
      m_inviteReadyListener(this, &GmNetServices::OnInviteReady),
      m_sessionErrorListener(this, &GmNetServices::OnSessionError),
      m_memberStateListener(this, &GmNetServices::OnMemberState),
      m_suspendedListener(this, &GmNetServices::OnSuspended) {
    using orm::NetCallbackBase;
    NetCallbackBase::Register(&m_userStateListener, orm::kNetResultUserStateChanged);
    NetCallbackBase::Register(&m_createdListener, orm::kNetResultCreateSession);
    NetCallbackBase::Register(&m_searchedListener, orm::kNetResultSearchedSessions);
    NetCallbackBase::Register(&m_joinedListener, orm::kNetResultJoinedSession);
    NetCallbackBase::Register(&m_leftListener, orm::kNetResultLeaveSession);
    NetCallbackBase::Register(&m_messageSentListener, orm::kNetResultSendSessionMessage);
    NetCallbackBase::Register(&m_inviteReadyListener, orm::kNetResultInviteReady);
    NetCallbackBase::Register(&m_sessionErrorListener, orm::kNetResultSessionError);
    NetCallbackBase::Register(&m_memberStateListener, orm::kNetResultSessionMemberStateChanged);
    NetCallbackBase::Register(&m_suspendedListener, orm::kNetResultSystemSuspended);

    // Attributes are declared only if the services already run when NewNetServices is called.
    // Nothing else in this file declares them.
    if (orm::NetServices_c* services = orm::NetServices_c::GetInstance()) {
        orm::Array<orm::SessionAttributeInfo_s> declarations;
        for (const Declaration_s& d : kDeclarations) {
            // EmplaceBack returns the new element by reference, so the fields are written in
            // place.
            orm::SessionAttributeInfo_s& info = declarations.EmplaceBack();
            info.key = d.key;
            info.kind = d.kind;
            info.valueType = d.valueType;
            // Each declaration starts with number -1.
            info.number = -1;
        }
        services->SetSessionAttributes(declarations);
        // An empty filter list for kSearchParameter. The version and private filters are sent with
        // each search instead (see SearchParams).
        services->SetSessionSearchFilter(kSearchParameter, {});
    }
}

// The listeners unregister themselves as they go.
GmNetServices::~GmNetServices() = default;

// Calls the script function in the slot with the ints, then the text if given. For example, {3, 1}
// with "Ann" calls the function with (3, 1, "Ann"). An empty slot or a failed BeginFunction skips
// the call silently.
void GmNetServices::Run(int slot, std::initializer_list<i32> ints, const char* text) {
    // Copied by value, so a callback that clears or replaces its own slot does not change the call
    // already being built.
    const Callback_s callback = m_callbacks[slot];
    if (!callback.function) return;
    gmCall call;
    if (!call.BeginFunction(m_machine, callback.function, callback.thisValue)) return;
    for (i32 v : ints) call.AddParamInt(v);
    if (text) call.AddParamString(text);
    call.End();
}

// The name is held in a local String_c so that its CStr pointer stays valid until Run has passed
// it to the script.
void GmNetServices::OnMemberState(const orm::SessionMemberStateChanged_s* r) {
    const String_c name = r->member.GetDisplayName();
    Run(kSessionMemberStateChanged, {r->userId, r->state}, name.CStr());
}

namespace {

// --- construction and collection -----------------------------------------------

int NewNetServices(gmThread* thread) {
    // The strong handle holds the new object while StrongWrapper pushes it. After that, the script
    // value holds it, and the object goes when the last such value is collected.
    common::StrongHandle<GmNetServices> object(new GmNetServices(thread->GetMachine()));
    StrongWrapper<GmNetServices>::Push(thread, object.Get());
    return GM_OK;
}

// Reports every callback slot's script values to the collector, so functions and this values stay
// alive while the object does. A null m_user is skipped. Returning true marks the work as done.
bool TraceNetServices(gmMachine*, gmUserObject* object, gmGarbageCollector* gc, int, int& workDone) {
    if (const GmNetServices* self = static_cast<GmNetServices*>(object->m_user))
        TraceScriptCallbacks(gc, self->GetCallbacks(), GmNetServices::kSlotCount, workDone);
    return true;
}

// --- callbacks -----------------------------------------------------------------------

int SetCallback(gmThread* thread, int slot, const char* signature) {
    // Signature is the text that argument errors quote; self is checked before the slot is
    // touched.
    NS_SELF(signature);
    // Reads the function and this value from the thread's arguments into the slot.
    SetScriptCallback(thread, self->GetCallback(slot));
    return GM_OK;
}

int ClearCallback(gmThread* thread, int slot, const char* signature) {
    NS_SELF(signature);
    ClearScriptCallback(self->GetCallback(slot));
    return GM_OK;
}

// Makes the Set and Clear pair for one slot. The signature strings are built from Name, so the
// script method names and their messages agree.
#define NS_CALLBACK(Name, slot)                                                                         \
    int Set##Name##Callback(gmThread* thread) {                                                         \
        return SetCallback(thread, GmNetServices::slot, "Set" #Name "Callback( this, function )");     \
    }                                                                                                   \
    int Clear##Name##Callback(gmThread* thread) {                                                       \
        return ClearCallback(thread, GmNetServices::slot, "Clear" #Name "Callback()");                 \
    }
// Each line makes two functions. The slot argument must name the GmNetServices enum entry that the
// matching On* handler passes to Run.
NS_CALLBACK(UserStateChanged, kUserStateChanged)
NS_CALLBACK(CreatedSession, kCreatedSession)
NS_CALLBACK(SearchedSessions, kSearchedSessions)
NS_CALLBACK(JoinedSession, kJoinedSession)
NS_CALLBACK(LeaveSession, kLeaveSession)
NS_CALLBACK(SessionMessageSent, kSessionMessageSent)
NS_CALLBACK(InviteReady, kInviteReady)
NS_CALLBACK(SessionError, kSessionError)
NS_CALLBACK(SessionMemberStateChanged, kSessionMemberStateChanged)
NS_CALLBACK(SystemSuspended, kSystemSuspended)

// --- the net services ---------------------------------------------------------------

int GoOnline(gmThread* thread) {
    NS_SERVICES("GoOnline()");
    // Passes true to SignIn and returns its result as 1 or 0.
    PushBool(thread, services->SignIn(true));
    return GM_OK;
}

int GetInitialUserId(gmThread* thread) {
    NS_SERVICES("GetInitialUserId()");
    thread->PushInt(services->GetInitialUserId());
    return GM_OK;
}

int GetLocalPlayerUserId(gmThread* thread) {
    NS_SERVICES("GetLocalPlayerUserId( index )");
    NS_INT(0, "index", index);
    thread->PushInt(services->GetLocalPlayerUserId(index));
    return GM_OK;
}

int CreateLocalPlayer(gmThread* thread) {
    NS_SERVICES("CreateLocalPlayer( userId )");
    NS_INT(0, "userId", userId);
    services->AddLocalPlayer(userId);
    return GM_OK;
}

int DestroyLocalPlayer(gmThread* thread) {
    NS_SERVICES("DestroyLocalPlayer( userId )");
    NS_INT(0, "userId", userId);
    services->RemoveLocalPlayer(userId);
    return GM_OK;
}

int GetInitialSessionUserId(gmThread* thread) {
    NS_SERVICES("GetInitialSessionUserId()");
    thread->PushInt(services->GetSessionUserId());
    return GM_OK;
}

int GetUserName(gmThread* thread) {
    NS_SERVICES("GetUserName( userId )");
    NS_INT(0, "userId", userId);
    PushText(thread, services->GetUserName(userId));
    return GM_OK;
}

int IsBusy(gmThread* thread) {
    NS_SERVICES("IsBusy()");
    PushBool(thread, services->IsBusy());
    return GM_OK;
}

int IsNetworkConnected(gmThread* thread) {
    NS_SERVICES("IsNetworkConnected()");
    // Returns 1 without asking the services, but still returns null when they are not running,
    // because of NS_SERVICES.
    thread->PushInt(1);
    return GM_OK;
}

int AnyUserUGCRestricted(gmThread* thread) {
    NS_SERVICES("AnyUserUGCRestricted()");
    PushBool(thread, services->AnyUserUGCRestricted());
    return GM_OK;
}

int DisplayUGCRestricted(gmThread* thread) {
    NS_SERVICES("DisplayUGCRestricted()");
    services->DisplayUGCRestricted();
    return GM_OK;
}

int GetNetworkTime(gmThread* thread) {
    NS_SERVICES("GetNetworkTime( userId )");
    NS_INT(0, "userId", userId);
    orm::NetDateTime_s t{};
    // If no time is available, nothing is pushed and the script gets null instead of a table.
    if (!services->GetNetworkDateTime(&t, userId)) return GM_OK;
    // These function statics are built once and shared by all calls; GetString returns the key's
    // string for the given machine.
    static ScriptKey kYear("year"), kMonth("month"), kDay("day"), kHour("hour"), kMinute("minute"),
        kSecond("second"), kMicrosecond("microsecond");
    gmMachine* machine = thread->GetMachine();
    gmTableObject* table = machine->NewTable();
    table->Set(machine, kYear.GetString(machine), gmVariable::Int(t.year));
    table->Set(machine, kMonth.GetString(machine), gmVariable::Int(t.month));
    table->Set(machine, kDay.GetString(machine), gmVariable::Int(t.day));
    table->Set(machine, kHour.GetString(machine), gmVariable::Int(t.hour));
    table->Set(machine, kMinute.GetString(machine), gmVariable::Int(t.minute));
    table->Set(machine, kSecond.GetString(machine), gmVariable::Int(t.second));
    // The struct field is microseconds, but the table key is microsecond.
    table->Set(machine, kMicrosecond.GetString(machine), gmVariable::Int(t.microseconds));
    thread->PushTable(table);
    return GM_OK;
}

int GetNetworkUtcTick(gmThread* thread) {
    NS_SERVICES("GetNetworkUtcTick( inSeconds )");
    NS_INT(0, "inSeconds", inSeconds);
    u64 ticks = 0;
    // A failed read gives 0, whatever inSeconds is.
    if (!services->GetNetworkTicks(&ticks)) ticks = 0;
    else if (inSeconds) ticks = (ticks - kUnixEpochTicks) / 1000000ull;
    // Pushed as an int64, because the microsecond count does not fit a 32-bit int.
    thread->Push(gmVariable::Int64(static_cast<i64>(ticks)));
    return GM_OK;
}

int UnlockTrophy(gmThread* thread) {
    NS_SERVICES("UnlockTrophy( userId, trophyId )");
    NS_INT(0, "userId", userId);
    NS_INT(1, "trophyId", trophyId);
    services->UnlockTrophy(userId, trophyId);
    return GM_OK;
}

int SetSessionVersionValue(gmThread* thread) {
    NS_SELF("SetSessionVersionValue( value )");
    NS_INT(0, "value", value);
    // Needs no running services. The value is stored on this object and read by CreateSession and
    // SearchParams, so it must be set before either is called.
    self->SetVersion(value);
    return GM_OK;
}

// --- sessions -------------------------------------------------------------------------

int CreateSession(gmThread* thread) {
    // The user id is argument 0 and the name is argument 1; arguments 2 to 4 are read only if the
    // name is a string.
    NS_PLAYER("CreateSession( userId, name, sessionType, maxMembers, private )");
    const char* name = nullptr;
    if (!ArgString(thread, 1, "name", name)) return GM_OK;
    NS_INT(2, "sessionType", sessionType);
    NS_INT(3, "maxMembers", maxMembers);
    NS_INT(4, "private", isPrivate);
    orm::Array<orm::SessionAttribute_s> attributes;
    // Only version and private come from the caller; the other attributes start at the values
    // below and are changed later through ModifySessionAttribute*.
    attributes.PushBack(Attribute("version", self->GetVersion()));
    attributes.PushBack(Attribute("private", isPrivate));
    attributes.PushBack(Attribute("planet", -1));
    attributes.PushBack(Attribute("game_mode", 0));
    attributes.PushBack(Attribute("days_worked", 0));
    attributes.PushBack(Attribute("planet_internal", -1));
    attributes.PushBack(Attribute("game_mode_internal", 0));
    // The text attribute gets -1 as its number and the empty default text.
    attributes.PushBack(Attribute("custom_planet_name", -1));
    // Returns at once; the outcome reaches the CreatedSession callback through the listener.
    player->CreateSession(name, sessionType, maxMembers, &attributes);
    return GM_OK;
}

int JoinRemoteSession(gmThread* thread) {
    NS_PLAYER("JoinRemoteSession( userId, resultIndex )");
    // Indexes the player's last search results, as counted by GetSessionsSearchResultsSize.
    NS_INT(1, "resultIndex", index);
    orm::Array<orm::SessionAttribute_s> none;
    // Joins with an empty attribute list, as the other two joins do.
    player->JoinSearchedSession(index, &none);
    return GM_OK;
}

int JoinLocalSession(gmThread* thread) {
    NS_PLAYER("JoinLocalSession( userId )");
    orm::Array<orm::SessionAttribute_s> none;
    player->JoinLocalSession(&none);
    return GM_OK;
}

int JoinInvitedSession(gmThread* thread) {
    NS_PLAYER("JoinInvitedSession( userId )");
    orm::Array<orm::SessionAttribute_s> none;
    player->JoinInvitedSession(&none);
    return GM_OK;
}

// A limit of -1 and two filters, equal version and private equal to 0. So searches only find
// sessions of the same version that were created with private 0.
orm::SessionSearchParams_s SearchParams(const GmNetServices* self) {
    orm::SessionSearchParams_s params;
    params.limit = -1;
    params.filters.PushBack(IntFilter("version", orm::kSessionCompareEqual, self->GetVersion()));
    params.filters.PushBack(IntFilter("private", orm::kSessionCompareEqual, 0));
    return params;
}

int SearchSessions(gmThread* thread) {
    NS_PLAYER("SearchSessions( userId )");
    orm::SessionSearchParams_s params = SearchParams(self);
    player->SearchSessions(&params);
    return GM_OK;
}

int SearchSessionsPlanet(gmThread* thread) {
    NS_PLAYER("SearchSessionsPlanet( userId, planet, gameMode, daysWorked )");
    NS_INT(1, "planet", planet);
    NS_INT(2, "gameMode", gameMode);
    NS_INT(3, "daysWorked", daysWorked);
    orm::SessionSearchParams_s params = SearchParams(self);
    // Each argument adds a filter only when it differs from its any value. For example, planet 3,
    // gameMode 0 and daysWorked 10 give four filters: version, private, planet == 3 and
    // days_worked < 10.
    if (planet != -1) params.filters.PushBack(IntFilter("planet", orm::kSessionCompareEqual, planet));
    if (gameMode != 0) params.filters.PushBack(IntFilter("game_mode", orm::kSessionCompareEqual, gameMode));
    if (daysWorked != 0) params.filters.PushBack(IntFilter("days_worked", orm::kSessionCompareLess, daysWorked));
    player->SearchSessions(&params);
    return GM_OK;
}

int LeaveSession(gmThread* thread) {
    NS_SERVICES("LeaveSession( userId )");
    NS_INT(0, "userId", userId);
    // A user id that names a local player makes only that player leave.
    if (orm::LocalPlayer_c* player = services->FindLocalPlayer(userId)) {
        player->LeaveSession();
        return GM_OK;
    }
    // No such player: everyone leaves, the session's own user last.
    const i32 sessionUser = services->GetSessionUserId();
    // Walks the local players by index and maps each index to a user id, then to a player.
    for (i32 i = 0; i < services->GetLocalPlayerCount(); ++i) {
        orm::LocalPlayer_c* p = services->FindLocalPlayer(services->GetLocalPlayerUserId(i));
        if (p && p->GetUserId() != sessionUser) p->LeaveSession();
    }
    // The session's user leaves last. If it is not a local player, nothing happens here.
    if (orm::LocalPlayer_c* p = services->FindLocalPlayer(sessionUser)) p->LeaveSession();
    return GM_OK;
}

int ChangeSessionType(gmThread* thread) {
    NS_PLAYER("ChangeSessionType( userId, sessionType )");
    NS_INT(1, "sessionType", sessionType);
    player->ChangeSessionType(sessionType);
    return GM_OK;
}

int KickSessionMember(gmThread* thread) {
    NS_PLAYER("KickSessionMember( userId, memberIndex )");
    NS_INT(1, "memberIndex", memberIndex);
    player->KickSessionMember(memberIndex);
    return GM_OK;
}

int InviteFriend(gmThread* thread) {
    NS_PLAYER("InviteFriend( userId )");
    // The free places of a four-player session, and one when it is full.
    player->ShowInviteDialog(std::max(1, 4 - player->GetSessionMemberCount()), 0, 0);
    return GM_OK;
}

int NotifyInvited(gmThread* thread) {
    NS_PLAYER("NotifyInvited( userId, lobbyId )");
    // Read straight from the bound arguments, because either an int64 or an int is accepted.
    const gmVariable lobby = args.Arg(1);
    u64 lobbyId = 0;
    if (lobby.m_type == GM_INT64) lobbyId = static_cast<u64>(lobby.m_int64);
    else if (lobby.IsInt()) lobbyId = static_cast<u32>(lobby.m_int);
    else {
        thread->LogFormat("expecting param 1 (lobbyId) as int64 or int");
        return GM_OK;
    }
    // Only the store's players take invitations this way.
    if (orm::SteamLocalPlayer_c* steam = dynamic_cast<orm::SteamLocalPlayer_c*>(player))
        steam->NotifyInvited(lobbyId);
    return GM_OK;
}

int DisplayErrorDialog(gmThread* thread) {
    NS_PLAYER("DisplayErrorDialog( userId, code )");
    NS_INT(1, "code", code);
    player->DisplayErrorDialog(code);
    return GM_OK;
}

int ModifySessionAttributes(gmThread* thread) {
    NS_PLAYER("ModifySessionAttributes( userId, planet, gameMode, daysWorked )");
    NS_INT(1, "planet", planet);
    NS_INT(2, "gameMode", gameMode);
    NS_INT(3, "daysWorked", daysWorked);
    orm::Array<orm::SessionAttribute_s> attributes;
    attributes.PushBack(Attribute("planet", planet));
    attributes.PushBack(Attribute("game_mode", gameMode));
    attributes.PushBack(Attribute("days_worked", daysWorked));
    // Sends the three attributes in one call; the other session attributes keep their values.
    player->SetSessionAttributes(&attributes);
    return GM_OK;
}

// Shared body of the ModifySessionAttribute* methods in NS_ATTRIBUTE. The value is argument 1,
// after the user id.
int ModifyOne(gmThread* thread, const char* key, const char* signature) {
    NS_PLAYER(signature);
    NS_INT(1, "value", value);
    orm::Array<orm::SessionAttribute_s> attributes;
    attributes.PushBack(Attribute(key, value));
    player->SetSessionAttributes(&attributes);
    return GM_OK;
}

int GetOne(gmThread* thread, const char* key, const char* signature) {
    NS_PLAYER(signature);
    i32 value = -1;
    // The value is reset to -1 on failure, so an absent attribute always reads as -1.
    if (!player->GetSessionAttributeInt(key, &value)) value = -1;
    thread->PushInt(value);
    return GM_OK;
}

// Makes the Modify and Get pair for one int attribute. The key must be one of the kDeclarations
// keys.
#define NS_ATTRIBUTE(Name, key)                                                                     \
    int ModifySessionAttribute##Name(gmThread* thread) {                                            \
        return ModifyOne(thread, key, "ModifySessionAttribute" #Name "( userId, value )");          \
    }                                                                                               \
    int GetSessionAttribute##Name(gmThread* thread) {                                               \
        return GetOne(thread, key, "GetSessionAttribute" #Name "( userId )");                       \
    }
NS_ATTRIBUTE(Private, "private")
NS_ATTRIBUTE(Planet, "planet")
NS_ATTRIBUTE(GameMode, "game_mode")
NS_ATTRIBUTE(DaysWorked, "days_worked")
NS_ATTRIBUTE(PlanetInternal, "planet_internal")
NS_ATTRIBUTE(GameModeInternal, "game_mode_internal")

int ModifySessionAttributeCustomPlanetName(gmThread* thread) {
    NS_PLAYER("ModifySessionAttributeCustomPlanetName( userId, name )");
    const char* text = nullptr;
    if (!ArgString(thread, 1, "name", text)) return GM_OK;
    orm::Array<orm::SessionAttribute_s> attributes;
    // The name goes in the text field, and the number is -1.
    attributes.PushBack(Attribute("custom_planet_name", -1, text));
    player->SetSessionAttributes(&attributes);
    return GM_OK;
}

int GetSessionAttributeCustomPlanetName(gmThread* thread) {
    NS_PLAYER("GetSessionAttributeCustomPlanetName( userId )");
    String_c text;
    // An absent text reads as the empty string.
    if (!player->GetSessionAttributeString("custom_planet_name", &text)) text = "";
    PushText(thread, text);
    return GM_OK;
}

int GetSessionType(gmThread* thread) {
    NS_PLAYER("GetSessionType( userId )");
    thread->PushInt(player->GetSessionType());
    return GM_OK;
}

// --- members ---------------------------------------------------------------------------

int GetSessionMemberCount(gmThread* thread) {
    NS_PLAYER("GetSessionMemberCount( userId )");
    thread->PushInt(player->GetSessionMemberCount());
    return GM_OK;
}

int GetSessionMemberName(gmThread* thread) {
    NS_PLAYER("GetSessionMemberName( userId, memberIndex )");
    NS_INT(1, "memberIndex", index);
    PushText(thread, player->GetSessionMemberName(index));
    return GM_OK;
}

// Makes a method that pushes the expression as 1 or 0, with memberIndex as argument 1.
#define NS_MEMBER_QUERY(Name, expression)                                         \
    int Name(gmThread* thread) {                                                  \
        NS_PLAYER(#Name "( userId, memberIndex )");                               \
        NS_INT(1, "memberIndex", index);                                          \
        PushBool(thread, expression);                                             \
        return GM_OK;                                                             \
    }
NS_MEMBER_QUERY(IsSessionMemberOwner, player->IsSessionMemberOwner(index))
NS_MEMBER_QUERY(IsSessionMemberLocalUser, player->IsSessionMemberLocalUser(index))
NS_MEMBER_QUERY(IsSessionMemberMe, player->GetSessionMemberCount() > 0 && player->IsSessionMemberMe(index))
NS_MEMBER_QUERY(IsSessionMemberTalking, player->IsSessionMemberTalking(index))
NS_MEMBER_QUERY(IsSessionMemberVoiceConnected, player->IsSessionMemberVoiceConnected(index))
NS_MEMBER_QUERY(IsSessionMemberVoiceMuted, player->IsSessionMemberVoiceMuted(index))

int MuteVoiceOfSessionMember(gmThread* thread) {
    NS_PLAYER("MuteVoiceOfSessionMember( userId, memberIndex, mute )");
    NS_INT(1, "memberIndex", index);
    NS_INT(2, "mute", mute);
    // Any non-zero mute mutes the member; 0 unmutes.
    player->MuteVoiceOfSessionMember(index, mute != 0);
    return GM_OK;
}

// --- search results -----------------------------------------------------------------

int GetSessionsSearchResultsSize(gmThread* thread) {
    NS_PLAYER("GetSessionsSearchResultsSize( userId )");
    thread->PushInt(player->GetSearchResultCount());
    return GM_OK;
}

int GetSessionsSearchResultsName(gmThread* thread) {
    NS_PLAYER("GetSessionsSearchResultsName( userId, resultIndex )");
    NS_INT(1, "resultIndex", index);
    PushText(thread, player->GetSearchResultName(index));
    return GM_OK;
}

int GetSessionsSearchResultsMaxMembers(gmThread* thread) {
    NS_PLAYER("GetSessionsSearchResultsMaxMembers( userId, resultIndex )");
    NS_INT(1, "resultIndex", index);
    thread->PushInt(player->GetSearchResultMaxMembers(index));
    return GM_OK;
}

int GetSessionsSearchResultsMemberCount(gmThread* thread) {
    NS_PLAYER("GetSessionsSearchResultsMemberCount( userId, resultIndex )");
    NS_INT(1, "resultIndex", index);
    thread->PushInt(player->GetSearchResultMemberCount(index));
    return GM_OK;
}

// Shared body of the int search-result getters. An absent attribute reads as 0 here, where GetOne
// gives -1.
int SearchResultInt(gmThread* thread, const char* key, const char* signature) {
    NS_PLAYER(signature);
    NS_INT(1, "resultIndex", index);
    i32 value = 0;
    if (!player->GetSearchResultAttributeInt(index, key, &value)) value = 0;
    thread->PushInt(value);
    return GM_OK;
}

int GetSessionSearchResultsPlanet(gmThread* thread) {
    return SearchResultInt(thread, "planet", "GetSessionSearchResultsPlanet( userId, resultIndex )");
}
int GetSessionsSearchResultsGameMode(gmThread* thread) {
    return SearchResultInt(thread, "game_mode", "GetSessionsSearchResultsGameMode( userId, resultIndex )");
}
int GetSessionsSearchResultsDaysWorked(gmThread* thread) {
    return SearchResultInt(thread, "days_worked", "GetSessionsSearchResultsDaysWorked( userId, resultIndex )");
}

int GetSessionsSearchResultsCustomPlanetName(gmThread* thread) {
    NS_PLAYER("GetSessionsSearchResultsCustomPlanetName( userId, resultIndex )");
    NS_INT(1, "resultIndex", index);
    String_c text;
    if (!player->GetSearchResultAttributeString(index, "custom_planet_name", &text)) text = "";
    PushText(thread, text);
    return GM_OK;
}

int GetSessionSearchResultsOwnerIsFriend(gmThread* thread) {
    NS_PLAYER("GetSessionSearchResultsOwnerIsFriend( userId, resultIndex )");
    NS_INT(1, "resultIndex", index);
    // Looks up a friend whose name equals the found session's name and gives 1 when one exists.
    PushBool(thread, player->FindFriendByName(player->GetSearchResultName(index)) != nullptr);
    return GM_OK;
}

// --- game state: not carried by the net services --------------------------------------

int SetGameStateData(gmThread* thread) {
    // Ignores its arguments and always pushes 0, but still raises a script error on a bad
    // receiver.
    NS_SELF("SetGameStateData()");
    thread->PushInt(0);
    return GM_OK;
}

// Backs five script names in kRecords and pushes nothing, so each returns null.
int ReturnsNothing(gmThread* thread) {
    NS_SELF("a method without effect");
    return GM_OK;
}

// Records a script method under the C++ function's own name.
#define NS_METHOD(name) GM_BIND_METHOD_RECORD(#name, name)
// Records a function under another script name, so one function can serve several names.
#define NS_METHOD_AS(scriptName, function) GM_BIND_METHOD_RECORD(scriptName, function)
#define NS_CALLBACK_METHODS(Name) NS_METHOD(Set##Name##Callback), NS_METHOD(Clear##Name##Callback)
#define NS_ATTRIBUTE_METHODS(Name) NS_METHOD(ModifySessionAttribute##Name), NS_METHOD(GetSessionAttribute##Name)

// The script method table of NetServices. IsBusy appears under two names, and each callback and
// attribute macro adds two entries.
const gmBindingRecord kRecords[] = {
    NS_METHOD(GoOnline),
    NS_METHOD(GetInitialUserId),
    NS_METHOD(GetLocalPlayerUserId),
    NS_METHOD(CreateLocalPlayer),
    NS_METHOD(DestroyLocalPlayer),
    NS_METHOD(GetInitialSessionUserId),
    NS_METHOD(GetUserName),
    NS_METHOD_AS("IsNetworkBusy", IsBusy),
    NS_METHOD(IsBusy),
    NS_METHOD(IsNetworkConnected),
    NS_METHOD(AnyUserUGCRestricted),
    NS_METHOD(DisplayUGCRestricted),
    NS_METHOD(GetNetworkTime),
    NS_METHOD(GetNetworkUtcTick),
    NS_METHOD(UnlockTrophy),
    NS_METHOD(SetSessionVersionValue),
    NS_METHOD(CreateSession),
    NS_METHOD(JoinRemoteSession),
    NS_METHOD(JoinLocalSession),
    NS_METHOD(JoinInvitedSession),
    NS_METHOD(SearchSessions),
    NS_METHOD(SearchSessionsPlanet),
    NS_METHOD(LeaveSession),
    NS_METHOD(ChangeSessionType),
    NS_METHOD(KickSessionMember),
    NS_METHOD(InviteFriend),
    NS_METHOD(NotifyInvited),
    NS_METHOD(DisplayErrorDialog),
    NS_METHOD(ModifySessionAttributes),
    NS_ATTRIBUTE_METHODS(Private),
    NS_ATTRIBUTE_METHODS(Planet),
    NS_ATTRIBUTE_METHODS(GameMode),
    NS_ATTRIBUTE_METHODS(DaysWorked),
    NS_ATTRIBUTE_METHODS(PlanetInternal),
    NS_ATTRIBUTE_METHODS(GameModeInternal),
    NS_ATTRIBUTE_METHODS(CustomPlanetName),
    NS_METHOD(GetSessionType),
    NS_METHOD(GetSessionMemberCount),
    NS_METHOD(GetSessionMemberName),
    NS_METHOD(IsSessionMemberOwner),
    NS_METHOD(IsSessionMemberLocalUser),
    NS_METHOD(IsSessionMemberMe),
    NS_METHOD(IsSessionMemberTalking),
    NS_METHOD(IsSessionMemberVoiceConnected),
    NS_METHOD(IsSessionMemberVoiceMuted),
    NS_METHOD(MuteVoiceOfSessionMember),
    NS_METHOD(GetSessionsSearchResultsSize),
    NS_METHOD(GetSessionsSearchResultsName),
    NS_METHOD(GetSessionsSearchResultsMaxMembers),
    NS_METHOD(GetSessionsSearchResultsMemberCount),
    NS_METHOD(GetSessionSearchResultsPlanet),
    NS_METHOD(GetSessionsSearchResultsGameMode),
    NS_METHOD(GetSessionsSearchResultsDaysWorked),
    NS_METHOD(GetSessionsSearchResultsCustomPlanetName),
    NS_METHOD(GetSessionSearchResultsOwnerIsFriend),
    NS_METHOD(SetGameStateData),
    NS_METHOD_AS("GetGameStateData", ReturnsNothing),
    NS_METHOD_AS("GetGameStateDataSize", ReturnsNothing),
    NS_METHOD_AS("GetMyMemberId", ReturnsNothing),
    NS_METHOD_AS("AcceptClient", ReturnsNothing),
    NS_METHOD_AS("DeclineClient", ReturnsNothing),
    NS_CALLBACK_METHODS(UserStateChanged),
    NS_CALLBACK_METHODS(CreatedSession),
    NS_CALLBACK_METHODS(SearchedSessions),
    NS_CALLBACK_METHODS(JoinedSession),
    NS_CALLBACK_METHODS(LeaveSession),
    NS_CALLBACK_METHODS(SessionMessageSent),
    NS_CALLBACK_METHODS(InviteReady),
    NS_CALLBACK_METHODS(SessionError),
    NS_CALLBACK_METHODS(SessionMemberStateChanged),
    NS_CALLBACK_METHODS(SystemSuspended),
};
// The record count comes from the array size, so adding or removing an entry needs no count
// change.
const gmBindingClass kClass = {"NetServices", "orm", kRecords, int(sizeof(kRecords) / sizeof(kRecords[0]))};

struct Constant_s {
    const char* name;
    i32 value;
};
// Each pair becomes a global int in RegisterNetServicesLibrary.
constexpr Constant_s kConstants[] = {
    {"g_NET_MEMBER_LEFT", 0},
    {"g_NET_MEMBER_JOINED", 1},
    {"g_SESSION_UNKNOWN", 0},
    {"g_SESSION_PRIVATE", 1},
    {"g_SESSION_FRIENDS_ONLY", 2},
    {"g_SESSION_PUBLIC", 3},
    {"g_SESSION_INVISIBLE", 4},
    {"g_MESSAGE_BROADCAST", 0},
    {"g_MESSAGE_UNICAST", 1},
    {"g_MESSAGE_JOIN_REQUEST", 168},
    {"g_MESSAGE_JOIN_ACCEPTED", 169},
    {"g_MESSAGE_TEXT", 171},
    {"g_CHAT_RESTRICTED", 0},
    {"g_UGC_RESTRICTED", 1},
    {"g_NET_ERROR_NONE", 0},
    {"g_NET_ERROR_UNKNOWN", i32(0x80770000u)},
    {"g_NET_ERROR_COMMUNICATION", i32(0x80770001u)},
    {"g_NET_ERROR_ROOM_DESTROYED", i32(0x80770002u)},
    {"g_NET_ERROR_ROOM_KICKED", i32(0x80770003u)},
    {"g_NET_ERROR_ROOM_FULL", i32(0x80770004u)},
    {"g_NET_ERROR_BLOCKED", i32(0x80770005u)},
    {"g_NET_ERROR_ALREADY_IN_SESSION", i32(0x80770006u)},
};

// A trophy's id is its index here; the global made from each name holds that index.
const char* const kTrophies[] = {
    "MASTER_CHEF",         "TAMBERLY",
    "COMMIS_CHEF",         "PRIMORDIAL_SOUP",
    "SOUPERSEDED",         "DINING_AL_FRESCO",
    "BLACK_LEG_SANJI",     "SUPER_ASTRO_BROS",
    "ITS_TIME_TO_COOK",    "DELIVERY_BOY",
    "YES_CHEF",            "BRIGADE_DE_CUISINE",
    "THE_KITCHEN_OF_FUTURE", "OM_MY_DAYUM",
    "VARIETY_IS_SPICE_OF_LIFE", "ONE_NIGHT_AT_LE_MEURICE",
    "A_CHILD_OF_TOMORROW", "FOOD_SCIENCE",
    "SOUS_CHEF",           "CHEF_DE_CUISINE",
    "MOBILE_CATERING",     "ESCUELERIE",
    "TOURNANT",            "POTAGER",
    "CULINARY_PERFECTION", "BASIC_HYGIENE_CERTIFICATE",
    "ADVANCED_COOKERY_DIPLOMA", "CULINARY_ART_AWARDS",
    "LOCAL_TAKEAWAY",      "A_COUNTRY_PUB",
    "A_QUAINT_LITTLE_BISTRO", "THE_GREAT_BUSINESS_SOUP_OFF",
};
// Keeps the table at the 32 ids, 0 to 31, that the docs and UnlockTrophy callers use.
static_assert(sizeof(kTrophies) / sizeof(kTrophies[0]) == 32, "trophy ids run 0 to 31");

}  // namespace

void RegisterNetServicesLibrary(gmMachine* machine) {
    // Registers the type with its constructor and trace function; the constant globals are set
    // after it.
    StrongWrapper<GmNetServices>::Register(machine, kClass, &NewNetServices, &TraceNetServices);
    gmTableObject* globals = machine->GetGlobals();
    for (const Constant_s& c : kConstants) globals->SetByName(machine, c.name, gmVariable::Int(c.value));
    // The longest name, with the g_TROPHY_ prefix, is 33 characters, which fits in 64; snprintf
    // would cut a longer one.
    char name[64];
    for (size_t i = 0; i < sizeof(kTrophies) / sizeof(kTrophies[0]); ++i) {
        // For example, index 0 gives g_TROPHY_MASTER_CHEF = 0.
        std::snprintf(name, sizeof(name), "g_TROPHY_%s", kTrophies[i]);
        globals->SetByName(machine, name, gmVariable::Int(static_cast<i32>(i)));
    }
}

}  // namespace varrow_netservices

#include "script/gmDoc.h"

namespace varrow_netservices {
namespace {

// Describes the orm table page, which lists the online constructors.
GM_DOC_TABLE_PAGE("orm", "online",
                  "Constructors of the online objects: the net services, the multiplayer state machine, local players "
                  "and peer-to-peer connections.",
                  "online.md");
// The type page for NetServices: a summary, then how the object is made and how it goes.
GM_DOC_TYPE_PAGE("NetServices", "online",
                 "The script face of the net services: sign in, manage local players, create, search, join and leave "
                 "sessions, read and change session attributes and members, unlock trophies and read the network "
                 "time. Results of the asynchronous calls arrive through the callbacks. A user id names a local "
                 "player; a call whose arguments have other kinds, whose user id names no local player, or made "
                 "while the net services are not running logs a message and gives null.",
                 "Made by `orm.NewNetServices()` (declaring the game's session attributes); it goes when the last "
                 "value holding it is collected.",
                 "online.md");

// Doc-only text macros, joined by string literal concatenation and undefined after
// kNetServicesDocs.
#define NS_USER "userId: int -- a local player's user id"
#define NS_MEMBER NS_USER "; memberIndex: int -- 0 to GetSessionMemberCount(userId) - 1"
#define NS_RESULT NS_USER "; resultIndex: int -- 0 to GetSessionsSearchResultsSize(userId) - 1"
// Makes the two rows for one callback slot, in the same Set and Clear order as NS_CALLBACK.
#define NS_CALLBACK_DOCS(Name, calledWith, when)                                                              \
    {"Set" Name "Callback", "this: any -- `this` of the call; function: function -- called with " calledWith,    \
     "nothing",                                                                                                \
     "Sets the function called " when "; a second call replaces the first. A function of another kind logs a " \
     "message and leaves the slot as it was."},                                                                \
    {"Clear" Name "Callback", "", "nothing", "Removes the function set with Set" Name "Callback."}
// Makes the rows for one int attribute pair; its -1 when absent matches GetOne.
#define NS_ATTRIBUTE_DOCS(Name, key, what)                                                                     \
    {"ModifySessionAttribute" Name, NS_USER "; value: int -- " what, "nothing",                                \
     "Sets the session's \"" key "\" attribute through the player's session."},                                \
    {"GetSessionAttribute" Name, NS_USER, "int -- -1 when absent",                                             \
     "The \"" key "\" attribute of the player's current session."}
// The row for a member query made by NS_MEMBER_QUERY.
#define NS_MEMBER_DOC(Name, what) {Name, NS_MEMBER, "int -- 1 or 0", what}
// The row for a search-result int; its 0 when absent matches SearchResultInt.
#define NS_RESULT_INT_DOC(Name, key) \
    {Name, NS_RESULT, "int -- 0 when absent", "The \"" key "\" attribute of the search result."}
// The row for a name that kRecords maps to ReturnsNothing.
#define NS_NO_EFFECT_DOC(Name) {Name, "...: any (ignored)", "null", "Kept for older scripts; does nothing."}

// Each row gives the name, the arguments, the result and a description, for the methods in
// kRecords.
const gmDocRow kNetServicesDocs[] = {
    {"GoOnline", "", "int -- 1 signed in, 0 not",
     "Signs the player in to the net services. The LAN back end refuses (0, with one line on standard error "
     "naming the setting) when a configured player's address cannot name one machine (or holds a NUL byte, or "
     "is longer than 32 characters) or ormPlayerNumber names none of the players read (`Player1` up to the first "
     "one not set; with none set, only `Player1` is taken)."},
    {"GetInitialUserId", "", "int -- -1 when none", "The user id of the first local player."},
    {"GetLocalPlayerUserId", "index: int -- 0 up to the local player count", "int -- -1 outside the range",
     "The user id of the local player at the index."},
    {"CreateLocalPlayer", NS_USER, "nothing", "Adds a local player with the user id (the store back end only)."},
    {"DestroyLocalPlayer", NS_USER, "nothing", "Removes the local player with the user id."},
    {"GetInitialSessionUserId", "", "int -- -1 when none",
     "The user id of this machine's local player that created or joined the session (not necessarily its "
     "owner)."},
    {"GetUserName", NS_USER, "string", "The player's display name (\"Player\" when unknown)."},
    {"IsNetworkBusy", "", "int -- 1 or 0", "The same as IsBusy."},
    {"IsBusy", "", "int -- 1 or 0", "1 while the net services are working on a request."},
    {"IsNetworkConnected", "", "int -- always 1", "Whether the network is connected; this system is always."},
    {"AnyUserUGCRestricted", "", "int -- 1 or 0",
     "1 when some local player may not see content other players made."},
    {"DisplayUGCRestricted", "", "nothing", "Shows the system's notice about restricted player-made content."},
    {"GetNetworkTime", NS_USER, "table or null",
     "The network's date and time (UTC) as a new table of year, month, day, hour, minute, second and "
     "microsecond; null when no network time is available."},
    {"GetNetworkUtcTick", "inSeconds: int -- non-zero for seconds since 1970",
     "int64 -- microseconds since the year 1, or seconds since 1970; 0 when unknown",
     "The network's current time."},
    {"UnlockTrophy", NS_USER "; trophyId: int -- g_TROPHY_*", "nothing", "Queues the trophy's unlock for the player."},
    {"SetSessionVersionValue", "value: int -- 71 at first", "nothing",
     "Sets the game version that created sessions carry and searches require."},
    {"CreateSession",
     NS_USER "; name: string -- the session's name; sessionType: int -- g_SESSION_*; "
      "maxMembers: int -- most players it takes; private: int "
     "-- 1 hidden from searches",
     "nothing",
     "Creates a session owned by the player; the outcome arrives through the created-session callback."},
    {"JoinRemoteSession", NS_RESULT, "nothing",
     "Joins a session of the last search; the outcome arrives through the joined-session callback."},
    {"JoinLocalSession", NS_USER, "nothing", "Joins the session another local player is in."},
    {"JoinInvitedSession", NS_USER, "nothing", "Joins the session the player was invited to."},
    {"SearchSessions", NS_USER, "nothing",
     "Searches public sessions of this game version; the outcome arrives through the searched-sessions callback."},
    {"SearchSessionsPlanet",
     NS_USER "; planet: int -- -1 any; gameMode: int -- 0 any; daysWorked: int -- 0 any, else fewer than this",
     "nothing", "Searches sessions as SearchSessions does, narrowed by the given attributes."},
    {"LeaveSession", NS_USER, "nothing",
     "The player leaves the session; an id of no local player makes every local player leave, the session's "
     "owner last. The outcome arrives through the leave-session callback. On the LAN the player's member list is "
     "made again at the next frame and its links stay: the other players see it go only when its process ends "
     "(online.md)."},
    {"ChangeSessionType", NS_USER "; sessionType: int -- g_SESSION_*", "nothing",
     "Changes who may see and join the player's session."},
    {"KickSessionMember", NS_MEMBER, "nothing", "Removes the member from the player's session."},
    {"InviteFriend", NS_USER, "nothing", "Opens the system's dialog to invite friends to the session's free places."},
    {"NotifyInvited", NS_USER "; lobbyId: int64 or int -- the store lobby of the invitation", "nothing",
     "Passes a store invitation to the player; the invite-ready callback follows."},
    {"DisplayErrorDialog", NS_USER "; code: int -- g_NET_ERROR_*", "nothing", "Shows the system's dialog for the error."},
    {"ModifySessionAttributes",
     NS_USER "; planet: int -- the planet's number, -1 none; gameMode: int -- the game mode; "
      "daysWorked: int -- days played", "nothing",
     "Sets the session's planet, game_mode and days_worked attributes."},
    NS_ATTRIBUTE_DOCS("Private", "private", "1 hidden from searches"),
    NS_ATTRIBUTE_DOCS("Planet", "planet", "the planet's number, -1 none"),
    NS_ATTRIBUTE_DOCS("GameMode", "game_mode", "the game mode"),
    NS_ATTRIBUTE_DOCS("DaysWorked", "days_worked", "days played"),
    NS_ATTRIBUTE_DOCS("PlanetInternal", "planet_internal", "the planet's number, -1 none"),
    NS_ATTRIBUTE_DOCS("GameModeInternal", "game_mode_internal", "the game mode"),
    {"ModifySessionAttributeCustomPlanetName", NS_USER "; name: string -- the planet's own name", "nothing",
     "Sets the session's \"custom_planet_name\" attribute."},
    {"GetSessionAttributeCustomPlanetName", NS_USER, "string -- empty when absent",
     "The \"custom_planet_name\" attribute of the player's current session."},
    {"GetSessionType", NS_USER, "int -- g_SESSION_*", "The type of the player's session."},
    {"GetSessionMemberCount", NS_USER, "int", "The number of members in the player's session."},
    {"GetSessionMemberName", NS_MEMBER, "string", "The member's display name."},
    NS_MEMBER_DOC("IsSessionMemberOwner", "1 when the member owns the session."),
    NS_MEMBER_DOC("IsSessionMemberLocalUser", "1 when the member plays on this machine."),
    NS_MEMBER_DOC("IsSessionMemberMe", "1 when the member is the player; 0 in an empty session."),
    NS_MEMBER_DOC("IsSessionMemberTalking", "1 while the member speaks."),
    NS_MEMBER_DOC("IsSessionMemberVoiceConnected", "1 when the member's voice chat is connected."),
    NS_MEMBER_DOC("IsSessionMemberVoiceMuted", "1 when the member's voice is muted."),
    {"MuteVoiceOfSessionMember", NS_MEMBER "; mute: int -- non-zero mutes", "nothing",
     "Mutes or unmutes the member's voice for the player."},
    {"GetSessionsSearchResultsSize", NS_USER, "int", "The number of sessions the player's last search found."},
    {"GetSessionsSearchResultsName", NS_RESULT, "string", "The found session's name."},
    {"GetSessionsSearchResultsMaxMembers", NS_RESULT, "int", "The found session's member places."},
    {"GetSessionsSearchResultsMemberCount", NS_RESULT, "int", "The found session's current members."},
    NS_RESULT_INT_DOC("GetSessionSearchResultsPlanet", "planet"),
    NS_RESULT_INT_DOC("GetSessionsSearchResultsGameMode", "game_mode"),
    NS_RESULT_INT_DOC("GetSessionsSearchResultsDaysWorked", "days_worked"),
    {"GetSessionsSearchResultsCustomPlanetName", NS_RESULT, "string -- empty when absent",
     "The \"custom_planet_name\" attribute of the search result."},
    {"GetSessionSearchResultsOwnerIsFriend", NS_RESULT, "int -- 1 or 0",
     "1 when the player has a friend named as the found session."},
    {"SetGameStateData", "...: any (ignored)", "int -- always 0",
     "Kept for older scripts; game states travel through MPGameSM."},
    NS_NO_EFFECT_DOC("GetGameStateData"),
    NS_NO_EFFECT_DOC("GetGameStateDataSize"),
    NS_NO_EFFECT_DOC("GetMyMemberId"),
    NS_NO_EFFECT_DOC("AcceptClient"),
    NS_NO_EFFECT_DOC("DeclineClient"),
    NS_CALLBACK_DOCS("UserStateChanged", "(userId: int, state: int -- g_NET_STATE_*)",
                     "when a local player's sign-in state changes"),
    NS_CALLBACK_DOCS("CreatedSession", "(userId: int, result: int -- 0 success, -1 failure)", "when CreateSession ends"),
    NS_CALLBACK_DOCS("SearchedSessions", "(userId: int, result: int -- 0 success, -1 failure)", "when a search ends"),
    NS_CALLBACK_DOCS("JoinedSession", "(userId: int, result: int -- 0 success, -1 failure)", "when a join ends"),
    NS_CALLBACK_DOCS("LeaveSession", "(userId: int, result: int -- 0 success, -1 failure)", "when LeaveSession ends"),
    NS_CALLBACK_DOCS("SessionMessageSent", "(message number: int, result: int)", "when a session message was sent"),
    NS_CALLBACK_DOCS("InviteReady", "(userId: int, error: int -- g_NET_ERROR_*)",
                     "when an accepted invitation can be joined"),
    NS_CALLBACK_DOCS("SessionError", "(userId: int, error: int -- g_NET_ERROR_*)",
                     "only when the LAN back end finds that no other player can reach this machine "
                     "(g_NET_ERROR_COMMUNICATION), never for a member that leaves or whose link fails"),
    NS_CALLBACK_DOCS("SessionMemberStateChanged",
                     "(userId: int, state: int -- g_NET_MEMBER_*, member name: string)",
                     "by nothing in this system: neither back end reports members coming and going this way "
                     "(watch GetSessionMemberCount or the MPGameSM's player lists)"),
    NS_CALLBACK_DOCS("SystemSuspended", "(suspended: int 1 or 0)", "when the system suspends or resumes the game"),
};
#undef NS_USER
#undef NS_MEMBER
#undef NS_RESULT
#undef NS_CALLBACK_DOCS
#undef NS_ATTRIBUTE_DOCS
#undef NS_MEMBER_DOC
#undef NS_RESULT_INT_DOC
#undef NS_NO_EFFECT_DOC

// The row for the orm.NewNetServices constructor, which NewNetServices backs.
const gmDocRow kOrmNetServicesDocs[] = {
    {"NewNetServices", "", "NetServices",
     "Makes the script face of the net services and declares the game's session attributes to them."},
};
// Each row covers a family of the globals set from kConstants and kTrophies.
const gmDocRow kNetServicesGlobalDocs[] = {
    {"g_NET_MEMBER_*", "", "int", "How a session member changed: LEFT 0, JOINED 1."},
    {"g_SESSION_*", "", "int",
     "Session types: UNKNOWN 0, PRIVATE 1, FRIENDS_ONLY 2, PUBLIC 3, INVISIBLE 4."},
    {"g_MESSAGE_*", "", "int",
     "Session message kinds: BROADCAST 0, UNICAST 1, JOIN_REQUEST 168, JOIN_ACCEPTED 169, TEXT 171."},
    {"g_CHAT_RESTRICTED", "", "int", "0: the restriction of chat."},
    {"g_UGC_RESTRICTED", "", "int", "1: the restriction of content other players made."},
    {"g_NET_ERROR_*", "", "int",
     "Results and errors of the session calls: NONE 0, UNKNOWN, COMMUNICATION, ROOM_DESTROYED, ROOM_KICKED, "
     "ROOM_FULL, BLOCKED, ALREADY_IN_SESSION (0x80770000 up)."},
    {"g_TROPHY_*", "", "int", "The game's trophies for NetServices.UnlockTrophy, 0 to 31."},
};
// Attaches the rows to the NetServices type page.
GM_DOC_TYPE("NetServices", kNetServicesDocs);
// Adds the constructor row to the orm table.
GM_DOC_TABLE("orm", kOrmNetServicesDocs);
// Adds the constant rows to the globals documentation.
GM_DOC_TABLE("globals", kNetServicesGlobalDocs);

}  // namespace
}  // namespace varrow_netservices
