// The table "SaveHelper": synchronous file operations for the company saves in
// the save folder ($XDG_DATA_HOME/Marrowbright), company-name file names and
// the listing of saves. Paths are UTF-8 and go to the mount manager ("\" in
// them is "/"): one that begins with a mounted name ("memory:", "host:", or a
// prefix mounted later) reaches that file system with the rest of the path;
// any other path is a host path, which the disk mounted at "/" takes from the
// root when it begins with "/" (the save folder's path always does), else
// from the working folder.
//
// Company file names come in two forms. A single file is the name with every
// space turned into "_" and every byte that could take the file elsewhere or
// hide it ("/", "\", "%", control bytes, a leading ".") written as "%XX". A
// split save (a folder) is "MRB_" + the name, scrambled with ScrambleBuffer
// over its whole length and written as lowercase hexadecimal. Listing turns
// both back into company names.
#pragma once
#include <string>

#include "engine/core/types.h"

class gmMachine;

namespace orm {
struct WriteFailure_s;
}

namespace varrow_misc {

constexpr const char* kSaveFolderName = "Marrowbright";
// The longest file name a company name may give (one file-name component).
constexpr size_t kMaxCompanyFileName = 255;

// The save folder: the application-data folder + "/Marrowbright".
std::string GetSaveGameDirectory();
// A company's file name; empty when it would be longer than kMaxCompanyFileName.
std::string CompanyNameToFileName(const std::string& company, bool split);
// The company name of a listed entry; empty when it is no save's name.
std::string CompanyNameFromFileName(const std::string& file, bool split);
// path + "/" (unless path is empty or ends in a separator) + name.
std::string AppendSavePath(const std::string& path, const std::string& name);

// Writes the bytes to a new file in the same folder and renames it over the
// host path, so the old file stays whole until the new one is. On failure
// *why (when given) says why, in words.
bool WriteFileReplacing(const std::string& path, const u8* bytes, size_t count, std::string* why = nullptr);
// The save helper's writer: the whole file or nothing, through the mount
// manager (on the disk a new file renamed over the old one). On failure,
// failure (when given) says which file and why.
bool SaveFile(const std::string& path, const u8* bytes, size_t count, orm::WriteFailure_s* failure = nullptr);

void RegisterSaveHelperLib(gmMachine* machine);

}  // namespace varrow_misc
