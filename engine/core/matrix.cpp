/*
 * Builds 4x4 column-major matrices (identity, product, frustum and orthographic projections, a
 * look-at camera matrix, an inverse) and writes them into a caller's 16-float array. The
 * file-local Vec3 helpers serve only the look-at builder. Multiply and the inverse compute into
 * temporaries first, so their output may alias an input.
 */
#include "engine/core/matrix.h"

#include <cmath>
#include <cstring>

namespace math {

matrix matrix::Identity() {
    matrix r;
    orm::MakeIdentityMatrix(r.m);
    return r;
}

// Sums go into the local r, which is copied out at the end, so out can be this or other without a
// half-written result feeding later sums.
void matrix::Multiply(const matrix& other, matrix& out) const {
    matrix r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            f32 sum = 0.0f;
            for (int k = 0; k < 4; ++k) sum += (*this)(i, k) * other(k, j);
            r(i, j) = sum;
        }
    out = r;
}

}  // namespace math

namespace orm {
namespace {

struct Vec3 {
    f32 x, y, z;
};

Vec3 Cross(const Vec3& a, const Vec3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// A unit vector perpendicular to v, built from v's components (zero when v is).
Vec3 Perpendicular(const Vec3& v) {
    // a, b and c are the squared lengths of the three candidates below, each perpendicular to v
    // (for instance (0, z, -y)·(x, y, z) = 0). The largest is chosen so the division never uses a
    // tiny length. For v = (1, 0, 0): a = 0 and b = c = 1, the tie goes to (y, -x, 0), and the
    // result is (0, -1, 0).
    const f32 a = v.y * v.y + v.z * v.z;
    const f32 b = v.x * v.x + v.z * v.z;
    const f32 c = v.x * v.x + v.y * v.y;
    Vec3 r;
    f32 length;
    if (a > b) {
        if (a > c) {
            r = {0.0f, v.z, -v.y};
            length = std::sqrt(a);
        } else {
            r = {v.y, -v.x, 0.0f};
            length = std::sqrt(c);
        }
    } else if (b > c) {
        r = {-v.z, 0.0f, v.x};
        length = std::sqrt(b);
    } else {
        r = {v.y, -v.x, 0.0f};
        length = std::sqrt(c);
    }
    if (length == 0.0f) return {0.0f, 0.0f, 0.0f};
    return {r.x / length, r.y / length, r.z / length};
}

void SetColumn(f32* out, int column, const Vec3& v, f32 w) {
    out[4 * column + 0] = v.x;
    out[4 * column + 1] = v.y;
    out[4 * column + 2] = v.z;
    out[4 * column + 3] = w;
}

}  // namespace

f32* MakeIdentityMatrix(f32* out) {
    std::memset(out, 0, 16 * sizeof(f32));
    out[0] = out[5] = out[10] = out[15] = 1.0f;
    return out;
}

f32* MakeFrustumMatrix(f32* out, f32 l, f32 r, f32 b, f32 t, f32 n, f32 f) {
    std::memset(out, 0, 16 * sizeof(f32));
    // Elements 8 and 9 shift an off-centre window, and element 11 = -1 makes clip w equal to minus
    // the eye-space z.
    out[0] = 2.0f * n / (r - l);
    out[5] = 2.0f * n / (t - b);
    out[8] = (r + l) / (r - l);
    out[9] = (t + b) / (t - b);
    out[10] = -(f + n) / (f - n);
    out[11] = -1.0f;
    out[14] = -2.0f * f * n / (f - n);
    return out;
}

f32* MakeOrthoMatrix(f32* out, f32 l, f32 r, f32 b, f32 t, f32 n, f32 f) {
    std::memset(out, 0, 16 * sizeof(f32));
    // x maps l..r onto -1..1: with l = 0 and r = 4, x = 4 gives 2·4/4 - 1 = 1.
    out[0] = 2.0f / (r - l);
    out[5] = 2.0f / (t - b);
    out[10] = 1.0f / (n - f);
    out[12] = -(l + r) / (r - l);
    out[13] = -(b + t) / (t - b);
    out[14] = (n + f) / (n - f) + 0.5f;
    out[15] = 1.0f;
    return out;
}

f32* MakeLookAtMatrix(f32* out, const f32* e, const f32* t, const f32* u) {
    Vec3 side, up, forward;
    f32 forwardW = 0.0f;
    if (e[0] != t[0] || e[1] != t[1] || e[2] != t[2] || e[3] != t[3]) {
        f32 d[4] = {e[0] - t[0], e[1] - t[1], e[2] - t[2], e[3] - t[3]};
        // The direction is normalised over all four components, so forward keeps a w part, which
        // goes into column 2.
        const f32 length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2] + d[3] * d[3]);
        for (f32& c : d) c /= length;
        forward = {d[0], d[1], d[2]};
        forwardW = d[3];
        const f32 dot = u[0] * d[0] + u[1] * d[1] + u[2] * d[2] + u[3] * d[3];
        const Vec3 cross = Cross({u[0], u[1], u[2]}, forward);
        const f32 crossLength = std::sqrt(cross.x * cross.x + cross.y * cross.y + cross.z * cross.z);
        // u is used only when it is not (nearly) parallel to forward; otherwise the cross product
        // is tiny or zero and side could not be normalised.
        if (std::fabs(dot) <= 0.9999f && crossLength > 0.0f) {
            side = {cross.x / crossLength, cross.y / crossLength, cross.z / crossLength};
            up = Cross(forward, side);
        } else {
            // The up vector is (nearly) along the view direction: any perpendicular will do.
            up = Perpendicular(forward);
            side = Cross(up, forward);
        }
        SetColumn(out, 0, side, 0.0f);
        SetColumn(out, 1, up, 0.0f);
        SetColumn(out, 2, forward, forwardW);
    } else {
        // With no view direction, the given up (not normalised, with its w) becomes column 1, and
        // side and forward are built perpendicular to it.
        const Vec3 given = {u[0], u[1], u[2]};
        side = Perpendicular(given);
        forward = Cross(side, given);
        SetColumn(out, 0, side, 0.0f);
        SetColumn(out, 1, given, u[3]);
        SetColumn(out, 2, forward, 0.0f);
    }
    out[12] = e[0];
    out[13] = e[1];
    out[14] = e[2];
    out[15] = e[3];
    return out;
}

f32* InvertMatrix4x4(f32* out, const f32* matrix) {
    // The augmented matrix [M | I], row r holding M's row r.
    double a[4][8];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            // out is written only after every input element has been read into a, which is what
            // lets out alias matrix; the work runs in double.
            a[r][c] = matrix[4 * c + r];
            a[r][4 + c] = r == c ? 1.0 : 0.0;
        }
    for (int c = 0; c < 4; ++c) {
        int pivot = c;
        for (int r = c + 1; r < 4; ++r)
            if (std::fabs(a[r][c]) > std::fabs(a[pivot][c])) pivot = r;
        // Only an exactly zero largest pivot counts as singular; a nearly singular matrix still
        // inverts, to large values.
        if (a[pivot][c] == 0.0) return MakeIdentityMatrix(out);
        if (pivot != c)
            for (int k = 0; k < 8; ++k) {
                const double tmp = a[c][k];
                a[c][k] = a[pivot][k];
                a[pivot][k] = tmp;
            }
        for (int r = c + 1; r < 4; ++r) {
            const double factor = a[r][c] / a[c][c];
            if (factor == 0.0) continue;
            // k starts at c because row c is already zero left of column c.
            for (int k = c; k < 8; ++k) a[r][k] -= factor * a[c][k];
        }
    }
    // Back-substitution clears the entries above each pivot, last column first, so the left half
    // becomes diagonal.
    for (int c = 3; c >= 0; --c) {
        for (int r = c - 1; r >= 0; --r) {
            const double factor = a[r][c] / a[c][c];
            if (factor == 0.0) continue;
            for (int k = c; k < 8; ++k) a[r][k] -= factor * a[c][k];
        }
    }
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) out[4 * c + r] = static_cast<f32>(a[r][4 + c] / a[r][r]);
    return out;
}

}  // namespace orm
