// Writes the seed corpus of the blocker fuzzers: a room, a sloped triangle
// and an empty section, or particle blockers of four, two and no vertices.
#include <cstdio>
#include <string>
#include <vector>

#include "fuzz/support/seed_file.h"
#include "tools/world/blocker_writer.h"

namespace {

// Writes either blocker polygons or particle blockers, chosen when the program is built by
// QV_SEED_PARTICLE_BLOCKERS, so one source serves two corpora. Both helpers work alike: a record
// writer collects the section and its bytes become one file. The polygons are given with a normal,
// a plane distance and their vertices, which have to agree with each other.
bool WriteSeed(const std::string &folder, const std::string &name,
               const std::vector<BlockerSource> &polys) {
  CWorldRecordWriter writer;
  WriteBlockerSection(writer, polys);
  return fuzz_WriteSeedFile(folder, name, writer.Bytes());
}

// Called only when the particle macro is defined; the attribute keeps the other build free of an
// unused-function warning.
[[maybe_unused]] bool WriteParticleSeed(const std::string &folder, const std::string &name,
                       const std::vector<ParticleBlockerSource> &blockers) {
  CWorldRecordWriter writer;
  WriteParticleBlockerSection(writer, blockers);
  return fuzz_WriteSeedFile(folder, name, writer.Bytes());
}

} // namespace

static int WriteSeeds(const std::string& folder) {
#ifdef QV_SEED_PARTICLE_BLOCKERS
  const ParticleBlockerSource square{
      {0, 1, 0},
      0,
      {{-10, 0, -10}, {-10, 0, 10}, {10, 0, 10}, {10, 0, -10}}};
  // Two vertices: a record the reader drops.
  const ParticleBlockerSource sliver{{1, 0, 0}, -5, {{5, 0, 0}, {5, 1, 0}}};
  // "sliver" puts a good record after the dropped one, so the reader must still consume the
  // dropped record in full to find the next. A failed write skips the seeds after it.
  const bool particles_ok = WriteParticleSeed(folder, "square", {square}) &&
                            WriteParticleSeed(folder, "sliver", {sliver, square}) &&
                            WriteParticleSeed(folder, "empty", {});
  // Returning here leaves the polygon seeds below compiled but not run in this build.
  return particles_ok ? 0 : 1;
#endif
  const BlockerSource floor{
      {0, 1, 0},
      0,
      {{-100, 0, -100}, {-100, 0, 100}, {100, 0, 100}, {100, 0, -100}}};
  // The distance is the normal times any vertex: -1 times x = 100 gives -100.
  const BlockerSource wall{
      {-1, 0, 0},
      -100,
      {{100, -50, -100}, {100, 50, -100}, {100, 50, 100}, {100, -50, 100}}};
  // The normal is about one unit long, and the third vertex gives 0.7071 * 10 - 0.7071 * 10 = 0,
  // so the plane goes through the origin.
  const BlockerSource slope{
      {0, 0.7071f, 0.7071f}, 0, {{0, 0, 0}, {10, 0, 0}, {0, 10, -10}}};
  const bool ok = WriteSeed(folder, "room", {floor, wall}) &&
                  WriteSeed(folder, "slope", {slope}) &&
                  WriteSeed(folder, "empty", {});
  return ok ? 0 : 1;
}

int main(int argc, char** argv) { return fuzz_SeedMain(argc, argv, WriteSeeds); }
