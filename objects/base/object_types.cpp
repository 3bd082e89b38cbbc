/*
 * Turns a type number into its name by indexing a table ordered like ObjectType.
 */
#include "objects/base/object_types.h"

const char* obj_GetTypeName(std::uint32_t type) {
    static const char* const kNames[kObjectTypeCount] = {"Object", "Model",     "WorldModel",  "Light",
                                                         "Camera", "Container", "CustomRender"};
    return type < kObjectTypeCount ? kNames[type] : nullptr;
}
