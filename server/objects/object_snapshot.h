// The server's objects at one moment, held by weak references, for walks
// during which the game may create and remove objects: an object removed
// meanwhile reads null, one created meanwhile is not in the walk.
#pragma once

#include <cstdint>

#include "core/base/ring_link.h"

class CObjectRef;
class CQVObject;
struct CServerObjData;

enum class SnapshotScope {
    kEveryObject,
    // The front of the list up to the first deactivated object.
    kActiveObjects,
};

class CObjectSnapshot {
public:
    // In list order. Empty when memory runs out; objects whose removal is
    // pending take no reference and read null.
    explicit CObjectSnapshot(const CountedRing<CServerObjData>& objects,
                             SnapshotScope scope = SnapshotScope::kEveryObject);
    ~CObjectSnapshot();
    CObjectSnapshot(const CObjectSnapshot&) = delete;
    CObjectSnapshot& operator=(const CObjectSnapshot&) = delete;

    std::uint32_t Count() const { return count_; }
    // The object, or null once it is gone.
    CQVObject* Get(std::uint32_t index) const;

private:
    CObjectRef* refs_ = nullptr;
    std::uint32_t count_ = 0;
};
