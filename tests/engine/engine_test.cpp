/*
 * Checks Engine_c: that the global engine and its config variables exist before main, and how
 * command-line arguments become config variables or debug-output warnings. It also checks the
 * frame time given to per-frame systems, registration and newest-first teardown, and teardown of
 * the global engine. Frame-time and registration tests build a local engine with NoSystems_t, so
 * only the systems they register take part. FakeTimer makes time a double that the test advances
 * by hand, and RecordingSystem logs its calls into a shared vector to show their order.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/config/config_system.h"
#include "engine/core/debug_stream.h"
#include "engine/core/engine.h"
#include "engine/core/engine_system.h"

namespace {

class FakeTimer final : public orm::FrameTimer_i {
public:
    // Time is read through the pointer, so the test moves the clock by assigning to its own
    // variable.
    explicit FakeTimer(double* now) : m_now(now) {}
    bool IsRunning() const override { return m_running; }
    void Start() override {
        m_start = *m_now;
        m_running = true;
    }
    // Seconds since Start, measured against the clock's value at that call.
    double ElapsedSeconds() const override { return *m_now - m_start; }

private:
    double* m_now;
    double m_start = 0;
    bool m_running = false;
};

struct RecordingSystem : orm::EngineSystem_c {
    RecordingSystem(std::vector<std::string>* log, std::string name) : log(log), name(std::move(name)) {}
    void Update(float dt) override { times.push_back(dt); }
    // Shutdown and the destructor log separately, so the teardown test can see each system shut
    // down before it is deleted.
    void Shutdown() override { log->push_back("shutdown " + name); }
    ~RecordingSystem() override { log->push_back("delete " + name); }
    std::vector<std::string>* log;
    std::string name;
    std::vector<float> times;
};

// Each outcome has its own text, so a failed expectation shows whether the variable is missing,
// has another type or holds a different string.
std::string ArgValue(const char* name) {
    orm::ConfigVar_c* v = orm::GetConfigSystem()->FindVar(name, "CommandLineArgs");
    return v ? (v->type == orm::kConfigString ? std::string(v->text.CStr()) : "<not a string>") : "<missing>";
}

}  // namespace

TEST(Engine, ExistsBeforeMainWithItsConfiguration) {
    ASSERT_NE(orm::GetEngine(), nullptr);
    orm::ConfigVar_c* show = orm::GetConfigSystem()->FindVar("ShowAllVars", "Config");
    ASSERT_NE(show, nullptr);
    EXPECT_EQ(show->type, orm::kConfigBool);
    EXPECT_EQ(show->value.i, 0);
}

// An argument with "=" that is no name=value pair sets no variable of its
// name, and the debug output says so in a line that names it.
TEST(Engine, CommandLineArguments) {
    // The sink is a captureless lambda that converts to a function pointer; it reaches the static
    // string with no capture.
    static std::string said;
    said.clear();
    orm::SetDebugOutputSink([](const char* text, size_t length) { said.append(text, length); });
    const char* argv[] = {"prog", "a=b", "c==d", "w", "e=f=g", "h=", "a=x", "=v", "==", "n\x1b=\x1b=2"};
    orm::ApplyCommandLineArgs(10, argv);
    orm::SetDebugOutputSink(nullptr);
    EXPECT_EQ(ArgValue("a"), "x");  // a later a=x overwrites a=b
    // A run of several = signs counts as one separator, so c==d sets c to d.
    EXPECT_EQ(ArgValue("c"), "d");
    // A bare word becomes a variable whose value is its own name.
    EXPECT_EQ(ArgValue("w"), "w");
    EXPECT_EQ(ArgValue("e"), "<missing>");
    // h= sets no h and is kept as a bare word, so a variable named h= holds h=.
    EXPECT_EQ(ArgValue("h="), "h=");
    EXPECT_EQ(ArgValue("h"), "<missing>");
    EXPECT_EQ(ArgValue("=v"), "=v");
    EXPECT_EQ(ArgValue("v"), "<missing>");
    // argv[0] is the program name and sets no variable.
    EXPECT_EQ(ArgValue("prog"), "<missing>");
    EXPECT_EQ(said,
              "command line: \"e=f=g\" sets no variable: it holds more than one \"=\" (a name=value argument has one, "
              "or one run of them)\n"
              "command line: \"h=\" sets no variable h: nothing follows its \"=\" (it is kept as a bare word)\n"
              "command line: \"=v\" sets no variable: nothing comes before its \"=\" (it is kept as a bare word)\n"
              "command line: \"==\" sets no variable: it holds nothing but \"=\"\n"
              "command line: \"n\\x1B=\\x1B=2\" sets no variable: it holds more than one \"=\" (a name=value "
              "argument has one, or one run of them)\n");
}

TEST(Engine, FrameTimeFirstFrameAndClamp) {
    orm::Engine_c engine{orm::Engine_c::NoSystems_t{}};
    double now = 100.0;
    engine.SetFrameTimer(new FakeTimer(&now));
    std::vector<std::string> log;
    auto* sys = new RecordingSystem(&log, "s");
    engine.RegisterSystem(sys, true);
    now = 5000.0;  // however long since start-up, the first frame is 1/60 s
    engine.Update();
    now += 0.5;
    engine.Update();
    now += 0.0;
    // Zero elapsed time is raised to the 0.0001 s lower bound.
    engine.Update();
    now += 99.0;
    // A 99 s gap is cut down to the 10 s upper bound.
    engine.Update();
    ASSERT_EQ(sys->times.size(), 4u);
    EXPECT_EQ(sys->times[0], 1.0f / 60.0f);
    EXPECT_FLOAT_EQ(sys->times[1], 0.5f);
    EXPECT_FLOAT_EQ(sys->times[2], 0.0001f);
    EXPECT_FLOAT_EQ(sys->times[3], 10.0f);
    // This deletes the registered system, so sys must not be used afterwards.
    engine.ShutdownSystems();
}

TEST(Engine, RegistrationAndNewestFirstTeardown) {
    orm::Engine_c engine{orm::Engine_c::NoSystems_t{}};
    std::vector<std::string> log;
    auto* a = new RecordingSystem(&log, "a");
    auto* b = new RecordingSystem(&log, "b");
    auto* c = new RecordingSystem(&log, "c");
    engine.RegisterSystem(a, false);
    engine.RegisterSystem(b, true);
    engine.RegisterSystem(c, false);
    engine.RegisterSystem(a, true);  // already there: both lists unchanged
    EXPECT_EQ(engine.GetSystems().Size(), 3);
    ASSERT_EQ(engine.GetPerFrameSystems().Size(), 1);
    EXPECT_EQ(engine.GetPerFrameSystems()[0], b);
    engine.ShutdownSystems();
    // Systems are torn down in reverse order of registration, and each one is shut down and
    // deleted before the next.
    EXPECT_EQ(log, (std::vector<std::string>{"shutdown c", "delete c", "shutdown b", "delete b", "shutdown a",
                                             "delete a"}));
    EXPECT_TRUE(engine.GetSystems().IsEmpty());
}

TEST(Engine, ShutdownEngineTearsDownTheGlobalEngine) {
    // A run in a child process: the global engine is never recreated.
    EXPECT_EXIT(
        {
            orm::ShutdownEngine();
            std::exit(orm::GetEngine() == nullptr && orm::GetConfigSystem() == nullptr ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}
