// The store's persona name of a user, asked again while it is not known yet.
#pragma once
#include "engine/core/types.h"

namespace orm {

// Up to 10 asks with a 300 ms sleep after each empty answer (up to 3 s on the
// calling thread); "[UNKNOWN]" when every answer was empty or the store's
// friends interface is missing. The text belongs to the store.
const char* GetPersonaNameWithRetry(u64 storeId);

}  // namespace orm
