/*
 * Implements the disk side of the save-data manager. A request's file and folder names are checked
 * as plain names and joined under the application-data folder, and the worker's calls then write,
 * read or delete that one file. Writes go through ReplaceFileContents, so a failed save leaves the
 * old file in place. Reads accept only a regular file of 1 to kMaxSavePayloadSize plus header
 * bytes and copy it into the caller's buffer; checking the image is left to the manager. Listing
 * filters the folder's entries through the same plain-name test, so temporary files are never
 * shown as saves.
 */
#include "engine/savedata/save_storage.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/core/clock.h"
#include "engine/core/debug_printf.h"
#include "engine/core/std_string.h"
#include "engine/file/read_limit.h"
#include "engine/file/replace_file.h"
#include "engine/file/user_folders.h"

namespace orm {

namespace {

// Passed to ReplaceFileContents as the temporary file's prefix. IsPlainSaveName refuses names that
// start with it, so a temporary file can never be loaded, deleted or listed as a save.
constexpr const char* kTemporaryPrefix = kSaveTemporaryPrefix;

bool IsFolder(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Stops at count bytes, end of file or any error other than EINTR, which is retried. The result
// can be short, and callers judge that themselves.
size_t ReadAll(int fd, u8* bytes, size_t count) {
    size_t got = 0;
    while (got < count) {
        const ssize_t n = ::read(fd, bytes + got, count - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    return got;
}

bool NamesArePlain(const SaveDataRequest_s& params) {
    return IsPlainSaveName(params.fileName, kSaveNameFieldSize) && IsPlainSaveName(params.folderName, kSaveNameFieldSize);
}

// Empty when a name is not plain or there is no application-data folder.
std::string SaveFilePath(const SaveDataRequest_s& params) {
    // Checked here as well as in GetSaveFolderPath because the file name is joined to the path
    // directly.
    if (!NamesArePlain(params)) return std::string();
    const std::string folder = GetSaveFolderPath(params.folderName);
    return folder.empty() ? folder : folder + "/" + params.fileName;
}

}  // namespace

std::string GetApplicationDataFolder() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    // Only an absolute value is taken; a relative XDG_DATA_HOME is ignored, as the XDG
    // base-directory rules require.
    if (xdg && xdg[0] == '/') return xdg;
    const char* home = std::getenv("HOME");
    if (!home || home[0] != '/') return std::string();
    return std::string(home) + "/.local/share";
}

std::string GetSaveFolderPath(const char* folderName) {
    if (!IsPlainSaveName(folderName, kSaveNameFieldSize)) return std::string();
    std::string base = GetApplicationDataFolder();
    if (base.empty()) return base;
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    if (base != "/") base += "/";
    return base + folderName;
}

Win7SaveDataManager_c* Win7SaveDataManager_c::Create() {
    Win7SaveDataManager_c* manager = new Win7SaveDataManager_c();
    manager->Register(true);
    // The manager is returned even when its worker could not be started.
    if (!manager->StartWorker()) DebugPrintf("The save-data worker could not be started.\n");
    return manager;
}

Win7SaveDataManager_c::~Win7SaveDataManager_c() {
    // The worker calls into this class: it must be gone before this part is.
    StopWorker();
}

i32 Win7SaveDataManager_c::WriteSaveImage(const SaveDataRequest_s& params, SaveDataBuffer_c* image, i32* platformValue) {
    if (platformValue) *platformValue = 0;
    // An empty image is refused before any folder is made.
    if (!image || image->GetSize() <= 0) return kSaveDataWriteFailed;
    if (!NamesArePlain(params)) return kSaveDataBadName;
    const std::string folder = GetSaveFolderPath(params.folderName);
    if (folder.empty()) return kSaveDataWriteFailed;
    // Only writes make the folder; a read or delete in a missing folder just fails to open or
    // counts as done.
    if (!MakeUserFolders(folder, "saves")) return kSaveDataWriteFailed;
    // Written beside the old save, synced and renamed over it: a save that
    // fails at any step (a full disk, an I/O error) leaves the old one whole.
    std::string why;
    if (!ReplaceFileContents(folder + "/" + params.fileName, image->GetData(), static_cast<size_t>(image->GetSize()),
                             nullptr, kTemporaryPrefix, &why)) {
        DebugPrintf("Save %s could not be written: %s\n", ShownInLine(folder + "/" + params.fileName).c_str(),
                    why.c_str());
        return kSaveDataWriteFailed;
    }
    return kSaveDataOk;
}

i32 Win7SaveDataManager_c::ReadSaveImage(const SaveDataRequest_s& params, AtomicRefHolder<SaveDataBuffer_c>* buffer,
                                         i64* imageSize) {
    if (imageSize) *imageSize = 0;
    if (!buffer) return kSaveDataOpenFailed;
    const std::string path = SaveFilePath(params);
    // An empty path means either a bad name or no application-data folder; NamesArePlain tells the
    // two cases apart for the result code.
    if (path.empty()) return NamesArePlain(params) ? kSaveDataOpenFailed : kSaveDataBadName;
    // Non-blocking, so that a pipe in place of the save cannot hold the worker.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return kSaveDataOpenFailed;
    struct stat st;
    // fstat on the open descriptor, not stat on the path, so the file that was checked is the one
    // that is read.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return kSaveDataOpenFailed;
    }
    // An empty file, or one larger than any save can be, is not a save.
    const i64 size = static_cast<i64>(st.st_size);
    // Payload limit plus the header: 134217728 bytes of payload at most, plus the header's bytes.
    const u64 most = static_cast<u64>(kMaxSavePayloadSize) + kSaveHeaderSize;
    if (size <= 0 || static_cast<u64>(size) > most) {
        if (size > 0)
            DebugPrintf("Save %s is not read: %s\n", ShownInLine(path).c_str(),
                        TooLargeReason(static_cast<u64>(size), most, "a save").c_str());
        ::close(fd);
        return kSaveDataBadImage;
    }
    // A null holder gets a new buffer of exactly the file's size; an existing one is grown, and
    // the size test below refuses a grow that fell short.
    if (!*buffer) {
        *buffer = new SaveDataBuffer_c(SaveDataBuffer_c::FileImage_t{}, static_cast<i32>(size), nullptr);
    } else {
        (*buffer)->GrowTo(static_cast<i32>(size));
    }
    if ((*buffer)->GetSize() < size) {
        ::close(fd);
        return kSaveDataBadImage;
    }
    // A short read is not treated as an error here: imageSize gets the count actually read, and
    // the manager's image check refuses stored bytes that do not fill the image.
    const size_t got = ReadAll(fd, (*buffer)->GetData(), static_cast<size_t>(size));
    ::close(fd);
    if (imageSize) *imageSize = static_cast<i64>(got);
    // A file that changed size while it was read is caught by the header check.
    return kSaveDataOk;
}

i32 Win7SaveDataManager_c::DeleteSaveImage(const SaveDataRequest_s& params) {
    const std::string path = SaveFilePath(params);
    if (path.empty()) return NamesArePlain(params) ? kSaveDataWriteFailed : kSaveDataBadName;
    // A missing file (ENOENT), or a folder name that is not a directory (ENOTDIR), counts as
    // deleted, so deleting twice succeeds.
    if (::unlink(path.c_str()) == 0 || errno == ENOENT || errno == ENOTDIR) return kSaveDataOk;
    return kSaveDataWriteFailed;
}

bool Win7SaveDataManager_c::ListSaveFiles(const char* folderName, Array<String_c>* out) {
    const std::string folder = GetSaveFolderPath(folderName);
    if (folder.empty() || !IsFolder(folder)) return false;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return false;
    // Entries are stat'ed relative to the open directory, so the folder path is not rebuilt for
    // each one.
    const int folderFd = ::dirfd(dir);
    while (const dirent* entry = ::readdir(dir)) {
        // Skips ".", "..", temporary files and anything no save could be named.
        if (!IsPlainSaveName(entry->d_name, static_cast<i32>(sizeof(entry->d_name)))) continue;
        struct stat st;
        // Flags of 0 follow symbolic links: a link to a directory is skipped, a link to a file is
        // listed, and a broken link fails the stat and is skipped.
        if (::fstatat(folderFd, entry->d_name, &st, 0) != 0 || S_ISDIR(st.st_mode)) continue;
        if (out) out->PushBack(String_c(entry->d_name));
    }
    ::closedir(dir);
    return true;
}

}  // namespace orm
