/*
 * Binds a script-side LocalPlayer object to the net services' local player, its leaderboards and
 * its cloud storage for the gm script machine. A GmLocalPlayer registers seven net-result
 * listeners when it is built. Each result is turned into a call of the script function stored in
 * one of its callback slots, either through Run or through a builder written for that result. The
 * script methods look up the player, leaderboards or cloud storage again on every call and do
 * nothing, or push 0, when any link in that chain is missing. Received leaderboard entries pile up
 * in a per-object score cache whose indices later calls use to reach other players, and a pending
 * list collects variables between BeginUploadUserVars and EndUploadUserVars.
 * RegisterLocalPlayerLibrary installs the class, the global constants and the Leaderboards and
 * CloudStorage function tables.
 */
#include "lib/varrow_netservices/gm_LocalPlayer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/core/std_string.h"
#include "engine/net/cloud_storage.h"
#include "engine/net/leaderboards.h"
#include "engine/net/net_services.h"
#include "lib/varrow_misc/binary_streamer.h"
#include "script/gmBind.h"
#include "script/gmCall.h"
#include "script/gmPath.h"
#include "script/gmTableObject.h"

namespace varrow_netservices {

using orm::String_c;

// Each listener member is bound to one On* handler of this object; the bindings stay inert until
// the Register calls in the body tie them to a result kind.
GmLocalPlayer::GmLocalPlayer(gmMachine* machine, i32 userId)
    : m_friendsListener(this, &GmLocalPlayer::OnFriendsUpdated),
      m_leaderboardListener(this, &GmLocalPlayer::OnLeaderboard),
      m_uploadListener(this, &GmLocalPlayer::OnLeaderboardUpload),
      m_variablesSetListener(this, &GmLocalPlayer::OnUserVariablesSet),
      m_variablesGetListener(this, &GmLocalPlayer::OnUserVariablesGet),
      m_dataSetListener(this, &GmLocalPlayer::OnUserDataSet),
      m_dataGetListener(this, &GmLocalPlayer::OnUserDataGet),
      m_machine(machine),
      m_userId(userId) {
    using orm::NetCallbackBase;
    // One registration per result kind, seven in all, so each handler below receives only its own
    // kind of result structure.
    NetCallbackBase::Register(&m_friendsListener, orm::kNetResultFriendsUpdated);
    NetCallbackBase::Register(&m_leaderboardListener, orm::kNetResultLeaderboard);
    NetCallbackBase::Register(&m_uploadListener, orm::kNetResultLeaderboardUpload);
    NetCallbackBase::Register(&m_variablesSetListener, orm::kNetResultSetUserVariables);
    NetCallbackBase::Register(&m_variablesGetListener, orm::kNetResultGetUserVariables);
    NetCallbackBase::Register(&m_dataSetListener, orm::kNetResultSetUserData);
    NetCallbackBase::Register(&m_dataGetListener, orm::kNetResultGetUserData);
}

// The listeners unregister themselves as they go.
GmLocalPlayer::~GmLocalPlayer() = default;

// The filter only affects leaderboard results that arrive after this call; entries already
// delivered and kept in the score cache are not filtered again.
void GmLocalPlayer::SetPatternFilter(const char* pattern) {
    m_patternFilter = pattern;
    m_filterOn = 1;
}

// Emptying the pattern and dropping the flag lets OnLeaderboard pass every entry through again.
void GmLocalPlayer::ClearPatternFilter() {
    m_patternFilter = "";
    m_filterOn = 0;
}

// Shared path for results whose arguments are plain numbers or text: an empty slot or a failed
// BeginFunction drops the result without any script call.
void GmLocalPlayer::Run(int slot, std::initializer_list<Value_s> values) {
    // The slot is copied, so the call uses the function and `this` as they stood when Run began.
    const ScriptCallback_s callback = m_callbacks[slot];
    if (!callback.function) return;
    gmCall call;
    if (!call.BeginFunction(m_machine, callback.function, callback.thisValue)) return;
    // Values go to the call in list order, so the order inside each braced list at the call sites
    // is the order of the script function's parameters.
    for (const Value_s& v : values) {
        // kInt values are narrowed to 32 bits here, so every LP_VALUE argument reaches the script
        // as a 32-bit int even though Value_s carries an i64.
        if (v.kind == Value_s::kInt) call.AddParamInt(static_cast<i32>(v.number));
        if (v.kind == Value_s::kInt64) call.AddParam(gmVariable::Int64(v.number));
        if (v.kind == Value_s::kText) call.AddParamString(v.text);
    }
    // Nothing after End reads the call; any result the script function returns is ignored.
    call.End();
}

// Wraps a numeric field as a kInt Value_s for Run, with no text pointer.
#define LP_VALUE(x) Value_s{Value_s::kInt, static_cast<i64>(x), nullptr}

// Results for other user ids are ignored, so several LocalPlayer objects can listen side by side
// with each seeing only its own player.
void GmLocalPlayer::OnFriendsUpdated(const orm::FriendsUpdatedResult_s* r) {
    if (r->userId == m_userId) Run(kFriendsUpdated, {LP_VALUE(r->userId), LP_VALUE(r->value)});
}

// Passes scoreUnchanged through LP_VALUE, so the script sees it as an int, not a boolean.
void GmLocalPlayer::OnLeaderboardUpload(const orm::LeaderboardUploadResult_s* r) {
    if (r->userId == m_userId)
        Run(kLeaderboardUpload, {LP_VALUE(r->userId), LP_VALUE(r->code), LP_VALUE(r->newGlobalRank), LP_VALUE(r->scoreUnchanged)});
}

// Returning before any work when the per-entry slot is empty means the start and finish callbacks
// never fire on their own, and no entries are added to the score cache.
void GmLocalPlayer::OnLeaderboard(const orm::LeaderboardResult_s* r) {
    if (r->userId != m_userId || !m_callbacks[kLeaderboardResult].function) return;
    i32 code = r->code;
    i32 count = r->entryCount;
    // Both flags are reduced to 1 or 0 so they can be passed as ints.
    i32 delivered = r->IsDelivered() ? 1 : 0;
    i32 empty = r->IsEmpty() ? 1 : 0;
    // The entries are copied into a local vector so the filter can drop some of them without
    // touching the result owned by the net services.
    std::vector<orm::LeaderboardEntry_s> entries(r->entries.begin(), r->entries.end());
    // Example: five entries arrive with a pattern matching two names; remove_if keeps those two,
    // count becomes 2, and the start callback gets (delivered, 2).
    if (m_filterOn && !entries.empty()) {
        // The pattern is copied once into a local String_c so the lambda can read a C string from
        // it for every entry.
        const String_c pattern = m_patternFilter;
        entries.erase(std::remove_if(entries.begin(), entries.end(),
                                     [&](const orm::LeaderboardEntry_s& e) {
                                         return !orm::WildcardMatch(e.name, pattern.CStr(), true);
                                     }),
                      entries.end());
        // When the filter removes every entry, the result is reported as a failed, empty,
        // undelivered one: code -1, count -1, delivered 0, empty 1, whatever the back end sent.
        if (entries.empty()) {
            code = -1;
            count = -1;
            delivered = 0;
            empty = 1;
        } else {
            // After filtering, count reports the surviving entries rather than the back end's
            // entryCount.
            count = static_cast<i32>(entries.size());
        }
    }
    // Start, then one call per entry, then finish: the script can set up before the entries and
    // wrap up after them, and the finish call carries the final code.
    Run(kLeaderboardResultsStart, {LP_VALUE(delivered), LP_VALUE(count)});
    // When nothing was removed, the entries are passed on in the order the result holds them.
    for (const orm::LeaderboardEntry_s& e : entries) {
        // Each entry is appended before its callback, so Size() - 1 is its index. Example: a cache
        // holding 3 entries gives the next two entries indices 3 and 4. The cache keeps growing
        // until ClearScoreCache empties it.
        m_scoreCache.PushBack(e);
        Run(kLeaderboardResult, {LP_VALUE(m_userId), LP_VALUE(m_scoreCache.Size() - 1), LP_VALUE(e.globalRank),
                                 LP_VALUE(e.score), Value_s{Value_s::kText, 0, e.name}});
    }
    // Unlike the start call, the finish call leads with the user id.
    Run(kLeaderboardResultsFinish, {LP_VALUE(m_userId), LP_VALUE(delivered), LP_VALUE(empty), LP_VALUE(code)});
}

// Passes the user id and result code to the variables-set slot through Run.
void GmLocalPlayer::OnUserVariablesSet(const orm::SetUserVariablesResult_s* r) {
    Run(kUserVariablesSet, {LP_VALUE(r->userId), LP_VALUE(r->result)});
}

// Built by hand rather than through Run, because the number of arguments depends on how many
// variables came back and every value is passed as a 64-bit int.
void GmLocalPlayer::OnUserVariablesGet(const orm::GetUserVariablesResult_s* r) {
    const ScriptCallback_s callback = m_callbacks[kUserVariablesGet];
    if (!callback.function) return;
    gmCall call;
    if (!call.BeginFunction(m_machine, callback.function, callback.thisValue)) return;
    call.AddParamInt(r->userId);
    call.AddParamInt(r->result);
    // One trailing argument per returned variable, in the result's order. Example: three values
    // give five arguments in all, userId and result first.
    for (i32 i = 0; i < r->values.Size(); ++i) call.AddParam(gmVariable::Int64(r->values[i].value));
    call.End();
}

void GmLocalPlayer::OnUserDataSet(const orm::SetUserDataResult_s* r) {
    Run(kUserDataSet, {LP_VALUE(r->userId), LP_VALUE(r->result)});
}

// Hands the data pointer and size on unchanged; RunUserDataGet is also called directly by
// GetRemoteUserData to report a bad cache index.
void GmLocalPlayer::OnUserDataGet(const orm::GetUserDataResult_s* r) { RunUserDataGet(r->userId, r->result, r->data, r->size); }

// The data reaches the script in one of three forms: null when there is no data, a BinaryStreamer
// over a copy of the bytes when streamer mode is on, or otherwise a string of exactly size bytes.
void GmLocalPlayer::RunUserDataGet(i32 userId, i32 code, const void* data, i32 size) {
    const ScriptCallback_s callback = m_callbacks[kUserDataGet];
    if (!callback.function) return;
    gmCall call;
    if (!call.BeginFunction(m_machine, callback.function, callback.thisValue)) return;
    call.AddParamInt(userId);
    call.AddParamInt(code);
    // A null pointer, or a size of zero or less, both give null, whichever mode is set.
    // GetRemoteUserData relies on this when it passes (nullptr, 0).
    if (!data || size <= 0) {
        call.AddParamNull();
    } else if (m_userDataAsStreamer) {
        common::StrongHandle<varrow_misc::BinaryStreamer> streamer(new varrow_misc::BinaryStreamerMemory());
        // The received bytes are copied into a vector and the memory streamer is opened over that
        // vector in read-write mode.
        std::vector<u8> bytes(static_cast<const u8*>(data), static_cast<const u8*>(data) + size);
        streamer->OpenMemory(varrow_misc::BinaryStreamer::kReadWrite, &bytes);
        // If wrapping fails, the script gets null in the data position rather than no third
        // argument.
        gmUserObject* wrapped = StrongWrapper<varrow_misc::BinaryStreamer>::Wrap(m_machine, streamer.Get());
        if (wrapped)
            call.AddParamUser(wrapped, wrapped->m_userType);
        else
            call.AddParamNull();
    } else {
        // The size is passed with the pointer, so the string holds exactly size bytes, including
        // any zero bytes inside the data.
        call.AddParamString(static_cast<const char*>(data), size);
    }
    call.End();
}

#undef LP_VALUE

namespace {

// Longest player name UploadScore copies into an entry; the snprintf below allows one more byte
// for the terminator.
constexpr i32 kMaxNameCharacters = 63;

// The receiver, and (LP_PLAYER) its local player, leaderboards or cloud
// storage: without them the method returns its default.
#define LP_SELF(signature)                                 \
    gmBindArgs args(thread, GM_BIND_SITE(signature));      \
    GmLocalPlayer* self = args.Self<GmLocalPlayer>();      \
    if (!self) return GM_EXCEPTION;                        \
    (void)args
// On a bad argument this returns GM_OK with nothing pushed, so the script method gives no result
// instead of raising an error.
#define LP_INT(i, name, var) \
    i32 var = 0;             \
    if (!ArgInt(thread, i, name, var)) return GM_OK
// Same shape as LP_INT for a string argument; var points at the script string's own text and is
// only read during the call.
#define LP_STRING(i, name, var) \
    const char* var = nullptr;  \
    if (!ArgString(thread, i, name, var)) return GM_OK

// Returns null when the net services instance does not exist or knows no local player with this
// object's user id.
orm::LocalPlayer_c* PlayerOf(const GmLocalPlayer* self) {
    orm::NetServices_c* services = orm::NetServices_c::GetInstance();
    return services ? services->FindLocalPlayer(self->GetUserId()) : nullptr;
}

// Null when there is no player or the player gives no leaderboards object.
orm::Leaderboards_c* BoardsOf(const GmLocalPlayer* self) {
    orm::LocalPlayer_c* player = PlayerOf(self);
    return player ? player->GetLeaderboards() : nullptr;
}

// Null when there is no player or the player gives no cloud storage object.
orm::CloudStorage_c* CloudOf(const GmLocalPlayer* self) {
    orm::LocalPlayer_c* player = PlayerOf(self);
    return player ? player->GetCloudStorage() : nullptr;
}

// Optional string argument i: its text, null when absent or not a string.
const char* OptionalText(gmThread* thread, int i) {
    // Because a non-string counts as absent, a number passed where a label is expected is treated
    // as no label rather than rejected.
    if (i >= thread->GetNumParams() || !thread->Param(i)->IsString()) return nullptr;
    return thread->Param(i)->m_string->GetString();
}

// --- construction and collection -----------------------------------------------

int NewLocalPlayer(gmThread* thread) {
    // A non-int user id leaves the constructor with nothing pushed; the user id is not checked
    // against the net services here, so the object can exist before its player does.
    LP_INT(0, "userId", userId);
    // The object starts with empty callback slots, no filter and string mode for user data.
    common::StrongHandle<GmLocalPlayer> object(new GmLocalPlayer(thread->GetMachine(), userId));
    StrongWrapper<GmLocalPlayer>::Push(thread, object.Get());
    return GM_OK;
}

// Garbage-collector hook: marks the functions and `this` values held in all kSlotCount callback
// slots, so scripts need not keep their own references to callbacks they registered.
bool TraceLocalPlayer(gmMachine*, gmUserObject* object, gmGarbageCollector* gc, int, int& workDone) {
    // A wrapper with no GmLocalPlayer behind it has nothing to trace and still reports success.
    if (const GmLocalPlayer* self = static_cast<GmLocalPlayer*>(object->m_user))
        TraceScriptCallbacks(gc, self->GetCallbacks(), GmLocalPlayer::kSlotCount, workDone);
    return true;
}

// --- callbacks -----------------------------------------------------------------------

int SetCallback(gmThread* thread, int slot, const char* signature) {
    // Shared body of every generated Set*Callback method. The signature string goes into the bind
    // site that argument messages use.
    LP_SELF(signature);
    SetScriptCallback(thread, self->GetCallback(slot));
    return GM_OK;
}

int ClearCallback(gmThread* thread, int slot, const char* signature) {
    LP_SELF(signature);
    ClearScriptCallback(self->GetCallback(slot));
    return GM_OK;
}

// #Name stringizes the method name, so SetFriendsUpdatedCallback reports its signature as
// "SetFriendsUpdatedCallback( this, function )".
#define LP_SET_CALLBACK(Name, slot)                                                                 \
    int Name(gmThread* thread) { return SetCallback(thread, GmLocalPlayer::slot, #Name "( this, function )"); }
#define LP_CLEAR_CALLBACK(Name, slot) \
    int Name(gmThread* thread) { return ClearCallback(thread, GmLocalPlayer::slot, #Name "()"); }
// Not every slot has a generated clear: the leaderboard result slots are cleared together by
// ClearLeaderboardResultsCallbacks, and the user-data-get slot has a hand-written pair below.
LP_SET_CALLBACK(SetFriendsUpdatedCallback, kFriendsUpdated)
LP_CLEAR_CALLBACK(ClearFriendsUpdatedCallback, kFriendsUpdated)
LP_SET_CALLBACK(SetLeaderboardResultCallback, kLeaderboardResult)
LP_SET_CALLBACK(SetLeaderboardUploadCallback, kLeaderboardUpload)
LP_SET_CALLBACK(SetLeaderboardResultsStartCallback, kLeaderboardResultsStart)
LP_SET_CALLBACK(SetLeaderboardResultsFinishCallback, kLeaderboardResultsFinish)
LP_SET_CALLBACK(SetUserVariablesSetCallback, kUserVariablesSet)
LP_SET_CALLBACK(SetUserVariablesGetCallback, kUserVariablesGet)
LP_SET_CALLBACK(SetUserDataSetCallback, kUserDataSet)
LP_CLEAR_CALLBACK(ClearSetUserVariablesCallback, kUserVariablesSet)
LP_CLEAR_CALLBACK(ClearGetUserVariablesCallback, kUserVariablesGet)
LP_CLEAR_CALLBACK(ClearSetUserDataCallback, kUserDataSet)

int SetUserDataGetCallback(gmThread* thread) {
    // Hand-written because this slot takes a third argument that chooses the form of the data.
    LP_SELF("SetUserDataGetCallback( this, function, asStreamer )");
    // When the callback is rejected, this returns before the flag is touched, so the earlier mode
    // stays in force.
    if (!SetScriptCallback(thread, self->GetCallback(GmLocalPlayer::kUserDataGet))) return GM_OK;
    const gmVariable flag = args.Arg(2);
    // Only an int argument that is not zero turns streamer mode on. Example: 1 selects streamer
    // mode, while 0, a missing argument or a string all select string mode.
    self->SetUserDataAsStreamer(args.Has(2) && flag.IsInt() && flag.m_int != 0);
    return GM_OK;
}

// Clears the user-data-get slot and puts the data mode back to strings.
int ClearGetUserDataCallback(gmThread* thread) {
    LP_SELF("ClearGetUserDataCallback()");
    ClearScriptCallback(self->GetCallback(GmLocalPlayer::kUserDataGet));
    // Resetting the mode keeps a later SetUserDataGetCallback from inheriting streamer mode.
    self->SetUserDataAsStreamer(false);
    return GM_OK;
}

// Empties all three leaderboard result slots. With the per-entry slot empty, OnLeaderboard returns
// early and the start and finish slots are no longer called either.
int ClearLeaderboardResultsCallbacks(gmThread* thread) {
    LP_SELF("ClearLeaderboardResultsCallbacks()");
    ClearScriptCallback(self->GetCallback(GmLocalPlayer::kLeaderboardResult));
    ClearScriptCallback(self->GetCallback(GmLocalPlayer::kLeaderboardResultsStart));
    ClearScriptCallback(self->GetCallback(GmLocalPlayer::kLeaderboardResultsFinish));
    return GM_OK;
}

// A non-string pattern leaves the current filter in place.
int SetLeaderboardResultsPatternFilter(gmThread* thread) {
    LP_SELF("SetLeaderboardResultsPatternFilter( pattern )");
    LP_STRING(0, "pattern", pattern);
    self->SetPatternFilter(pattern);
    return GM_OK;
}

int ClearLeaderboardResultsPatternFilter(gmThread* thread) {
    LP_SELF("ClearLeaderboardResultsPatternFilter()");
    self->ClearPatternFilter();
    return GM_OK;
}

// --- the player -------------------------------------------------------------------

int IsSignedOut(gmThread* thread) {
    // Reports the sign-in state of the player behind this object.
    LP_SELF("IsSignedOut()");
    orm::LocalPlayer_c* player = PlayerOf(self);
    // Gives 1 only when the player exists and is not logged in; a missing player gives 0, not 1.
    thread->PushInt(player && player->GetSignInState() != orm::kNetStateLoggedIn ? 1 : 0);
    return GM_OK;
}

int GetFriendCount(gmThread* thread) {
    LP_SELF("GetFriendCount()");
    orm::LocalPlayer_c* player = PlayerOf(self);
    thread->PushInt(player ? player->GetFriendCount() : 0);
    return GM_OK;
}

// No back end fills a friend list, so every index is outside it.
int GetFriendName(gmThread* thread) {
    LP_SELF("GetFriendName( index )");
    LP_INT(0, "index", index);
    orm::LocalPlayer_c* player = PlayerOf(self);
    const i32 count = player ? player->GetFriendCount() : 0;
    thread->LogFormat("LocalPlayer: friend %d is outside the %d friends", index, count);
    return GM_OK;
}

// Pushes nothing when the player is missing, so the script receives no name.
int GetName(gmThread* thread) {
    LP_SELF("GetName()");
    orm::LocalPlayer_c* player = PlayerOf(self);
    // PushText pushes the display name the player's net user id gives.
    if (player) PushText(thread, player->GetNetUserId().GetDisplayName());
    return GM_OK;
}

// Takes either a status alone or a status with a detail and a value.
int SetPresence(gmThread* thread) {
    LP_SELF("SetPresence( status, detail, value )");
    const int count = args.Count();
    // Any count other than 1 or 3 returns before anything is pushed. Two arguments are refused as
    // well, because detail and value only come as a pair.
    if (count != 1 && count != 3) return GM_OK;
    LP_STRING(0, "status", status);
    const char* detail = nullptr;
    i32 value = 0;
    // With one argument, detail stays null and value 0.
    if (count == 3) {
        if (!ArgString(thread, 1, "detail", detail) || !ArgInt(thread, 2, "value", value)) return GM_OK;
    }
    orm::LocalPlayer_c* player = PlayerOf(self);
    // Pushes the back end's answer, or 0 when there is no player.
    thread->PushInt(player ? player->SetPresence(status, detail, value) : 0);
    return GM_OK;
}

// The && keeps the expression from running when PlayerOf gives null, and the method pushes false
// in that case.
#define LP_PLAYER_QUERY(Name, expression)                 \
    int Name(gmThread* thread) {                          \
        LP_SELF(#Name "()");                              \
        orm::LocalPlayer_c* player = PlayerOf(self);      \
        PushBool(thread, player && (expression));         \
        return GM_OK;                                     \
    }
// Each line below defines one no-argument query method named after its first argument.
LP_PLAYER_QUERY(IsInSession, player->IsInSession())
LP_PLAYER_QUERY(IsChatRestricted, player->IsChatRestricted())
LP_PLAYER_QUERY(IsUGCRestricted, player->IsUGCRestricted())
LP_PLAYER_QUERY(IsBusy, player->IsBusy())
LP_PLAYER_QUERY(HasOnlinePlayerInfo, player->HasOnlinePlayerInfo())

int DisplaySignInDialog(gmThread* thread) {
    LP_SELF("DisplaySignInDialog()");
    // Does nothing when the player is missing; there is no return value either way.
    if (orm::LocalPlayer_c* player = PlayerOf(self)) player->DisplaySignInDialog();
    return GM_OK;
}

int DisplayRestrictionDialog(gmThread* thread) {
    LP_SELF("DisplayRestrictionDialog( kind )");
    LP_INT(0, "kind", kind);
    if (orm::LocalPlayer_c* player = PlayerOf(self)) player->DisplayRestrictionDialog(kind);
    return GM_OK;
}

// --- leaderboards ---------------------------------------------------------------

int LeaderboardIsBusy(gmThread* thread) {
    // False when there are no leaderboards as well as when none is busy.
    LP_SELF("LeaderboardIsBusy()");
    orm::Leaderboards_c* boards = BoardsOf(self);
    PushBool(thread, boards && boards->IsBusy());
    return GM_OK;
}

// All three ints are read before the leaderboards are looked up, so a bad argument is reported
// even when the player is missing.
int RequestScores(gmThread* thread) {
    LP_SELF("RequestScores( id, firstRank, count )");
    LP_INT(0, "id", id);
    LP_INT(1, "firstRank", first);
    LP_INT(2, "count", count);
    if (orm::Leaderboards_c* boards = BoardsOf(self)) boards->RequestScores(id, first, count);
    return GM_OK;
}

int RequestFriendScores(gmThread* thread) {
    LP_SELF("RequestFriendScores( id )");
    LP_INT(0, "id", id);
    if (orm::Leaderboards_c* boards = BoardsOf(self)) boards->RequestFriendScores(id);
    return GM_OK;
}

int RequestUserScore(gmThread* thread) {
    LP_SELF("RequestUserScore( id )");
    LP_INT(0, "id", id);
    if (orm::Leaderboards_c* boards = BoardsOf(self)) boards->RequestUserScore(0, id);
    return GM_OK;
}

// After this, cache indices given to earlier result callbacks point outside the cache, and
// RequestUserVars and GetRemoteUserData treat them as out of range.
int ClearScoreCache(gmThread* thread) {
    LP_SELF("ClearScoreCache()");
    self->GetScoreCache().Clear();
    return GM_OK;
}

// Arguments 0 to 5 are required ints; the name (6) and the cloud data id (7) are optional.
int UploadScore(gmThread* thread) {
    LP_SELF("UploadScore( id, score, detail0, detail1, detail2, detail3, name, cloudDataId )");
    LP_INT(0, "id", id);
    LP_INT(1, "score", score);
    // All four details are read before anything else; the first one that fails stops the call
    // before anything is uploaded.
    i32 details[4] = {};
    static const char* const kNames[4] = {"detail0", "detail1", "detail2", "detail3"};
    for (int i = 0; i < 4; ++i)
        if (!ArgInt(thread, 2 + i, kNames[i], details[i])) return GM_OK;
    orm::Leaderboards_c* boards = BoardsOf(self);
    if (!boards) return GM_OK;
    orm::LeaderboardEntry_s entry;
    // A name that is missing or not a string is skipped. A longer name is cut to its first 63
    // characters: a 70-character name keeps 63 plus the terminator.
    if (const char* name = OptionalText(thread, 6)) std::snprintf(entry.name, kMaxNameCharacters + 1, "%s", name);
    entry.score = score;
    // The detail count comes from the leaderboard registered under id, not from the script; all
    // four details are still copied into the entry.
    entry.detailCount = orm::GetLeaderboardRegistration(static_cast<u32>(id)).detailCount;
    std::copy_n(details, 4, entry.details);
    const gmVariable cloud = args.Arg(7);
    // A cloud data id is attached only when argument 7 is present and an int; otherwise -1 is
    // stored.
    entry.attachedCloudDataId = args.Has(7) && cloud.IsInt() ? cloud.m_int : -1;
    // The entry is passed by address while it is still in scope.
    boards->UploadScore(id, &entry);
    return GM_OK;
}

// --- cloud data and user variables ---------------------------------------------

int RequestUserVars(gmThread* thread) {
    // Aims a request for user variables at the player of a cached leaderboard entry.
    LP_SELF("RequestUserVars( cacheIndex )");
    LP_INT(0, "cacheIndex", index);
    orm::CloudStorage_c* cloud = CloudOf(self);
    auto& cache = self->GetScoreCache();
    // A missing cloud storage or an index outside 0 to Size()-1 returns quietly, with no callback.
    if (!cloud || index < 0 || index >= cache.Size()) return GM_OK;
    orm::Array<i32> ids;
    // The request always asks for the same nine ids, 1 through 9.
    for (i32 id = 1; id <= 9; ++id) ids.PushBack(id);
    // The user id is copied out of the cache before the request is made.
    const orm::NetUserId_s user = cache[index].user;
    cloud->RequestUserVariables(ids, &user, 0);
    return GM_OK;
}

int SetUserVars(gmThread* thread) {
    // Takes nine int arguments, one for each challenge variable named below, in the same order.
    LP_SELF("SetUserVars( total, elite, gold, silver, bronze, favourite, enemies, soup, matter )");
    static const char* const kVariables[9] = {"challenge_total",  "challenge_elite",     "challenge_gold",
                                              "challenge_silver", "challenge_bronze",    "challenge_favourite",
                                              "challenge_enemies", "challenge_soup",     "challenge_matter"};
    orm::Array<orm::UserVariable_s> values;
    for (int i = 0; i < 9; ++i) {
        i32 value = 0;
        // kVariables[i] + 10 skips the 10-character "challenge_" prefix, so argument messages use
        // the short names such as "total" and "elite".
        if (!ArgInt(thread, i, kVariables[i] + 10, value)) return GM_OK;
        // The variable id is looked up by the full name, so the name given to
        // RegisterCloudVariable must include the prefix.
        values.PushBack(orm::UserVariable_s{orm::FindCloudVariableId(kVariables[i]), value});
    }
    // Reached only after all nine arguments were read, so either all nine values are uploaded
    // together or none is.
    if (orm::CloudStorage_c* cloud = CloudOf(self)) cloud->UploadUserVariables(values, 0, 0);
    return GM_OK;
}

// Pushes the back end's answer, or 0 without cloud storage.
int IncUserVar(gmThread* thread) {
    LP_SELF("IncUserVar( id, delta )");
    LP_INT(0, "id", id);
    LP_INT(1, "delta", delta);
    orm::CloudStorage_c* cloud = CloudOf(self);
    thread->PushInt(cloud ? cloud->IncUserVariable(id, delta, 0, 0) : 0);
    return GM_OK;
}

// Gives false when cloud storage is missing or the store call does not start.
int UploadUserVariables(gmThread* thread) {
    LP_SELF("UploadUserVariables()");
    orm::CloudStorage_c* cloud = CloudOf(self);
    PushBool(thread, cloud && cloud->StoreUserVariables());
    return GM_OK;
}

// Writes a script string as the contents of a cloud data file.
int SetUserData(gmThread* thread) {
    LP_SELF("SetUserData( id, text, label )");
    // Two or three arguments only; the third is an optional label.
    if (args.Count() != 2 && args.Count() != 3) return GM_OK;
    LP_INT(0, "id", id);
    const gmVariable text = args.Arg(1);
    if (!text.IsString()) {
        thread->LogFormat("expecting param 1 (text) as string");
        return GM_OK;
    }
    // The length comes from the string object rather than from a search for a terminator, so zero
    // bytes inside the text are written too.
    if (orm::CloudStorage_c* cloud = CloudOf(self))
        cloud->SetUserData(id, reinterpret_cast<const u8*>(text.m_string->GetString()), text.m_string->GetLength(), 0,
                           OptionalText(thread, 2));
    return GM_OK;
}

// Like SetUserData, but the bytes come from a BinaryStreamer argument.
int SetUserDataWithBinaryStreamer(gmThread* thread) {
    LP_SELF("SetUserDataWithBinaryStreamer( id, streamer, label )");
    if (args.Count() != 2 && args.Count() != 3) return GM_OK;
    LP_INT(0, "id", id);
    varrow_misc::BinaryStreamer* streamer =
        StrongWrapper<varrow_misc::BinaryStreamer>::FromVariable(thread->GetMachine(), args.Arg(1));
    if (!streamer) {
        thread->LogFormat("expecting param 1 (streamer) as BinaryStreamer");
        return GM_OK;
    }
    orm::CloudStorage_c* cloud = CloudOf(self);
    if (!cloud) return GM_OK;
    // GetContents and ReleaseContents form a pair. The return for a missing cloud comes before
    // GetContents, so every path that takes the contents also releases them.
    const u8* data = streamer->GetContents();
    cloud->SetUserData(id, data, static_cast<i32>(streamer->ByteSize()), 0, OptionalText(thread, 2));
    // Released only after SetUserData returns, so the bytes stay valid for the whole call.
    streamer->ReleaseContents(data);
    return GM_OK;
}

// Requests this player's own file, which is why the user argument is null; a non-string label
// counts as no label.
int GetUserData(gmThread* thread) {
    LP_SELF("GetUserData( id, label )");
    LP_INT(0, "id", id);
    if (orm::CloudStorage_c* cloud = CloudOf(self)) cloud->GetUserData(id, nullptr, OptionalText(thread, 1));
    return GM_OK;
}

// Reads the file of another player, named by a score cache index.
int GetRemoteUserData(gmThread* thread) {
    LP_SELF("GetRemoteUserData( id, cacheIndex )");
    LP_INT(0, "id", id);
    LP_INT(1, "cacheIndex", index);
    orm::CloudStorage_c* cloud = CloudOf(self);
    auto& cache = self->GetScoreCache();
    // An index outside the cache does not fail silently: the data-get function is called at once
    // with (0, -1, null). Example: with 3 cached entries, index 3 takes this path.
    if (index < 0 || index >= cache.Size()) {
        // The call is made even when cloud storage is missing, because the index is checked before
        // the cloud.
        self->RunUserDataGet(0, -1, nullptr, 0);
        return GM_OK;
    }
    const orm::NetUserId_s user = cache[index].user;
    if (cloud) cloud->GetUserData(id, &user, nullptr);
    return GM_OK;
}

// Deletes the player's file; a non-string label counts as no label.
int DeleteUserData(gmThread* thread) {
    LP_SELF("DeleteUserData( id, label )");
    LP_INT(0, "id", id);
    if (orm::CloudStorage_c* cloud = CloudOf(self)) cloud->DeleteUserData(id, 0, OptionalText(thread, 1));
    return GM_OK;
}

// Starts a new pending list; variables added since the last upload and not yet sent are dropped.
int BeginUploadUserVars(gmThread* thread) {
    LP_SELF("BeginUploadUserVars()");
    self->GetPendingVariables().Clear();
    return GM_OK;
}

int AddUploadUserVars(gmThread* thread) {
    LP_SELF("AddUploadUserVars( name, value )");
    LP_STRING(0, "name", name);
    LP_INT(1, "value", value);
    // Each name is turned into a variable id when it is added, not when the list is uploaded.
    self->GetPendingVariables().PushBack(orm::UserVariable_s{orm::FindCloudVariableId(name), value});
    return GM_OK;
}

int EndUploadUserVars(gmThread* thread) {
    LP_SELF("EndUploadUserVars()");
    // Uploads the whole pending list in one call.
    if (orm::CloudStorage_c* cloud = CloudOf(self)) cloud->UploadUserVariables(self->GetPendingVariables(), 0, 0);
    // The list is emptied even when cloud storage is missing, so values added before an upload
    // that could not happen are dropped.
    self->GetPendingVariables().Clear();
    return GM_OK;
}

// Same pattern as LP_PLAYER_QUERY, with the cloud storage in place of the player.
#define LP_CLOUD_QUERY(Name, expression)              \
    int Name(gmThread* thread) {                      \
        LP_SELF(#Name "()");                          \
        orm::CloudStorage_c* cloud = CloudOf(self);   \
        PushBool(thread, cloud && (expression));      \
        return GM_OK;                                 \
    }
LP_CLOUD_QUERY(CloudStorageIsBusyData, cloud->IsBusyData())
LP_CLOUD_QUERY(CloudStorageIsBusyVariables, cloud->IsBusyVariables())
LP_CLOUD_QUERY(IsCloudDataUploadEnabled, cloud->IsUploadEnabled())

int SetCloudDataUploadEnabled(gmThread* thread) {
    LP_SELF("SetCloudDataUploadEnabled( enabled )");
    LP_INT(0, "enabled", enabled);
    if (orm::CloudStorage_c* cloud = CloudOf(self)) cloud->SetUploadEnabled(enabled != 0);
    return GM_OK;
}

// Starts a fresh enumeration of the player's cloud files; GetCloudDataStatusResultCount and
// GetCloudDataStatusResult read the list the storage holds.
int EnumerateAllExistCloudDataStatus(gmThread* thread) {
    LP_SELF("EnumerateAllExistCloudDataStatus()");
    if (orm::CloudStorage_c* cloud = CloudOf(self)) cloud->EnumerateFiles();
    return GM_OK;
}

// Gives 0 without cloud storage.
int GetCloudDataStatusResultCount(gmThread* thread) {
    LP_SELF("GetCloudDataStatusResultCount()");
    orm::CloudStorage_c* cloud = CloudOf(self);
    thread->PushInt(cloud ? cloud->GetFileStatuses().Size() : 0);
    return GM_OK;
}

// Builds a new table each call, so a script can keep it without it changing under later calls.
int GetCloudDataStatusResult(gmThread* thread) {
    LP_SELF("GetCloudDataStatusResult( index )");
    LP_INT(0, "index", index);
    orm::CloudStorage_c* cloud = CloudOf(self);
    // An index outside 0 to count-1 pushes nothing.
    if (!cloud || index < 0 || index >= cloud->GetFileStatuses().Size()) return GM_OK;
    const orm::CloudDataStatus_s& status = cloud->GetFileStatuses()[index];
    gmMachine* machine = thread->GetMachine();
    gmTableObject* table = machine->NewTable();
    table->SetByName(machine, "id", gmVariable::Int(status.id));
    // The name's length is passed explicitly instead of relying on a terminator.
    table->SetByName(machine, "name",
                     gmVariable::String(machine->NewString(status.name.CStr(), static_cast<i32>(status.name.Length()))));
    table->SetByName(machine, "size", gmVariable::Int(status.size));
    thread->PushTable(table);
    return GM_OK;
}

// --- the registries' tables --------------------------------------------------------

int RegisterLeaderboard(gmThread* thread) {
    // The functions from here on are free functions with no LocalPlayer receiver, so they read
    // only plain arguments and need no player.
    LP_INT(0, "id", id);
    LP_STRING(1, "name", name);
    LP_INT(2, "scoreType", scoreType);
    LP_INT(3, "detailCount", detailCount);
    LP_INT(4, "create", create);
    // Any non-zero create value is passed on as true.
    orm::RegisterLeaderboard(static_cast<u32>(id), name, scoreType, detailCount, create != 0);
    return GM_OK;
}

int UnregisterLeaderboard(gmThread* thread) {
    LP_INT(0, "id", id);
    orm::UnregisterLeaderboard(static_cast<u32>(id));
    return GM_OK;
}

int GetLeaderboardName(gmThread* thread) {
    LP_INT(0, "id", id);
    PushText(thread, orm::GetLeaderboardRegistration(static_cast<u32>(id)).name);
    return GM_OK;
}

// Takes no arguments and forgets every registered cloud data name.
int ClearRegisteredCloudData(gmThread*) {
    orm::ClearRegisteredCloudData();
    return GM_OK;
}

// The check below can read param 1 as a string safely, because LP_STRING has just succeeded on it.
int RegisterCloudData(gmThread* thread) {
    LP_INT(0, "id", id);
    LP_STRING(1, "name", name);
    // The name becomes a file's name in the cloud store (a file on the disk
    // with the local store): one holding a NUL byte is refused.
    if (gmPathRefused(thread->Param(1)->m_string, "CloudStorage.RegisterCloudData")) return GM_OK;
    orm::RegisterCloudData(static_cast<u32>(id), name);
    return GM_OK;
}

// Forgets the cloud data name registered under id.
int UnregisterCloudData(gmThread* thread) {
    LP_INT(0, "id", id);
    orm::UnregisterCloudData(static_cast<u32>(id));
    return GM_OK;
}

// PushText pushes whatever name is registered for the id.
int GetCloudDataName(gmThread* thread) {
    LP_INT(0, "id", id);
    PushText(thread, orm::GetCloudDataName(static_cast<u32>(id)));
    return GM_OK;
}

// Maps an id to the name the store uses for a user variable.
int RegisterCloudVariable(gmThread* thread) {
    LP_INT(0, "id", id);
    LP_STRING(1, "name", name);
    orm::RegisterCloudVariable(static_cast<u32>(id), name);
    return GM_OK;
}

// Each record binds a script method name to the C++ function of the same name.
#define LP_METHOD(name) GM_BIND_METHOD_RECORD(#name, name)

// Every script method of LocalPlayer has to appear here; a function defined above but missing from
// this array cannot be called from scripts.
const gmBindingRecord kRecords[] = {
    LP_METHOD(IsSignedOut),
    LP_METHOD(SetFriendsUpdatedCallback),
    LP_METHOD(ClearFriendsUpdatedCallback),
    LP_METHOD(SetLeaderboardResultCallback),
    LP_METHOD(SetLeaderboardUploadCallback),
    LP_METHOD(SetLeaderboardResultsStartCallback),
    LP_METHOD(SetLeaderboardResultsFinishCallback),
    LP_METHOD(SetLeaderboardResultsPatternFilter),
    LP_METHOD(ClearLeaderboardResultsPatternFilter),
    LP_METHOD(ClearLeaderboardResultsCallbacks),
    LP_METHOD(GetFriendCount),
    LP_METHOD(GetFriendName),
    LP_METHOD(GetName),
    LP_METHOD(LeaderboardIsBusy),
    LP_METHOD(RequestScores),
    LP_METHOD(RequestFriendScores),
    LP_METHOD(RequestUserScore),
    LP_METHOD(ClearScoreCache),
    LP_METHOD(UploadScore),
    LP_METHOD(RequestUserVars),
    LP_METHOD(SetUserVariablesSetCallback),
    LP_METHOD(SetUserVariablesGetCallback),
    LP_METHOD(SetUserDataSetCallback),
    LP_METHOD(SetUserDataGetCallback),
    LP_METHOD(ClearSetUserVariablesCallback),
    LP_METHOD(ClearGetUserVariablesCallback),
    LP_METHOD(ClearSetUserDataCallback),
    LP_METHOD(ClearGetUserDataCallback),
    LP_METHOD(SetUserVars),
    LP_METHOD(IncUserVar),
    LP_METHOD(UploadUserVariables),
    LP_METHOD(SetPresence),
    LP_METHOD(SetUserData),
    LP_METHOD(SetUserDataWithBinaryStreamer),
    LP_METHOD(GetUserData),
    LP_METHOD(GetRemoteUserData),
    LP_METHOD(DeleteUserData),
    LP_METHOD(IsInSession),
    LP_METHOD(IsChatRestricted),
    LP_METHOD(IsUGCRestricted),
    LP_METHOD(DisplaySignInDialog),
    LP_METHOD(DisplayRestrictionDialog),
    LP_METHOD(IsBusy),
    LP_METHOD(HasOnlinePlayerInfo),
    LP_METHOD(BeginUploadUserVars),
    LP_METHOD(AddUploadUserVars),
    LP_METHOD(EndUploadUserVars),
    LP_METHOD(CloudStorageIsBusyData),
    LP_METHOD(CloudStorageIsBusyVariables),
    LP_METHOD(SetCloudDataUploadEnabled),
    LP_METHOD(IsCloudDataUploadEnabled),
    LP_METHOD(EnumerateAllExistCloudDataStatus),
    LP_METHOD(GetCloudDataStatusResultCount),
    LP_METHOD(GetCloudDataStatusResult),
};
// The record count is computed from the array's size, so adding or removing records keeps it
// correct.
const gmBindingClass kClass = {"LocalPlayer", "orm", kRecords, int(sizeof(kRecords) / sizeof(kRecords[0]))};

// A global int constant to install: its script name and its value.
struct Constant_s {
    const char* name;
    i32 value;
};
// Installed as globals by RegisterLocalPlayerLibrary. g_NET_STATE_ONLINE and g_NET_STATE_LOGGED_IN
// share one value, so scripts cannot tell them apart.
constexpr Constant_s kConstants[] = {
    {"g_FRIENDS_ALL", 0},
    {"g_FRIENDS_IN_CONTEXT", 1},
    {"g_NET_USER_ID_UNKNOWN", -1},
    {"g_NET_STATE_UNKNOWN", 0},
    {"g_NET_STATE_CREATED", orm::kNetStateCreated},
    {"g_NET_STATE_DESTROYED", orm::kNetStateDestroyed},
    {"g_NET_STATE_LOGGED_OUT", orm::kNetStateLoggedOut},
    {"g_NET_STATE_LOGGED_IN", orm::kNetStateLoggedIn},
    {"g_NET_STATE_ONLINE", orm::kNetStateLoggedIn},
    {"g_LEADERBOARD_SCORE_TYPE_DESCENDING_NUMERIC", orm::kLeaderboardScoreTypeDescendingNumeric},
};

}  // namespace

// Installs the LocalPlayer class, the global constants and the two registry function tables on one
// machine.
void RegisterLocalPlayerLibrary(gmMachine* machine) {
    // Passes NewLocalPlayer as the constructor and TraceLocalPlayer as the hook that keeps
    // callback functions alive through garbage collection.
    StrongWrapper<GmLocalPlayer>::Register(machine, kClass, &NewLocalPlayer, &TraceLocalPlayer);
    gmTableObject* globals = machine->GetGlobals();
    // Each constant is set by name on the globals table, so installing the library twice on one
    // machine overwrites the same entries.
    for (const Constant_s& c : kConstants) globals->SetByName(machine, c.name, gmVariable::Int(c.value));
    static const gmFunctionEntry kLeaderboards[] = {
        {"RegisterLeaderboard", RegisterLeaderboard, nullptr},
        {"UnregisterLeaderboard", UnregisterLeaderboard, nullptr},
        {"GetLeaderboardName", GetLeaderboardName, nullptr},
    };
    // Each call adds a single entry to the table named "Leaderboards", which scripts then reach as
    // Leaderboards.<name>.
    for (const gmFunctionEntry& e : kLeaderboards) machine->AddFunctionTable(&e, 1, "Leaderboards");
    static const gmFunctionEntry kCloudStorage[] = {
        {"ClearRegisteredCloudData", ClearRegisteredCloudData, nullptr},
        {"RegisterCloudData", RegisterCloudData, nullptr},
        {"UnregisterCloudData", UnregisterCloudData, nullptr},
        {"GetCloudDataName", GetCloudDataName, nullptr},
        {"RegisterCloudVariable", RegisterCloudVariable, nullptr},
    };
    // The same single-entry pattern fills the "CloudStorage" table.
    for (const gmFunctionEntry& e : kCloudStorage) machine->AddFunctionTable(&e, 1, "CloudStorage");
}

}  // namespace varrow_netservices

#include "script/gmDoc.h"

namespace varrow_netservices {
namespace {

// Documentation pages for the LocalPlayer type and the two function tables.
GM_DOC_TYPE_PAGE("LocalPlayer", "online",
                 "One player signed in on this machine: presence, friends, restrictions, leaderboards (scores read "
                 "and uploaded), user variables and cloud data. Results of the asynchronous calls arrive through the "
                 "callbacks. An argument of another kind logs a message and the call gives null; while the net "
                 "services or the player are missing, queries give 0 and requests do nothing.",
                 "Made by `orm.NewLocalPlayer( userId )` for a player the net services know; it goes when the last "
                 "value holding it is collected.",
                 "online.md");
GM_DOC_TABLE_PAGE("Leaderboards", "online",
                  "The game's registered leaderboards: ids the LocalPlayer leaderboard calls use, with their store "
                  "names and kinds.",
                  "online.md");
GM_DOC_TABLE_PAGE("CloudStorage", "online",
                  "The game's registered cloud data files and user variables, by id and name.", "online.md");

// Expands to a four-field row (name, parameters, return, description) for a Set*Callback method;
// the calledWith and when texts are spliced into it through string literal concatenation.
#define LP_CALLBACK_DOC(Name, calledWith, when)                                                              \
    {Name, "this: any -- `this` of the call; function: function -- called with " calledWith, "nothing",       \
     "Sets the function called " when "; a second call replaces the first. A function of another kind logs a " \
     "message and leaves the slot as it was."}
#define LP_CLEAR_DOC(Name, what) {Name, "", "nothing", "Removes the " what " function."}
#define LP_QUERY_DOC(Name, what) {Name, "", "int -- 1 or 0", what}
#define LP_LABEL "label: string = (none) -- the file's label, when the back end uses one"

// One row per method bound in kRecords. The text of each row is written by hand, so it has to be
// kept in step with the code above whenever a method changes.
const gmDocRow kLocalPlayerDocs[] = {
    LP_QUERY_DOC("IsSignedOut", "1 when the player is known but not signed in."),
    LP_CALLBACK_DOC("SetFriendsUpdatedCallback", "(userId: int, value: int)", "when the friend list changed"),
    LP_CLEAR_DOC("ClearFriendsUpdatedCallback", "friend-list"),
    LP_CALLBACK_DOC("SetLeaderboardResultCallback",
                    "(userId: int, cache index: int, rank: int, score: int, name: string)",
                    "for each received leaderboard entry, kept in the score cache at the index"),
    LP_CALLBACK_DOC("SetLeaderboardUploadCallback",
                    "(userId: int, code: int, new global rank: int, score unchanged: int 1 or 0)",
                    "when an UploadScore ends"),
    LP_CALLBACK_DOC("SetLeaderboardResultsStartCallback", "(delivered: int 1 or 0, entry count: int)",
                    "before the entries of a score request"),
    LP_CALLBACK_DOC("SetLeaderboardResultsFinishCallback",
                    "(userId: int, delivered: int 1 or 0, empty: int 1 or 0, code: int)",
                    "after the entries of a score request"),
    {"SetLeaderboardResultsPatternFilter", "pattern: string -- a wildcard pattern (* and ?) of player names",
     "nothing", "Passes on only the received entries whose names match the pattern."},
    {"ClearLeaderboardResultsPatternFilter", "", "nothing", "Passes on every received entry again."},
    {"ClearLeaderboardResultsCallbacks", "", "nothing",
     "Removes the result, results-start and results-finish functions."},
    {"GetFriendCount", "", "int", "The number of friends in the player's list."},
    {"GetFriendName", "index: int -- 0-based place in the friend list", "null",
     "No back end fills a friend list: every index is outside it, which logs a message."},
    {"GetName", "", "string or null -- null without the player", "The player's display name."},
    LP_QUERY_DOC("LeaderboardIsBusy", "1 while a leaderboard request runs."),
    {"RequestScores", "id: int -- a registered leaderboard; firstRank: int -- 1 is the top; "
     "count: int -- number of entries wanted", "nothing",
     "Requests count entries from the rank on; they arrive through the leaderboard result callbacks."},
    {"RequestFriendScores", "id: int -- a registered leaderboard", "nothing",
     "Requests the entries of the player's friends."},
    {"RequestUserScore", "id: int -- a registered leaderboard", "nothing", "Requests the player's own entry."},
    {"ClearScoreCache", "", "nothing", "Forgets the received entries the cache indices name."},
    {"UploadScore",
     "id: int -- a registered leaderboard; score: int -- the score itself; detail0: int -- first detail value; "
     "detail1: int -- second detail value; "
     "detail2: int -- third detail value; detail3: int -- fourth detail value; "
     "name: string = (none) -- up to 63 characters; cloudDataId: int = -1 -- attached cloud data, -1 none",
     "nothing",
     "Uploads the score with its details (as many as the leaderboard declares); the outcome arrives through the "
     "upload callback."},
    {"RequestUserVars", "cacheIndex: int -- an entry of the score cache", "nothing",
     "Requests user variables 1 to 9 of that entry's player; an index outside the cache does nothing."},
    LP_CALLBACK_DOC("SetUserVariablesSetCallback", "(userId: int, result: int)", "when an upload of variables ends"),
    LP_CALLBACK_DOC("SetUserVariablesGetCallback", "(userId: int, result: int, then one int64 per variable)",
                    "when requested variables arrive"),
    LP_CALLBACK_DOC("SetUserDataSetCallback", "(userId: int, result: int)", "when a SetUserData ends"),
    {"SetUserDataGetCallback",
     "this: any -- `this` of the call; function: function -- called with (userId: int, code: int, data: string or "
     "BinaryStreamer or null); asStreamer: int = 0 -- non-zero passes the data as a BinaryStreamer",
     "nothing",
     "Sets the function called when requested cloud data arrives (data null when there is none). A function of "
     "another kind logs a message and leaves the slot as it was."},
    LP_CLEAR_DOC("ClearSetUserVariablesCallback", "variables-set"),
    LP_CLEAR_DOC("ClearGetUserVariablesCallback", "variables-get"),
    LP_CLEAR_DOC("ClearSetUserDataCallback", "data-set"),
    {"ClearGetUserDataCallback", "", "nothing", "Removes the data-get function and passes data as strings again."},
    {"SetUserVars",
     "total: int -- challenge_total; elite: int -- challenge_elite; gold: int -- challenge_gold; "
     "silver: int -- challenge_silver; "
     "bronze: int -- challenge_bronze; favourite: int -- challenge_favourite; enemies: int -- challenge_enemies; "
     "soup: int -- challenge_soup; matter: int -- challenge_matter",
     "nothing", "Uploads the nine challenge variables (challenge_total ... challenge_matter)."},
    {"IncUserVar", "id: int -- a registered variable; "
     "delta: int -- the amount added, may be negative", "int -- 0 without cloud storage",
     "Adds delta to the user variable and gives the back end's answer."},
    LP_QUERY_DOC("UploadUserVariables", "Stores the changed user variables; 1 when the store call started."),
    {"SetPresence", "status: string -- the presence text; "
     "detail: string = (none) -- a second text, given with value; "
     "value: int = 0 -- a number shown with the detail", "int or null -- 1 or 0",
     "Sets the player's rich presence text; give one or three arguments (any other count does nothing and gives "
     "null)."},
    {"SetUserData", "id: int -- a registered cloud data file; text: string -- the bytes; " LP_LABEL, "nothing",
     "Writes the text as the file's contents; the outcome arrives through the data-set callback. Give two or three "
     "arguments (any other count does nothing)."},
    {"SetUserDataWithBinaryStreamer",
     "id: int -- a registered cloud data file; streamer: BinaryStreamer -- its whole contents are written; " LP_LABEL,
     "nothing", "The same as SetUserData with a streamer's bytes."},
    {"GetUserData", "id: int -- a registered cloud data file; " LP_LABEL, "nothing",
     "Requests the file; it arrives through the data-get callback."},
    {"GetRemoteUserData", "id: int -- a registered cloud data file; cacheIndex: int -- an entry of the score cache",
     "nothing",
     "Requests the file of that entry's player; an index outside the cache calls the data-get function at once "
     "with (0, -1, null)."},
    {"DeleteUserData", "id: int -- a registered cloud data file; " LP_LABEL, "nothing", "Deletes the file."},
    LP_QUERY_DOC("IsInSession", "1 while the player is in a session."),
    LP_QUERY_DOC("IsChatRestricted", "1 when the player may not chat."),
    LP_QUERY_DOC("IsUGCRestricted", "1 when the player may not see content other players made."),
    {"DisplaySignInDialog", "", "nothing", "Shows the system's sign-in dialog."},
    {"DisplayRestrictionDialog", "kind: int -- g_CHAT_RESTRICTED or g_UGC_RESTRICTED", "nothing",
     "Shows the system's notice of the restriction."},
    LP_QUERY_DOC("IsBusy", "1 while the player has a request running."),
    LP_QUERY_DOC("HasOnlinePlayerInfo", "1 when the player's online details are known."),
    {"BeginUploadUserVars", "", "nothing", "Starts a new list of variables to upload."},
    {"AddUploadUserVars", "name: string -- a registered variable's name; value: int -- the value to store", "nothing",
     "Adds the variable to the list."},
    {"EndUploadUserVars", "", "nothing", "Uploads the list and empties it."},
    LP_QUERY_DOC("CloudStorageIsBusyData", "1 while a cloud data request runs."),
    LP_QUERY_DOC("CloudStorageIsBusyVariables", "1 while a user variable request runs."),
    {"SetCloudDataUploadEnabled", "enabled: int -- non-zero allows", "nothing",
     "Allows or stops writing cloud data."},
    LP_QUERY_DOC("IsCloudDataUploadEnabled", "1 when writing cloud data is allowed."),
    {"EnumerateAllExistCloudDataStatus", "", "nothing", "Reads the list of the player's cloud files again."},
    {"GetCloudDataStatusResultCount", "", "int", "The number of cloud files in the list."},
    {"GetCloudDataStatusResult", "index: int -- 0 to GetCloudDataStatusResultCount() - 1", "table or null",
     "A new table of the file's id, name and size (bytes); null for an index outside the list."},
};
#undef LP_CALLBACK_DOC
#undef LP_CLEAR_DOC
#undef LP_QUERY_DOC
#undef LP_LABEL

// Documents the constructor NewLocalPlayer, listed under the "orm" table.
const gmDocRow kOrmLocalPlayerDocs[] = {
    {"NewLocalPlayer", "userId: int -- the player's user id in the net services", "LocalPlayer or null",
     "Makes the script face of the local player. A user id of another kind logs a message and gives null."},
};
// Rows for the functions registered into the Leaderboards table.
const gmDocRow kLeaderboardsTableDocs[] = {
    {"RegisterLeaderboard",
     "id: int -- the script's own number for it; name: string -- the store name; "
     "scoreType: int -- g_LEADERBOARD_SCORE_TYPE_*; detailCount: int -- "
     "detail values per entry; create: int -- non-zero creates it on the store when missing",
     "nothing", "Registers the leaderboard under the id. Arguments of other kinds log a message and do nothing."},
    {"UnregisterLeaderboard", "id: int -- a leaderboard's registered id", "nothing",
     "Forgets the leaderboard of the id."},
    {"GetLeaderboardName", "id: int -- a leaderboard's registered id", "string -- empty when unknown",
     "The store name registered for the id."},
};
// Rows for the functions registered into the CloudStorage table.
const gmDocRow kCloudStorageTableDocs[] = {
    {"ClearRegisteredCloudData", "", "nothing", "Forgets every registered cloud data file."},
    {"RegisterCloudData", "id: int -- the script's own number for it; name: string -- the file name", "nothing",
     "Registers the cloud data file under the id. Arguments of other kinds log a message and do nothing."},
    {"UnregisterCloudData", "id: int -- a cloud data file's registered id", "nothing",
     "Forgets the cloud data file of the id."},
    {"GetCloudDataName", "id: int -- a cloud data file's registered id", "string -- empty when unknown",
     "The file name registered for the id."},
    {"RegisterCloudVariable", "id: int -- the script's own number for it; "
     "name: string -- the user variable's name on the store", "nothing",
     "Registers the user variable under the id. Arguments of other kinds log a message and do nothing."},
};
// Documents the constants from kConstants, with wildcard names covering each family.
const gmDocRow kLocalPlayerGlobalDocs[] = {
    {"g_FRIENDS_*", "", "int", "Which friends: ALL 0, IN_CONTEXT 1."},
    {"g_NET_USER_ID_UNKNOWN", "", "int", "-1: no user id."},
    {"g_NET_STATE_*", "", "int",
     "A player's sign-in state: UNKNOWN, CREATED, DESTROYED, LOGGED_OUT, LOGGED_IN (ONLINE is the same)."},
    {"g_LEADERBOARD_SCORE_TYPE_DESCENDING_NUMERIC", "", "int", "Scores ranked highest first, shown as numbers."},
};
// Attaches each row array to its type or table name.
GM_DOC_TYPE("LocalPlayer", kLocalPlayerDocs);
GM_DOC_TABLE("orm", kOrmLocalPlayerDocs);
GM_DOC_TABLE("Leaderboards", kLeaderboardsTableDocs);
GM_DOC_TABLE("CloudStorage", kCloudStorageTableDocs);
GM_DOC_TABLE("globals", kLocalPlayerGlobalDocs);

}  // namespace
}  // namespace varrow_netservices
