// Virtual path prefixes and their mapping to mount-manager paths. Code above the
// engine names data by where it lives ("/apphome/", "/datacom/", "/dataplat/",
// "/cache/", "/hdd0/", "/raw/"); MapPath turns such a name into a path that the
// mount manager resolves (packs first, then the disk). '\' and '/' are alike.
#pragma once
#include <string>

namespace framework {

std::string MapPath(const char* path);
std::string MapPathString(const std::string& path);
// The part of a path after the virtual folder prefix that MapPath replaces
// ("/raw/", "/hdd0/", "/cache/", "/apphome/", "/datacom/", "/dataplat/"), or
// null when the path begins with none of them or mapping is off.
const char* PathInVirtualFolder(const char* path);
// The platform part of the mapping ("/apphome/", "/datacom/", "/dataplat/" and
// the default platform folder).
std::string MapPathToPlatform(const char* path);

// The mapping switch: a stack of at most 32 values whose bottom entry (on) stays.
// A push onto a full stack replaces the top value.
void PushPathMapping(bool on);
void PopPathMapping();
bool IsPathMappingOn();
int GetPathMappingDepth();  // entries on the stack, the bottom one included

const char* GetCommonDataPrefix();    // "/datacom/"
const char* GetPlatformDataPrefix();  // "/dataplat/"

enum DevicePrefix_e { kDeviceNone = 0, kDevicePkg = 1, kDeviceHdd = 2 };
// The path after a leading "/pkg/" or "/hdd/", else the path itself.
const char* StripDevicePrefix(const char* path);
const char* StripDevicePrefixKind(const char* path, int* kind);

}  // namespace framework
