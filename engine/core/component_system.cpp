#include "engine/core/component_system.h"

namespace orm {

ComponentSystem_c* GetComponentSystem() { return ComponentSystem_c::GetInstance(); }

ComponentSystem_c* ComponentSystem_c::Create() {
    ComponentSystem_c* system = new ComponentSystem_c();
    system->Register(false);
    return system;
}

i32 ComponentSystem_c::AddComponent(Component* component) {
    Record record;
    record.component = component;
    m_records.push_back(record);
    m_orderValid = false;
    return static_cast<i32>(m_records.size()) - 1;
}

bool ComponentSystem_c::AddDependency(i32 index, i32 dependsOn) {
    const i32 count = static_cast<i32>(m_records.size());
    if (index < 0 || index >= count || dependsOn < 0 || dependsOn >= count) return false;
    m_records[index].dependsOn.push_back(dependsOn);
    m_orderValid = false;
    return true;
}

void ComponentSystem_c::RemoveComponent(Component* component) {
    for (size_t i = 0; i < m_records.size(); ++i) {
        if (m_records[i].component != component) continue;
        const i32 removed = static_cast<i32>(i);
        m_records.erase(m_records.begin() + removed);
        for (Record& r : m_records) {
            std::vector<i32> kept;
            for (i32 d : r.dependsOn) {
                if (d == removed) continue;
                kept.push_back(d > removed ? d - 1 : d);
            }
            r.dependsOn.swap(kept);
        }
        m_orderValid = false;
        return;
    }
}

void ComponentSystem_c::Visit(i32 index) {
    Record& record = m_records[index];
    if (!record.component || !record.component->IsEnabled() || record.visited || record.visiting) return;
    record.visiting = true;
    for (size_t i = 0; i < m_records[index].dependsOn.size(); ++i) {
        const i32 dep = m_records[index].dependsOn[i];
        // A record still being visited is on the current path: a cycle, cut here.
        if (!m_records[dep].visited && !m_records[dep].visiting) Visit(dep);
    }
    m_records[index].visiting = false;
    m_records[index].visited = true;
    m_order.push_back(m_records[index].component);
}

void ComponentSystem_c::Update(f32 dt) {
    if (!m_orderValid) {
        for (Record& r : m_records) r.visited = r.visiting = false;
        m_order.clear();
        for (size_t i = 0; i < m_records.size(); ++i) Visit(static_cast<i32>(i));
        m_orderValid = true;
    }
    for (Component* component : m_order)
        if (component->IsEnabled()) component->Update(dt);
}

void ComponentSystem_c::Shutdown() {
    for (Record& r : m_records)
        if (r.component) r.component->Shutdown();
}

}  // namespace orm
