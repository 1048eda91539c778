// The system and file script library: the "system" table (commands, files,
// folders, time) and the types "file", "fileFind" and "fileInfo".
#pragma once
#include "script/gmMachine.h"

void RegisterSystemFileLibrary(gmMachine* machine);

// Deletes a folder with everything in it without following symbolic links
// and without changing the working directory; true when the folder itself
// is gone. A symbolic link inside the tree is removed as a link.
bool gmDeleteFolderTree(const char* path);
