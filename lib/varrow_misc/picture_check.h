// What the caller of a picture load can use, asked by every picture reader as
// soon as the file's header gives the picture's size and layout: before the
// rest of the file is read or a gzip twin inflated, and before anything is
// decoded. Image::LoadFromFile sets the check for the load it runs; readers
// record why they refused, so that the loader can say it in words.
#pragma once
#include "engine/core/types.h"

// True when the caller can use a picture of that size.
using ImageSizeCheck_t = bool (*)(i32 width, i32 height);

namespace picture_check {

// Why the readers of this thread last refused a picture from its header.
enum class Refusal : u8 {
    kNone = 0,
    kSize,    // the caller's size check refused it
    kLayout,  // a layout the image's converters cannot turn into pixels
};
struct Record {
    Refusal refusal = Refusal::kNone;
    i32 width = 0, height = 0;
};

// The check of the load running on this thread (null: none); while a Scope
// lives, its check is the one asked.
class Scope {
public:
    explicit Scope(ImageSizeCheck_t check);
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

private:
    ImageSizeCheck_t m_previous;
};

// Asked by the readers: true when the picture can be used; otherwise the
// refusal is recorded and false returned. With no check set, a picture of at
// most kDefaultMaxPixels is taken, whatever its shape.
bool SizeAccepted(i32 width, i32 height);
constexpr u64 kDefaultMaxPixels = u64(16384) * 16384;
// A reader found a layout the converters cannot use.
void RefuseLayout(i32 width, i32 height);

// The record of this thread; Clear empties it before a load.
const Record& Last();
void Clear();

}  // namespace picture_check
