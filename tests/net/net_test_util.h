// Helpers of the net tests: a private temporary folder, loopback addresses of
// a test's own, scoped environment variables, and child processes whose output
// is collected.
#pragma once
#include <arpa/inet.h>
#include <fcntl.h>
#include <ftw.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace nettest {

// A folder of this test's own under /tmp, removed with its contents.
class TempFolder {
public:
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "varrow-net-XXXXXX").string();
        const char* made = ::mkdtemp(pattern.data());
        m_path = made ? made : "";
    }
    ~TempFolder() {
        if (!m_path.empty())
            ::nftw(
                m_path.c_str(), [](const char* p, const struct stat*, int, FTW*) { return ::remove(p); }, 16,
                FTW_DEPTH | FTW_PHYS);
    }
    const std::string& Path() const { return m_path; }
    std::string operator/(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

// Loopback addresses 127.X.Y.1, 127.X.Y.2, ... that no other test process of
// this machine uses while this object lives, whether it belongs to this run of
// the tests or to another one. A block X.Y is claimed by binding a UDP socket
// to 127.X.Y.0 at kPort, which nothing but such a claim binds (the Python
// helpers claim theirs the same way: claim_block in tests/net/lan_peer.py);
// the socket goes with the process, so a killed test holds nothing.
// Players on the block bind kPort too (Endpoint): it lies below the system's
// ephemeral ports and outside the LAN port rule's 50000-50999, so no socket
// bound to every address (a store user's rule port, an unbound sender's port)
// can hold it.
class LoopbackBlock {
public:
    static constexpr uint16_t kPort = 32001;
    static constexpr int kMaxHost = 8;  // Endpoint(1) .. Endpoint(kMaxHost) are checked free

    // `accept`, when given, may turn down a claimed block (given as
    // 127.X.Y.0), say one whose rule ports are held: another is tried.
    explicit LoopbackBlock(const std::function<bool(uint32_t block)>& accept = nullptr) {
        std::random_device draw;
        for (int attempt = 0; attempt < 500 && m_fd < 0; ++attempt) {
            // 127.0-31.*.* is left to the tests' fixed addresses.
            const uint32_t block = 0x7F000000u | ((32 + draw() % 223) << 16) | ((draw() % 256) << 8);
            const int fd = Bind(block, kPort);
            if (fd < 0) continue;
            bool free = true;
            for (int n = 1; n <= kMaxHost && free; ++n) free = IsFree(block | static_cast<uint32_t>(n), kPort);
            if (!free || (accept && !accept(block))) {
                ::close(fd);
                continue;
            }
            m_fd = fd;
            m_block = block;
        }
    }
    ~LoopbackBlock() {
        if (m_fd >= 0) ::close(m_fd);
    }
    LoopbackBlock(const LoopbackBlock&) = delete;
    LoopbackBlock& operator=(const LoopbackBlock&) = delete;

    bool Claimed() const { return m_fd >= 0; }
    // Host n of the block, as a number and as "127.X.Y.n".
    uint32_t Value(int n) const { return m_block | static_cast<uint32_t>(n); }
    std::string Address(int n) const {
        const uint32_t v = Value(n);
        return std::to_string(v >> 24) + "." + std::to_string((v >> 16) & 255) + "." + std::to_string((v >> 8) & 255) +
               "." + std::to_string(v & 255);
    }
    // "127.X.Y.n:kPort": a LAN player's address with the port it binds.
    std::string Endpoint(int n) const { return Address(n) + ":" + std::to_string(kPort); }

    // Whether a UDP socket could be bound to the address and port now.
    static bool IsFree(uint32_t address, uint16_t port) {
        const int fd = Bind(address, port);
        if (fd >= 0) ::close(fd);
        return fd >= 0;
    }

private:
    static int Bind(uint32_t address, uint16_t port) {
        const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return -1;
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(address);
        if (::bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof(a)) == 0) return fd;
        ::close(fd);
        return -1;
    }

    int m_fd = -1;
    uint32_t m_block = 0;
};

// Sets (or, with null, unsets) an environment variable for the scope.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : m_name(name) {
        const char* old = std::getenv(name);
        m_had = old != nullptr;
        if (m_had) m_old = old;
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~ScopedEnv() {
        if (m_had)
            ::setenv(m_name.c_str(), m_old.c_str(), 1);
        else
            ::unsetenv(m_name.c_str());
    }

private:
    std::string m_name, m_old;
    bool m_had = false;
};

inline bool WriteFile(const std::string& path, const std::string& text) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    return std::fclose(f) == 0 && ok;
}

// Writes the file beside its place (as ".NAME.tmp") and renames it there, so
// that a process polling for it never reads it half written.
inline bool WriteFileWhole(const std::string& path, const std::string& text) {
    const size_t slash = path.rfind('/');
    const std::string temp = path.substr(0, slash + 1) + "." + path.substr(slash + 1) + ".tmp";
    return WriteFile(temp, text) && ::rename(temp.c_str(), path.c_str()) == 0;
}

inline std::string ReadFile(const std::string& path) {
    std::string out;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return out;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof(buffer), f)) > 0) out.append(buffer, n);
    std::fclose(f);
    return out;
}

// A child process with its standard output (and error) in a file.
class Child {
public:
    // argv[0] is the program path; env entries "NAME=value" are added to (or
    // replace) this process's environment; cwd may be empty.
    bool Start(const std::vector<std::string>& argv, const std::vector<std::string>& env, const std::string& outPath,
               const std::string& cwd = "") {
        m_outPath = outPath;
        std::vector<std::string> environment;
        for (char** e = environ; *e; ++e) {
            bool replaced = false;
            for (const std::string& add : env) {
                const size_t eq = add.find('=');
                if (std::strncmp(*e, add.c_str(), eq + 1) == 0) replaced = true;
            }
            if (!replaced) environment.push_back(*e);
        }
        for (const std::string& add : env) environment.push_back(add);
        std::vector<char*> envp, args;
        for (std::string& e : environment) envp.push_back(e.data());
        envp.push_back(nullptr);
        std::vector<std::string> argCopy = argv;
        for (std::string& a : argCopy) args.push_back(a.data());
        args.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, 2, (outPath + ".err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
        const int r = posix_spawn(&m_pid, argv[0].c_str(), &actions, nullptr, args.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        if (r != 0) m_pid = -1;
        return m_pid > 0;
    }
    ~Child() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            Wait();
        }
    }
    // Exit status, or -1 when killed by a signal.
    int Wait() {
        if (m_pid <= 0) return m_status;
        int status = 0;
        while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
        }
        m_pid = -1;
        m_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return m_status;
    }
    pid_t Pid() const { return m_pid; }
    std::string Output() const { return ReadFile(m_outPath); }
    std::string Errors() const { return ReadFile(m_outPath + ".err"); }
    // Waits until the output holds the text; the time limit only catches a
    // child that hangs (a loaded machine may take long).
    bool WaitForOutput(const std::string& text, int milliseconds = 60000) const {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        while (std::chrono::steady_clock::now() < end) {
            if (Output().find(text) != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

private:
    pid_t m_pid = -1;
    int m_status = -1;
    std::string m_outPath;
};

// Runs a command through the shell and returns its standard output.
inline std::string Capture(const std::string& command, int* status = nullptr) {
    std::string out;
    FILE* p = ::popen(command.c_str(), "r");
    if (!p) return out;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof(buffer), p)) > 0) out.append(buffer, n);
    const int s = ::pclose(p);
    if (status) *status = WIFEXITED(s) ? WEXITSTATUS(s) : -1;
    return out;
}

inline std::string NetpeerPath() { return std::string(TEST_BIN_DIR) + "/netpeer"; }

// Debian's interpreter (build.sh installs it), not whatever python3 comes first.
constexpr const char* kPython = "/usr/bin/python3";

}  // namespace nettest
