// TGA files through the picture loader.
#include "lib/varrow_misc/tga_reader.h"
#include "tests/fuzz/fuzz_image_harness.h"

FUZZ_HARNESS { return fuzz::LoadPicture(data, size, "fuzz.tga", &TgaReader::SizeLimit); }
