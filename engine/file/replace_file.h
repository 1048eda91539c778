// Whole files written whole or not at all. The new content goes to a
// temporary file in the target's own folder; Commit syncs it, renames it over
// the target (replacing an existing file in one step) and syncs the folder, so
// that after a crash, a full disk or an I/O error the name holds either the
// old content or the new, never a part. A failure at any step removes the
// temporary file and leaves the target as it was. Every writer of a whole
// file goes through here, the disk file system's replacing streams included;
// it is plain POSIX, so the store stand-in below the engine uses it too. The
// host calls go through the test hook of file_faults.h.
//
// Leftovers. A writer killed part way leaves its temporary file behind; the
// first write of a process into a folder removes those of writers that are
// gone, so that a game that crashes while saving does not fill the player's
// folder. A file is removed only when it is certainly such a leftover:
// - its name is a temporary name: a prefix, a token of 24 random hexadecimal
//   digits and 8 more that check them and the prefix, then ".tmp" (".tmp.old"
//   for an old file CommitTogether kept), which no person writes by chance;
// - it is a regular file of one link, owned by the user the process runs as;
// - no writer is at work on it: a writer holds an exclusive lock (flock) on its
//   temporary file from the moment it makes it until it has renamed or
//   dropped it, and the clear-up takes that lock before it removes a file;
// - no note of a change (below) names it.
// The writer's process id plays no part: a process in another pid namespace,
// or on another machine sharing the folder, cannot be seen through it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace orm {

// The temporary prefix of the save storage; other prefixes are "." and the
// target's name, then ".~", or one the caller gives that begins with "." and
// ends with ".~".
constexpr const char* kSaveTemporaryPrefix = ".SAVEGAME-";

// What tells one file from another that later takes its name (a note of a
// change records it for each file the change made or kept).
struct FileId_s {
    uint64_t device = 0, inode = 0;
    int64_t size = 0, seconds = 0, nanoseconds = 0;
    bool operator==(const FileId_s& o) const {
        return device == o.device && inode == o.inode && size == o.size && seconds == o.seconds &&
               nanoseconds == o.nanoseconds;
    }
    bool operator!=(const FileId_s& o) const { return !(*this == o); }
};

// Its text in a note, "DEVICE:INODE:SIZE:SECONDS:NANOSECONDS" in decimal, and
// back: false for anything else, a number past its type's range included.
std::string FormatFileId(const FileId_s& id);
bool ParseFileId(const std::string& text, FileId_s* id);

class ReplacingFile_c {
public:
    ReplacingFile_c() = default;
    ~ReplacingFile_c();  // abandons a file that was not committed
    ReplacingFile_c(const ReplacingFile_c&) = delete;
    ReplacingFile_c& operator=(const ReplacingFile_c&) = delete;

    // Creates the temporary file beside hostPath. Its name starts with
    // temporaryPrefix when one is given (so that a folder's owner can tell its
    // leftovers), else with "." and the target's name. False when the folder
    // does not take a new file.
    bool Open(const std::string& hostPath, const char* temporaryPrefix = nullptr);
    // Appends the bytes. After a failed write every later one fails too.
    bool Write(const void* bytes, size_t count);
    // Syncs the file (once); false when a write or the sync failed.
    bool Sync();
    // Syncs the file, renames it over the target and syncs the folder. False
    // when any write or one of these steps failed: the target is unchanged.
    bool Commit();
    // Drops the temporary file; the target stays as it was.
    void Abandon();

    bool IsOpen() const { return m_fd >= 0; }
    bool HasFailed() const { return m_error != 0; }
    // The host's error code of the first failure (0: none).
    int GetError() const { return m_error; }
    size_t GetBytesWritten() const { return m_written; }
    const std::string& GetTarget() const { return m_target; }

private:
    friend bool CommitTogether(ReplacingFile_c* const* files, int count);
    void Fail(int error);
    // Syncs and closes the file and gives it the target's name: over an
    // existing file, or with replace clear only where there is none (EEXIST
    // otherwise). The lock stays held until Abandon.
    bool Publish(bool replace);

    std::string m_target;
    std::string m_folder;
    std::string m_temporary;  // the name inside the folder; empty once published
    int m_fd = -1;
    // A second descriptor of the file that holds its lock: closing m_fd
    // reports the host's last errors, this one ends the lock.
    int m_lockFd = -1;
    int m_folderFd = -1;
    int m_error = 0;
    size_t m_written = 0;
    bool m_synced = false;
};

// Commits files that belong together (a pack's data and index), all in one
// folder: all are synced before any is renamed, and when a rename fails the
// files already renamed get their old content back, so that either every
// target holds its new content or every one its old. Before the first rename
// a note of the change is written beside the first target (".<first
// target>.~commit") and each old file is kept under a second name (its
// replacement's temporary name and ".old"). The note records, for each file,
// the identity (device, inode, size, modification time) of the new file and
// of the old one; the writer holds the note's lock until the note is gone,
// and it reports success only then. When the writer dies between two
// renames, the next commit or open of those files (RecoverCommitTogether), or
// the next write into the folder, finds the note and puts the old files back.
// False on failure; every file is then abandoned. It fails as well while
// another change of the same files is under way, or while a note there cannot
// be rolled back.
bool CommitTogether(ReplacingFile_c* const* files, int count);

// Rolls back a CommitTogether whose first target is hostPath and whose writer
// died before it finished. A note is obeyed only when it is certainly the
// engine's: a regular file of one link owned by the user the process runs as,
// whose lock no writer holds, of this format, and whose every file is in a
// state the writer's steps or an earlier roll-back leave, each named file
// being the very one the note recorded. A roll-back removes or renames only
// those files. Any other note stays as it is, with one line on standard
// error naming it and the reason. False only when a roll-back was begun and
// a step failed (its note then stays for a later attempt).
bool RecoverCommitTogether(const std::string& hostPath);

// True when name is a temporary name of the engine (a replacing file's
// temporary, or an old file CommitTogether keeps beside it).
bool IsTemporaryName(const char* name);

// Rolls back the interrupted commits in the folder, then removes every
// leftover temporary file there (see the top of this file). Returns the
// number of files removed. Writes call it for their folder once per process;
// the save storage calls it at start-up.
int RemoveLeftoverTemporaries(const std::string& folder);

// Replaces the file at hostPath with count bytes (0 makes an empty file). On
// failure the old file stays as it was; *error, when given, gets the host's
// error code.
bool ReplaceFileContents(const std::string& hostPath, const void* bytes, size_t count, int* error = nullptr,
                         const char* temporaryPrefix = nullptr);

}  // namespace orm
