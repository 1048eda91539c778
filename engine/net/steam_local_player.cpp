/*
 * Maps one local player's sessions onto the store's matchmaking lobbies and owns that player's
 * cloud storage, leaderboards and trophies. Create, join and search start asynchronous calls whose
 * handles are kept in m_pendingCreate, m_pendingJoin and m_pendingSearch; each completion handler
 * ignores other calls and clears its handle when done. Lobby-wide callbacks act only for the lobby
 * in m_lobby, where they refresh the members or attributes. Outcomes reach the game as broadcasts.
 * A kick travels as a lobby chat message, and the kicked member acts on it.
 */
#include "engine/net/steam_local_player.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/net/net_callback.h"
#include "engine/net/steam_cloud_storage.h"
#include "engine/net/steam_leaderboards.h"
#include "engine/net/net_results.h"
#include "engine/net/net_services.h"

namespace orm {
namespace {

// Broadcasts the common session record: the user, and 0 for success or -1 for failure.
void Post(i32 resultId, i32 userId, i32 result) {
    const SessionResult_s record{userId, result};
    NetCallbackBase::Broadcast(resultId, &record);
}

u64 SignedInStoreId() {
    ISteamUser* user = SteamUser();
    return user ? user->GetSteamID().ConvertToUint64() : 0;
}

// A linear search that returns the first attribute with this key, or null.
const SessionAttribute_s* FindKey(const Array<SessionAttribute_s>& list, const char* key) {
    for (const SessionAttribute_s& a : list)
        if (a.key == key) return &a;
    return nullptr;
}

}  // namespace

SteamLocalPlayer_c::SteamLocalPlayer_c(i32 userId)
    : m_dataUpdateCallback(this, &SteamLocalPlayer_c::OnLobbyDataUpdate),
      m_chatUpdateCallback(this, &SteamLocalPlayer_c::OnLobbyChatUpdate),
      m_chatMessageCallback(this, &SteamLocalPlayer_c::OnLobbyChatMessage),
      m_joinRequestedCallback(this, &SteamLocalPlayer_c::OnJoinRequested) {
    m_userId = userId;
    // The cloud storage is created first because the leaderboards take it, to read shared handles
    // and to record downloaded content handles.
    auto* cloud = new SteamCloudStorage_c(userId);
    m_cloudStorage = cloud;
    m_leaderboards = new SteamLeaderboards_c(userId, cloud);
    m_trophies = new SteamTrophies_c(userId);
}

// The store leaves the lobby with the process; a player deleted before that
// leaves it now.
SteamLocalPlayer_c::~SteamLocalPlayer_c() {
    if (m_inSession && IsLobbyValid())
        if (ISteamMatchmaking* mm = SteamMatchmaking()) mm->LeaveLobby(CSteamID(m_lobby));
}

// An unknown session type falls back to a private lobby.
ELobbyType SteamLocalPlayer_c::LobbyTypeOf(i32 sessionType) {
    switch (sessionType) {
        case kSessionFriendsOnly: return k_ELobbyTypeFriendsOnly;
        case kSessionPublic: return k_ELobbyTypePublic;
        case kSessionInvisible: return k_ELobbyTypeInvisible;
        default: return k_ELobbyTypePrivate;
    }
}

ELobbyComparison SteamLocalPlayer_c::ComparisonOf(i32 compare) {
    switch (compare) {
        case kSessionCompareNotEqual: return k_ELobbyComparisonNotEqual;
        case kSessionCompareLess: return k_ELobbyComparisonLessThan;
        case kSessionCompareLessEqual: return k_ELobbyComparisonEqualToOrLessThan;
        case kSessionCompareGreater: return k_ELobbyComparisonGreaterThan;
        case kSessionCompareGreaterEqual: return k_ELobbyComparisonEqualToOrGreaterThan;
        default: return k_ELobbyComparisonEqual;
    }
}

void SteamLocalPlayer_c::CreateSession(String_c name, i32 sessionType, i32 maxMembers,
                                       Array<SessionAttribute_s>* attributes) {
    // Works on a copy with sessionName and sessionSlots appended, which the search-result getters
    // read later; the caller's array, if given, receives the same list. Example: two game
    // attributes become four.
    Array<SessionAttribute_s> list;
    if (attributes) list = *attributes;
    SessionAttribute_s& sessionName = list.EmplaceBack();
    sessionName.key = "sessionName";
    // -1 marks a text attribute, as ReadAttributes also does.
    sessionName.number = -1;
    sessionName.text = name;
    SessionAttribute_s& slots = list.EmplaceBack();
    slots.key = "sessionSlots";
    slots.number = maxMembers;
    if (attributes) *attributes = list;
    m_sessionType = sessionType;
    // Kept until OnLobbyCreated writes it into the new lobby.
    m_pendingAttributes = list;
    ISteamMatchmaking* mm = SteamMatchmaking();
    const SteamAPICall_t call = mm ? mm->CreateLobby(LobbyTypeOf(sessionType), maxMembers) : 0;
    // A zero call handle means the call could not start, so failure is posted at once and no
    // callback is awaited.
    if (call == 0) {
        Post(kNetResultCreateSession, m_userId, -1);
        return;
    }
    m_pendingCreate = call;
    m_createCall.Set(call, this, &SteamLocalPlayer_c::OnLobbyCreated);
}

void SteamLocalPlayer_c::Join(u64 lobby) {
    ISteamMatchmaking* mm = SteamMatchmaking();
    const SteamAPICall_t call = mm ? mm->JoinLobby(CSteamID(lobby)) : 0;
    if (call == 0) {
        Post(kNetResultJoinedSession, m_userId, -1);
        return;
    }
    // Remembered so that OnLobbyEnter ignores the completion of any other join call.
    m_pendingJoin = call;
    m_joinCall.Set(call, this, &SteamLocalPlayer_c::OnLobbyEnter);
}

void SteamLocalPlayer_c::JoinSearchedSession(i32 resultIndex, Array<SessionAttribute_s>*) {
    // An index outside the latest search results is ignored, and no result is posted.
    if (resultIndex < 0 || resultIndex >= m_searchResults.Size()) return;
    Join(m_searchResults[resultIndex].lobby);
}

void SteamLocalPlayer_c::JoinInvitedSession(Array<SessionAttribute_s>*) {
    if (CSteamID(m_invitedLobby).IsValid()) Join(m_invitedLobby);
    // The invitation is used up even when its lobby id is not valid.
    m_invitedLobby = 0;
}

void SteamLocalPlayer_c::SearchSessions(SessionSearchParams_s* params) {
    ISteamMatchmaking* mm = SteamMatchmaking();
    if (mm && params) {
        // Filters of any other value type are skipped, and a limit of -1 adds no count filter.
        // Without params, lobbies are listed with no filters.
        for (const SessionSearchFilter_s& f : params->filters) {
            if (f.valueType == kSessionValueText)
                mm->AddRequestLobbyListStringFilter(f.key.CStr(), f.text.CStr(), ComparisonOf(f.compare));
            else if (f.valueType == kSessionValueInt)
                mm->AddRequestLobbyListNumericalFilter(f.key.CStr(), f.number, ComparisonOf(f.compare));
        }
        if (params->limit != -1) mm->AddRequestLobbyListResultCountFilter(params->limit);
    }
    const SteamAPICall_t call = mm ? mm->RequestLobbyList() : 0;
    if (call == 0) {
        Post(kNetResultSearchedSessions, m_userId, -1);
        return;
    }
    m_pendingSearch = call;
    m_searchCall.Set(call, this, &SteamLocalPlayer_c::OnLobbyMatchList);
}

void SteamLocalPlayer_c::LeaveSession() {
    // Nothing is posted when the player was not in a valid lobby.
    if (RunLeaveSteps()) Post(kNetResultLeaveSession, m_userId, 0);
}

// Shared by LeaveSession and the kick handler. It leaves the lobby, clears the lobby id, member
// count, type, attributes and in-session flag, then calls ResetSession. It returns false without
// changes when there is nothing to leave.
bool SteamLocalPlayer_c::RunLeaveSteps() {
    if (!m_inSession || !IsLobbyValid()) return false;
    if (ISteamMatchmaking* mm = SteamMatchmaking()) mm->LeaveLobby(CSteamID(m_lobby));
    m_lobby = 0;
    m_lobbyMemberCount = 0;
    m_sessionType = 0;
    m_sessionAttributes.Clear();
    m_inSession = 0;
    ResetSession();
    return true;
}

void SteamLocalPlayer_c::KickSessionMember(i32 memberIndex) {
    if (!m_inSession || memberIndex < 0 || memberIndex >= m_members.Size()) return;
    const NetUserId_s& id = m_members[memberIndex].id;
    if (id.type != kNetUserIdStore) return;
    // A u64 has at most 20 decimal digits, so 24 chars hold them along with the terminator.
    char digits[24];
    const int n = std::snprintf(digits, sizeof(digits), "%" PRIu64, id.GetStoreId());
    // The message layout is the kick marker, the digit count, then the digits without a
    // terminator. Example: store id 12345 gives 7 bytes: the marker, 5, then '1' to '5'.
    u8 message[2 + sizeof(digits)];
    message[0] = kKickMessage;
    message[1] = static_cast<u8>(n);
    std::memcpy(message + 2, digits, static_cast<size_t>(n));
    ISteamMatchmaking* mm = SteamMatchmaking();
    // Only a failed send posts here. A successful kick is reported by the kicked member's own
    // client when OnLobbyChatMessage accepts it.
    if (!mm || !mm->SendLobbyChatMsg(CSteamID(m_lobby), message, 2 + n)) Post(kNetResultRemovedFromSession, m_userId, -1);
}

void SteamLocalPlayer_c::SetSessionAttributes(Array<SessionAttribute_s>* attributes) {
    // Writes to the current lobby; the result of WriteAttributes is not reported.
    if (attributes) WriteAttributes(m_lobby, *attributes);
}

void SteamLocalPlayer_c::ShowInviteDialog(i32, i32, i32) {
    if (!IsLobbyValid()) return;
    if (ISteamFriends* friends = SteamFriends()) friends->ActivateGameOverlayInviteDialog(CSteamID(m_lobby));
}

void SteamLocalPlayer_c::ChangeSessionType(i32 sessionType) {
    if (!IsLobbyValid()) return;
    if (ISteamMatchmaking* mm = SteamMatchmaking()) mm->SetLobbyType(CSteamID(m_lobby), LobbyTypeOf(sessionType));
    // The stored type changes even when the matchmaking interface is missing.
    m_sessionType = sessionType;
}

void SteamLocalPlayer_c::SendSessionMessage(i32 messageNumber, i32, i32 kind, i32, const char* text) {
    const size_t length = text ? std::strlen(text) : 0;
    Array<u8> message;
    // The kind goes in byte 0, then the text without its terminator; null or empty text sends the
    // kind alone.
    message.Resize(static_cast<i32>(1 + length));
    message[0] = static_cast<u8>(kind);
    if (length) std::memcpy(message.Data() + 1, text, length);
    ISteamMatchmaking* mm = SteamMatchmaking();
    const bool sent = mm && mm->SendLobbyChatMsg(CSteamID(m_lobby), message.Data(), message.Size());
    // messageNumber is narrowed to 16 bits in the record. The result is 0 when the message was
    // sent and -1 otherwise.
    const SendSessionMessageResult_s record{static_cast<u16>(messageNumber), sent ? 0 : -1};
    NetCallbackBase::Broadcast(kNetResultSendSessionMessage, &record);
}

const SessionAttribute_s* SteamLocalPlayer_c::FindSearchAttribute(i32 index, const char* key) const {
    // The attribute lists sit at the same indices as m_searchResults, because OnLobbyMatchList
    // fills both together.
    if (index < 0 || index >= m_searchResultAttributes.Size()) return nullptr;
    return FindKey(m_searchResultAttributes[index], key);
}

String_c SteamLocalPlayer_c::GetSearchResultName(i32 index) {
    const SessionAttribute_s* a = FindSearchAttribute(index, "sessionName");
    return a ? a->text : String_c();
}

i32 SteamLocalPlayer_c::GetSearchResultMaxMembers(i32 index) {
    const SessionAttribute_s* a = FindSearchAttribute(index, "sessionSlots");
    return a ? a->number : 0;
}

i32 SteamLocalPlayer_c::GetSearchResultMemberCount(i32 index) {
    return index >= 0 && index < m_searchResults.Size() ? m_searchResults[index].memberCount : 0;
}

void SteamLocalPlayer_c::RefreshSessionMembers() {
    // The list is rebuilt from scratch on each call, and each member's index is its position in
    // the lobby.
    m_members.Clear();
    ISteamMatchmaking* mm = SteamMatchmaking();
    if (!mm) {
        m_lobbyMemberCount = 0;
        return;
    }
    const CSteamID lobby(m_lobby);
    m_lobbyMemberCount = mm->GetNumLobbyMembers(lobby);
    const u64 owner = mm->GetLobbyOwner(lobby).ConvertToUint64();
    const u64 me = SignedInStoreId();
    for (i32 i = 0; i < m_lobbyMemberCount; ++i) {
        const u64 id = mm->GetLobbyMemberByIndex(lobby, i).ConvertToUint64();
        SessionMember_s& member = m_members.EmplaceBack();
        member.id = NetUserId_s::FromStoreId(id);
        member.index = i;
        // The flags mark the lobby owner and the signed-in player, and both can apply to the same
        // member.
        member.flags = (id == owner ? kSessionMemberOwner : 0u) | (id == me ? kSessionMemberMe : 0u);
    }
}

void SteamLocalPlayer_c::NotifyInvited(u64 lobbyId) {
    // The lobby is kept even while the player is in a session; the record then carries
    // kNetErrorAlreadyInSession, and JoinInvitedSession can still use the lobby.
    m_invitedLobby = lobbyId;
    const InviteReadyResult_s record{m_userId, m_inSession ? kNetErrorAlreadyInSession : 0u};
    NetCallbackBase::Broadcast(kNetResultInviteReady, &record);
}

bool SteamLocalPlayer_c::WriteAttributes(u64 lobby, const Array<SessionAttribute_s>& attributes) {
    NetServices_c* services = NetServices_c::GetInstance();
    ISteamMatchmaking* mm = SteamMatchmaking();
    if (!services || !mm) return false;
    char value[kValueBufferSize];
    for (const SessionAttribute_s& a : attributes) {
        // The buffer is zeroed for each attribute. A key whose registered type is neither int nor
        // text is therefore written as an empty string, and long text copied by strncpy keeps its
        // terminator, truncated to kValueBufferSize - 1 chars.
        std::memset(value, 0, sizeof(value));
        const i32 valueType = services->GetSessionAttributeValueType(a.key.CStr());
        if (valueType == kSessionValueInt)
            std::snprintf(value, sizeof(value), "%d", a.number);
        else if (valueType == kSessionValueText)
            std::strncpy(value, a.text.CStr(), sizeof(value) - 1);
        // Kinds 1, 3 and 4 go to lobby data, and a failed write stops with false. Kind 2 goes to
        // this member's data, with its result ignored. Any other kind is not written.
        switch (services->GetSessionAttributeKind(a.key.CStr())) {
            case 1:
            case 3:
            case 4:
                if (!mm->SetLobbyData(CSteamID(lobby), a.key.CStr(), value)) return false;
                break;
            case 2: mm->SetLobbyMemberData(CSteamID(lobby), a.key.CStr(), value); break;
            default: break;
        }
    }
    return true;
}

void SteamLocalPlayer_c::ReadAttributes(u64 lobby, Array<SessionAttribute_s>* out) {
    // The list is cleared first, so a missing interface leaves it empty.
    out->Clear();
    NetServices_c* services = NetServices_c::GetInstance();
    ISteamMatchmaking* mm = SteamMatchmaking();
    if (!services || !mm) return;
    char key[512];
    char value[kChatBufferSize];
    for (i32 i = 0; i < mm->GetLobbyDataCount(CSteamID(lobby)); ++i) {
        std::memset(key, 0, sizeof(key));
        std::memset(value, 0, sizeof(value));
        if (!mm->GetLobbyDataByIndex(CSteamID(lobby), i, key, sizeof(key), value, sizeof(value))) continue;
        const i32 valueType = services->GetSessionAttributeValueType(key);
        // Only keys registered as text or int are kept; other lobby data is dropped.
        if (valueType != kSessionValueText && valueType != kSessionValueInt) continue;
        SessionAttribute_s& a = out->EmplaceBack();
        a.key = key;
        if (valueType == kSessionValueText) {
            a.number = -1;
            a.text = value;
        } else {
            // Parsed in base 10; a value that is not a number becomes 0.
            a.number = static_cast<i32>(std::strtol(value, nullptr, 10));
        }
    }
}

void SteamLocalPlayer_c::ClaimSessionUser() {
    NetServices_c* services = NetServices_c::GetInstance();
    // The first local player to reach a session claims it; -1 means no player has claimed it yet.
    if (services && services->GetSessionUserId() == -1) services->SetSessionUserId(m_userId);
}

void SteamLocalPlayer_c::OnLobbyCreated(LobbyCreated_t* result, bool ioFailure, SteamAPICall_t call) {
    if (call != m_pendingCreate) return;
    bool success = result && result->m_eResult == k_EResultOK && !ioFailure;
    if (success) {
        m_lobby = result->m_ulSteamIDLobby;
        success = WriteAttributes(m_lobby, m_pendingAttributes);
        if (!success) {
            // The lobby exists but its data could not be written: leave it, or
            // the player would stay in a lobby that nothing leaves.
            if (ISteamMatchmaking* mm = SteamMatchmaking()) mm->LeaveLobby(CSteamID(m_lobby));
            m_lobby = 0;
        }
    }
    // Cleared on both paths so that these attributes never reach a later lobby.
    m_pendingAttributes.Clear();
    if (success) {
        m_inSession = 1;
        RefreshSessionMembers();
        ClaimSessionUser();
    } else {
        // On failure, the type set by CreateSession is undone.
        m_sessionType = 0;
    }
    Post(kNetResultCreateSession, 0, success ? 0 : -1);
    m_pendingCreate = 0;
}

void SteamLocalPlayer_c::OnLobbyEnter(LobbyEnter_t* result, bool ioFailure, SteamAPICall_t call) {
    if (call != m_pendingJoin) return;
    const bool success = result && result->m_EChatRoomEnterResponse == k_EChatRoomEnterResponseSuccess && !ioFailure;
    if (success) {
        m_lobby = result->m_ulSteamIDLobby;
        RefreshSessionMembers();
        m_inSession = 1;
        ClaimSessionUser();
    }
    Post(kNetResultJoinedSession, 0, success ? 0 : -1);
    m_pendingJoin = 0;
}

void SteamLocalPlayer_c::OnLobbyMatchList(LobbyMatchList_t* result, bool ioFailure, SteamAPICall_t call) {
    if (call != m_pendingSearch) return;
    m_searchResultAttributes.Clear();
    m_searchResults.Clear();
    ISteamMatchmaking* mm = SteamMatchmaking();
    // A null result or a missing interface gives an empty list, which is still posted.
    const u32 count = result && mm ? result->m_nLobbiesMatching : 0;
    for (u32 i = 0; i < count; ++i) {
        const u64 lobby = mm->GetLobbyByIndex(static_cast<int>(i)).ConvertToUint64();
        // The player's own lobby is left out of the results.
        if (lobby == m_lobby) continue;
        const i32 members = mm->GetNumLobbyMembers(CSteamID(lobby));
        // The attributes and results are appended together so their indices stay aligned.
        ReadAttributes(lobby, &m_searchResultAttributes.EmplaceBack());
        m_searchResults.PushBack(SearchResult_s{lobby, members});
    }
    Post(kNetResultSearchedSessions, 0, ioFailure ? -1 : 0);
    m_pendingSearch = 0;
}

void SteamLocalPlayer_c::OnLobbyDataUpdate(LobbyDataUpdate_t* update) {
    if (!update || !IsLobbyValid() || update->m_ulSteamIDLobby != m_lobby) return;
    // The whole list is replaced with the lobby's current data.
    ReadAttributes(m_lobby, &m_sessionAttributes);
}

void SteamLocalPlayer_c::OnLobbyChatUpdate(LobbyChatUpdate_t* update) {
    if (!update || !IsLobbyValid() || update->m_ulSteamIDLobby != m_lobby) return;
    // Any member change in this lobby rebuilds the member list.
    RefreshSessionMembers();
}

void SteamLocalPlayer_c::OnLobbyChatMessage(LobbyChatMsg_t* message) {
    if (!message || !IsLobbyValid() || message->m_ulSteamIDLobby != m_lobby) return;
    ISteamMatchmaking* mm = SteamMatchmaking();
    if (!mm) return;
    u8 entry[kChatBufferSize];
    CSteamID sender;
    EChatEntryType type = k_EChatEntryTypeInvalid;
    const int got = mm->GetLobbyChatEntry(CSteamID(m_lobby), static_cast<int>(message->m_iChatID), &sender, entry,
                                          sizeof(entry), &type);
    // Only kick messages are handled here; other chat is ignored.
    if (got < 1 || entry[0] != kKickMessage) return;
    // The id's digits: at most what byte 1 says and what arrived.
    const int n = got >= 2 ? (entry[1] < got - 2 ? entry[1] : got - 2) : 0;
    // The buffer is zero-filled and n is at most 255, so the digits always end in a terminator.
    // Example: 7 bytes with a count of 5 give n 5, and a count of 200 with 7 bytes also gives n 5.
    char digits[256] = {};
    std::memcpy(digits, entry + 2, static_cast<size_t>(n));
    char* end = nullptr;
    errno = 0;
    const u64 kicked = std::strtoull(digits, &end, 10);
    // The kick is rejected when the id is empty, out of u64 range, followed by other characters,
    // or names a different player.
    if (n == 0 || errno != 0 || *end != '\0' || kicked != SignedInStoreId()) return;
    // Only a kick sent by the lobby owner is obeyed.
    if (sender != mm->GetLobbyOwner(CSteamID(m_lobby))) return;
    if (RunLeaveSteps()) Post(kNetResultRemovedFromSession, m_userId, 0);
}

void SteamLocalPlayer_c::OnJoinRequested(GameLobbyJoinRequested_t* request) {
    // A join request from the overlay is handled as an invitation.
    if (request) NotifyInvited(request->m_steamIDLobby.ConvertToUint64());
}

}  // namespace orm
