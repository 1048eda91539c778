/*
 * Holds per thread the size check that nested Scopes install and restore, plus the last refusal.
 * SizeAccepted asks that check, or else a pixel-count limit, and records any refusal.
 */
#include "lib/varrow_misc/picture_check.h"

namespace picture_check {
namespace {

thread_local ImageSizeCheck_t t_check = nullptr;
thread_local Record t_record;

}  // namespace

Scope::Scope(ImageSizeCheck_t check) : m_previous(t_check) { t_check = check; }
Scope::~Scope() { t_check = m_previous; }

bool SizeAccepted(i32 width, i32 height) {
    if (t_check ? t_check(width, height) : u64(width) * u64(height) <= kDefaultMaxPixels) return true;
    t_record = {Refusal::kSize, width, height};
    return false;
}

void RefuseLayout(i32 width, i32 height) { t_record = {Refusal::kLayout, width, height}; }

const Record& Last() { return t_record; }
void Clear() { t_record = Record(); }

}  // namespace picture_check
