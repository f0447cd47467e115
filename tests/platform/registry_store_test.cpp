// The registry store: roots, names, values and deletion.
#include <gtest/gtest.h>

#include "machine/machine.h"
#include "registry/registry_store.h"

using sim::RegistryStore;

// Checks how the registry store finds keys and values, what overwriting and deleting do, and how
// injected write failures count down. A last test checks that a machine makes each part once and
// is the current one while it lives.
TEST(RegistryStore, RootsAndNamesCompareWithoutCase) {
  RegistryStore r;
  r.setDword("\\Registry\\Machine\\System\\CurrentControlSet\\Services\\zelvac\\Device0", "SoftImageSupport", 1);
  EXPECT_EQ(r.dword("HKEY_LOCAL_MACHINE\\SYSTEM\\currentcontrolset\\Services\\ZELVAC\\Device0", "SoftimageSupport"),
            1u);
  // Only the deeper Device0 key was written, so setting a value also makes the parent keys.
  EXPECT_TRUE(r.keyExists("HKLM\\System\\CurrentControlSet"));
  EXPECT_FALSE(r.keyExists("HKLM\\Software"));
  EXPECT_FALSE(r.dword("HKLM\\System\\CurrentControlSet\\Services\\zelvac\\Device0", "Missing"));
}

TEST(RegistryStore, OverwriteKeepsOrderAndDeleteRemovesSubtree) {
  RegistryStore r;
  r.setDword("HKLM\\A\\B", "x", 1);
  r.setString("HKLM\\A\\B", "y", "text");
  // "X" names the same value as "x": the number becomes 2, while the first spelling and place
  // stay.
  r.setDword("HKLM\\A\\B", "X", 2);
  EXPECT_EQ(r.valueNames("HKLM\\A\\B"), (std::vector<std::string>{"x", "y"}));
  EXPECT_EQ(r.dword("HKLM\\A\\B", "x"), 2u);
  EXPECT_EQ(r.value("HKLM\\A\\B", "y")->asString(), "text");
  EXPECT_EQ(r.subKeys("HKLM\\A"), (std::vector<std::string>{"B"}));
  EXPECT_TRUE(r.deleteKey("HKLM\\A"));
  EXPECT_FALSE(r.keyExists("HKLM\\A\\B"));
}

TEST(RegistryStore, ShortValueIsNoDword) {
  RegistryStore r;
  r.setValue("HKLM\\K", "b", {sim::REG_BINARY, {1, 2}});
  EXPECT_FALSE(r.dword("HKLM\\K", "b"));
}

TEST(RegistryStore, WriteFailureCountsDown) {
  sim::Faults faults;
  RegistryStore r{&faults};
  // With a count of 2 the first call passes, the second fails and the third passes again, so the
  // fault fires once.
  faults.failAfter(sim::RegistryCall::Write, 2);
  EXPECT_FALSE(r.writeShouldFail());
  EXPECT_TRUE(r.writeShouldFail());
  EXPECT_FALSE(r.writeShouldFail());
}

namespace {
struct Counter {
  explicit Counter(sim::Machine&) { ++made; }
  // Static, so it counts over the whole process and not per machine.
  static inline int made = 0;
};
}  // namespace

TEST(Machine, PartsAreMadeOnceAndTheMachineIsCurrent) {
  sim::Machine m{sim::Machine::Defaults().processors(0x3)};
  EXPECT_EQ(&sim::Machine::current(), &m);
  EXPECT_EQ(m.config().kernel32.activeProcessorMask, 0x3u);
  m.part<Counter>();
  m.part<Counter>();
  EXPECT_EQ(Counter::made, 1);
}
