// The engine's state stack: a small hierarchical state machine. Each state has
// a name, a parent and an ordered list of children; pushing a child onto an
// active state suspends it, removing the last child resumes it. The root,
// EngineState_c, can create the first state by class name from the
// configuration variable "GameState" and drive frames itself.
#pragma once
#include "engine/core/array.h"
#include "engine/core/hash_map.h"
#include "engine/core/string.h"
#include "engine/core/types.h"

namespace orm {

class Engine_c;

class State_c {
public:
    State_c() = default;
    explicit State_c(const char* name) : m_name(name) {}
    // Frees the child list, not the children.
    virtual ~State_c() = default;
    State_c(const State_c&) = delete;
    State_c& operator=(const State_c&) = delete;

    // Suspends this state first when it is active, appends the child, enters it.
    virtual void PushChild(State_c* child);
    // Exits and unlinks the child; resumes this state when it is inactive and
    // now has no children.
    virtual void RemoveChild(State_c* child);
    // With a parent: the parent removes this state. A root removes its first
    // child until none is left.
    virtual void PopAll();
    // Appends and enters the child without suspending this state.
    virtual void AddChild(State_c* child);
    // With more than one child: exits and unlinks it without resuming;
    // otherwise RemoveChild.
    virtual void RemoveChildIfNotLast(State_c* child);
    virtual void RemoveSelf();
    // Updates every child in order; a child may remove itself or a sibling.
    virtual void Update(f32 dt);
    virtual void OnEnter(State_c* parent);
    // Exits every active child.
    virtual void OnExit();
    virtual void OnSuspend(State_c* child);
    virtual void OnResume(State_c* child);
    // Called on the deepest state that asked for it, once per tick.
    virtual void TopUpdate() {}

    // Depth first, children before their parent; the first found at the
    // greatest depth wins. Null when no state below (or this one) asked.
    State_c* FindDeepestTopUpdater();

    const String_c& GetName() const { return m_name; }
    void SetName(const char* name) { m_name = name; }
    State_c* GetParent() const { return m_parent; }
    const Array<State_c*>& GetChildren() const { return m_children; }
    bool IsActive() const { return m_active; }
    bool WantsTopUpdate() const { return m_topUpdate; }
    void SetTopUpdateRequest(bool request) { m_topUpdate = request; }

protected:
    bool Unlink(State_c* child);
    void SnapshotChildren(Array<State_c*>& out) const;
    State_c* FindDeepest(int depth, int* bestDepth);

    String_c m_name;
    State_c* m_parent = nullptr;
    Array<State_c*> m_children;
    bool m_active = false;
    bool m_topUpdate = false;
};

class EngineState_c : public State_c {
public:
    using Creator = State_c* (*)();

    EngineState_c() : State_c("Engine") {}

    // The factory's key for a state class name: its hashed name.
    static u32 ClassKey(const char* className);
    void RegisterFactory(const char* className, Creator creator);

    // From "GameState" in the root namespace: "_c" is appended unless the value
    // ends in '_' or 'c'; the factory creates the state of that class name.
    // Null when the variable or the class is missing.
    State_c* CreateInitialState();
    // The class name the factory is asked for, given a "GameState" value.
    static String_c StateClassName(const char* value);

    // Runs frames until the stack empties or the engine is asked to quit.
    void Run();
    void Update(f32) override { Run(); }
    // One frame: engine update, component update, the states' update, and the
    // top update of the deepest state asking for it.
    void Tick(Engine_c* engine);

private:
    HashMap<u32, Creator> m_factories;
};

}  // namespace orm
