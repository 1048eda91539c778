#include "app/main/script_setup.h"

#include "app/Kiln/cpp/effects/imm_gfx_bind.h"
#include "app/Kiln/cpp/input/command_bind.h"
#include "app/Kiln/cpp/input/kinput_bind.h"
#include "app/Kiln/cpp/input/mouse_bind.h"
#include "app/Kiln/cpp/input/unmapped_keyboard_bind.h"
#include "app/Kiln/cpp/particles/particle_bind.h"
#include "lib/varrow_misc/binary_streamer_bind.h"
#include "lib/varrow_misc/gm_RawBuffer.h"
#include "lib/varrow_misc/gm_VirtualMouseReader.h"
#include "lib/varrow_misc/gm_controller.h"
#include "lib/varrow_misc/gm_polygon.h"
#include "lib/varrow_misc/maths/gm_spline.h"
#include "lib/varrow_misc/vram_manager_bind.h"
#include "script/gmMachine.h"

void RegisterGameScriptLibraries(gmMachine* machine)
{
    // The script support functions: the spline types follow the Catmull-Rom
    // functions.
    varrow_misc::RegisterSplineLibrary(machine);
    // The application's input functions.
    gmRegisterKInputLib(machine);
    gmRegisterKInputMouseLib(machine);
    // The render layer's script types come before the module libraries.
    RegisterVramManagerScriptLib(machine);
    // The script support libraries in the system library's order: binary
    // streamers, controllers and the virtual mouse reader, the file utility
    // functions, 2-D polygons, raw buffers.
    varrow_misc::RegisterBinaryStreamerLib(machine);
    gmRegisterControllerLib(machine);
    gmRegisterVirtualMouseReaderLib(machine);
    varrow_misc::RegisterFileUtilityLib(machine);
    varrow_misc::RegisterPolygon2dLibrary(machine);
    varrow_misc::RegisterRawBufferLib(machine);
    // The master registration's module libraries, in its order.
    gmRegisterUnmappedKeyboardLib(machine);
    gmRegisterOverallScreenMouseLib(machine);
    gmRegisterInputCommandLib(machine);
    gmRegisterImmGfxLib(machine);
    gmRegisterParticleEmitterLib(machine);
    gmRegisterParticlesLib(machine);
}

void ShutdownGameScriptLibraries(gmMachine* machine)
{
    UnregisterOverallScreenMouseReader();
    ReleaseUnmappedKeyboardLib(machine);
    ReleaseControllerLib(machine);
}
