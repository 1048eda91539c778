#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/core/allocator.h"
#include "engine/core/array.h"
#include "engine/core/hash_map.h"
#include "engine/core/string.h"

using orm::Array;
using orm::HashMap;
using orm::String_c;

TEST(Array, GrowthEraseAndFree) {
    Array<u32> a;
    EXPECT_EQ(a.Data(), nullptr);
    std::vector<i32> capacities;
    for (u32 i = 0; i < 9; ++i) {
        a.PushBack(i);
        capacities.push_back(a.Capacity());
    }
    EXPECT_EQ(capacities, (std::vector<i32>{1, 2, 4, 4, 8, 8, 8, 8, 16}));

    EXPECT_EQ(a.EraseAt(2), 2);
    EXPECT_EQ(a[2], 3u);
    EXPECT_EQ(a.Size(), 8);
    const i32 endPosition = a.EraseAt(a.Size() - 1);  // the last element: the end position
    EXPECT_EQ(endPosition, a.Size());
    EXPECT_EQ(a.Erase(1, 4), 1);
    EXPECT_EQ(a.Size(), 4);
    EXPECT_EQ((std::vector<u32>(a.begin(), a.end())), (std::vector<u32>{0, 5, 6, 7}));
    a.Insert(1, 9);
    EXPECT_EQ((std::vector<u32>(a.begin(), a.end())), (std::vector<u32>{0, 9, 5, 6, 7}));
    EXPECT_EQ(a.Find(6u), 3);
    EXPECT_EQ(a.Find(42u), -1);

    // Pushing an element of the array itself while it grows.
    Array<u32> b;
    b.PushBack(77);
    for (int i = 0; i < 10; ++i) b.PushBack(b[0]);
    for (u32 v : b) EXPECT_EQ(v, 77u);

    a.Free();
    EXPECT_EQ(a.Size(), 0);
    EXPECT_EQ(a.Capacity(), 0);
    EXPECT_EQ(a.Data(), nullptr);
}

// Strings point into their own inline buffers, so they must be copied and
// destroyed properly when the array grows, erases and copies.
TEST(Array, StringElementsSurviveGrowthEraseAndCopy) {
    Array<String_c> a;
    std::vector<std::string> model;
    for (int i = 0; i < 40; ++i) {
        const std::string text = i % 3 == 0 ? std::string(40 + i, 'h') : "inline" + std::to_string(i);
        a.PushBack(String_c(text.c_str()));
        model.push_back(text);
    }
    a.PushBack(a[1]);  // an element of the array itself, during growth
    model.push_back(model[1]);
    a.EraseAt(0);
    model.erase(model.begin());
    a.Erase(5, 10);
    model.erase(model.begin() + 5, model.begin() + 10);
    a.Insert(3, String_c("inserted"));
    model.insert(model.begin() + 3, "inserted");

    Array<String_c> copy(a);
    a.Free();
    ASSERT_EQ(copy.Size(), static_cast<i32>(model.size()));
    for (i32 i = 0; i < copy.Size(); ++i) {
        EXPECT_STREQ(copy[i].CStr(), model[i].c_str());
        EXPECT_EQ(copy[i].IsInline(), model[i].size() < 32);
    }
    Array<String_c> assigned;
    assigned.PushBack(String_c("old"));
    assigned = copy;
    EXPECT_EQ(assigned.Size(), copy.Size());
    Array<String_c> moved(std::move(assigned));
    EXPECT_EQ(moved.Size(), copy.Size());
    EXPECT_STREQ(moved.Back().CStr(), model.back().c_str());
    moved.Resize(2);
    EXPECT_EQ(moved.Size(), 2);
    moved.Reserve(100);
    EXPECT_EQ(moved.Capacity(), 100);
    EXPECT_STREQ(moved[1].CStr(), model[1].c_str());
}

// Reserve and Resize give exactly the capacity asked for (adding one element
// still doubles); the Try forms refuse what the heap cannot give and leave the
// array as it was.
TEST(Array, ReserveAndResizeAreExactAndTheTryFormsRefuse) {
    Array<u32> a;
    a.Resize(5);
    EXPECT_EQ(a.Capacity(), 5);
    a.PushBack(1);
    EXPECT_EQ(a.Capacity(), 10);
    a.Reserve(7);  // below the capacity: nothing
    EXPECT_EQ(a.Capacity(), 10);
    a.Reserve(11);
    EXPECT_EQ(a.Capacity(), 11);
    a.Resize(3);
    EXPECT_EQ(a.Capacity(), 11);
    a.Resize(12);
    EXPECT_EQ(a.Capacity(), 12);
    EXPECT_EQ(a.Size(), 12);
    EXPECT_EQ(a[11], 0u);

    Array<u64> big;
    big.PushBack(42);
    EXPECT_FALSE(big.TryResize(0x7FFFFFFF));  // 16 GiB: past what a 32-bit size holds
    if (orm::GetEngineHeapAllocator()) {
        // 1 GiB: more than the engine heap's whole pool.
        EXPECT_FALSE(big.TryReserve(1 << 27));
    }
    EXPECT_EQ(big.Size(), 1);
    EXPECT_EQ(big.Capacity(), 1);
    EXPECT_EQ(big[0], 42u);
    EXPECT_TRUE(big.TryResize(1000));
    EXPECT_EQ(big.Capacity(), 1000);
    EXPECT_EQ(big[0], 42u);
}

TEST(HashMap, StringKeysAllocate64ThenGrowBeforeThe44thInsertion) {
    HashMap<String_c, u32> map;
    EXPECT_EQ(map.Capacity(), 0);
    EXPECT_EQ(map.Find("absent"), nullptr);
    for (u32 i = 0; i < 43; ++i) {
        const auto r = map.Insert(String_c(("key" + std::to_string(i)).c_str()), i);
        EXPECT_TRUE(r.inserted);
        EXPECT_EQ(map.Capacity(), 64) << "after insertion " << i + 1;
    }
    EXPECT_EQ(map.Size(), 43);
    map.Insert("key43", 43u);
    EXPECT_EQ(map.Capacity(), 128);
    EXPECT_EQ(map.Size(), 44);
    EXPECT_EQ(map.UsedCount(), 44);
    for (u32 i = 0; i < 44; ++i) {
        const std::string key = "key" + std::to_string(i);
        const u32* v = map.Find(key.c_str());
        ASSERT_NE(v, nullptr) << key;
        EXPECT_EQ(*v, i);
        EXPECT_NE(map.Find(String_c(key.c_str())), nullptr);
    }
    // An existing key is left unchanged.
    const auto again = map.Insert("key7", 999u);
    EXPECT_FALSE(again.inserted);
    EXPECT_EQ(again.entry->Value(), 7u);
    EXPECT_STREQ(again.entry->Key().CStr(), "key7");
}

TEST(HashMap, ErasedKeyReinsertedReusesItsDeletedSlot) {
    HashMap<u32, u32> map;
    for (u32 i = 0; i < 20; ++i) map.Insert(i, i * 10);
    const u32* before = map.Find(5u);
    ASSERT_NE(before, nullptr);
    EXPECT_TRUE(map.Erase(5u));
    EXPECT_FALSE(map.Erase(5u));
    EXPECT_EQ(map.Find(5u), nullptr);
    EXPECT_EQ(map.Size(), 19);
    EXPECT_EQ(map.UsedCount(), 20);
    const auto r = map.Insert(5u, 55u);
    EXPECT_TRUE(r.inserted);
    EXPECT_EQ(&r.entry->Value(), before);  // the first deleted slot on its probe path
    EXPECT_EQ(map.UsedCount(), 20);
    EXPECT_EQ(map.Size(), 20);
    map[5u] += 1;
    map[1000u] = 3;
    EXPECT_EQ(*map.Find(5u), 56u);
    EXPECT_EQ(*map.Find(1000u), 3u);
}

// Steady churn: a few live keys, a new key inserted and an old one erased every
// step. The map must not keep doubling because of its deleted marks.
TEST(HashMap, ChurnKeepsCapacityBounded) {
    HashMap<u32, u32> map;
    HashMap<String_c, u32> names;
    for (u32 step = 0; step < 200000; ++step) {
        map.Insert(step, step);
        if (step >= 10) {
            EXPECT_TRUE(map.Erase(step - 10));
        }
        if (step % 8 == 0) {
            const std::string key = "pending/load/" + std::to_string(step);
            names.Insert(key.c_str(), step);
            if (step >= 80) names.Erase(("pending/load/" + std::to_string(step - 80)).c_str());
        }
    }
    EXPECT_EQ(map.Size(), 10);
    EXPECT_EQ(map.Capacity(), 64);
    EXPECT_EQ(names.Size(), 10);
    EXPECT_EQ(names.Capacity(), 64);
    for (u32 k = 200000 - 10; k < 200000; ++k) EXPECT_NE(map.Find(k), nullptr);
}

// Keys picked so that the fixed hash puts them all in one slot of a 4096-slot
// map (as names in a hostile file can be) spread over the map under the
// traits seeded once per process, and the map still finds each.
TEST(HashMap, KeysCrowdingTheFixedHashSpreadUnderSeededTraits) {
    const u32 mask = 4095;
    std::vector<u32> crowded;
    for (u32 key = 0; crowded.size() < 64; ++key)
        if ((orm::HashMapKeyTraits<u32>::Hash(key) & mask) == 4) crowded.push_back(key);
    std::set<u32> slots;
    HashMap<u32, u32, orm::HashMapSeededKeyTraits> map;
    for (u32 key : crowded) {
        slots.insert(orm::HashMapSeededKeyTraits::Hash(key) & mask);
        map.Insert(key, key + 1);
    }
    // 64 keys over 2048 home slots: more than 32 apart, short of astronomically bad luck.
    EXPECT_GT(slots.size(), 32u);
    for (u32 key : crowded) {
        ASSERT_NE(map.Find(key), nullptr);
        EXPECT_EQ(*map.Find(key), key + 1);
    }
}

// Random inserts, erases and look-ups checked against the standard map.
TEST(HashMap, AgreesWithStandardMapUnderRandomOperations) {
    HashMap<u32, u32> map;
    HashMap<String_c, u32> smap;
    std::unordered_map<u32, u32> model;
    std::mt19937 rng(1234);
    for (int i = 0; i < 100000; ++i) {
        const u32 key = rng() % 3000;
        const std::string skey = "k" + std::to_string(key);
        switch (rng() % 3) {
            case 0: {
                const bool fresh = model.emplace(key, i).second;
                EXPECT_EQ(map.Insert(key, static_cast<u32>(i)).inserted, fresh);
                EXPECT_EQ(smap.Insert(skey.c_str(), static_cast<u32>(i)).inserted, fresh);
                break;
            }
            case 1: {
                const bool had = model.erase(key) == 1;
                EXPECT_EQ(map.Erase(key), had);
                EXPECT_EQ(smap.Erase(skey.c_str()), had);
                break;
            }
            default: {
                const auto it = model.find(key);
                const u32* v = map.Find(key);
                const u32* sv = smap.Find(skey.c_str());
                if (it == model.end()) {
                    EXPECT_EQ(v, nullptr);
                    EXPECT_EQ(sv, nullptr);
                } else {
                    ASSERT_NE(v, nullptr);
                    ASSERT_NE(sv, nullptr);
                    EXPECT_EQ(*v, it->second);
                    EXPECT_EQ(*sv, it->second);
                }
            }
        }
        ASSERT_EQ(map.Size(), static_cast<i32>(model.size()));
        ASSERT_LT(6 * map.UsedCount(), 4 * map.Capacity() + 6);
    }
    size_t visited = 0;
    for (auto& e : smap) {
        const u32 key = static_cast<u32>(std::stoul(e.Key().CStr() + 1));
        EXPECT_EQ(model.at(key), e.Value());
        ++visited;
    }
    EXPECT_EQ(visited, model.size());
    smap.Clear();
    EXPECT_EQ(smap.Size(), 0);
    EXPECT_EQ(smap.Find("k1"), nullptr);
}
