/*
 * Implements the double-buffered leaderboard view and binds it to script. A LeaderboardLink does
 * the store work. Attach starts a find, and DownloadNewEntries starts an optional one-user
 * download of the player's own entry followed by the range download. Update polls whichever call
 * handle the current state owns, releases it when the call ends and moves m_state on. Downloaded
 * entries land in m_pending and reach m_committed only through CommitPendingEntries, so the script
 * decides when the displayed list changes. Each script function fetches its receiver, forwards to
 * the member of the same name and pushes null or a value.
 */
#include "lib/varrow_steam/leaderboard/gm_DoubleBufferedLeaderboardView.h"

#include "lib/varrow_steam/leaderboard/leaderboard_library.h"
#include "script/gmBind.h"
#include "script/gmTableObject.h"

namespace varrow_steam {

// All three call handles go to CancelCall, whatever the state, because a find, a local-entry
// download or a range download may still be outstanding when the last script value goes; the doc
// page below calls this ending the view's pending store calls.
DoubleBufferedLeaderboardView::~DoubleBufferedLeaderboardView() {
    CancelCall(m_findCall);
    CancelCall(m_entriesCall);
    CancelCall(m_localEntryCall);
}

// Only a detached view starts a find. When the link cannot even start it, nothing is kept and the
// view stays DETACHED; otherwise the handle is kept for Update, which alone moves the view out of
// ATTACHING.
void DoubleBufferedLeaderboardView::Attach(const char* name) {
    if (m_state != kDetached) return;
    LeaderboardLink::CallHandle call = m_link.Find(name);
    if (call->IsFailed()) return;
    m_findCall = call;
    m_state = kAttaching;
}

// Works only from ATTACHED_IDLE. The ready flag is cleared first, so GetLocalUsersEntry gives null
// until a new local entry arrives. The request is stored because StartDownload may run later from
// Update. With the local entry required, a missing SteamUser or a download that fails to start
// returns early and leaves the view ATTACHED_IDLE.
void DoubleBufferedLeaderboardView::DownloadNewEntries(i32 requestType, i32 start, i32 end) {
    if (m_state != kAttachedIdle) return;
    m_localUsersEntryReady = false;
    m_requestType = requestType;
    m_rangeStart = start;
    m_rangeEnd = end;
    if (!m_requireLocalUsersEntry) {
        StartDownload();
        return;
    }
    ISteamUser* user = SteamUser();
    if (!user) return;
    CSteamID id = user->GetSteamID();
    m_localUserId = id.ConvertToUint64();
    LeaderboardLink::CallHandle call = m_link.DownloadEntriesForUsers(&id, 1);
    if (call->IsFailed()) return;
    m_localEntryCall = call;
    m_pending.clear();
    m_state = kDownloadingLocalUsersEntry;
}

// The range download: DOWNLOADING_ENTRIES when it starts, else ATTACHED_IDLE.
void DoubleBufferedLeaderboardView::StartDownload() {
    // Reads the stored request, so the same code serves the direct start from DownloadNewEntries
    // and the later start from Update once the local entry has arrived.
    LeaderboardLink::CallHandle call = m_link.DownloadEntries(m_requestType, m_rangeStart, m_rangeEnd);
    if (call->IsFailed()) {
        m_state = kAttachedIdle;
        return;
    }
    m_entriesCall = call;
    m_pending.clear();
    m_state = kDownloadingEntries;
}

// Polls only the one handle the current state owns, and changes state only once that call has
// stopped pending; it is meant to run every frame.
void DoubleBufferedLeaderboardView::Update() {
    switch (m_state) {
    case kAttaching:
        if (m_findCall->IsPending()) return;
        // A completed find empties both lists, so entries from an earlier leaderboard never show.
        // Any other end status sends the view back to DETACHED, and the handle is released in both
        // cases.
        if (m_findCall->GetStatus() == AsyncCallHandleData::kCompleted) {
            m_committed.clear();
            m_pending.clear();
            m_state = kAttachedIdle;
        } else {
            m_state = kDetached;
        }
        m_findCall.Release();
        return;
    case kDownloadingLocalUsersEntry: {
        if (m_localEntryCall->IsPending()) return;
        // Only a completed download has entries of its own: after a time-out
        // the link still names the previous one.
        m_localUsersEntryReady = m_localEntryCall->GetStatus() == AsyncCallHandleData::kCompleted &&
                                 m_link.GetEntryCount() == 1 && m_link.GetDownloadedEntry(0, &m_localUsersEntry);
        m_localEntryCall.Release();
        // For a GlobalAroundUser request without the player's entry, the range download is
        // skipped. The view goes straight to PENDING_DOWNLOADED_ENTRIES with an empty pending
        // list, so committing it leaves no committed entries. Any other request type goes on to
        // the range download.
        if (!m_localUsersEntryReady && m_requestType == k_ELeaderboardDataRequestGlobalAroundUser) {
            m_pending.clear();
            m_state = kPendingDownloadedEntries;
            return;
        }
        // If the range download fails to start here, StartDownload returns the view to
        // ATTACHED_IDLE, and the local-entry result is kept.
        StartDownload();
        return;
    }
    case kDownloadingEntries:
        if (m_entriesCall->IsPending()) return;
        if (m_entriesCall->GetStatus() == AsyncCallHandleData::kCompleted) {
            // Sizes the pending list to the link's entry count, with a negative count giving an
            // empty list, then copies each downloaded entry in order; a count of 10 fills
            // m_pending[0] to m_pending[9].
            m_pending.assign(static_cast<size_t>(std::max(0, m_link.GetEntryCount())), LeaderboardEntry_s{});
            for (size_t i = 0; i < m_pending.size(); ++i) m_link.GetDownloadedEntry(static_cast<i32>(i), &m_pending[i]);
            m_state = kPendingDownloadedEntries;
        } else {
            // A download that ended without completing changes nothing visible: m_pending was
            // cleared when it started and the committed entries are untouched.
            m_state = kAttachedIdle;
        }
        m_entriesCall.Release();
        return;
    // DETACHED, ATTACHED_IDLE and PENDING_DOWNLOADED_ENTRIES have no call to wait on.
    default:
        return;
    }
}

// Swaps the displayed list in one step. The clear after the move is needed because a moved-from
// vector is valid but unspecified; clearing makes m_pending certainly empty.
void DoubleBufferedLeaderboardView::CommitPendingEntries() {
    if (m_state != kPendingDownloadedEntries) return;
    m_committed = std::move(m_pending);
    m_pending.clear();
    m_state = kAttachedIdle;
}

// Keeps the committed entries and returns to ATTACHED_IDLE, so another DownloadNewEntries can
// start.
void DoubleBufferedLeaderboardView::DiscardPendingEntries() {
    if (m_state != kPendingDownloadedEntries) return;
    m_pending.clear();
    m_state = kAttachedIdle;
}

// Asks the store for the size of the whole leaderboard, not of either list; without the user-stats
// interface or a found leaderboard the result is 0.
i32 DoubleBufferedLeaderboardView::GetNumTotalEntries() const {
    ISteamUserStats* stats = SteamUserStats();
    return stats && m_link.HasLeaderboard() ? stats->GetLeaderboardEntryCount(m_link.leaderboard) : 0;
}

namespace {

using View = DoubleBufferedLeaderboardView;

// Opens each binding by building the argument reader for the named call and fetching the receiver;
// a receiver that is not a view raises a script exception before any work.
#define VIEW_SELF(signature)                           \
    gmBindArgs args(thread, GM_BIND_SITE(signature));  \
    View* self = args.Self<View>();                    \
    if (!self) return GM_EXCEPTION

int Attach(gmThread* thread) {
    VIEW_SELF("Attach( name )");
    const char* name = nullptr;
    // A name that is not a string raises an exception before Attach runs. A valid call returns
    // null whatever Attach decided, so script reads GetState to learn the outcome.
    if (!args.String(0, "name", name)) return GM_EXCEPTION;
    self->Attach(name);
    thread->PushNull();
    return GM_OK;
}

int Update(gmThread* thread) {
    VIEW_SELF("Update()");
    self->Update();
    thread->PushNull();
    return GM_OK;
}

int DownloadNewEntries(gmThread* thread) {
    VIEW_SELF("DownloadNewEntries( requestType, rangeStart, rangeEnd )");
    i32 type = 0, start = 0, end = 0;
    // All three arguments must be ints; the first bad one raises an exception and the view is not
    // touched.
    if (!args.Int(0, "requestType", type) || !args.Int(1, "rangeStart", start) || !args.Int(2, "rangeEnd", end))
        return GM_EXCEPTION;
    self->DownloadNewEntries(type, start, end);
    thread->PushNull();
    return GM_OK;
}

int CommitPendingEntries(gmThread* thread) {
    VIEW_SELF("CommitPendingEntries()");
    self->CommitPendingEntries();
    thread->PushNull();
    return GM_OK;
}

int DiscardPendingEntries(gmThread* thread) {
    VIEW_SELF("DiscardPendingEntries()");
    self->DiscardPendingEntries();
    thread->PushNull();
    return GM_OK;
}

int SetRequireLocalUsersEntry(gmThread* thread) {
    VIEW_SELF("SetRequireLocalUsersEntry( flag )");
    i32 flag = 0;
    if (!args.Int(0, "flag", flag)) return GM_EXCEPTION;
    // Any non-zero int turns the setting on, so 2 acts like 1; it takes effect from the next
    // DownloadNewEntries.
    self->SetRequireLocalUsersEntry(flag != 0);
    thread->PushNull();
    return GM_OK;
}

int GetState(gmThread* thread) {
    VIEW_SELF("GetState()");
    thread->PushInt(self->GetState());
    return GM_OK;
}

int GetNumCommitedEntries(gmThread* thread) {
    VIEW_SELF("GetNumCommitedEntries()");
    thread->PushInt(static_cast<i32>(self->GetCommitted().size()));
    return GM_OK;
}

int GetNumPendingEntries(gmThread* thread) {
    VIEW_SELF("GetNumPendingEntries()");
    // The accessor gives 0 outside PENDING_DOWNLOADED_ENTRIES.
    thread->PushInt(self->GetNumPendingEntries());
    return GM_OK;
}

int GetNumTotalEntries(gmThread* thread) {
    VIEW_SELF("GetNumTotalEntries()");
    thread->PushInt(self->GetNumTotalEntries());
    return GM_OK;
}

// Null for an index outside the list.
int GetCommitedEntry(gmThread* thread) {
    VIEW_SELF("GetCommitedEntry( index )");
    i32 index = 0;
    if (!args.Int(0, "index", index)) return GM_EXCEPTION;
    const auto& committed = self->GetCommitted();
    // With 3 committed entries, index 3 or -1 gives null, while indices 0 to 2 each build a new
    // table from the stored entry.
    if (index < 0 || static_cast<size_t>(index) >= committed.size()) {
        thread->PushNull();
        return GM_OK;
    }
    thread->PushTable(NewLeaderboardEntryTable(thread->GetMachine(), committed[static_cast<size_t>(index)]));
    return GM_OK;
}

int GetCommitedEntryHighestRank(gmThread* thread) {
    VIEW_SELF("GetCommitedEntryHighestRank()");
    const auto& committed = self->GetCommitted();
    // Rank of the first entry in download order, or -1 when nothing is committed; entries that
    // arrived ranked 21 to 30 in that order give 21 here and 30 from the lowest-rank getter.
    thread->PushInt(committed.empty() ? -1 : committed.front().entry.m_nGlobalRank);
    return GM_OK;
}

int GetCommitedEntryLowestRank(gmThread* thread) {
    VIEW_SELF("GetCommitedEntryLowestRank()");
    const auto& committed = self->GetCommitted();
    thread->PushInt(committed.empty() ? -1 : committed.back().entry.m_nGlobalRank);
    return GM_OK;
}

int IsLocalUsersEntryReady(gmThread* thread) {
    VIEW_SELF("IsLocalUsersEntryReady()");
    thread->PushInt(self->IsLocalUsersEntryReady() ? 1 : 0);
    return GM_OK;
}

int GetLocalUsersEntry(gmThread* thread) {
    VIEW_SELF("GetLocalUsersEntry()");
    // The ready flag is cleared at the start of every DownloadNewEntries, so this gives null while
    // a download runs, even if an earlier download found the entry.
    if (self->IsLocalUsersEntryReady())
        thread->PushTable(NewLeaderboardEntryTable(thread->GetMachine(), self->GetLocalUsersEntry()));
    else
        thread->PushNull();
    return GM_OK;
}

#undef VIEW_SELF

#define VIEW_METHOD(name) GM_BIND_METHOD_RECORD(#name, name)
// Each record binds a script name, made by stringizing, to the function of the same name in this
// namespace.
const gmBindingRecord kRecords[] = {
    VIEW_METHOD(Attach),
    VIEW_METHOD(Update),
    VIEW_METHOD(DownloadNewEntries),
    VIEW_METHOD(CommitPendingEntries),
    VIEW_METHOD(DiscardPendingEntries),
    VIEW_METHOD(SetRequireLocalUsersEntry),
    VIEW_METHOD(GetState),
    VIEW_METHOD(GetNumCommitedEntries),
    VIEW_METHOD(GetNumPendingEntries),
    VIEW_METHOD(GetNumTotalEntries),
    VIEW_METHOD(GetCommitedEntry),
    VIEW_METHOD(GetCommitedEntryHighestRank),
    VIEW_METHOD(GetCommitedEntryLowestRank),
    VIEW_METHOD(IsLocalUsersEntryReady),
    VIEW_METHOD(GetLocalUsersEntry),
};
#undef VIEW_METHOD
// The record count comes from the array size, so adding a record needs no other change.
const gmBindingClass kClass = {"DoubleBufferedLeaderboardView", "K", kRecords,
                               int(sizeof(kRecords) / sizeof(kRecords[0]))};

int NewDoubleBufferedLeaderboardView(gmThread* thread) {
    // The StrongHandle holds the new view while Push wraps it for script; after that the script
    // value keeps it alive.
    common::StrongHandle<View> view(new View());
    StrongWrapper<View>::Push(thread, view.Get());
    return GM_OK;
}

}  // namespace

void RegisterDoubleBufferedLeaderboardViewType(gmMachine* machine) {
    // Registers the type with NewDoubleBufferedLeaderboardView as its constructor.
    StrongWrapper<View>::Register(machine, kClass, &NewDoubleBufferedLeaderboardView);
}

}  // namespace varrow_steam

#include "script/gmDoc.h"

namespace varrow_steam {
namespace {

GM_DOC_TYPE_PAGE("DoubleBufferedLeaderboardView", "online",
                 "Shows a store leaderboard while fresh entries download: the committed entries stay readable until "
                 "the script commits the pending ones.",
                 "Made by `K.NewDoubleBufferedLeaderboardView()`; `Attach` it to a leaderboard, call `Update` every "
                 "frame. It goes (ending its pending store calls) when the last value holding it is collected.",
                 "online.md");
// Shared by the two rows that return entry tables, then undefined right after the rows.
#define ENTRY_FIELDS "online_id (int64), online_name, rank (1 is the top), score and details (array_int)"
const gmDocRow kViewDocs[] = {
    {"Attach", "name: string -- the leaderboard's store name", "null",
     "Starts finding the leaderboard: state ATTACHING, then ATTACHED_IDLE once the store answers, also when it "
     "has no leaderboard of that name (every DownloadNewEntries then fails to start and the view stays "
     "ATTACHED_IDLE; make the leaderboard first with `K.NewLeaderboardCreater().Create`). Only a find that gets no "
     "answer within 10 s goes back to DETACHED. Ignored unless the view is detached; a name of another kind is an "
     "error and the call fails."},
    {"Update", "", "null", "Moves a pending find or download on; call it every frame."},
    {"DownloadNewEntries",
     "requestType: int -- g_STEAM_LEADERBOARD_DATA_REQUEST_*; rangeStart: int -- first rank, or offset around the "
     "player; rangeEnd: int -- last rank, or offset",
     "null",
     "Starts downloading the entries of the range (first the player's own entry when SetRequireLocalUsersEntry is "
     "on); they become pending when they arrive. Ignored unless the view is attached and idle; on a leaderboard "
     "the store does not have it fails to start and the view stays ATTACHED_IDLE. Arguments of other kinds are an "
     "error and the call fails."},
    {"CommitPendingEntries", "", "null",
     "Makes the pending entries the committed ones; ignored unless entries are pending."},
    {"DiscardPendingEntries", "", "null", "Drops the pending entries; ignored unless entries are pending."},
    {"SetRequireLocalUsersEntry", "flag: int -- non-zero on", "null",
     "Whether downloads fetch the player's own entry first. A flag of another kind is an error and the call fails."},
    {"GetState", "", "int -- g_DOUBLE_BUFFERED_LEADERBOARD_VIEW_STATE_*", "The view's state."},
    {"GetNumCommitedEntries", "", "int", "The number of committed entries."},
    {"GetNumPendingEntries", "", "int -- 0 unless entries are pending", "The number of pending entries."},
    {"GetNumTotalEntries", "", "int -- 0 when not attached", "The number of entries on the whole leaderboard."},
    {"GetCommitedEntry", "index: int -- 0 to GetNumCommitedEntries() - 1", "table or null",
     "A new table of the committed entry: " ENTRY_FIELDS ". Null for an index outside the list; an index of "
     "another kind is an error and the call fails."},
    {"GetCommitedEntryHighestRank", "", "int -- -1 when none", "The rank of the first committed entry."},
    {"GetCommitedEntryLowestRank", "", "int -- -1 when none", "The rank of the last committed entry."},
    {"IsLocalUsersEntryReady", "", "int -- 1 or 0",
     "1 when the last download found the player's own entry."},
    {"GetLocalUsersEntry", "", "table or null",
     "A new table of the player's own entry: " ENTRY_FIELDS "; null when it is not ready."},
};
#undef ENTRY_FIELDS
const gmDocRow kKViewDocs[] = {
    {"NewDoubleBufferedLeaderboardView", "", "DoubleBufferedLeaderboardView", "Makes a detached leaderboard view."},
};
GM_DOC_TYPE("DoubleBufferedLeaderboardView", kViewDocs);
GM_DOC_TABLE("K", kKViewDocs);

}  // namespace
}  // namespace varrow_steam
