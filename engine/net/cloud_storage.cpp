/*
 * Keeps two registries, one for cloud data and one for variables. Each is a pair of hash maps kept
 * in step, id to name and name to id. Each registry is allocated on first use and never deleted,
 * so it outlives static destruction.
 */
#include "engine/net/cloud_storage.h"

#include "engine/core/hash_map.h"

namespace orm {
namespace {

struct Registry {
    HashMap<u32, String_c> names;
    HashMap<String_c, i32> ids;

    void Register(u32 id, const char* name) {
        // A null name is stored as the empty string, so it and a registered empty name share one
        // reverse entry.
        const String_c text = name ? name : "";
        names.Insert(id, text);
        ids.Insert(text, static_cast<i32>(id));
    }
    String_c NameOf(u32 id) { return names[id]; }
    i32 IdOf(const char* name) const {
        const i32* id = ids.Find(String_c(name ? name : ""));
        return id ? *id : -1;
    }
};

Registry& Data() {
    static Registry* registry = new Registry();
    return *registry;
}

Registry& Variables() {
    static Registry* registry = new Registry();
    return *registry;
}

}  // namespace

void RegisterCloudData(u32 id, const char* name) { Data().Register(id, name); }
void RegisterCloudVariable(u32 id, const char* name) { Variables().Register(id, name); }

void UnregisterCloudData(u32 id) {
    Registry& r = Data();
    const String_c* name = r.names.Find(id);
    if (!name) return;
    // The reverse entry is erased first, while name still points at the string stored in the names
    // map.
    r.ids.Erase(*name);
    r.names.Erase(id);
}

void ClearRegisteredCloudData() {
    Data().names.Clear();
    Data().ids.Clear();
}

String_c GetCloudDataName(u32 id) { return Data().NameOf(id); }
String_c GetCloudVariableName(u32 id) { return Variables().NameOf(id); }
i32 FindCloudDataId(const char* name) { return Data().IdOf(name); }
i32 FindCloudVariableId(const char* name) { return Variables().IdOf(name); }

void ClearCloudRegistries() {
    ClearRegisteredCloudData();
    Variables().names.Clear();
    Variables().ids.Clear();
}

}  // namespace orm
