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
// A temporary name carries the writer's process id. A writer killed part way
// leaves its temporary file behind; the first write of a process into a folder
// removes the temporary files there whose writer is gone (and only those), so
// a game that crashes while saving does not fill the player's folder.
#pragma once
#include <cstddef>
#include <string>

namespace orm {

// The temporary prefix of the save storage; every other temporary name is "."
// and the target's name, then ".~".
constexpr const char* kSaveTemporaryPrefix = ".SAVEGAME-";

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

    std::string m_target;
    std::string m_folder;
    std::string m_temporary;  // the name inside the folder
    int m_fd = -1;
    int m_folderFd = -1;
    int m_error = 0;
    size_t m_written = 0;
    bool m_synced = false;
};

// Commits files that belong together (a pack's data and index), all in one
// folder: all are synced before any is renamed, and when a rename fails the
// files already renamed get their old content back, so that either every
// target holds its new content or every one its old. Before the first rename
// the old files are kept under second names and a note of the change is
// written beside the first target (".<first target>.~commit"): when the
// process dies between two renames, the next commit or open of those files
// (RecoverCommitTogether), or the next write into the folder, finds the note
// and puts the old files back. False on failure; every file is then abandoned.
bool CommitTogether(ReplacingFile_c* const* files, int count);

// Rolls back a CommitTogether whose first target is hostPath and whose
// process died before it finished; nothing happens while that process lives
// or when no change is pending. False only when a pending change could not be
// rolled back (its note then stays for a later attempt).
bool RecoverCommitTogether(const std::string& hostPath);

// True when name is one of the engine's temporary names (a replacing file's
// temporary, or an old file CommitTogether keeps beside it); *pid, when
// given, gets the id of the process that made it.
bool ParseTemporaryName(const char* name, int* pid = nullptr);

// Rolls back the interrupted commits in the folder, then removes every
// temporary file of the engine there whose process is gone. Returns the number
// of temporary files removed. Writes call it for their folder once per
// process; the save storage calls it at start-up.
int RemoveLeftoverTemporaries(const std::string& folder);

// Replaces the file at hostPath with count bytes (0 makes an empty file). On
// failure the old file stays as it was; *error, when given, gets the host's
// error code.
bool ReplaceFileContents(const std::string& hostPath, const void* bytes, size_t count, int* error = nullptr,
                         const char* temporaryPrefix = nullptr);

}  // namespace orm
