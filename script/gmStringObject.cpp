/*
 * Returns a string object to its machine, and checks a requested length against
 * kGmMaxStringLength, logging the refusal on the thread.
 */
#include "script/gmStringObject.h"

#include "script/gmMachine.h"

#include <cinttypes>

void gmStringObject::Destruct(gmMachine* machine) { machine->FreeStringObject(this); }

bool gmStringLengthFits(gmThread* thread, i64 length, const char* operation)
{
    if (length <= kGmMaxStringLength) return true;
    thread->LogFormat("%s: %" PRId64 " bytes is more than a string may hold", operation, length);
    return false;
}
