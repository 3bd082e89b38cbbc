/*
 * Checks the rigid transforms (rotation and position) and the scaled ones by applying them to
 * points and comparing with the same steps done one at a time. Products are tested against nested
 * Apply calls, and inverses by going there and back in both orders. Where an operation has several
 * forms, such as an operator, a setter or an in-place version, their results must be
 * bit-identical. The setters are also called with their own object as an input, so they may not
 * overwrite a field they still have to read.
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

constexpr double kPi = 3.14159265358979323846;

// Ranges from the identity to an oblique turn far from the origin. The position 1000 sets the
// tolerances below: neighbouring floats there are about 6e-5 apart, so 1e-3 leaves room for a few
// roundings.
const QVRigidTransform kRigids[] = {
    {{0, 0, 0}, {}},
    {{10, -20, 5}, AxisAngle({0, 1, 0}, kPi / 2)},
    {{1, 2, 3}, AxisAngle({1, 1, 0}, 2.2)},
    {{-300, 40, 1000}, AxisAngle({2, -1, 3}, -0.9)},
    {{0, 5, 0}, AxisAngle({0, 0, 1}, kPi)},
};

const QVVector kPoints[] = {{0, 0, 0}, {1, 0, 0}, {3, -2, 0.5f}, {-50, 120, 7}};

::testing::AssertionResult SameRigid(const QVRigidTransform& got, const QVRigidTransform& want, double tol) {
    // Only the position uses tol. Quaternion components stay within 1 however far away the
    // transform is, so the rotation keeps a fixed 1e-6.
    if (auto r = VecNear(got.pos, want.pos, tol); !r) return r << " (position)";
    return SameRotation(got.rot, want.rot, 1e-6);
}

}  // namespace

TEST(MathRigidTransform, InitAndApply) {
    QVRigidTransform t;
    EXPECT_EQ(t.pos, (QVVector{0, 0, 0}));
    EXPECT_EQ(t.rot, QVRotation::Identity());
    t.Init({1, 2, 3}, AxisAngle({0, 0, 1}, kPi / 2));
    EXPECT_EQ(t.pos, (QVVector{1, 2, 3}));
    EXPECT_EQ(t.rot, AxisAngle({0, 0, 1}, kPi / 2));
    // Rotate first, then move.
    EXPECT_TRUE(VecNear(t.Apply({1, 0, 0}), {1, 3, 3}, 1e-6));
}

TEST(MathRigidTransform, MultiplyAppliesTheRightOperandFirst) {
    for (const QVRigidTransform& a : kRigids) {
        for (const QVRigidTransform& b : kRigids) {
            const QVRigidTransform ab = QVRigidTransform::Multiply(a, b);
            EXPECT_EQ((a * b).pos, ab.pos);
            EXPECT_EQ((a * b).rot, ab.rot);
            // Apply on the product must equal applying b and then a, which means the product's
            // position is b's position moved through a.
            for (const QVVector& p : kPoints) EXPECT_TRUE(VecNear(ab.Apply(p), a.Apply(b.Apply(p)), 1e-3));
        }
    }
}

TEST(MathRigidTransform, RelativeIsBInAsFrame) {
    for (const QVRigidTransform& a : kRigids) {
        for (const QVRigidTransform& b : kRigids) {
            QVRigidTransform rel;
            rel.SetRelative(a, b);
            // a rel = b.
            EXPECT_TRUE(SameRigid(a * rel, b, 1e-3));
            // GetRelative is the same computation.
            const QVRigidTransform got = a.GetRelative(b);
            EXPECT_EQ(got.pos, rel.pos);
            EXPECT_EQ(got.rot, rel.rot);
            // The output may be an input.
            QVRigidTransform intoA = a, intoB = b;
            // The result overwrites an input here. Storing the new rotation before the position is
            // worked out from the old one would break these exact comparisons.
            intoA.SetRelative(intoA, b);
            intoB.SetRelative(a, intoB);
            EXPECT_EQ(intoA.pos, rel.pos);
            EXPECT_EQ(intoA.rot, rel.rot);
            EXPECT_EQ(intoB.pos, rel.pos);
            EXPECT_EQ(intoB.rot, rel.rot);
        }
    }
    // A point of b's frame seen from a turned by a quarter turn about y.
    const QVRigidTransform a{{10, 0, 0}, AxisAngle({0, 1, 0}, kPi / 2)};
    const QVRigidTransform b{{10, 0, 5}, {}};
    // b lies 5 along +z from a. Undoing a's quarter turn takes that offset to (-5, 0, 0), so the
    // result is in a's axes and not in world axes.
    EXPECT_TRUE(VecNear(a.GetRelative(b).pos, RotateAxisAngle({0, 1, 0}, -kPi / 2, {0, 0, 5}), 1e-5));
}

TEST(MathRigidTransform, InverseUndoesTheTransform) {
    for (const QVRigidTransform& t : kRigids) {
        const QVRigidTransform inv = t.GetInverse();
        for (const QVVector& p : kPoints) EXPECT_TRUE(VecNear(inv.Apply(t.Apply(p)), p, 1e-3));
        // Both orders are checked because transforms do not commute: negating the position without
        // rotating it back would fail here.
        EXPECT_TRUE(SameRigid(t * inv, QVRigidTransform{}, 1e-3));
        EXPECT_TRUE(SameRigid(inv * t, QVRigidTransform{}, 1e-3));
        QVRigidTransform inPlace = t;
        inPlace.Invert();
        EXPECT_EQ(inPlace.pos, inv.pos);
        EXPECT_EQ(inPlace.rot, inv.rot);
    }
}

TEST(MathTransform, FromRigidHasScaleOne) {
    const QVRigidTransform r{{1, 2, 3}, AxisAngle({1, 0, 0}, 0.5)};
    const QVTransform t(r);
    EXPECT_EQ(t.pos, r.pos);
    EXPECT_EQ(t.rot, r.rot);
    EXPECT_EQ(t.scale, 1.0f);
    EXPECT_EQ(QVTransform{}.scale, 1.0f);
    // Scale applies after rotating, before moving.
    const QVTransform s{{1, 2, 3}, AxisAngle({0, 0, 1}, kPi / 2), 2};
    // (1, 0, 0) turns to (0, 1, 0), doubles to (0, 2, 0) and moves to (1, 4, 3). Scaling after the
    // move would give (2, 6, 6).
    EXPECT_TRUE(VecNear(s.Apply({1, 0, 0}), {1, 4, 3}, 1e-6));
}

TEST(MathTransform, ProductComposesAndMultipliesScales) {
    struct Case {
        QVTransform a, b;
        float scale;
    };
    const Case cases[] = {
        {{{1, 2, 3}, AxisAngle({0, 1, 0}, 0.4), 2}, {{-4, 0, 1}, AxisAngle({1, 0, 0}, 1.3), 3}, 6},
        {{{0, 0, 0}, AxisAngle({1, 2, 3}, 2.0), 0.5f}, {{10, 10, 10}, AxisAngle({0, 0, 1}, -0.6), 4}, 2},
        {{{5, -5, 5}, {}, 1}, {{0, 1, 0}, AxisAngle({1, -1, 1}, 3.0), 0.25f}, 0.25f},
    };
    for (const Case& c : cases) {
        QVTransform ab;
        ab.SetProduct(c.a, c.b);
        // The scales multiply, as in 2 * 3 = 6. Exact comparison works because these products have
        // no rounding in float.
        EXPECT_EQ(ab.scale, c.scale);
        for (const QVVector& p : kPoints) EXPECT_TRUE(VecNear(ab.Apply(p), c.a.Apply(c.b.Apply(p)), 1e-3));
        const QVTransform op = c.a * c.b;
        EXPECT_EQ(op.pos, ab.pos);
        EXPECT_EQ(op.rot, ab.rot);
        EXPECT_EQ(op.scale, ab.scale);
        QVTransform intoA = c.a, intoB = c.b;
        // With the output aliasing a, the new position still needs a's old rotation, scale and
        // position, so none of them may be replaced too early.
        intoA.SetProduct(intoA, c.b);
        intoB.SetProduct(c.a, intoB);
        EXPECT_EQ(intoA.pos, ab.pos);
        EXPECT_EQ(intoB.pos, ab.pos);
        EXPECT_EQ(intoA.rot, ab.rot);
        EXPECT_EQ(intoB.scale, ab.scale);
    }
}

TEST(MathTransform, ComposeRigidIsTheProductWithAnUnscaledTransform) {
    const QVTransform a{{1, 2, 3}, AxisAngle({0, 1, 1}, 0.8), 2.5f};
    for (const QVRigidTransform& b : kRigids) {
        QVTransform composed;
        composed.ComposeRigid(a, b);
        QVTransform product;
        product.SetProduct(a, QVTransform(b));
        // Exact, so the shortcut for a rigid right operand must round just as the full product
        // with scale 1 does.
        EXPECT_EQ(composed.pos, product.pos);
        EXPECT_EQ(composed.rot, product.rot);
        EXPECT_EQ(composed.scale, a.scale);
        QVTransform into = a;
        into.ComposeRigid(into, b);
        EXPECT_EQ(into.pos, composed.pos);
        EXPECT_EQ(into.rot, composed.rot);
    }
}

TEST(MathTransform, InverseUndoesScaledTransforms) {
    for (const float scale : {1.0f, 2.0f, 0.5f, 10.0f, 0.1f}) {
        for (const QVRigidTransform& r : kRigids) {
            const QVTransform t{r.pos, r.rot, scale};
            const QVTransform inv = t.GetInverse();
            EXPECT_FLOAT_EQ(inv.scale, 1.0f / scale);
            for (const QVVector& p : kPoints) {
                // The tolerance is twice the rigid one because the inverse of scale 0.1 multiplies
                // rounding errors by 10: a step of 6e-5 near position 1000 grows to about 6e-4.
                EXPECT_TRUE(VecNear(inv.Apply(t.Apply(p)), p, 2e-3)) << "scale " << scale;
                EXPECT_TRUE(VecNear(t.Apply(inv.Apply(p)), p, 2e-3)) << "scale " << scale;
            }
            const QVTransform round = t * inv;
            EXPECT_TRUE(VecNear(round.pos, {0, 0, 0}, 1e-3)) << "scale " << scale;
            EXPECT_TRUE(SameRotation(round.rot, {}, 1e-6));
            EXPECT_FLOAT_EQ(round.scale, 1.0f);
            QVTransform inPlace = t;
            inPlace.Invert();
            EXPECT_EQ(inPlace.pos, inv.pos);
            EXPECT_EQ(inPlace.rot, inv.rot);
            EXPECT_EQ(inPlace.scale, inv.scale);
        }
    }
}

TEST(MathTransform, InverseOfUnitScaleIsTheRigidInverse) {
    for (const QVRigidTransform& r : kRigids) {
        const QVTransform inv = QVTransform(r).GetInverse();
        const QVRigidTransform rigidInv = r.GetInverse();
        EXPECT_EQ(inv.pos, rigidInv.pos);
        EXPECT_EQ(inv.rot, rigidInv.rot);
        // The conjugate inverts a rotation only for a unit quaternion, which the entries of
        // kRigids are up to rounding.
        EXPECT_EQ(inv.rot, r.rot.Conjugate());
        EXPECT_EQ(inv.scale, 1.0f);
    }
}

TEST(MathTransform, InverseOfZeroScaleStaysFinite) {
    // Everything collapses onto the position: no inverse exists. The stand-in
    // maps every point to the origin instead of spreading infinities.
    const QVTransform t{{3, 4, 5}, AxisAngle({0, 1, 0}, 0.3), 0};
    const QVTransform inv = t.GetInverse();
    // 1 / 0 would be infinite, and infinity times a zero coordinate is NaN. With scale 0 and
    // position 0, Apply returns the origin for any finite point.
    EXPECT_EQ(inv.scale, 0.0f);
    EXPECT_EQ(inv.pos, (QVVector{0, 0, 0}));
    EXPECT_EQ(inv.rot, t.rot.Conjugate());
    EXPECT_EQ(inv.Apply({100, -7, 2}), (QVVector{0, 0, 0}));
}
