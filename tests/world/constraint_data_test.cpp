/*
 * Checks how constraint data is built, converted, counted and read from records. The engine-unit
 * creators divide pivots and travel limits by 100 and clamp or reorder other inputs, while the
 * kit-unit creators keep the numbers they are given. The record tests turn fields into bytes with
 * RecordOf and parse them with ReadRecord, where the conversion must happen exactly once. The
 * breakable constraint is fed impulse arrays by hand, so no world or solver takes part.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "support/physics_test_support.h"
#include "tools/physics/constraint_record_writer.h"
#include "world/physics/constraint_data.h"
#include "world/physics/constraint_records.h"

namespace {

const QVVector kPivotA{100, 0, 0};
const QVVector kPivotB{0, 200, 0};

TEST(ConstraintData, EngineCreatorsConvertOnceAndClamp) {
    // Only the pivots are scaled here, 100 becoming 1.0. The length is already in kit units, so
    // 3.0 stays 3.0, and the clamp at zero turns -5 into 0.
    const ConstraintDataRef spring = phys_CreateStiffSpringDataEngine(kPivotA, kPivotB, -5.0f);
    ASSERT_TRUE(spring);
    EXPECT_EQ(spring->values[0], 0.0f);
    EXPECT_FLOAT_EQ(spring->pivotA.x, 1.0f);
    EXPECT_FLOAT_EQ(phys_CreateStiffSpringDataEngine(kPivotA, kPivotB, 3.0f)->values[0], 3.0f);

    // The limits may come in either order, and the stored range is widened to take in zero. For 10
    // and -20 it is -20 / 100 = -0.2 up to 0.1; for 5 and 15 the lower end is 0, not 0.05.
    const struct {
        float limit1, limit2, lower, upper;
    } wheels[] = {{10, -20, -0.2f, 0.1f}, {5, 15, 0.0f, 0.15f}, {-5, -15, -0.15f, 0.0f}};
    for (const auto& w : wheels) {
        const ConstraintDataRef wheel =
            phys_CreateWheelDataEngine(kPivotA, kPivotB, {1, 0, 0}, {1, 0, 0}, {0, 1, 0}, w.limit1, w.limit2, 2.0f, -1.0f);
        ASSERT_TRUE(wheel);
        EXPECT_FLOAT_EQ(wheel->values[0], w.lower);
        EXPECT_FLOAT_EQ(wheel->values[1], w.upper);
        EXPECT_EQ(wheel->values[2], 1.0f);
        EXPECT_EQ(wheel->values[3], 0.0f);
        EXPECT_FLOAT_EQ(wheel->axes[2].y, 1.0f);
    }
}

TEST(ConstraintData, PrismaticKeepsBothPerpendicularAxes) {
    const ConstraintDataRef prismatic = phys_CreatePrismaticDataEngine(kPivotA, kPivotB, {1, 0, 0}, {1, 0, 0}, {0, 1, 0},
                                                                       {0, 0, 1}, 50, 20, -3.0f);
    ASSERT_TRUE(prismatic);
    EXPECT_FLOAT_EQ(prismatic->axes[2].y, 1.0f);
    EXPECT_FLOAT_EQ(prismatic->axes[3].z, 1.0f);
    EXPECT_FLOAT_EQ(prismatic->values[0], 0.0f);
    EXPECT_FLOAT_EQ(prismatic->values[1], 0.5f);
    EXPECT_EQ(prismatic->values[2], 0.0f);
}

TEST(ConstraintData, RagdollReordersAxesAndLimitsAndRaisesFriction) {
    const QVVector axes[4] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {-1, 0, 0}};
    // The values differ so that a misplaced slot shows. The second and third limits trade places
    // and the sixth slot, which has no input here, is 0. The axes move in pairs: inputs 2 and 3
    // fill slots 0 and 1.
    const float limits[5] = {1, 2, 3, 4, 5};
    const ConstraintDataRef ragdoll = phys_CreateRagdollDataEngine(kPivotA, kPivotB, axes, limits, 0.0f);
    ASSERT_TRUE(ragdoll);
    EXPECT_FLOAT_EQ(ragdoll->axes[0].z, 1.0f);
    EXPECT_FLOAT_EQ(ragdoll->axes[1].x, -1.0f);
    EXPECT_FLOAT_EQ(ragdoll->axes[2].x, 1.0f);
    EXPECT_FLOAT_EQ(ragdoll->axes[3].y, 1.0f);
    const float expected[kRagdollLimitSlots] = {1, 3, 2, 4, 5, 0};
    for (std::uint32_t i = 0; i < kRagdollLimitSlots; ++i) EXPECT_EQ(ragdoll->values[i], expected[i]) << i;
    EXPECT_FLOAT_EQ(ragdoll->values[kRagdollLimitSlots], kRagdollMinFriction);

    // The kit-unit creator takes all six slots as given.
    const float six[kRagdollLimitSlots] = {-1, 2, -3, 4, -5, 6};
    const ConstraintDataRef fromFile = phys_CreateRagdollData(kPivotA, kPivotB, axes, six, 0.5f);
    ASSERT_TRUE(fromFile);
    EXPECT_EQ(fromFile->values[5], 6.0f);
    EXPECT_EQ(fromFile->values[kRagdollLimitSlots], 0.5f);
    EXPECT_FLOAT_EQ(fromFile->pivotA.x, 100.0f);  // kit units: not converted
}

TEST(ConstraintData, NonFiniteValuesAreRefused) {
    const float nan = std::nanf("");
    EXPECT_FALSE(phys_CreateBallSocketData({nan, 0, 0}, kPivotB));
    EXPECT_FALSE(phys_CreateStiffSpringData(kPivotA, kPivotB, INFINITY));
    EXPECT_FALSE(phys_CreateHingeData(kPivotA, kPivotB, {0, nan, 0}, {0, 1, 0}));
    EXPECT_FALSE(phys_CreateWheelData(kPivotA, kPivotB, {}, {}, {}, 0, nan, 0, 0));
}

TEST(ConstraintData, SpringPivotsSetTheRestLength) {
    const ConstraintDataRef spring = phys_CreateStiffSpringData({}, {}, 0.0f);
    ASSERT_TRUE(spring);
    // In world space the pivots land at (0, 4, 0) and (3, 0, 0), so the length becomes sqrt(16 +
    // 9) = 5 in place of the 0 given at creation. The local pivots are stored unscaled.
    SpringConstraintSetPivots(*spring, QVRigidTransform({0, 0, 0}, {}), QVRigidTransform({3, 0, 0}, {}), {0, 4, 0},
                              {0, 0, 0});
    EXPECT_FLOAT_EQ(spring->values[0], 5.0f);
    EXPECT_FLOAT_EQ(spring->pivotA.y, 4.0f);
}

TEST(ConstraintData, ReferencesCountAndTheLastOneFrees) {
    // Detach hands over the reference without dropping it, so the count of 1 has to be given back
    // by hand. PhysRemoveReference does that and also nulls the pointer it is passed, which is why
    // a copy is used for the first release.
    CPhysicsConstraintData* raw = phys_CreateBallSocketData(kPivotA, kPivotB).Detach();
    ASSERT_TRUE(raw);
    raw->AddRef();
    EXPECT_EQ(raw->GetRefCount(), 2);
    CPhysicsConstraintData* field = raw;
    PhysRemoveReference(&field);
    EXPECT_EQ(field, nullptr);
    EXPECT_EQ(raw->GetRefCount(), 1);
    PhysRemoveReference(&raw);
    PhysRemoveReference(&raw);  // null: nothing
}

struct BreakCount {
    int calls = 0;
};

TEST(BreakableConstraint, BreaksWhenTheImpulsesTogetherExceedTheThreshold) {
    CPhysicsBreakableConstraint breakable(phys_CreateBallSocketData(kPivotA, kPivotB), 10.0f);
    BreakCount count;
    breakable.SetCallback([](CPhysicsBreakableConstraint&, void* user) { ++static_cast<BreakCount*>(user)->calls; },
                          &count);
    // Impulses combine as the root of their summed squares. 6 and 8 give exactly 10, which equals
    // the threshold and still holds; 6 and 9 give about 10.8 and break it.
    float holding[2] = {6, 8};
    breakable.OnSolverResults(holding, 2);
    EXPECT_FALSE(breakable.IsBroken());
    EXPECT_EQ(holding[0], 0.0f);
    float breaking[2] = {6, 9};
    breakable.OnSolverResults(breaking, 2);
    EXPECT_TRUE(breakable.IsBroken());
    // A constraint that is already broken does not call back again, however large the impulses.
    // Clearing the flag re-arms it, so the 11 below counts as a second break.
    float more[2] = {60, 90};
    breakable.OnSolverResults(more, 2);
    EXPECT_EQ(count.calls, 1);
    breakable.SetBroken(false);
    float again[1] = {11};
    breakable.OnSolverResults(again, 1);
    EXPECT_EQ(count.calls, 2);
}

}  // namespace


namespace {

std::vector<std::uint8_t> RecordOf(std::uint32_t kind, const std::vector<float>& values) {
    ConstraintRecordFields fields;
    fields.pivotA = {100, 200, 300};
    fields.pivotB = {-100, 0, 50};
    // Each vector carries its own position in z (1, 2, 3 and so on), so a reordering by the reader
    // can be seen. The kind indexes a table here and must be a known one.
    for (int i = 0; i < kConstraintRecordVectors[kind]; ++i) fields.vectors.push_back({0, 0, static_cast<float>(i + 1)});
    fields.values = values;
    CShapeRecordWriter writer;
    WriteConstraintFields(writer, fields);
    return writer.Bytes();
}

ConstraintDataRef ReadRecord(std::uint32_t kind, const std::vector<std::uint8_t>& bytes) {
    VectorInStream stream(bytes);
    CLEFieldReader reader(stream);
    return phys_ReadConstraintData(reader, kind);
}

TEST(ConstraintRecords, FileFieldsAreConvertedOnce) {
    const struct {
        std::uint32_t kind;
        std::vector<float> values;
        std::vector<float> expected;  // the record's values after conversion
    } cases[] = {
        {0, {}, {}},
        {1, {-5}, {0}},
        {1, {30}, {30}},  // kit units already
        {2, {}, {}},
        {3, {1, 2, 3}, {1, 2, 3}},
        {4, {1, 2, 3, 4, 5, 6, 0}, {-1, 2, -3, 4, -5, 6, kRagdollMinFriction}},
        {5, {10, -20, 0.5f, 2}, {-0.2f, 0.1f, 0.5f, 1}},
        {6, {50, 20, -1}, {0, 0.5f, 0}},
    };
    // For kind 4 the first limit of each pair changes sign, so 1 and 2 become -1 and 2. Kinds 5
    // and 6 get the scaling and clamping of the engine creators, while the values of kinds 1 and 3
    // are not scaled.
    for (const auto& c : cases) {
        const ConstraintDataRef data = ReadRecord(c.kind, RecordOf(c.kind, c.values));
        ASSERT_TRUE(data) << c.kind;
        EXPECT_EQ(static_cast<std::uint32_t>(data->kind), c.kind);
        EXPECT_FLOAT_EQ(data->pivotA.z, 3.0f) << c.kind;
        EXPECT_FLOAT_EQ(data->pivotB.x, -1.0f) << c.kind;
        for (std::size_t i = 0; i < c.expected.size(); ++i) EXPECT_FLOAT_EQ(data->values[i], c.expected[i]) << c.kind << " " << i;
    }
    // The ragdoll's axes in the kit's order: the file's third and fourth first.
    const ConstraintDataRef ragdoll = ReadRecord(4, RecordOf(4, {1, 2, 3, 4, 5, 6, 1}));
    ASSERT_TRUE(ragdoll);
    EXPECT_FLOAT_EQ(ragdoll->axes[0].z, 3.0f);
    EXPECT_FLOAT_EQ(ragdoll->axes[2].z, 1.0f);
}

TEST(ConstraintRecords, CutRecordsUnknownKindsAndBadValuesAreRefused) {
    for (std::uint32_t kind = 0; kind < kConstraintKindCount; ++kind) {
        const std::vector<std::uint8_t> bytes = RecordOf(kind, std::vector<float>(kConstraintRecordValues[kind], 1.0f));
        // The whole record must be accepted first, otherwise the refusals below would prove
        // nothing about the cut.
        ASSERT_TRUE(ReadRecord(kind, bytes)) << kind;
        for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
            EXPECT_FALSE(ReadRecord(kind, {bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut)}))
                << kind << " at " << cut;
        }
    }
    // The unknown kind goes only to the reader; the bytes are built as kind 0 because RecordOf
    // looks its kind up in a table.
    EXPECT_FALSE(ReadRecord(7, RecordOf(0, {})));
    EXPECT_FALSE(ReadRecord(1, RecordOf(1, {std::nanf("")})));
}

}  // namespace
