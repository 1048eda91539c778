// Game objects: the identity of one thing in the world (unique id, object
// type, 32 tag bits), the per-world manager that hands out the ids and maps
// them to objects, and the program-wide list of object-type names.
//
// Ids 2, 3, 4, ... are given out by each manager and never reused; 0 is the
// invalid id. Type n (the number of type names) is the hidden type: objects
// that were hidden or removed from their manager.
#pragma once
#include <string>
#include <unordered_map>

#include "engine/common/handle.h"
#include "engine/core/types.h"

namespace kiln {

constexpr i32 kInvalidGameObjectId = 0;

class GameObject : public common::StrongHandledObject<GameObject> {
public:
    GameObject() = default;

    i32 GetUniqueId() const { return m_uniqueId; }
    void SetUniqueId(i32 id) { m_uniqueId = id; }
    i32 GetType() const { return m_type; }
    void SetType(i32 type) { m_type = type; }

    void AddTags(u32 mask) { m_tags |= mask; }
    void RemoveTags(u32 mask) { m_tags &= ~mask; }
    void ClearTags() { m_tags = 0; }
    bool AnyOfTags(u32 mask) const { return (m_tags & mask) != 0; }
    bool AllOfTags(u32 mask) const { return (m_tags & mask) == mask; }
    u32 GetRawTags() const { return m_tags; }
    // Tags 0 and the hidden type; the id (and any manager entry) stays.
    void Hide();

private:
    i32 m_uniqueId = kInvalidGameObjectId;
    i32 m_type = -1;
    u32 m_tags = 0;
};

// The object-type name list. Only its length matters: type indexes 0..n-1
// are named, n is the hidden type.
void AddObjectType(const char* name);
void ClearObjectTypes();
// n + 1: the named types and the hidden type.
i32 GetNumsObjectType();
i32 GetHiddenObjectType();

class GameObjectManager : public common::StrongHandledObject<GameObjectManager> {
public:
    GameObjectManager() = default;

    // Gives the object the next id and keeps a reference under it.
    void AddObject(GameObject* object);
    // Drops the entry under the object's current id (if any); in every case
    // the object loses its id and tags and takes the hidden type.
    void RemoveObject(GameObject* object);
    bool IsRemovedObject(const GameObject* object) const;
    // The manager holds an object under the id and it has the type.
    bool IsObjectType(i32 id, i32 type) const;
    GameObject* FindObject(i32 id) const;
    // Empties the map; the id counter keeps its value.
    void Release();

    i32 GetNextUniqueId() const { return m_nextUniqueId; }
    size_t GetObjectCount() const { return m_objects.size(); }

private:
    i32 m_nextUniqueId = 2;
    // Nothing depends on the iteration order of this map.
    std::unordered_map<i32, common::StrongHandle<GameObject>> m_objects;
};

}  // namespace kiln
