/*
 * Gives scripts a "SaveHelper" table of functions that make folders, write and read whole save
 * files as BinaryStreamers, delete files and folder trees, rename files and list saves by company
 * name. Each path from a script first goes through MountPath and then to the mount manager.
 * SaveTarget sends any path inside the save folder to that folder's write mount alone, so reads
 * and existence checks see the same files that writes touch. EnumerateSaveDataUTF8 fills one
 * shared list, and the three GetEnumerateSaveData functions index into it, so a script must list a
 * folder before asking about its entries. Company names become file names in one of two ways:
 * escaped text for a save kept as a file, or a scrambled hex name for a split save kept as a
 * folder. Listing reverses whichever way fits the entry's kind.
 */
#include "lib/varrow_misc/save_helper.h"

#include <errno.h>

#include <cstdio>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "engine/core/debug_stream.h"
#include "engine/core/std_string.h"
#include "engine/file/mount_manager.h"
#include "engine/file/replace_file.h"
#include "engine/file/tree_delete_guard.h"
#include "engine/file/user_folders.h"
#include "engine/savedata/save_storage.h"
#include "lib/varrow_misc/binary_streamer.h"
#include "lib/varrow_misc/data_pack.h"
#include "script/gmBind.h"
#include "script/gmDoc.h"
#include "script/gmMachine.h"
#include "script/gmPath.h"
#include "script/gmThread.h"

namespace varrow_misc {

namespace {

// The largest save LoadBinaryStreamerUTF8 reads.
constexpr i64 kMaxLoadSize = i64(256) << 20;
// Folder trees deeper than this are not deleted.
constexpr int kMaxDeleteDepth = 64;
// Goes in front of the company name before scrambling, so that decoding can recognise a split-save
// folder. A folder whose decoded bytes do not begin with these four bytes is not a save, which is
// why the decoder compares and cuts exactly 4 bytes.
constexpr char kSplitPrefix[] = "MRB_";

// The path as the mount manager takes it: '\\' is '/', as everywhere in the
// file layer, so that a mount's prefix matches either.
std::string MountPath(const char* path)
{
    // A null path becomes the empty string, which matches no mount and is never inside the save
    // folder.
    std::string p = path ? path : "";
    for (char& c : p)
        if (c == '\\') c = '/';
    return p;
}

// A host path with "//", "." and ".." folded as the mounts fold a name, and
// no '/' at its end but the root's. Both sides of a comparison of paths go
// through it, so that a data folder given as "D//xdg", "D/./xdg" or
// "D/zz/../xdg" names the same folder as "D/xdg".
std::string FoldedPath(const std::string& path)
{
    // Works on the text alone and never reads the disk, so links are not resolved. Example:
    // "/d/zz/../xdg/" normalises to "/d/xdg/", and the loop below then trims it to "/d/xdg".
    std::string folded = std::filesystem::path(path).lexically_normal().generic_string();
    while (folded.size() > 1 && folded.back() == '/') folded.pop_back();
    return folded;
}

// Whether a path names the save folder or something in it, the path and the
// folder both folded.
bool InSaveFolder(const std::string& path)
{
    // An empty save folder path, an empty path, or a relative or mounted name (anything not
    // starting with '/') is never in the save folder.
    const std::string raw = orm::GetSaveFolderPath(kSaveFolderName);
    if (raw.empty() || path.empty() || path[0] != '/') return false;
    const std::string folder = FoldedPath(raw);
    const std::string normal = FoldedPath(path);
    // When the save folder folds to the root, every absolute path is inside it.
    if (folder == "/") return true;
    // The prefix must end at a name boundary. With folder "/h/s", both "/h/s" and "/h/s/a" match,
    // but "/h/sx" does not.
    return normal.compare(0, folder.size(), folder) == 0 &&
           (normal.size() == folder.size() || normal[folder.size()] == '/');
}

// What a SaveHelper path reads. A path in the save folder reaches the one
// file system its writes go to, and that one alone: the packs the game
// mounts over the disk hold names relative to the working folder, and one
// whose name reads like a save folder path ("home/ann/.local/share/...")
// would otherwise be loaded in place of the save just written, and keep a
// deleted save existing. Every other path is read through the mount manager,
// packs first, as the game's other loaders read it.
class SaveTarget {
public:
    // Only a save-folder path looks up a write mount. FindWriteMount fills m_rest with the path
    // that mount takes. If no mount takes the path, m_fileSystem stays null, and every query below
    // then answers false or null instead of falling back to the mount manager.
    SaveTarget(orm::MountManager_c* mounts, const std::string& path) : m_mounts(mounts), m_path(path)
    {
        if (InSaveFolder(m_path)) {
            m_alone = true;
            m_fileSystem = mounts->FindWriteMount(m_path.c_str(), &m_rest, nullptr);
        }
    }
    // Gives back the write mount taken in the constructor. Copying is deleted so that this release
    // happens exactly once.
    ~SaveTarget()
    {
        if (m_fileSystem) m_mounts->ReleaseWriteMount(m_fileSystem);
    }
    SaveTarget(const SaveTarget&) = delete;
    SaveTarget& operator=(const SaveTarget&) = delete;

    bool Exists() const
    {
        // A save-folder path with no write mount never exists, whatever the packs hold.
        return m_alone ? m_fileSystem && m_fileSystem->Exists(m_rest) : m_mounts->Exists(m_path.c_str());
    }
    bool DirExists() const
    {
        return m_alone ? m_fileSystem && m_fileSystem->DirExists(m_rest) : m_mounts->DirExists(m_path.c_str());
    }
    orm::Stream_c* OpenRead() const
    {
        // Other paths read the mount manager's combined view, packs first.
        if (!m_alone) return m_mounts->OpenRead(m_path.c_str(), orm::kShareRead, 0);
        if (!m_fileSystem) return nullptr;
        orm::Stream_c* stream = m_fileSystem->OpenRead(m_rest, orm::kShareRead, 0);
        // A write-mount stream that opened but cannot be read is deleted here, so callers see it
        // the same as a missing file. The caller owns any stream returned.
        if (stream && !stream->IsReadable()) {
            delete stream;
            stream = nullptr;
        }
        return stream;
    }
    orm::DirEnum_c* OpenDir() const
    {
        if (!m_alone) return m_mounts->OpenDir(m_path.c_str());
        // The caller owns the returned enumerator. A path with no write mount cannot be listed.
        return m_fileSystem ? m_fileSystem->OpenDir(m_rest) : nullptr;
    }
    // The last name of the path.
    std::string LastName() const
    {
        const size_t slash = m_path.rfind('/');
        const size_t colon = m_path.rfind(':');
        // Cuts at whichever of the last '/' and the last ':' comes later. "memory:a/b" gives "b",
        // "memory:" gives "", and "save" (no separator) gives itself.
        const size_t cut = slash == std::string::npos ? colon : colon == std::string::npos ? slash : std::max(slash, colon);
        return cut == std::string::npos ? m_path : m_path.substr(cut + 1);
    }

private:
    orm::MountManager_c* m_mounts;
    // The path exactly as the caller passed it, already converted by MountPath.
    const std::string m_path;
    // Set only for paths inside the save folder. It picks the write-mount branch in every query.
    bool m_alone = false;
    orm::FileSystem_c* m_fileSystem = nullptr;
    // The remainder of the path that FindWriteMount reports for m_fileSystem. It is null until
    // then.
    const char* m_rest = nullptr;
};

// Each query builds and destroys its own SaveTarget, so every call looks up and releases a write
// mount afresh.
bool SaveExists(orm::MountManager_c* mounts, const std::string& path) { return SaveTarget(mounts, path).Exists(); }
bool SaveDirExists(orm::MountManager_c* mounts, const std::string& path)
{
    return SaveTarget(mounts, path).DirExists();
}

// The folder that holds path ("" for none: the path has no '/' after its first byte).
std::string ParentFolder(const std::string& path)
{
    const size_t slash = path.rfind('/');
    // "/a/b" gives "/a". "/a" gives "", because a slash at index 0 is the root's. "memory:x" has
    // no '/' and also gives "".
    return slash == std::string::npos || slash == 0 ? std::string() : path.substr(0, slash);
}

// Path separators, '%' itself (so that every '%' in an encoded name starts an escape), control
// bytes and DEL are escaped. A '.' is escaped only as the first byte, so an encoded name never
// starts with '.'. Listing skips such names as temporary files, and no encoded name can be "." or
// "..".
bool NeedsEscape(u8 c, size_t at) { return c == '/' || c == '\\' || c == '%' || c < 0x20 || c == 0x7F || (at == 0 && c == '.'); }

// Accepts hex digits in either case and gives -1 for any other byte. Callers treat -1 as "not an
// escape" or as a bad name.
int HexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The entries of a folder but "." and ".."; false when it cannot be listed.
bool ListFolder(orm::MountManager_c* mounts, const std::string& path, std::vector<orm::DirEntry_s>* entries)
{
    // Goes through SaveTarget, so a save-folder path is listed from its write mount only. The
    // unique_ptr owns the enumerator.
    std::unique_ptr<orm::DirEnum_c> list(SaveTarget(mounts, path).OpenDir());
    if (!list) return false;
    orm::DirEntry_s entry;
    while (list->Next(&entry))
        if (std::strcmp(entry.name, ".") != 0 && std::strcmp(entry.name, "..") != 0) entries->push_back(entry);
    return true;
}

// What a tree delete did: the entries it removed, and where it stopped.
struct DeleteTally {
    u64 removed = 0;
    std::string stoppedAt;
};

// Deletes one entry with the given operation; at the first that fails the
// tally names it with the system's reason.
bool DeleteOne(bool deleted, const std::string& path, DeleteTally* tally)
{
    // A successful delete only counts. On the first failure the reason is read from errno, which
    // every caller clears before the operation, so an older error is never reported.
    if (deleted) {
        ++tally->removed;
        return true;
    }
    const int error = errno;
    tally->stoppedAt = "stopped at `" + orm::ShownInLine(path) + "` (" +
                       (error != 0 ? std::strerror(error) : "its file system refused it") + ")";
    return false;
}

// Deletes the folder at path and everything under it, through the mount manager. depth counts
// levels below the first call. A path that is no folder counts as already gone and returns true. A
// folder that cannot be listed skips straight to RemoveDir, which can remove only an empty folder.
// A false return leaves tally->stoppedAt naming where the delete stopped.
bool DeleteTree(orm::MountManager_c* mounts, const std::string& path, int depth, DeleteTally* tally)
{
    // When listing succeeds, Delete is tried on the folder path before anything else, so a link is
    // removed before any of its entries could be walked.
    if (!SaveDirExists(mounts, path)) return true;
    std::vector<orm::DirEntry_s> entries;
    if (ListFolder(mounts, path, &entries)) {
        // A link in a folder's place is deleted as a file, and what it names
        // stays: the disk deletes a link as it deletes a file and refuses a
        // folder. (A file system that cannot be listed has no links.)
        if (mounts->Delete(path.c_str())) {
            ++tally->removed;
            return true;
        }
        // Deeper than 64 levels below the starting folder, the walk stops without deleting
        // anything more.
        if (depth >= kMaxDeleteDepth) {
            tally->stoppedAt = "stopped at `" + orm::ShownInLine(path) + "` (more than " +
                               std::to_string(kMaxDeleteDepth) + " folders deep)";
            return false;
        }
        for (const orm::DirEntry_s& entry : entries) {
            // Each child path is joined with the same rule scripts use through AppendPathUTF8.
            const std::string child = AppendSavePath(path, entry.name);
            // Cleared so that DeleteOne can tell an OS reason apart from a file system that simply
            // refused.
            errno = 0;
            // Folders recurse one level deeper and files are deleted in place. The walk stops at
            // the first entry that fails, so later entries are left untouched.
            if (entry.isDirectory ? !DeleteTree(mounts, child, depth + 1, tally)
                                  : !DeleteOne(mounts->Delete(child.c_str()), child, tally))
                return false;
        }
    }
    errno = 0;
    // Removes the folder itself once its entries are gone, or right away if it could not be
    // listed.
    return DeleteOne(mounts->RemoveDir(path.c_str()), path, tally);
}

}  // namespace

// Can be empty when the engine gives no save folder; callers check for that.
std::string GetSaveGameDirectory() { return orm::GetSaveFolderPath(kSaveFolderName); }

// For a split save, the prefix plus the company name is scrambled in place and then written as two
// lowercase hex digits per byte, so an N-byte name becomes 2*(N+4) characters. Otherwise each
// space becomes '_', each byte that NeedsEscape marks becomes "%XX", and other bytes are kept as
// they are. Example: "a b/c" becomes "a_b%2Fc", and ".x" becomes "%2Ex".
std::string CompanyNameToFileName(const std::string& company, bool split)
{
    std::string out;
    if (split) {
        std::string text = kSplitPrefix + company;
        ScrambleBuffer(text.data(), u32(text.size()));
        char pair[3];
        for (char c : text) {
            // A buffer of 3 holds the two hex digits and the terminating NUL.
            std::snprintf(pair, sizeof pair, "%02x", unsigned(u8(c)));
            out += pair;
        }
    } else {
        for (size_t i = 0; i < company.size(); ++i) {
            const u8 c = u8(company[i]);
            if (c == ' ') {
                out += '_';
            } else if (NeedsEscape(c, i)) {
                char escaped[4];
                // A buffer of 4 holds '%', two uppercase hex digits and the NUL.
                std::snprintf(escaped, sizeof escaped, "%%%02X", unsigned(c));
                out += escaped;
            } else {
                out += char(c);
            }
        }
    }
    // A name longer than kMaxCompanyFileName gives the empty string. The script binding turns that
    // into an error when the company name was not itself empty.
    return out.size() > kMaxCompanyFileName ? std::string() : out;
}

// Reverses CompanyNameToFileName for one listed name. The empty string means the name is not a
// save of the given kind.
std::string CompanyNameFromFileName(const std::string& file, bool split)
{
    std::string out;
    if (split) {
        // Only an even-length name made entirely of hex digits can be a split-save folder.
        if (file.size() % 2 != 0) return out;
        for (size_t i = 0; i < file.size(); i += 2) {
            const int high = HexValue(file[i]), low = HexValue(file[i + 1]);
            if (high < 0 || low < 0) return std::string();
            out += char(high * 16 + low);
        }
        // The decoded bytes go through the same ScrambleBuffer call the encoder used.
        ScrambleBuffer(out.data(), u32(out.size()));
        // A string shorter than four bytes, or one with a different start, compares unequal here
        // and is rejected.
        if (out.compare(0, 4, kSplitPrefix) != 0) return std::string();
        return out.substr(4);
    }
    // '_' reads back as a space. A '%' becomes one byte only when two hex digits of either case
    // follow it; otherwise the '%' is kept as it is. So every non-empty plain name decodes to a
    // non-empty company name.
    for (size_t i = 0; i < file.size(); ++i) {
        if (file[i] == '_') {
            out += ' ';
        } else if (file[i] == '%' && i + 2 < file.size() && HexValue(file[i + 1]) >= 0 && HexValue(file[i + 2]) >= 0) {
            out += char(HexValue(file[i + 1]) * 16 + HexValue(file[i + 2]));
            i += 2;
        } else {
            out += file[i];
        }
    }
    return out;
}

std::string AppendSavePath(const std::string& path, const std::string& name)
{
    // An empty path gives the name unchanged. A path that already ends in '/' or '\\' gets no
    // second separator: "a/" and "a" joined with "b" both give "a/b". The name itself is not
    // checked.
    if (path.empty()) return name;
    const char last = path.back();
    return last == '/' || last == '\\' ? path + name : path + "/" + name;
}

bool WriteFileReplacing(const std::string& path, const u8* bytes, size_t count, std::string* why)
{
    // On failure, the reason goes to why; the two null arguments are passed to ReplaceFileContents
    // unfilled.
    return orm::ReplaceFileContents(path, bytes, count, nullptr, nullptr, why);
}

bool SaveFile(const std::string& path, const u8* bytes, size_t count, orm::WriteFailure_s* failure)
{
    orm::MountManager_c* mounts = orm::GetMountManager();
    // With no mount manager, the failure names the path and says there are no mounts, and the call
    // returns false. failure may be null.
    if (!mounts && failure) *failure = {path, "there are no mounted file systems"};
    return mounts && mounts->WriteWholeFile(MountPath(path.c_str()).c_str(), bytes, count, failure);
}

namespace {

// One listed save: its name in the folder, the company name decoded from it, and whether it was a
// folder (a split save).
struct Entry {
    std::string file, company;
    bool split;
};
// One list, held in a function-local static, that all script calls share. EnumerateSaveDataUTF8
// clears and refills it, and the index getters read whatever the last listing left.
std::vector<Entry>& Entries()
{
    static std::vector<Entry> entries;
    return entries;
}

// Declares the gmBindArgs named args that every binding below reads its arguments through.
#define HELPER_CALL(signature) gmBindArgs args(thread, GM_BIND_SITE(signature))

// Whether the string argument i is a path holding a NUL byte (after its line):
// the call then answers its failure value.
bool Refused(const gmBindArgs& args, int i, const char* call) { return gmPathRefused(args.Arg(i).m_string, call); }

int gmGetSaveGameDirectoryUTF8(gmThread* thread)
{
    // The folders are made only when the path is non-empty, but the path is pushed either way,
    // even when empty.
    const std::string dir = GetSaveGameDirectory();
    // The data home and the game's folder in it are ours to provide: on a
    // fresh account neither exists, and scripts make only the folders below.
    if (!dir.empty()) orm::MakeUserFolders(dir, "saves");
    thread->PushNewString(dir.data(), i32(dir.size()));
    return GM_OK;
}

// The mount manager, or an error line when there is none (a program that
// made no engine).
orm::MountManager_c* Mounts(const gmBindArgs& args)
{
    orm::MountManager_c* mounts = orm::GetMountManager();
    // Raises a script error, so callers answer GM_EXCEPTION rather than a failure value.
    if (!mounts) args.Error("there are no mounted file systems");
    return mounts;
}

int gmCreateDirectoryUTF8(gmThread* thread)
{
    HELPER_CALL("CreateDirectoryUTF8( path )");
    const char* path;
    // Arguments are checked in a fixed order: a non-string is an exception, a missing mount
    // manager is an exception, and a refused path answers 0.
    if (!args.String(0, "path", path)) return GM_EXCEPTION;
    orm::MountManager_c* mounts = Mounts(args);
    if (!mounts) return GM_EXCEPTION;
    if (Refused(args, 0, "SaveHelper.CreateDirectoryUTF8")) {
        thread->PushInt(0);
        return GM_OK;
    }
    const std::string p = MountPath(path);
    // One level, as the save folder's own rule says. The disk answers
    // "made" when anything of that name is there: 1 only for a folder.
    errno = 0;
    // Counts as made only when a folder is there afterwards. A folder already there is success
    // without any create call.
    const bool ok = SaveDirExists(mounts, p) || (mounts->CreateDir(p.c_str()) && SaveDirExists(mounts, p));
    if (!ok) {
        // Captured at once, because the existence checks below may change errno.
        const int error = errno;
        const std::string parent = ParentFolder(p);
        const std::string name = SaveTarget(mounts, p).LastName();
        // The first matching reason wins: a missing parent, a file at the path, a last name of "."
        // or "..", the OS reason, and finally a generic line.
        const std::string why = !parent.empty() && !SaveDirExists(mounts, parent) ? "its parent folder does not exist"
                                : SaveExists(mounts, p)                            ? "a file is in its place"
                                : name == "." || name == ".."                      ? "`.` and `..` name no new folder"
                                : error != 0                                       ? std::strerror(error)
                                                                                   : "no file system takes it";
        const std::string line = "CreateDirectoryUTF8: `" + orm::ShownInLine(path) + "` not made: " + why + "\n";
        orm::WriteDebugOutput(line.data(), line.size());
    }
    thread->PushInt(ok ? 1 : 0);
    return GM_OK;
}

int gmSaveBinaryStreamerUTF8(gmThread* thread)
{
    HELPER_CALL("SaveBinaryStreamerUTF8( path, streamer )");
    const char* path;
    BinaryStreamer* streamer = nullptr;
    // Either argument of the wrong kind is an exception before any mount or file is touched.
    if (!args.String(0, "path", path) || !args.Object(1, "streamer", streamer)) return GM_EXCEPTION;
    orm::MountManager_c* mounts = Mounts(args);
    if (!mounts) return GM_EXCEPTION;
    if (Refused(args, 0, "SaveHelper.SaveBinaryStreamerUTF8")) {
        thread->PushInt(0);
        return GM_OK;
    }
    const u8* contents = streamer->GetContents();
    orm::WriteFailure_s failure;
    // A streamer with no contents writes an empty file. ReleaseContents is called with the same
    // pointer GetContents returned, before the outcome is looked at.
    const bool ok = SaveFile(path, contents, contents ? streamer->ByteSize() : 0, &failure);
    streamer->ReleaseContents(contents);
    if (!ok) {
        // A missing folder is named; any other failure (a file in the folder's
        // place included) gives the system's reason.
        const std::string p = MountPath(path);
        const std::string folder = ParentFolder(p);
        const std::string name = SaveTarget(mounts, p).LastName();
        // The folder is called missing only when neither a folder nor a file has that name. A file
        // in the folder's place falls through to the reason the write gave.
        const std::string why = !folder.empty() && !SaveDirExists(mounts, folder) && !SaveExists(mounts, folder)
                                    ? "its folder `" + orm::ShownInLine(folder) + "` does not exist"
                                : name == "." || name == ".." ? "`.` and `..` name no file"
                                                              : failure.reason;
        const std::string line = "save `" + orm::ShownInLine(path) + "` not written: " + why + "\n";
        orm::WriteDebugOutput(line.data(), line.size());
    }
    thread->PushInt(ok ? 1 : 0);
    return GM_OK;
}

// One line for a save that is there but is not loaded: the path and why.
void SayNotLoaded(const char* path, const std::string& why)
{
    const std::string line = "save `" + orm::ShownInLine(path) + "` not loaded: " + why + "\n";
    orm::WriteDebugOutput(line.data(), line.size());
}

int gmLoadBinaryStreamerUTF8(gmThread* thread)
{
    HELPER_CALL("LoadBinaryStreamerUTF8( path )");
    const char* path;
    if (!args.String(0, "path", path)) return GM_EXCEPTION;
    orm::MountManager_c* mounts = Mounts(args);
    if (!mounts) return GM_EXCEPTION;
    // A refused path returns without pushing anything, so the script gets null, as for a missing
    // save.
    if (Refused(args, 0, "SaveHelper.LoadBinaryStreamerUTF8")) return GM_OK;
    const SaveTarget target(mounts, MountPath(path));
    // Cleared so that a failed open leaves only its own error.
    errno = 0;
    std::unique_ptr<orm::Stream_c> stream(target.OpenRead());
    if (!stream) {
        // No file is nothing to load. A file that is there and does not open
        // is said with the system's reason; one that is no regular file the
        // disk has named already.
        const int error = errno;
        // Errors that mean the name is absent or is not a regular file stay silent. Any other
        // error is reported only when the file is actually there.
        if (error != 0 && error != ENOENT && error != ENOTDIR && error != EISDIR && error != EINVAL &&
            target.Exists())
            SayNotLoaded(path, std::strerror(error));
        return GM_OK;
    }
    const i64 size = stream->Size();
    // Example: a 300 MiB file is larger than the 268,435,456-byte limit, so it gets one line and
    // the call answers null.
    if (size > kMaxLoadSize)
        SayNotLoaded(path, "it holds " + std::to_string(size) + " bytes, more than the " +
                               std::to_string(kMaxLoadSize) + " a save may");
    // An empty file, or a size the stream cannot give, answers null without a line.
    if (size <= 0 || size > kMaxLoadSize) return GM_OK;
    std::vector<u8> bytes(static_cast<size_t>(size));
    // The u32 cast cannot truncate, because size is at most 256 MiB here. A short read shrinks the
    // buffer to the bytes actually read.
    bytes.resize(stream->Read(bytes.data(), u32(size)));
    // The file is closed before the streamer is built.
    stream.reset();
    // Zero bytes read answers null, the same as an empty file.
    if (bytes.empty()) return GM_OK;
    // The strong handle holds the streamer while it is pushed to the script as a BinaryStreamer
    // object.
    common::StrongHandle<BinaryStreamer> streamer(new BinaryStreamerMemory());
    streamer->OpenMemory(BinaryStreamer::kReadWrite, &bytes);
    StrongWrapper<BinaryStreamer>::Push(thread, streamer.Get());
    return GM_OK;
}

int gmDeleteDirectoryUTF8(gmThread* thread)
{
    HELPER_CALL("DeleteDirectoryUTF8( path )");
    const char* path;
    if (!args.String(0, "path", path)) return GM_EXCEPTION;
    orm::MountManager_c* mounts = Mounts(args);
    if (!mounts) return GM_EXCEPTION;
    if (Refused(args, 0, "SaveHelper.DeleteDirectoryUTF8")) {
        thread->PushInt(0);
        return GM_OK;
    }
    const std::string p = MountPath(path);
    // The check compares the path with the save folder and the protected folders before anything
    // is deleted. A refusal answers 0 and deletes nothing.
    const orm::TreeDeleteCheck_s check = orm::CheckMountPathTreeDelete(mounts, p, GetSaveGameDirectory());
    if (!check.refusal.empty()) {
        orm::SayTreeDeleteRefused("SaveHelper.DeleteDirectoryUTF8", path, check.refusal);
        thread->PushInt(0);
        return GM_OK;
    }
    // A folder that is not there answers 1, as one already deleted.
    if (!SaveDirExists(mounts, p)) {
        thread->PushInt(1);
        return GM_OK;
    }
    DeleteTally tally;
    bool ok;
    if (check.onDisk) {
        // On the disk the folder is judged by what it is and walked by
        // descriptor; a link at the path goes as a file, its target untouched.
        orm::TreeDeleteWay_s way;
        // Stops at the first entry that cannot be removed, and removes a link at the path itself
        // without following it.
        way.stopAtFirstFailure = true;
        way.removeNamedLink = true;
        const orm::TreeDeleteResult_s result = orm::DeleteHostTree(check.hostPath, way);
        if (!result.refusal.empty()) {
            orm::SayTreeDeleteRefused("SaveHelper.DeleteDirectoryUTF8", path, result.refusal);
            thread->PushInt(0);
            return GM_OK;
        }
        // Only kTreeGone counts as success.
        ok = result.outcome == orm::kTreeGone;
        tally.removed = result.removed;
        if (result.outcome == orm::kTreeLeft) {
            // Names the first entry left inside the tree, unless none is left or that entry is "."
            // (the folder itself). In those cases it names the folder, with the folder's own
            // reason.
            const bool inside = result.left > 0 && result.firstLeft != ".";
            tally.stoppedAt = "stopped at `" + orm::ShownInLine(inside ? AppendSavePath(p, result.firstLeft) : p) +
                              "` (" + (result.left > 0 ? result.firstWhy : result.selfWhy) + ")";
        }
    } else {
        // Paths not on the disk use the mount-level walk above, which starts at depth 0.
        ok = DeleteTree(mounts, p, 0, &tally);
    }
    // A delete that stopped part way says so: 0 alone would read as nothing lost.
    if (!ok && tally.removed > 0)
        orm::SayTreeDeletePartial("SaveHelper.DeleteDirectoryUTF8", path,
                                  std::to_string(tally.removed) + (tally.removed == 1 ? " entry" : " entries") +
                                      " removed, " + tally.stoppedAt);
    // A partial delete still answers 0; the line before it reports what was removed.
    thread->PushInt(ok ? 1 : 0);
    return GM_OK;
}

int gmDeleteFileUTF8(gmThread* thread)
{
    HELPER_CALL("DeleteFileUTF8( path )");
    const char* path;
    if (!args.String(0, "path", path)) return GM_EXCEPTION;
    orm::MountManager_c* mounts = Mounts(args);
    if (!mounts) return GM_EXCEPTION;
    if (Refused(args, 0, "SaveHelper.DeleteFileUTF8")) {
        thread->PushInt(0);
        return GM_OK;
    }
    const std::string p = MountPath(path);
    // A path with nothing there answers 1, since the file is already gone. For a save-folder path,
    // existence is checked on the write mount only.
    thread->PushInt(!SaveExists(mounts, p) || mounts->Delete(p.c_str()) ? 1 : 0);
    return GM_OK;
}

int gmAppendPathUTF8(gmThread* thread)
{
    HELPER_CALL("AppendPathUTF8( path, name )");
    const char *path, *name;
    if (!args.String(0, "path", path) || !args.String(1, "name", name)) return GM_EXCEPTION;
    // Only joins text: no mount manager is needed and no path is refused.
    const std::string joined = AppendSavePath(path, name);
    thread->PushNewString(joined.data(), i32(joined.size()));
    return GM_OK;
}

int gmDoesFileExistUTF8(gmThread* thread)
{
    HELPER_CALL("DoesFileExistUTF8( path )");
    const char* path;
    if (!args.String(0, "path", path)) return GM_EXCEPTION;
    orm::MountManager_c* mounts = Mounts(args);
    if (!mounts) return GM_EXCEPTION;
    // A refused path answers 0, as a missing file does.
    thread->PushInt(!Refused(args, 0, "SaveHelper.DoesFileExistUTF8") && SaveExists(mounts, MountPath(path)) ? 1 : 0);
    return GM_OK;
}

int gmRenameFileUTF8(gmThread* thread)
{
    HELPER_CALL("RenameFileUTF8( old_path, new_path )");
    const char *from, *to;
    if (!args.String(0, "old_path", from) || !args.String(1, "new_path", to)) return GM_EXCEPTION;
    orm::MountManager_c* mounts = Mounts(args);
    if (!mounts) return GM_EXCEPTION;
    // Either path being refused answers 0 before anything moves.
    if (Refused(args, 0, "SaveHelper.RenameFileUTF8") || Refused(args, 1, "SaveHelper.RenameFileUTF8")) {
        thread->PushInt(0);
        return GM_OK;
    }
    // Whether a move across file systems or onto an existing name succeeds is up to Move.
    thread->PushInt(mounts->Move(MountPath(from).c_str(), MountPath(to).c_str()) ? 1 : 0);
    return GM_OK;
}

int gmConvertCompanyNameToFilename(gmThread* thread)
{
    HELPER_CALL("ConvertCompanyNameToFilename( company, split )");
    const char* company;
    if (!args.String(0, "company", company)) return GM_EXCEPTION;
    // The length comes from the string object, so bytes after an embedded NUL are kept, and NUL
    // itself is escaped as a control byte.
    const gmStringObject* s = args.Arg(0).GetStringObjectSafe();
    // A missing or null split argument reads as false, giving a plain file name.
    const gmVariable split = args.Arg(1);
    const std::string name =
        CompanyNameToFileName(std::string(company, size_t(s->GetLength())), split.IsTrue());
    // An empty result from a non-empty name can only mean the encoded name was too long.
    if (name.empty() && s->GetLength() > 0)
        return args.Error("the company name gives a file name longer than %zu bytes", kMaxCompanyFileName);
    thread->PushNewString(name.data(), i32(name.size()));
    return GM_OK;
}

int gmEnumerateSaveDataUTF8(gmThread* thread)
{
    HELPER_CALL("EnumerateSaveDataUTF8( directory )");
    const char* path;
    if (!args.String(0, "directory", path)) return GM_EXCEPTION;
    orm::MountManager_c* mounts = Mounts(args);
    if (!mounts) return GM_EXCEPTION;
    if (Refused(args, 0, "SaveHelper.EnumerateSaveDataUTF8")) {
        thread->PushInt(0);
        return GM_OK;
    }
    std::vector<Entry>& entries = Entries();
    // Cleared first, so a refused, missing or unlistable folder leaves an empty list, and the
    // getters then reject every index.
    entries.clear();
    const std::string folder = MountPath(path);
    std::vector<orm::DirEntry_s> found;
    // Whether listing succeeds is not checked; a folder that cannot be listed gives a count of 0.
    if (SaveDirExists(mounts, folder)) ListFolder(mounts, folder, &found);
    for (const orm::DirEntry_s& entry : found) {
        // Temporary files: no company name starts with "." as written.
        if (entry.name[0] == '.') continue;
        // The entry's kind picks the decoding: folders are read as split saves, files as plain
        // names. A name that fails its decoding is left out.
        const bool split = entry.isDirectory != 0;
        std::string company = CompanyNameFromFileName(entry.name, split);
        if (!company.empty()) entries.push_back({entry.name, std::move(company), split});
    }
    thread->PushInt(i32(entries.size()));
    return GM_OK;
}

const Entry* EntryArg(const gmBindArgs& args)
{
    i32 index;
    if (!args.Int(0, "index", index)) return nullptr;
    // A negative index or one at or beyond the count is a script error that gives the count.
    // Example: with 3 saves listed, index 3 fails.
    if (index < 0 || size_t(index) >= Entries().size()) {
        args.Error("index %d outside the %zu listed saves", index, Entries().size());
        return nullptr;
    }
    return &Entries()[size_t(index)];
}

int gmGetEnumerateSaveDataFilename(gmThread* thread)
{
    HELPER_CALL("GetEnumerateSaveDataFilename( index )");
    const Entry* e = EntryArg(args);
    if (!e) return GM_EXCEPTION;
    // Gives the name exactly as listed, not re-encoded.
    thread->PushNewString(e->file.data(), i32(e->file.size()));
    return GM_OK;
}

int gmGetEnumerateSaveDataCompanyName(gmThread* thread)
{
    HELPER_CALL("GetEnumerateSaveDataCompanyName( index )");
    const Entry* e = EntryArg(args);
    if (!e) return GM_EXCEPTION;
    // Gives the decoded company name stored at listing time.
    thread->PushNewString(e->company.data(), i32(e->company.size()));
    return GM_OK;
}

int gmGetEnumerateSaveDataIsSplitted(gmThread* thread)
{
    HELPER_CALL("GetEnumerateSaveDataIsSplitted( index )");
    const Entry* e = EntryArg(args);
    if (!e) return GM_EXCEPTION;
    // 1 when the entry was a folder.
    thread->PushInt(e->split ? 1 : 0);
    return GM_OK;
}

#undef HELPER_CALL

// --- the reference (script/gmDoc.h) -------------------------------------------------------
// Save paths go to the mount manager ('\\' read as '/'): a mounted name
// ("memory:", "host:") reaches its file system, any other path is a host path.

GM_DOC_TABLE_PAGE("SaveHelper", "saves",
                  "Save files under the save folder: folders, whole-file writes and reads of memory streamers, "
                  "and the list of saves by company name.",
                  "saves-and-packs.md");

// Each row gives the function name, its arguments, its result and a description, in the same order
// as the registration table below.
const gmDocRow kSaveHelperDocs[] = {
    {"GetSaveGameDirectoryUTF8", "", "string -- host path",
     "The save folder ($XDG_DATA_HOME/Marrowbright); it need not exist yet."},
    {"CreateDirectoryUTF8", "path: string -- host path or mounted name",
     "int -- 1 when the folder exists afterwards, else 0",
     "Makes one folder level. A path that is not a string is an error and the call fails."},
    {"SaveBinaryStreamerUTF8",
     "path: string -- host path or mounted name of the file; streamer: BinaryStreamer -- what to write",
     "int -- 1 when written, else 0",
     "Writes the streamer's bytes as the whole file (on the disk a temporary file renamed over the old one), or "
     "nothing; a write that fails (a missing folder, a full disk) gives 0 and a line on standard error naming the "
     "file and why. Another kind is an error and the call fails."},
    {"LoadBinaryStreamerUTF8", "path: string -- host path or mounted name of the file", "BinaryStreamer or null",
     "A memory streamer holding the file's bytes; null for a missing or empty file, and for one that holds more "
     "than 256 MiB or is there but does not open, which a line on standard error names with the reason. A path "
     "that is not a string is an error and the call fails."},
    {"DeleteDirectoryUTF8", "path: string -- host path or mounted name", "int -- 1 when it is gone, else 0",
     "Deletes the folder and all it holds (a link is removed, not followed, also one the path names with / after "
     "it; under memory:, which cannot be listed, only an empty folder); 1 also when it is not there. A path that "
     "names no folder of its own (an empty one, /, memory: or host: alone, or one ending in . or ..), one that "
     "passes through the save folder and climbs out of it with .. (however //, /./, .. or a link spell it), and the "
     "working folder, the game folder, the save folder, the application-data or home folder, or any folder that "
     "holds one of them, each known by what it is whatever name reaches it (a link, .., a bind mount), are "
     "refused: 0, one line on standard error naming the path and why, and nothing deleted. A delete that stops at "
     "an entry it cannot remove (such a kept folder met inside the tree among them) answers 0, and when it removed "
     "anything first a line says how much and where it stopped. A path that is not a string is an error and the "
     "call fails."},
    {"DeleteFileUTF8", "path: string -- host path or mounted name", "int -- 1 when it is gone, else 0",
     "Deletes the file. A path that is not a string is an error and the call fails."},
    {"AppendPathUTF8", "path: string -- host path or mounted name; name: string -- file or folder name",
     "string -- the joined path",
     "The path with the name appended after one '/'. Another kind is an error and the call fails."},
    {"DoesFileExistUTF8", "path: string -- host path or mounted name", "int -- 1 or 0",
     "Whether a file is there (on the disk a folder too). A path that is not a string is an error and the call "
     "fails."},
    {"RenameFileUTF8", "old_path: string -- host path or mounted name; new_path: string -- on the same file system",
     "int -- 1 when renamed, else 0",
     "Renames (moves) the file within one file system; 0 when new_path exists or is on another. The disk finds a "
     "name in any case of its ASCII letters, so there a new name that differs from the old one only in letter "
     "case exists already (it is the old file) and the rename fails. Another kind is an error and the call fails."},
    {"ConvertCompanyNameToFilename", "company: string -- company name; split: any = null -- true for a split save (a folder)",
     "string -- file name",
     "The save's file name for a company name: the name with each space written '_', or a scrambled folder name "
     "for a split save. So \"two words\" and \"two_words\" give one file name, and names that differ only in "
     "the case of their ASCII letters name one save, which the save folder finds in any case: saving \"Cave\" "
     "writes over \"cave\" (see saves-and-packs.md, Save names). A name too long for a file name is an error and "
     "the call fails."},
    {"EnumerateSaveDataUTF8", "directory: string -- host path or mounted name of a save folder", "int -- saves found",
     "Lists the saves in the folder (files and split-save folders) for the GetEnumerateSaveData functions; 0 in "
     "memory:, which cannot be listed. A path that is not a string is an error and the call fails."},
    {"GetEnumerateSaveDataFilename", "index: int -- 0 to the count - 1", "string -- file name",
     "The file name of listed save index. An index outside the list is an error and the call fails."},
    {"GetEnumerateSaveDataCompanyName", "index: int -- 0 to the count - 1", "string -- company name",
     "The company name of listed save index. An index outside the list is an error and the call fails."},
    {"GetEnumerateSaveDataIsSplitted", "index: int -- 0 to the count - 1", "int -- 1 for a split save (a folder)",
     "Whether listed save index is a split save. An index outside the list is an error and the call fails."},
};
// Attaches the rows to the "SaveHelper" page declared above.
GM_DOC_TABLE("SaveHelper", kSaveHelperDocs);

}  // namespace

void RegisterSaveHelperLib(gmMachine* machine)
{
    // Every script function in this file, registered under the table name "SaveHelper".
    static const gmFunctionEntry kFunctions[] = {
        {"GetSaveGameDirectoryUTF8", &gmGetSaveGameDirectoryUTF8, nullptr},
        {"CreateDirectoryUTF8", &gmCreateDirectoryUTF8, nullptr},
        {"SaveBinaryStreamerUTF8", &gmSaveBinaryStreamerUTF8, nullptr},
        {"LoadBinaryStreamerUTF8", &gmLoadBinaryStreamerUTF8, nullptr},
        {"DeleteDirectoryUTF8", &gmDeleteDirectoryUTF8, nullptr},
        {"DeleteFileUTF8", &gmDeleteFileUTF8, nullptr},
        {"AppendPathUTF8", &gmAppendPathUTF8, nullptr},
        {"DoesFileExistUTF8", &gmDoesFileExistUTF8, nullptr},
        {"RenameFileUTF8", &gmRenameFileUTF8, nullptr},
        {"ConvertCompanyNameToFilename", &gmConvertCompanyNameToFilename, nullptr},
        {"EnumerateSaveDataUTF8", &gmEnumerateSaveDataUTF8, nullptr},
        {"GetEnumerateSaveDataFilename", &gmGetEnumerateSaveDataFilename, nullptr},
        {"GetEnumerateSaveDataCompanyName", &gmGetEnumerateSaveDataCompanyName, nullptr},
        {"GetEnumerateSaveDataIsSplitted", &gmGetEnumerateSaveDataIsSplitted, nullptr},
    };
    // The count is taken from the array size, so adding a row needs no other change.
    machine->AddFunctionTable(kFunctions, int(sizeof(kFunctions) / sizeof(kFunctions[0])), "SaveHelper");
    // No script's recursive delete takes the save folder, or the data folder
    // that holds it, whole.
    orm::KeepFolderWhole(&GetSaveGameDirectory, "the save folder");
    // Both are passed as getter functions, not as fixed paths, along with the names used in
    // refusal lines.
    orm::KeepFolderWhole(&orm::GetApplicationDataFolder, "the application-data folder");
}

}  // namespace varrow_misc
