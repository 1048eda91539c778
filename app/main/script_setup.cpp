/*
 * Builds the game's script machine in a fixed order: core libraries, a first memory-settings
 * record, start-up globals from command-line settings and the store client, engine libraries,
 * application and system functions, then the game's bindings and the game memory settings.
 * Registration order fixes script type ids, so each stage lists its libraries in one function. The
 * file also queues the boot script as a one-line compile statement, derives the script clock's
 * frame step, runs one script pass per frame, undoes outside state at shutdown, and tracks the
 * current machine in a file-level pointer.
 */
#include "app/main/script_setup.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <string>

#include "app/Kiln/cpp/input/kinput_bind.h"
#include "app/Kiln/cpp/input/mouse_bind.h"
#include "app/main/app_script_functions.h"
#include "app/main/compile_script_file.h"
#include "app/main/master_script_libs.h"
#include "app/main/memory_settings.h"
#include "app/main/system_script_lib.h"
#include "engine/config/config_system.h"
#include "engine/core/engine.h"
#include "engine/file/virtual_path.h"
#include "engine/framework/app_services.h"
#include "lib/varrow_display/buffered_vertex.h"
#include "lib/varrow_debug/gm_console_lib.h"
#include "lib/varrow_debug/gm_debugger.h"
#include "lib/varrow_display/display_library.h"
#include "lib/store/steam_api.h"
#include "lib/varrow_misc/key_recording.h"
#include "lib/varrow_misc/maths/gm_rating_and_curves.h"
#include "lib/varrow_misc/maths/gm_spline.h"
#include "lib/varrow_misc/rtc_date_time.h"
#include "lib/varrow_netservices/gm_LocalPlayer.h"
#include "lib/varrow_netservices/gm_MPGameSM.h"
#include "lib/varrow_netservices/gm_NetServices.h"
#include "lib/varrow_netservices/gm_P2PConnection.h"
#include "lib/varrow_steam/gameserver/gm_GameServer.h"
#include "lib/varrow_steam/leaderboard/leaderboard_library.h"
#include "lib/varrow_steam/matchmaking/gm_Matchmaking.h"
#include "lib/varrow_steam/networking/gm_Networking.h"
#include "lib/varrow_steam/user/gm_User.h"
#include "lib/varrow_steam/user/achievement_manager.h"
#include "lib/varrow_steam/user/user_stats.h"
#include "lib/varrow_misc/auto_fixed_save.h"
#include "lib/varrow_misc/script_value_serializer.h"
#include "script/compiler/gmScanner.h"
#include "script/gmBind.h"
#include "script/gmDoc.h"
#include "script/gmMachine.h"
#include "script/gmRandom.h"
#include "script/gmStandardLibraries.h"
#include "script/gmTableObject.h"

namespace {

// Set only by SetCurrentScriptMachine and cleared by ShutdownGameScripting. SetUpGameScripting
// sets it last, so it stays null while the set-up itself runs.
gmMachine* g_currentMachine = nullptr;

// Used by RunBootStatement when it is given a null path.
constexpr const char* kDefaultBootScript = "/apphome/scripts/modules.gm";

// The start-up variable's number: a float variable's value, an integer
// variable's, or the number a text variable (name=value arguments) starts with.
bool ReadStartupNumber(const char* name, double* out) {
    // A missing config system, or a name that is not set in the command-line namespace, returns
    // false and leaves *out untouched.
    orm::ConfigSystem_c* config = orm::GetConfigSystem();
    const orm::ConfigVar_c* var = config ? config->FindVar(name, orm::GetCommandLineArgsNamespace()) : nullptr;
    if (!var) return false;
    switch (var->type) {
    case orm::kConfigFloat: *out = var->value.f; break;
    case orm::kConfigUInt: *out = var->value.u; break;
    // A text value is parsed by strtod, which stops at the first character that is not part of a
    // number: "12abc" gives 12, and text with no leading number gives 0.
    case orm::kConfigString: *out = std::strtod(var->text.CStr(), nullptr); break;
    // Any other variable type is read through its signed-integer member.
    default: *out = var->value.i; break;
    }
    return true;
}

std::string ReadStartupText(const char* name) {
    orm::ConfigSystem_c* config = orm::GetConfigSystem();
    const orm::ConfigVar_c* var = config ? config->FindVar(name, orm::GetCommandLineArgsNamespace()) : nullptr;
    // An absent variable gives an empty std::string. A present one of any type gives its text
    // form.
    return var ? var->ToString().CStr() : "";
}

void SetIntGlobal(gmMachine* m, const char* name, i32 value) {
    m->GetGlobals()->SetByName(m, name, gmVariable::Int(value));
}

void SetStringGlobal(gmMachine* m, const char* name, const char* text) {
    m->GetGlobals()->SetByName(m, name, gmVariable::String(m->NewString(text)));
}

i32 Saturate(double v) {
    // v == v is false only for NaN.
    if (!(v == v)) return 0;
    if (v >= 2147483647.0) return 2147483647;
    if (v <= -2147483648.0) return -2147483647 - 1;
    return static_cast<i32>(v);
}

// The start-up globals, in the application's order.
void SetStartupGlobals(gmMachine* m, u32 storeAppId) {
    double demo = 0.0, timeout = 120.0;
    // Any non-zero number enables the demo, so demo=0 and an absent setting both give 0.
    const bool isDemo = ReadStartupNumber("demo", &demo) && demo != 0.0;
    const std::string demoName = ReadStartupText("demoName");
    // The reset is explicit: a missing setting keeps 120 whatever ReadStartupNumber left in
    // timeout.
    if (!ReadStartupNumber("demoTimeout", &timeout)) timeout = 120.0;

    SetIntGlobal(m, "g_DEMO", isDemo ? 1 : 0);
    SetIntGlobal(m, "g_DEMO_TIMEOUT", Saturate(timeout));
    // Requires both a demo start and demoName spelled exactly PSX (the comparison is
    // case-sensitive).
    SetIntGlobal(m, "g_PSX_DEMO", isDemo && demoName == "PSX" ? 1 : 0);
    for (const char* name : {"g_on_PS3", "g_on_PS4", "g_on_PSP2"}) SetIntGlobal(m, name, 0);
    SetIntGlobal(m, "g_on_DESKTOP", 1);
    for (const char* name : {"g_PS3_HDD_game", "g_PS3_BD_game", "g_PS3_PACKAGE_game", "g_PS3_BETA_game"})
        SetIntGlobal(m, name, 0);
    SetStringGlobal(m, "g_PS3_APP_VER", "01.00");
    for (const char* name : {"g_on_WINDOWS", "g_on_STEAM", "g_FINAL"}) SetIntGlobal(m, name, 1);
    for (const char* name : {"g_FINAL_PACKAGE", "g_TEST"}) SetIntGlobal(m, name, 0);
    SetStringGlobal(m, "g_GM_EXTENSION", ".gmm");
    SetIntGlobal(m, "g_GM_PROFILE", 0);
    SetIntGlobal(m, "g_MULTIPLAYER", 1);
    ISteamAppList* appList = SteamAppList();
    // Without the store client's app list the build id is 0.
    SetIntGlobal(m, "g_STEAM_BUILD_ID", appList ? appList->GetAppBuildId(storeAppId) : 0);
    char beta[256] = "";
    if (ISteamApps* apps = SteamApps()) apps->GetCurrentBetaName(beta, sizeof(beta));
    // The last byte is forced to zero so the buffer is terminated whatever GetCurrentBetaName
    // wrote. Without the apps interface the buffer keeps its initial empty text.
    beta[sizeof(beta) - 1] = '\0';
    SetStringGlobal(m, "g_STEAM_BETA_NAME", beta);
    // With kBuildRegion at 1, only g_REGION_SCEE below comes out as 1. Region 3 would set both
    // SCEJ and SCEH.
    const i32 region = kBuildRegion;
    SetIntGlobal(m, "g_REGION", region);
    SetIntGlobal(m, "g_REGION_SCEA", region == 0);
    SetIntGlobal(m, "g_REGION_SCEJ", region == 2 || region == 3);
    SetIntGlobal(m, "g_REGION_SCEH", region == 3);
    SetIntGlobal(m, "g_REGION_SCEE", region == 1);
    SetIntGlobal(m, "g_REGION_SCEK", region == 4);
    SetIntGlobal(m, "g_SD", 0);
    SetIntGlobal(m, "g_4B3", 0);
    // Looked up from the region table in ContentRatingAge.
    SetIntGlobal(m, "g_NPContentRatingAge", ContentRatingAge(region));
    SetIntGlobal(m, "g_enter_is_cross_button", 1);
    SetIntGlobal(m, "g_system_language", 1);
    SetIntGlobal(m, "g_is_system_menu", 0);
    SetIntGlobal(m, "g_is_remote_play", 0);
    SetStringGlobal(m, "g_debug_block", "debug");
    SetStringGlobal(m, "g_data_path", framework::GetCommonDataPrefix());
    SetStringGlobal(m, "g_datapath_platform", framework::GetPlatformDataPrefix());
    SetStringGlobal(m, "g_script_path", "/apphome/scripts/");
    SetStringGlobal(m, "g_monkey_lib_path", "/apphome/../../gmlib/");
}

// The engine-level libraries, in the application's order.
void RegisterEngineScriptLibraries(gmMachine* machine, bool withDebugger) {
    // The order of these calls fixes the script type ids these libraries receive, so adding or
    // moving a line changes the ids of everything registered later.
    varrow_debug::RegisterConsoleLibrary(machine);
    RegisterVisDebugFunctions(machine);
    // withDebugger is passed through, so the debugger library is registered either way, and only
    // its behaviour depends on the flag.
    varrow_debug::RegisterDebuggerLibrary(machine, withDebugger);
    varrow_debug::RegisterTexturePreviewLibrary(machine);
    // The real-time clock and the local-time text.
    varrow_misc::rtc::RegisterRtcLibrary(machine);
    varrow_misc::rtc::RegisterLocalTimeFunction(machine);
    // The Catmull-Rom functions; the spline types follow them.
    varrow_misc::RegisterCatmullRomFunctions(machine);
    varrow_misc::RegisterSplineLibrary(machine);
    varrow_misc::RegisterTruncatedGaussianLibrary(machine);
    // The display and input libraries come before the store and net-service ones. Keep any new
    // library at its intended place in this sequence.
    plexa2d::RegisterDisplayLibrary(machine);
    gmRegisterKInputLib(machine);
    gmRegisterKInputMouseLib(machine);
    // The store client's libraries: friends, user, LAN server list, game
    // server, networking, achievements, user statistics, leaderboards.
    varrow_steam::RegisterFriendsLibrary(machine);
    varrow_steam::RegisterUserLibrary(machine);
    varrow_steam::RegisterMatchmakingServersType(machine);
    varrow_steam::RegisterGameServerLibrary(machine);
    varrow_steam::RegisterNetworkingLibrary(machine);
    varrow_steam::RegisterAchievementLibrary(machine);
    varrow_steam::RegisterUserStatsLibrary(machine);
    varrow_steam::RegisterLeaderboardLibrary(machine);
    // The net services, the local player, the peer-to-peer connection and the
    // multiplayer state machine.
    varrow_netservices::RegisterNetServicesLibrary(machine);
    varrow_netservices::RegisterLocalPlayerLibrary(machine);
    varrow_netservices::RegisterP2PConnectionLibrary(machine);
    varrow_netservices::RegisterMPGameSMLibrary(machine);
}

}  // namespace

i32 ContentRatingAge(i32 region) {
    // Indexed by region, 0 to 4. Any other region, negative or 5 and above, gives 0 instead of
    // reading outside the table.
    static constexpr i32 kAges[5] = {6, 7, 0, 0, 0};
    return region >= 0 && region < 5 ? kAges[region] : 0;
}

// The start-up globals in the script reference (script/gmDoc.h). Flags are
// int 1 or 0.
const gmDocRow kStartupGlobalDocs[] = {
    {"g_DEMO", "", "int -- 1 or 0", "1 when the game was started as a demo (the command-line setting demo=1)."},
    {"g_DEMO_TIMEOUT", "", "int -- seconds",
     "The demo's time limit: the command-line setting demoTimeout truncated, 120 when absent."},
    {"g_PSX_DEMO", "", "int -- 1 or 0", "1 for a demo started with demoName=PSX."},
    {"g_on_DESKTOP", "", "int -- 1", "1: the game runs on a desktop computer."},
    {"g_on_WINDOWS", "", "int -- 1", "1: the desktop build (scripts test it for the desktop game)."},
    {"g_on_STEAM", "", "int -- 1", "1: the build with the store client (friends, leaderboards, achievements)."},
    {"g_on_PS3", "", "int -- 0", "0: not a console build."},
    {"g_on_PS4", "", "int -- 0", "0: not a console build."},
    {"g_on_PSP2", "", "int -- 0", "0: not a console build."},
    {"g_PS3_*", "", "int or string -- 0, or \"01.00\" for g_PS3_APP_VER",
     "Console build settings, fixed on this build: the game kinds are 0 and the version is \"01.00\"."},
    {"g_FINAL", "", "int -- 1", "1: a release build."},
    {"g_FINAL_PACKAGE", "", "int -- 0", "0: not an installed console package."},
    {"g_TEST", "", "int -- 0", "0: not a test build."},
    {"g_GM_EXTENSION", "", "string -- \".gmm\"", "The file extension of compiled script modules."},
    {"g_GM_PROFILE", "", "int -- 0", "0: script profiling is off."},
    {"g_MULTIPLAYER", "", "int -- 1", "1: the online game is available."},
    {"g_STEAM_BUILD_ID", "", "int", "The build id the store client reports for the game; 0 without the client."},
    {"g_STEAM_BETA_NAME", "", "string", "The store's beta branch the game runs from; empty for none."},
    {"g_REGION", "", "int -- 0 SCEA, 1 SCEE, 2 SCEJ, 3 SCEH, 4 SCEK", "The region the game was built for."},
    {"g_REGION_SCE*", "", "int -- 1 or 0", "1 for the build region of the name (SCEJ also for SCEH)."},
    {"g_SD", "", "int -- 0", "0: the display is not standard definition."},
    {"g_4B3", "", "int -- 0", "0: the display is not 4:3."},
    {"g_NPContentRatingAge", "", "int -- years", "The content rating age of the build region."},
    {"g_enter_is_cross_button", "", "int -- 1", "1: the confirm button is the bottom face button."},
    {"g_system_language", "", "int -- 1", "The system language index (1, English)."},
    {"g_is_system_menu", "", "int -- 0", "0: no system menu is open over the game."},
    {"g_is_remote_play", "", "int -- 0", "0: not played remotely."},
    {"g_debug_block", "", "string", "The name of the debug block of scripts."},
    {"g_data_path", "", "string", "The path prefix of the game's common data."},
    {"g_datapath_platform", "", "string", "The path prefix of the game's data for this platform."},
    {"g_script_path", "", "string -- \"/apphome/scripts/\"", "The folder of the game's scripts."},
    {"g_monkey_lib_path", "", "string -- \"/apphome/../../gmlib/\"", "The folder of the shared script library."},
};
// Files these rows under globals for the script reference. The rows must be kept in step by hand
// with SetStartupGlobals.
GM_DOC_TABLE("globals", kStartupGlobalDocs);

void SetUpScriptMachine(gmMachine* machine, u32 storeAppId, bool withDebugger) {
    // Seeds the script random generator from the wall clock in seconds, so runs started within the
    // same second share a sequence.
    gmRandomSeed(static_cast<u32>(std::time(nullptr)));
    gmScannerSetDebugCommentLevel(0);
    gmScannerSetDebugCommentLevel(3);
    machine->SetDebugMode(false);
    // Automatic memory tuning is switched off so the limits pushed below stay as set.
    machine->SetAutoMemoryUsage(false);
    RegisterStandardScriptLibraries(machine);
    // Clearing first means a repeated set-up starts with a single record instead of stacking onto
    // an old one.
    MemorySettingsStack().clear();
    // Hard limit 20480 KB with soft 0. Apply finds them already in order (0 <= 20480) and does not
    // swap them.
    MemorySettings first;
    first.hardKB = 20480;
    first.workPerStep = 1500;
    first.destructsPerStep = 750;
    // Pushed before the globals and libraries, so their registration already runs under these
    // limits and collector budgets.
    PushMemorySettings(first, machine);
    // Globals come before the engine libraries, so nothing registered later can rely on a global
    // that is set afterwards.
    SetStartupGlobals(machine, storeAppId);
    RegisterEngineScriptLibraries(machine, withDebugger);
    RegisterAppScriptFunctions(machine);
    RegisterSystemScriptLibrary(machine);
}

void RegisterGameScriptBindings(gmMachine* machine) {
    // false means the full set: K.Exit, every module library and the global library.
    RegisterMasterScriptLibraries(machine, false);
    RegisterAppScreenShotFunctions(machine);
}

void SetGameMemorySettings(gmMachine* machine) {
    MemorySettings game;
    game.hardKB = 131072;
    game.workPerStep = 2000;
    game.destructsPerStep = 1000;
    // Overwrites instead of pushing, so the stack keeps one record. Because PopMemorySettings
    // never removes the bottom record, scripts can never fall back to the 20480 KB set-up values.
    OverwriteTopMemorySettings(game, machine);
}

void SetUpGameScripting(gmMachine* machine) {
    // Store app id 0 and no debugger, as tools and tests need.
    SetUpScriptMachine(machine, 0);
    RegisterGameScriptBindings(machine);
    SetGameMemorySettings(machine);
    // Published only after every stage has finished.
    SetCurrentScriptMachine(machine);
}

void ShutdownGameScripting(gmMachine* machine) {
    // A key recording still open is finished, as the game's shutdown does.
    varrow_misc::CloseRecPlayFile();
    varrow_debug::DestroyDebugger();
    varrow_debug::DestroyConsole();
    // The master libraries' outside state is released before the key strings and the serializer
    // registry those libraries were registered alongside.
    ShutdownMasterScriptLibraries(machine);
    ReleaseScriptKeyStrings();
    // Empties the stack, so TopMemorySettings would push a fresh default record if it were called
    // after shutdown.
    MemorySettingsStack().clear();
    varrow_misc::ResetSerializerTypeRegistry();
    varrow_misc::ReleaseAutoFixedSaveGame();
    // The banks' arrays belong to the device the machine drew with.
    plexa2d::ReleaseVertexArrayBanks();
    // Only clears the pointer when it names this machine, so shutting down another machine leaves
    // the current one published.
    if (g_currentMachine == machine) g_currentMachine = nullptr;
}

i32 RunBootStatement(gmMachine* machine, const char* path) {
    // A null path selects kDefaultBootScript.
    const std::string script = path ? path : kDefaultBootScript;
    // The path goes into a raw string: one holding its delimiter is no path
    // the boot can name.
    if (script.find('`') != std::string::npos) return 0;
    // Strict, so that a boot script that is missing or does not compile fails
    // the thread with its messages instead of leaving a silent, empty game.
    const std::string statement = "system.Compile( `" + script + "`, false, 0, 1);\n";
    i32 id = 0;
    // The thread's id is written into id. A non-zero error count means the statement itself failed
    // to compile, and no id is returned.
    const int errors = machine->RunSource(statement.c_str(), &id, false);
    // Flushed at once, so compile messages from this statement reach the debug output before the
    // next frame.
    FlushScriptLog(machine);
    return errors ? 0 : id;
}

// At least a millisecond: above 1,020 frames a second the scaled step would
// truncate to 0 and the clock would stand still, so sleepers never woke.
i32 ScriptFrameStepMilliseconds() {
    // The scale times 17 truncated, then held at 1 or more: scale 1 gives 17, 2 gives 34, and 0.05
    // gives 0.85, truncated to 0, raised to 1.
    return std::max<i32>(1, static_cast<i32>(double(framework::GetFrameStepScale()) * 17.0));
}

void RunScriptPass(gmMachine* machine) {
    // Every pass advances the script clock by the same step, whatever time really passed.
    RunScriptFrame(machine, ScriptFrameStepMilliseconds());
    // Flushed after each pass, so each frame's script output appears in that frame.
    FlushScriptLog(machine);
}

gmMachine* GetCurrentScriptMachine() { return g_currentMachine; }
void SetCurrentScriptMachine(gmMachine* machine) { g_currentMachine = machine; }
