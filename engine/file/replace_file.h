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
// A target that is a symbolic link is written through: the file the link
// names (at the end of a chain of links) is replaced, its temporary made in
// that file's folder, and the link stays as it is. A link that names nothing
// yet makes that file, as an ordinary write through it would. In a shared
// folder (sticky and writable by all) a link of another user is not followed,
// as the kernel's own rule for such folders has it: every link the path goes
// through, its folders' included, whether the kernel applies the rule or not.
// Only a regular file is replaced: where the target (or what its links name)
// is a device, a FIFO, a socket or a folder, the write is refused (EPERM,
// EISDIR for a folder) with the reason in GetFailureText, and nothing is
// renamed over it.
//
// The temporary file is readable by its owner alone while it is written (so
// that no one else can open it, or lock it): it is made with mode 0600, which
// also masks every entry of an ACL it gets from its folder's default one. It
// gets its final permissions once it is complete:
// - replacing a file, that file's owner and group where the process may give
//   them (root any, a user only a group it is a member of), then its POSIX
//   access ACL, then its "user." extended attributes, then its mode less the
//   set-user-id and set-group-id bits. The ACL goes before the mode, so that
//   nothing grants more for a moment, and before the attributes, which share
//   one space with it (a block on ext4): an ACL its folder gave the temporary
//   is replaced, or removed when the old file had none, before they are set,
//   so they fit wherever they fit the old file. Security attributes
//   (capabilities among them) are not copied, as the set-id bits are not: the
//   bytes are new. Where the file system refuses the ACL, the mode alone
//   stands, with group bits no wider than the ACL's entry for the owning
//   group (the group bits of a file with an ACL show the ACL's mask, not that
//   entry). Where the group cannot be kept (the file stays in the writer's
//   group), neither the new group nor the other users get more than both the
//   old group and the others had: the group and other bits (the ACL's entries
//   for the owning group and the others) become what both gave, so that a
//   file of mode 0640 in a group the writer is not in becomes 0600. The old
//   file's attributes come from that very file: through its descriptor's
//   name in /proc, without opening it (a file of mode 0200 gives them too);
//   where that fails (no /proc), through a descriptor of it opened for
//   reading and checked (device and inode) to be it, which no later rename
//   can redirect; and only where the process may not read it (its own file
//   of mode 0200, without /proc) by its path, checked to name it before and
//   after. That last read has a limit: a user who may rename in the folder
//   can exchange another file into the name and back between the two checks,
//   and the new file then gets that other file's ACL. Its "user."
//   attributes that the process may not read (the kernel asks read access
//   for them) are not carried over;
// - a new file, what open(O_CREAT) with mode 0666 gives in the folder: the
//   folder's default ACL with its permissions less execute (the umask does
//   not apply), or, without one, 0666 less the umask. It is the process's own.
//
// Leftovers. A writer killed part way leaves its temporary file behind; the
// first write of a process into a folder removes those of writers that are
// gone, so that a game that crashes while saving does not fill the player's
// folder. A file is removed only when it is certainly such a leftover:
// - its name is a temporary name: a prefix, a token of 24 random hexadecimal
//   digits and 8 more that check them and the prefix, then ".tmp" (".tmp.old"
//   for an old file CommitTogether kept, ".aside" for one a roll-back was
//   removing when it was cut short), which no person writes by chance;
// - it is a regular file of one link, owned by the user the process runs as;
// - no writer is at work on it: a writer holds an exclusive lock (flock) on its
//   temporary file from the moment it makes it until it has renamed or
//   dropped it, and the clear-up takes that lock before it removes a file;
// - no note of a change (below) names it.
// The writer's process id plays no part: a process in another pid namespace,
// or on another machine sharing the folder, cannot be seen through it.
//
// Every rename, unlink and mode or owner change of a write or a roll-back,
// and why none can harm a file the engine did not make:
// - the temporary is made with O_CREAT|O_EXCL|O_NOFOLLOW under a fresh token
//   name, so it is always a new file of this process; its fchown, fchmod and
//   the unlink that drops it (Abandon, a failed Open) touch only it;
// - the rename of a temporary over its target replaces only a regular file
//   (looked at in Open and again just before the rename) that the caller
//   asked to replace, reached only through links the shared-folder rule
//   allows; the new file keeps its mode less the set-id bits, its access ACL,
//   its user attributes, and its owner. A FIFO or a socket put at the name
//   between that last look and the rename is still replaced (the rename
//   cannot be told to replace regular files only): only someone who may
//   already delete that name (write access to its folder, and in a shared
//   folder ownership of what it held) can put it there, so nothing is lost
//   that they could not remove themselves, and the new file takes the name
//   as it would had they deleted it;
// - a note is published by a rename that replaces nothing (or, where the file
//   system lacks that, a second name, which fails where one exists, and the
//   unlink of the note's own temporary); the old file is kept by a second
//   name (linkat, which fails where one exists), dropped again only when the
//   target was replaced meanwhile and it names what the target holds;
// - after the renames the note and the kept second names are unlinked: files
//   this writer made and still holds the lock of, and second names of files
//   it just replaced;
// - a roll-back exchanges a kept old file with its target (renameat2, one
//   step that removes no name) and checks both names after it: a target that
//   no longer holds what the exchange put there stays as it is; otherwise a
//   second exchange gives a target what it held unless it changed again. One
//   cut short right after its exchange (the target holds the recorded old
//   file, the kept old file's name the recorded new one) is finished by the
//   next: only the new file goes, removed as below;
// - a roll-back removes a file by renaming it, without replacing, to a fresh
//   ".aside" name of its own, unlinking it there only when it is the file the
//   note recorded (device, inode, size, time), else renaming it back without
//   replacing; an ".aside" name left by a roll-back cut short is unlinked by
//   the next roll-back only when it holds the recorded new file, or the old
//   one while its target still holds it too, and by the clear-up only as a
//   leftover (above) once no note of its target is left;
// - the clear-up unlinks only leftovers as above.
// A file system that cannot rename in one step without replacing refuses the
// roll-back instead of taking two steps.
#pragma once
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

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

// Tells whether open files (in the order of their targets' names) hold a
// complete set written together, such as a pack's data file and its index.
// Only the roll-back of a note of an earlier build, which recorded no
// identities, asks it: the contents must then prove what the names claim.
using CommitSetCheck_f = std::function<bool(const std::vector<std::string>& targets, const std::vector<int>& fds)>;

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
    // Writes the bytes at offset, over bytes written already (a header filled
    // in once what follows it is known); a range past what was written is
    // refused (EINVAL). Fails as Write does.
    bool WriteAt(uint64_t offset, const void* bytes, size_t count);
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
    // Why the write failed, in words: what stood in its way when that is more
    // than the host's error (a note of an unfinished change), else the
    // host's text of the error.
    std::string GetFailureText() const;
    size_t GetBytesWritten() const { return m_written; }
    const std::string& GetTarget() const { return m_target; }

private:
    friend bool CommitTogether(ReplacingFile_c* const* files, int count, const CommitSetCheck_f& check);
    void Fail(int error, const std::string& reason = std::string());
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
    std::string m_reason;
    size_t m_written = 0;
    bool m_synced = false;
    // Gives the complete file its final mode, ACL and user attributes; false
    // (failed) when it cannot have them.
    bool GiveFinalPermissions();

    // The mode the file takes once complete; a note keeps its owner-only one.
    mode_t m_finalMode = 0600;
    bool m_keepPrivate = false;
    // It replaces a file, whose access ACL (empty: none) and user attributes
    // it gets once complete.
    bool m_replaces = false;
    std::string m_acl;
    std::vector<std::pair<std::string, std::string>> m_userAttributes;
    // The owner and group of the file it replaces, given to it when complete
    // where the process may; m_groupLost when the group could not be kept.
    uid_t m_owner = 0;
    gid_t m_group = 0;
    bool m_groupLost = false;
    // Gives it that owner and group, as far as the process may.
    void KeepOwner();
};

// Commits files that belong together (a pack's data and index), all in one
// folder: all are synced before any is renamed, and when a rename fails the
// files already renamed get their old content back, so that either every
// target holds its new content or every one its old. Before the first rename
// a note of the change is written beside the first target (".<first
// target>.~<token>.~commit", readable by its owner alone) and each old file
// is kept under a second name (its replacement's temporary name and ".old").
// The note records, for each file, the identity (device, inode, size,
// modification time) of the new file and of the old one; the writer holds the
// note's lock until the note is gone, and it reports success only then. When
// the writer dies between two renames, the next commit or open of those files
// (RecoverCommitTogether) finds the note and puts the old files back.
//
// Notes of these files found before the commit: one of a writer that died is
// rolled back first; one of another writer at work fails the commit at once
// (EBUSY); one of this user that cannot be rolled back fails it with the note
// named, what it names and what to do (GetFailureText of the first file).
// Notes of other users, files that are no notes of this engine and notes that
// no longer match anything they recorded (stale) are said once on standard
// error and stop nothing. check proves the notes of an earlier build (see
// CommitSetCheck_f). False on failure; every file is then abandoned.
bool CommitTogether(ReplacingFile_c* const* files, int count, const CommitSetCheck_f& check = {});

enum NoteAction_e {
    kRollBackNotes,  // a dead writer's change of these files is undone
    kReportNotes,    // nothing in the folder changes: each note found is said
};

// The notes of a CommitTogether whose targets are hostPaths (the first one
// names the note; all must be in one folder). A note is obeyed only when it
// is certainly the engine's and about these files: a regular file of one
// link owned by the user the process runs as, whose lock no writer holds, of
// this format (or an earlier one whose files check proves), whose targets
// are among hostPaths' names and whose temporaries are names of the engine
// for those targets, and whose every file is in a state the writer's steps or
// an earlier roll-back leave, each named file being the very one the note
// recorded. A roll-back takes a name over only in a step that cannot replace
// what it did not check (renameat2 exchanging or refusing to replace; a file
// system without them refuses the roll-back), and says in one line on
// standard error each file it puts back or removes. Any other note stays as
// it is, said in one line naming it, the reason, and what to do. With
// kReportNotes nothing is rolled back and each note found is said in one
// line. False only when a roll-back was begun and a step failed (its note
// then stays for a later attempt).
bool RecoverCommitTogether(const std::vector<std::string>& hostPaths, NoteAction_e action = kRollBackNotes,
                           const CommitSetCheck_f& check = {});

// True when name is a temporary name of the engine (a replacing file's
// temporary, or an old file CommitTogether keeps beside it).
bool IsTemporaryName(const char* name);

// Removes every leftover temporary file in the folder (see the top of this
// file) except those a note names. Notes are not rolled back here: only a
// process that opens or writes their files does that. Notes that are no
// notes of this engine, or of other users, are said on standard error, one
// line for each reason with their count. Returns the number of files
// removed. Writes call it for their folder once per process; the save
// storage calls it at start-up.
int RemoveLeftoverTemporaries(const std::string& folder);

// Replaces the file at hostPath with count bytes (0 makes an empty file). On
// failure the old file stays as it was; *error, when given, gets the host's
// error code, and *failureText why in words (ReplacingFile_c::GetFailureText).
bool ReplaceFileContents(const std::string& hostPath, const void* bytes, size_t count, int* error = nullptr,
                         const char* temporaryPrefix = nullptr, std::string* failureText = nullptr);

}  // namespace orm
