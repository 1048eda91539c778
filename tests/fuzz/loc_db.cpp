// Localisation tables (UTF-16 text), numbered or not, one or all columns.
#include "lib/varrow_misc/loc_db.h"
#include "tests/fuzz/fuzz_harness.h"

FUZZ_HARNESS {
    for (int mode = 0; mode < 3; ++mode) {
        common::StrongHandle<varrow_misc::Loc_DB> table(new varrow_misc::Loc_DB());
        table->LoadBytes(data, size, mode != 0, mode == 2);
    }
    return 0;
}
