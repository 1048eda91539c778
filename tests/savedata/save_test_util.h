// Helpers of the save-data tests: a scratch data folder, a manager that runs
// requests to completion, and a snapshot of a directory tree.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/clock.h"
#include "engine/savedata/save_storage.h"

namespace savetest {

// Reads the whole file in binary; if it cannot be opened, nothing is copied and the result is an
// empty string.
inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

inline void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Every path under root with its contents ("<dir>" for folders).
inline std::map<std::string, std::string> Snapshot(const std::string& root) {
    std::map<std::string, std::string> out;
    std::error_code ec;
    // The error_code overloads never throw, so an unreadable entry ends the walk early and leaves
    // a partial map.
    for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        const std::string path = it->path().string();
        if (it->is_directory()) {
            out[path] = "<dir>";
        } else {
            const std::string bytes = ReadFile(path);
            // Keeping only the size and hash lets two snapshots be compared for equal contents
            // without holding every file in memory.
            out[path] = std::to_string(bytes.size()) + " bytes, hash " + std::to_string(std::hash<std::string>()(bytes));
        }
    }
    return out;
}

// A scratch root; XDG_DATA_HOME points at <root>/data while it lives.
class DataHome {
public:
    DataHome() {
        // mkdtemp fills in the six X's in place in tmpl's buffer; on failure root_ stays empty.
        std::string tmpl = (std::filesystem::temp_directory_path() / "ormsave.XXXXXX").string();
        char* made = mkdtemp(tmpl.data());
        root_ = made ? made : "";
        const char* old = std::getenv("XDG_DATA_HOME");
        // hadOld_ tells an unset variable apart from an empty one, so the destructor can restore
        // exactly the earlier state.
        hadOld_ = old != nullptr;
        if (old) old_ = old;
        std::filesystem::create_directories(root_ + "/data");
        setenv("XDG_DATA_HOME", (root_ + "/data").c_str(), 1);
    }
    // Tests declare DataHome before the manager, so the manager is destroyed first and the folder
    // is removed afterwards.
    ~DataHome() {
        if (hadOld_)
            setenv("XDG_DATA_HOME", old_.c_str(), 1);
        else
            unsetenv("XDG_DATA_HOME");
        std::error_code ec;
        if (!root_.empty()) std::filesystem::remove_all(root_, ec);
    }
    const std::string& root() const { return root_; }
    std::string data() const { return root_ + "/data"; }
    // The default name matches the default folder in Collector::Params, so folder() is where saves
    // land.
    std::string folder(const char* name = "Marrowbright") const { return data() + "/" + name; }

private:
    std::string root_, old_;
    bool hadOld_ = false;
};

struct Completion {
    orm::SaveDataResultInfo_s info{};
    orm::AtomicRefHolder<orm::SaveDataBuffer_c> data, second;
};

// Collects every callback it is named in.
struct Collector {
    std::vector<Completion> done;

    static void Callback(const orm::SaveDataResultInfo_s* info, void* user,
                         orm::AtomicRefHolder<orm::SaveDataBuffer_c>* data,
                         orm::AtomicRefHolder<orm::SaveDataBuffer_c>* second) {
        Completion c;
        c.info = *info;
        // Copying the holders keeps the buffers alive after the callback returns.
        c.data = *data;
        c.second = *second;
        // user is the Collector that Params stored, so a Collector must stay at the same address
        // until all its requests have answered.
        static_cast<Collector*>(user)->done.push_back(c);
    }

    orm::SaveDataRequest_s Params(const char* file, int level = 0, const char* folder = "Marrowbright") {
        orm::SaveDataRequest_s p;
        p.SetFileName(file);
        p.SetFolderName(folder);
        p.compressionLevel = level;
        p.callback = &Collector::Callback;
        p.userData = this;
        return p;
    }
};

// Pumps the manager's per-frame update until `count` callbacks have come
// (generous time-out for a loaded machine).
inline bool PumpUntil(orm::SaveDataManager_c& manager, const Collector& collector, size_t count) {
    // Each pass runs one update with a 1/60 s step, then sleeps 200 µs; it gives up and answers
    // false after 120 s.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (collector.done.size() < count) {
        if (std::chrono::steady_clock::now() > end) return false;
        manager.Update(1.0f / 60.0f);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

// Repeats every 8192 bytes: a multiple of the save keystream's period, so it
// still compresses once scrambled (beyond its first 8 KiB).
inline std::string Pattern(size_t size, unsigned seed) {
    std::string s(size, '\0');
    // With i+8192, 7*8192 is a multiple of 256 and (i>>5) grows by 256, so the byte repeats. For
    // example, seed 0 gives byte 225 at i=32 and again at i=8224.
    for (size_t i = 0; i < size; ++i) s[i] = static_cast<char>((i * 7 + seed + (i >> 5)) & 0xFF);
    return s;
}

inline std::string Random(size_t size, unsigned seed) {
    std::string s(size, '\0');
    // Each byte is the top 8 bits of a xorshift32 state, so it does not compress.
    unsigned x = seed * 2654435761u + 1;
    for (size_t i = 0; i < size; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        s[i] = static_cast<char>(x >> 24);
    }
    return s;
}

inline orm::SaveDataBuffer_c* BufferOf(const std::string& payload) {
    // The size is cast to int, so payloads must fit in an int.
    return new orm::SaveDataBuffer_c(payload.data(), static_cast<int>(payload.size()));
}

inline std::string PayloadOf(orm::SaveDataBuffer_c* buffer, size_t size) {
    // Answers empty when the buffer is null or shorter than its header plus size; otherwise it
    // takes size bytes just past the header.
    if (!buffer || buffer->GetSize() < static_cast<int>(size) + orm::kSaveHeaderSize) return std::string();
    return std::string(reinterpret_cast<const char*>(buffer->GetData()) + orm::kSaveHeaderSize, size);
}

}  // namespace savetest
