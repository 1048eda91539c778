// CPU time of FontInfo::WordWrap on 32,768 characters of words and spaces (a
// few newlines) with the game's text font at size 12, into lines of 400
// pixels: the whole text in one call, as a script's WordWrap makes it.
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "engine/gfx/null/null_device.h"
#include "engine/render2d/font.h"
#include "lib/tyx/glwrap.h"
#include "lib/varrow_display/va_font.h"

namespace {

std::u16string Words(size_t length) {
    std::mt19937 random(7);
    std::u16string text;
    while (text.size() < length) {
        const size_t word = 1 + random() % 9;
        for (size_t i = 0; i < word; ++i) text += char16_t(u'a' + random() % 26);
        text += random() % 40 == 0 ? u'\n' : u' ';
    }
    text.resize(length);
    return text;
}

void BM_WordWrap(benchmark::State& state) {
    orm::GfxDevice_c* device = orm::NullGfxDevice_c::Create();
    tyx::CreateThreadGlWrap();
    std::ifstream in(BENCH_SOURCE_DIR "/game/data-win32/Fonts/DejaVuSans.fnt", std::ios::binary);
    const std::vector<u8> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.empty()) {
        state.SkipWithError("no font file");
    } else {
        orm::Font_c* font = new orm::Font_c();
        font->Parse(bytes.data(), u32(bytes.size()));  // the page size the file gives
        {
            common::StrongHandle<plexa2d::FontInfo> info(new plexa2d::FontInfo(font, 12));
            const std::u16string text = Words(size_t(state.range(0)));
            size_t lines = 0;
            for (auto _ : state) {
                const std::vector<std::u16string> wrapped = info->WordWrap(400.0f, text, u".,", u"-", 0);
                lines = wrapped.size();
                benchmark::DoNotOptimize(lines);
            }
            state.counters["lines"] = double(lines);
            state.SetItemsProcessed(state.iterations() * state.range(0));
        }
        font->Release();
    }
    tyx::ReleaseThreadGlWrap();
    delete device;
}
BENCHMARK(BM_WordWrap)->Arg(16384)->Arg(32768)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
