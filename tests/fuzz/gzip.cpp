// Gzip twins: inflating under each picture reader's size limit (the first
// byte of the input picks the reader) and under a plain maximum.
#include "lib/varrow_misc/bmp_reader.h"
#include "lib/varrow_misc/file_buffer.h"
#include "lib/varrow_misc/stb_image_reader.h"
#include "lib/varrow_misc/tga_reader.h"
#include "tests/fuzz/fuzz_harness.h"

FUZZ_HARNESS {
    if (size < 1) return 0;
    static const FileSizeLimit_t kLimits[] = {&TgaReader::SizeLimit, &BmpReader::SizeLimit,
                                              &StbImageReader::SizeLimit, nullptr};
    FileBytes out;
    InflateGzip(data + 1, size - 1, out, 64u << 20, kLimits[data[0] % 4]);
    return 0;
}
