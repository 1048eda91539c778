/*
 * Implements the one-shot score uploader and binds it to script. The constructor only stores the
 * name, score and details. Each Update moves m_state one step: find the leaderboard, upload, and,
 * when the score did not change, download the player's own entry to read the rank; Fail ends any
 * step that goes wrong. Store results reach the object through m_link, so a step reads the link
 * only after its call handle stops pending. Script functions wrap the public members, and the
 * three result getters give null until IsDone.
 */
#include "lib/varrow_steam/leaderboard/gm_LeaderboardEntryUploader.h"

#include <algorithm>

#include "lib/varrow_steam/leaderboard/leaderboard_library.h"
#include "script/gmBind.h"
#include "script/gmUserArray.h"

namespace varrow_steam {

// A null name becomes empty, and the count is clamped to 0 to kLeaderboardMaxDetails before copy_n
// uses it, so m_details is never overrun: a count of -3 copies nothing, and one above the maximum
// copies the maximum.
LeaderboardEntryUploader::LeaderboardEntryUploader(const char* name, i32 score, const i32* details, i32 detailCount)
    : m_name(name ? name : ""), m_score(score), m_detailCount(std::clamp(detailCount, 0, kLeaderboardMaxDetails)) {
    if (details) std::copy_n(details, m_detailCount, m_details);
}

// Every call still pending is ended: their answers would write into this
// uploader's link.
LeaderboardEntryUploader::~LeaderboardEntryUploader() {
    CancelCall(m_uploadCall);
    CancelCall(m_findCall);
    CancelCall(m_downloadCall);
}

// Only a still-pending upload call is ended here; a find or entry download is left to the
// destructor. The state becomes DONE at once, so Done reports 1 and Update does nothing more.
void LeaderboardEntryUploader::Abort() {
    if (m_uploadCall && m_uploadCall->IsPending()) m_uploadCall->End(false);
    m_state = kDone;
}

// Moves at most one step per call. With no waiting, a fresh uploader needs four Updates when the
// score changed: start the find, see it found, start the upload, read the result. It needs a
// fifth, to read the entry, when the score did not change.
void LeaderboardEntryUploader::Update() {
    switch (m_state) {
    case kStart:
        // A link that already holds a leaderboard skips the find.
        if (m_link.HasLeaderboard()) {
            m_state = kLeaderboardKnown;
            return;
        }
        m_findCall = m_link.Find(m_name.c_str());
        if (m_findCall->IsFailed())
            Fail();
        else
            m_state = kFinding;
        return;
    case kFinding:
        // Success is judged by whether the link now holds a leaderboard, not by the call's status.
        if (m_findCall->IsPending()) return;
        if (m_link.HasLeaderboard())
            m_state = kLeaderboardKnown;
        else
            Fail();
        return;
    case kLeaderboardKnown:
        // The upload result is zeroed first, so a call that ends without writing one reads as
        // unsuccessful rather than as an earlier answer.
        m_link.upload = LeaderboardScoreUploaded_t{};
        m_uploadCall = m_link.UploadScore(m_score, m_details, m_detailCount);
        if (m_uploadCall->IsFailed())
            Fail();
        else
            m_state = kUploading;
        return;
    case kUploading: {
        // Losing the leaderboard fails the step even while the call is still pending.
        if (!m_link.HasLeaderboard()) return Fail();
        if (m_uploadCall->IsPending()) return;
        const LeaderboardScoreUploaded_t& result = m_link.upload;
        if (!result.m_bSuccess) return Fail();
        if (result.m_bScoreChanged) {
            m_bestScoreUpdated = 1;
            // With the score changed, the rank flag compares the ranks before and after: 12 to 9
            // gives 1, and 5 to 5 gives 0.
            m_bestRankUpdated = result.m_nGlobalRankNew != result.m_nGlobalRankPrevious ? 1 : 0;
            m_bestRank = result.m_nGlobalRankNew;
            m_state = kDone;
            return;
        }
        // An unchanged score still needs the player's current rank, fetched as a one-user entry
        // download. A missing user interface, or a download that fails to start, ends the upload
        // without an error and without a rank.
        ISteamUser* user = SteamUser();
        if (!user) {
            m_state = kDone;
            return;
        }
        CSteamID id = user->GetSteamID();
        m_downloadCall = m_link.DownloadEntriesForUsers(&id, 1);
        m_state = m_downloadCall->IsFailed() ? kDone : kReadingEntry;
        return;
    }
    case kReadingEntry:
        if (!m_link.HasLeaderboard()) return Fail();
        if (m_downloadCall->IsPending()) return;
        // Both flags are 0 because the score did not change. The rank is taken only from exactly
        // one completed entry; otherwise m_bestRank keeps its earlier value.
        m_bestScoreUpdated = 0;
        m_bestRankUpdated = 0;
        if (m_downloadCall->GetStatus() == AsyncCallHandleData::kCompleted && m_link.GetEntryCount() == 1 &&
            m_link.GetDownloadedEntry(0, &m_localUsersEntry))
            m_bestRank = m_localUsersEntry.entry.m_nGlobalRank;
        m_state = kDone;
        return;
    default:
        return;
    }
}

namespace {

using Uploader = LeaderboardEntryUploader;

// Same receiver check as the view bindings: a receiver that is not an uploader raises an
// exception.
#define UPLOADER_SELF(signature)                       \
    gmBindArgs args(thread, GM_BIND_SITE(signature));  \
    Uploader* self = args.Self<Uploader>();            \
    if (!self) return GM_EXCEPTION

int Update(gmThread* thread) {
    UPLOADER_SELF("Update()");
    self->Update();
    thread->PushNull();
    return GM_OK;
}

int Done(gmThread* thread) {
    UPLOADER_SELF("Done()");
    thread->PushInt(self->IsDone() ? 1 : 0);
    return GM_OK;
}

int Error(gmThread* thread) {
    UPLOADER_SELF("Error()");
    thread->PushInt(self->GetError());
    return GM_OK;
}

int Abort(gmThread* thread) {
    UPLOADER_SELF("Abort()");
    self->Abort();
    thread->PushNull();
    return GM_OK;
}

// The three results: null until the uploader is done.
int IsLocalUsersBestScoreUpdated(gmThread* thread) {
    UPLOADER_SELF("IsLocalUsersBestScoreUpdated()");
    if (self->IsDone()) thread->PushInt(self->IsBestScoreUpdated() ? 1 : 0); else thread->PushNull();
    return GM_OK;
}

int IsLocalUsersBestRankUpdated(gmThread* thread) {
    UPLOADER_SELF("IsLocalUsersBestRankUpdated()");
    if (self->IsDone()) thread->PushInt(self->IsBestRankUpdated() ? 1 : 0); else thread->PushNull();
    return GM_OK;
}

int GetLocalUsersBestRank(gmThread* thread) {
    UPLOADER_SELF("GetLocalUsersBestRank()");
    if (self->IsDone()) thread->PushInt(self->GetBestRank()); else thread->PushNull();
    return GM_OK;
}

#undef UPLOADER_SELF

#define UPLOADER_METHOD(name) GM_BIND_METHOD_RECORD(#name, name)
// Each script name is made by stringizing and names the function of the same name.
const gmBindingRecord kRecords[] = {
    UPLOADER_METHOD(Update),
    UPLOADER_METHOD(Done),
    UPLOADER_METHOD(Error),
    UPLOADER_METHOD(Abort),
    UPLOADER_METHOD(IsLocalUsersBestScoreUpdated),
    UPLOADER_METHOD(IsLocalUsersBestRankUpdated),
    UPLOADER_METHOD(GetLocalUsersBestRank),
};
#undef UPLOADER_METHOD
const gmBindingClass kClass = {"LeaderboardEntryUploader", "K", kRecords, int(sizeof(kRecords) / sizeof(kRecords[0]))};

// NewLeaderboardEntryUploader( name, score, details ): details is an
// array_int whose length is the detail count (at most 64 are kept).
int NewLeaderboardEntryUploader(gmThread* thread) {
    gmBindArgs args(thread, GM_BIND_SITE("NewLeaderboardEntryUploader( name, score, details )"));
    const char* name = nullptr;
    i32 score = 0;
    if (!args.String(0, "name", name) || !args.Int(1, "score", score)) return GM_EXCEPTION;
    // The third argument must be an int array; anything else gives an error naming the parameter.
    gmUserArrayBase* details = gmGetUserArray(args.Arg(2), GM_ARRAY_INT);
    if (!details) return args.Error("expecting param 2 (details) as array_int");
    i32 values[kLeaderboardMaxDetails] = {};
    // Only the first kLeaderboardMaxDetails values are copied into the local buffer, so an array
    // of 70 keeps the first 64 the doc rows promise, and an empty array gives a count of 0.
    const i32 count = std::min(details->GetSize(), kLeaderboardMaxDetails);
    for (i32 i = 0; i < count; ++i) values[i] = details->GetAt(i).m_int;
    // The handle holds the uploader while Push hands it to script.
    common::StrongHandle<Uploader> uploader(new Uploader(name, score, values, count));
    StrongWrapper<Uploader>::Push(thread, uploader.Get());
    return GM_OK;
}

}  // namespace

void RegisterLeaderboardEntryUploaderType(gmMachine* machine) {
    // NewLeaderboardEntryUploader serves as the type's constructor.
    StrongWrapper<Uploader>::Register(machine, kClass, &NewLeaderboardEntryUploader);
}

}  // namespace varrow_steam

#include "script/gmDoc.h"

namespace varrow_steam {
namespace {

GM_DOC_TYPE_PAGE("LeaderboardEntryUploader", "online",
                 "Submits one score with its detail values to a store leaderboard and tells afterwards whether the "
                 "player's best score or rank changed and what the rank is now.",
                 "Made by `K.NewLeaderboardEntryUploader( name, score, details )`; call `Update` every frame until "
                 "`Done` is 1. It goes (ending its pending store calls) when the last value holding it is collected.",
                 "online.md");
// Reference rows for the script docs, in the same order as kRecords.
const gmDocRow kUploaderDocs[] = {
    {"Update", "", "null",
     "Moves the upload one step on: find the leaderboard, upload the score, then read the player's entry. A failed "
     "or timed-out step sets Error and ends the upload."},
    {"Done", "", "int -- 1 or 0", "1 once the upload has ended, by success, failure or Abort."},
    {"Error", "", "int -- 1 or 0",
     "1 when a step failed: also when the store has no leaderboard of that name (make it first with "
     "`K.NewLeaderboardCreater().Create`); the rank is then -1, and nothing is said on the debug output."},
    {"Abort", "", "null", "Cancels a pending upload and ends the uploader; Error does not change."},
    {"IsLocalUsersBestScoreUpdated", "", "int or null -- 1 or 0; null until Done",
     "1 when the submitted score became the player's best on the leaderboard."},
    {"IsLocalUsersBestRankUpdated", "", "int or null -- 1 or 0; null until Done",
     "1 when the player's global rank changed through the upload."},
    {"GetLocalUsersBestRank", "", "int or null -- 1 is the top; -1 unknown; null until Done",
     "The player's global rank on the leaderboard after the upload."},
};
const gmDocRow kKUploaderDocs[] = {
    {"NewLeaderboardEntryUploader",
     "name: string -- the leaderboard's store name; score: int -- the score to upload; "
     "details: array_int -- detail values, at most 64 kept",
     "LeaderboardEntryUploader",
     "Makes an uploader for the score; nothing is sent before its first Update. Arguments of other kinds are an "
     "error and the call fails."},
};
GM_DOC_TYPE("LeaderboardEntryUploader", kUploaderDocs);
GM_DOC_TABLE("K", kKUploaderDocs);

}  // namespace
}  // namespace varrow_steam
