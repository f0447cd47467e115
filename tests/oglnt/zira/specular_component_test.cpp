// The specular power: interpolated between lazily computed table entries
// up to N.H = 1, computed directly above it.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "oglnt/zira/pipe_state.h"
#include "oglnt/zira/specular_component.h"

namespace {

class SpecularComponent : public ::testing::Test {
 protected:
  void SetUp() override {
    pipe->currentMaterial = &pipe->frontMaterial;
    shininess(2.0f);
  }
  void shininess(float k) {
    PipeMaterialRecord& m = pipe->frontMaterial;
    m.shininess = k;
    for (float& t : m.specularTable) t = SPECULAR_NOT_COMPUTED;
    m.specularTablePointer = m.specularTable;
  }
  int computedEntries() const {
    int n = 0;
    for (float t : pipe->frontMaterial.specularTable) n += t != SPECULAR_NOT_COMPUTED ? 1 : 0;
    return n;
  }
  float entry(int i) const { return pipe->frontMaterial.specularTable[i]; }
  float power(float x) { return warpfCalculateSpecularComponent(pipe.get(), x); }

  std::unique_ptr<PipeState> pipe{new PipeState{}};
};

TEST_F(SpecularComponent, InterpolatesBetweenTheTwoEntriesAroundTheCosine) {
  // x = 0.5 lies between 127/255 and 128/255: those two entries, (127/255)^2
  // and (128/255)^2, are computed and nothing else.
  const double low = 127.0 * 127.0 / 65025.0, high = 128.0 * 128.0 / 65025.0;
  const double want = low + (0.5 - 127.0 / 255.0) * (high - low) * 255.0;
  EXPECT_NEAR(power(0.5f), want, 1e-6);
  EXPECT_NEAR(want, 0.25, 1e-5);  // the interpolation error of this table at 0.5
  EXPECT_EQ(computedEntries(), 2);
  EXPECT_NEAR(entry(127), low, 1e-7);
  EXPECT_NEAR(entry(128), high, 1e-7);
  // Computed once: a second call in the same interval adds no entry.
  power(0.499f);
  EXPECT_EQ(computedEntries(), 2);
}

TEST_F(SpecularComponent, OneUsesTheLastTwoEntriesAndAboveOneIsExact) {
  EXPECT_FLOAT_EQ(power(1.0f), 1.0f);
  EXPECT_EQ(computedEntries(), 2);
  EXPECT_NE(entry(254), SPECULAR_NOT_COMPUTED);
  EXPECT_NE(entry(255), SPECULAR_NOT_COMPUTED);
  shininess(10.0f);
  EXPECT_NEAR(power(1.05f), std::pow(static_cast<double>(1.05f), 10.0), 1e-6);
  EXPECT_EQ(computedEntries(), 0);
}

TEST_F(SpecularComponent, ShininessZeroGivesOneEverywhere) {
  shininess(0.0f);
  for (float x : {0.001f, 0.3f, 0.999f, 1.0f}) EXPECT_FLOAT_EQ(power(x), 1.0f) << x;
}

TEST(SpecularEntryCosines, EachIsTheFloatNearestToTheEntryOverTheLastEntry) {
  // The quotients the interpolation reads instead of dividing: i / 255 in
  // double, rounded once to float (i / 255 has no float tie to round).
  for (int i = 0; i < SPECULAR_TABLE_ENTRIES; ++i)
    EXPECT_EQ(specular::kEntryCosines[i], static_cast<float>(static_cast<double>(i) / 255.0)) << i;
  EXPECT_EQ(specular::kEntryCosines[255], 1.0f);
}

}  // namespace
