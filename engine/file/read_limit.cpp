/*
 * Words the refusals for files too large to read whole: ShownByteCount shows a size in the largest
 * binary unit that divides it exactly, and each reason function puts sizes and the reader's
 * wording into a fixed sentence.
 */
#include "engine/file/read_limit.h"

namespace orm {

std::string ShownByteCount(u64 bytes) {
    if (bytes >= (u64(1) << 30) && bytes % (u64(1) << 30) == 0) return std::to_string(bytes >> 30) + " GiB";
    if (bytes >= (u64(1) << 20) && bytes % (u64(1) << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
    if (bytes >= (u64(1) << 10) && bytes % (u64(1) << 10) == 0) return std::to_string(bytes >> 10) + " KiB";
    // Not a whole unit: 1536 is 1.5 KiB, so it shows as "1536 bytes".
    return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
}

namespace {

// "the 64 MiB a table may be"
std::string Most(u64 limit, const char* what) {
    // A null or empty what falls back to "a file read whole".
    return "the " + ShownByteCount(limit) + " " + (what && *what ? what : "a file read whole") + " may be";
}

}  // namespace

std::string TooLargeReason(u64 size, u64 limit, const char* what) {
    return "it is " + std::to_string(size) + " bytes, more than " + Most(limit, what);
}

std::string InflatesPastReason(u64 limit, const char* what) { return "it inflates past " + Most(limit, what); }

std::string NoRoomReason(u64 size) {
    return "it is " + std::to_string(size) + " bytes, too large to hold in memory";
}

std::string InflatesPastRoomReason(u64 inflated) {
    return "it inflates to at least " + std::to_string(inflated) + " bytes, too large to hold in memory";
}

}  // namespace orm
