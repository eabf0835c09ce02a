/*
 * Converts between three angles with an order code and matrices or quaternions. The outward paths
 * unpack the code into axis indices and flags, then reduce rotating-frame and odd-parity orders to
 * one set of formulas by swapping and negating values. The matrix paths work in a column-vector
 * scratch array, so elements are transposed on the way in and out. The inbound paths share one
 * extraction routine, which a quaternion reaches by way of a 3 x 3 matrix.
 */
#include "lib/platform/math/euler.h"

#include "lib/platform/math/trig.h"

namespace {

struct Order {
    int i, j, k, h, parity, repetition, frame;
};

Order decode(std::int32_t order) {
    Order o;
    CEulerAngles::DecodeOrder(order, &o.i, &o.j, &o.k, &o.h, &o.parity, &o.repetition, &o.frame);
    return o;
}

// The rotation in the published (column-vector) notation: M[a][b] is stored
// in row b, column a.
void rotation(const CEulerAngles& ea, float M[3][3]) {
    const Order o = decode(ea.order);
    float ti = ea.x, tj = ea.y, th = ea.z;
    // A rotating-frame order is the same rotation as the static-frame one with its outer angles
    // exchanged.
    if (o.frame) {
        const float t = ti;
        ti = th;
        th = t;
    }
    if (o.parity) {
        ti = -ti;
        tj = -tj;
        th = -th;
    }
    float si, ci, sj, cj, sh, ch;
    MATH_sincos(ti, &si, &ci);
    MATH_sincos(tj, &sj, &cj);
    MATH_sincos(th, &sh, &ch);
    const float cc = ci * ch, cs = ci * sh, sc = si * ch, ss = si * sh;
    const int i = o.i, j = o.j, k = o.k;
    if (o.repetition) {
        M[i][i] = cj;
        M[i][j] = sj * si;
        M[i][k] = sj * ci;
        M[j][i] = sj * sh;
        M[j][j] = -cj * ss + cc;
        M[j][k] = -cj * cs - sc;
        M[k][i] = -sj * ch;
        M[k][j] = cj * sc + cs;
        M[k][k] = cj * cc - ss;
    } else {
        M[i][i] = cj * ch;
        M[i][j] = sj * sc - cs;
        M[i][k] = sj * cc + ss;
        M[j][i] = cj * sh;
        M[j][j] = sj * ss + cc;
        M[j][k] = sj * cs - sc;
        M[k][i] = -sj;
        M[k][j] = cj * si;
        M[k][k] = cj * ci;
    }
}

CEulerAngles fromRotation(const float M[3][3], std::int32_t order) {
    const Order o = decode(order);
    const int i = o.i, j = o.j, k = o.k;
    CEulerAngles ea;
    if (o.repetition) {
        const float sy = MATH_sqrt(M[i][j] * M[i][j] + M[i][k] * M[i][k]);
        // sy is the size of the middle angle's sine. Near zero the first and last turns share an
        // axis, so only their combination can be recovered.
        if (sy > 0.00001f) {
            ea.x = MATH_atan2(M[i][j], M[i][k]);
            ea.y = MATH_atan2(sy, M[i][i]);
            ea.z = MATH_atan2(M[j][i], -M[k][i]);
        } else {
            ea.x = MATH_atan2(-M[j][k], M[j][j]);
            ea.y = MATH_atan2(sy, M[i][i]);
            ea.z = 0;
        }
    } else {
        const float cy = MATH_sqrt(M[i][i] * M[i][i] + M[j][i] * M[j][i]);
        if (cy > 0.00001f) {
            ea.x = MATH_atan2(M[k][j], M[k][k]);
            ea.y = MATH_atan2(-M[k][i], cy);
            ea.z = MATH_atan2(M[j][i], M[i][i]);
        } else {
            // With the middle angle at a quarter turn the outer angles merge, so the last is set
            // to 0 and the first carries both. For order 0, (30, 90, 10) degrees gives -M[j][k] =
            // sin 20 and M[j][j] = cos 20, and comes back as (20, 90, 0).
            ea.x = MATH_atan2(-M[j][k], M[j][j]);
            ea.y = MATH_atan2(-M[k][i], cy);
            ea.z = 0;
        }
    }
    // Undoes the adjustments made in rotation(). Negating all three angles and swapping the outer
    // two can be done in either order.
    if (o.parity) {
        ea.x = -ea.x;
        ea.y = -ea.y;
        ea.z = -ea.z;
    }
    if (o.frame) {
        const float t = ea.x;
        ea.x = ea.z;
        ea.z = t;
    }
    ea.order = order;
    return ea;
}

} // namespace

void CEulerAngles::DecodeOrder(std::int32_t order, int* i, int* j, int* k, int* h, int* parity,
                               int* repetition, int* frame) {
    static constexpr int kSafe[4] = {0, 1, 2, 0};
    // The index reaches 3 when i is 2, hence the fourth entry. Order 0 gives axes 0, 1, 2; setting
    // the parity bit alone gives 0, 2, 1.
    static constexpr int kNext[4] = {1, 2, 0, 1};
    const auto o = static_cast<std::uint32_t>(order);
    *frame = o & 1;
    *repetition = (o >> 1) & 1;
    *parity = (o >> 2) & 1;
    *i = kSafe[(o >> 3) & 3];
    *j = kNext[*i + *parity];
    *k = kNext[*i + 1 - *parity];
    *h = *repetition ? *k : *i;
}

CFMatrix4& CEulerAngles::ToMatrix(CFMatrix4& out) const {
    float M[3][3];
    rotation(*this, M);
    // Supplies row 3 and column 3, which the loop below leaves alone.
    out = g_IdentityMatrix;
    for (int a = 0; a < 3; ++a) {
        for (int b = 0; b < 3; ++b) {
            out.m[b][a] = M[a][b];
        }
    }
    return out;
}

void CEulerAngles::ToMatrix3(CFMatrix3& out) const {
    float M[3][3];
    rotation(*this, M);
    for (int a = 0; a < 3; ++a) {
        for (int b = 0; b < 3; ++b) {
            out.m[b][a] = M[a][b];
        }
    }
}

void CEulerAngles::ToQuaternion(CFQuaternion& out) const {
    const Order o = decode(order);
    float ti = x, tj = y, th = z;
    if (o.frame) {
        const float t = ti;
        ti = th;
        th = t;
    }
    // Negating only the middle angle here and component j below equals negating all three angles
    // and then the whole vector part, which an odd axis permutation requires.
    if (o.parity) {
        tj = -tj;
    }
    float si, ci, sj, cj, sh, ch;
    MATH_sincos(ti * 0.5f, &si, &ci);
    MATH_sincos(tj * 0.5f, &sj, &cj);
    MATH_sincos(th * 0.5f, &sh, &ch);
    const float cc = ci * ch, cs = ci * sh, sc = si * ch, ss = si * sh;
    float a[3], w;
    if (o.repetition) {
        a[o.i] = cj * (cs + sc);
        a[o.j] = sj * (cc + ss);
        a[o.k] = sj * (cs - sc);
        w = cj * (cc - ss);
    } else {
        a[o.i] = cj * sc - sj * cs;
        a[o.j] = cj * ss + sj * cc;
        a[o.k] = cj * cs - sj * sc;
        w = cj * cc + sj * ss;
    }
    if (o.parity) {
        a[o.j] = -a[o.j];
    }
    out = {a[0], a[1], a[2], w};
}

// Only the upper 3 x 3 is read, and scale is not removed first, so it should hold a pure rotation.
void CEulerAngles::FromMatrix4(const CFMatrix4& m, std::int32_t code) {
    float M[3][3];
    for (int a = 0; a < 3; ++a) {
        for (int b = 0; b < 3; ++b) {
            M[a][b] = m.m[b][a];
        }
    }
    *this = fromRotation(M, code);
}

void CEulerAngles::FromMatrix3(const CFMatrix3& m, std::int32_t code) {
    float M[3][3];
    for (int a = 0; a < 3; ++a) {
        for (int b = 0; b < 3; ++b) {
            M[a][b] = m.m[b][a];
        }
    }
    *this = fromRotation(M, code);
}

void CEulerAngles::FromQuaternion(const CFQuaternion& q, std::int32_t code) {
    CFMatrix3 m;
    q.ToMatrix3(m);
    FromMatrix3(m, code);
}
