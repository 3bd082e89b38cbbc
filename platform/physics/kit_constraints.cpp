#include <algorithm>
#include <cmath>

#include "platform/physics/kit_world_state.h"

namespace {

bool Finite(const KitVec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

bool Finite(const KitJointDesc& desc) {
    if (!Finite(desc.pivotA) || !Finite(desc.pivotB)) return false;
    for (const KitVec3& axis : desc.axes) {
        if (!Finite(axis)) return false;
    }
    for (const float value : desc.values) {
        if (!std::isfinite(value)) return false;
    }
    return true;
}

// A unit vector; a vector too short to point anywhere becomes `fallback`.
// Scaled first, so that the huge axes of a damaged record do not square
// past the largest float.
btVector3 Unit(const btVector3& v, const btVector3& fallback) {
    const btVector3 magnitude = v.absolute();
    const btScalar largest = magnitude[magnitude.maxAxis()];
    if (!(largest > 0)) return fallback;
    const btVector3 scaled = v / largest;
    const btScalar length = scaled.length();
    return largest * length > btScalar(1e-6) ? scaled / length : fallback;
}

// Columns: `primary` in column `primaryColumn`, `secondary` (made
// perpendicular) in the next one, their cross product in the last.
btTransform Frame(const btVector3& origin, const btVector3& primary, const btVector3& secondary, int primaryColumn) {
    const btVector3 p = Unit(primary, btVector3(1, 0, 0));
    btVector3 s = secondary - p * p.dot(secondary);
    if (s.length2() < btScalar(1e-12)) {
        btVector3 unused;
        btPlaneSpace1(p, s, unused);
    }
    s = Unit(s, btVector3(0, 1, 0));
    const btVector3 t = p.cross(s);
    btVector3 columns[3];
    columns[primaryColumn] = p;
    columns[(primaryColumn + 1) % 3] = s;
    columns[(primaryColumn + 2) % 3] = t;
    const btMatrix3x3 basis(columns[0].x(), columns[1].x(), columns[2].x(), columns[0].y(), columns[1].y(),
                            columns[2].y(), columns[0].z(), columns[1].z(), columns[2].z());
    return btTransform(basis, origin);
}

// Lower and upper, in order, within the span the joint takes.
void Span(float a, float b, btScalar limit, btScalar& lower, btScalar& upper) {
    lower = std::clamp<btScalar>(std::min(a, b), -limit, limit);
    upper = std::clamp<btScalar>(std::max(a, b), -limit, limit);
}

// How far (metres) a joint's pivots, rest length and travel may reach: far
// beyond any world, near enough that the solver's sums stay finite.
constexpr btScalar kJointReach = 1e6;

btVector3 Reachable(const KitVec3& point) {
    btVector3 out = kit_ToBt(point);
    for (int i = 0; i < 3; ++i) out[i] = std::clamp(out[i], -kJointReach, kJointReach);
    return out;
}

// A body's frame point or axis in the library's (centre-of-mass) frame.
btVector3 PointInCom(const KitBodyState& body, const KitVec3& point) { return body.comFrame.inverse() * Reachable(point); }
// Only the direction counts: made unit before it is turned (a zero axis
// stays zero, for the fallbacks below).
btVector3 AxisInCom(const KitBodyState& body, const KitVec3& axis) {
    return body.comFrame.getBasis().transpose() * Unit(kit_ToBt(axis), btVector3(0, 0, 0));
}

// Holds the distance between two pivots at a rest length: one row along
// the line between them.
class KitStiffSpring final : public btTypedConstraint {
public:
    KitStiffSpring(btRigidBody& a, btRigidBody& b, const btVector3& pivotA, const btVector3& pivotB, btScalar rest)
        : btTypedConstraint(POINT2POINT_CONSTRAINT_TYPE, a, b), pivotA_(pivotA), pivotB_(pivotB), rest_(rest) {}

    void getInfo1(btConstraintInfo1* info) override {
        info->m_numConstraintRows = 1;
        info->nub = 5;
    }
    void getInfo2(btConstraintInfo2* info) override {
        const btTransform& ta = m_rbA.getCenterOfMassTransform();
        const btTransform& tb = m_rbB.getCenterOfMassTransform();
        const btVector3 ra = ta.getBasis() * pivotA_;
        const btVector3 rb = tb.getBasis() * pivotB_;
        const btVector3 d = (ta.getOrigin() + ra) - (tb.getOrigin() + rb);
        // Scaled first: far pivots from a damaged record must not square
        // past the largest float.
        const btVector3 magnitude = d.absolute();
        const btScalar largest = magnitude[magnitude.maxAxis()];
        const btScalar length = largest > 0 ? largest * (d / largest).length() : btScalar(0);
        // Pivots on top of each other: any direction holds them apart.
        const btVector3 n = length > btScalar(1e-6) ? d / length : btVector3(0, 1, 0);
        const btVector3 angularA = ra.cross(n);
        const btVector3 angularB = rb.cross(n);
        for (int k = 0; k < 3; ++k) {
            info->m_J1linearAxis[k] = n[k];
            info->m_J1angularAxis[k] = angularA[k];
            info->m_J2linearAxis[k] = -n[k];
            info->m_J2angularAxis[k] = -angularB[k];
        }
        info->m_constraintError[0] = info->fps * info->erp * (rest_ - length);
        info->m_lowerLimit[0] = -SIMD_INFINITY;
        info->m_upperLimit[0] = SIMD_INFINITY;
    }
    void setParam(int, btScalar, int) override {}
    btScalar getParam(int, int) const override { return 0; }

private:
    btVector3 pivotA_;
    btVector3 pivotB_;
    btScalar rest_;
};

std::unique_ptr<btTypedConstraint> MakeJoint(const KitJointDesc& desc, KitBodyState& a, KitBodyState& b) {
    btRigidBody& ra = *a.body;
    btRigidBody& rb = *b.body;
    const btVector3 pivotA = PointInCom(a, desc.pivotA);
    const btVector3 pivotB = PointInCom(b, desc.pivotB);
    const btVector3 axisA = AxisInCom(a, desc.axes[0]);
    const btVector3 axisB = AxisInCom(b, desc.axes[1]);
    const float* const v = desc.values;
    switch (desc.joint) {
    case KitJoint::BallAndSocket:
        return std::make_unique<btPoint2PointConstraint>(ra, rb, pivotA, pivotB);
    case KitJoint::StiffSpring:
        return std::make_unique<KitStiffSpring>(ra, rb, pivotA, pivotB, std::clamp<btScalar>(v[0], 0, kJointReach));
    case KitJoint::Hinge:
        return std::make_unique<btHingeConstraint>(ra, rb, pivotA, pivotB, Unit(axisA, btVector3(1, 0, 0)),
                                                   Unit(axisB, btVector3(1, 0, 0)));
    case KitJoint::LimitedHinge: {
        // The library's hinge turns about its frames' third axis.
        const btTransform frameA = Frame(pivotA, axisA, AxisInCom(a, desc.axes[2]), 2);
        const btTransform frameB = Frame(pivotB, axisB, AxisInCom(b, desc.axes[3]), 2);
        auto hinge = std::make_unique<btHingeConstraint>(ra, rb, frameA, frameB);
        btScalar lower = 0;
        btScalar upper = 0;
        Span(v[0], v[1], SIMD_PI, lower, upper);
        // The limits are B's right-handed turn about A's axle; the library
        // measures the hinge angle the other way round.
        hinge->setLimit(-upper, -lower);
        if (v[2] > 0.0f) hinge->enableAngularMotor(true, 0, v[2]);
        return hinge;
    }
    case KitJoint::Ragdoll: {
        const btTransform frameA = Frame(pivotA, axisA, AxisInCom(a, desc.axes[2]), 0);
        const btTransform frameB = Frame(pivotB, axisB, AxisInCom(b, desc.axes[3]), 0);
        auto joint = std::make_unique<btGeneric6DofSpring2Constraint>(ra, rb, frameA, frameB, RO_XYZ);
        joint->setLinearLowerLimit(btVector3(0, 0, 0));
        joint->setLinearUpperLimit(btVector3(0, 0, 0));
        btScalar lower[3];
        btScalar upper[3];
        // The middle axis of the library's angle order stays inside a
        // quarter turn, or its angles lose their meaning.
        const btScalar spans[3] = {SIMD_PI, SIMD_HALF_PI - btScalar(0.01), SIMD_PI};
        for (int i = 0; i < 3; ++i) Span(v[2 * i], v[2 * i + 1], spans[i], lower[i], upper[i]);
        // The limits are B's right-handed turns against A; the library
        // measures its angles the other way round.
        joint->setAngularLowerLimit(btVector3(-upper[0], -upper[1], -upper[2]));
        joint->setAngularUpperLimit(btVector3(-lower[0], -lower[1], -lower[2]));
        for (int i = 3; i < 6; ++i) {
            joint->enableMotor(i, true);
            joint->setTargetVelocity(i, 0);
            joint->setMaxMotorForce(i, std::max(v[6], 0.0f));
        }
        return joint;
    }
    case KitJoint::Wheel: {
        // Axle along the frames' first axis, suspension along the third.
        // B's suspension is A's as the bodies lie now; the library's body
        // transforms are already the centre-of-mass frames.
        const btVector3 suspensionA = AxisInCom(a, desc.axes[2]);
        const btVector3 suspensionB = rb.getCenterOfMassTransform().getBasis().transpose() *
                                      (ra.getCenterOfMassTransform().getBasis() * suspensionA);
        const btTransform frameA = Frame(pivotA, suspensionA, axisA, 2);
        const btTransform frameB = Frame(pivotB, suspensionB, axisB, 2);
        auto joint = std::make_unique<btGeneric6DofSpring2Constraint>(ra, rb, frameA, frameB, RO_XYZ);
        btScalar lower = 0;
        btScalar upper = 0;
        Span(v[0], v[1], kJointReach, lower, upper);
        joint->setLinearLowerLimit(btVector3(0, 0, lower));
        joint->setLinearUpperLimit(btVector3(0, 0, upper));
        // Free about the axle (lower above upper), fixed otherwise.
        joint->setAngularLowerLimit(btVector3(1, 0, 0));
        joint->setAngularUpperLimit(btVector3(-1, 0, 0));
        joint->enableSpring(2, true);
        joint->setStiffness(2, std::clamp(v[2], 0.0f, 1.0f) * 4 * SIMD_PI * SIMD_PI);
        joint->setDamping(2, std::clamp(v[3], 0.0f, 1.0f));
        joint->setEquilibriumPoint(2, 0);
        return joint;
    }
    case KitJoint::Prismatic: {
        // The library's slider moves along its frames' first axis.
        const btTransform frameA = Frame(pivotA, axisA, AxisInCom(a, desc.axes[2]), 0);
        const btTransform frameB = Frame(pivotB, axisB, AxisInCom(b, desc.axes[3]), 0);
        auto slider = std::make_unique<btSliderConstraint>(ra, rb, frameA, frameB, true);
        btScalar lower = 0;
        btScalar upper = 0;
        Span(v[0], v[1], kJointReach, lower, upper);
        slider->setLowerLinLimit(lower);
        slider->setUpperLinLimit(upper);
        slider->setLowerAngLimit(0);
        slider->setUpperAngLimit(0);
        if (v[2] > 0.0f) {
            slider->setPoweredLinMotor(true);
            slider->setTargetLinMotorVelocity(0);
            slider->setMaxLinMotorForce(v[2]);
        }
        return slider;
    }
    }
    return nullptr;
}

}  // namespace

KitConstraint::KitConstraint(std::unique_ptr<KitConstraintState> state) : state_(std::move(state)) {}

KitConstraint::~KitConstraint() = default;

std::shared_ptr<KitConstraint> KitConstraint::Create(const KitJointDesc& desc, KitBody* bodyA, KitBody* bodyB) {
    if (!bodyA || !bodyB || bodyA == bodyB || !Finite(desc)) return nullptr;
    auto state = std::make_unique<KitConstraintState>();
    state->bodyA = bodyA->shared_from_this();
    state->bodyB = bodyB->shared_from_this();
    state->joint = MakeJoint(desc, *bodyA->state_, *bodyB->state_);
    if (!state->joint) return nullptr;
    state->kind = desc.joint;
    if (desc.joint == KitJoint::Wheel) {
        state->unsteeredFrameA = static_cast<btGeneric6DofSpring2Constraint&>(*state->joint).getFrameOffsetA();
    }
    auto constraint = std::make_shared<KitConstraint>(std::move(state));
    constraint->state_->joint->setUserConstraintPtr(constraint->state_.get());
    return constraint;
}

KitWorld* KitConstraint::GetWorld() const { return state_->world; }

void KitConstraint::WakeBodies() {
    state_->bodyA->Activate();
    state_->bodyB->Activate();
}

bool KitConstraint::SetSteeringAngle(float radians) {
    KitConstraintState& c = *state_;
    if (c.kind != KitJoint::Wheel || !std::isfinite(radians)) return false;
    auto& joint = static_cast<btGeneric6DofSpring2Constraint&>(*c.joint);
    // The axle turns about the suspension axis, the frame's third.
    btTransform steered = c.unsteeredFrameA;
    steered.setBasis(c.unsteeredFrameA.getBasis() * btMatrix3x3(btQuaternion(btVector3(0, 0, 1), radians)));
    joint.setFrames(steered, joint.getFrameOffsetB());
    WakeBodies();
    return true;
}

bool KitConstraint::IsEnabled() const { return state_->joint->isEnabled(); }
void KitConstraint::SetEnabled(bool enabled) { state_->joint->setEnabled(enabled); }
float KitConstraint::GetLastRowImpulseSquares() const { return state_->rowImpulseSquares; }
