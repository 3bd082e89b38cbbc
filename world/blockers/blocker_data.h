// The world's blocker polygons: invisible polygons that stop moving objects
// where the world geometry would let them pass.
#pragma once

#include <cstdint>
#include <vector>

#include "objects/base/chunk_allocator.h"
#include "qv_math_vector.h"
#include "qv_registry.h"
#include "qv_stream.h"
#include "world/sweep/shape_sweep.h"

// The plane comes first, so a polygon pointer is also a normal pointer.
struct BlockerPoly {
  QVVector normal;
  float distance = 0.0f;
  const QVVector *vertices = nullptr;
  std::uint32_t vertexCount = 0;
  QVVector centre;
  float radius = 0.0f;

  // L - (1 - |u . n|) r from the point; a point on the centre is 0 away.
  float EstimateDistance(const QVVector &point) const;
};

// Components smaller than this read as zero.
inline constexpr float kBlockerNormalSnap = 0.0001f;
QVVector SnapBlockerNormal(const QVVector &normal);

// The registered instance; reach it through a holder of this name.
inline constexpr const char *kWorldBlockerDataName = "IWorldBlockerData.Default";
inline constexpr std::uint32_t kWorldBlockerDataVersion = 0;

class IWorldBlockerData : public IQVInterface {
public:
  // 0: GetClassName
  virtual ~IWorldBlockerData() = default;       // 1
  virtual void Unload() = 0;                    // 2
  virtual bool Load(IInStream &stream) = 0;     // 3
  virtual bool SweepBox(const QVVector &start, const QVVector &end,
                        const QVVector &halfExtents, const SweepShape &shape,
                        float &fraction, QVVector &normal) = 0; // 4
};

class CWorldBlockerData final : public IWorldBlockerData {
public:
  const char *GetClassName() const override { return "CWorldBlockerData"; }
  void Unload() override;
  // A cut or damaged section is refused whole: nothing stays loaded.
  bool Load(IInStream &stream) override;
  bool SweepBox(const QVVector &start, const QVVector &end,
                const QVVector &halfExtents, const SweepShape &shape,
                float &fraction, QVVector &normal) override;

  std::uint32_t GetCount() const { return count_; }
  const BlockerPoly &GetPoly(std::uint32_t index) const {
    return polys_[index];
  }

private:
  // The polygons, then every polygon's vertices, in one block.
  CChunkBlock block_;
  BlockerPoly *polys_ = nullptr;
  std::uint32_t count_ = 0;
  std::vector<const BlockerPoly *> candidates_; // reused by every sweep
  SweepPolyBuffer temp_;
};
