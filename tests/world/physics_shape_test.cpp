/*
 * Checks how collision shapes are read from byte records, built directly and kept in arrays.
 * Records are put together with a writer and read back through a stream; valid ones are also cut
 * at every length, and broken ones come from a table that the single-record and the array tests
 * share. Shapes built through Init are checked for unit conversion, clamping, volume, mass
 * properties and child references. Sizes go in as engine units and kit values are a hundredth of
 * them, so 50 appears as 0.5 in the mass formulas.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "qv_math.h"
#include "support/physics_test_support.h"
#include "tools/physics/shape_record_writer.h"
#include "world/physics/shape_array.h"
#include "world/physics/shape_compounds.h"
#include "world/physics/shape_meshes.h"

namespace {

PhysicsShapeRef Read(const std::vector<std::uint8_t>& bytes) {
    VectorInStream stream(bytes);
    return CPhysicsShape::CreateFromStream(stream);
}

std::vector<QVVector> Tetra() { return {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}; }
std::vector<std::uint32_t> TetraIndices() { return {0, 1, 2, 0, 3, 1, 1, 3, 2, 2, 3, 0}; }

// One valid record of every kind a stream may hold, nested ones included.
std::vector<std::pair<const char*, std::vector<std::uint8_t>>> ValidRecords() {
    std::vector<std::pair<const char*, std::vector<std::uint8_t>>> records;
    // One writer serves all records. Bytes gives everything written since the last Clear, so
    // leaving out a Clear would join two records.
    CShapeRecordWriter w;
    w.Box({10, 20, 30}, 2.0f, 7, 1.0f);
    records.emplace_back("box", w.Bytes());
    w.Clear();
    w.Sphere(15, 3.0f);
    records.emplace_back("sphere", w.Bytes());
    w.Clear();
    w.Capsule({0, 0, 0}, {0, 100, 0}, 10);
    records.emplace_back("capsule", w.Bytes());
    w.Clear();
    w.Mesh(Tetra(), TetraIndices(), 1.0f, {}, 10.0f, 0.0f, {1, 2, 3});
    records.emplace_back("mesh", w.Bytes());
    w.Clear();
    w.Convex(Tetra(), 1.0f, {}, 10.0f, 0.0f, 2);
    records.emplace_back("convex", w.Bytes());
    w.Clear();
    // A compound is its head followed by the full records of its children: one after a transform,
    // the stated count after a list, the bounding shape and then the bounded one after a bounding
    // volume.
    w.TransformHead(QVRigidTransform({5, 0, 0}, {}));
    w.Sphere(10);
    records.emplace_back("transform", w.Bytes());
    w.Clear();
    w.ListHead(2);
    w.Sphere(10);
    w.Box({5, 5, 5});
    records.emplace_back("list", w.Bytes());
    w.Clear();
    w.BoundingVolumeHead();
    w.Sphere(50);
    w.Box({5, 5, 5});
    records.emplace_back("bounding volume", w.Bytes());
    return records;
}

TEST(PhysicsShapeRecords, EveryValidRecordLoadsAndEveryCutOneIsRefused) {
    for (const auto& [name, bytes] : ValidRecords()) {
        const PhysicsShapeRef whole = Read(bytes);
        ASSERT_TRUE(whole) << name;
        EXPECT_TRUE(whole->IsValid()) << name;
        EXPECT_EQ(whole->GetRefCount(), 1u) << name;
        // Runs from an empty stream to one byte short of the whole, so even a loss in the last
        // field must be noticed.
        for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
            EXPECT_FALSE(Read({bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut)})) << name << " at " << cut;
        }
    }
}

TEST(PhysicsShapeRecords, UnknownTypesAreRefused) {
    for (const std::uint32_t type : {0u, 9u, 10u, 0xFFFFFFFFu}) {
        CShapeRecordWriter w;
        w.U32(type);
        // Bytes follow the type so that the refusal comes from the type and not from a short
        // stream.
        for (int i = 0; i < 64; ++i) w.U8(0);
        EXPECT_FALSE(Read(w.Bytes())) << type;
    }
}

struct BadRecord {
    const char* name;
    std::vector<std::uint8_t> bytes;
    // Read to its end before it is refused, so what follows reads as written.
    bool skippable;
};

std::vector<BadRecord> BadRecords() {
    const float nan = std::nanf("");
    const float inf = INFINITY;
    std::vector<BadRecord> cases;
    const auto add = [&](const char* name, bool skippable, auto write) {
        CShapeRecordWriter w;
        write(w);
        cases.push_back({name, w.Bytes(), skippable});
    };
    add("box of NaN", true, [&](CShapeRecordWriter& w) { w.Box({nan, 1, 1}); });
    add("sphere of infinite radius", true, [&](CShapeRecordWriter& w) { w.Sphere(inf); });
    add("negative mass", true, [&](CShapeRecordWriter& w) { w.Sphere(10, -1.0f); });
    add("capsule first end of NaN", true, [&](CShapeRecordWriter& w) { w.Capsule({nan, 0, 0}, {0, 1, 0}, 5); });
    add("capsule second end of NaN", true, [&](CShapeRecordWriter& w) { w.Capsule({0, 0, 0}, {0, nan, 0}, 5); });
    // Index 4 is the first past the four vertices. The two bytes at the end are tree code, which
    // must be read over as well for the record to count as skipped.
    add("mesh index past the vertices", true,
        [&](CShapeRecordWriter& w) { w.Mesh(Tetra(), {0, 1, 4, 0, 1, 2}, 1.0f, {}, 1.0f, 0.0f, {7, 7}); });
    add("mesh of mass -1", true,
        [&](CShapeRecordWriter& w) { w.Mesh(Tetra(), TetraIndices(), -1.0f, {}, 1.0f, 0.0f, {7, 7}); });
    add("mesh without a triangle", true, [&](CShapeRecordWriter& w) { w.Mesh(Tetra(), {0, 1}, 1.0f, {}, 1.0f); });
    add("mesh vertex of NaN", true,
        [&](CShapeRecordWriter& w) { w.Mesh({{0, 0, 0}, {1, 0, 0}, {0, nan, 0}}, {0, 1, 2}, 1.0f, {}, 1.0f); });
    add("convex without vertices", true, [&](CShapeRecordWriter& w) { w.Convex({}, 1.0f, {}, 1.0f); });
    add("convex of infinite volume", true, [&](CShapeRecordWriter& w) { w.Convex(Tetra(), 1.0f, {}, inf, 0.0f, 3); });
    add("transform position of NaN", true, [&](CShapeRecordWriter& w) {
        w.TransformHead(QVRigidTransform({nan, 0, 0}, {}));
        w.Capsule({0, 0, 0}, {0, 10, 0}, 2);
    });
    add("transform rotation of zero length", true, [&](CShapeRecordWriter& w) {
        w.TransformHead(QVRigidTransform({0, 0, 0}, {0, 0, 0, 0}));
        w.Sphere(5);
    });
    add("transform of a refused child", true, [&](CShapeRecordWriter& w) {
        w.TransformHead(QVRigidTransform({1, 0, 0}, {}));
        w.Sphere(-5, -1.0f);
    });
    // The first child fails, but the other two must still be read, or the stream would be left in
    // the middle of the list.
    add("list whose first child is refused", true, [&](CShapeRecordWriter& w) {
        w.ListHead(3);
        w.Box({nan, 1, 1});
        w.Sphere(5);
        w.Capsule({0, 0, 0}, {0, 10, 0}, 2);
    });
    add("bounding volume of a refused bounding shape", true, [&](CShapeRecordWriter& w) {
        w.BoundingVolumeHead();
        w.Sphere(inf);
        w.Box({5, 5, 5});
    });
    // Finite fields whose volume, mass or inertia is no number.
    add("box too large to weigh", true, [&](CShapeRecordWriter& w) { w.Box({1e30f, 1e30f, 1e30f}); });
    // Each end fits in a float, but the 6e38 between them does not.
    add("capsule too long to weigh", true, [&](CShapeRecordWriter& w) { w.Capsule({-3e38f, 0, 0}, {3e38f, 0, 0}, 5); });
    // Each child is valid alone; the sum, 6e38, overflows.
    add("list heavier than a float holds", true, [&](CShapeRecordWriter& w) {
        w.ListHead(2);
        w.Sphere(5, 3e38f);
        w.Sphere(5, 3e38f);
    });
    // Records whose end cannot be found.
    add("list with a child of a run-time type", false, [&](CShapeRecordWriter& w) {
        w.ListHead(2);
        w.Sphere(5);
        w.U32(9);
    });
    add("list count past the record", false, [&](CShapeRecordWriter& w) {
        w.ListHead(0x40000000u);
        w.Sphere(5);
    });
    add("mesh vertex count past the stream", false, [&](CShapeRecordWriter& w) {
        w.Mesh(Tetra(), TetraIndices(), 1.0f, {}, 1.0f);
        const std::vector<std::uint8_t> bytes = w.Bytes();
        w.Clear();
        // After the type, mass, user value, mass properties, volume and radius.
        constexpr std::size_t kVertexCountAt = 4 + 4 + 4 + 48 + 4 + 4;
        // The offset is 68, so bytes 68 to 71 become 0xFF and the count reads 4294967295 in either
        // byte order.
        for (std::size_t i = 0; i < bytes.size(); ++i) w.U8(i >= kVertexCountAt && i < kVertexCountAt + 4 ? 0xFF : bytes[i]);
    });
    add("mesh tree code longer than the stream", false, [&](CShapeRecordWriter& w) {
        w.Mesh(Tetra(), TetraIndices(), 1.0f, {}, 1.0f);
        const std::vector<std::uint8_t> bytes = w.Bytes();
        w.Clear();
        // No tree code was given, so the record ends with its four-byte length of 0. A last byte
        // of 0xFF makes that length at least 255 with nothing behind it.
        for (std::size_t i = 0; i < bytes.size(); ++i) w.U8(i + 1 == bytes.size() ? 0xFF : bytes[i]);
    });
    return cases;
}

TEST(PhysicsShapeRecords, BadValuesAreRefused) {
    for (const BadRecord& bad : BadRecords()) EXPECT_FALSE(Read(bad.bytes)) << bad.name;
}

// A refused first entry leaves its slot null and the second entry is read
// as written; a record whose end cannot be found fails the array.
TEST(PhysicsShapeArray, ARefusedEntryKeepsTheNextOne) {
    // The flag decides what is expected: a skippable record costs only its own slot, any other
    // fails the whole load and leaves a count of 0.
    for (const BadRecord& bad : BadRecords()) {
        SCOPED_TRACE(bad.name);
        CShapeRecordWriter w;
        w.ArrayHead(2);
        w.Transform({});
        for (const std::uint8_t byte : bad.bytes) w.U8(byte);
        w.Transform(QVRigidTransform({7, 0, 0}, {}));
        w.Sphere(12, 3.0f);
        CPhysicsShapeArray array;
        VectorInStream stream(w.Bytes());
        if (!bad.skippable) {
            EXPECT_FALSE(array.Load(stream));
            EXPECT_EQ(array.GetCount(), 0u);
            continue;
        }
        ASSERT_TRUE(array.Load(stream));
        ASSERT_EQ(array.GetCount(), 2u);
        PhysicsShapeRef shape;
        ShapeTransformPair pair;
        // True with a null shape: the index exists, only its shape was refused.
        ASSERT_TRUE(array.GetShape(0, shape, &pair));
        EXPECT_FALSE(shape);
        ASSERT_TRUE(array.GetShape(1, shape, &pair));
        ASSERT_TRUE(shape);
        EXPECT_EQ(shape->GetType(), kShapeSphere);
        EXPECT_FLOAT_EQ(shape->GetMass(), 3.0f);
        EXPECT_EQ(pair.transform.pos, QVVector(7, 0, 0));
        // Nothing may be left over, so the refused record was skipped by its exact length.
        EXPECT_TRUE(stream.AtEnd());
    }
}

// The sphere counts as a level: depth 16 is 15 transforms around a sphere and loads, depth 17 has
// one transform more and fails. Depth 5000 is far enough past the limit to show a reader that
// descends before it checks.
TEST(PhysicsShapeRecords, NestingPastSixteenIsRefused) {
    const auto nested = [](int depth) {
        CShapeRecordWriter w;
        for (int i = 1; i < depth; ++i) w.TransformHead(QVRigidTransform({1, 0, 0}, {}));
        w.Sphere(5);
        return w.Bytes();
    };
    EXPECT_TRUE(Read(nested(16)));
    EXPECT_FALSE(Read(nested(17)));
    EXPECT_FALSE(Read(nested(5000)));
}

// Indices take two bytes below 65536 vertices and four from there on, although 65535, the highest
// index of 65536 vertices, would still fit in two. The expected sizes are 80 + 65535 * 12 + 12 =
// 786512 and 80 + 65536 * 12 + 24 = 786536 bytes.
TEST(PhysicsShapeRecords, MeshIndexWidthFollowsTheVertexCount) {
    for (const std::uint32_t count : {65535u, 65536u}) {
        std::vector<QVVector> vertices(count);
        // A grid 256 wide, so the index triples below form real triangles: 0, 1 and 256 lie at (0,
        // 0), (1, 0) and (0, 1), and the second triple uses the highest index.
        for (std::uint32_t i = 0; i < count; ++i) vertices[i] = {static_cast<float>(i % 256), static_cast<float>(i / 256), 0};
        CShapeRecordWriter w;
        w.Mesh(vertices, {0, 1, 256, count - 1, count - 2, count - 257}, 0.0f, {}, 1.0f);
        const std::size_t indexBytes = count < 65536 ? 2 : 4;
        EXPECT_EQ(w.Bytes().size(), 4 + 4 + 4 + 48 + 4 + 4 + 4 + 4 + count * 12 + 6 * indexBytes + 4) << count;
        const PhysicsShapeRef mesh = Read(w.Bytes());
        ASSERT_TRUE(mesh) << count;
        EXPECT_EQ(static_cast<CPhysicsMeshShape*>(mesh.Get())->GetIndexCount(), 6u);
    }
}

// Kit sizes go no lower than 0.005, which is 0.5 engine units: extent 0 and radius 0.2 both end up
// there.
TEST(PhysicsShapes, PrimitivesConvertAndClampTheirSizes) {
    QVRef<CPhysicsBoxShape> box = phys_NewShape<CPhysicsBoxShape>();
    ASSERT_TRUE(box->Init({0, 50, 100}, 2.0f, 0, 0.0f));
    EXPECT_FLOAT_EQ(box->GetKitHalfExtents().x, 0.005f);
    EXPECT_FLOAT_EQ(box->GetKitHalfExtents().y, 0.5f);
    EXPECT_FLOAT_EQ(box->GetKitHalfExtents().z, 1.0f);
    // Volume is in engine units and uses the clamped extent: 8 * 0.5 * 50 * 100 = 20000, not 0.
    EXPECT_NEAR(box->GetVolume(), 8.0f * 0.5f * 50.0f * 100.0f, 0.5f);

    QVRef<CPhysicsSphereShape> sphere = phys_NewShape<CPhysicsSphereShape>();
    ASSERT_TRUE(sphere->Init(0.2f, 1.0f, 0));
    EXPECT_FLOAT_EQ(sphere->GetKitRadius(), 0.005f);

    QVRef<CPhysicsCapsuleShape> capsule = phys_NewShape<CPhysicsCapsuleShape>();
    ASSERT_TRUE(capsule->Init({0, 0, 0}, {0, 100, 0}, 10, 1.0f, 0));
    EXPECT_FLOAT_EQ(capsule->GetLength(), 100.0f);
    // A cylinder of radius 10 and length 100 plus one full sphere from the two caps: about 31416 +
    // 4189 = 35605. The length runs between the ends, without the caps.
    EXPECT_NEAR(capsule->GetVolume(), kQVPi * 100 * 100 + 4.0f / 3.0f * kQVPi * 1000, 1.0f);
    EXPECT_NEAR(capsule->GetMassProperties().centre.y, 0.5f, 1e-6f);
}

TEST(PhysicsShapes, MassPropertiesMatchClosedForms) {
    QVRef<CPhysicsBoxShape> box = phys_NewShape<CPhysicsBoxShape>();
    ASSERT_TRUE(box->Init({100, 200, 300}, 6.0f, 0, 0.0f));
    const ShapeMassProperties& b = box->GetMassProperties();
    // Solid box with kit half extents 1, 2 and 3: m / 3 times the sum of the other two squares
    // gives 26, 20 and 10.
    EXPECT_NEAR(b.At(0, 0), 6.0f / 3.0f * (4 + 9), 1e-4f);
    EXPECT_NEAR(b.At(1, 1), 6.0f / 3.0f * (1 + 9), 1e-4f);
    EXPECT_NEAR(b.At(2, 2), 6.0f / 3.0f * (1 + 4), 1e-4f);
    EXPECT_EQ(b.At(0, 1), 0.0f);

    QVRef<CPhysicsSphereShape> sphere = phys_NewShape<CPhysicsSphereShape>();
    ASSERT_TRUE(sphere->Init(50, 10.0f, 0));
    EXPECT_NEAR(sphere->GetMassProperties().At(1, 1), 0.4f * 10 * 0.25f, 1e-5f);

    // Under a transform the centre moves; the parallel-axis rule adds m d^2
    // about the axes across the shift.
    QVRef<CPhysicsTransformShape> moved = phys_NewShape<CPhysicsTransformShape>();
    ASSERT_TRUE(moved->Init(sphere.Get(), QVRigidTransform({200, 0, 0}, {})));
    const ShapeMassProperties& m = moved->GetMassProperties();
    EXPECT_NEAR(m.centre.x, 2.0f, 1e-5f);
    EXPECT_NEAR(m.At(0, 0), 1.0f, 1e-5f);
    EXPECT_EQ(moved->GetVolume(), sphere->GetVolume());

    // Two spheres 2 m apart: the centre between them, and each m d^2 with d 1.
    CPhysicsShape* const pair[2] = {moved.Get(), sphere.Get()};
    QVRef<CPhysicsListShape> list = phys_NewShape<CPhysicsListShape>();
    ASSERT_TRUE(list->Init(pair, 2));
    const ShapeMassProperties& l = list->GetMassProperties();
    EXPECT_NEAR(l.centre.x, 1.0f, 1e-5f);
    // Each sphere adds its own 1 plus 10 * 1 for its distance from the common centre: 22 in all.
    // About x, the line through both centres, nothing is added and the sum is 2.
    EXPECT_NEAR(l.At(1, 1), 2 * (1.0f + 10.0f * 1.0f), 1e-4f);
    EXPECT_NEAR(l.At(0, 0), 2 * 1.0f, 1e-4f);
    EXPECT_FLOAT_EQ(list->GetMass(), 20.0f);
}

// A list without children is accepted, even with a null array, and keeps the inertia of a
// default-constructed ShapeMassProperties.
TEST(PhysicsShapes, EmptyListHasDefaultMassProperties) {
    QVRef<CPhysicsListShape> list = phys_NewShape<CPhysicsListShape>();
    ASSERT_TRUE(list->Init(nullptr, 0));
    const ShapeMassProperties defaults;
    for (int i = 0; i < 9; ++i) EXPECT_EQ(list->GetMassProperties().inertia[i], defaults.inertia[i]);
    EXPECT_EQ(list->GetVolume(), 0.0f);
}

TEST(PhysicsShapes, CompoundsHoldOneReferencePerChild) {
    QVRef<CPhysicsSphereShape> sphere = phys_NewShape<CPhysicsSphereShape>();
    ASSERT_TRUE(sphere->Init(10, 1.0f, 0));
    {
        QVRef<CPhysicsTransformShape> moved = phys_NewShape<CPhysicsTransformShape>();
        ASSERT_TRUE(moved->Init(sphere.Get(), {}));
        CPhysicsShape* const children[3] = {sphere.Get(), moved.Get(), sphere.Get()};
        QVRef<CPhysicsListShape> list = phys_NewShape<CPhysicsListShape>();
        ASSERT_TRUE(list->Init(children, 3));
        QVRef<CPhysicsBvShape> bv = phys_NewShape<CPhysicsBvShape>();
        ASSERT_TRUE(bv->Init(sphere.Get(), list.Get()));
        // One for the local reference, one for moved, two for the list, which names the sphere
        // twice, and one for bv as its bounding shape.
        EXPECT_EQ(sphere->GetRefCount(), 5u);
        // A failed Init drops what the shape held.
        EXPECT_FALSE(bv->Init(nullptr, list.Get()));
        EXPECT_EQ(sphere->GetRefCount(), 4u);
    }
    EXPECT_EQ(sphere->GetRefCount(), 1u);
}

// Turns the walk into a flat list in visiting order. A capsule is noted by its first end and a box
// by its first dimension; the unnamed arguments are dropped.
class RecordingVisitor final : public IPhysicsShapeVisitor {
public:
    void OnSphere(const QVRigidTransform& t, float radius, float, std::uint32_t user) override {
        seen.push_back({'s', t.pos, radius, user});
    }
    void OnCapsule(const QVVector& a, const QVVector&, float radius, float, std::uint32_t user) override {
        seen.push_back({'c', a, radius, user});
    }
    void OnBox(const QVRigidTransform& t, const float dims[6], float, std::uint32_t user) override {
        seen.push_back({'b', t.pos, dims[0], user});
    }
    struct Part {
        char kind;
        QVVector where;
        float size;
        std::uint32_t user;
    };
    std::vector<Part> seen;
};

TEST(PhysicsShapes, DescribeWalksTransformsAndLists) {
    CShapeRecordWriter w;
    w.ListHead(3);
    w.TransformHead(QVRigidTransform({10, 0, 0}, {}));
    w.Sphere(20, 1.0f, 11);
    w.Box({5, 5, 5}, 1.0f, 12, 1.0f);
    w.Mesh(Tetra(), TetraIndices(), 1.0f, {}, 1.0f);
    const PhysicsShapeRef shape = Read(w.Bytes());
    ASSERT_TRUE(shape);
    RecordingVisitor visitor;
    shape->Describe(visitor, QVRigidTransform({0, 100, 0}, {}));
    // Three children but two parts, as the mesh reports nothing to the visitor.
    ASSERT_EQ(visitor.seen.size(), 2u);
    EXPECT_EQ(visitor.seen[0].kind, 's');
    // The placement passed in and the child's own combine: (0, 100, 0) and (10, 0, 0) give (10,
    // 100, 0).
    EXPECT_NEAR(visitor.seen[0].where.x, 10.0f, 1e-4f);
    EXPECT_NEAR(visitor.seen[0].where.y, 100.0f, 1e-4f);
    EXPECT_NEAR(visitor.seen[0].size, 20.0f, 1e-4f);
    EXPECT_EQ(visitor.seen[0].user, 11u);
    EXPECT_EQ(visitor.seen[1].kind, 'b');
    // Half extent 5 grown by the 1 passed as the box's last argument.
    EXPECT_NEAR(visitor.seen[1].size, 6.0f, 1e-4f);
}

TEST(PhysicsShapeArray, LoadsEntriesKeepsUnreadableOnesNullAndRefusesCutArrays) {
    CShapeRecordWriter w;
    w.ArrayHead(3);
    w.Transform(QVRigidTransform({1, 2, 3}, {}));
    w.Sphere(10);
    w.Transform({});
    w.Sphere(-10, -1.0f);  // refused for its mass
    w.Transform({});
    w.Box({5, 5, 5});
    CPhysicsShapeArray array;
    VectorInStream stream(w.Bytes());
    ASSERT_TRUE(array.Load(stream));
    ASSERT_EQ(array.GetCount(), 3u);
    PhysicsShapeRef shape;
    ShapeTransformPair pair;
    ASSERT_TRUE(array.GetShape(0, shape, &pair));
    EXPECT_TRUE(shape);
    // Without a rotation the inverse just negates the position.
    EXPECT_FLOAT_EQ(pair.inverse.pos.x, -1.0f);
    EXPECT_TRUE(array.GetShape(1, shape, &pair));
    EXPECT_FALSE(shape);
    // The placement is optional. The two references are the array's and the one in shape.
    ASSERT_TRUE(array.GetShape(2, shape, nullptr));
    EXPECT_EQ(shape->GetRefCount(), 2u);
    // Past the end the call fails and also clears shape, which still held the third entry.
    EXPECT_FALSE(array.GetShape(3, shape, &pair));
    EXPECT_FALSE(shape);

    // Here the shapes are valid and the placements are not: a NaN position, a rotation of zero
    // length and an infinite rotation component.
    CShapeRecordWriter placements;
    placements.ArrayHead(3);
    placements.Transform(QVRigidTransform({std::nanf(""), 0, 0}, {}));
    placements.Sphere(10);
    placements.Transform(QVRigidTransform({1, 2, 3}, {0, 0, 0, 0}));
    placements.Sphere(10);
    placements.Transform(QVRigidTransform({1, 2, 3}, {0, 0, 0, std::numeric_limits<float>::infinity()}));
    placements.Sphere(10);
    VectorInStream placementStream(placements.Bytes());
    ASSERT_TRUE(array.Load(placementStream));
    // Loading into a filled array replaces its entries: 3, not 6.
    ASSERT_EQ(array.GetCount(), 3u);
    for (std::uint32_t i = 0; i < 3; ++i) {
        ASSERT_TRUE(array.GetShape(i, shape, &pair)) << i;
        EXPECT_FALSE(shape) << i;
        // A refused placement is reset as a whole, so the valid position (1, 2, 3) of the last two
        // entries goes with their bad rotations.
        EXPECT_EQ(pair.transform.pos.MagSqr(), 0.0f) << i;
        EXPECT_EQ(pair.inverse.rot.w, 1.0f) << i;
    }

    CShapeRecordWriter valid;
    valid.ArrayHead(2);
    valid.Transform({});
    valid.Sphere(10);
    valid.Transform({});
    valid.Capsule({0, 0, 0}, {0, 10, 0}, 2);
    const std::vector<std::uint8_t>& bytes = valid.Bytes();
    // A cut inside the second entry must also drop the first, which was read in full: an array
    // loads completely or stays empty.
    for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
        CPhysicsShapeArray cutArray;
        VectorInStream cutStream({bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut)});
        EXPECT_FALSE(cutArray.Load(cutStream)) << cut;
        EXPECT_EQ(cutArray.GetCount(), 0u);
    }
}

}  // namespace
