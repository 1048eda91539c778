/*
 * Script bindings for the store's friends, user and utils interfaces, registered as functions of
 * the KSteam table together with their constants and documentation rows. Each binding reads its
 * arguments through gmBindArgs first, so a wrongly typed argument fails the call even when the
 * store is not running. It then asks for the interface and, when that is null, pushes nothing,
 * which the script receives as null. The three Register functions each add their own entries to
 * KSteam, and RegisterUserLibrary also registers the GameClient type.
 */
#include "lib/varrow_steam/user/gm_User.h"

#include "lib/store/steam_api.h"
#include "lib/varrow_steam/script_args.h"
#include "lib/varrow_steam/user/gm_GameClient.h"
#include "script/gmMachine.h"
#include "script/gmTableObject.h"

namespace varrow_steam {
namespace {

// Takes no arguments. The name is pushed as a new script string; without the friends interface
// nothing is pushed.
int GetLocalPersonaName(gmThread* thread) {
    if (ISteamFriends* friends = SteamFriends()) thread->PushNewString(friends->GetPersonaName());
    return GM_OK;
}

int GetFriendCount(gmThread* thread) {
    gmBindArgs args(thread, GM_BIND_SITE("GetFriendCount( flags )"));
    i32 flags = 0;
    // The flags go to the store unchanged; this code filters no bits.
    if (!args.Int(0, "flags", flags)) return GM_EXCEPTION;
    if (ISteamFriends* friends = SteamFriends()) thread->PushInt(friends->GetFriendCount(flags));
    return GM_OK;
}

int GetFriendByIndex(gmThread* thread) {
    gmBindArgs args(thread, GM_BIND_SITE("GetFriendByIndex( index, flags )"));
    i32 index = 0, flags = 0;
    // The index is not checked against GetFriendCount; whatever id the store returns for it is
    // pushed.
    if (!args.Int(0, "index", index) || !args.Int(1, "flags", flags)) return GM_EXCEPTION;
    if (ISteamFriends* friends = SteamFriends())
        PushUserId(thread, friends->GetFriendByIndex(index, flags).ConvertToUint64());
    return GM_OK;
}

int GetFriendPersonaName(gmThread* thread) {
    gmBindArgs args(thread, GM_BIND_SITE("GetFriendPersonaName( id )"));
    u64 id = 0;
    if (!ArgUserId(args, 0, "id", id)) return GM_EXCEPTION;
    if (ISteamFriends* friends = SteamFriends()) thread->PushNewString(friends->GetFriendPersonaName(CSteamID(id)));
    return GM_OK;
}

// Fills the table only when the friend plays something.
int GetFriendGamePlayed(gmThread* thread) {
    gmBindArgs args(thread, GM_BIND_SITE("GetFriendGamePlayed( id, table )"));
    u64 id = 0;
    if (!ArgUserId(args, 0, "id", id)) return GM_EXCEPTION;
    // The table is checked before the store, so a non-table fails the call even without the store.
    // When the store is absent the call then returns nothing, not 0.
    const gmVariable t = args.Arg(1);
    if (!t.IsTable()) return args.Error("expecting param 1 (table) as table");
    ISteamFriends* friends = SteamFriends();
    if (!friends) return GM_OK;
    FriendGameInfo_t info{};
    // info starts zeroed, and its fields are read only when the store reports a game.
    const bool playing = friends->GetFriendGamePlayed(CSteamID(id), &info);
    if (playing) {
        gmMachine* m = thread->GetMachine();
        gmTableObject* table = t.GetTableObjectSafe();
        // The 64-bit game id is split three ways: the low 24 bits are the app id, bits 24 to 31
        // are a type, and the high 32 bits are the mod id. Example: 0x0000000501000123 gives
        // app_id 291, type 1 (so is_mod 1 and is_steam_app 0) and mod_id 5.
        const u32 type = static_cast<u32>(info.m_gameID >> 24) & 0xFF;
        table->SetByName(m, "app_id", gmVariable::Int(static_cast<i32>(info.m_gameID & 0xFFFFFF)));
        // The high 32 bits are cast to i32, so a mod id above 0x7FFFFFFF reads as negative.
        table->SetByName(m, "mod_id", gmVariable::Int(static_cast<i32>(info.m_gameID >> 32)));
        table->SetByName(m, "is_steam_app", gmVariable::Int(type == 0 ? 1 : 0));
        table->SetByName(m, "is_mod", gmVariable::Int(type == 1 ? 1 : 0));
        table->SetByName(m, "game_ip", gmVariable::Int(static_cast<i32>(info.m_unGameIP)));
        table->SetByName(m, "game_port", gmVariable::Int(info.m_usGamePort));
        table->SetByName(m, "query_port", gmVariable::Int(info.m_usQueryPort));
        // The lobby id needs all 64 bits, so unlike the other fields it is stored as an int64.
        table->SetByName(m, "steam_id_lobby",
                         gmVariable::Int64(static_cast<i64>(info.m_steamIDLobby.ConvertToUint64())));
    }
    // 1 or 0 is pushed whenever the store is present. Nothing is cleared, so a table passed to an
    // earlier call keeps its old fields when the friend no longer plays.
    thread->PushInt(playing ? 1 : 0);
    return GM_OK;
}

int GetSteamID(gmThread* thread) {
    // Without the user interface nothing is pushed.
    if (ISteamUser* user = SteamUser()) PushUserId(thread, user->GetSteamID().ConvertToUint64());
    return GM_OK;
}

int IsLoggedOn(gmThread* thread) {
    ISteamUser* user = SteamUser();
    // Always pushes an int: 0 without the user interface or when it reports no connection.
    thread->PushInt(user && user->BLoggedOn() ? 1 : 0);
    return GM_OK;
}

int IsGameServerAccount(gmThread* thread) {
    gmBindArgs args(thread, GM_BIND_SITE("IsGameServerAccount( id )"));
    u64 id = 0;
    if (!ArgUserId(args, 0, "id", id)) return GM_EXCEPTION;
    // Needs no store. The account type is the four bits starting at bit 52 of the id, and types 3
    // and 4 count. Example: 0x0130000000000001 shifted right by 52 is 0x013, whose low four bits
    // are 3, so the answer is 1; an id of 0 gives type 0 and the answer 0.
    const u32 type = static_cast<u32>(id >> 52) & 0xF;
    thread->PushInt(type == 3 || type == 4 ? 1 : 0);
    return GM_OK;
}

// "<unknown>" without the interface; no text gives null.
void PushStoreText(gmThread* thread, bool available, const char* text) {
    // There are three cases. No interface pushes "<unknown>". A null or empty text pushes nothing,
    // so the script sees null. Any other text is pushed as a new string.
    if (!available)
        thread->PushNewString("<unknown>");
    else if (text && *text)
        thread->PushNewString(text);
}

int GetIPCountry(gmThread* thread) {
    ISteamUtils* utils = SteamUtils();
    // Whether the utils interface exists is the only thing that decides between "<unknown>" and
    // the store's answer.
    PushStoreText(thread, utils != nullptr, utils ? utils->GetIPCountry() : nullptr);
    return GM_OK;
}

int GetGameLanguage(gmThread* thread) {
    ISteamApps* apps = SteamApps();
    PushStoreText(thread, apps != nullptr, apps ? apps->GetCurrentGameLanguage() : nullptr);
    return GM_OK;
}

}  // namespace

void RegisterFriendsLibrary(gmMachine* machine) {
    // The array is static, so the entries outlive registration. The count is taken from the
    // array's size, so adding a row needs no other change.
    static const gmFunctionEntry kFunctions[] = {
        {"GetLocalPersonaName", &GetLocalPersonaName, nullptr},
        {"GetFriendCount", &GetFriendCount, nullptr},
        {"GetFriendByIndex", &GetFriendByIndex, nullptr},
        {"GetFriendPersonaName", &GetFriendPersonaName, nullptr},
        {"GetFriendGamePlayed", &GetFriendGamePlayed, nullptr},
    };
    machine->AddFunctionTable(kFunctions, int(sizeof(kFunctions) / sizeof(kFunctions[0])), "KSteam");
    // The values are the store's own k_EFriendFlag enumerators, so they follow its headers; the
    // globals doc rows below list these names.
    static const Constant kConstants[] = {
        {"g_STEAM_FRIEND_FLAG_NONE", k_EFriendFlagNone},
        {"g_STEAM_FRIEND_FLAG_BLOCKED", k_EFriendFlagBlocked},
        {"g_STEAM_FRIEND_FLAG_FRIENDSHIP_REQUESTED", k_EFriendFlagFriendshipRequested},
        {"g_STEAM_FRIEND_FLAG_IMMEDIATE", k_EFriendFlagImmediate},
        {"g_STEAM_FRIEND_FLAG_CLAN_MEMBER", k_EFriendFlagClanMember},
        {"g_STEAM_FRIEND_FLAG_ON_GAMESERVER", k_EFriendFlagOnGameServer},
        {"g_STEAM_FRIEND_FLAG_REQUESTING_FRIENDSHIP", k_EFriendFlagRequestingFriendship},
        {"g_STEAM_FRIEND_FLAG_REQUESTING_INFO", k_EFriendFlagRequestingInfo},
        {"g_STEAM_FRIEND_FLAG_IGNORED", k_EFriendFlagIgnored},
        {"g_STEAM_FRIEND_FLAG_IGNORED_FRIEND", k_EFriendFlagIgnoredFriend},
        {"g_STEAM_FRIEND_FLAG_SUGGESTED", k_EFriendFlagSuggested},
        {"g_STEAM_FRIEND_FLAG_ALL", k_EFriendFlagAll},
    };
    SetConstants(machine, kConstants);
}

void RegisterUserLibrary(gmMachine* machine) {
    static const gmFunctionEntry kFunctions[] = {
        {"GetSteamID", &GetSteamID, nullptr},
        {"IsLoggedOn", &IsLoggedOn, nullptr},
        {"IsGameServerAccount", &IsGameServerAccount, nullptr},
    };
    machine->AddFunctionTable(kFunctions, int(sizeof(kFunctions) / sizeof(kFunctions[0])), "KSteam");
    // Only this library registers the GameClient type, so scripts get the type only when the user
    // functions are registered.
    RegisterGameClientType(machine);
    // These are fixed numbers rather than store enumerators, and the doc rows below repeat them.
    // The value 0 is shared by the invalid ticket and both OK codes.
    static const Constant kConstants[] = {
        {"g_STEAM_AUTH_TICKET_INVALID", 0},
        {"g_STEAM_BEGIN_AUTH_RESULT_OK", 0},
        {"g_STEAM_BEGIN_AUTH_RESULT_INVALID_TICKET", 1},
        {"g_STEAM_BEGIN_AUTH_RESULT_DUPLICATE_REQUEST", 2},
        {"g_STEAM_BEGIN_AUTH_RESULT_INVALID_VERSION", 3},
        {"g_STEAM_BEGIN_AUTH_RESULT_GAME_MISMATCH", 4},
        {"g_STEAM_BEGIN_AUTH_RESULT_EXPIRED_TICKET", 5},
        {"g_STEAM_AUTH_RESPONSE_OK", 0},
        {"g_STEAM_AUTH_RESPONSE_USER_NOT_CONNECTED_TO_STEAM", 1},
        {"g_STEAM_AUTH_RESPONSE_VAC_BANNED", 3},
        {"g_STEAM_AUTH_RESPONSE_LOGGED_IN_ELSE_WHERE", 4},
        {"g_STEAM_AUTH_RESPONSE_VAC_CHECK_TIMED_OUT", 5},
        {"g_STEAM_AUTH_RESPONSE_AUTH_TICKET_CANCELED", 6},
        {"g_STEAM_AUTH_RESPONSE_AUTH_TICKET_INVALID_ALREADY_USED", 7},
        {"g_STEAM_AUTH_RESPONSE_AUTH_TICKET_INVALID", 8},
    };
    SetConstants(machine, kConstants);
}

void RegisterUtilsLibrary(gmMachine* machine) {
    static const gmFunctionEntry kFunctions[] = {
        {"GetIPCountry", &GetIPCountry, nullptr},
        {"GetGameLanguage", &GetGameLanguage, nullptr},
    };
    machine->AddFunctionTable(kFunctions, int(sizeof(kFunctions) / sizeof(kFunctions[0])), "KSteam");
}

}  // namespace varrow_steam

#include "script/gmDoc.h"

namespace varrow_steam {
namespace {

// One page describes the whole KSteam table, not only the functions added in this file.
GM_DOC_TABLE_PAGE("KSteam", "online",
                  "The store's services: the player and friends, the store's country and language, stats and "
                  "achievements, and packing helpers for network messages. Without the store the calls answer "
                  "nothing (null) or their stated stand-in.",
                  "online.md");
// Each row gives the name, parameters, result and description. The rows state what scripts may
// rely on, so a change to a binding's arguments or results above needs the matching row changed.
const gmDocRow kSteamUserDocs[] = {
    {"GetLocalPersonaName", "", "string -- nothing without the store", "The signed-in player's display name."},
    {"GetFriendCount", "flags: int -- g_STEAM_FRIEND_FLAG_* added", "int -- nothing without the store",
     "The number of the player's contacts that match the flags. Flags of another kind are an error and the call "
     "fails."},
    {"GetFriendByIndex", "index: int -- 0 to GetFriendCount(flags) - 1; flags: int -- g_STEAM_FRIEND_FLAG_* added",
     "int64 -- the contact's store id; nothing without the store",
     "The store id of the index-th contact matching the flags (an invalid id outside the range). Arguments of other "
     "kinds are an error and the call fails."},
    {"GetFriendPersonaName", "id: int64 or int -- a store user id", "string -- nothing without the store",
     "The contact's display name. An id of another kind is an error and the call fails."},
    {"GetFriendGamePlayed", "id: int64 or int -- a store user id; table: table -- receives the game's fields",
     "int -- 1 when the contact plays a game, else 0; nothing without the store",
     "When the contact plays, fills the table with app_id, mod_id, is_steam_app, is_mod, game_ip, game_port, "
     "query_port and steam_id_lobby (int64). An id or table of another kind is an error and the call fails."},
    {"GetSteamID", "", "int64 -- nothing without the store", "The signed-in player's store id."},
    {"IsLoggedOn", "", "int -- 1 or 0", "1 when the player is connected to the store."},
    {"IsGameServerAccount", "id: int64 or int -- a store user id", "int -- 1 or 0",
     "1 when the id names a game server account (kept or anonymous). An id of another kind is an error and the "
     "call fails."},
    {"GetIPCountry", "", "string or null -- two-letter country code; \"<unknown>\" without the store",
     "The country the player's address belongs to; null when the store gives no text."},
    {"GetGameLanguage", "", "string or null -- \"<unknown>\" without the store",
     "The language the player chose for the game (\"english\", ...); null when the store gives no text."},
};
// Rows for the constants registered above; the numbers in their text repeat the values in
// kConstants.
const gmDocRow kSteamUserGlobalDocs[] = {
    {"g_STEAM_FRIEND_FLAG_*", "", "int",
     "Contact flags for GetFriendCount and GetFriendByIndex (NONE, BLOCKED, FRIENDSHIP_REQUESTED, IMMEDIATE, "
     "CLAN_MEMBER, ON_GAMESERVER, REQUESTING_FRIENDSHIP, REQUESTING_INFO, IGNORED, IGNORED_FRIEND, SUGGESTED, ALL); "
     "add them to combine."},
    {"g_STEAM_AUTH_TICKET_INVALID", "", "int", "0: the ticket handle of no ticket."},
    {"g_STEAM_BEGIN_AUTH_RESULT_*", "", "int",
     "Answers of a game server's BeginAuthSession: OK 0, INVALID_TICKET 1, DUPLICATE_REQUEST 2, INVALID_VERSION 3, "
     "GAME_MISMATCH 4, EXPIRED_TICKET 5."},
    {"g_STEAM_AUTH_RESPONSE_*", "", "int",
     "Outcomes of a ticket check passed to the game server's callback: OK 0, USER_NOT_CONNECTED_TO_STEAM 1, "
     "VAC_BANNED 3, LOGGED_IN_ELSE_WHERE 4, VAC_CHECK_TIMED_OUT 5, AUTH_TICKET_CANCELED 6, "
     "AUTH_TICKET_INVALID_ALREADY_USED 7, AUTH_TICKET_INVALID 8."},
};
// Attaches the function rows to the KSteam table's docs and the constant rows to the globals docs.
GM_DOC_TABLE("KSteam", kSteamUserDocs);
GM_DOC_TABLE("globals", kSteamUserGlobalDocs);

}  // namespace
}  // namespace varrow_steam
