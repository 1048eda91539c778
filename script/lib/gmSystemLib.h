// The system and file script library: the "system" table (commands, files,
// folders, time) and the types "file", "fileFind" and "fileInfo".
#pragma once
#include "script/gmMachine.h"

#include <string>

void RegisterSystemFileLibrary(gmMachine* machine);
