#include "app/Kiln/cpp/game/game_object.h"

#include <vector>

namespace kiln {

namespace {

std::vector<std::string>& ObjectTypeNames()
{
    static std::vector<std::string>* names = new std::vector<std::string>();
    return *names;
}

}  // namespace

void AddObjectType(const char* name) { ObjectTypeNames().emplace_back(name ? name : ""); }

void ClearObjectTypes()
{
    ObjectTypeNames().clear();
    ObjectTypeNames().shrink_to_fit();
}

i32 GetHiddenObjectType() { return i32(ObjectTypeNames().size()); }

i32 GetNumsObjectType() { return GetHiddenObjectType() + 1; }

void GameObject::Hide()
{
    m_tags = 0;
    m_type = GetHiddenObjectType();
}

void GameObjectManager::AddObject(GameObject* object)
{
    if (!object) return;
    const i32 id = m_nextUniqueId++;
    object->SetUniqueId(id);
    m_objects[id] = object;
}

void GameObjectManager::RemoveObject(GameObject* object)
{
    if (!object) return;
    // The object may be held by the map alone: keep it alive while resetting it.
    common::StrongHandle<GameObject> keep(object);
    m_objects.erase(object->GetUniqueId());
    object->ClearTags();
    object->SetUniqueId(kInvalidGameObjectId);
    object->SetType(GetHiddenObjectType());
}

bool GameObjectManager::IsRemovedObject(const GameObject* object) const
{
    return !object || m_objects.find(object->GetUniqueId()) == m_objects.end();
}

GameObject* GameObjectManager::FindObject(i32 id) const
{
    if (id == kInvalidGameObjectId) return nullptr;
    auto it = m_objects.find(id);
    return it == m_objects.end() ? nullptr : it->second.Get();
}

bool GameObjectManager::IsObjectType(i32 id, i32 type) const
{
    const GameObject* object = FindObject(id);
    return object && object->GetType() == type;
}

void GameObjectManager::Release()
{
    // Objects are released after the map is empty, so nothing they do on the
    // way out can meet a half-emptied map.
    auto objects = std::move(m_objects);
    m_objects.clear();
}

}  // namespace kiln
