// The system and file script library: the "system" table (commands, files,
// folders, time) and the types "file", "fileFind" and "fileInfo".
#pragma once
#include "script/gmMachine.h"

#include <string>

void RegisterSystemFileLibrary(gmMachine* machine);

// Deletes a host folder with everything in it without following symbolic
// links and without changing the working directory; true when the folder
// itself is gone. A symbolic link inside the tree is removed as a link. An
// entry that cannot be removed is left and the rest still goes; when the
// folder stays after something was removed, *partial (when given) says how
// much went and what was left. It does not judge the path: callers that take
// it from a script ask the tree-delete guard first (tree_delete_guard.h).
bool gmDeleteFolderTree(const char* path, std::string* partial = nullptr);
