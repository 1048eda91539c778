// Programs of the build run as another user. A test run by root that acts as
// an ordinary user (to meet the refusals root never gets) runs the program as
// that user; the build may sit where that user cannot reach it (a clone under
// /root, or inside any folder of mode 0700). So the program runs from a copy
// in a folder of its own that the user can reach: every folder on its path
// searchable by the user, the copy executable by it, on a file system that
// runs programs. Programs that start others beside them (gmrun starts
// gmrun_game) are copied together.
#pragma once
#include <grp.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

namespace programcopy {

// The user and group ids of names such as "nobody" and "nogroup"; false when
// the system has no such user or group.
inline bool IdsOf(const char* user, const char* group, uid_t* uid, gid_t* gid) {
    const struct passwd* pw = ::getpwnam(user);
    const struct group* gr = ::getgrnam(group);
    if (!pw || !gr) return false;
    *uid = pw->pw_uid;
    *gid = gr->gr_gid;
    return true;
}

// 0 when the user (with that group alone) may run each of the files, else
// the error that refuses it (EACCES where a folder on its path is closed to
// the user, or the file system does not run programs), asked of a child
// process that takes on that user.
inline int RunnableBy(uid_t uid, gid_t gid, const std::vector<std::string>& files) {
    const pid_t child = ::fork();
    if (child < 0) return errno;
    if (child == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0) ::_exit(255);
        for (const std::string& file : files)
            if (::access(file.c_str(), X_OK) != 0) ::_exit(errno & 0xFF);
        ::_exit(0);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0)
        if (errno != EINTR) return errno;
    if (!WIFEXITED(status)) return ECHILD;
    return WEXITSTATUS(status) == 255 ? EPERM : WEXITSTATUS(status);
}

// The words of setpriv that run what follows as that user and group alone.
inline std::string SetprivAs(uid_t uid, gid_t gid) {
    return "setpriv --reuid=" + std::to_string(uid) + " --regid=" + std::to_string(gid) + " --clear-groups ";
}

// Copies of programs of the build (names in TEST_BIN_DIR) that a user may
// run, in a folder of their own that goes with this object.
class ProgramCopies {
public:
    ProgramCopies(uid_t uid, gid_t gid, const std::vector<std::string>& programs) {
        // The temporary folder first; where the user cannot run programs from
        // it, the system's others.
        std::vector<std::string> places;
        std::error_code ec;
        const std::filesystem::path temporary = std::filesystem::temp_directory_path(ec);
        if (!ec) places.push_back(temporary.string());
        for (const char* place : {"/tmp", "/var/tmp", "/dev/shm"})
            if (std::find(places.begin(), places.end(), place) == places.end()) places.push_back(place);
        for (const std::string& place : places) {
            const std::string why = TryIn(place, uid, gid, programs);
            if (why.empty()) {
                m_reason.clear();
                return;
            }
            m_reason += (m_reason.empty() ? "" : "; ") + why;
        }
        m_reason = "no copy of the programs can be made where user " + std::to_string(uid) + " may run them: " + m_reason;
    }
    ~ProgramCopies() { Remove(); }
    ProgramCopies(const ProgramCopies&) = delete;
    ProgramCopies& operator=(const ProgramCopies&) = delete;

    bool Made() const { return !m_folder.empty(); }
    // Why no copy could be made ("" once made).
    const std::string& Reason() const { return m_reason; }
    // The copy of a program named when this was made.
    std::string Path(const std::string& program) const { return m_folder + "/" + program; }

private:
    // "" once the copies are in a new folder under place that the user may
    // run them from, else why not.
    std::string TryIn(const std::string& place, uid_t uid, gid_t gid, const std::vector<std::string>& programs) {
        std::string pattern = place + "/ormprograms.XXXXXX";
        if (!::mkdtemp(pattern.data())) return place + ": " + std::strerror(errno);
        m_folder = pattern;
        std::vector<std::string> copies;
        std::error_code ec;
        for (const std::string& program : programs) {
            const std::string original = std::string(TEST_BIN_DIR) + "/" + program;
            copies.push_back(Path(program));
            // A second name where it may serve (on the same file system, and
            // readable and executable by all: its mode is not to change),
            // else a copy.
            struct stat st;
            ec.clear();
            if (::stat(original.c_str(), &st) == 0 && (st.st_mode & 0005) == 0005)
                std::filesystem::create_hard_link(original, copies.back(), ec);
            if (ec || !std::filesystem::exists(copies.back())) {
                std::filesystem::copy_file(original, copies.back(), ec);
                if (!ec && ::chmod(copies.back().c_str(), 0755) != 0) ec.assign(errno, std::generic_category());
            }
            if (ec) break;
        }
        const int refused =
            ec ? ec.value() : ::chmod(m_folder.c_str(), 0755) != 0 ? errno : RunnableBy(uid, gid, copies);
        if (refused == 0) return "";
        Remove();
        return place + ": " + std::strerror(refused);
    }
    void Remove() {
        std::error_code ignored;
        if (!m_folder.empty()) std::filesystem::remove_all(m_folder, ignored);
        m_folder.clear();
    }

    std::string m_folder;
    std::string m_reason;
};

// How a test that needs an ordinary user's refusals (root gets none) runs
// programs of the build: run by root, as nobody, from copies nobody can
// reach, each command after Prefix(); run by any other user, as they are.
class AsOrdinaryUser {
public:
    explicit AsOrdinaryUser(const std::vector<std::string>& programs) {
        if (::geteuid() != 0) return;
        uid_t user;
        gid_t group;
        if (std::system("command -v setpriv >/dev/null 2>&1") != 0) {
            m_skip = "run as root without setpriv";
        } else if (!IdsOf("nobody", "nogroup", &user, &group)) {
            m_skip = "run as root without nobody";
        } else {
            m_copies = std::make_unique<ProgramCopies>(user, group, programs);
            if (m_copies->Made())
                m_prefix = SetprivAs(user, group);
            else
                m_skip = m_copies->Reason();
        }
    }
    // Why the test cannot run as an ordinary user ("" when it can).
    const std::string& SkipReason() const { return m_skip; }
    // What runs a command as that user ("" when the test runs as one).
    const std::string& Prefix() const { return m_prefix; }
    // The program that user runs.
    std::string Path(const std::string& program) const {
        return m_copies ? m_copies->Path(program) : std::string(TEST_BIN_DIR) + "/" + program;
    }

private:
    std::unique_ptr<ProgramCopies> m_copies;
    std::string m_prefix, m_skip;
};

}  // namespace programcopy
