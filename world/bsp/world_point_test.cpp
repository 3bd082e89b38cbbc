/*
 * Visits the objects the tree finds at a point and walks each main world model's BSP with the
 * point brought into that model's space.
 */
#include "world/bsp/world_point_test.h"

#include "world/bsp/world_model_object.h"
#include "world/tree/world_tree.h"

namespace {

struct PointTest {
    QVVector point;
    bool outside = true;
};

void TestObject(CQVObject& object, void* user) {
    PointTest& test = *static_cast<PointTest*>(user);
    if (!(object.internalFlags & kInternalMainWorldModel)) return;
    if (object.type != OBJTYPE_WORLDMODEL && object.type != OBJTYPE_CONTAINER) return;
    const auto& model = static_cast<const CWorldModelObject&>(object);
    if (!model.bsp) return;
    // Only ever lowers the answer, so one solid hit stands whatever follows; with no model it
    // stays outside.
    if (!IsPointOutsideSolid(model.bsp->root, model.worldToObject.Apply(test.point))) test.outside = false;
}

}  // namespace

bool TestPointInWorldModels(const CWorldTree& tree, const QVVector& point) {
    PointTest test{point};
    tree.FindObjectsAtPoint(point, TestObject, &test);
    return test.outside;
}
