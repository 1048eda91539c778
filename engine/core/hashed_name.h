// orm::HashedName_c: a text with its 32-bit FNV-1 hash. Texts are interned in
// one program-wide registry (created on first use, guarded by a critical
// section, usable from any thread), so equal names share one copy and compare
// by hash. Names never own their text: it lives until ShutdownNameRegistry.
#pragma once
#include "engine/core/fnv.h"
#include "engine/core/types.h"

namespace orm {

class HashedName_c {
public:
    // {null, FNV-1 of the empty text}.
    HashedName_c() = default;
    // Hashes the text and interns it; a null text gives the default name.
    explicit HashedName_c(const char* text);

    // Stores the hash and points the name at the registry's copy of text.
    void Intern(const char* text, u32 hash);

    const char* GetText() const { return m_text; }
    u32 GetHash() const { return m_hash; }

    bool operator==(const HashedName_c& other) const { return m_hash == other.m_hash; }
    bool operator!=(const HashedName_c& other) const { return m_hash != other.m_hash; }
    bool operator<(const HashedName_c& other) const { return m_hash < other.m_hash; }

private:
    const char* m_text = nullptr;
    u32 m_hash = kFnv1OffsetBasis;
};

// Whether the most recent interning met a different text under the same hash
// (a text that is only the "0x%08X" rendering of the hash does not count).
bool GetHashedNameCollisionFlag();

// Frees every interned text, the registry's map and lock, and forgets the
// registry; the engine calls it last in its shutdown. Names made before it
// must not be read afterwards.
void ShutdownNameRegistry();

// The number of texts the registry holds (0 when there is no registry).
i32 GetNameRegistrySize();

}  // namespace orm

using orm::ShutdownNameRegistry;
