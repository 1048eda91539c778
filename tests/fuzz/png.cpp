// PNG files through the picture loader (stb_image behind the size checks).
#include "lib/varrow_misc/stb_image_reader.h"
#include "tests/fuzz/fuzz_image_harness.h"

FUZZ_HARNESS { return fuzz::LoadPicture(data, size, "fuzz.png", &StbImageReader::SizeLimit); }
