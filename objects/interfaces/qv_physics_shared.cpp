#include "objects/interfaces/qv_physics_shared.h"

#include "objects/base/qv_object.h"

QVResult CQVPhysicsShared::IsWorldTreeLinkedModel(CQVObject* object) {
    // Binding a world model to the main BSP sets this internal bit.
    const bool main = object && object->GetType() == OBJTYPE_WORLDMODEL &&
                      (object->internalFlags & kInternalMainWorldModel) != 0;
    return main ? kQVAnswerYes : kQVAnswerNo;
}
