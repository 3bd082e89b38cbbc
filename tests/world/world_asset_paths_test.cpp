/*
 * Checks the helpers that find an asset's extension, join folder and file name into a bounded
 * buffer, and decide at which list positions progress is reported. They are plain functions
 * without shared state, so the tests need no fixture.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "world/assets/world_asset_paths.h"

namespace {

TEST(WorldAssetPaths, ExtensionsStopAtTheLastSlash) {
  struct Case {
    const char *name;
    const char *extension; // null: none
  };
  // The last dot after the last slash of either kind decides. A name that ends in its dot has an
  // empty extension, which is different from having none.
  for (const Case &k : {Case{"rock.mdl", "mdl"}, Case{"a.b.tex", "tex"},
                        Case{"dir.v2\\rock", nullptr},
                        Case{"dir.v2/rock", nullptr}, Case{"rock", nullptr},
                        Case{"rock.", ""}, Case{"dir.v2\\rock.snd", "snd"}}) {
    const char *found = wa_AssetExtension(k.name);
    if (!k.extension) {
      EXPECT_EQ(found, nullptr) << k.name;
    } else {
      ASSERT_NE(found, nullptr) << k.name;
      EXPECT_STREQ(found, k.extension) << k.name;
    }
  }
}

TEST(WorldAssetPaths, PathsThatDoNotFitComeOutEmpty) {
  struct Case {
    std::size_t dirLength;
    std::size_t fileLength;
    bool fits;
  };
  // 300 characters would pass a check on lengths modulo 256.
  for (const Case &k :
       {Case{10, 8, true}, Case{200, 59, true}, Case{200, 60, false},
        Case{300, 4, false}, Case{256, 1, true}}) {
    const std::string dir(k.dirLength, 'd');
    const std::string file(k.fileLength, 'f');
    // The buffer is 64 bytes longer than the size passed on and filled with a marker, so a write
    // past the limit changes a byte the test can look at.
    std::vector<char> buffer(kAssetPathBufferSize + 64, 'x');
    // The join adds a backslash and a terminator: 200 + 59 + 2 is 261 and just fits, while 200 +
    // 60 + 2 is 262 and does not.
    wa_BuildAssetPath(dir.c_str(), file.c_str(), buffer.data(),
                      kAssetPathBufferSize);
    EXPECT_EQ(std::string(buffer.data()),
              k.fits ? dir + "\\" + file : std::string())
        << k.dirLength;
    EXPECT_EQ(buffer[kAssetPathBufferSize], 'x')
        << k.dirLength; // nothing written past the buffer
  }
}

TEST(WorldAssetPaths, ProgressIsPacedByTheListLength) {
  const AssetProgressPlan plan = wa_PlanAssetProgress(45);
  EXPECT_EQ(plan.steps, 2u);
  EXPECT_EQ(plan.interval, 22u);
  std::vector<std::uint32_t> reported;
  for (std::uint32_t i = 0; i < 45; ++i) {
    // Position 44 is both a multiple of 22 and the last one, and is listed once.
    if (wa_ReportsAt(plan, i))
      reported.push_back(i);
  }
  EXPECT_EQ(reported, (std::vector<std::uint32_t>{0, 22, 44}));
  // The fraction divides by the count less one, so 22/44 is one half. A list of one would divide
  // by zero and gives 1.0 instead.
  EXPECT_FLOAT_EQ(wa_ProgressFraction(22, 45), 0.5f);
  EXPECT_EQ(wa_ProgressFraction(0, 1), 1.0f);
  // An empty list still gets an interval of 1, so the interval can be used as a divisor.
  EXPECT_EQ(wa_PlanAssetProgress(0).interval, 1u);
  EXPECT_EQ(wa_PlanAssetProgress(1000).steps, 10u);
}

} // namespace
