// Script values through the serializer and the data pack: a table of 100,000
// records of mixed values (about 10 MB serialized) packed (serialized, zlib
// level 9, checksum, scrambled) and unpacked again. bench/serializer_pack.py
// does the same with Python's pickle and zlib level 9 for comparison.
#include <benchmark/benchmark.h>

#include <string>

#include "lib/varrow_misc/binary_streamer.h"
#include "lib/varrow_misc/data_pack.h"
#include "lib/varrow_misc/script_value_serializer.h"
#include "script/gmMachine.h"
#include "script/gmTableObject.h"
#include "script/gmUserArray.h"

namespace {

// Number of records in the sample table; its keys run from 0 to kRecords - 1.
constexpr int kRecords = 100000;

// {i: {name = "item i", price = i * 0.25, count = i, flags = array_int(i, 2, 3),
//      note = "soup", code = "code i mod 1000"}}
gmVariable Sample(gmMachine& m)
{
    // Storing the top table in the globals as "sample" keeps it reachable from the machine while
    // later garbage collections run.
    gmTableObject* top = m.NewTable();
    m.GetGlobals()->SetByName(&m, "sample", gmVariable::Table(top));
    // One string object is set as every record's note, so all 100,000 records refer to the same
    // object.
    gmStringObject* soup = m.NewString("soup of the day, with bread and a glass of water");
    for (int i = 0; i < kRecords; ++i) {
        gmTableObject* r = m.NewTable();
        const std::string name = "item " + std::to_string(i);
        // The code repeats every 1,000 records: i = 2345 gives "code 345".
        const std::string code = "code " + std::to_string(i % 1000);
        r->SetByName(&m, "name", gmVariable::String(m.NewString(name.c_str())));
        // Price is i times 0.25, e.g. record 7 has price 1.75.
        r->SetByName(&m, "price", gmVariable::Float(f32(i) * 0.25f));
        r->SetByName(&m, "count", gmVariable::Int(i));
        // Three-element int array holding i, i + 1 and i + 2, e.g. 5, 6, 7 for record 5.
        gmUserArrayBase* flags = NewIntArray(&m, 3);
        for (int k = 0; k < 3; ++k) flags->SetAt(&m, k, gmVariable::Int(i + k));
        r->SetByName(&m, "flags", flags->AsVariable());
        r->SetByName(&m, "note", gmVariable::String(soup));
        r->SetByName(&m, "code", gmVariable::String(m.NewString(code.c_str())));
        top->Set(&m, gmVariable::Int(i), gmVariable::Table(r));
    }
    return gmVariable::Table(top);
}

void BM_SerializeAndPack(benchmark::State& state)
{
    gmMachine machine;
    varrow_misc::FillSerializerTypeRegistry(&machine);
    const gmVariable value = Sample(machine);
    size_t serialized = 0, packed = 0;
    {
        std::vector<u8> bytes;
        varrow_misc::ScriptValueSerializer().SerializeTo(&machine, value, bytes);
        serialized = bytes.size();
    }
    // Each iteration packs the whole value again; packed keeps the size from the last one.
    for (auto _ : state) {
        common::StrongHandle<varrow_misc::BinaryStreamerMemory> pack(varrow_misc::PackScriptValue(&machine, value));
        packed = pack->ByteSize();
    }
    // Counters use decimal megabytes (bytes / 1e6).
    state.counters["serialized MB"] = double(serialized) / 1e6;
    state.counters["packed MB"] = double(packed) / 1e6;
}
BENCHMARK(BM_SerializeAndPack)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_UnpackAndDeserialize(benchmark::State& state)
{
    gmMachine machine;
    varrow_misc::FillSerializerTypeRegistry(&machine);
    // The pack is built once from a fresh sample, and its bytes are copied for reuse by every
    // iteration.
    common::StrongHandle<varrow_misc::BinaryStreamerMemory> pack(varrow_misc::PackScriptValue(&machine, Sample(machine)));
    const std::vector<u8> bytes = pack->Bytes();
    for (auto _ : state) {
        state.PauseTiming();
        varrow_misc::BinaryStreamerMemory streamer;
        // Each iteration opens its own copy of the packed bytes read-write, so every timed unpack
        // starts from the same input.
        std::vector<u8> copy = bytes;
        streamer.OpenMemory(varrow_misc::BinaryStreamer::kReadWrite, &copy);
        state.ResumeTiming();
        gmVariable out;
        if (varrow_misc::UnpackScriptValue(&machine, streamer, out) != 0) state.SkipWithError("unpack failed");
        state.PauseTiming();
        // A full collection, outside the timed part, reclaims what the previous unpack built so it
        // does not pile up across iterations.
        machine.RunGarbageCollector(true);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_UnpackAndDeserialize)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SerializeOnly(benchmark::State& state)
{
    gmMachine machine;
    varrow_misc::FillSerializerTypeRegistry(&machine);
    const gmVariable value = Sample(machine);
    for (auto _ : state) {
        std::vector<u8> bytes;
        varrow_misc::ScriptValueSerializer().SerializeTo(&machine, value, bytes);
        // Keeps the serialized bytes from being optimised away.
        benchmark::DoNotOptimize(bytes.data());
    }
}
BENCHMARK(BM_SerializeOnly)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
