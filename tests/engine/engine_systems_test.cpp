/*
 * Checks the systems of the global engine: the order in which they are created, which of them run
 * every frame, that shutdown unloads resources while the other systems still exist, and that the
 * state stack runs its first state until a quit is requested. The shutdown and run checks are
 * helpers that return a bool. Each one runs in a child process through EXPECT_EXIT and exits 0 on
 * success, because shutting down the global engine cannot be undone within a process. Static
 * counters in the test classes carry results out of the engine's calls.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/config/config_system.h"
#include "engine/core/component_system.h"
#include "engine/core/engine.h"
#include "engine/core/engine_state.h"
#include "engine/core/event_system.h"
#include "engine/core/resource.h"
#include "engine/file/mount_manager.h"

namespace {

// The getters return different system types, so identity is compared as void pointers; -1 means
// the system is not in the list.
int IndexOf(const orm::Array<orm::EngineSystem_c*>& list, const void* system) {
    for (int i = 0; i < list.Size(); ++i)
        if (static_cast<const void*>(list[i]) == system) return i;
    return -1;
}

}  // namespace

TEST(EngineSystems, ConstructorCreatesTheSystemsInOrder) {
    const auto& all = orm::GetEngine()->GetSystems();
    const auto& perFrame = orm::GetEngine()->GetPerFrameSystems();
    orm::EngineSystem_c* config = orm::GetConfigSystem();
    orm::EngineSystem_c* mounts = orm::GetMountManager();
    orm::EngineSystem_c* resources = orm::GetResourceSystem();
    orm::EngineSystem_c* components = orm::GetComponentSystem();
    orm::EngineSystem_c* events = orm::GetEventSystem();
    ASSERT_TRUE(config && mounts && resources && components && events);
    // The five systems must take positions 0 to 4 of the full list, in this order.
    const int order[] = {IndexOf(all, config), IndexOf(all, mounts), IndexOf(all, resources),
                         IndexOf(all, components), IndexOf(all, events)};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(order[i], i);
    // Only resources and events are updated every frame, in that order; the component system is
    // not.
    EXPECT_EQ(IndexOf(perFrame, resources), 0);
    EXPECT_EQ(IndexOf(perFrame, events), 1);
    EXPECT_EQ(IndexOf(perFrame, components), -1);
}

namespace {
// Checks, when unloaded, that the other systems still exist.
class WitnessResource final : public orm::Resource_c {
public:
    explicit WitnessResource(int type) : m_type(type) {}
    int GetTypeIndex() const override { return m_type; }
    void Unload() override {
        // Records whether the event, component and config systems still exist at the moment the
        // resource system unloads this resource.
        othersAlive = orm::GetEventSystem() && orm::GetComponentSystem() && orm::GetConfigSystem();
    }
    static inline bool othersAlive = false;

private:
    int m_type;
};

bool ShutdownReleasesResourcesFirst() {
    orm::Engine_c* engine = orm::GetEngine();
    engine->Init(0, nullptr);
    // A failed Init leaves no state stack, and the helper then reports failure without going
    // further.
    if (!engine->GetStateStack()) return false;
    const int type = orm::GetResourceSystem()->RegisterType("Witness");
    orm::GetResourceSystem()->AddResource(new WitnessResource(type), "w", type);
    orm::ShutdownEngine();
    // The resources were released first only if the other systems were alive during the unload and
    // everything, including both event managers, is gone afterwards.
    return WitnessResource::othersAlive && !orm::GetEventSystem() && !orm::GetResourceSystem() &&
           !orm::ResumeEventManager_c::GetInstance() && !orm::ChangeWindowsDeviceEventManager_c::GetInstance();
}

// Asks the engine to quit on its third update.
class QuittingState final : public orm::State_c {
public:
    // Asks for TopUpdate calls, which the helper below counts.
    QuittingState() : State_c("Quitting") { SetTopUpdateRequest(true); }
    ~QuittingState() override { ++deleted; }
    void Update(float dt) override {
        // The quit request comes before the base Update, on the third call.
        if (++updates == 3) orm::GetEngine()->SetQuitRequested(true);
        State_c::Update(dt);
    }
    void TopUpdate() override { ++topUpdates; }
    static inline int updates = 0, topUpdates = 0, deleted = 0;
};

bool RunDrivesTheInitialStateUntilQuit() {
    orm::Engine_c* engine = orm::GetEngine();
    engine->Init(0, nullptr);
    orm::EngineState_c* root = engine->GetStateStack();
    // GameState names the first state, and the test expects the value Quitting to reach the
    // factory registered as Quitting_c.
    root->RegisterFactory("Quitting_c", [] { return static_cast<orm::State_c*>(new QuittingState()); });
    orm::GetConfigSystem()->CreateVar("GameState", "")->SetString("Quitting");
    // Run returns only after the quit request; the state must then have been deleted and the stack
    // left with no children.
    root->Run();
    // Three ticks; the top update runs after the first two, not after the one
    // that asked to quit.
    return QuittingState::updates == 3 && QuittingState::topUpdates == 2 && QuittingState::deleted == 1 &&
           root->GetChildren().IsEmpty();
}
}  // namespace

TEST(EngineSystems, ShutdownReleasesResourcesBeforeAnyOtherSystem) {
    EXPECT_EXIT(std::exit(ShutdownReleasesResourcesFirst() ? 0 : 1), ::testing::ExitedWithCode(0), "");
}

TEST(EngineSystems, StateStackRunsTheInitialStateUntilQuit) {
    EXPECT_EXIT(std::exit(RunDrivesTheInitialStateUntilQuit() ? 0 : 1), ::testing::ExitedWithCode(0), "");
}
