/*
 * Registers K.Exit and, unless only Exit is wanted, every game module's script library followed by
 * the global library. ShutdownMasterScriptLibraries releases what those libraries keep outside the
 * machine. The call order of the register functions fixes the script type ids, so inserting,
 * removing or moving one call shifts the ids of every library registered after it.
 */
#include "app/main/master_script_libs.h"

#include "app/Kiln/cpp/animation/direction_bind.h"
#include "app/Kiln/cpp/animation/frame_animation_bind.h"
#include "app/Kiln/cpp/building/building_bind.h"
#include "app/Kiln/cpp/collision/collision_bind.h"
#include "app/Kiln/cpp/ecology/ecology_bind.h"
#include "app/Kiln/cpp/effects/effects_bind.h"
#include "app/Kiln/cpp/effects/imm_gfx_bind.h"
#include "app/Kiln/cpp/effects/post_effects_bind.h"
#include "app/Kiln/cpp/effects/screen_shot_bind.h"
#include "app/Kiln/cpp/game/game_object_bind.h"
#include "app/Kiln/cpp/game/game_object_updater.h"
#include "app/Kiln/cpp/input/command_bind.h"
#include "app/Kiln/cpp/input/mouse_bind.h"
#include "app/Kiln/cpp/input/unmapped_keyboard_bind.h"
#include "app/Kiln/cpp/item/item_bind.h"
#include "app/Kiln/cpp/menu/menu_bind.h"
#include "app/Kiln/cpp/online/leaderboard_creater_bind.h"
#include "app/Kiln/cpp/online/network_message_bind.h"
#include "app/Kiln/cpp/particles/particle_bind.h"
#include "app/Kiln/cpp/physics/physics_bind.h"
#include "app/Kiln/cpp/tiles/gm_TileWorldPhysical.h"
#include "app/main/global_script_lib.h"
#include "engine/framework/orm_app.h"
#include "lib/varrow_misc/save_helper.h"
#include "script/gmDoc.h"
#include "script/gmMachine.h"

namespace {

// Exit(): the run loop ends after the current frame.
int ScriptExit(gmThread*) {
    // Without an application instance Exit does nothing. RequestQuit only asks for the quit, and
    // the function still returns GM_OK, so the calling thread carries on normally.
    if (framework::orm_App* app = framework::orm_App::GetInstance()) app->RequestQuit();
    return GM_OK;
}

const gmDocRow kExitDocs[] = {
    {"Exit", "", "nothing",
     "Asks the run loop to quit: the current frame is finished and the program then closes. Without a running "
     "application it does nothing."},
};
GM_DOC_TABLE("K", kExitDocs);

}  // namespace

void RegisterMasterScriptLibraries(gmMachine* machine, bool exitOnly) {
    // One entry, which matches the count 1 passed to AddFunctionTable on the next line.
    static const gmFunctionEntry kExit[] = {{"Exit", &ScriptExit, nullptr}};
    machine->AddFunctionTable(kExit, 1, "K");
    // With exitOnly the machine gets K.Exit alone: none of the module libraries and not the global
    // library.
    if (exitOnly) return;
    // The module libraries, in this order (type ids follow it).
    gmRegisterUnmappedKeyboardLib(machine);
    gmRegisterOverallScreenMouseLib(machine);
    gmRegisterInputCommandLib(machine);
    kiln::RegisterTileWorldLibrary(machine);
    RegisterPhysicsLibrary(machine);
    RegisterCollisionLibrary(machine);
    RegisterGameObjectLibrary(machine);
    gmRegisterBuildingLib(machine);
    RegisterItemLibrary(machine);
    RegisterEcologyLibrary(machine);
    gmRegisterDirectionLib(machine);
    gmRegisterPostEffectLib(machine);
    gmRegisterImmGfxLib(machine);
    gmRegisterParticlesLib(machine);
    gmRegisterParticleEmitterLib(machine);
    gmRegisterEffectsLib(machine);
    gmRegisterFrameAnimationLib(machine);
    gmRegisterMenuLib(machine);
    kiln::RegisterNetworkMessageLibrary(machine);
    gmRegisterScreenShotLib(machine);
    RegisterLeaderboardCreaterLibrary(machine);
    varrow_misc::RegisterSaveHelperLib(machine);
    // Then the global library in K.
    RegisterGlobalScriptLibrary(machine);
}

// Releases in this order: the game-object updater's script types, the overall mouse reader, then
// the unmapped keyboard library. It needs the machine still alive, since the keyboard release
// takes it.
void ShutdownMasterScriptLibraries(gmMachine* machine) {
    kiln::ClearGameObjectUpdaterScriptTypes();
    UnregisterOverallScreenMouseReader();
    ReleaseUnmappedKeyboardLib(machine);
}
