// Result listeners: order, changes during a broadcast, ids nobody listens to.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/net/net_callback.h"
#include "engine/net/net_results.h"

namespace {

// Each listener appends "name:result" here, and SetUp empties it, so every test compares only the
// broadcasts it sent itself.
std::vector<std::string> g_heard;

struct Owner {
    std::string name;
    // The listener is created on the heap so the constructor can bind it to this object's On and
    // register it. The destructor deletes it.
    orm::NetCallback<Owner, orm::SessionResult_s>* listener;
    // The flags and pointers below drive On's side effects. Each acts on one broadcast and is then
    // reset, so later broadcasts call On plainly.
    Owner* victim = nullptr;
    bool leave = false;
    Owner* late = nullptr;
    bool makeLate = false;

    Owner(std::string n, int id) : name(std::move(n)) {
        listener = new orm::NetCallback<Owner, orm::SessionResult_s>(this, &Owner::On);
        orm::NetCallbackBase::Register(listener, id);
    }
    ~Owner() {
        delete listener;
        delete late;
    }
    // The side effects run in a fixed order: unregister this listener, destroy the victim, then
    // create the late listener.
    void On(const orm::SessionResult_s* r) {
        g_heard.push_back(name + ":" + std::to_string(r->result));
        if (leave) {
            orm::NetCallbackBase::Unregister(listener);
            leave = false;
        }
        if (victim) {
            delete victim;
            victim = nullptr;
        }
        if (makeLate) {
            // The late Owner registers for the same id this listener holds, which it reads back
            // through GetResultId.
            late = new Owner("late", listener->GetResultId());
            makeLate = false;
        }
    }
};

// The value travels in the result field, which is what On prints; the first field is always 0.
void Send(int id, int result) {
    const orm::SessionResult_s r{0, result};
    orm::NetCallbackBase::Broadcast(id, &r);
}

class NetCallbackTest : public ::testing::Test {
protected:
    void SetUp() override { g_heard.clear(); }
    // Emptying the registry after each test keeps one test's registrations from reaching the next.
    void TearDown() override { orm::NetCallbackBase::ClearAll(); }
};

TEST_F(NetCallbackTest, ListenersHearTheirIdInRegistrationOrder) {
    Owner a("a", 2), b("b", 4), c("c", 2);
    Send(2, 7);
    Send(4, 8);
    Send(orm::kNetResultRemovedFromSession, 9);  // id 23: nobody listens
    // Id 2 reaches a and then c in registration order, while b hears only id 4.
    EXPECT_EQ(g_heard, (std::vector<std::string>{"a:7", "c:7", "b:8"}));
    EXPECT_TRUE(a.listener->IsRegistered());
}

TEST_F(NetCallbackTest, ChangesDuringABroadcastTakeEffectAfterIt) {
    Owner a("a", 2);
    auto* b = new Owner("b", 2);
    Owner c("c", 2);
    a.leave = true;      // unregisters itself: still heard this one
    a.victim = b;        // destroys b before its turn: b is never called
    c.makeLate = true;   // registered during the broadcast: hears the next one
    Send(2, 1);
    EXPECT_EQ(g_heard, (std::vector<std::string>{"a:1", "c:1"}));
    g_heard.clear();
    Send(2, 2);
    EXPECT_EQ(g_heard, (std::vector<std::string>{"c:2", "late:2"}));
    // The two left are c and late: a unregistered itself and b was destroyed.
    EXPECT_EQ(orm::NetCallbackBase::GetListenerCount(), 2);
}

TEST_F(NetCallbackTest, ClearingTheListLeavesLaterDestructionHarmless) {
    auto* a = new Owner("a", 2);
    orm::NetCallbackBase::ClearAll();
    Send(2, 1);
    EXPECT_TRUE(g_heard.empty());
    delete a;  // finds nothing to remove
    Owner b("b", 2);
    Send(2, 3);
    EXPECT_EQ(g_heard, std::vector<std::string>{"b:3"});
}

}  // namespace
