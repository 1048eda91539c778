/*
 * Registers the standard libraries in a fixed order and runs one frame of script as priority
 * bands, with a collector step between the first band and the rest.
 */
#include "script/gmStandardLibraries.h"

#include "script/gmMachine.h"
#include "script/gmUserArray.h"
#include "script/gmVector4.h"
#include "script/lib/gmMathLib.h"
#include "script/lib/gmStringLib.h"
#include "script/lib/gmSystemLib.h"

void RegisterStandardScriptLibraries(gmMachine* machine)
{
    RegisterSystemFileLibrary(machine);
    RegisterVector4Type(machine);
    RegisterMathLibrary(machine);
    RegisterStringLibrary(machine);
    RegisterArrayTypes(machine);
}

void RunScriptFrame(gmMachine* machine, i32 elapsedMilliseconds)
{
    // Only this band advances by the elapsed time; the later bands run with zero time.
    machine->RunThreads(elapsedMilliseconds, 0, 31);
    machine->RunGarbageCollector(false);
    machine->RunThreads(0, 32, 63);
    machine->RunThreads(0, 64, 191);
    machine->RunThreads(0, 192, 255);
}
