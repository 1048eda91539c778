// packtool: builds a pack (data file and index) from files on disk, and lists
// or extracts what a pack holds.
//
//   packtool [options] <output-base> <input>...
//   packtool -l <pack-base> [name...]
//   packtool -x <pack-base> <folder> [name...]
//
// An input is a directory (every regular file below it, named by its path
// relative to that directory) or name=path (the file at path, stored as name).
// Writes <output-base>.pkdwin and <output-base>.pkiwin; both appear only when
// the whole pack was written. An input is read only when it is a regular file
// at the moment it is opened (a FIFO or a device put at its path is refused,
// without waiting; a file under another program's lease is read once the lease
// is given up), and only whole: one that changes size while it is read writes
// no pack. Its bytes pass through in pieces (pack_sinks.h).
//
// A pack stores names only as hashes: -l lists every entry's hash, size,
// stored size and offset, with the name beside it when one of the names given
// hashes to it; -x writes every entry into the folder, under its name when one
// is given, else as <hash>.bin. Listing and extracting change nothing beside
// the pack: a note of an interrupted write found there is said in one line
// and left for the game's opening of the pack, or the next write, to roll
// back.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/std_string.h"
#include "engine/file/pack_file.h"
#include "engine/file/read_limit.h"
#include "engine/file/replace_file.h"
#include "tools/packtool/pack_sinks.h"

namespace fs = std::filesystem;

namespace {

// A name from the command line, a folder or a pack as a line shows it:
// control bytes escaped, so that no name begins a line of its own.
std::string Shown(const std::string& name) { return orm::ShownInLine(name); }

struct Input {
    std::string name;  // as stored
    std::string path;  // where it is read from
};

struct Options {
    unsigned recordSize = 16;
    bool compressEntries = false;
    bool compressImage = false;
    int level = 9;
    std::string output;
    std::vector<Input> inputs;
    bool unreadable = false;  // an input folder could not be read (said)
};

void Usage() {
    std::fprintf(stderr,
                 "usage: packtool [options] <output-base> <input>...\n"
                 "       packtool -l <pack-base> [name...]\n"
                 "       packtool -x <pack-base> <folder> [name...]\n"
                 "  -r, --records 12|16     index record size (default 16)\n"
                 "  -e, --compress-entries  store each entry as its own zlib stream (16-byte records)\n"
                 "  -z, --compress-image    store the whole data image as one zlib stream\n"
                 "  -L, --level 0-9         zlib level (default 9)\n"
                 "  input: a directory, or name=path\n"
                 "writes <output-base>.pkd%s and <output-base>.pki%s\n"
                 "  -l, --list              list the entries of <pack-base>.pkd%s: hash, size, stored size,\n"
                 "                          offset, and the name when one of the names given has that hash\n"
                 "  -x, --extract           write every entry into <folder>, as its name when one of the\n"
                 "                          names given has its hash, else as <hash>.bin\n",
                 orm::GetPlatformName(), orm::GetPlatformName(), orm::GetPlatformName());
}

// What a status names when it is no regular file, for the line that refuses it.
std::string NotARegularFile(mode_t mode) {
    if (S_ISDIR(mode)) return std::strerror(EISDIR);
    return std::string("it is ") +
           (S_ISFIFO(mode)   ? "a FIFO"
            : S_ISCHR(mode)  ? "a character device"
            : S_ISBLK(mode)  ? "a block device"
            : S_ISSOCK(mode) ? "a socket"
                             : "no file") +
           ", not a regular file";
}

// An input opened for reading, or -1 with *why; *size gets its size. It is
// opened without waiting (a FIFO would wait for a writer, a device for its
// line) and never as a controlling terminal, and what it is comes from the
// open descriptor, so that nothing put at its path after the folder was
// listed is read in its place: anything but a regular file is refused.
//
// A regular file that another program holds a lease on answers an open
// that may not wait with EWOULDBLOCK, and its holder is told to give the
// lease up. The file is then opened again, still without waiting, until
// the holder has (or the system has taken the lease back after its lease
// time), as an open that waits would: every try is one that cannot wait,
// so no FIFO or device put at the path in the meantime can hold the tool
// up, and the path's status between the tries stops the waiting as soon
// as the path names something else than a regular file.
int OpenInput(const std::string& path, uint64_t* size, std::string* why) {
    constexpr int kFlags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
    int fd = ::open(path.c_str(), kFlags);
    for (long pause = 1000000; fd < 0 && errno == EWOULDBLOCK;) {
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0) break;
        if (!S_ISREG(st.st_mode)) {
            *why = NotARegularFile(st.st_mode);
            return -1;
        }
        const timespec wait{0, pause};
        ::nanosleep(&wait, nullptr);
        pause = std::min(pause * 2, 16000000L);
        fd = ::open(path.c_str(), kFlags);
    }
    if (fd < 0) {
        *why = std::strerror(errno);
        return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        *why = std::strerror(errno);
    } else if (!S_ISREG(st.st_mode)) {
        *why = NotARegularFile(st.st_mode);
    } else if (static_cast<uint64_t>(st.st_size) > orm::kMaxWholeFileBytes) {
        *why = orm::TooLargeReason(static_cast<uint64_t>(st.st_size), orm::kMaxWholeFileBytes, "a pack entry");
    } else {
        // The descriptor keeps its flag, which reads of a regular file
        // ignore.
        *size = static_cast<uint64_t>(st.st_size);
        return fd;
    }
    ::close(fd);
    return -1;
}

enum Copy_e { kCopied, kReadFailed, kSinkFailed };

// Copies the open file of size bytes into the sink; *count gets the bytes
// copied. The reads ask for one byte more than is left, so that the read
// that finds the end is the one that takes the last bytes, and a file that
// is shorter or longer than its size (one that changed since its status was
// read) fails as a read does, with *why.
Copy_e CopyFile(int fd, uint64_t size, packtool::ByteSink_c& sink, uint64_t* count, std::string* why) {
    *count = 0;
    for (;;) {
        size_t room = 0;
        char* const to = sink.Room(&room);
        if (!to) return kSinkFailed;
        const size_t asked = static_cast<size_t>(std::min<uint64_t>(room, size - *count + 1));
        const ssize_t n = ::read(fd, to, asked);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            *why = std::strerror(errno);
            return kReadFailed;
        }
        if ((n == 0 && *count < size) || static_cast<uint64_t>(n) > size - *count) {
            *why = "it changed while it was read";
            return kReadFailed;
        }
        *count += static_cast<uint64_t>(n);
        if (!sink.Commit(static_cast<size_t>(n))) return kSinkFailed;
        if (*count == size && static_cast<size_t>(n) < asked) return kCopied;
    }
}

// Writes all of count bytes to a descriptor; false with errno set.
bool WriteAll(int fd, const char* bytes, size_t count) {
    while (count > 0) {
        const ssize_t n = ::write(fd, bytes, count);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = ENOSPC;
            return false;
        }
        bytes += n;
        count -= static_cast<size_t>(n);
    }
    return true;
}

// A file of no name in folder (or, where the file system cannot make one, one
// named and removed at once), for bytes read back before the process ends.
int OpenScratch(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) return fd;
    std::string name = (folder.empty() || folder.back() == '/' ? folder : folder + '/') + ".packtool-XXXXXX";
    const int named = ::mkostemp(name.data(), O_CLOEXEC);
    if (named < 0) return named;
    // The name goes only while it is still the file just made: a file put
    // at it in between keeps its name (the scratch file then keeps its own
    // until the tool ends, and is left behind).
    struct stat made {}, there {};
    if (::fstat(named, &made) == 0 && ::lstat(name.c_str(), &there) == 0 && made.st_dev == there.st_dev &&
        made.st_ino == there.st_ino)
        ::unlink(name.c_str());
    return named;
}

void PutLe32(std::string& out, uint32_t v) {
    const char b[4] = {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
                       static_cast<char>(v >> 24)};
    out.append(b, 4);
}

// Written beside the old file, synced and renamed over it: a failed write
// keeps the old file whole. *why says why it failed.
bool WriteAtomically(const std::string& path, const std::string& bytes, std::string* why) {
    return orm::ReplaceFileContents(path, bytes.data(), bytes.size(), nullptr, nullptr, why);
}

// `folder` + "/" + `name`, as a line shows a path below a folder input.
std::string Below(const std::string& folder, const char* name) {
    if (folder.empty()) return name;
    return folder.back() == '/' ? folder + name : folder + '/' + name;
}

// A link whose target cannot be found names no file; any other failure to
// read a status leaves it unknown whether a file is lost.
bool PointsNowhere(int error) {
    return error == ENOENT || error == ENOTDIR || error == ELOOP || error == ENAMETOOLONG;
}

bool CannotRead(const std::string& path, int error) {
    std::fprintf(stderr, "packtool: cannot read %s: %s\n", Shown(path).c_str(), std::strerror(error));
    return false;
}

// Adds every regular file below the open folder `fd` (at `path`, `name` below
// the input; the descriptor is closed) to found, links to files included and
// named by their own paths. What is left out says so in a line: a link to a
// folder (not followed, so that no link can lead the walk in a circle), a
// link that points nowhere, and anything that is no file or folder. A folder
// that cannot be read or entered, or an entry whose status cannot be read,
// fails the walk with its reason: a pack without its files would look whole.
// The type comes from the folder's listing; a status is asked only for a link
// (its target's) and for an entry the listing gives no type for.
bool WalkFolder(int fd, const std::string& path, const std::string& name, std::vector<Input>& found) {
    DIR* const dir = ::fdopendir(fd);
    if (!dir) {
        const int error = errno;
        ::close(fd);
        return CannotRead(path, error);
    }
    const std::unique_ptr<DIR, int (*)(DIR*)> closer(dir, ::closedir);
    bool entered = false;
    for (;;) {
        errno = 0;
        const dirent* const e = ::readdir(dir);
        if (!e) {
            if (errno != 0) return CannotRead(path, errno);
            return true;
        }
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
        // A folder that can be listed but not entered (no search right)
        // names its entries but gives none of them: it cannot be read.
        struct stat st {};
        if (!entered) {
            if (::fstatat(fd, ".", &st, 0) != 0) return CannotRead(path, errno);
            entered = true;
        }
        const std::string entryPath = Below(path, e->d_name);
        unsigned char type = e->d_type;
        if (type == DT_UNKNOWN) {
            if (::fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) return CannotRead(entryPath, errno);
            type = S_ISREG(st.st_mode)   ? DT_REG
                   : S_ISDIR(st.st_mode) ? DT_DIR
                   : S_ISLNK(st.st_mode) ? DT_LNK
                                         : DT_FIFO;  // (any other kind)
        }
        if (type == DT_LNK) {
            if (::fstatat(fd, e->d_name, &st, 0) != 0) {
                const int error = errno;
                if (!PointsNowhere(error)) return CannotRead(entryPath, error);
                std::fprintf(stderr, "packtool: %s left out: the link points nowhere (%s)\n", Shown(entryPath).c_str(),
                             std::strerror(error));
                continue;
            }
            if (S_ISDIR(st.st_mode)) {
                std::fprintf(stderr, "packtool: %s left out: a link to a folder is not followed\n",
                             Shown(entryPath).c_str());
                continue;
            }
            type = S_ISREG(st.st_mode) ? DT_REG : DT_FIFO;
        }
        if (type == DT_REG) {
            found.push_back({Below(name, e->d_name), entryPath});
        } else if (type == DT_DIR) {
            const int sub = ::openat(fd, e->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (sub < 0) return CannotRead(entryPath, errno);
            if (!WalkFolder(sub, entryPath, Below(name, e->d_name), found)) return false;
        } else {
            std::fprintf(stderr, "packtool: %s left out: not a regular file\n", Shown(entryPath).c_str());
        }
    }
}

bool ParseArgs(int argc, char** argv, Options& o) {
    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "-r" || a == "--records") {
            if (++i >= argc) return false;
            const std::string v = argv[i];
            if (v != "12" && v != "16") return false;
            o.recordSize = v == "12" ? 12 : 16;
        } else if (a == "-e" || a == "--compress-entries") {
            o.compressEntries = true;
        } else if (a == "-z" || a == "--compress-image") {
            o.compressImage = true;
        } else if (a == "-L" || a == "--level") {
            if (++i >= argc) return false;
            o.level = std::atoi(argv[i]);
            if (o.level < 0 || o.level > 9) return false;
        } else if (a == "-h" || a == "--help") {
            return false;
        } else if (!a.empty() && a[0] == '-') {
            std::fprintf(stderr, "packtool: unknown option %s\n", Shown(a).c_str());
            return false;
        } else {
            positional.push_back(a);
        }
    }
    if (positional.size() < 2) return false;
    if (o.compressEntries && o.recordSize != 16) {
        std::fprintf(stderr, "packtool: compressed entries need 16-byte records\n");
        return false;
    }
    o.output = positional[0];
    for (size_t i = 1; i < positional.size(); ++i) {
        const std::string& p = positional[i];
        const size_t eq = p.find('=');
        std::error_code ec;
        if (eq != std::string::npos && !fs::is_directory(p, ec)) {
            o.inputs.push_back({p.substr(0, eq), p.substr(eq + 1)});
        } else if (fs::is_directory(p, ec)) {
            // Each entry's name is its path below the folder, put together
            // as the walk goes down, with no look at the disk (resolving the
            // paths again for every entry cost two getcwd calls and a
            // readlink for each folder on the way).
            std::vector<Input> found;
            const int fd = ::open(p.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            const bool walked = fd < 0 ? CannotRead(p, errno) : WalkFolder(fd, p, std::string(), found);
            if (!walked) {
                o.unreadable = true;
                return false;
            }
            std::sort(found.begin(), found.end(), [](const Input& a, const Input& b) { return a.name < b.name; });
            o.inputs.insert(o.inputs.end(), found.begin(), found.end());
        } else if (fs::is_regular_file(p, ec)) {
            o.inputs.push_back({fs::path(p).filename().string(), p});
        } else {
            std::fprintf(stderr, "packtool: no such input %s\n", Shown(p).c_str());
            return false;
        }
    }
    return true;
}

// Lists (-l) or extracts (-x) the pack; `args` are what follows the option.
int ReadPack(bool extract, const std::vector<std::string>& args) {
    const size_t first = extract ? 2 : 1;
    if (args.size() < first) {
        Usage();
        return 2;
    }
    orm::PackFile_c pack(args[0].c_str(), false);
    const orm::Array<u32>* hashes = pack.GetEntryHashes();
    if (!pack.IsLoaded() || !hashes) {
        std::fprintf(stderr, "packtool: %s.pki%s and %s.pkd%s do not hold a pack\n", Shown(args[0]).c_str(),
                     orm::GetPlatformName(), Shown(args[0]).c_str(), orm::GetPlatformName());
        return 1;
    }
    std::map<uint32_t, std::string> names;
    for (size_t i = first; i < args.size(); ++i) names.emplace(orm::PackFile_c::HashPath(args[i].c_str()), args[i]);
    const fs::path folder = extract ? fs::path(args[1]) : fs::path();
    if (extract) {
        std::error_code ec;
        fs::create_directories(folder, ec);
    }
    int failures = 0;
    for (const u32 hash : *hashes) {
        const orm::PackEntry_s* e = pack.FindEntry(hash);
        if (!e) continue;
        const auto named = names.find(hash);
        char hashText[16];
        std::snprintf(hashText, sizeof(hashText), "%08x", hash);
        if (!extract) {
            std::printf("%s %10u %10u %10d%s%s\n", hashText, e->size, e->compressedSize, e->offset,
                        named != names.end() ? " " : "", named != names.end() ? Shown(named->second).c_str() : "");
            continue;
        }
        std::string bytes;
        if (e->size > 0) {
            std::unique_ptr<orm::Stream_c> in(pack.OpenEntry(hash));
            bytes.resize(e->size);
            if (!in || in->Read(bytes.data(), e->size) != e->size) {
                std::fprintf(stderr, "packtool: entry %s cannot be read\n", hashText);
                ++failures;
                continue;
            }
        }
        // A name that would climb out of the folder is written by its hash.
        fs::path out = folder / (std::string(hashText) + ".bin");
        if (named != names.end()) {
            const fs::path relative = fs::path(named->second).relative_path().lexically_normal();
            if (!relative.empty() && *relative.begin() != "..") out = folder / relative;
        }
        std::error_code ec;
        fs::create_directories(out.parent_path(), ec);
        std::string why;
        if (!WriteAtomically(out.string(), bytes, &why)) {
            std::fprintf(stderr, "packtool: cannot write %s: %s\n", Shown(out.string()).c_str(), why.c_str());
            ++failures;
            continue;
        }
        std::printf("%s %s\n", hashText, Shown(out.string()).c_str());
    }
    return failures ? 1 : 0;
}

// The largest a data image may grow: entry offsets are signed 32-bit.
constexpr uint64_t kMaxImageEnd = 0x7FFFFFFF;

// Writes the pack of o's inputs. Each entry is read once, a piece at a time,
// straight into the data file (or, for a compressed image, into a file of no
// name, compressed into the data file once the index is known), so that
// memory stays a few MiB whatever the sizes. The data file's and the index's
// temporaries are begun at their first write; a pack that fails before then
// leaves the folder as it was.
int BuildPack(const Options& o) {
    struct Record {
        uint32_t size, compressedSize, offset, hash;
    };
    const std::string dataPath = o.output + ".pkd" + orm::GetPlatformName();
    const std::string indexPath = o.output + ".pki" + orm::GetPlatformName();
    orm::ReplacingFile_c dataFile, indexFile;
    packtool::FileSink_c data(
        [&](const char* bytes, size_t count) {
            if (!dataFile.IsOpen() && (dataFile.HasFailed() || !dataFile.Open(dataPath))) return false;
            return dataFile.Write(bytes, count);
        },
        o.compressImage ? UINT64_MAX : kMaxImageEnd);
    // A compressed image begins with the stamp, known only once every entry
    // is: the entries wait in a scratch file (in the pack's own folder, which
    // is to hold the pack anyway) until then.
    int scratch = -1, scratchError = 0;
    const std::unique_ptr<int, void (*)(int*)> scratchCloser(&scratch, [](int* fd) {
        if (*fd >= 0) ::close(*fd);
    });
    packtool::FileSink_c image(
        [&](const char* bytes, size_t count) {
            if (scratch < 0) {
                const std::string folder = fs::path(dataPath).parent_path().string();
                scratch = OpenScratch(folder.empty() ? "." : folder);
                if (scratch < 0) {
                    scratchError = errno;
                    return false;
                }
            }
            if (WriteAll(scratch, bytes, count)) return true;
            scratchError = errno;
            return false;
        },
        kMaxImageEnd - orm::kPackPairStampSize);
    packtool::FileSink_c& entries = o.compressImage ? image : data;
    // Offsets count from the data file's first byte for a stored image (its
    // header and the stamp go first), from the image's for a compressed one.
    const uint64_t entriesBase = o.compressImage ? orm::kPackPairStampSize : 0;
    const auto failedWrite = [&]() {
        if (entries.PastLimit()) {
            std::fprintf(stderr, "packtool: the pack would pass 2 GiB\n");
        } else {
            const std::string why = dataFile.HasFailed()    ? dataFile.GetFailureText()
                                    : scratchError != 0     ? std::strerror(scratchError)
                                    : indexFile.HasFailed() ? indexFile.GetFailureText()
                                                            : std::strerror(EIO);
            std::fprintf(stderr, "packtool: cannot write %s: %s\n", Shown(o.output).c_str(), why.c_str());
        }
        return 1;
    };

    if (!o.compressImage) {
        std::string head;
        PutLe32(head, orm::kPackDataVersion);
        PutLe32(head, 0);
        PutLe32(head, orm::kPackPairMark);
        PutLe32(head, 0);  // the stamp, filled in at the end
        if (!data.Put(head.data(), head.size())) return failedWrite();
    }
    std::vector<Record> records;
    std::map<uint32_t, std::string> names;
    packtool::DeflateSink_c entryDeflater(o.level, &entries);
    for (const Input& in : o.inputs) {
        std::string why;
        uint64_t inputSize = 0;
        const int fd = OpenInput(in.path, &inputSize, &why);
        if (fd < 0) {
            std::fprintf(stderr, "packtool: cannot read %s: %s\n", Shown(in.path).c_str(), why.c_str());
            return 1;
        }
        const std::unique_ptr<const int, void (*)(const int*)> closer(&fd, [](const int* f) { ::close(*f); });
        const uint32_t hash = orm::PackFile_c::HashPath(in.name.c_str());
        auto [it, inserted] = names.emplace(hash, in.name);
        if (!inserted) {
            std::fprintf(stderr, "packtool: %s and %s have the same hash %08x\n", Shown(it->second).c_str(),
                         Shown(in.name).c_str(), hash);
            return 1;
        }
        Record r{0, 0, static_cast<uint32_t>(entriesBase + entries.Taken()), hash};
        uint64_t size = 0;
        Copy_e copied;
        if (o.compressEntries) {
            copied = entryDeflater.Start() ? CopyFile(fd, inputSize, entryDeflater, &size, &why) : kSinkFailed;
            if (copied == kCopied && !entryDeflater.Finish()) copied = kSinkFailed;
            r.compressedSize = static_cast<uint32_t>(entryDeflater.Written());
        } else {
            copied = CopyFile(fd, inputSize, entries, &size, &why);
        }
        if (copied == kReadFailed) {
            std::fprintf(stderr, "packtool: cannot read %s: %s\n", Shown(in.path).c_str(), why.c_str());
            return 1;
        }
        if (copied == kSinkFailed) {
            if (!entryDeflater.Failed()) return failedWrite();
            std::fprintf(stderr, "packtool: cannot compress %s\n", Shown(in.path).c_str());
            return 1;
        }
        r.size = static_cast<uint32_t>(size);
        records.push_back(r);
    }

    // The stamp names this pair: the index's records, which the data must fit.
    std::string recordBytes;
    for (const Record& r : records) {
        PutLe32(recordBytes, r.size);
        PutLe32(recordBytes, r.compressedSize);
        PutLe32(recordBytes, r.offset);
        PutLe32(recordBytes, r.hash);
    }
    const uint32_t stamp = static_cast<uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(recordBytes.data()), static_cast<uInt>(recordBytes.size())));
    std::string mark;
    PutLe32(mark, orm::kPackPairMark);
    PutLe32(mark, stamp);

    if (!o.compressImage) {
        // Filled in where it is still held, else over what was written.
        const uint64_t at = orm::kPackDataHeaderSize + 4;
        const bool held = at >= data.Written();
        if (held) std::memcpy(data.Held() + (at - data.Written()), mark.data() + 4, 4);
        if (!data.Flush() || (!held && !dataFile.WriteAt(at, mark.data() + 4, 4))) return failedWrite();
    } else {
        std::string head;
        PutLe32(head, orm::kPackDataVersion);
        PutLe32(head, 1);
        PutLe32(head, static_cast<uint32_t>(orm::kPackPairStampSize + image.Taken()));
        packtool::DeflateSink_c imageDeflater(o.level, &data);
        bool ok = data.Put(head.data(), head.size()) && imageDeflater.Start() && imageDeflater.Put(mark.data(), 8);
        // The entries: those in the scratch file, then those still held.
        for (uint64_t done = 0; ok && done < image.Written();) {
            size_t room = 0;
            char* const to = imageDeflater.Room(&room);
            const ssize_t n =
                to ? ::pread(scratch, to, static_cast<size_t>(std::min<uint64_t>(room, image.Written() - done)),
                             static_cast<off_t>(done))
                   : -1;
            if (n < 0 && to && errno == EINTR) continue;
            if (n <= 0 && to) scratchError = n < 0 ? errno : EIO;
            ok = n > 0 && imageDeflater.Commit(static_cast<size_t>(n));
            done += n > 0 ? static_cast<uint64_t>(n) : 0;
        }
        ok = ok && imageDeflater.Put(image.Held(), image.HeldSize()) && imageDeflater.Finish();
        if (!ok && imageDeflater.Failed()) {
            std::fprintf(stderr, "packtool: cannot compress the data image\n");
            return 1;
        }
        if (!ok || !data.Flush()) return failedWrite();
    }

    std::string index;
    PutLe32(index, orm::kPackPairMark);
    PutLe32(index, stamp);
    PutLe32(index, static_cast<uint32_t>(records.size()));
    for (const Record& r : records) {
        PutLe32(index, r.size);
        if (o.recordSize == 16) PutLe32(index, r.compressedSize);
        PutLe32(index, r.offset);
        PutLe32(index, r.hash);
    }
    if (o.recordSize == 16) PutLe32(index, 0);  // the long layout ends with one more word

    // The data and its index replace the old pair together or not at all.
    orm::ReplacingFile_c* const pair[2] = {&dataFile, &indexFile};
    if (!indexFile.Open(indexPath) || !indexFile.Write(index.data(), index.size()) ||
        !orm::CommitTogether(pair, 2, orm::PackFilesWrittenTogether)) {
        const std::string why = dataFile.HasFailed() ? dataFile.GetFailureText() : indexFile.GetFailureText();
        std::fprintf(stderr, "packtool: cannot write %s: %s\n", Shown(o.output).c_str(), why.c_str());
        return 1;
    }
    std::printf("%s: %zu entries, %llu bytes of data\n", Shown(o.output).c_str(), records.size(),
                static_cast<unsigned long long>(data.Taken()));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && (std::strcmp(argv[1], "-l") == 0 || std::strcmp(argv[1], "--list") == 0 ||
                      std::strcmp(argv[1], "-x") == 0 || std::strcmp(argv[1], "--extract") == 0)) {
        const bool extract = argv[1][1] == 'x' || std::strcmp(argv[1], "--extract") == 0;
        return ReadPack(extract, std::vector<std::string>(argv + 2, argv + argc));
    }
    Options o;
    if (!ParseArgs(argc, argv, o)) {
        if (o.unreadable) return 1;
        Usage();
        return 2;
    }
    return BuildPack(o);
}
