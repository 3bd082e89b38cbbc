// Writes the seed corpora of the physics fuzzers: seed_physics_shape writes
// one shape record of every kind (nested ones too), seed_physics_body saved
// filters followed by saved bodies of every motion type, and
// seed_physics_constraint one constraint record of every kind behind its
// kind byte, seed_physics_net network records of a body for several sets of
// changes.
#include <cstdio>
#include <string>
#include <vector>

#include "fuzz/support/seed_file.h"
#include "tools/physics/constraint_record_writer.h"
#include "tools/physics/shape_record_writer.h"
#include "fuzz/core/timer_fuzz_streams.h"
#include "fuzz/world/physics_fuzz_bits.h"
#include "world/physics/physics_system.h"
#include "world/physics/physics_world.h"
#include "world/physics/rigid_body.h"
#include "world/physics/shape_primitives.h"

namespace {

// Builds small valid records with the project's own writers and saves each as a file, giving the
// physics fuzzers well-formed inputs to start from. One program serves four corpora: main picks
// the function from the name it was started under. The body and network seeds need a live physics
// system and world, which they start and shut down themselves, while shape and constraint records
// are written directly. A failure clears a running flag that holds back the later file writes and
// ends as exit code 1.
bool ShapeSeeds(const std::string& folder) {
    const std::vector<QVVector> tetra = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    // Twelve indices make four triangles, one for each side of the tetrahedron, which matches the
    // four values passed last to Mesh.
    const std::vector<std::uint32_t> indices = {0, 1, 2, 0, 3, 1, 1, 3, 2, 2, 3, 0};
    bool ok = true;
    // One writer serves all the records, so it must be cleared after each file or the next seed
    // would begin with the previous record.
    CShapeRecordWriter w;
    w.Box({10, 20, 30}, 2.0f, 1, 1.0f);
    ok = ok && fuzz_WriteSeedFile(folder, "box", w.Bytes());
    w.Clear();
    w.Sphere(15);
    ok = ok && fuzz_WriteSeedFile(folder, "sphere", w.Bytes());
    w.Clear();
    w.Capsule({0, 0, 0}, {0, 100, 0}, 10);
    ok = ok && fuzz_WriteSeedFile(folder, "capsule", w.Bytes());
    w.Clear();
    w.Mesh(tetra, indices, 1.0f, {}, 1.0f, 0.0f, {1, 2, 3, 4});
    ok = ok && fuzz_WriteSeedFile(folder, "mesh", w.Bytes());
    w.Clear();
    w.Convex(tetra, 1.0f, {}, 1.0f, 0.5f, 4);
    ok = ok && fuzz_WriteSeedFile(folder, "convex", w.Bytes());
    w.Clear();
    // Records nest by order alone: a head is followed directly by its children. The three list
    // entries are the transform with its sphere, the bounding volume with a sphere and a box, and
    // the capsule.
    w.ListHead(3);
    w.TransformHead(QVRigidTransform({5, 0, 0}, {}));
    w.Sphere(10);
    w.BoundingVolumeHead();
    w.Sphere(40);
    w.Box({5, 5, 5});
    w.Capsule({0, 0, 0}, {10, 0, 0}, 2);
    ok = ok && fuzz_WriteSeedFile(folder, "nested", w.Bytes());
    w.Clear();
    // Here each of the two entries is a transform followed by its shape, without the transform
    // head used in the nested record.
    w.ArrayHead(2);
    w.Transform(QVRigidTransform({1, 2, 3}, {}));
    w.Sphere(10);
    w.Transform({});
    w.Box({4, 4, 4});
    ok = ok && fuzz_WriteSeedFile(folder, "array", w.Bytes());
    return ok;
}

// Saves a filter and a body for each motion kind, in the order the body fuzzer reads them back.
// All three bodies use one world, so the filter carries over from one kind to the next.
bool BodySeeds(const std::string& folder) {
    CPhysicsSystem::Instance().Init();
    QVOwned<CPhysicsWorld> world = CPhysicsSystem::Instance().CreateWorld({-1000, -1000, -1000}, {1000, 1000, 1000});
    if (!world) return false;
    QVRef<CPhysicsBoxShape> shape = phys_NewShape<CPhysicsBoxShape>();
    shape->Init({10, 10, 10}, 1.0f, 0, 0.0f);
    bool ok = true;
    // At most one flag is set per row; a body with neither flag is the dynamic one.
    const struct {
        const char* name;
        std::uint8_t fixed, keyframed;
    } kinds[] = {{"dynamic", 0, 0}, {"keyframed", 0, 1}, {"fixed", 1, 0}};
    for (const auto& kind : kinds) {
        CPhysicsRigidBody* const body = CPhysicsRigidBody::Alloc();
        RigidBodyCreateInfo info;
        info.shape = shape.Get();
        info.world = world.get();
        info.fixed = kind.fixed;
        info.keyframed = kind.keyframed;
        info.collisionsEnabled = 1;
        info.layer = 4;
        info.position = {10, 20, 30};
        ok = ok && body && body->Create(info);
        // A velocity other than zero gives the saved motion distinct components, so the record is
        // not all defaults.
        if (body) body->SetLinearVelocity({1, 2, 3});
        world->GetFilter()->NewSystemGroup();
        BytesOutStream out(1024);
        ok = ok && world->SaveFilter(*out) && body && body->Save(*out);
        ok = ok && fuzz_WriteSeedFile(folder, kind.name, out.Data());
        // Released on every pass, also after a failure, so that no body is left when the world is
        // released below.
        if (body) body->Release();
    }
    CPhysicsSystem::Instance().ReleaseWorld(std::move(world));
    CPhysicsSystem::Instance().Term();
    return ok;
}

// Writes the state of a single body once per change mask. The body itself stays the same between
// files, so they differ only by what the mask selects.
bool NetSeeds(const std::string& folder) {
    CPhysicsSystem::Instance().Init();
    QVOwned<CPhysicsWorld> world = CPhysicsSystem::Instance().CreateWorld({-1000, -1000, -1000}, {1000, 1000, 1000});
    if (!world) return false;
    QVRef<CPhysicsBoxShape> shape = phys_NewShape<CPhysicsBoxShape>();
    shape->Init({10, 10, 10}, 1.0f, 0, 0.0f);
    CPhysicsRigidBody* const body = CPhysicsRigidBody::Alloc();
    RigidBodyCreateInfo info;
    info.shape = shape.Get();
    info.world = world.get();
    info.collisionsEnabled = 1;
    info.layer = 9;
    info.position = {10, 20, 30};
    info.friction = 0.75f;
    bool ok = body && body->Create(info);
    // Set before any record is written, so all the masks see the same group.
    if (ok) body->SetSystemGroup(300);
    // The masks run from no bits at all, through single bits and one pair, to all seven low bits.
    for (const std::uint32_t changes : {0x00u, 0x01u, 0x02u, 0x20u, 0x41u, 0x7Fu}) {
        FuzzBitWriter writer;
        if (ok) body->WriteNetState(changes, writer);
        // The mask appears in decimal in the file name: 0x41 gives changes65 and 0x7F gives
        // changes127.
        ok = ok && fuzz_WriteSeedFile(folder, "changes" + std::to_string(changes), writer.Bytes());
    }
    if (body) body->Release();
    CPhysicsSystem::Instance().ReleaseWorld(std::move(world));
    CPhysicsSystem::Instance().Term();
    return ok;
}

bool ConstraintSeeds(const std::string& folder) {
    bool ok = true;
    // The bound must match the kinds covered by the two count tables, which are indexed by kind
    // below.
    for (std::uint8_t kind = 0; kind < 7; ++kind) {
        ConstraintRecordFields fields;
        fields.pivotA = {10, 20, 30};
        fields.pivotB = {-10, 0, 5};
        for (int i = 0; i < kConstraintRecordVectors[kind]; ++i) fields.vectors.push_back({0, 1, 0});
        // Values count up from 1, so a kind with three gets 1, 2, 3 and a swapped field would
        // show.
        for (int i = 0; i < kConstraintRecordValues[kind]; ++i) fields.values.push_back(static_cast<float>(i + 1));
        CShapeRecordWriter writer;
        // The kind goes first because the constraint fuzzer takes byte 0 as the kind and reads the
        // record from byte 1.
        writer.U8(kind);
        WriteConstraintFields(writer, fields);
        ok = ok && fuzz_WriteSeedFile(folder, "kind" + std::to_string(kind), writer.Bytes());
    }
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }
    // The search covers the whole of argv[0], folders included, and the first match wins. A name
    // that matches none of the three gets the shape seeds, so a new corpus needs its test above
    // that fallback.
    const std::string self = argv[0];
    if (self.find("physics_body") != std::string::npos) return BodySeeds(argv[1]) ? 0 : 1;
    if (self.find("physics_constraint") != std::string::npos) return ConstraintSeeds(argv[1]) ? 0 : 1;
    if (self.find("physics_net") != std::string::npos) return NetSeeds(argv[1]) ? 0 : 1;
    return ShapeSeeds(argv[1]) ? 0 : 1;
}
