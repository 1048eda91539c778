// Replays thousands of random operation sequences on script tables and
// compares what scripts can see of them (lookups, insertion order, counts,
// walks that change the table as they go, the text form, the memory the
// machine accounts for, the collector's trace work) with a recorded
// fingerprint per sequence. The fingerprints were recorded from the plain
// chained-hash table; any change of the table's layout must keep them.
//
// GM_TABLE_REPLAY_WRITE=FILE writes the fingerprints instead of checking
// them; GM_TABLE_REPLAY_DUMP=N prints the whole record of sequence N.
#include "script/gmGarbageCollector.h"
#include "script/gmMachine.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int kSequences = 3000;
constexpr u64 kSeed = 0x5eed7ab1e5ull;

struct Rng {
    u64 state;
    u64 Next()
    {
        // splitmix64
        u64 z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    u32 Below(u32 n) { return n ? u32(Next() % n) : 0; }
    bool Chance(u32 percent) { return Below(100) < percent; }
};

u64 Fnv(const std::string& text)
{
    u64 h = 0xcbf29ce484222325ull;
    for (unsigned char c : text) h = (h ^ c) * 0x100000001b3ull;
    return h;
}

// One record line of a value: type and payload, strings by their text.
void Describe(std::string& out, const gmVariable& v)
{
    if (v.m_type == GM_STRING) {
        out += "s:";
        out += v.m_string->GetString();
        return;
    }
    out += std::to_string(v.m_type);
    for (int w = 0; w < 3; ++w) {
        char hex[10] = {':'};
        for (int d = 0; d < 8; ++d) hex[1 + d] = "0123456789abcdef"[(v.Word(w) >> (28 - 4 * d)) & 15];
        out.append(hex, 9);
    }
}

// The interpreter's walk: one key and value per step, the iterator kept by
// the caller across changes of the table.
bool Step(const gmTableObject* t, i32& it, gmVariable& key, gmVariable& value)
{
    return t->NextEntry(it, key, value);
}

class Replay {
public:
    Replay(gmMachine& m, u64 seed, bool valueKeysOnly, bool large)
        : m_m(m), m_rng{seed}, m_valueKeysOnly(valueKeysOnly), m_large(large)
    {
    }

    std::string Run()
    {
        m_base = m_m.GetSystemMemUsed();
        m_t = m_m.NewTable();
        // Each sequence leans towards its own mix: mostly dense appends, mostly
        // random keys, or churn of deletes and re-inserts.
        const u32 style = m_large ? 0 : m_rng.Below(4);
        const int ops = m_large ? 2500 : 20 + int(m_rng.Below(style == 0 ? 600 : 250));
        for (int op = 0; op < ops; ++op) {
            const u32 r = m_rng.Below(100);
            if (style == 0 ? r < 70 : style == 1 ? r < 25 : r < 40) {
                AppendDense();
            } else if (r < 75) {
                SetRandom();
            } else if (r < 85) {
                DeleteSome();
            } else if (r < 90) {
                Lookups();
            } else if (r < 94) {
                Walk();
            } else if (r < 98) {
                if (!m_large || m_rng.Chance(20)) Checkpoint();
            } else {
                Rare();
            }
        }
        Checkpoint();
        return m_log;
    }

private:
    gmVariable RandomKey()
    {
        const u32 kind = m_rng.Below(m_valueKeysOnly ? 9 : 11);
        switch (kind) {
            case 0:
            case 1: return gmVariable::Int(i32(m_rng.Below(m_dense + 4)));  // near the dense run
            case 2: return gmVariable::Int(i32(m_rng.Below(64)) - 32);
            case 3: {
                static const i32 kEdges[] = {INT_MIN, INT_MAX, 1 << 30, -(1 << 30), 65536, 1 << 20, -1, 4096};
                return gmVariable::Int(kEdges[m_rng.Below(8)]);
            }
            case 4: return gmVariable::Int(i32(m_rng.Next()));
            case 5: return gmVariable::Float(float(m_rng.Below(16)) * 0.5f);
            case 6: return gmVariable::Int64(i64(m_rng.Below(8)) | (i64(m_rng.Below(3)) << 32));
            case 7:
                return gmVariable::Vector(float(m_rng.Below(3)), float(m_rng.Below(3)), float(m_rng.Below(3)));
            case 8: return gmVariable();  // null keys are never stored
            default: return gmVariable::String(Str("k", m_rng.Below(40)));
        }
    }
    gmVariable RandomValue()
    {
        const u32 kind = m_rng.Below(m_valueKeysOnly ? 6 : 8);
        if (kind == 0) return gmVariable();  // a delete
        if (kind <= 3) return gmVariable::Int(i32(m_rng.Below(1000)));
        if (kind == 4) return gmVariable::Float(float(m_rng.Below(100)) * 0.25f);
        if (kind == 5) return gmVariable::Int64(i64(m_rng.Next()));
        return gmVariable::String(Str("v", m_rng.Below(50)));
    }
    gmStringObject* Str(const char* prefix, u32 n)
    {
        return m_m.NewString((prefix + std::to_string(n)).c_str());
    }

    void Set(const gmVariable& key, const gmVariable& value)
    {
        const bool ok = m_t->Set(&m_m, key, value);
        m_log += ok ? "set " : "refused ";
        Describe(m_log, key);
        m_log += " ";
        Describe(m_log, value);
        m_log += "\n";
    }
    void AppendDense()
    {
        // Keys 0, 1, 2 ... in order, now and then taking the last one back.
        if (m_dense > 0 && m_rng.Chance(10)) {
            --m_dense;
            Set(gmVariable::Int(i32(m_dense)), gmVariable());
        } else {
            Set(gmVariable::Int(i32(m_dense)), gmVariable::Int(i32(m_rng.Below(100000))));
            ++m_dense;
        }
    }
    void SetRandom() { Set(RandomKey(), RandomValue()); }
    void DeleteSome()
    {
        // A key the table holds, picked by its place in the walk.
        if (m_t->Count() == 0) return Set(RandomKey(), gmVariable());
        const u32 target = m_rng.Below(u32(m_t->Count()));
        i32 it = -2;
        gmVariable key, value;
        for (u32 i = 0; Step(m_t, it, key, value); ++i)
            if (i == target) return Set(key, gmVariable());
    }
    void Lookups()
    {
        for (int i = 0; i < 6; ++i) {
            const gmVariable key = RandomKey();
            m_log += "get ";
            Describe(m_log, key);
            m_log += " -> ";
            Describe(m_log, m_t->Get(key));
            if (key.m_type == GM_INT) {
                const gmVariable* v = m_t->FindInt(key.m_int);
                m_log += v ? " int" : " no-int";
            }
            if (key.m_type == GM_STRING) {
                const gmVariable* v = m_t->FindString(key.m_string);
                m_log += v ? " str" : " no-str";
            }
            m_log += "\n";
        }
    }
    // A foreach whose body changes the table: deletes the current or another
    // key, adds keys, overwrites values.
    void Walk()
    {
        m_log += "walk";
        i32 it = -2;
        gmVariable key, value;
        int steps = 0;
        while (Step(m_t, it, key, value) && steps++ < 400) {
            m_log += " ";
            Describe(m_log, key);
            m_log += "=";
            Describe(m_log, value);
            // Where string keys sit depends on their addresses, and with it
            // what a walk meets after the table's layout changes under it:
            // with string keys a walk only overwrites values.
            const u32 r = m_valueKeysOnly ? m_rng.Below(m_large ? 1000 : 100) : 32 + m_rng.Below(8);
            if (r < 15) Set(key, gmVariable());
            else if (r < 25) Set(RandomKey(), RandomValue());
            else if (r < 32) AppendDense();
            else if (r < 40) Set(key, gmVariable::Int(i32(m_rng.Below(7))));
            else if (r < 45) DeleteSome();
        }
        m_log += " end\n";
    }
    void Checkpoint()
    {
        char line[160];
        std::snprintf(line, sizeof(line), "count %d\n", m_t->Count());
        m_log += line;
        m_log += "order";
        i32 it = -2;
        gmVariable key, value;
        while (Step(m_t, it, key, value)) {
            m_log += " ";
            Describe(m_log, key);
            m_log += "=";
            Describe(m_log, value);
        }
        m_log += "\n";
        char text[512];
        for (int size : {512, 64, 7}) {
            m_log += "text ";
            m_log += m_t->FormatText(&m_m, text, size);
            m_log += "\n";
        }
        if (m_valueKeysOnly) {
            // With value keys only, where keys land does not depend on
            // addresses, so the node arrays and their accounting are fixed.
            std::snprintf(line, sizeof(line), "memory %lld\n", static_cast<long long>(m_m.GetSystemMemUsed() - m_base));
            m_log += line;
            TraceWork();
        }
    }
    // The work a trace of the table reports, in steps of a small budget.
    void TraceWork()
    {
        gmGarbageCollector* gc = m_m.GetGC();
        m_log += "trace";
        for (int calls = 0; calls < 100000; ++calls) {
            int done = 0;
            const bool finished = m_t->Trace(&m_m, gc, 40, done);
            gc->m_traceFinished = 1;
            m_log += " " + std::to_string(done);
            if (finished) break;
        }
        m_log += "\n";
    }
    void Rare()
    {
        const u32 r = m_rng.Below(3);
        if (r == 0 && !m_large) {
            m_log += "clear\n";
            m_t->Clear(&m_m);
            m_dense = 0;
        } else if (r == 1) {
            m_log += "duplicate\n";
            m_t = m_t->Duplicate(&m_m);
        } else {
            // Keys in falling order, then the same keys deleted.
            const i32 from = i32(m_rng.Below(40));
            for (i32 k = from; k >= 0; k -= 3) Set(gmVariable::Int(k), gmVariable::Int(k));
            if (m_rng.Chance(50))
                for (i32 k = from; k >= 0; k -= 6) Set(gmVariable::Int(k), gmVariable());
        }
    }

    gmMachine& m_m;
    Rng m_rng;
    bool m_valueKeysOnly;
    bool m_large;  // thousands of operations, tables of thousands of nodes
    gmTableObject* m_t = nullptr;
    u32 m_dense = 0;
    i64 m_base = 0;
    std::string m_log;
};

std::string Fingerprints(int dump)
{
    std::string out;
    Rng seeds{kSeed};
    for (int i = 0; i < kSequences; ++i) {
        gmMachine m;
        m.EnableGC(false);  // the tables and strings made here stay
        const u64 seed = seeds.Next();
        const bool valueKeysOnly = (i % 3) != 2;
        const std::string log = Replay(m, seed, valueKeysOnly, i % 50 == 0).Run();
        if (i == dump) std::fputs(log.c_str(), stdout);
        char line[64];
        std::snprintf(line, sizeof(line), "%d %016llx\n", i, static_cast<unsigned long long>(Fnv(log)));
        out += line;
    }
    return out;
}

}  // namespace

TEST(gmTableReplay, RandomSequencesMatchTheRecordedFingerprints)
{
    const char* dump = std::getenv("GM_TABLE_REPLAY_DUMP");
    const std::string got = Fingerprints(dump ? std::atoi(dump) : -1);
    if (const char* write = std::getenv("GM_TABLE_REPLAY_WRITE")) {
        std::ofstream(write, std::ios::binary) << got;
        GTEST_SKIP() << "fingerprints written to " << write;
    }
    std::ifstream in(std::string(TEST_SOURCE_DIR) + "/tests/script/gm_table_replay.expected", std::ios::binary);
    ASSERT_TRUE(in) << "missing tests/script/gm_table_replay.expected";
    std::string expected((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Report the first sequence that differs, so it can be dumped.
    size_t lineStart = 0;
    while (lineStart < got.size() && lineStart < expected.size()) {
        const size_t a = got.find('\n', lineStart), b = expected.find('\n', lineStart);
        if (got.compare(lineStart, a - lineStart, expected, lineStart, b - lineStart) != 0) {
            FAIL() << "first differing sequence: " << got.substr(lineStart, a - lineStart)
                   << " (expected " << expected.substr(lineStart, b - lineStart)
                   << "); GM_TABLE_REPLAY_DUMP=<n> prints its record";
        }
        lineStart = a + 1;
    }
    EXPECT_EQ(got.size(), expected.size());
}
