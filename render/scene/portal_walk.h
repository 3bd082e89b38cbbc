// The portal walk: from the sector holding a start point through the
// portals it can see, narrowing a stack of clip planes at each one, into
// lists of sectors, world render blocks and objects. Also the box search
// used when there is no walk, and the plain test of an object array.
#pragma once

#include <cstdint>
#include <vector>

#include "render/scene/vis_tests.h"

class CQVObject;
class WorldSectorData;
struct RenderBsp;
struct WorldBlockEntry;
struct WorldPortal;
struct WorldSector;

// Modes: every world render block of a sector, only its shadow blocks, or
// the sectors alone.
inline constexpr std::uint32_t kVisModeAllBlocks = 0;
inline constexpr std::uint32_t kVisModeSectorsOnly = 1;
inline constexpr std::uint32_t kVisModeShadowBlocks = 2;
// The clipper's buffers; the sectors reader refuses bigger portals.
inline constexpr std::uint32_t kClipPortalVertices = 128;
inline constexpr std::uint32_t kClipPlaneGrowth = 256;
// Portal edges shorter than 0.1 give no plane.
inline constexpr float kMinPortalEdgeSqr = 0.01f;
// The eye nearer a portal's plane than this sees through it unnarrowed.
inline constexpr float kEyeOnPortal = 0.1f;

// Any list may be absent.
struct VisLists {
    std::vector<WorldSector*>* sectors = nullptr;
    std::vector<WorldBlockEntry*>* blocks = nullptr;
    std::vector<CQVObject*>* objects = nullptr;
};

// What a walk reads: the sectors and the main render world's nodes.
struct VisWorld {
    WorldSectorData* sectors = nullptr;
    RenderBsp* bsp = nullptr;
    // The client world and the main render BSP.
    static VisWorld Client();
};

// One array shared by every walk; it only grows, in steps of 256 planes.
class ClipPlaneStack {
public:
    // Room for at least `needed` planes, the contents kept.
    void Reserve(std::uint32_t needed);
    void Load(std::uint32_t planeCount, const ClipPlane* planes);
    void Push(const ClipPlane& plane);
    void PopTo(std::uint32_t top) { count_ = top; }
    std::uint32_t Count() const { return count_; }
    std::uint32_t Capacity() const { return static_cast<std::uint32_t>(planes_.size()); }
    ClipPlane* At(std::uint32_t index) { return planes_.data() + index; }

private:
    std::vector<ClipPlane> planes_;
    std::uint32_t count_ = 0;
};
ClipPlaneStack& GetClipPlaneStack();

bool PortalTouchesVolume(const WorldPortal& portal, const VisVolume& volume);
// The portal clipped by the planes into one of the two static buffers; the
// vertex count left, 0 when it is not visible. Only the first 128 minus the
// portal's vertex count planes are applied, so the result always fits.
std::uint32_t ClipPortal(const WorldPortal& portal, std::uint32_t planeCount, const ClipPlane* planes,
                         const QVVector** clipped);
// Pushes one plane through the eye per edge long enough; the count pushed.
std::uint32_t AddPortalEdgePlanes(const QVVector& eye, std::uint32_t vertexCount, ClipPlaneStack& stack,
                                  const QVVector* vertices, bool eyeOnPositiveSide);

// False, with the marks cleared and *visitedVisible 0, when the start point
// is in no enabled sector, or when another walk is running (then nothing is
// touched).
bool FindVisibleFromPoint(const VisWorld& world, const VisVolume& volume, std::uint32_t planeCount,
                          const ClipPlane* planes, const VisLists& lists, bool clearMarks, std::uint32_t mode,
                          std::uint32_t* visitedVisible);
bool FindVisibleFromPoint(const VisVolume& volume, std::uint32_t planeCount, const ClipPlane* planes,
                          const VisLists& lists, bool clearMarks, std::uint32_t mode, std::uint32_t* visitedVisible);
// Every enabled sector the box reaches whose bounds pass the planes; false
// only while another walk runs.
bool FindVisibleInBox(const VisWorld& world, const VisVolume& volume, const float box[6], std::uint32_t planeCount,
                      const ClipPlane* planes, const VisLists& lists, bool clearMarks, std::uint32_t mode,
                      std::uint32_t* visitedVisible);
bool FindVisibleInBox(const VisVolume& volume, const float box[6], std::uint32_t planeCount,
                      const ClipPlane* planes, const VisLists& lists, bool clearMarks, std::uint32_t mode,
                      std::uint32_t* visitedVisible);
// Non-null objects of the array, each once, that pass the volume and planes.
bool AddVisibleObjectsFromList(const VisVolume& volume, std::uint32_t planeCount, const ClipPlane* planes,
                               std::uint32_t objectCount, CQVObject* const* objects, std::vector<CQVObject*>& out,
                               bool clearMarks);
// The sectors' in-list bytes; with `all` also the blocks' and objects' marks.
void ClearVisibleMarks(const VisLists& lists, bool all);
