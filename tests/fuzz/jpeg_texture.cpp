// JPEG textures of the screenshot library (libjpeg): the header checks and
// the decode into texels, at the largest texture size.
#include <string>

#include "app/Kiln/cpp/effects/jpeg_codec.h"
#include "lib/varrow_io/file.h"
#include "tests/fuzz/fuzz_harness.h"

FUZZ_HARNESS {
    if (size > 0xFFFFFFFFu) return 0;
    varrow_io::File file;
    if (!file.OpenMemory(data, static_cast<u32>(size))) return 0;
    kiln::DecodedJpeg decoded;
    std::string error;
    if (kiln::DecodeJpeg(file, 16384, &decoded, &error)) fuzz::Touch(decoded.texels.data(), decoded.texels.size());
    return 0;
}
