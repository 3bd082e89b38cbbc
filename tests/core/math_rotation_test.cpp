/*
 * Checks QVRotation and its free helper functions against a double-precision reference that works
 * from an axis and an angle instead of a quaternion. Most tests build a float quaternion with
 * AxisAngle, pass it through the function under test and compare the result with RotateAxisAngle
 * or a hand-worked value. The table kRotations is shared by the matrix, axis and GetAxis tests, so
 * a row added there must hold for all of them. Near comparisons allow for float rounding, while
 * exact ones mark results that must agree bit for bit, such as two spellings of one product. The
 * tests keep no state between them.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "math_test_support.h"
#include "qv_math.h"

using math_test::AxisAngle;
using math_test::RotateAxisAngle;
using math_test::SameRotation;
using math_test::Vec3d;
using math_test::VecNear;

namespace {

// Kept in double so that an angle is rounded to float only once, after AxisAngle has taken its
// sine and cosine.
constexpr double kPi = 3.14159265358979323846;

// The axis may have any length but zero, since both AxisAngle and RotateAxisAngle divide by it.
// Even a row with angle 0 needs a real axis, or 0 / 0 would put NaNs into the quaternion.
struct AxisAngleCase {
    Vec3d axis;
    double angle;
};

// Rotations spread over both branches of ConvertFromMatrix: small angles,
// quarter turns, and angles close to and at a half turn.
const AxisAngleCase kRotations[] = {
    {{1, 0, 0}, 0.0},
    {{0, 1, 0}, 0.3},
    {{0, 0, 1}, kPi / 2},
    {{1, 1, 0}, kPi / 3},
    {{1, -2, 3}, 2.0},
    {{-3, 1, 2}, kPi * 0.75},
    {{0, 1, 0}, kPi * 175 / 180},
    {{2, 1, -1}, kPi * 179.9 / 180},
    {{1, 0, 0}, kPi},
    {{0, 1, 0}, kPi},
    {{0, 0, 1}, kPi},
    {{1, 1, 0}, kPi},
    {{1, 2, 3}, kPi},
    {{0, 0, 1}, kPi * 1.5},
    {{1, 1, 1}, -2.5},
};

// The order matters: entry i is the axis whose image is matrix column i, and entries 0, 1 and 2
// turn into right, up and forward.
const Vec3d kAxes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};

// Takes rows 0 to 2 only, because ConvertToMatrix does not write the fourth row of a QVMatrix.
QVVector Column(const QVMatrix& m, int c) { return {m.At(0, c), m.At(1, c), m.At(2, c)}; }

// Sets the diagonal alone and relies on the default constructor for zeros beside it.
// ConvertFromMatrixBranches needs those zeros: sums or differences of off-diagonal cells would
// otherwise add further components to the expected pure x, y, z or w.
QVMatrix Diagonal(float a, float b, float c) {
    QVMatrix m;
    m.At(0, 0) = a;
    m.At(1, 1) = b;
    m.At(2, 2) = c;
    return m;
}

}  // namespace

TEST(MathRotation, ConvertToMatrixColumnsAreTheRotatedAxes) {
    // Non-unit quaternions give the same rotation: the matrix absorbs the length.
    for (const float length : {1.0f, 2.0f, 0.25f}) {
        for (const AxisAngleCase& c : kRotations) {
            const QVRotation unit = AxisAngle(c.axis, c.angle);
            const QVRotation q{unit.x * length, unit.y * length, unit.z * length, unit.w * length};
            QVMatrix m;
            // The filler 7 tells written cells from untouched ones: the last column must change to
            // 0 and the fourth row must still hold 7.
            for (float& e : m.m) e = 7.0f;
            q.ConvertToMatrix(m);
            for (int col = 0; col < 3; ++col) {
                // Column i of a rotation matrix is the image of axis i, so three columns pin down
                // the whole rotation. With length 2 the raw products are 4 times too large, and
                // this fails unless they are divided by the squared length.
                EXPECT_TRUE(VecNear(Column(m, col), RotateAxisAngle(c.axis, c.angle, kAxes[col]), 2e-6))
                    << "angle " << c.angle << " length " << length << " column " << col;
            }
            EXPECT_EQ(m.At(0, 3), 0.0f);
            EXPECT_EQ(m.At(1, 3), 0.0f);
            EXPECT_EQ(m.At(2, 3), 0.0f);
            for (int col = 0; col < 4; ++col) EXPECT_EQ(m.At(3, col), 7.0f) << "fourth row is left alone";
        }
    }
}

TEST(MathRotation, ConvertToMatrixOfScaledAndZeroQuaternions) {
    // (0, 0, 0, 2) is the identity; the zero quaternion is no rotation and
    // gives the identity too rather than NaNs.
    for (const QVRotation& q : {QVRotation(0, 0, 0, 2), QVRotation(0, 0, 0, -0.5f), QVRotation(0, 0, 0, 0)}) {
        QVMatrix34 m;
        // All 12 elements are filled first, so an early return for the zero quaternion that forgot
        // to write the matrix would show up as 7s.
        for (float& e : m.m) e = 7.0f;
        q.ConvertToMatrix(m);
        for (int e = 0; e < 12; ++e) EXPECT_EQ(m.m[e], QVMatrix34::Identity().m[e]) << q.w << " element " << e;
    }
}

TEST(MathRotation, AxisConventionsRightUpForward) {
    struct Case {
        const char* name;
        QVRotation q;
        // The images of +x, +y and +z under q. For yaw 90 they are (0, 0, -1), (0, 1, 0) and (1,
        // 0, 0): +z has moved to +x, and +x to -z.
        QVVector right, up, forward;
    };
    const Case cases[] = {
        {"identity", {}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
        // Positive yaw turns forward towards +x.
        {"yaw 90", AxisAngle({0, 1, 0}, kPi / 2), {0, 0, -1}, {0, 1, 0}, {1, 0, 0}},
        // Positive pitch turns forward towards -y.
        {"pitch 90", AxisAngle({1, 0, 0}, kPi / 2), {1, 0, 0}, {0, 0, 1}, {0, -1, 0}},
        {"roll 90", AxisAngle({0, 0, 1}, kPi / 2), {0, 1, 0}, {-1, 0, 0}, {0, 0, 1}},
        {"yaw 180", AxisAngle({0, 1, 0}, kPi), {-1, 0, 0}, {0, 1, 0}, {0, 0, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QVVector right, up, forward;
        // Three routes to the same axes are held to one table: this call, the quat_Get functions
        // and RotateVector on the unit axes. A sign convention changed in just one of them fails
        // here.
        RotationToAxes(c.q, right, up, forward);
        EXPECT_TRUE(VecNear(right, c.right, 1e-6));
        EXPECT_TRUE(VecNear(up, c.up, 1e-6));
        EXPECT_TRUE(VecNear(forward, c.forward, 1e-6));
        EXPECT_TRUE(VecNear(quat_GetRight(c.q), c.right, 1e-6));
        EXPECT_TRUE(VecNear(quat_GetUp(c.q), c.up, 1e-6));
        EXPECT_TRUE(VecNear(quat_GetForward(c.q), c.forward, 1e-6));
        EXPECT_TRUE(VecNear(c.q.RotateVector({1, 0, 0}), c.right, 1e-6));
        EXPECT_TRUE(VecNear(c.q.RotateVector({0, 0, 1}), c.forward, 1e-6));
        // The engine's cross product: forward x up gives right.
        EXPECT_TRUE(VecNear(c.forward.Cross(c.up), c.right, 1e-6));
    }
}

TEST(MathRotation, AxesAndRotateVectorMatchTheReference) {
    for (const AxisAngleCase& c : kRotations) {
        const QVRotation q = AxisAngle(c.axis, c.angle);
        // RotationToAxes stays unit length for a non-unit quaternion.
        QVVector right, up, forward;
        // Tripling is harmless here because the length is divided out. RotateVector below gets the
        // unit q instead, since it would stretch its result by 3 * 3 = 9.
        RotationToAxes(QVRotation(q.x * 3, q.y * 3, q.z * 3, q.w * 3), right, up, forward);
        EXPECT_TRUE(VecNear(right, RotateAxisAngle(c.axis, c.angle, kAxes[0]), 2e-6)) << c.angle;
        EXPECT_TRUE(VecNear(up, RotateAxisAngle(c.axis, c.angle, kAxes[1]), 2e-6)) << c.angle;
        EXPECT_TRUE(VecNear(forward, RotateAxisAngle(c.axis, c.angle, kAxes[2]), 2e-6)) << c.angle;
        const QVVector v{3, -1, 2};
        // The tolerance is wider than for the axes because v is about 3.74 long and rounding
        // errors grow with the length.
        EXPECT_TRUE(VecNear(q.RotateVector(v), RotateAxisAngle(c.axis, c.angle, {3, -1, 2}), 4e-6)) << c.angle;
    }
}

TEST(MathRotation, RotateVectorDoesNotNormalise) {
    // q v q* with |q| = 2 scales by 4.
    const QVRotation q = AxisAngle({0, 0, 1}, kPi / 2);
    // The quarter turn takes +x to +y and the doubled length makes it (0, 4, 0). Callers that need
    // lengths kept must therefore pass a unit quaternion.
    const QVRotation doubled{q.x * 2, q.y * 2, q.z * 2, q.w * 2};
    EXPECT_TRUE(VecNear(doubled.RotateVector({1, 0, 0}), {0, 4, 0}, 4e-6));
}

TEST(MathRotation, MatrixRoundTrip) {
    for (const AxisAngleCase& c : kRotations) {
        // Between about 150 degrees and the branch limit (trace -0.999, about
        // 178.2 degrees) the direct formula divides by a small sqrt(t + 1):
        // the result stays the right rotation but drifts in length.
        const double turn = std::fabs(std::remainder(c.angle, 2 * kPi)) * 180 / kPi;
        // Of the table only the 175 degree row falls in this band. Its t + 1 is 2 + 2 cos(175
        // degrees), about 0.0076, while 179.9 degrees already uses the largest-diagonal branch.
        const bool nearLimit = turn > 150 && turn < 178.2;
        // q and -q produce the same matrix, so the sign cannot be recovered from it. That is why
        // the results are compared with SameRotation.
        for (const double sign : {1.0, -1.0}) {
            const QVRotation q0 = AxisAngle(c.axis, c.angle);
            const QVRotation q{float(q0.x * sign), float(q0.y * sign), float(q0.z * sign), float(q0.w * sign)};
            QVMatrix m;
            q.ConvertToMatrix(m);
            QVRotation back;
            back.ConvertFromMatrix(m);
            if (nearLimit) {
                // Normalize changes its object, so it runs on a copy: the checks below need back
                // exactly as the conversion left it.
                QVRotation unit = back;
                EXPECT_TRUE(SameRotation(unit.Normalize(), q, 1e-5)) << "angle " << c.angle;
            } else {
                // No normalising here, so this also proves that the conversion itself returns unit
                // length outside the band.
                EXPECT_TRUE(SameRotation(back, q, 1e-6)) << "angle " << c.angle;
            }

            QVMatrix34 m34;
            q.ConvertToMatrix(m34);
            QVRotation back34;
            back34.ConvertFromMatrix(m34);
            // Exact on purpose: the 3x4 and 4x4 overloads must do the same arithmetic in the same
            // order.
            EXPECT_EQ(back34, back);

            QVMatrix again;
            back.ConvertToMatrix(again);
            // ConvertToMatrix divides out the squared length, so the drift of back mostly cancels
            // and 2e-5 is enough even inside the band.
            for (int e = 0; e < 12; ++e) EXPECT_NEAR(again.m[e], m.m[e], nearLimit ? 2e-5 : 1e-6) << c.angle;
        }
    }
}

TEST(MathRotation, ConvertFromMatrixBranches) {
    // Diagonal blocks tell the branches apart: the direct formula yields a
    // pure w, the largest-diagonal branch a pure x, y or z.
    const float belowLimit = std::nextafter(-0.999f, -1.0f);
    struct Case {
        const char* name;
        QVMatrix m;
        QVRotation want;
    };
    // The direct formula gives w = sqrt(trace + 1) / 2, so trace -0.9985 yields about 0.0194. In
    // the other branch the largest diagonal d gives sqrt(d - (sum of the other two) + 1) / 2: for
    // (-0.6, -0.5, -0.4) that is sqrt(-0.4 + 1.1 + 1) / 2, about 0.652, in z. On a tie the earlier
    // axis wins, in the order x, y, z.
    const Case cases[] = {
        {"trace -0.9985: direct", Diagonal(-0.9985f, 0, 0), {0, 0, 0, float(std::sqrt(0.0015) / 2)}},
        {"trace at the limit: direct", Diagonal(-0.999f, 0, 0),
         {0, 0, 0, float(std::sqrt(1 + double(-0.999f)) / 2)}},
        // Diagonal (b, 0, 0): y wins the tie with z, r = sqrt(0 - (0 + b) + 1).
        {"trace below the limit: largest diagonal", Diagonal(belowLimit, 0, 0),
         {0, float(std::sqrt(1.0 - double(belowLimit)) / 2), 0, 0}},
        {"half turn about x", Diagonal(1, -1, -1), {1, 0, 0, 0}},
        {"half turn about y", Diagonal(-1, 1, -1), {0, 1, 0, 0}},
        {"half turn about z", Diagonal(-1, -1, 1), {0, 0, 1, 0}},
        {"three-way tie keeps x", Diagonal(-0.5f, -0.5f, -0.5f), {float(std::sqrt(1.5) / 2), 0, 0, 0}},
        {"y ties z, keeps y", Diagonal(-0.6f, -0.5f, -0.5f), {0, float(std::sqrt(1.6) / 2), 0, 0}},
        {"x ties z, keeps x", Diagonal(-0.5f, -0.6f, -0.5f), {float(std::sqrt(1.6) / 2), 0, 0, 0}},
        {"z largest", Diagonal(-0.6f, -0.5f, -0.4f), {0, 0, float(std::sqrt(-0.4 + 1.1 + 1) / 2), 0}},
    };
    for (const Case& c : cases) {
        QVRotation q;
        q.ConvertFromMatrix(c.m);
        // Compared without aligning signs, unlike SameRotation: the component taken from the
        // square root must come out positive, so a half turn about x is (1, 0, 0, 0) and not its
        // negative.
        EXPECT_NEAR(q.x, c.want.x, 1e-7) << c.name;
        EXPECT_NEAR(q.y, c.want.y, 1e-7) << c.name;
        EXPECT_NEAR(q.z, c.want.z, 1e-7) << c.name;
        EXPECT_NEAR(q.w, c.want.w, 1e-7) << c.name;
    }
}

TEST(MathRotation, ConvertFromMatrixDoesNotNormalise) {
    // A uniformly scaled block gives a non-unit quaternion.
    QVRotation q;
    // The trace is 6, so w = sqrt(6 + 1) / 2, about 1.32, where an unscaled identity gives sqrt(4)
    // / 2 = 1. Scale has to be removed from the matrix before the call if a unit quaternion is
    // needed.
    q.ConvertFromMatrix(Diagonal(2, 2, 2));
    EXPECT_FLOAT_EQ(q.w, std::sqrt(7.0f) / 2);
}

TEST(MathRotation, MultiplyAppliesTheRightOperandFirst) {
    struct Case {
        QVRotation a, b;
    };
    const Case cases[] = {
        {AxisAngle({1, 0, 0}, kPi / 2), AxisAngle({0, 1, 0}, kPi / 2)},
        {AxisAngle({0, 1, 0}, 0.7), AxisAngle({1, 2, 3}, -1.9)},
        {AxisAngle({3, 0, -1}, kPi), AxisAngle({0, 0, 1}, 0.1)},
        {QVRotation::Identity(), AxisAngle({1, 1, 1}, 1.0)},
    };
    // The first probe alone would miss a turn about z, which leaves it in place. The other two lie
    // off every coordinate axis or plane that matters here.
    const QVVector probes[] = {{0, 0, 1}, {1, 2, 3}, {-4, 0.5f, 2}};
    for (const Case& c : cases) {
        const QVRotation ab = QuatMultiply(c.a, c.b);
        // The operator, the static member and the free function must return identical floats, so
        // callers can swap one for another.
        EXPECT_EQ(c.a * c.b, ab);
        EXPECT_EQ(QVRotation::Multiply(c.a, c.b), ab);
        for (const QVVector& v : probes) {
            EXPECT_TRUE(VecNear(ab.RotateVector(v), c.a.RotateVector(c.b.RotateVector(v)), 4e-6));
        }
    }
    // Order matters: x quarter turn after a y quarter turn takes +z to +x;
    // the other order takes it to -y.
    const QVRotation ax = AxisAngle({1, 0, 0}, kPi / 2), by = AxisAngle({0, 1, 0}, kPi / 2);
    // The right operand takes +z to +x, which the x turn then leaves alone. In the swapped product
    // the x turn sends +z to -y first, and the y turn leaves that alone.
    EXPECT_TRUE(VecNear((ax * by).RotateVector({0, 0, 1}), {1, 0, 0}, 1e-6));
    EXPECT_TRUE(VecNear((by * ax).RotateVector({0, 0, 1}), {0, -1, 0}, 1e-6));

    // Hamilton basis: i j = k, j i = -k, i i = -1.
    const QVRotation i{1, 0, 0, 0}, j{0, 1, 0, 0};
    // Exact comparison works because the components are 0, 1 or -1, so no product rounds.
    EXPECT_EQ(i * j, QVRotation(0, 0, 1, 0));
    EXPECT_EQ(j * i, QVRotation(0, 0, -1, 0));
    EXPECT_EQ(i * i, QVRotation(0, 0, 0, -1));
}

TEST(MathRotation, NormalizeAndExactComparison) {
    struct Case {
        QVRotation q, want;
    };
    // (0, 3, 0, -4) has length 5 and becomes (0, 0.6, 0, -0.8): the sign of w is kept rather than
    // turned positive. The zero quaternion stays zero instead of dividing by zero.
    const Case cases[] = {
        {{0, 0, 0, 2}, {0, 0, 0, 1}},
        {{1, 1, 1, 1}, {0.5f, 0.5f, 0.5f, 0.5f}},
        {{0, 3, 0, -4}, {0, 0.6f, 0, -0.8f}},
        {{0, 0, 0, 0}, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        QVRotation q = c.q;
        // Normalize returns the object itself, which lets MatrixRoundTrip pass unit.Normalize()
        // straight into a comparison.
        EXPECT_EQ(&q.Normalize(), &q);
        EXPECT_TRUE(Float4NearlyEqual(q, c.want, 1e-7f)) << c.q.x << "," << c.q.y << "," << c.q.z << "," << c.q.w;
    }
    const QVRotation a{0.1f, 0.2f, 0.3f, 0.9f};
    QVRotation b = a;
    EXPECT_TRUE(a == b);
    // One float step in a single component is enough to make == fail, so the operators have no
    // tolerance.
    b.z = std::nextafter(b.z, 1.0f);
    EXPECT_TRUE(a != b);
    EXPECT_FALSE(a == b);
}

TEST(MathRotation, GetAxisDescribesTheSameRotation) {
    for (const AxisAngleCase& c : kRotations) {
        // A zero turn has no axis to describe; that case is covered at the end of the test.
        if (c.angle == 0.0) continue;
        for (const double sign : {1.0, -1.0}) {
            const QVRotation q0 = AxisAngle(c.axis, c.angle);
            const QVRotation q{float(q0.x * sign), float(q0.y * sign), float(q0.z * sign), float(q0.w * sign)};
            QVRotation out;
            q.GetAxis(out);
            const QVVector axis{out.x, out.y, out.z};
            EXPECT_NEAR(axis.Mag(), 1.0f, 1e-6);
            // The absolute value picks the shorter turn, between 0 and pi. For this angle to fit,
            // GetAxis has to reverse the axis when w is negative.
            const double angle = 2 * std::acos(std::fabs(double(q.w)));
            const Vec3d axisD{axis.x, axis.y, axis.z};
            for (const Vec3d& v : kAxes) {
                EXPECT_TRUE(VecNear(q.RotateVector({float(v.x), float(v.y), float(v.z)}),
                                    RotateAxisAngle(axisD, angle, v), 4e-6))
                    << "angle " << c.angle << " sign " << sign;
            }
        }
    }
    // Three quarter turns about +z with w < 0: a quarter turn about -z.
    QVRotation out;
    // The half angle is 135 degrees, so z is about 0.707 and w about -0.707. Reversing the axis
    // gives -z, and 2 * acos(0.707) is the matching 90 degrees.
    AxisAngle({0, 0, 1}, kPi * 1.5).GetAxis(out);
    EXPECT_TRUE(VecNear({out.x, out.y, out.z}, {0, 0, -1}, 1e-6));
    // No vector part, no axis.
    for (const QVRotation& q : {QVRotation(0, 0, 0, 1), QVRotation(0, 0, 0, -1), QVRotation(0, 0, 0, 0)}) {
        // out still holds a value from the call before the loop, so the first pass also proves
        // that GetAxis writes zeros rather than leaving its output alone.
        q.GetAxis(out);
        EXPECT_EQ(out, QVRotation(0, 0, 0, 0));
    }
}

TEST(MathRotation, SafeACosClampsOutOfRange) {
    struct Case {
        float x;
        float want;
    };
    // Outside [-1, 1] the arc cosine is NaN, so inputs are pulled to the nearer end. The last
    // entry lies one float step inside and must give about 3.45e-4: clamping must not swallow
    // values just below 1.
    const Case cases[] = {
        {1.5f, 0}, {1, 0}, {-1, kQVPi}, {-2, kQVPi}, {0, float(kPi / 2)}, {0.5f, float(kPi / 3)},
        {std::nextafter(1.0f, 0.0f), std::acos(std::nextafter(1.0f, 0.0f))},
    };
    for (const Case& c : cases) EXPECT_FLOAT_EQ(SafeACos(c.x), c.want) << c.x;
}

TEST(MathRotation, SlerpEndpointsMidpointsAndShorterArc) {
    const QVRotation a = AxisAngle({0, 1, 0}, 0.2);
    const QVRotation b = AxisAngle({0, 1, 0}, 0.2 + kPi / 2);
    const QVRotation bFlipped{-b.x, -b.y, -b.z, -b.w};
    // Both ends are compared exactly, so an animation that reaches t = 1 lands on its key without
    // a rounding step.
    EXPECT_EQ(QuatSlerp(a, b, 0), a);
    EXPECT_EQ(QuatSlerp(a, b, 1), b);
    // The negated b is the same rotation: the shorter arc ends on b itself.
    EXPECT_EQ(QuatSlerp(a, bFlipped, 1), b);
    for (const double t : {0.25, 0.5, 0.8}) {
        // Both rotations share an axis, so the angle must grow evenly: t = 0.25 gives 0.2 + pi /
        // 8.
        const QVRotation want = AxisAngle({0, 1, 0}, 0.2 + t * kPi / 2);
        EXPECT_TRUE(SameRotation(QuatSlerp(a, b, float(t)), want, 1e-6)) << t;
        EXPECT_TRUE(SameRotation(QuatSlerp(a, bFlipped, float(t)), want, 1e-6)) << t;
    }
    // A general pair against an independent double-precision slerp.
    const QVRotation c = AxisAngle({1, 2, -1}, 2.5), d = AxisAngle({-2, 0, 1}, 1.1);
    double dot = double(c.x) * d.x + double(c.y) * d.y + double(c.z) * d.z + double(c.w) * d.w;
    // The dot of this pair is about -0.003, so d is negated and the case exercises the shorter-arc
    // flip.
    const double sign = dot < 0 ? -1 : 1;
    dot *= sign;
    const double theta = std::acos(dot), t = 0.3;
    const double wc = std::sin((1 - t) * theta) / std::sin(theta);
    const double wd = sign * std::sin(t * theta) / std::sin(theta);
    const QVRotation want{float(c.x * wc + d.x * wd), float(c.y * wc + d.y * wd), float(c.z * wc + d.z * wd),
                          float(c.w * wc + d.w * wd)};
    // Compared without sign alignment: the flip has to apply to d, leaving the result on the side
    // of c.
    EXPECT_TRUE(Float4NearlyEqual(QuatSlerp(c, d, float(t)), want, 1e-6f));
}

TEST(MathRotation, SlerpOfNearlyEqualRotationsStaysFinite) {
    const QVRotation q = AxisAngle({1, 2, 3}, 0.8);
    // Equal inputs, a dot a little above 1 (non-unit), and a tiny angle: the
    // sine of the angle would be 0 or the arc cosine undefined.
    const QVRotation longer{q.x * 1.0001f, q.y * 1.0001f, q.z * 1.0001f, q.w * 1.0001f};
    const QVRotation near = AxisAngle({1, 2, 3}, 0.8 + 1e-3);
    for (const QVRotation& other : {q, longer, near}) {
        EXPECT_EQ(QuatSlerp(q, other, 0), q);
        // Exact even for longer, whose length 1.0001 must survive: slerp does not normalise its
        // result.
        EXPECT_EQ(QuatSlerp(q, other, 1), other);
        const QVRotation mid = QuatSlerp(q, other, 0.5f);
        EXPECT_TRUE(std::isfinite(mid.x) && std::isfinite(mid.y) && std::isfinite(mid.z) && std::isfinite(mid.w));
        EXPECT_TRUE(SameRotation(mid, q, 1e-3));
    }
    EXPECT_EQ(QuatSlerp(q, q, 0.5f), q);
}

TEST(MathRotation, FromEulerAppliesRollThenPitchThenYaw) {
    struct Case {
        // The argument order is pitch, yaw, roll, which differs from the order in which the turns
        // are applied.
        float pitch, yaw, roll;
    };
    const Case cases[] = {
        {0, 0, 0}, {0.3f, 0, 0}, {0, 1.2f, 0}, {0, 0, -0.7f}, {0.5f, -2.0f, 1.0f}, {-1.4f, 3.0f, 0.2f},
        {1.5f, 0.4f, -2.9f}, {0, kQVPi, 0}, {0.2f, -kQVPi * 0.99f, 0},
    };
    for (const Case& c : cases) {
        const QVRotation yaw = AxisAngle({0, 1, 0}, c.yaw), pitch = AxisAngle({1, 0, 0}, c.pitch),
                         roll = AxisAngle({0, 0, 1}, c.roll);
        // Reads from right to left because a product applies its right operand first: roll, then
        // pitch, then yaw.
        const QVRotation want = yaw * (pitch * roll);
        EXPECT_TRUE(SameRotation(quat_FromEuler(c.pitch, c.yaw, c.roll), want, 1e-6))
            << c.pitch << " " << c.yaw << " " << c.roll;
    }
    EXPECT_EQ(quat_FromEuler(0, 0, 0), QVRotation::Identity());
    // The yaw read back from the forward axis, as the network yaw byte does.
    for (const float yaw : {-3.0f, -1.0f, 0.0f, 0.5f, 2.0f, 3.1f}) {
        const QVVector f = quat_GetForward(quat_FromEuler(0, yaw, 0));
        // A yaw turns +z to (sin yaw, 0, cos yaw), so atan2(x, z) returns the yaw. The samples
        // stay between -pi and pi, the range of atan2, and so need no wrapping.
        EXPECT_NEAR(std::atan2(f.x, f.z), yaw, 1e-6) << yaw;
    }
}
