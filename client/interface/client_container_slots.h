// The client interface's container queries: the Container objects an object
// is in, and the objects a Container holds. Both count every match and
// store only the first maximum; a null array only counts.
#pragma once

#include <cstdint>

class CQVObject;
class ObjectMgr;

std::uint32_t cl_GetObjectContainers(ObjectMgr& objects, const CQVObject& object, CQVObject** out,
                                     std::uint32_t maximum);
// 0 for an object that is not a Container.
std::uint32_t cl_GetContainedObjects(ObjectMgr& objects, const CQVObject& container, CQVObject** out,
                                     std::uint32_t maximum);
