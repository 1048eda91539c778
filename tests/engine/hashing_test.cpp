#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/fnv.h"
#include "engine/core/hash_map.h"
#include "engine/core/hashed_name.h"
#include "engine/core/text.h"

// Values computed by tables/make_hash_tables.py, independently of the engine.
#include "tables/hash_tables.inc"

TEST(Fnv1, MatchesIndependentImplementation) {
    for (const FnvCase& c : kFnvCases) {
        EXPECT_EQ(orm::Fnv1Hash(c.text, c.length), c.hash) << "length " << c.length;
        if (std::strlen(c.text) == c.length) {
            EXPECT_EQ(orm::Fnv1HashString(c.text), c.hash);
        }
    }
    EXPECT_EQ(orm::Fnv1HashString("ResumeEvent_c"), 0xBBA13FBAu);
    EXPECT_EQ(orm::Fnv1HashString(""), 0x811C9DC5u);
    // Hashing in two pieces continues from the first piece's hash.
    EXPECT_EQ(orm::Fnv1HashString("Event_c", orm::Fnv1HashString("Resume")), 0xBBA13FBAu);
    static_assert(orm::Fnv1HashString("ResumeEvent_c") == 0xBBA13FBAu);
}

TEST(Fnv1, JenkinsIntegerHashMatchesIndependentImplementation) {
    for (const JenkinsCase& c : kJenkinsCases) EXPECT_EQ(orm::JenkinsHash32(c.key), c.hash) << c.key;
}

TEST(HashedName, InternsOneCopyPerText) {
    const orm::HashedName_c empty;
    EXPECT_EQ(empty.GetText(), nullptr);
    EXPECT_EQ(empty.GetHash(), 0x811C9DC5u);

    std::string text = "TextureResource";
    const orm::HashedName_c a(text.c_str());
    text[0] = 'X';  // the name keeps the registry's copy, not the caller's buffer
    const orm::HashedName_c b("TextureResource");
    EXPECT_STREQ(a.GetText(), "TextureResource");
    EXPECT_EQ(a.GetText(), b.GetText());
    EXPECT_EQ(a.GetHash(), orm::Fnv1HashString("TextureResource"));
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(orm::GetHashedNameCollisionFlag());
    EXPECT_FALSE(a == orm::HashedName_c("Other"));
}

TEST(HashedName, CollisionAndPlaceholder) {
    ASSERT_EQ(orm::Fnv1HashString(kFnvCollisionA), kFnvCollisionHash);
    ASSERT_EQ(orm::Fnv1HashString(kFnvCollisionB), kFnvCollisionHash);
    // The registry lives for the whole process: whichever of the pair an
    // earlier test or run left there, A is the registered text after this.
    const orm::HashedName_c a(kFnvCollisionA);
    const orm::HashedName_c again(kFnvCollisionA);
    EXPECT_FALSE(orm::GetHashedNameCollisionFlag());
    const orm::HashedName_c b(kFnvCollisionB);
    EXPECT_TRUE(orm::GetHashedNameCollisionFlag());
    // Both names keep their own text; the earlier one stays readable.
    EXPECT_STREQ(a.GetText(), kFnvCollisionA);
    EXPECT_STREQ(b.GetText(), kFnvCollisionB);
    const orm::HashedName_c c(kFnvCollisionB);
    EXPECT_FALSE(orm::GetHashedNameCollisionFlag());
    EXPECT_EQ(c.GetText(), b.GetText());

    // A name known only by its hash renders it as "0x%08X"; the real text
    // replacing that placeholder is not a collision.
    const u32 hash = orm::Fnv1HashString("known/later.png");
    char placeholder[16];
    orm::FormatHashPlaceholder(hash, placeholder, sizeof(placeholder));
    EXPECT_EQ(std::strlen(placeholder), 10u);
    orm::HashedName_c byHash;
    byHash.Intern(placeholder, hash);
    EXPECT_STREQ(byHash.GetText(), placeholder);
    const orm::HashedName_c real("known/later.png");
    EXPECT_FALSE(orm::GetHashedNameCollisionFlag());
    EXPECT_STREQ(real.GetText(), "known/later.png");
    EXPECT_STREQ(byHash.GetText(), placeholder);
}

TEST(HashedName, ConcurrentInterningSharesTexts) {
    constexpr int kThreads = 4, kNames = 500;
    std::vector<std::vector<const char*>> seen(kThreads, std::vector<const char*>(kNames));
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t, &seen] {
            for (int i = 0; i < kNames; ++i) {
                const int n = (i * 7 + t * 13) % kNames;
                const std::string name = "concurrent/name/" + std::to_string(n);
                seen[t][n] = orm::HashedName_c(name.c_str()).GetText();
            }
        });
    for (auto& th : threads) th.join();
    for (int n = 0; n < kNames; ++n) {
        EXPECT_STREQ(seen[0][n], ("concurrent/name/" + std::to_string(n)).c_str());
        for (int t = 1; t < kThreads; ++t) EXPECT_EQ(seen[t][n], seen[0][n]);
    }
}

TEST(HashedName, ShutdownFreesAndAllowsANewRegistry) {
    orm::HashedName_c("before shutdown");
    EXPECT_GT(orm::GetNameRegistrySize(), 0);
    orm::ShutdownNameRegistry();
    EXPECT_EQ(orm::GetNameRegistrySize(), 0);
    orm::ShutdownNameRegistry();  // twice is harmless
    const orm::HashedName_c after("after shutdown");
    EXPECT_STREQ(after.GetText(), "after shutdown");
    EXPECT_EQ(orm::GetNameRegistrySize(), 1);
}
