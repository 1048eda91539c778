// What a recursive delete (a folder with everything in it) never takes. As
// `rm -r` refuses ".", ".." and "/", a script's recursive delete refuses:
// - a path that names no folder of its own: an empty one (after a device
//   prefix such as "/hdd/"), a bare virtual folder ("/dataplat/"), a mounted
//   file system's name alone ("memory:"), "/", and a path whose last part is
//   "." or "..";
// - a path that climbs out, by its "..", of the save folder it was built on
//   (the save helper's paths);
// - a folder that is, once "." and ".." and its links are resolved as
//   realpath resolves them, the working folder, the game folder, a folder
//   kept whole (the save folder, the application-data folder) or the home
//   folder, or a folder that holds one of them.
// Both roads scripts have to a recursive delete ask here before they touch
// the disk: the system library's (a game path, mapped as file handles map
// it) and the save helper's (a path for the mount manager). The checks only
// look; they delete nothing.
#pragma once
#include <cstddef>
#include <string>

namespace orm {

class MountManager_c;

// The answer for one recursive delete: the host folder it reaches ("" when
// it reaches none on the disk) and why it must not run ("" when it may).
struct TreeDeleteCheck_s {
    std::string hostPath;
    std::string refusal;
};

// A game path as the system library's folder calls take it: a leading
// "/pkg/" or "/hdd/" dropped, then mapped (framework::MapPath), '\' read as
// '/'. hostPath is the path the delete then works on.
TreeDeleteCheck_s CheckGamePathTreeDelete(const char* path);

// A path for the mount manager ('\' already read as '/'), as the save helper
// deletes it: the folder the writable mount that takes it reaches. A path
// that begins with saveFolder (when not empty) may not climb out of it with
// "..". hostPath is the host folder when that mount is the disk. (Apart from
// the rest, in tree_delete_mounts.cpp, so that a program with the script
// machine alone does not take in the mount manager.)
TreeDeleteCheck_s CheckMountPathTreeDelete(MountManager_c* mounts, const std::string& path,
                                           const std::string& saveFolder);

// The game folder: the working folder when the engine started (the disk
// mount takes relative paths from there). Until it is noted, the working
// folder the process started in.
void NoteGameFolder();
// A folder that recursive deletes keep whole, with every folder above it:
// where() gives it at each check ("" for none), so that a later change of
// XDG_DATA_HOME is followed; name is what lines call it ("the save folder").
void KeepFolderWhole(std::string (*where)(), const char* name);

// The lines a refused or partial delete writes, one each:
// "<call>: `<path>` not deleted: <why>" and
// "<call>: `<path>` only partly deleted: <what>".
void SayTreeDeleteRefused(const char* call, const char* path, const std::string& why);
void SayTreeDeletePartial(const char* call, const char* path, const std::string& what);
// Where those lines go: the engine hands its debug output here when it
// starts; until then (a program with the script machine alone) they go to
// standard error.
void SetTreeDeleteLineWriter(void (*write)(const char* text, size_t length));

// The rules one by one, as the two checks apply them.
namespace tree_delete_rules {
// The rules on the text alone; whenEmpty is the reason for an empty text.
std::string TextRefusal(const std::string& text, const char* whenEmpty);
// Whether a path that begins with folder climbs out of it with its "..".
bool ClimbsOut(const std::string& path, const std::string& folder);
// The rules on the folder a host path names (relative to the working folder).
std::string HostRefusal(const std::string& hostPath);
}  // namespace tree_delete_rules

}  // namespace orm
