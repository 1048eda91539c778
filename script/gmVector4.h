// The vector4 script type (id 14): a user object whose native pointer leads
// to four floats taken from the machine's small-block allocator. Copies of a
// value share the object; only the replace_ members and v[i] = f change it.
#pragma once
#include "script/gmConfig.h"

class gmUserObject;

// Names type 14 and installs its constructor, members, callbacks and
// operators; registers Rotate2d for int and float (giving a vector4).
void RegisterVector4Type(gmMachine* machine);

// New vector4 objects (the payload is copied in).
gmUserObject* NewVector4Object(gmMachine* machine, f32 x, f32 y, f32 z, f32 w);
gmUserObject* NewVector4ObjectOnThread(gmThread* thread, f32 x, f32 y, f32 z, f32 w);
gmUserObject* NewVector4ObjectFromData(gmThread* thread, const void* data16);

// The four floats of a vector4 value; false (out untouched) when the value is
// not a live vector4.
bool gmGetVector4(const gmVariable& value, f32 out[4]);
