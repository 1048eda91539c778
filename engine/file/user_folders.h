// Folders in the user's home that a fresh account does not have yet: the data
// home ($XDG_DATA_HOME, by default ~/.local/share), the settings home
// ($XDG_CONFIG_HOME, by default ~/.config) and the game's own folders under
// them. They are made when first needed, each new one readable by the user
// alone.
#pragma once
#include <string>

namespace orm {

// Makes every missing folder of the absolute path `path`, each new one with
// mode 0700; true when `path` is a folder at the end. On failure one line on
// the debug output names the folder that could not be made, what it was for
// (`purpose`, for example "saves") and the reason; a path that keeps failing
// is reported once.
bool MakeUserFolders(const std::string& path, const char* purpose);

}  // namespace orm
