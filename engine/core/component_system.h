// Components updated once per tick in dependency order: a component is updated
// after every component it depends on. No component class exists yet; the
// system is the engine's interface for them.
#pragma once
#include "engine/core/array.h"
#include "engine/core/engine_system.h"
#include "engine/core/types.h"

namespace orm {

class Component {
public:
    virtual ~Component() = default;
    virtual void Shutdown() {}
    virtual void Update(f32 dt) { (void)dt; }

    bool IsEnabled() const { return m_enabled; }
    void SetEnabled(bool enabled) { m_enabled = enabled; }

private:
    bool m_enabled = true;
};

class ComponentSystem_c : public TEngineSystem_c<ComponentSystem_c> {
public:
    // Constructs the component system and registers it (no per-frame update).
    static ComponentSystem_c* Create();

    // Adds a component (not owned) and returns its record index.
    i32 AddComponent(Component* component);
    // The component of record `index` is updated after that of `dependsOn`.
    bool AddDependency(i32 index, i32 dependsOn);
    void RemoveComponent(Component* component);

    // Rebuilds the order when it changed, then updates the enabled components.
    void Update(f32 dt) override;
    // Shuts every component down, in record order.
    void Shutdown() override;

    const Array<Component*>& GetOrder() const { return m_order; }
    i32 GetRecordCount() const { return m_records.Size(); }
    void InvalidateOrder() { m_orderValid = false; }

private:
    struct Record {
        Component* component = nullptr;
        Array<i32> dependsOn;
        bool visited = false;
        bool visiting = false;
    };
    void Visit(i32 index);

    Array<Record> m_records;
    Array<Component*> m_order;
    bool m_orderValid = false;
};

ComponentSystem_c* GetComponentSystem();

}  // namespace orm
