/*
 * Exercises the engine's state tree, state factory lookup, component ordering and system dialog
 * queue against the engine's global singletons. LoggingState writes each enter, exit, suspend and
 * resume to the shared g_log before handing the call to State_c, so tests can compare the exact
 * callback order. States are built on the stack and linked with AddChild or PushChild, then taken
 * apart with RemoveChild, RemoveSelf or PopAll. The component and dialog tests register with the
 * global component system and engine, so they unregister everything they add or run in a child
 * process.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/config/config_system.h"
#include "engine/core/component_system.h"
#include "engine/core/engine.h"
#include "engine/core/engine_state.h"
#include "engine/core/system_dialog.h"

namespace {

// Shared by every LoggingState; tests clear it just before the step whose callbacks they compare.
std::vector<std::string> g_log;

// Each override logs first and then calls the State_c version, so the base class's bookkeeping,
// such as the active flag checked with IsActive, still runs.
class LoggingState : public orm::State_c {
public:
    explicit LoggingState(const char* name) : State_c(name) {}
    void OnEnter(State_c* p) override {
        g_log.push_back(std::string("enter ") + GetName().CStr());
        State_c::OnEnter(p);
    }
    void OnExit() override {
        g_log.push_back(std::string("exit ") + GetName().CStr());
        State_c::OnExit();
    }
    void OnSuspend(State_c* c) override {
        g_log.push_back(std::string("suspend ") + GetName().CStr());
        State_c::OnSuspend(c);
    }
    void OnResume(State_c* c) override {
        g_log.push_back(std::string("resume ") + GetName().CStr());
        State_c::OnResume(c);
    }
};

// Removes itself, or its sibling, on its first update.
class RemovingState : public LoggingState {
public:
    // A non-null victim is removed through the parent on the first Update only, because m_victim
    // is cleared afterwards; the state must already have a parent when that happens.
    RemovingState(const char* name, State_c* victim) : LoggingState(name), m_victim(victim) {}
    void Update(float dt) override {
        ++updates;
        if (m_victim) {
            GetParent()->RemoveChild(m_victim);
            m_victim = nullptr;
        }
        LoggingState::Update(dt);
    }
    // Counts Update calls, so a test can see whether a state was visited during its parent's
    // update.
    int updates = 0;

private:
    State_c* m_victim;
};

int g_created = 0;
// The factory registered as "Title_c"; the caller owns the returned state and deletes it.
orm::State_c* MakeTitle() {
    ++g_created;
    return new LoggingState("Title");
}

}  // namespace

TEST(StateStack, ClassNameRule) {
    struct Case {
        const char* value;
        const char* className;
    } cases[] = {{"Title", "Title_c"}, {"Logic", "Logic"}, {"Menu_", "Menu_"}, {"", "_c"}, {"abC", "abC_c"}};
    // The table's cases: "Title" gains "_c", "Logic" and "Menu_" come back unchanged, the empty
    // string becomes "_c" and "abC" becomes "abC_c".
    for (const Case& c : cases) EXPECT_STREQ(orm::EngineState_c::StateClassName(c.value).CStr(), c.className) << c.value;
}

TEST(StateStack, InitialStateFromGameState) {
    orm::EngineState_c root;
    root.RegisterFactory("Title_c", &MakeTitle);
    orm::ConfigSystem_c* config = orm::GetConfigSystem();
    // Requires that no "GameState" variable exists yet, because the first checks depend on its
    // absence.
    ASSERT_EQ(config->FindVar("GameState", ""), nullptr);
    EXPECT_EQ(root.CreateInitialState(), nullptr);  // no variable

    // Run with no "GameState" returns at once, without ticking the engine.
    const float before = orm::GetEngine()->GetFrameTime();
    root.Run();
    EXPECT_EQ(orm::GetEngine()->GetFrameTime(), before);

    // "Title" maps through StateClassName to "Title_c", the registered factory, so a state named
    // "Title" is built; "Logic" maps to "Logic", which is not registered, so the lookup returns
    // null.
    orm::ConfigVar_c* var = config->CreateVar("GameState", "");
    var->SetString("Title");
    orm::State_c* s = root.CreateInitialState();
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(s->GetName().CStr(), "Title");
    delete s;
    var->SetString("Logic");  // asked for "Logic": not in the factory
    EXPECT_EQ(root.CreateInitialState(), nullptr);
    // The variable is deleted so that later tests again find no "GameState".
    config->DeleteVar(var);
}

TEST(StateStack, PushSuspendsAndRemovingTheLastChildResumes) {
    LoggingState parent("p"), a("a"), b("b");
    // Entering the parent first makes it active, which is what PushChild then suspends.
    parent.OnEnter(nullptr);
    g_log.clear();
    parent.PushChild(&a);  // active parent: suspended first
    EXPECT_EQ(g_log, (std::vector<std::string>{"suspend p", "enter a"}));
    EXPECT_FALSE(parent.IsActive());
    parent.AddChild(&b);
    EXPECT_EQ(parent.GetChildren().Size(), 2);
    g_log.clear();
    parent.RemoveChild(&a);  // b remains: no resume
    EXPECT_EQ(g_log, (std::vector<std::string>{"exit a"}));
    g_log.clear();
    b.RemoveSelf();  // the last child: parent resumes
    EXPECT_EQ(g_log, (std::vector<std::string>{"exit b", "resume p"}));
    EXPECT_TRUE(parent.IsActive());
    EXPECT_TRUE(parent.GetChildren().IsEmpty());
}

// first removes second during root's update; the loop must still reach self (updates becomes 1)
// and skip the removed state, leaving first and self in their order.
TEST(StateStack, UpdateSurvivesChildrenRemovingThemselvesOrSiblings) {
    orm::State_c root;
    LoggingState second("second");
    RemovingState first("first", &second);
    RemovingState self("self", nullptr);
    root.AddChild(&first);
    root.AddChild(&second);
    root.AddChild(&self);
    root.Update(0.1f);
    EXPECT_EQ(first.updates, 1);
    EXPECT_EQ(self.updates, 1);
    ASSERT_EQ(root.GetChildren().Size(), 2);
    EXPECT_EQ(root.GetChildren()[0], &first);
    EXPECT_EQ(root.GetChildren()[1], &self);
    root.PopAll();
    EXPECT_TRUE(root.GetChildren().IsEmpty());
}

// Neither a nor b1 nor a1 asks at first, so the search finds nothing; a is at depth 1 and b1 at
// depth 2, so b1 wins; once a1 at depth 2 asks too, the tie goes to a1 because a's subtree comes
// before b's.
TEST(StateStack, DeepestTopUpdater) {
    orm::State_c root, a, b, a1, b1;
    root.AddChild(&a);
    root.AddChild(&b);
    a.AddChild(&a1);
    b.AddChild(&b1);
    EXPECT_EQ(root.FindDeepestTopUpdater(), nullptr);
    a.SetTopUpdateRequest(true);
    b1.SetTopUpdateRequest(true);
    EXPECT_EQ(root.FindDeepestTopUpdater(), &b1);
    a1.SetTopUpdateRequest(true);  // same depth, found first
    EXPECT_EQ(root.FindDeepestTopUpdater(), &a1);
}

namespace {
struct OrderComponent : orm::Component {
    OrderComponent(std::vector<int>* log, int id) : log(log), id(id) {}
    // Appends its id so the log records the order in which the system updated the components.
    void Update(float) override { log->push_back(id); }
    std::vector<int>* log;
    int id;
};
}  // namespace

TEST(Components, UpdateInDependencyOrderAndSurviveCycles) {
    orm::ComponentSystem_c* system = orm::GetComponentSystem();
    ASSERT_NE(system, nullptr);
    std::vector<int> log;
    OrderComponent c0(&log, 0), c1(&log, 1), c2(&log, 2), c3(&log, 3);
    const int r0 = system->AddComponent(&c0), r1 = system->AddComponent(&c1);
    const int r2 = system->AddComponent(&c2), r3 = system->AddComponent(&c3);
    // With 0 after 2 and 2 after 1, the order is 1, 2, 0; component 3 has no dependencies and
    // comes last.
    system->AddDependency(r0, r2);  // 0 after 2
    system->AddDependency(r2, r1);  // 2 after 1
    system->Update(0.1f);
    EXPECT_EQ(log, (std::vector<int>{1, 2, 0, 3}));
    c1.SetEnabled(false);
    system->InvalidateOrder();
    log.clear();
    system->Update(0.1f);
    EXPECT_EQ(log, (std::vector<int>{2, 0, 3}));
    // A self-dependency plus 1 after 0 makes the cycle 0 after 2 after 1 after 0; the update must
    // still call each of the four once.
    system->AddDependency(r3, r3);  // cycles end
    system->AddDependency(r1, r0);
    c1.SetEnabled(true);
    log.clear();
    system->Update(0.1f);
    EXPECT_EQ(log.size(), 4u);
    // Removing all four leaves the global system empty for other tests.
    for (OrderComponent* c : {&c0, &c1, &c2, &c3}) system->RemoveComponent(c);
    EXPECT_EQ(system->GetRecordCount(), 0);
}

namespace {
// Start fails while startFailures is above zero before the decrement, so a count of 1 fails the
// first call and succeeds on the second; the result becomes ready on the second Update.
struct ScriptedDialog : orm::SystemDialog {
    ScriptedDialog(std::vector<std::string>* log, std::string name, int startFailures)
        : log(log), name(std::move(name)), startFailures(startFailures) {}
    ~ScriptedDialog() override { log->push_back(name + " deleted"); }
    bool Start() override {
        log->push_back(name + " start");
        return startFailures-- <= 0;
    }
    void Update() override {
        log->push_back(name + " update");
        if (++updates == 2) m_resultReady = true;
    }
    void Close() override { log->push_back(name + " close"); }
    std::vector<std::string>* log;
    std::string name;
    int startFailures;
    int updates = 0;
};
}  // namespace

bool DialogsRunOneAtATime() {
    std::vector<std::string> log;
    orm::SystemDialogManager_c* manager = orm::SystemDialogManager_c::Create();
    orm::SystemMsgDialog_c::Create();
    manager->QueueDialog(new ScriptedDialog(&log, "a", 1));
    manager->QueueDialog(new ScriptedDialog(&log, "b", 0));
    for (int i = 0; i < 10; ++i) orm::GetEngine()->Update();
    // Dialog a starts twice because its first Start fails, updates twice until its result is
    // ready, is closed, gets one more update and is deleted; only then does b start.
    const std::vector<std::string> expected = {"a start", "a start",  "a update", "a update", "a close",
                                               "a update", "a deleted", "b start",  "b update", "b update",
                                               "b close",  "b update", "b deleted"};
    // The log goes to stderr because the child process's result is only an exit code.
    for (const std::string& line : log) fprintf(stderr, "%s\n", line.c_str());
    // Also requires that the queue is empty afterwards and that the message dialog created above
    // still exists.
    return log == expected && manager->GetCurrentDialog() == nullptr && orm::GetSystemMsgDialog() != nullptr;
}

TEST(SystemDialogs, OneAtATimeInQueueOrder) {
    // In a child process: the manager joins the global engine's systems.
    EXPECT_EXIT(std::exit(DialogsRunOneAtATime() ? 0 : 1), ::testing::ExitedWithCode(0), "");
}
