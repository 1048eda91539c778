// Handled objects, strong and weak handles, the handle-block pool, and the other
// counted and intrusive helpers.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "engine/common/atomic.h"
#include "engine/common/handle.h"
#include "engine/common/intrusive_list.h"
#include "engine/common/object_counter.h"
#include "engine/common/val_array.h"
#include "engine/core/ref_countable.h"

namespace {

using common::StrongHandle;
using common::WeakHandle;
using common::handle_internal::GetPooledBlockCount;

// Also derives from ObjectCounter, so tests can count live Things with GetInstanceCount and see
// exactly when a handle destroys one.
class Thing : public common::StrongHandledObject<Thing>, public common::ObjectCounter<Thing> {
public:
    explicit Thing(int v = 0) : value(v) {}
    int value;
};

// Passes 5 to Thing, so a weak handle seen through the base can be told apart from a default
// Thing, whose value is 0.
class DerivedThing : public Thing {
public:
    DerivedThing() : Thing(5) {}
    double extra = 2.5;
};

// Shared with other threads: locked count.
class SharedThing : public common::StrongHandledObject<SharedThing, true, true> {};
// Its two false template arguments set it apart from SharedThing's true, true; the test only
// checks that its last strong handle still destroys it.
class NoWeakThing : public common::StrongHandledObject<NoWeakThing, false, false>,
                    public common::ObjectCounter<NoWeakThing> {};

TEST(StrongHandle, CountsReferencesAndDeletesAtLastRelease) {
    // The instance count covers the whole process, so the test compares against this baseline
    // rather than zero.
    const int before = Thing::GetInstanceCount();
    {
        StrongHandle<Thing> a(new Thing(1));
        EXPECT_EQ(a->GetRefCount(), 1);
        StrongHandle<Thing> b = a;
        EXPECT_EQ(a->GetRefCount(), 2);
        b = a;  // the same object: counted before released, never destroyed
        a = a;
        EXPECT_EQ(a->GetRefCount(), 2);
        // Only b is emptied; a still holds the object, so one extra instance remains alive.
        b.Release();
        EXPECT_FALSE(b);
        EXPECT_EQ(Thing::GetInstanceCount(), before + 1);
        auto takeByValue = [](StrongHandle<Thing> h) { return h->GetRefCount(); };
        // Passing by value copies the handle, so inside the callee the count reads 2.
        EXPECT_EQ(takeByValue(a), 2);
        EXPECT_EQ(a->GetRefCount(), 1);  // the callee released its copy
        // The move leaves the count at 1 and empties a instead of adding a reference.
        StrongHandle<Thing> moved = std::move(a);
        EXPECT_FALSE(a);
        EXPECT_EQ(moved->GetRefCount(), 1);
        EXPECT_EQ(common::ReturnEmptyHandle(moved).Get(), nullptr);
        // The object is gone after ReturnEmptyHandle, so that call dropped moved's only reference.
        EXPECT_EQ(Thing::GetInstanceCount(), before);
    }
    // An object never given a reference can be deleted by its owner.
    Thing* loose = new Thing;
    // A raw new starts at count 0, so no handle owns it and a plain delete is how it goes.
    EXPECT_EQ(loose->GetRefCount(), 0);
    delete loose;
    EXPECT_EQ(Thing::GetInstanceCount(), before);

    const int noWeakBefore = NoWeakThing::GetInstanceCount();
    { StrongHandle<NoWeakThing> h(new NoWeakThing); }
    EXPECT_EQ(NoWeakThing::GetInstanceCount(), noWeakBefore);
}

TEST(WeakHandle, ReadsNullAfterTheObjectIsDestroyed) {
    // The pool is shared by the whole process, so it is emptied first to make the pooled counts
    // below exact.
    common::handle_internal::ClearHandleBlockPool();
    StrongHandle<Thing> strong(new Thing(3));
    WeakHandle<Thing> weak(strong);
    WeakHandle<Thing> copy = weak;
    EXPECT_EQ(weak.Get(), strong.Get());
    EXPECT_EQ(copy->value, 3);
    // Asking twice gives the same block: the object's reference plus two handles.
    WeakHandle<Thing> second(strong.Get());
    EXPECT_EQ(second.GetBlock(), weak.GetBlock());
    EXPECT_EQ(weak.GetBlock()->count.load(), 4);  // object + weak + copy + second
    second.Release();
    copy.Release();
    // 2 is the object's own reference plus weak.
    EXPECT_EQ(weak.GetBlock()->count.load(), 2);

    strong.Release();  // the last strong reference: the object goes
    // The block outlives the object, and Get reads null from it rather than a dangling pointer.
    EXPECT_EQ(weak.Get(), nullptr);
    EXPECT_FALSE(weak);
    // Lock on a dead object gives an empty strong handle.
    EXPECT_FALSE(weak.Lock());
    EXPECT_EQ(GetPooledBlockCount(), 0);  // the block lives while the weak handle does
    weak.Release();
    EXPECT_EQ(GetPooledBlockCount(), 1);  // ...and then goes back to the pool

    // The next object reuses it.
    StrongHandle<Thing> next(new Thing);
    WeakHandle<Thing> nextWeak(next);
    // The new weak handle took the one pooled block, leaving the pool empty again.
    EXPECT_EQ(GetPooledBlockCount(), 0);
    EXPECT_EQ(WeakHandle<Thing>(nullptr).Get(), nullptr);
}

TEST(WeakHandle, ResolvesToTheDerivedObject) {
    StrongHandle<DerivedThing> strong(new DerivedThing);
    WeakHandle<DerivedThing> weak(strong);
    ASSERT_EQ(weak.Get(), strong.Get());
    EXPECT_EQ(weak->extra, 2.5);
    // Built from a base pointer to a DerivedThing, the weak handle reads the base fields: value is
    // 5 from DerivedThing's constructor.
    WeakHandle<Thing> asBase(static_cast<Thing*>(strong.Get()));
    EXPECT_EQ(asBase->value, 5);
}

TEST(HandleBlockPool, KeepsAtMostOneThousandBlocks) {
    common::handle_internal::ClearHandleBlockPool();
    // One more object than the pool's limit of 1000, so exactly one block has no room when all are
    // released.
    constexpr int kObjects = 1001;
    std::vector<StrongHandle<Thing>> objects;
    std::vector<WeakHandle<Thing>> weaks;
    for (int i = 0; i < kObjects; ++i) {
        objects.emplace_back(new Thing(i));
        weaks.emplace_back(objects.back());
    }
    objects.clear();
    // The objects are gone, but every block is still held by its weak handle, so none is pooled
    // yet.
    EXPECT_EQ(GetPooledBlockCount(), 0);
    for (int i = 0; i < 1000; ++i) weaks[i].Release();
    EXPECT_EQ(GetPooledBlockCount(), 1000);
    weaks[1000].Release();  // the 1001st is freed, not pooled
    EXPECT_EQ(GetPooledBlockCount(), 1000);
    common::handle_internal::ClearHandleBlockPool();
    EXPECT_EQ(GetPooledBlockCount(), 0);
}

TEST(HandleBlockPool, LockedObjectsReleasedOnManyThreads) {
    // Objects with locked counts are created and released on worker threads while
    // the main thread takes and drops weak handles: the shared pool must hold.
    common::handle_internal::ClearHandleBlockPool();
    // 4 threads each run 3000 rounds, which is where the expected 12000 below comes from.
    std::vector<std::thread> threads;
    std::atomic<int> destroyedSeen{0};
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 3000; ++i) {
                StrongHandle<SharedThing> strong(new SharedThing);
                WeakHandle<SharedThing> weak(strong);
                StrongHandle<SharedThing> other = strong;
                strong.Release();
                other.Release();
                // Both strong handles are released by now, so every round should see an empty weak
                // handle.
                if (!weak) destroyedSeen.fetch_add(1);
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(destroyedSeen.load(), 4 * 3000);
    EXPECT_LE(GetPooledBlockCount(), 1000);
    // Blocks returned by the workers must have reached the pool, capped at its 1000 limit.
    EXPECT_GT(GetPooledBlockCount(), 0);
    common::handle_internal::ClearHandleBlockPool();
}

// ---- intrusive list --------------------------------------------------------------

TEST(IntrusiveList, NodesUnlinkThemselvesAndClearEmptiesTheHead) {
    using Node = common::IntrusiveList::Node;
    Node head;
    common::IntrusiveList::Clear(head);  // an empty list: head ends with null links
    EXPECT_EQ(head.Prev(), nullptr);
    EXPECT_EQ(head.Next(), nullptr);

    // InitHead is called before the first PushBack; an initialised empty head reports IsEmpty.
    common::IntrusiveList::InitHead(head);
    EXPECT_TRUE(common::IntrusiveList::IsEmpty(head));
    Node a, b;
    {
        Node c;
        common::IntrusiveList::PushBack(head, a);
        common::IntrusiveList::PushBack(head, c);
        common::IntrusiveList::PushBack(head, b);
        // The pushes went a, c, b, so head.Next is the first node and head.Prev is the last.
        EXPECT_EQ(head.Next(), &a);
        EXPECT_EQ(a.Next(), &c);
        EXPECT_EQ(head.Prev(), &b);
    }  // c unlinks itself when destroyed
    // With c gone, a and b link straight to each other.
    EXPECT_EQ(a.Next(), &b);
    EXPECT_EQ(b.Prev(), &a);
    a.Unlink();
    EXPECT_FALSE(a.IsLinked());
    a.Unlink();  // unlinked: nothing happens
    EXPECT_EQ(head.Next(), &b);
    common::IntrusiveList::PushFront(head, a);
    // Clear unlinks each node and leaves the head with null links, as in the empty case above.
    common::IntrusiveList::Clear(head);
    EXPECT_FALSE(a.IsLinked());
    EXPECT_FALSE(b.IsLinked());
    EXPECT_EQ(head.Next(), nullptr);
}

// ---- engine counts ---------------------------------------------------------------

struct Counted : orm::RefCountable_c {
    explicit Counted(int* d) : destroyed(d) {}
    // Counts its own destruction, so a test can see whether Release deleted it.
    ~Counted() override { ++*destroyed; }
    int* destroyed;
};
struct SharedCounted : orm::AtomicRefCountable_c {
    explicit SharedCounted(std::atomic<int>* d) : destroyed(d) {}
    ~SharedCounted() override { destroyed->fetch_add(1); }
    std::atomic<int>* destroyed;
};

TEST(RefCountable, ReleaseDeletesAtZeroAndReportsIt) {
    int destroyed = 0;
    auto* object = new Counted(&destroyed);
    // AddRef returns the object itself.
    EXPECT_EQ(object->AddRef(), object);
    object->AddRef();
    // The object starts at zero, and two AddRefs take it to 2; Release returns true only on the
    // call that takes it to zero and deletes it.
    EXPECT_FALSE(object->Release());
    EXPECT_TRUE(object->Release());
    EXPECT_EQ(destroyed, 1);
}

TEST(RefCountable, AtomicCountSurvivesManyThreads) {
    std::atomic<int> destroyed{0};
    auto* object = new SharedCounted(&destroyed);
    // The main thread's reference keeps the count above zero while the workers pair AddRef with
    // Release, so no thread can delete the object.
    object->AddRef();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([object] {
            for (int i = 0; i < 10000; ++i) {
                object->AddRef();
                object->Release();
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(destroyed.load(), 0);
    EXPECT_TRUE(object->Release());
    EXPECT_EQ(destroyed.load(), 1);

    i32 counter = 5;
    // Both return the value before the change: 5 becomes 6 and returns 5, then 6 becomes 5 and
    // returns 6.
    EXPECT_EQ(common::AtomicIncrement(&counter), 5);
    EXPECT_EQ(common::AtomicDecrement(&counter), 6);
    EXPECT_EQ(counter, 5);
}

TEST(ValArray, StorageIsAlignedAndResizeKeepsContents) {
    // Holds 10 floats in storage aligned to 64 bytes, all zeroed.
    common::ValArray<float, 64> values(10);
    ASSERT_EQ(values.Size(), 10u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(values.Data()) % 64, 0u);
    for (u32 i = 0; i < values.Size(); ++i) {
        EXPECT_EQ(values[i], 0.0f);
        values[i] = static_cast<float>(i);
    }
    // Growing keeps the 64-byte alignment and the old contents, and it zeroes the new elements.
    ASSERT_TRUE(values.Resize(1000));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(values.Data()) % 64, 0u);
    EXPECT_EQ(values[9], 9.0f);
    EXPECT_EQ(values[999], 0.0f);
    common::ValArray<float, 64> copy = values;
    // The copy gets storage of its own rather than sharing values' buffer.
    EXPECT_NE(copy.Data(), values.Data());
    EXPECT_EQ(copy[9], 9.0f);
    ASSERT_TRUE(values.Resize(3));
    EXPECT_EQ(values[2], 2.0f);
    values.Clear();
    EXPECT_TRUE(values.Empty());
    EXPECT_FALSE(values.Resize(0x7FFFFFFF));  // too large to address: refused, unchanged
    EXPECT_TRUE(values.Empty());
}

}  // namespace
