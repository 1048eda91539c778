// Remote storage of the stand-in store: each user's files of each
// application, and the files users share, in the shared folder:
//
//   files/APP/USERID/NAME     a file, its bytes as written
//   files/APP/USERID.tmp/     where a write is prepared before it is renamed in
//   ugc/HANDLE.ugc            a shared file: owner=USERID, app=APP, name=NAME;
//                             HANDLE is a hash of the three
//
// The rules:
// - A file name is 1-259 bytes and holds no '/', '\\' or "..": it never names
//   anything outside the user's folder. A file is at most 100 MiB.
// - Sharing needs the file to exist. The shared file stays its owner's file:
//   a download reads what the owner's file holds at that moment, and finds
//   nothing once the owner deleted it.
// - A download's bytes stay in this process until they were read to the end
//   (or the read closes them); 16 downloads at most are kept.
// - The test setting can fail "FileWrite" (false, nothing written),
//   "FileShare" and "UGCDownload" (their results carry the I/O-failure flag).
#pragma once
#include <string>

#include "lib/store/steam_api.h"

namespace store {

constexpr int32 kMaxRemoteFileSize = 100 << 20;

// Whether a remote-storage file name is allowed (see above).
bool IsValidRemoteFileName(const char* name);

// Folder of a user's files of this application.
std::string RemoteFileFolder(uint64 user);

// Forgets the downloads (SteamAPI_Shutdown).
void ResetRemoteStorage();

}  // namespace store
