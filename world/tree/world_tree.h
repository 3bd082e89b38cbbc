// The world tree: the quad tree over x and z in which one side keeps its
// objects, each in the deepest square that holds its whole box. The world
// file fixes how far each square is split.
#pragma once

#include <cstdint>
#include <memory>

#include "objects/base/object_links.h"
#include "objects/base/object_owner.h"
#include "qv_math_vector.h"
#include "qv_stream.h"

class CQVObject;

// The walks recurse once per level.
inline constexpr std::uint32_t kMaxWorldTreeDepth = 32;
// Below this a segment counts as parallel to an edge.
inline constexpr float kWorldTreeParallelEpsilon = 0.001f;

using WorldTreeObjectFn = void (*)(CQVObject& object, void* user);
using WorldTreeSegmentFn = std::uint8_t (*)(CQVObject& object, void* user);

class CWorldTree final : public IObjectWorldTree {
public:
    CWorldTree() = default;
    ~CWorldTree();
    CWorldTree(const CWorldTree&) = delete;
    CWorldTree& operator=(const CWorldTree&) = delete;

    // A damaged or cut section leaves the tree reset (objects unlinked).
    bool Load(IInStream& stream);
    // The other tree's y range, squares and splits; no objects.
    bool CopyLayout(const CWorldTree& other);
    // Unlinks every object and goes back to the root alone.
    void Term();

    // Lets the object link itself first, else places it by its box.
    void InsertObject(CQVObject& object) override;
    WorldTreeNode* GetRootNode() override { return &root_; }

    // Objects whose boxes overlap the box strictly on all three axes. The
    // callback may unlink the object it is given, and no other.
    void FindObjectsInBox(const QVVector& boxMin, const QVVector& boxMax, WorldTreeObjectFn callback, void* user) const;
    void FindObjectsAtPoint(const QVVector& point, WorldTreeObjectFn callback, void* user) const {
        FindObjectsInBox(point, point, callback, user);
    }
    // Offers the callback every object in each square the segment reaches
    // (x and z only); 1 when any callback answered non-zero.
    std::uint8_t WalkSegment(const QVVector& from, const QVVector& to, WorldTreeSegmentFn callback, void* user) const;

    float GetMinY() const { return minY_; }
    float GetMaxY() const { return maxY_; }
    std::uint32_t GetNodeCount() const { return nodeCount_; }
    const WorldTreeNode& GetRoot() const { return root_; }

private:
    struct NodeArrayFree {
        void operator()(WorldTreeNode* nodes) const;
    };
    using NodeArray = std::unique_ptr<WorldTreeNode[], NodeArrayFree>;

    bool AllocateNodes(std::uint32_t nodeCount);
    void SetRootSquare(float minX, float maxX, float minZ, float maxZ);
    // The next four unused nodes become the node's children; false when the
    // array has no four left.
    bool Split(WorldTreeNode& node);
    bool CopySplits(WorldTreeNode& mine, const WorldTreeNode& theirs);
    void InsertByBox(CQVObject& object);

    float minY_ = 0.0f;
    float maxY_ = 0.0f;
    std::uint32_t nodeCount_ = 1;
    WorldTreeNode root_;
    NodeArray nodes_;
    std::uint32_t nodesGiven_ = 0;
};
