#include "app/main/script_setup.h"

#include "script/gmMachine.h"

void RegisterGameScriptLibraries(gmMachine* machine)
{
    (void)machine;
}

void ShutdownGameScriptLibraries(gmMachine* machine)
{
    (void)machine;
}
