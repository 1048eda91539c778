/*
 * Orders components so that each is updated after the ones it depends on, using a depth-first
 * post-order walk over records that hold dependency indices. Adding, removing and linking records
 * mark the cached order stale, and the next Update rebuilds it before updating. Disabled or null
 * components are left out of the order when it is built.
 */
#include "engine/core/component_system.h"

namespace orm {

ComponentSystem_c* GetComponentSystem() { return ComponentSystem_c::GetInstance(); }

ComponentSystem_c* ComponentSystem_c::Create() {
    ComponentSystem_c* system = new ComponentSystem_c();
    system->Register(false);
    return system;
}

i32 ComponentSystem_c::AddComponent(Component* component) {
    Record& record = m_records.EmplaceBack();
    record.component = component;
    m_orderValid = false;
    return m_records.Size() - 1;
}

bool ComponentSystem_c::AddDependency(i32 index, i32 dependsOn) {
    const i32 count = m_records.Size();
    // Out-of-range indices are refused; the same dependency may be added twice.
    if (index < 0 || index >= count || dependsOn < 0 || dependsOn >= count) return false;
    m_records[index].dependsOn.PushBack(dependsOn);
    m_orderValid = false;
    return true;
}

void ComponentSystem_c::RemoveComponent(Component* component) {
    // After an erase, later indices shift down by one. For example, removing record 1 turns
    // dependsOn {0,1,2} into {0,1}.
    for (i32 removed = 0; removed < m_records.Size(); ++removed) {
        if (m_records[removed].component != component) continue;
        m_records.EraseAt(removed);
        for (Record& r : m_records) {
            Array<i32> kept;
            for (i32 d : r.dependsOn) {
                if (d == removed) continue;
                kept.PushBack(d > removed ? d - 1 : d);
            }
            r.dependsOn = static_cast<Array<i32>&&>(kept);
        }
        m_orderValid = false;
        return;
    }
}

void ComponentSystem_c::Visit(i32 index) {
    {
        Record& record = m_records[index];
        // A component disabled at rebuild time never enters the order, so enabling it later has no
        // effect until the order is invalidated.
        if (!record.component || !record.component->IsEnabled() || record.visited || record.visiting) return;
        record.visiting = true;
    }
    for (i32 i = 0; i < m_records[index].dependsOn.Size(); ++i) {
        const i32 dep = m_records[index].dependsOn[i];
        // A record still being visited is on the current path: a cycle, cut here.
        if (!m_records[dep].visited && !m_records[dep].visiting) Visit(dep);
    }
    m_records[index].visiting = false;
    m_records[index].visited = true;
    // Post-order: every reachable dependency was pushed before this component.
    m_order.PushBack(m_records[index].component);
}

void ComponentSystem_c::Update(f32 dt) {
    if (!m_orderValid) {
        for (Record& r : m_records) r.visited = r.visiting = false;
        m_order.Clear();
        for (i32 i = 0; i < m_records.Size(); ++i) Visit(i);
        m_orderValid = true;
    }
    for (Component* component : m_order)
        if (component->IsEnabled()) component->Update(dt);
}

void ComponentSystem_c::Shutdown() {
    // Runs in record order, not dependency order, and includes disabled components.
    for (Record& r : m_records)
        if (r.component) r.component->Shutdown();
}

}  // namespace orm
