// 4x4 matrices in column-major order (element of row i, column c at 4c + i;
// translation in elements 12-14) and their builders. Projection builders give
// depth 0..1. Every builder writes 16 floats to out and returns out.
#pragma once
#include "engine/core/types.h"

namespace math {

struct matrix {
    f32 m[16];

    static matrix Identity();
    f32& operator()(int row, int column) { return m[4 * column + row]; }
    f32 operator()(int row, int column) const { return m[4 * column + row]; }
    // out = this x other; out may be either operand.
    void Multiply(const matrix& other, matrix& out) const;
};

}  // namespace math

namespace orm {

f32* MakeIdentityMatrix(f32* out);
f32* MakeFrustumMatrix(f32* out, f32 left, f32 right, f32 bottom, f32 top, f32 nearZ, f32 farZ);
f32* MakeOrthoMatrix(f32* out, f32 left, f32 right, f32 bottom, f32 top, f32 nearZ, f32 farZ);
// A camera-to-world matrix with columns side, up, forward (eye - target) and
// eye; eye, target and up are four floats each.
f32* MakeLookAtMatrix(f32* out, const f32* eye, const f32* target, const f32* up);
// Gauss-Jordan with partial pivoting; a singular matrix gives the identity.
// out may be the input.
f32* InvertMatrix4x4(f32* out, const f32* matrix);

}  // namespace orm

using orm::InvertMatrix4x4;
using orm::MakeFrustumMatrix;
using orm::MakeLookAtMatrix;
using orm::MakeOrthoMatrix;
