/*
 * Splits paths into extension, file name, directory and parent with strrchr scans. Each helper
 * turns a null path into an empty one first, so none of them dereferences null.
 */
#include "engine/core/path.h"

#include <cstring>

namespace orm {
namespace {

const char* Safe(const char* path) { return path ? path : ""; }

}  // namespace

String_c GetPathExtension(const char* path) {
    path = Safe(path);
    const char* dot = std::strrchr(path, '.');
    // "a/b.txt" gives "txt"; "a./b" gives empty because the dot is followed by a separator.
    if (!dot || dot[1] == '/' || dot[1] == '\\') return String_c();
    return String_c(dot + 1);
}

String_c GetPathFileName(const char* path) {
    path = Safe(path);
    const char* sep = std::strrchr(path, '/');
    if (!sep) sep = std::strrchr(path, '\\');
    if (!sep) return String_c();
    return String_c(sep + 1);
}

String_c GetPathDirectory(const char* path) {
    path = Safe(path);
    const char* slash = std::strrchr(path, '/');
    const char* backslash = std::strrchr(path, '\\');
    // The later of the two separators wins, so mixed paths split at their last separator of either
    // kind.
    const char* sep = slash > backslash ? slash : backslash;
    if (!sep) return String_c();
    return String_c(path, static_cast<int>(sep - path + 1));
}

bool HasPathExtension(const char* path) {
    path = Safe(path);
    const char* sep = std::strrchr(path, '\\');
    if (!sep) sep = std::strrchr(path, '/');
    const char* name = sep ? sep + 1 : path;
    return std::strchr(name, '.') != nullptr;
}

String_c GetPathWithoutExtension(const char* path) {
    path = Safe(path);
    if (!HasPathExtension(path)) return String_c(path);
    const char* dot = std::strrchr(path, '.');
    String_c result;
    // When the path starts with its only dot, result stays empty.
    if (dot != path) result.Assign(path, static_cast<int>(dot - path));
    return result;
}

String_c GetParentDirectory(const char* path) {
    String_c directory = GetPathDirectory(path);
    if (directory.IsEmpty()) return directory;
    // The trailing separator is dropped so the second scan finds the one before it: "a/b/c.txt"
    // gives "a/b/", then "a/b", then "a/".
    directory.Resize(directory.Length() - 1);
    return GetPathDirectory(directory.CStr());
}

const char* GetPlatformName() { return "win"; }

}  // namespace orm
