/*
 * Checks the vector, box and plane helpers with small hand-worked tables, along with two unrelated
 * helpers at the end. Inputs are mostly small integers or binary fractions, so exact comparison
 * can be used and a tolerance appears only where rounding is expected. Limits are probed from both
 * sides by moving a value one float step with Next. Functions that work in place are also checked
 * for returning a reference to their own object.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/math/math_helpers.h"
#include "math_test_support.h"
#include "qv_math.h"

using math_test::VecNear;

namespace {

// Steps to the neighbouring float; toward gives only the direction. Next(5, 0) is the largest
// float below 5, not a value near 0.
float Next(float v, float toward) { return std::nextafter(v, toward); }

}  // namespace

// The operand order is the reverse of the textbook one, so a.Cross(b) is b x a. Swapping the
// arguments flips the sign of the result.
TEST(MathVector, CrossIsBTimesA) {
    struct Case {
        QVVector a, b, want;
    };
    const Case cases[] = {
        {{1, 0, 0}, {0, 1, 0}, {0, 0, -1}},
        {{0, 1, 0}, {0, 0, 1}, {-1, 0, 0}},
        {{0, 0, 1}, {1, 0, 0}, {0, -1, 0}},
        {{0, 1, 0}, {1, 0, 0}, {0, 0, 1}},
        // Textbook a x b is (-3, 6, -3).
        {{1, 2, 3}, {4, 5, 6}, {3, -6, 3}},
        {{2, 2, 2}, {-1, -1, -1}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.a.Cross(c.b), c.want) << c.a.x << "," << c.a.y << "," << c.a.z;
        // Starts at 9 so that a component the output overload fails to write cannot pass as a
        // correct zero.
        QVVector out{9, 9, 9};
        c.a.Cross(out, c.b);
        EXPECT_EQ(out, c.want);
        // Perpendicular to both inputs.
        EXPECT_EQ(c.want.Dot(c.a), 0.0f);
        EXPECT_EQ(c.want.Dot(c.b), 0.0f);
    }
}

TEST(MathVector, DivideMultipliesByTheReciprocal) {
    // For these values x / 3 and x * (1 / 3) round differently.
    for (const float x : {5.0f, 7.0f, 10.0f}) {
        QVVector v{x, -x, 2 * x};
        v /= 3.0f;
        const float third = 1.0f / 3.0f;
        EXPECT_EQ(v, (QVVector{x * third, -x * third, 2 * x * third}));
        // Guards the choice of inputs: if both ways of dividing rounded alike, the check above
        // could not tell which one is used.
        EXPECT_NE(v.x, x / 3.0f);
    }
}

TEST(MathVector, NormalizeGivesUnitLengthAndKeepsZero) {
    struct Case {
        QVVector v;
        QVVector want;
    };
    // 1e-10 squared is 1e-20, which a float can hold, so the direction survives. 1e-30 squared is
    // 1e-60, far below the smallest float; it becomes 0 and the vector is treated as having no
    // length.
    const Case cases[] = {
        {{3, 4, 0}, {0.6f, 0.8f, 0}},
        {{0, 0, -5}, {0, 0, -1}},
        {{1e-10f, 0, 0}, {1, 0, 0}},
        {{-2, 2, -1}, {-2.0f / 3, 2.0f / 3, -1.0f / 3}},
        // No direction to keep: zero rather than NaNs.
        {{0, 0, 0}, {0, 0, 0}},
        {{-0.0f, 0, 0}, {0, 0, 0}},
        {{1e-30f, 0, 0}, {0, 0, 0}},  // squared length underflows
    };
    for (const Case& c : cases) {
        QVVector v = c.v;
        EXPECT_EQ(&v.Normalize(), &v);
        EXPECT_TRUE(VecNear(v, c.want, 1e-6)) << c.v.x << "," << c.v.y << "," << c.v.z;
    }
}

TEST(MathVector, LengthsDistancesAndScaling) {
    const QVVector a{1, 2, 2};
    EXPECT_EQ(a.MagSqr(), 9.0f);
    EXPECT_EQ(a.Mag(), 3.0f);
    EXPECT_EQ(VectorDistSqr({1, 1, 1}, {4, 5, 1}), 25.0f);
    EXPECT_EQ(VectorDist({1, 1, 1}, {4, 5, 1}), 5.0f);

    QVVector v{1, -2, 3};
    QVVector& same = v.ScaleInPlace(-2);
    EXPECT_EQ(&same, &v);
    EXPECT_EQ(v, (QVVector{-2, 4, -6}));

    QVVector d{5, 5, 5};
    EXPECT_EQ(&VectorSubtractInPlace(d, {1, 2, 3}), &d);
    EXPECT_EQ(d, (QVVector{4, 3, 2}));
}

TEST(MathVector, LerpEndpointsAndMidpoint) {
    const QVVector a{0.1f, -3, 1e6f};
    const QVVector b{0.7f, 5, -1e6f};
    EXPECT_EQ(VectorLerp(a, b, 0), a);
    // Unlike t = 0, this end is only near: adding b - a back onto a can round, so callers must not
    // expect b bit for bit.
    EXPECT_TRUE(VecNear(VectorLerp(a, b, 1), b, 1e-6));
    EXPECT_TRUE(VecNear(VectorLerp(a, b, 0.5f), {0.4, 1, 0}, 1e-6));
    // Extrapolates outside [0, 1].
    EXPECT_TRUE(VecNear(VectorLerp({0, 0, 0}, {1, 2, 3}, -1), {-1, -2, -3}, 0));
}

TEST(MathVector, BoxGrowsPointByPoint) {
    const QVVector points[] = {{1, 5, -2}, {-3, 0, 4}, {2, -1, 1}};
    // Seeded with a real point. Starting from zeros would pull the origin into the box even when
    // no point lies there.
    QVBox box{points[0], points[0]};
    for (const QVVector& p : points) {
        VectorMinInto(box.min, p);
        VectorMaxInto(box.max, p);
    }
    EXPECT_EQ(box.min, (QVVector{-3, -1, -2}));
    EXPECT_EQ(box.max, (QVVector{2, 5, 4}));
    for (const QVVector& p : points) EXPECT_TRUE(BoxContainsPoint(box, p));
}

TEST(MathVector, BoxContainsPointIncludesItsBounds) {
    const QVBox box{{-1, 0, 2}, {1, 4, 3}};
    struct Case {
        float x, y, z;
        bool inside;
    };
    const Case cases[] = {
        {0, 2, 2.5f, true},
        {-1, 2, 2.5f, true},  // on the min x face
        {1, 4, 3, true},      // max corner
        {-1, 0, 2, true},     // min corner
        {Next(-1, -2), 2, 2.5f, false},
        {0, Next(4, 5), 2.5f, false},
        {0, 2, Next(2, 0), false},
        {0, 2, std::numeric_limits<float>::quiet_NaN(), false},
    };
    for (const Case& c : cases) {
        // Points on a face or corner count as inside and one float step beyond counts as outside.
        // A NaN coordinate is outside because comparisons with it are false, so the test must ask
        // for being within the bounds, not for being beyond them.
        EXPECT_EQ(BoxContainsPoint(box, c.x, c.y, c.z), c.inside) << c.x << "," << c.y << "," << c.z;
        EXPECT_EQ(BoxContainsPoint(box, QVVector{c.x, c.y, c.z}), c.inside);
    }
}

TEST(MathVector, PointsWithinDistanceIncludesTheBoundary) {
    struct Case {
        QVVector a, b;
        float r;
        bool within;
    };
    // The 3-4-5 triangle gives a distance of exactly 5. One step below 5 still squares to about
    // 24.999995, which float can tell from 25, so the case holds for squared distances too.
    const Case cases[] = {
        {{0, 0, 0}, {3, 4, 0}, 5, true},  // exactly r apart
        {{0, 0, 0}, {3, 4, 0}, Next(5, 0), false},
        {{1, 1, 1}, {1, 1, 1}, 0, true},
        {{0, 0, 0}, {0, 0, 2}, 3, true},
        {{0, 0, 0}, {0, 0, 2}, 1, false},
    };
    for (const Case& c : cases) EXPECT_EQ(PointsWithinDistance(c.a, c.b, c.r), c.within) << c.r;
}

TEST(MathVector, Float4NearlyEqualToleranceIsInclusive) {
    const QVPlane p{{0, 1, 0}, 10};
    struct Case {
        QVPlane q;
        float tol;
        bool equal;
    };
    // The offsets 0.25 and 0.5 are exact in binary, so the difference equals the tolerance with no
    // rounding and shows that the limit is included. NaN is not near anything, even with tolerance
    // 100.
    const Case cases[] = {
        {{{0, 1, 0}, 10}, 0, true},
        {{{0.25f, 1, 0}, 10}, 0.25f, true},
        {{{0, 1, 0}, 10.5f}, 0.25f, false},
        {{{0, 1, -0.5f}, 10}, 0.5f, true},
        {{{0, std::numeric_limits<float>::quiet_NaN(), 0}, 10}, 100, false},
    };
    for (const Case& c : cases) EXPECT_EQ(Float4NearlyEqual(p, c.q, c.tol), c.equal) << c.tol;

    QVPlane copy;
    CopyPlane(copy, p);
    EXPECT_EQ(copy.normal, p.normal);
    EXPECT_EQ(copy.dist, p.dist);
}

TEST(MathVector, WaveFormatsAndReturnSelf) {
    EXPECT_TRUE(IsCompressedWaveFormat(17));
    EXPECT_TRUE(IsCompressedWaveFormat(85));
    // Takes the direct neighbours of both accepted tags and the ends of the 16-bit range, so a
    // test for a range instead of two single values would fail.
    for (const std::uint16_t tag : {0, 1, 2, 16, 18, 84, 86, 0xFFFF}) {
        EXPECT_FALSE(IsCompressedWaveFormat(tag)) << tag;
    }
    int x = 7;
    EXPECT_EQ(ReturnSelf(&x), &x);
    // Compiles only if ReturnSelf can be evaluated at compile time, so it has to stay constexpr.
    static_assert(ReturnSelf(42) == 42);
}
