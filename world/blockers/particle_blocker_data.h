// The world's particle-blocker polygons, offered to the game's particle code:
// the blockers near a box, each with its plane and vertical edge planes.
#pragma once

#include <cstdint>
#include <vector>

#include "core/memory/owned.h"
#include "qv_math_vector.h"
#include "qv_registry.h"
#include "qv_stream.h"

// Seeded afresh at each load, so both sides and every run shuffle alike.
inline constexpr std::uint64_t kParticleBlockerShuffleSeed = 0x5eed;

struct ParticleBlockerPoly {
  QVVector boundsMin;
  QVVector boundsMax;
  std::uint32_t vertexCount = 0;
  QVVector normal;
  float distance = 0.0f; // the negative of the file's value
  std::vector<QVVector> vertices;
  std::vector<QVPlane> edgePlanes; // (x, 0, z) normals, not normalised
};

// The registered instance; reach it through a holder of this name.
inline constexpr const char *kWorldParticleBlockerDataName = "IWorldParticleBlockerData.Default";
inline constexpr std::uint32_t kWorldParticleBlockerDataVersion = 0;

class IWorldParticleBlockerData : public IQVInterface {
public:
  // 0: GetClassName
  virtual ~IWorldParticleBlockerData() = default; // 1
  virtual void Unload() = 0;                      // 2
  virtual bool Load(IInStream &stream) = 0;       // 3
  virtual bool FindInBox(const QVVector &centre, const QVVector &halfExtents,
                         std::uint32_t *indices,
                         std::uint32_t &count) = 0; // 4
  virtual bool GetBlocker(std::uint32_t index, QVPlane &plane,
                          std::uint32_t &vertexCount,
                          const QVPlane *&edgePlanes) = 0; // 5
};

class CWorldParticleBlockerData final : public IWorldParticleBlockerData {
public:
  const char *GetClassName() const override {
    return "CWorldParticleBlockerData";
  }
  void Unload() override { blockers_.clear(); }
  // A cut or damaged section is refused whole. Records of fewer than three
  // vertices have no winding and are read and dropped.
  bool Load(IInStream &stream) override;
  // Every blocker whose bounds meet the box, bounds included; a null
  // array only counts.
  bool FindInBox(const QVVector &centre, const QVVector &halfExtents,
                 std::uint32_t *indices, std::uint32_t &count) override;
  bool GetBlocker(std::uint32_t index, QVPlane &plane,
                  std::uint32_t &vertexCount,
                  const QVPlane *&edgePlanes) override;

  std::uint32_t GetCount() const {
    return static_cast<std::uint32_t>(blockers_.size());
  }
  const ParticleBlockerPoly &Get(std::uint32_t index) const {
    return *blockers_[index];
  }

private:
  std::vector<QVOwned<ParticleBlockerPoly>> blockers_;
};
