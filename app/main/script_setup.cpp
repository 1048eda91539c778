#include "app/main/script_setup.h"

#include "app/Kiln/cpp/input/unmapped_keyboard_bind.h"
#include "lib/varrow_misc/gm_controller.h"
#include "lib/varrow_misc/vram_manager_bind.h"
#include "script/gmMachine.h"

void RegisterGameScriptLibraries(gmMachine* machine)
{
    // The render layer's script types come before the module libraries.
    RegisterVramManagerScriptLib(machine);
    // The script support types: controllers.
    gmRegisterControllerLib(machine);
    // The master registration's module libraries, in its order.
    gmRegisterUnmappedKeyboardLib(machine);
}

void ShutdownGameScriptLibraries(gmMachine* machine)
{
    ReleaseUnmappedKeyboardLib(machine);
    ReleaseControllerLib(machine);
}
