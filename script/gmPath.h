// Script strings taken as paths of files and folders.
//
// A script string carries its length, so it can hold a NUL byte; everything
// below the script machine that reaches the disk (the C library, the mount
// manager, the file systems, the loaders) takes a path as C text, which ends
// at its first NUL: "Textures" NUL "/.." would name Textures, and a delete
// given it would take that folder. So every bound call that hands a script
// string to the file system as a path, or keeps one to do so later, asks here
// first, and a path holding a NUL reaches nothing: the call writes one line,
// "<call>: `Textures\x00/..` refused: the path holds a NUL byte", and answers
// as it does when it cannot do its work (its failure value, or a script error
// where it has none), with nothing changed.
#pragma once
#include <cstring>
#include <string_view>

#include "script/gmConfig.h"
#include "script/gmStringObject.h"

class gmThread;

// Whether the text, taken as a path, holds a NUL byte.
GM_FORCEINLINE bool gmPathHoldsNul(std::string_view path)
{
    return std::memchr(path.data(), 0, path.size()) != nullptr;
}
GM_FORCEINLINE bool gmPathHoldsNul(const gmStringObject* path)
{
    return std::memchr(path->GetString(), 0, size_t(path->GetLength())) != nullptr;
}

// The line of a refused path: "<call>: `<path>` refused: the path holds a NUL
// byte", the path shown as lines show bytes (the NUL as \x00), a long one
// shortened in its middle. No line break.
std::string gmPathRefusalLine(const char* call, std::string_view path);

// For a call that answers a failure value: true when the path holds a NUL,
// after writing the line on the debug output (where the file calls' other
// lines go); the call then answers its failure value and does nothing else.
bool gmSayPathRefused(const char* call, std::string_view path);
GM_FORCEINLINE bool gmPathRefused(const gmStringObject* path, const char* call)
{
    return GM_UNLIKELY(gmPathHoldsNul(path)) && gmSayPathRefused(call, {path->GetString(), size_t(path->GetLength())});
}
GM_FORCEINLINE bool gmPathRefused(std::string_view path, const char* call)
{
    return GM_UNLIKELY(gmPathHoldsNul(path)) && gmSayPathRefused(call, path);
}

// For a call whose failure is a script error: logs the line in the thread's
// machine log and answers GM_EXCEPTION, which the call returns.
int gmPathRefusedError(gmThread* thread, const char* call, std::string_view path);
inline int gmPathRefusedError(gmThread* thread, const char* call, const gmStringObject* path)
{
    return gmPathRefusedError(thread, call, {path->GetString(), size_t(path->GetLength())});
}
