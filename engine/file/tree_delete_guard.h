// What a recursive delete (a folder with everything in it) never takes, and
// the delete itself. As `rm -r` refuses ".", ".." and "/", a script's
// recursive delete refuses:
// - a path that names no folder of its own: an empty one (after a device
//   prefix such as "/hdd/"), a bare virtual folder ("/dataplat/"), a mounted
//   file system's name alone ("memory:"), "/", and a path whose last part is
//   "." or "..";
// - a path that climbs out, by its "..", of the save folder it passes
//   through (the save helper's paths), judged on the path with "//", "/./"
//   and ".." folded and on the folders it walks through;
// - a folder that is the working folder, the game folder, a folder kept
//   whole (the save folder, the application-data folder) or the home folder,
//   or a folder that holds one of them. Folders are told apart by what they
//   are (device and inode), never by how a path spells them, so that no
//   second name (a link, a bind mount) reaches them: the folder named is
//   judged once it is open, and so is every folder the delete walks into (a
//   kept folder met inside the tree is left whole, and the delete answers
//   that it went only in part).
// Both roads scripts have to a recursive delete go through here: the system
// library's (a game path, mapped as file handles map it) and the save
// helper's (a path for the mount manager). The walk goes by descriptor and
// never follows a link below the folder named; a link named by the path
// (with any number of '/' after it) is that link, never its target.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace orm {

class MountManager_c;

// The rules a path is judged by before anything on the disk is touched: the
// host path it reaches ("" when it reaches none on the disk) and why it must
// not be deleted ("" when it may).
struct TreeDeleteCheck_s {
    std::string hostPath;
    std::string refusal;
    bool onDisk = false;  // the path reaches the disk, at hostPath
};

// A game path as the system library's folder calls take it: a leading
// "/pkg/" or "/hdd/" dropped, then mapped (framework::MapPath), '\' read as
// '/'. hostPath is the path the delete then works on (always on the disk).
TreeDeleteCheck_s CheckGamePathTreeDelete(const char* path);

// A path for the mount manager ('\' already read as '/'), as the save helper
// deletes it: the folder the writable mount that takes it reaches. A path
// that passes through saveFolder (when not empty) may not climb out of it
// with "..". hostPath is the host folder when that mount is the disk. (Apart
// from the rest, in tree_delete_mounts.cpp, so that a program with the
// script machine alone does not take in the mount manager.)
TreeDeleteCheck_s CheckMountPathTreeDelete(MountManager_c* mounts, const std::string& path,
                                           const std::string& saveFolder);

// How a delete walks its tree.
struct TreeDeleteWay_s {
    // The save helper's rule: the walk stops at the first entry it cannot
    // remove. Otherwise (the system library's) that entry is left and the
    // rest still goes.
    bool stopAtFirstFailure = false;
    // A folder closed to writing by its owner is opened to it first, so that
    // its entries can go (the folder opened, never another at its name).
    bool openClosedFolders = false;
    // A link named by the path (to a folder that is not kept) is removed as a
    // file; otherwise it stays and the answer is kTreeNotAFolder.
    bool removeNamedLink = false;
};

enum TreeDeleteOutcome_e {
    kTreeGone,        // the folder (or the link named) is gone
    kTreeNotThere,    // nothing is at the path
    kTreeNotAFolder,  // a file, or a link that stays
    kTreeRefused,     // refusal says why; nothing was touched
    kTreeLeft         // it stays: something in it, or it, could not go
};

// What one delete did.
struct TreeDeleteResult_s {
    TreeDeleteOutcome_e outcome = kTreeLeft;
    std::string refusal;
    // Entries removed (the folder named not counted).
    uint64_t removed = 0;
    // Entries inside left, the first of them (relative to the folder named,
    // "." for that folder's own list) and why; with stopAtFirstFailure, where
    // the walk stopped.
    uint64_t left = 0;
    std::string firstLeft, firstWhy;
    // Why the folder named stayed, when nothing inside was left.
    std::string selfWhy;
    // The first kept folder met inside (relative to the folder named), and
    // what it is ("it is the game folder"): left whole.
    std::string keptAt, keptWhy;
};

// Deletes the host folder at hostPath with all it holds, after judging it
// by what it is (the kept folders above); never follows a link below it.
TreeDeleteResult_s DeleteHostTree(const std::string& hostPath, const TreeDeleteWay_s& way);

// The game folder: the working folder when the engine started (the disk
// mount takes relative paths from there), held open so that it is known by
// what it is whatever becomes of its name. Until it is noted, the working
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

// The rules one by one, as the checks apply them.
namespace tree_delete_rules {
// The rules on the text alone; whenEmpty is the reason for an empty text.
std::string TextRefusal(const std::string& text, const char* whenEmpty);
// Whether a path, read as written with "//", "/./" and ".." folded (a
// relative one from the working folder), passes through folder and ends
// outside it.
bool ClimbsOut(const std::string& path, const std::string& folder);
// Whether the host path, walked folder by folder as the system walks it
// (links followed, ".." the parent of the folder reached), passes through
// folder and reaches outside it the folder that holds its last part.
bool ClimbsOutOnDisk(const std::string& hostPath, const std::string& folder);
}  // namespace tree_delete_rules

}  // namespace orm
