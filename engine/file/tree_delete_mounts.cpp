// The save helper's road to a recursive delete: through the mount manager.
#include "engine/file/disk_file_system.h"
#include "engine/file/mount_manager.h"
#include "engine/file/tree_delete_guard.h"

namespace orm {

TreeDeleteCheck_s CheckMountPathTreeDelete(MountManager_c* mounts, const std::string& path,
                                           const std::string& saveFolder) {
    using namespace tree_delete_rules;
    const char* const kClimbs = "its `..` climbs out of the save folder";
    TreeDeleteCheck_s check;
    check.refusal = TextRefusal(path, "an empty path names no folder");
    if (!check.refusal.empty()) return check;
    if (ClimbsOut(path, saveFolder)) {
        check.refusal = kClimbs;
        return check;
    }
    if (!mounts) return check;
    const char* rest = nullptr;
    size_t prefixLength = 0;
    FileSystem_c* fileSystem = mounts->FindWriteMount(path.c_str(), &rest, &prefixLength);
    if (!fileSystem) return check;
    // The mount's own folder: "memory:" or "host:" alone.
    if (prefixLength > 0)
        check.refusal = TextRefusal(rest, "it names a whole mounted file system, not a folder in it");
    if (check.refusal.empty() && dynamic_cast<WinFileSystem_c*>(fileSystem)) {
        check.hostPath = ResolveHostPath(rest);
        check.onDisk = true;
        // The same rule on the folders the path walks through, whatever
        // spelling ("host:", a link to a folder above) brought it there.
        if (ClimbsOutOnDisk(check.hostPath, saveFolder)) check.refusal = kClimbs;
    }
    mounts->ReleaseWriteMount(fileSystem);
    return check;
}

}  // namespace orm
