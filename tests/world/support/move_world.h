// A side for the query and move tests: a world tree loaded as a world file
// would give it, an owner that keeps objects linked in it, box objects, and
// world models bound to BSPs built from brushes (without rigid bodies).
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "objects/base/object_owner.h"
#include "objects/base/qv_object.h"
#include "tests/world/support/bsp_test_support.h"
#include "tests/world/support/tree_object_owner.h"
#include "tools/world/brush_builder.h"
#include "world/bsp/world_model_object.h"
#include "world/tree/world_tree.h"

// The brushes taken through a placement: the same solid where the matrix
// puts it.
inline std::vector<Brush> PlaceBrushes(std::vector<Brush> brushes, const QVMatrix34& placement) {
    for (Brush& brush : brushes) {
        for (BrushFace& face : brush.faces) {
            const QVVector n = placement.Apply3x3(face.normal);
            face.distance += n.Dot(placement.Apply({}));
            face.normal = n;
        }
    }
    return brushes;
}

inline void ExpectVectorNear(const QVVector& a, const QVVector& b, float tolerance, const char* what) {
    EXPECT_NEAR(a.x, b.x, tolerance) << what;
    EXPECT_NEAR(a.y, b.y, tolerance) << what;
    EXPECT_NEAR(a.z, b.z, tolerance) << what;
}

// Keeps its own tree.
class MoveWorldOwner final : public TreeObjectOwner {
public:
    MoveWorldOwner() : TreeObjectOwner(tree) {}

    CWorldTree tree;
};

class MoveWorld {
public:
    // A tree over [-2000, 2000] in x and z, split `levels` times.
    explicit MoveWorld(std::uint32_t levels = 2) {
        CWorldRecordWriter writer;
        writer.WorldTreeSection({-2000, -2000, -2000}, {2000, 2000, 2000}, UniformTreeNodeCount(levels),
                                UniformTreeBits(levels));
        VectorInStream stream(writer.Take());
        loaded = owner.tree.Load(stream);
    }
    ~MoveWorld() {
        models.clear();
        boxes.clear();
        owner.tree.Term();
    }
    MoveWorld(const MoveWorld&) = delete;
    MoveWorld& operator=(const MoveWorld&) = delete;

    CWorldTree& Tree() { return owner.tree; }

    CQVObject& Box(const QVVector& pos, const QVVector& dims, std::uint32_t flags = kFlagSolid,
                   ObjectType type = OBJTYPE_OBJECT) {
        CQVObject& o = boxes.emplace_back(type);
        ObjectCreateInfo info;
        info.flags = flags;
        info.pos = pos;
        o.Init(&owner, info);
        o.SetDimsNoNotify(dims);
        if (o.IsLinked()) owner.tree.InsertObject(o);
        return o;
    }

    // A BSP from the brushes as they stand in the world; with `ownSpace` it
    // is stored around its own centre and placed back there (or, with a
    // rotation, turned about that centre and put at `at`).
    const WorldBsp& Bsp(const std::vector<Brush>& brushes, bool ownSpace, std::uint32_t extraFlags = 0) {
        LoadedBsp& loaded = bsps.emplace_back();
        BspSource source = ownSpace ? BuildMovableBrushBsp(brushes, {}, loaded.normals)
                                    : BuildBrushBsp(brushes, loaded.normals);
        source.flags |= extraFlags;
        EXPECT_TRUE(loaded.Load(WriteBsp(source)));
        loaded.bsp.index = static_cast<std::uint16_t>(bsps.size() - 1);
        return loaded.bsp;
    }

    CWorldModelObject& Model(const WorldBsp& bsp, const QVVector& at, const QVRotation& rotation = {},
                             std::uint32_t flags = kFlagSolid, ObjectType type = OBJTYPE_WORLDMODEL) {
        CWorldModelObject& o = type == OBJTYPE_CONTAINER ? containers.emplace_back() : models.emplace_back(type);
        ObjectCreateInfo info;
        info.flags = flags;
        info.pos = at;
        info.rotation = rotation;
        o.Init(&owner, info);
        o.bsp = &bsp;
        if (bsp.IsMainWorldModel()) o.internalFlags |= kInternalMainWorldModelBits;
        o.SetPosRot({at, rotation});
        if (o.IsLinked()) owner.tree.InsertObject(o);
        return o;
    }
    // A world-space BSP's model at its own place.
    CWorldModelObject& Model(const std::vector<Brush>& brushes, std::uint32_t flags = kFlagSolid,
                             ObjectType type = OBJTYPE_WORLDMODEL, std::uint32_t bspFlags = 0) {
        const WorldBsp& bsp = Bsp(brushes, false, bspFlags);
        return Model(bsp, bsp.GetCentre(), {}, flags, type);
    }

    MoveWorldOwner owner;
    bool loaded = false;
    std::deque<LoadedBsp> bsps;
    std::deque<CQVObject> boxes;
    std::deque<CWorldModelObject> models;
    std::deque<CContainerObject> containers;
};
