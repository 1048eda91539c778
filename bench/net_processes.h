// Child processes of the network benchmarks (netpeer, iperf3): started with
// extra environment entries and their standard output in a file.
#pragma once
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace benchnet {

struct Process {
    pid_t pid = -1;
    std::string out;
};

inline Process Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env, const std::string& out) {
    std::vector<std::string> all;
    for (char** e = environ; *e; ++e) all.push_back(*e);
    for (const std::string& e : env) all.push_back(e);
    std::vector<char*> envp, args;
    for (std::string& e : all) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> copy = argv;
    for (std::string& a : copy) args.push_back(a.data());
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    Process p;
    p.out = out;
    if (posix_spawn(&p.pid, argv[0].c_str(), &actions, nullptr, args.data(), envp.data()) != 0) p.pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return p;
}

// Waits for the process to end and returns its output.
inline std::string WaitFor(Process& p) {
    int status = 0;
    if (p.pid > 0) waitpid(p.pid, &status, 0);
    std::ifstream f(p.out);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

}  // namespace benchnet
