// Windows bitmaps through the picture loader.
#include "lib/varrow_misc/bmp_reader.h"
#include "tests/fuzz/fuzz_image_harness.h"

FUZZ_HARNESS { return fuzz::LoadPicture(data, size, "fuzz.bmp", &BmpReader::SizeLimit); }
