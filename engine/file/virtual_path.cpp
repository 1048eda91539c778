/*
 * Keeps a global on/off switch for path mapping and rewrites virtual paths under it. MapPath
 * strips or swaps a leading virtual folder, hands other paths to MapPathToPlatform, and returns
 * the path untouched while the switch is off. Prefix tests go through HasPrefix, which treats '\'
 * and '/' as equal, so mixed separators still match. The switch is a mutex-guarded stack in a
 * function-local static shared by every caller.
 */
#include "engine/file/virtual_path.h"

#include <cstring>
#include <mutex>

namespace framework {
namespace {

constexpr int kMaxMappingDepth = 32;

// Changed on the main thread; read by loads on any thread, hence the lock.
struct PathMappingSwitch_s {
    std::mutex lock;
    // Only the bottom entry starts true and depth 1 means just that entry, so mapping stays on
    // until something pushes false.
    bool values[kMaxMappingDepth] = {true};
    int depth = 1;
};

PathMappingSwitch_s& Switch() {
    static PathMappingSwitch_s s;
    return s;
}

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// Whether path begins with prefix, '\' and '/' matching each other.
bool HasPrefix(const char* path, const char* prefix) {
    for (; *prefix; ++path, ++prefix) {
        // A path shorter than prefix fails at its terminator, which matches no prefix character
        // and is no separator.
        if (*path == *prefix) continue;
        if (IsSeparator(*path) && IsSeparator(*prefix)) continue;
        return false;
    }
    return true;
}

bool Contains(const char* path, const char* text) {
    for (const char* p = path; *p; ++p)
        if (HasPrefix(p, text)) return true;
    return false;
}

}  // namespace

void PushPathMapping(bool on) {
    PathMappingSwitch_s& s = Switch();
    std::lock_guard<std::mutex> guard(s.lock);
    // At 32 entries a push overwrites the top instead of growing, so the next pop returns to the
    // value below the overwritten one.
    if (s.depth < kMaxMappingDepth)
        s.values[s.depth++] = on;
    else
        s.values[kMaxMappingDepth - 1] = on;
}

void PopPathMapping() {
    PathMappingSwitch_s& s = Switch();
    std::lock_guard<std::mutex> guard(s.lock);
    // The bottom entry is never popped, so IsPathMappingOn always has an entry to read.
    if (s.depth > 1) --s.depth;
}

bool IsPathMappingOn() {
    PathMappingSwitch_s& s = Switch();
    std::lock_guard<std::mutex> guard(s.lock);
    return s.values[s.depth - 1];
}

int GetPathMappingDepth() {
    PathMappingSwitch_s& s = Switch();
    std::lock_guard<std::mutex> guard(s.lock);
    return s.depth;
}

const char* GetCommonDataPrefix() { return "/datacom/"; }
const char* GetPlatformDataPrefix() { return "/dataplat/"; }

std::string MapPathToPlatform(const char* path) {
    if (!path) return {};
    if (HasPrefix(path, "/apphome/")) return path + std::strlen("/apphome/");
    if (HasPrefix(path, "/datacom/")) return std::string("data-common/") + (path + std::strlen("/datacom/"));
    if (Contains(path, "custom_planets/")) {
        const size_t n = std::strlen(path);
        return std::string(path, n - 3);  // the name itself is at least 15 characters long
    }
    if (HasPrefix(path, "/dataplat/")) return std::string("data-win32/") + (path + std::strlen("/dataplat/"));
    // Example: "tex/a.dds" becomes "data-win32/tex/a.dds", while a path already containing
    // data-win32/ or data-common/ anywhere is returned as is.
    if (!Contains(path, "data-win32/") && !Contains(path, "data-common/")) return std::string("data-win32/") + path;
    return path;
}

std::string MapPath(const char* path) {
    if (!path) return {};
    if (!IsPathMappingOn()) return path;
    if (HasPrefix(path, "/raw/")) return path + std::strlen("/raw/");
    if (HasPrefix(path, "/hdd0/")) return path + std::strlen("/hdd0/");
    // Example: "/cache/x.bin" becomes ".syscache/x.bin" and "/raw/x.bin" becomes "x.bin".
    if (HasPrefix(path, "/cache/")) return std::string(".syscache/") + (path + std::strlen("/cache/"));
    return MapPathToPlatform(path);
}

std::string MapPathString(const std::string& path) { return MapPath(path.c_str()); }

const char* PathInVirtualFolder(const char* path) {
    if (!path || !IsPathMappingOn()) return nullptr;
    for (const char* prefix : {"/raw/", "/hdd0/", "/cache/", "/apphome/", "/datacom/", "/dataplat/"})
        if (HasPrefix(path, prefix)) return path + std::strlen(prefix);
    return nullptr;
}

const char* StripDevicePrefixKind(const char* path, int* kind) {
    int k = kDeviceNone;
    const char* rest = path;
    if (path && HasPrefix(path, "/pkg/")) {
        k = kDevicePkg;
        // 5 is the length of both "/pkg/" and "/hdd/"; "\pkg\" is stripped too, because HasPrefix
        // accepts either separator.
        rest = path + 5;
    } else if (path && HasPrefix(path, "/hdd/")) {
        k = kDeviceHdd;
        rest = path + 5;
    }
    // A null path gives kDeviceNone and returns null.
    if (kind) *kind = k;
    return rest;
}

const char* StripDevicePrefix(const char* path) { return StripDevicePrefixKind(path, nullptr); }

}  // namespace framework
