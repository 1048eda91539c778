// Basic definitions shared by every part of the script machine.
#pragma once
#include "engine/core/types.h"

#include <cstddef>
#include <cstring>

#if defined(__GNUC__)
#define GM_LIKELY(x) __builtin_expect(!!(x), 1)
#define GM_UNLIKELY(x) __builtin_expect(!!(x), 0)
#define GM_FORCEINLINE inline __attribute__((always_inline))
#else
#define GM_LIKELY(x) (x)
#define GM_UNLIKELY(x) (x)
#define GM_FORCEINLINE inline
#endif

class gmMachine;
class gmThread;
class gmObject;
class gmStringObject;
class gmTableObject;
class gmFunctionObject;
class gmUserObject;
class gmGarbageCollector;
struct gmVariable;

// Raw memory for the machine's own allocators (chunks and large blocks).
void* gmHeapAlloc(size_t bytes);
void gmHeapFree(void* ptr);
// A block of gmHeapAlloc resized, its first bytes kept (moved when it cannot
// grow where it is).
void* gmHeapRealloc(void* ptr, size_t oldBytes, size_t newBytes);
