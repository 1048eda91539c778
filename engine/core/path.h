// Path helpers over engine strings. Both '/' and '\' are separators.
#pragma once
#include "engine/core/string.h"

namespace orm {

// The text after the last '.', without the dot; empty when there is no dot or
// the dot is directly followed by a separator.
String_c GetPathExtension(const char* path);
// The text after the last '/' (when there is none, after the last '\'); empty
// when there is neither.
String_c GetPathFileName(const char* path);
// The path up to and including its last separator; empty when there is none.
String_c GetPathDirectory(const char* path);
// The path up to its last '.' when HasPathExtension, otherwise the path.
String_c GetPathWithoutExtension(const char* path);
// Whether the part after the last '\' (or, when there is none, after the last
// '/'; the whole path when there is neither) contains a '.'.
bool HasPathExtension(const char* path);
// The directory of the path's directory (its last separator dropped first).
String_c GetParentDirectory(const char* path);
// The platform name data file names are built with.
const char* GetPlatformName();

}  // namespace orm

using orm::GetParentDirectory;
using orm::GetPathDirectory;
using orm::GetPathExtension;
using orm::GetPathFileName;
using orm::GetPathWithoutExtension;
using orm::GetPlatformName;
using orm::HasPathExtension;
