// A process held at a step by the file layer's fault hook (MARROW_FILE_FAULT
// with STOP), for tests that change the disk while it waits.
#pragma once

#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>

#include "tests/engine/file_test_util.h"

namespace filetest {

// A process held at a step by the fault hook's STOP, until Continue.
class HeldProcess {
public:
    // Runs command (a shell command line) in a process group of its own and
    // waits until it says it is stopped; false when it ends first.
    bool Start(const std::string& command) {
        int err[2];
        if (::pipe(err) != 0) return false;
        m_pid = ::fork();
        if (m_pid == 0) {
            ::setpgid(0, 0);
            ::dup2(err[1], 2);
            ::close(err[0]);
            ::close(err[1]);
            ::execl("/bin/sh", "sh", "-c", command.c_str(), nullptr);
            ::_exit(127);
        }
        ::setpgid(m_pid, m_pid);
        ::close(err[1]);
        m_errors = ::fdopen(err[0], "r");
        return ReadToAStop();
    }
    // Lets it go on to its next stop (a fault armed for every call from the
    // nth on stops it at each): true once it says it is stopped again, false
    // when it ends first. The process says it stops just before it does: the
    // signal that continues it is sent once it has stopped, else it would be
    // lost and the process stay stopped.
    bool ContinueToNextStop() {
        if (m_ended) return false;
        for (int i = 0; i < 60000 && !GroupHasAStoppedProcess(); ++i) ::usleep(1000);
        ::kill(-m_pid, SIGCONT);
        return ReadToAStop();
    }
    // Lets it go on to its end, past any later stop; its wait status.
    int Continue() {
        while (ContinueToNextStop()) {
        }
        std::fclose(m_errors);
        m_errors = nullptr;
        int status = 0;
        ::waitpid(m_pid, &status, 0);
        return status;
    }
    const std::string& Said() const { return m_said; }
    ~HeldProcess() {
        if (m_errors) Continue();
    }

private:
    // Reads what it says up to the line that says it stops: false when its
    // standard error ends first.
    bool ReadToAStop() {
        char line[4096];
        while (std::fgets(line, sizeof(line), m_errors)) {
            m_said += line;
            if (std::strstr(line, "MARROW_FILE_FAULT: stopped")) return true;
        }
        m_ended = true;
        return false;
    }
    // Some process of its group is stopped (state T in /proc).
    bool GroupHasAStoppedProcess() const {
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator("/proc", ec)) {
            const std::string stat = ReadHostFile(e.path().string() + "/stat");
            // pid (name) state ppid pgrp ...: the name may hold anything but
            // ends at the last ')'.
            const size_t close = stat.rfind(')');
            if (close == std::string::npos) continue;
            std::istringstream fields(stat.substr(close + 1));
            char state = 0;
            long parent = 0, group = 0;
            if (fields >> state >> parent >> group && group == m_pid && state == 'T') return true;
        }
        return false;
    }

    pid_t m_pid = -1;
    FILE* m_errors = nullptr;
    bool m_ended = false;
    std::string m_said;
};

}  // namespace filetest
