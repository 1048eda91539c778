// The store client library's interface, as the game calls it: the flat start-up
// and dispatch calls, callback and call-result objects, and the interfaces the
// accessors hand out. The implementation behind it is the local stand-in of this
// folder (see the README's "Store stand-in"): a shared folder of small records
// and UDP sockets on this machine; nothing here reaches the internet.
//
// Everything but the networking interface is called on the main thread; the
// networking interface may be called from any thread (the stand-in locks it).
#pragma once
#include <cstddef>
#include <cstdint>

using uint8 = std::uint8_t;
using uint16 = std::uint16_t;
using uint32 = std::uint32_t;
using uint64 = std::uint64_t;
using int32 = std::int32_t;
using AppId_t = uint32;
using SteamAPICall_t = uint64;
constexpr SteamAPICall_t k_uAPICallInvalid = 0;

// A 64-bit store id: account number (bits 0-31), instance (32-51), account type
// (52-55), universe (56-63).
class CSteamID {
public:
    constexpr CSteamID() = default;
    constexpr explicit CSteamID(uint64 id) : m_id(id) {}
    constexpr uint64 ConvertToUint64() const { return m_id; }
    constexpr uint32 GetAccountID() const { return static_cast<uint32>(m_id); }
    constexpr uint32 GetUnAccountInstance() const { return static_cast<uint32>(m_id >> 32) & 0xFFFFFu; }
    constexpr uint32 GetEAccountType() const { return static_cast<uint32>(m_id >> 52) & 0xFu; }
    constexpr uint32 GetEUniverse() const { return static_cast<uint32>(m_id >> 56); }
    // The store-id rule: account type 1-10 and universe 1-4; an individual (1)
    // with instance at most 4 and a clan (7) with instance 0 need a non-zero
    // account, as does a game server (3).
    constexpr bool IsValid() const {
        const uint32 type = GetEAccountType(), universe = GetEUniverse();
        if (type < 1 || type > 10 || universe < 1 || universe > 4) return false;
        if (type == 1) return GetUnAccountInstance() <= 4 && GetAccountID() != 0;
        if (type == 7) return GetUnAccountInstance() == 0 && GetAccountID() != 0;
        if (type == 3) return GetAccountID() != 0;
        return true;
    }
    constexpr bool operator==(const CSteamID& other) const { return m_id == other.m_id; }
    constexpr bool operator!=(const CSteamID& other) const { return m_id != other.m_id; }

private:
    uint64 m_id = 0;
};

// Individual accounts of the public universe, instance 1: the ids the stand-in
// gives its users (account number n from 1 on).
constexpr uint64 k_ulStoreUserIdBase = 0x0110000100000000ull;

// Base of every callback and call-result object. The store fills the flags and
// the structure id when the object is registered.
class CCallbackBase {
public:
    enum { k_ECallbackFlagsRegistered = 0x01, k_ECallbackFlagsGameServer = 0x02 };

    CCallbackBase() = default;
    CCallbackBase(const CCallbackBase&) = delete;
    CCallbackBase& operator=(const CCallbackBase&) = delete;

    // A posted structure (callbacks).
    virtual void Run(void* param) = 0;
    // A call's result (call results), with the I/O-failure flag and the handle.
    virtual void Run(void* param, bool ioFailure, SteamAPICall_t call) = 0;
    virtual int GetCallbackSizeBytes() = 0;

    int GetICallback() const { return m_iCallback; }
    bool IsRegistered() const { return (m_nCallbackFlags & k_ECallbackFlagsRegistered) != 0; }

    uint8 m_nCallbackFlags = 0;
    int m_iCallback = 0;

protected:
    ~CCallbackBase() = default;
};

// Flat calls.
bool SteamAPI_IsSteamRunning();
bool SteamAPI_Init();
void SteamAPI_Shutdown();
void SteamAPI_RunCallbacks();
void SteamAPI_RegisterCallback(CCallbackBase* callback, int callbackId);
void SteamAPI_UnregisterCallback(CCallbackBase* callback);
void SteamAPI_RegisterCallResult(CCallbackBase* callback, SteamAPICall_t call);
void SteamAPI_UnregisterCallResult(CCallbackBase* callback, SteamAPICall_t call);
bool SteamGameServer_Init(uint32 ip, uint16 steamPort, uint16 gamePort, uint16 queryPort, int serverMode,
                          const char* version);
void SteamGameServer_Shutdown();
void SteamGameServer_RunCallbacks();

// A member function of T receiving every posted P (P::k_iCallback), registered
// from construction to destruction.
template <class T, class P, bool GameServer = false>
class CCallback final : public CCallbackBase {
public:
    using func_t = void (T::*)(P*);
    CCallback(T* object, func_t func) : m_object(object), m_func(func) {
        if (GameServer) m_nCallbackFlags |= k_ECallbackFlagsGameServer;
        SteamAPI_RegisterCallback(this, P::k_iCallback);
    }
    ~CCallback() {
        if (IsRegistered()) SteamAPI_UnregisterCallback(this);
    }
    void Run(void* param) override { (m_object->*m_func)(static_cast<P*>(param)); }
    void Run(void* param, bool, SteamAPICall_t) override { Run(param); }
    int GetCallbackSizeBytes() override { return static_cast<int>(sizeof(P)); }

private:
    T* m_object;
    func_t m_func;
};

// A callback like CCallback that is registered and unregistered by hand
// (Register again first unregisters); unregistered at destruction.
template <class T, class P>
class CCallbackManual final : public CCallbackBase {
public:
    using func_t = void (T::*)(P*);
    CCallbackManual() = default;
    ~CCallbackManual() { Unregister(); }
    void Register(T* object, func_t func) {
        Unregister();
        m_object = object;
        m_func = func;
        SteamAPI_RegisterCallback(this, P::k_iCallback);
    }
    void Unregister() {
        if (IsRegistered()) SteamAPI_UnregisterCallback(this);
    }
    void Run(void* param) override { (m_object->*m_func)(static_cast<P*>(param)); }
    void Run(void* param, bool, SteamAPICall_t) override { Run(param); }
    int GetCallbackSizeBytes() override { return static_cast<int>(sizeof(P)); }

private:
    T* m_object = nullptr;
    func_t m_func = nullptr;
};

// The result of one asynchronous call, delivered once to a member function of T.
template <class T, class P>
class CCallResult final : public CCallbackBase {
public:
    using func_t = void (T::*)(P*, bool ioFailure);
    CCallResult() { m_iCallback = P::k_iCallback; }
    ~CCallResult() { Cancel(); }

    void Set(SteamAPICall_t call, T* object, func_t func) {
        if (m_call) SteamAPI_UnregisterCallResult(this, m_call);
        m_call = call;
        m_object = object;
        m_func = func;
        if (call) SteamAPI_RegisterCallResult(this, call);
    }
    bool IsActive() const { return m_call != 0; }
    void Cancel() {
        if (m_call) {
            SteamAPI_UnregisterCallResult(this, m_call);
            m_call = 0;
        }
    }

    void Run(void* param) override {
        m_call = 0;
        (m_object->*m_func)(static_cast<P*>(param), false);
    }
    void Run(void* param, bool ioFailure, SteamAPICall_t call) override {
        if (call != m_call) return;
        m_call = 0;
        (m_object->*m_func)(static_cast<P*>(param), ioFailure);
    }
    int GetCallbackSizeBytes() override { return static_cast<int>(sizeof(P)); }

private:
    SteamAPICall_t m_call = 0;
    T* m_object = nullptr;
    func_t m_func = nullptr;
};

// Structure ids of the callbacks and call results the game uses.
enum : int {
    k_iSteamServersConnected = 101,
    k_iGameLobbyJoinRequested = 333,
    k_iValidateAuthTicketResponse = 143,
    k_iLobbyEnter = 504,
    k_iLobbyDataUpdate = 505,
    k_iLobbyChatUpdate = 506,
    k_iLobbyChatMsg = 507,
    k_iLobbyMatchList = 510,
    k_iLobbyCreated = 513,
    k_iUserStatsReceived = 1101,
    k_iUserStatsStored = 1102,
    k_iUserAchievementStored = 1103,
    k_iLeaderboardFindResult = 1104,
    k_iLeaderboardScoresDownloaded = 1105,
    k_iLeaderboardScoreUploaded = 1106,
    k_iLeaderboardUGCSet = 1111,
    k_iP2PSessionRequest = 1202,
    k_iP2PSessionConnectFail = 1203,
    k_iRemoteStorageFileShareResult = 1307,
    k_iRemoteStorageDownloadUGCResult = 1317,
};

struct SteamServersConnected_t {
    enum { k_iCallback = k_iSteamServersConnected };
};

// A peer asks to open a peer-to-peer session: accept it to read its packets.
struct P2PSessionRequest_t {
    enum { k_iCallback = k_iP2PSessionRequest };
    CSteamID m_steamIDRemote;
};

enum EP2PSessionError : uint8 {
    k_EP2PSessionErrorNone = 0,
    k_EP2PSessionErrorNotRunningApp = 1,
    k_EP2PSessionErrorNoRightsToApp = 2,
    k_EP2PSessionErrorDestinationNotLoggedIn = 3,
    k_EP2PSessionErrorTimeout = 4,
};

// Packets to the peer cannot be delivered.
struct P2PSessionConnectFail_t {
    enum { k_iCallback = k_iP2PSessionConnectFail };
    CSteamID m_steamIDRemote;
    uint8 m_eP2PSessionError;
};

struct P2PSessionState_t {
    uint8 m_bConnectionActive;
    uint8 m_bConnecting;
    uint8 m_eP2PSessionError;
    uint8 m_bUsingRelay;
    int32 m_nBytesQueuedForSend;
    int32 m_nPacketsQueuedForSend;
    uint32 m_nRemoteIP;
    uint16 m_nRemotePort;
};

enum EP2PSend : int {
    k_EP2PSendUnreliable = 0,
    k_EP2PSendUnreliableNoDelay = 1,
    k_EP2PSendReliable = 2,
    k_EP2PSendReliableWithBuffering = 3,
};

using HAuthTicket = uint32;
constexpr HAuthTicket k_HAuthTicketInvalid = 0;

class ISteamUser {
public:
    virtual bool BLoggedOn() = 0;
    virtual CSteamID GetSteamID() = 0;
    // A session ticket for a game server: random bytes filed for the user in
    // the stand-in (tickets/USERID.tickets). Its handle, with *length its
    // size; k_HAuthTicketInvalid (and length 0) when none could be made.
    virtual HAuthTicket GetAuthSessionTicket(void* ticket, int maxSize, uint32* length) = 0;
    // Withdraws a ticket (its record entry goes).
    virtual void CancelAuthTicket(HAuthTicket ticket) = 0;

protected:
    ~ISteamUser() = default;
};

// Friend-filter flags of GetFriendCount and GetFriendByIndex.
enum EFriendFlags : int {
    k_EFriendFlagNone = 0x00,
    k_EFriendFlagBlocked = 0x01,
    k_EFriendFlagFriendshipRequested = 0x02,
    k_EFriendFlagImmediate = 0x04,
    k_EFriendFlagClanMember = 0x08,
    k_EFriendFlagOnGameServer = 0x10,
    k_EFriendFlagRequestingFriendship = 0x80,
    k_EFriendFlagRequestingInfo = 0x100,
    k_EFriendFlagIgnored = 0x200,
    k_EFriendFlagIgnoredFriend = 0x400,
    k_EFriendFlagSuggested = 0x800,
    k_EFriendFlagAll = 0xFFFF,
};

// The game a friend plays: the 64-bit game id (application id in bits 0-23,
// type in 24-31: 0 an application, 1 a mod; mod id in 32-63), the server.
struct FriendGameInfo_t {
    uint64 m_gameID;
    uint32 m_unGameIP;
    uint16 m_usGamePort;
    uint16 m_usQueryPort;
    CSteamID m_steamIDLobby;
};

class ISteamFriends {
public:
    // The signed-in user's friends whose flags share a bit with the filter.
    virtual int GetFriendCount(int flags) = 0;
    // Friend index of that list; the nil id outside it.
    virtual CSteamID GetFriendByIndex(int index, int flags) = 0;
    // False, with *info untouched, when the friend plays nothing.
    virtual bool GetFriendGamePlayed(CSteamID user, FriendGameInfo_t* info) = 0;
    // The signed-in user's name.
    virtual const char* GetPersonaName() = 0;
    // Another user's name; "" while the user is not known.
    virtual const char* GetFriendPersonaName(CSteamID user) = 0;
    // The store's overlay dialog inviting friends to a lobby. The stand-in has
    // no overlay: it logs the request on standard error.
    virtual void ActivateGameOverlayInviteDialog(CSteamID lobby) = 0;

protected:
    ~ISteamFriends() = default;
};

class ISteamUtils {
public:
    virtual AppId_t GetAppID() = 0;
    // The two-letter country of the user's address ("" when unknown).
    virtual const char* GetIPCountry() = 0;
    // Seconds since 1970-01-01 UTC.
    virtual uint32 GetServerRealTime() = 0;

protected:
    ~ISteamUtils() = default;
};

class ISteamApps {
public:
    // The beta branch the application runs from; false with an empty name when
    // it runs from the default branch (always, in the stand-in).
    virtual bool GetCurrentBetaName(char* name, int size) = 0;
    // The language the game runs in ("" when none is set).
    virtual const char* GetCurrentGameLanguage() = 0;

protected:
    ~ISteamApps() = default;
};

class ISteamAppList {
public:
    // The build id of an installed application (0 in the stand-in).
    virtual int GetAppBuildId(AppId_t app) = 0;

protected:
    ~ISteamAppList() = default;
};

class ISteamNetworking {
public:
    // One packet to a user on a channel. Every send type travels as one datagram
    // without retransmission (types 2 and 3 as 0 and 1). False when the packet
    // is too large or the user cannot be reached.
    virtual bool SendP2PPacket(CSteamID remote, const void* data, uint32 size, EP2PSend sendType,
                               int channel = 0) = 0;
    virtual bool IsP2PPacketAvailable(uint32* size, int channel = 0) = 0;
    // The next packet of the channel; a buffer too small gets its first bytes,
    // *size the whole packet's size.
    virtual bool ReadP2PPacket(void* dest, uint32 destSize, uint32* size, CSteamID* remote, int channel = 0) = 0;
    virtual bool AcceptP2PSessionWithUser(CSteamID remote) = 0;
    virtual bool CloseP2PSessionWithUser(CSteamID remote) = 0;
    virtual bool GetP2PSessionState(CSteamID remote, P2PSessionState_t* state) = 0;

protected:
    ~ISteamNetworking() = default;
};

// Lobbies.
enum ELobbyType : int {
    k_ELobbyTypePrivate = 0,
    k_ELobbyTypeFriendsOnly = 1,
    k_ELobbyTypePublic = 2,
    k_ELobbyTypeInvisible = 3,
};

// How a search filter compares: "lobby value OPERATOR filter value".
enum ELobbyComparison : int {
    k_ELobbyComparisonEqualToOrLessThan = -2,
    k_ELobbyComparisonLessThan = -1,
    k_ELobbyComparisonEqual = 0,
    k_ELobbyComparisonGreaterThan = 1,
    k_ELobbyComparisonEqualToOrGreaterThan = 2,
    k_ELobbyComparisonNotEqual = 3,
};

enum EResult : int {
    k_EResultOK = 1,
    k_EResultFail = 2,
    k_EResultNoConnection = 3,
    k_EResultInvalidParam = 8,
    k_EResultFileNotFound = 9,
    k_EResultAccessDenied = 15,
    k_EResultLimitExceeded = 25,
};

enum EChatRoomEnterResponse : uint32 {
    k_EChatRoomEnterResponseSuccess = 1,
    k_EChatRoomEnterResponseDoesntExist = 2,
    k_EChatRoomEnterResponseNotAllowed = 3,
    k_EChatRoomEnterResponseFull = 4,
    k_EChatRoomEnterResponseError = 5,
};

enum EChatMemberStateChange : uint32 {
    k_EChatMemberStateChangeEntered = 0x01,
    k_EChatMemberStateChangeLeft = 0x02,
    k_EChatMemberStateChangeDisconnected = 0x04,
    k_EChatMemberStateChangeKicked = 0x08,
};

enum EChatEntryType : int {
    k_EChatEntryTypeInvalid = 0,
    k_EChatEntryTypeChatMsg = 1,
};

constexpr int k_nMaxLobbyKeyLength = 255;
constexpr int k_cubChatMetadataMax = 8192;  // longest lobby data value
constexpr int k_cubLobbyChatMessageMax = 4096;

// CreateLobby's result (16 bytes).
struct LobbyCreated_t {
    enum { k_iCallback = k_iLobbyCreated };
    EResult m_eResult;
    uint64 m_ulSteamIDLobby;
};

// RequestLobbyList's result: the lobbies are then read with GetLobbyByIndex.
struct LobbyMatchList_t {
    enum { k_iCallback = k_iLobbyMatchList };
    uint32 m_nLobbiesMatching;
};

// JoinLobby's result (24 bytes).
struct LobbyEnter_t {
    enum { k_iCallback = k_iLobbyEnter };
    uint64 m_ulSteamIDLobby;
    uint32 m_rgfChatPermissions;
    bool m_bLocked;
    uint32 m_EChatRoomEnterResponse;
};

// Lobby data changed (member = the lobby) or a member's data changed.
struct LobbyDataUpdate_t {
    enum { k_iCallback = k_iLobbyDataUpdate };
    uint64 m_ulSteamIDLobby;
    uint64 m_ulSteamIDMember;
    uint8 m_bSuccess;
};

// A member entered or left.
struct LobbyChatUpdate_t {
    enum { k_iCallback = k_iLobbyChatUpdate };
    uint64 m_ulSteamIDLobby;
    uint64 m_ulSteamIDUserChanged;
    uint64 m_ulSteamIDMakingChange;
    uint32 m_rgfChatMemberStateChange;
};

// A chat message arrived; read it with GetLobbyChatEntry.
struct LobbyChatMsg_t {
    enum { k_iCallback = k_iLobbyChatMsg };
    uint64 m_ulSteamIDLobby;
    uint64 m_ulSteamIDUser;
    uint8 m_eChatEntryType;
    uint32 m_iChatID;
};

// The user accepted an invitation to a lobby.
struct GameLobbyJoinRequested_t {
    enum { k_iCallback = k_iGameLobbyJoinRequested };
    CSteamID m_steamIDLobby;
    CSteamID m_steamIDFriend;
};

// The stand-in's lobbies are records of the shared folder (see
// lib/store/store_matchmaking.h).
class ISteamMatchmaking {
public:
    virtual SteamAPICall_t CreateLobby(ELobbyType type, int maxMembers) = 0;
    virtual SteamAPICall_t JoinLobby(CSteamID lobby) = 0;
    virtual void LeaveLobby(CSteamID lobby) = 0;
    // Filters and the count limit apply to the next RequestLobbyList.
    virtual void AddRequestLobbyListStringFilter(const char* key, const char* value, ELobbyComparison compare) = 0;
    virtual void AddRequestLobbyListNumericalFilter(const char* key, int value, ELobbyComparison compare) = 0;
    virtual void AddRequestLobbyListResultCountFilter(int maxResults) = 0;
    virtual SteamAPICall_t RequestLobbyList() = 0;
    virtual CSteamID GetLobbyByIndex(int index) = 0;
    virtual int GetNumLobbyMembers(CSteamID lobby) = 0;
    virtual CSteamID GetLobbyMemberByIndex(CSteamID lobby, int index) = 0;
    virtual CSteamID GetLobbyOwner(CSteamID lobby) = 0;
    // Only the owner writes lobby data.
    virtual bool SetLobbyData(CSteamID lobby, const char* key, const char* value) = 0;
    // "" when absent; the text stays valid until the next call.
    virtual const char* GetLobbyData(CSteamID lobby, const char* key) = 0;
    virtual int GetLobbyDataCount(CSteamID lobby) = 0;
    virtual bool GetLobbyDataByIndex(CSteamID lobby, int index, char* key, int keySize, char* value,
                                     int valueSize) = 0;
    virtual void SetLobbyMemberData(CSteamID lobby, const char* key, const char* value) = 0;
    virtual const char* GetLobbyMemberData(CSteamID lobby, CSteamID member, const char* key) = 0;
    virtual bool SetLobbyType(CSteamID lobby, ELobbyType type) = 0;
    virtual bool SendLobbyChatMsg(CSteamID lobby, const void* body, int size) = 0;
    // The bytes of a chat message (at most size of them); 0 when unknown.
    virtual int GetLobbyChatEntry(CSteamID lobby, int chatId, CSteamID* user, void* data, int size,
                                  EChatEntryType* type) = 0;

protected:
    ~ISteamMatchmaking() = default;
};

// Leaderboards and statistics. The stand-in keeps them as records of the
// shared folder (see lib/store/store_user_stats.h).
using SteamLeaderboard_t = uint64;
constexpr int k_cchLeaderboardNameMax = 128;
using SteamLeaderboardEntries_t = uint64;
using UGCHandle_t = uint64;
constexpr UGCHandle_t k_UGCHandleInvalid = 0xFFFFFFFFFFFFFFFFull;

enum ELeaderboardSortMethod : int {
    k_ELeaderboardSortMethodNone = 0,
    k_ELeaderboardSortMethodAscending = 1,
    k_ELeaderboardSortMethodDescending = 2,
};

enum ELeaderboardDisplayType : int {
    k_ELeaderboardDisplayTypeNone = 0,
    k_ELeaderboardDisplayTypeNumeric = 1,
    k_ELeaderboardDisplayTypeTimeSeconds = 2,
    k_ELeaderboardDisplayTypeTimeMilliSeconds = 3,
};

enum ELeaderboardDataRequest : int {
    k_ELeaderboardDataRequestGlobal = 0,
    k_ELeaderboardDataRequestGlobalAroundUser = 1,
    k_ELeaderboardDataRequestFriends = 2,
    k_ELeaderboardDataRequestUsers = 3,
};

enum ELeaderboardUploadScoreMethod : int {
    k_ELeaderboardUploadScoreMethodNone = 0,
    k_ELeaderboardUploadScoreMethodKeepBest = 1,
    k_ELeaderboardUploadScoreMethodForceUpdate = 2,
};

// The most detail values an entry keeps.
constexpr int k_cLeaderboardDetailsMax = 64;

struct LeaderboardEntry_t {
    CSteamID m_steamIDUser;
    int32 m_nGlobalRank;  // from 1
    int32 m_nScore;
    int32 m_cDetails;
    UGCHandle_t m_hUGC;  // k_UGCHandleInvalid when none is attached
};

struct LeaderboardFindResult_t {
    enum { k_iCallback = k_iLeaderboardFindResult };
    SteamLeaderboard_t m_hSteamLeaderboard;
    uint8 m_bLeaderboardFound;
};

struct LeaderboardScoresDownloaded_t {
    enum { k_iCallback = k_iLeaderboardScoresDownloaded };
    SteamLeaderboard_t m_hSteamLeaderboard;
    SteamLeaderboardEntries_t m_hSteamLeaderboardEntries;
    int m_cEntryCount;
};

struct LeaderboardScoreUploaded_t {
    enum { k_iCallback = k_iLeaderboardScoreUploaded };
    uint8 m_bSuccess;
    SteamLeaderboard_t m_hSteamLeaderboard;
    int32 m_nScore;
    uint8 m_bScoreChanged;
    int m_nGlobalRankNew;
    int m_nGlobalRankPrevious;
};

struct LeaderboardUGCSet_t {
    enum { k_iCallback = k_iLeaderboardUGCSet };
    EResult m_eResult;
    SteamLeaderboard_t m_hSteamLeaderboard;
};

// A user's statistics arrived (RequestUserStats); m_nGameID is the application.
struct UserStatsReceived_t {
    enum { k_iCallback = k_iUserStatsReceived };
    uint64 m_nGameID;
    EResult m_eResult;
    CSteamID m_steamIDUser;
};

// StoreStats finished (a posted callback, not a call result).
struct UserStatsStored_t {
    enum { k_iCallback = k_iUserStatsStored };
    uint64 m_nGameID;
    EResult m_eResult;
};

constexpr int k_cchStatNameMax = 128;

// An achievement was stored as unlocked (m_nMaxProgress 0), or its progress
// was shown (IndicateAchievementProgress).
struct UserAchievementStored_t {
    enum { k_iCallback = k_iUserAchievementStored };
    uint64 m_nGameID;
    bool m_bGroupAchievement;
    char m_rgchAchievementName[k_cchStatNameMax];
    uint32 m_nCurProgress;
    uint32 m_nMaxProgress;
};

class ISteamUserStats {
public:
    // The signed-in user's statistics of this application: GetStat and SetStat
    // work on this process's copy, StoreStats writes it and posts
    // UserStatsStored_t. A name is 1-128 characters of letters, digits and '_'.
    virtual bool GetStat(const char* name, int32* value) = 0;
    virtual bool SetStat(const char* name, int32 value) = 0;
    virtual bool StoreStats() = 0;
    virtual SteamAPICall_t RequestUserStats(CSteamID user) = 0;
    // A statistic of a user whose statistics were requested (0 when the user
    // never stored it).
    virtual bool GetUserStat(CSteamID user, const char* name, int32* value) = 0;
    // Reads the signed-in user's statistics and achievements afresh and posts
    // UserStatsReceived_t.
    virtual bool RequestCurrentStats() = 0;
    // Achievements: only those of the application's definitions record exist.
    // Set and Clear change this process's copy, StoreStats writes it and posts
    // UserAchievementStored_t for each one unlocked since the last store.
    virtual bool GetAchievement(const char* name, bool* achieved) = 0;
    virtual bool SetAchievement(const char* name) = 0;
    virtual bool ClearAchievement(const char* name) = 0;
    // "name", "desc" or "hidden" of an achievement; "" when it has none.
    virtual const char* GetAchievementDisplayAttribute(const char* name, const char* key) = 0;
    // Posts UserAchievementStored_t with the progress; false for an unknown or
    // unlocked achievement or a progress outside 0..max (max above 0).
    virtual bool IndicateAchievementProgress(const char* name, uint32 current, uint32 max) = 0;

    virtual SteamAPICall_t FindOrCreateLeaderboard(const char* name, ELeaderboardSortMethod sort,
                                                   ELeaderboardDisplayType display) = 0;
    virtual SteamAPICall_t FindLeaderboard(const char* name) = 0;
    virtual SteamAPICall_t UploadLeaderboardScore(SteamLeaderboard_t board, ELeaderboardUploadScoreMethod method,
                                                  int32 score, const int32* details, int detailCount) = 0;
    virtual SteamAPICall_t AttachLeaderboardUGC(SteamLeaderboard_t board, UGCHandle_t ugc) = 0;
    // Ranks start..end (global, from 1), the user's rank + start .. + end
    // (around the user), or the user and the user's immediate friends (the
    // range not used), each with its global rank.
    virtual SteamAPICall_t DownloadLeaderboardEntries(SteamLeaderboard_t board, ELeaderboardDataRequest request,
                                                      int start, int end) = 0;
    virtual SteamAPICall_t DownloadLeaderboardEntriesForUsers(SteamLeaderboard_t board, CSteamID* users,
                                                              int count) = 0;
    // One downloaded entry; at most maxDetails detail values are copied.
    virtual bool GetDownloadedLeaderboardEntry(SteamLeaderboardEntries_t entries, int index,
                                               LeaderboardEntry_t* entry, int32* details, int maxDetails) = 0;
    // Entries of a leaderboard (0 for one not known).
    virtual int GetLeaderboardEntryCount(SteamLeaderboard_t board) = 0;

protected:
    ~ISteamUserStats() = default;
};

// Remote storage: the user's files of this application, and files shared as
// user-generated content (see lib/store/store_remote_storage.h).
enum EUGCReadAction : int {
    k_EUGCRead_ContinueReadingUntilFinished = 0,
    k_EUGCRead_ContinueReading = 1,
    k_EUGCRead_Close = 2,
};

struct RemoteStorageFileShareResult_t {
    enum { k_iCallback = k_iRemoteStorageFileShareResult };
    EResult m_eResult;
    UGCHandle_t m_hFile;
    char m_rgchFilename[260];
};

struct RemoteStorageDownloadUGCResult_t {
    enum { k_iCallback = k_iRemoteStorageDownloadUGCResult };
    EResult m_eResult;
    UGCHandle_t m_hFile;
    AppId_t m_nAppID;
    int32 m_nSizeInBytes;
    char m_pchFileName[260];
    uint64 m_ulSteamIDOwner;
};

class ISteamRemoteStorage {
public:
    // A file name is 1-259 bytes without '/', '\\' or "..".
    virtual bool FileWrite(const char* name, const void* data, int32 size) = 0;
    // Bytes read (at most size), 0 when the file is missing.
    virtual int32 FileRead(const char* name, void* data, int32 size) = 0;
    virtual bool FileExists(const char* name) = 0;
    virtual bool FileDelete(const char* name) = 0;
    virtual int32 GetFileSize(const char* name) = 0;
    virtual SteamAPICall_t FileShare(const char* name) = 0;
    virtual int32 GetFileCount() = 0;
    // The file at an index of the sorted list ("" and size 0 outside it).
    virtual const char* GetFileNameAndSize(int index, int32* size) = 0;
    virtual SteamAPICall_t UGCDownload(UGCHandle_t content, uint32 priority) = 0;
    // Bytes of a downloaded file from offset on; 0 for one not downloaded.
    virtual int32 UGCRead(UGCHandle_t content, void* data, int32 size, uint32 offset, EUGCReadAction action) = 0;

protected:
    ~ISteamRemoteStorage() = default;
};

// Game servers. The stand-in's game server (lib/store/store_game_server.h)
// files a record per server in the shared folder, which is also what the LAN
// server list reads.
enum EServerMode : int {
    eServerModeInvalid = 0,
    eServerModeNoAuthentication = 1,
    eServerModeAuthentication = 2,
    eServerModeAuthenticationAndSecure = 3,
};

enum EBeginAuthSessionResult : int {
    k_EBeginAuthSessionResultOK = 0,
    k_EBeginAuthSessionResultInvalidTicket = 1,
    k_EBeginAuthSessionResultDuplicateRequest = 2,
    k_EBeginAuthSessionResultInvalidVersion = 3,
    k_EBeginAuthSessionResultGameMismatch = 4,
    k_EBeginAuthSessionResultExpiredTicket = 5,
};

enum EAuthSessionResponse : int {
    k_EAuthSessionResponseOK = 0,
    k_EAuthSessionResponseUserNotConnectedToSteam = 1,
    k_EAuthSessionResponseNoLicenseOrExpired = 2,
    k_EAuthSessionResponseVACBanned = 3,
    k_EAuthSessionResponseLoggedInElseWhere = 4,
    k_EAuthSessionResponseVACCheckTimedOut = 5,
    k_EAuthSessionResponseAuthTicketCanceled = 6,
    k_EAuthSessionResponseAuthTicketInvalidAlreadyUsed = 7,
    k_EAuthSessionResponseAuthTicketInvalid = 8,
};

// The outcome of a session BeginAuthSession started (a game-server callback);
// later also its end when the user cancels the ticket.
struct ValidateAuthTicketResponse_t {
    enum { k_iCallback = k_iValidateAuthTicketResponse };
    CSteamID m_SteamID;
    EAuthSessionResponse m_eAuthSessionResponse;
    CSteamID m_OwnerSteamID;
};

class ISteamGameServer {
public:
    virtual void SetProduct(const char* product) = 0;
    virtual void SetGameDescription(const char* description) = 0;
    virtual void SetModDir(const char* modDir) = 0;
    virtual void LogOnAnonymous() = 0;
    virtual void LogOff() = 0;
    virtual bool BLoggedOn() = 0;
    virtual bool BSecure() = 0;
    virtual CSteamID GetSteamID() = 0;
    virtual void EnableHeartbeats(bool active) = 0;
    virtual void SetMaxPlayerCount(int players) = 0;
    virtual void SetBotPlayerCount(int bots) = 0;
    virtual void SetServerName(const char* name) = 0;
    virtual void SetMapName(const char* map) = 0;
    virtual void SetPasswordProtected(bool protectedByPassword) = 0;
    virtual bool BUpdateUserData(CSteamID user, const char* playerName, uint32 score) = 0;
    // Starts checking a user's session ticket; the outcome follows as a
    // ValidateAuthTicketResponse_t.
    virtual EBeginAuthSessionResult BeginAuthSession(const void* ticket, int size, CSteamID user) = 0;
    virtual void EndAuthSession(CSteamID user) = 0;
    virtual void CancelAuthTicket(HAuthTicket ticket) = 0;

protected:
    ~ISteamGameServer() = default;
};

// An IPv4 address with a connection and a query port (host byte order).
class servernetadr_t {
public:
    void Init(uint32 ip, uint16 queryPort, uint16 connectionPort) {
        m_unIP = ip;
        m_usQueryPort = queryPort;
        m_usConnectionPort = connectionPort;
    }
    uint16 GetQueryPort() const { return m_usQueryPort; }
    uint16 GetConnectionPort() const { return m_usConnectionPort; }
    uint32 GetIP() const { return m_unIP; }

private:
    uint16 m_usConnectionPort = 0;
    uint16 m_usQueryPort = 0;
    uint32 m_unIP = 0;
};

// One server of a server list.
class gameserveritem_t {
public:
    servernetadr_t m_NetAdr;
    int m_nPing = 0;
    bool m_bHadSuccessfulResponse = false;
    bool m_bDoNotRefresh = false;
    char m_szGameDir[32] = {};
    char m_szMap[32] = {};
    char m_szGameDescription[64] = {};
    uint32 m_nAppID = 0;
    int m_nPlayers = 0;
    int m_nMaxPlayers = 0;
    int m_nBotPlayers = 0;
    bool m_bPassword = false;
    bool m_bSecure = false;
    uint32 m_ulTimeLastPlayed = 0;
    int m_nServerVersion = 0;
    char m_szServerName[64] = {};
    char m_szGameTags[128] = {};
    CSteamID m_steamID;
};

using HServerListRequest = void*;

enum EMatchMakingServerResponse : int {
    eServerResponded = 0,
    eServerFailedToRespond = 1,
    eNoServersListedOnMasterServer = 2,
};

// What a server-list request reports, inside SteamAPI_RunCallbacks.
class ISteamMatchmakingServerListResponse {
public:
    virtual void ServerResponded(HServerListRequest request, int server) = 0;
    virtual void ServerFailedToRespond(HServerListRequest request, int server) = 0;
    virtual void RefreshComplete(HServerListRequest request, EMatchMakingServerResponse response) = 0;

protected:
    ~ISteamMatchmakingServerListResponse() = default;
};

class ISteamMatchmakingServers {
public:
    // Lists the servers of the local network to the listener (servers of
    // every application: the listener picks). The request lives until
    // ReleaseRequest; released, it reports nothing more.
    virtual HServerListRequest RequestLANServerList(AppId_t app, ISteamMatchmakingServerListResponse* listener) = 0;
    // A server the request reported (null outside its list or once released).
    virtual gameserveritem_t* GetServerDetails(HServerListRequest request, int server) = 0;
    virtual void ReleaseRequest(HServerListRequest request) = 0;
    virtual bool IsRefreshing(HServerListRequest request) = 0;
    virtual int GetServerCount(HServerListRequest request) = 0;

protected:
    ~ISteamMatchmakingServers() = default;
};

// Null while the client is not initialised.
ISteamUser* SteamUser();
ISteamFriends* SteamFriends();
ISteamUtils* SteamUtils();
ISteamApps* SteamApps();
ISteamAppList* SteamAppList();
ISteamNetworking* SteamNetworking();
ISteamMatchmaking* SteamMatchmaking();
ISteamUserStats* SteamUserStats();
ISteamRemoteStorage* SteamRemoteStorage();
ISteamMatchmakingServers* SteamMatchmakingServers();
// Null while no game server runs in this process.
ISteamGameServer* SteamGameServer();
ISteamNetworking* SteamGameServerNetworking();
