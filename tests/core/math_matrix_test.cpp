/*
 * Checks the 3 x 4 and 4 x 4 matrix functions against a double-precision product and against each
 * other. Helpers build rigid and general matrices, and a shared list of points is sent through
 * them. Comparisons with the reference allow a tolerance, while overloads and in-place calls must
 * match exactly. Vectors are columns, so a product applies its right operand first.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "math_test_support.h"
#include "qv_math.h"

using math_test::AxisAngle;
using math_test::Vec3d;
using math_test::VecNear;

namespace {

// A rigid 3 x 4 matrix: rotation by angle about axis, then translation t.
QVMatrix34 Rigid(Vec3d axis, double angle, const QVVector& t) {
    QVMatrix34 m;
    AxisAngle(axis, angle).ConvertToMatrix(m);
    m.At(0, 3) = t.x;
    m.At(1, 3) = t.y;
    m.At(2, 3) = t.z;
    return m;
}

// Reference product of the rows in double precision.
Vec3d ApplyD(const QVMatrix34& m, const QVVector& p, bool withTranslation) {
    double r[3];
    for (int row = 0; row < 3; ++row) {
        r[row] = double(m.At(row, 0)) * p.x + double(m.At(row, 1)) * p.y + double(m.At(row, 2)) * p.z +
                 (withTranslation ? m.At(row, 3) : 0.0);
    }
    return {r[0], r[1], r[2]};
}

// Not a rotation: the rows differ in length and are not at right angles, so code that assumes a
// rigid matrix would show.
QVMatrix34 General() {
    QVMatrix34 m;
    Matrix34Init(m, 1, 2, 3, 10, -4, 5, 0.5f, 20, 0, -1, 2, 30);
    return m;
}

// The origin isolates the translation, the unit axes isolate one column each, and the last two
// points mix all three.
const QVVector kPoints[] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {3, -2, 0.5f}, {-100, 250, 12}};

}  // namespace

TEST(MathMatrix, RowMajorColumnVectorLayout) {
    const QVMatrix34 m = General();
    // Row order storage, translation in elements 3, 7 and 11.
    const float want[12] = {1, 2, 3, 10, -4, 5, 0.5f, 20, 0, -1, 2, 30};
    for (int e = 0; e < 12; ++e) EXPECT_EQ(m.m[e], want[e]) << e;
    EXPECT_EQ(m.Apply({0, 0, 0}), (QVVector{10, 20, 30}));
    // Column j is the image of axis j.
    EXPECT_EQ(m.Apply3x3({1, 0, 0}), (QVVector{1, -4, 0}));
    EXPECT_EQ(m.Apply3x3({0, 0, 1}), (QVVector{3, 0.5f, 2}));

    QVMatrix m4;
    Matrix34Init(m4, 1, 2, 3, 10, -4, 5, 0.5f, 20, 0, -1, 2, 30);
    for (const QVVector& p : kPoints) {
        EXPECT_TRUE(VecNear(m.Apply(p), ApplyD(m, p, true), 1e-4));
        EXPECT_TRUE(VecNear(m.Apply3x3(p), ApplyD(m, p, false), 1e-4));
        EXPECT_EQ(MatrixRotateVector(m, p), m.Apply3x3(p));
        EXPECT_EQ(m4.Apply(p), m.Apply(p));
        EXPECT_EQ(MatrixRotateVector(m4, p), m.Apply3x3(p));
        QVVector out;
        m4.Apply(out, p);
        EXPECT_EQ(out, m.Apply(p));
    }
}

TEST(MathMatrix, MultiplyAppliesTheRightOperandFirst) {
    struct Case {
        QVMatrix34 a, b;
    };
    const Case cases[] = {
        {Rigid({1, 0, 0}, 1.5707963, {1, 2, 3}), Rigid({0, 1, 0}, 1.5707963, {-5, 0, 2})},
        {General(), Rigid({1, 2, 3}, 0.7, {0, 10, 0})},
        {Rigid({0, 0, 1}, -2.0, {4, 4, 4}), General()},
    };
    for (const Case& c : cases) {
        QVMatrix34 ab;
        Matrix34Multiply(c.a, c.b, ab);
        for (const QVVector& p : kPoints) {
            const Vec3d want = ApplyD(c.a, c.b.Apply(p), true);
            // Points reach 250 and float rounding grows with the values, so the tolerance grows
            // with the result.
            EXPECT_TRUE(VecNear(ab.Apply(p), want, 2e-4 * (1 + std::fabs(want.x) + std::fabs(want.y))));
        }
        // The output may be either input.
        QVMatrix34 intoA = c.a, intoB = c.b;
        // Writing to an input must not change values still to be read, so both in-place products
        // must equal ab exactly.
        Matrix34Multiply(intoA, c.b, intoA);
        Matrix34Multiply(c.a, intoB, intoB);
        for (int e = 0; e < 12; ++e) {
            EXPECT_EQ(intoA.m[e], ab.m[e]);
            EXPECT_EQ(intoB.m[e], ab.m[e]);
        }
    }
    // Order matters for rotations about different axes.
    QVMatrix34 xy, yx;
    const QVMatrix34 x = Rigid({1, 0, 0}, 1.5707963, {}), y = Rigid({0, 1, 0}, 1.5707963, {});
    Matrix34Multiply(x, y, xy);
    Matrix34Multiply(y, x, yx);
    // xy turns about y first: z goes to x, which the turn about x leaves alone. In yx the turn
    // about x comes first and takes z to -y, which the turn about y leaves alone.
    EXPECT_TRUE(VecNear(xy.Apply({0, 0, 1}), {1, 0, 0}, 1e-6));
    EXPECT_TRUE(VecNear(yx.Apply({0, 0, 1}), {0, -1, 0}, 1e-6));
}

TEST(MathMatrix, ScaleColumnsScalesBeforeRotating) {
    const QVMatrix34 base = Rigid({1, -1, 2}, 1.1, {7, 8, 9});
    const QVVector scale{2, -0.5f, 3};
    QVMatrix34 m = base;
    Matrix34ScaleColumns(m, scale);
    EXPECT_EQ(m.At(0, 3), 7.0f);
    EXPECT_EQ(m.At(1, 3), 8.0f);
    EXPECT_EQ(m.At(2, 3), 9.0f);
    for (const QVVector& p : kPoints) {
        const QVVector scaled{p.x * scale.x, p.y * scale.y, p.z * scale.z};
        EXPECT_TRUE(VecNear(m.Apply(p), base.Apply(scaled), 1e-4));
    }
}

TEST(MathMatrix, TransformPlaneFollowsItsPoints) {
    struct Case {
        QVPlane plane;
        QVMatrix34 m;
    };
    const Case cases[] = {
        {{{0, 0, 1}, 5}, Rigid({1, 0, 0}, 1.5707963, {0, 0, 0})},
        {{{0, 1, 0}, -2}, Rigid({0, 0, 1}, 0.4, {3, -7, 11})},
        {{{0.6f, 0, 0.8f}, 10}, Rigid({1, 2, 3}, -2.2, {-50, 20, 5})},
    };
    for (const Case& c : cases) {
        // A plane holds the points p with normal . p = dist. In the first case z = 5 turns 90
        // degrees about x: the normal (0, 0, 1) becomes (0, -1, 0) and dist stays 5, as there is
        // no translation.
        const QVPlane moved = MatrixTransformPlane(c.m, c.plane);
        EXPECT_NEAR(moved.normal.Mag(), 1.0f, 1e-6);
        // Points on the plane stay on the moved plane.
        QVVector tangent = c.plane.normal.Cross({1, 0, 0});
        // The cross product with x shrinks to zero as the normal nears the x axis, so y is used
        // then. The normals above give squared lengths of 1, 1 and 0.64 and keep x.
        if (tangent.MagSqr() < 0.1f) tangent = c.plane.normal.Cross({0, 1, 0});
        const QVVector bitangent = c.plane.normal.Cross(tangent);
        const QVVector origin = c.plane.normal * c.plane.dist;
        for (const float s : {0.0f, 1.0f, -3.0f}) {
            for (const float t : {0.0f, 2.0f, -0.5f}) {
                const QVVector onPlane = origin + tangent * s + bitangent * t;
                ASSERT_NEAR(c.plane.normal.Dot(onPlane), c.plane.dist, 1e-5);
                EXPECT_NEAR(moved.normal.Dot(c.m.Apply(onPlane)), moved.dist, 1e-4);
            }
        }
    }
}

TEST(MathMatrix, ThreeByFourOperationsLeaveTheFourthRowAlone) {
    QVMatrix m;
    // Sevens differ from the usual 0 0 0 1, so writing that row would show.
    for (float& e : m.m) e = 7.0f;
    const auto fourthRowIntact = [&m] {
        for (int col = 0; col < 4; ++col) {
            if (m.At(3, col) != 7.0f) return false;
        }
        return true;
    };
    AxisAngle({0, 1, 0}, 0.5).ConvertToMatrix(m);
    EXPECT_TRUE(fourthRowIntact());
    Matrix34Init(m, 1, 0, 0, 1, 0, 1, 0, 2, 0, 0, 1, 3);
    EXPECT_TRUE(fourthRowIntact());
    Matrix34ScaleColumns(m, {2, 2, 2});
    EXPECT_TRUE(fourthRowIntact());
    // All three arguments are m. Were the row of sevens read as part of a full 4 x 4 product,
    // element (0, 0) would be 2 * 2 + 1 * 7 = 11 instead of 4.
    Matrix34Multiply(m, m, m);
    EXPECT_TRUE(fourthRowIntact());
    // (x2, +t) twice: x4, translation t + 2t.
    EXPECT_EQ(m.Apply({1, 1, 1}), (QVVector{4 + 3, 4 + 6, 4 + 9}));
}
