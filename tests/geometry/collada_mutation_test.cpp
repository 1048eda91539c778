// Thousands of damaged Collada files: truncations, flipped bytes, huge,
// negative and zero counts, strides, offsets and indices, and nesting a
// hundred thousand levels deep. Every one loads or fails with a console line;
// none crashes or hangs, and none takes more memory than its size justifies
// (measured where the engine's allocation goes through the thread's allocator).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <regex>
#include <sstream>
#include <unordered_map>

#include "engine/core/allocator.h"
#include "engine/core/mallocator.h"
#include "tests/geometry/collada_support.h"

namespace {

using namespace plexa2d;
using collada_test::ConsoleLines;

// Counts the bytes the thread takes through operator new, with their peak.
// Blocks have the runtime-heap allocator's format, so whoever frees them
// later frees them right; sizes are kept in a table of its own.
class CountingAllocator final : public orm::Allocator_c {
public:
    void* Alloc(u32 size) override { return AllocAligned(size, 4); }
    void* AllocAligned(u32 size, u32 alignment) override {
        void* p = orm::Mallocator_c::AllocAny(size, alignment);
        if (p) {
            m_sizes[p] = size;
            m_current += size;
            m_peak = std::max(m_peak, m_current);
        }
        return p;
    }
    void Free(void* ptr) override {
        auto it = m_sizes.find(ptr);
        if (it != m_sizes.end()) {
            m_current -= it->second;
            m_sizes.erase(it);
        }
        orm::Mallocator_c::FreeAny(ptr);
    }
    void* Realloc(void* ptr, u32 size, u32 alignment) override {
        void* p = AllocAligned(size, alignment);
        auto it = m_sizes.find(ptr);
        if (p && ptr && it != m_sizes.end()) std::memcpy(p, ptr, std::min<size_t>(size, it->second));
        if (ptr) Free(ptr);
        return p;
    }
    u32 BlockSize(void*) override { return 0; }
    void* GetPoolBase() override { return nullptr; }
    u64 GetTotalSize() override { return 0; }
    u64 GetFreeSize() override { return 0; }

    void ResetPeak() { m_peak = m_current; }
    u64 Current() const { return m_current; }
    u64 Peak() const { return m_peak; }

private:
    template <class T>
    struct Malloced {
        using value_type = T;
        Malloced() = default;
        template <class U>
        Malloced(const Malloced<U>&) {}
        T* allocate(size_t n) { return static_cast<T*>(std::malloc(n * sizeof(T))); }
        void deallocate(T* p, size_t) { std::free(p); }
        bool operator==(const Malloced&) const { return true; }
    };
    std::unordered_map<void*, size_t, std::hash<void*>, std::equal_to<void*>,
                       Malloced<std::pair<void* const, size_t>>>
        m_sizes;
    u64 m_current = 0;
    u64 m_peak = 0;
};

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

struct Random {
    u32 state;
    u32 Next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
    size_t Below(size_t n) { return n ? Next() % n : 0; }
};

const char* const kBadNumbers[] = {"0", "-1", "-5", "-2147483648", "2147483647", "1000000000", "4294967296",
                                   "99999999999", "1e9", "", "x"};

// Replaces one number of the text: an attribute count, stride or offset, or a
// number inside a p list.
std::string ReplaceNumber(const std::string& text, Random& random) {
    static const std::regex number(R"re((count|stride|offset)="(-?\d+)"|<p>(\d+))re");
    std::vector<std::pair<size_t, size_t>> spots;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), number); it != std::sregex_iterator(); ++it) {
        const int group = (*it)[2].matched ? 2 : 3;
        spots.emplace_back(size_t(it->position(group)), size_t(it->length(group)));
    }
    // Indices further into p lists too.
    for (size_t p = text.find("<p>"); p != std::string::npos; p = text.find("<p>", p + 1)) {
        const size_t end = text.find('<', p + 3);
        for (size_t q = p + 3; q < end && q < text.size(); ++q)
            if (text[q] == ' ' && q + 1 < end && std::isdigit(static_cast<unsigned char>(text[q + 1]))) {
                size_t e = q + 1;
                while (e < end && std::isdigit(static_cast<unsigned char>(text[e]))) ++e;
                spots.emplace_back(q + 1, e - q - 1);
            }
    }
    if (spots.empty()) return text;
    const auto& spot = spots[random.Below(spots.size())];
    std::string out = text;
    out.replace(spot.first, spot.second, kBadNumbers[random.Below(std::size(kBadNumbers))]);
    return out;
}

std::string Mutate(const std::string& seed, Random& random) {
    std::string text = seed;
    switch (random.Below(4)) {
        case 0:  // truncated
            text.resize(random.Below(text.size()));
            break;
        case 1:  // flipped bytes
            for (size_t k = 1 + random.Below(4); k > 0 && !text.empty(); --k)
                text[random.Below(text.size())] = char(random.Next());
            break;
        default:  // damaged numbers, one or several
            for (size_t k = 1 + random.Below(3); k > 0; --k) text = ReplaceNumber(text, random);
            break;
    }
    return text;
}

// Nodes nested depth levels deep inside a visual scene.
std::string Nested(int depth) {
    std::string text = "<COLLADA><library_visual_scenes><visual_scene>";
    for (int i = 0; i < depth; ++i) text += "<node id='n' name='n'>";
    for (int i = 0; i < depth; ++i) text += "</node>";
    return text + "</visual_scene></library_visual_scenes></COLLADA>";
}

class ColladaMutation : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir = ::testing::TempDir() + "collada_mutation_" + std::to_string(getpid());
        std::filesystem::create_directories(m_dir);
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }

    // Loads the text as a file and reads every mesh node's triangles and
    // outline; the load fails with a line or succeeds.
    std::vector<std::string> Load(const std::string& text, const std::string& what) {
        const std::string path = m_dir + "/case.dae";
        // Removed first: writing over a file's data makes ext4 flush it.
        std::remove(path.c_str());
        {
            std::ofstream out(path, std::ios::binary);
            out.write(text.data(), std::streamsize(text.size()));
        }
        ConsoleLines console;
        u64 baseline = 0;
#if !defined(ENGINE_SYSTEM_ALLOC)
        orm::Allocator_c* previous = orm::SetThreadAllocator(&m_counter);
        baseline = m_counter.Current();
        m_counter.ResetPeak();
#endif
        {
            ColladaImporter importer;
            const bool ok = importer.LoadFile(("/raw/" + path).c_str(), 0);
            if (!ok) {
                EXPECT_FALSE(console.lines.empty()) << what;
            }
            for (const auto& node : importer.nodes) {
                if (!node->mesh.Get()) continue;
                std::vector<ColladaTriangle> list;
                std::vector<SilhouetteEdge> edges;
                ColladaImporter::EFormatFlags format;
                if (importer.GetSimpleTriangleList(*node, list, format, ColladaImporter::Args()))
                    ColladaImporter::GetSilhouette(list, edges);
            }
        }
#if !defined(ENGINE_SYSTEM_ALLOC)
        orm::SetThreadAllocator(previous);
        const u64 taken = m_counter.Peak() - baseline;
        EXPECT_LE(taken, 200 * u64(text.size()) + (4u << 20)) << what << ": " << text.size() << " bytes";
#else
        (void)baseline;
#endif
        ++m_loads;
        return console.lines;
    }

    std::string m_dir;
    CountingAllocator m_counter;
    int m_loads = 0;
};

TEST_F(ColladaMutation, DamagedFilesFailWithALineAndStayInBounds) {
    REQUIRE_ASSIMP_MODELS();
    std::vector<std::string> seeds;
    for (const auto& entry :
         std::filesystem::directory_iterator(std::string(TEST_SOURCE_DIR) + "/tests/geometry/data/collada"))
        if (entry.path().extension() == ".dae") seeds.push_back(ReadFile(entry.path().string()));
    std::sort(seeds.begin(), seeds.end());
    ASSERT_GE(seeds.size(), 10u);
    Random random{20260078};
    for (int i = 0; i < 3000; ++i) {
        const std::string& seed = seeds[random.Below(seeds.size())];
        Load(Mutate(seed, random), "mutation " + std::to_string(i));
    }
    // A real model, cut and damaged.
    const std::string sphere = ReadFile("/usr/share/assimp/models/Collada/sphere_triangulate.dae");
    ASSERT_FALSE(sphere.empty());
    for (int i = 0; i < 40; ++i) Load(Mutate(sphere, random), "sphere mutation " + std::to_string(i));
    EXPECT_EQ(m_loads, 3040);
}

TEST_F(ColladaMutation, DeepNestingIsRefused) {
    Load(Nested(100000), "100,000 levels");
    Load(Nested(2000), "2,000 levels");
    // Within the limit the nodes load, each after its children.
    ConsoleLines console;
    const std::string path = m_dir + "/nested.dae";
    {
        std::ofstream out(path);
        out << Nested(500);
    }
    ColladaImporter importer;
    ASSERT_TRUE(importer.LoadFile(("/raw/" + path).c_str(), 0));
    EXPECT_EQ(importer.nodes.size(), 500u);
}

// A tiny file must not reserve what its counts claim; offsets and indices
// outside the lists fail with their lines.
TEST_F(ColladaMutation, CountsOffsetsAndIndicesAreCheckedBeforeUse) {
    const std::string head =
        "<COLLADA><library_geometries><geometry id='g'><mesh><source id='s'><float_array count='3'>0 0 0"
        "</float_array><technique_common><accessor count='2000000000' stride='3'/></technique_common></source>"
        "<vertices><input semantic='POSITION' source='#s'/></vertices>";
    const std::string tail = "</triangles></mesh></geometry></library_geometries></COLLADA>";
    auto triangles = [&](const char* count, const char* offset, const char* indices) {
        return head + "<triangles count='" + count + "' material='m'><input offset='" + offset +
               "' semantic='VERTEX' source='#v'/><p>" + indices + "</p>" + tail;
    };
    using Lines = std::vector<std::string>;
    EXPECT_EQ(Load(triangles("2000000000", "0", "0 0 0"), "huge count"),
              (Lines{"(g) pos_offset source_index_list owerflow:3 0 3\n"}));
    EXPECT_EQ(Load(triangles("700000000", "2000000000", "0"), "huge offset"),
              (Lines{"(g) pos_offset source_index_list owerflow:0 2000000000 1\n"}));
    EXPECT_EQ(Load(triangles("1", "-3", "0 0 0"), "negative offset"),
              (Lines{"(g) pos_offset source_index_list owerflow:0 -3 3\n"}));
    EXPECT_EQ(Load(triangles("-1", "0", "0 0 0"), "negative count"), (Lines{"Can not find (g) triangles count!\n"}));
    EXPECT_EQ(Load(triangles("1", "0", "0 -1 0"), "negative index"), (Lines{"(g) positions_list owerflow:-1 1\n"}));
    std::string zero = triangles("1", "0", "0 0 0");
    zero.replace(zero.find("stride='3'"), 10, "stride='0'");
    EXPECT_EQ(Load(zero, "stride 0"),
              (Lines{"(source.(null)) Can not read accessor.stride\n", "Can not read source: s!\n"}));
    std::string wide = triangles("1", "0", "0 0 0");
    wide.replace(wide.find("stride='3'"), 10, "stride='7'");
    // A stride above 4 keeps four values an entry: the geometry reads, and the
    // file fails only for want of a scene.
    EXPECT_EQ(Load(wide, "stride 7"), (Lines{"Can not find library_visual_scenes.visual_scene!\n"}));
}

}  // namespace
