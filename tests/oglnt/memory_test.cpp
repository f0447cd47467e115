// The memory helpers under the GL error convention, the pipeline's wrappers
// and the diagnostics that keep stated behaviour.
#include <gtest/gtest.h>

#include <cstring>

#include "driver_fixture.h"
#include "oglnt/diagnostics.h"
#include "oglnt/gl_context.h"
#include "oglnt/memory.h"
#include "oglnt/zira/memory.h"
#include "oglnt/zira/seg_fault.h"

namespace oglt {
namespace {

using Op = sim::Kernel32State::Op;

// The machine comes first because k32 refers to a part of it. The context starts zeroed, so no
// error is pending, and liveBlocks() lets a test check at its end that nothing remains allocated.
class Memory : public ::testing::Test {
 protected:
  sim::Machine machine{sim::Machine::Defaults()};
  sim::Kernel32State& k32 = machine.part<sim::Kernel32State>();
  GLContext gc{};
};

// A size of zero is no failure: the result is null as for a failed call, and only the untouched
// error code tells the two apart. For the calloc forms a zero in either factor is enough.
TEST_F(Memory, ZeroBytesGiveNullAndRecordNothing) {
  EXPECT_EQ(__glMalloc(&gc, 0, __FILE__, __LINE__), nullptr);
  EXPECT_EQ(__glCalloc(&gc, 0, 16), nullptr);
  EXPECT_EQ(__glCalloc(&gc, 16, 0), nullptr);
  EXPECT_EQ(__glRealloc(&gc, nullptr, 0, 0), nullptr);
  EXPECT_EQ(warpfMalloc(&gc, 0, __FILE__, __LINE__), nullptr);
  EXPECT_EQ(warpfCalloc(&gc, 0, 4), nullptr);
  EXPECT_EQ(gc.glErrorCode, GL_NO_ERROR);
  EXPECT_EQ(k32.liveBlocks(), 0u);
}

TEST_F(Memory, FirstErrorSticks) {
  sim::faults().failAfter(Op::Allocation, 1);
  EXPECT_EQ(__glMalloc(&gc, 64, __FILE__, __LINE__), nullptr);
  EXPECT_EQ(gc.glErrorCode, GL_OUT_OF_MEMORY);
  // An armed failure is used up by one allocation, so it is armed again before each call that
  // should fail.
  sim::faults().failAfter(Op::Allocation, 1);
  EXPECT_EQ(__glCalloc(&gc, 4, 4), nullptr);
  EXPECT_EQ(gc.glErrorCode, GL_OUT_OF_MEMORY);

  GLContext other{};
  other.glErrorCode = GL_INVALID_ENUM;  // pending, not yet read
  sim::faults().failAfter(Op::Allocation, 1);
  EXPECT_EQ(__glMalloc(&other, 64, __FILE__, __LINE__), nullptr);
  // The failure would have recorded GL_OUT_OF_MEMORY. That the other code is still there shows
  // that a later error does not replace one the application has not read.
  EXPECT_EQ(other.glErrorCode, GL_INVALID_ENUM);

  sim::faults().failAfter(Op::Allocation, 1);
  EXPECT_EQ(__glMalloc(nullptr, 64, __FILE__, __LINE__), nullptr);  // nothing to record in
  EXPECT_EQ(k32.liveBlocks(), 0u);
}

TEST_F(Memory, CallocZeroFillsAndRefusesAProductThatDoesNotFit) {
  auto* p = static_cast<unsigned char*>(__glCalloc(&gc, 10, 7));
  ASSERT_NE(p, nullptr);
  for (int i = 0; i < 70; ++i) EXPECT_EQ(p[i], 0);
  __glFree(&gc, p);
  // 0x10000 x 0x10001 overflows 32 bits: no short block, an error instead.
  EXPECT_EQ(__glCalloc(&gc, 0x10000, 0x10001), nullptr);
  // The product is 0x100010000. Cut to 32 bits it would be 0x10000, and the caller would get 65536
  // bytes for a much larger array.
  EXPECT_EQ(gc.glErrorCode, GL_OUT_OF_MEMORY);
  EXPECT_EQ(k32.liveBlocks(), 0u);
}

TEST_F(Memory, ReallocCases) {
  // Null block: a fresh block.
  auto* p = static_cast<char*>(__glRealloc(&gc, nullptr, 0, 8));
  ASSERT_NE(p, nullptr);
  // Eight bytes include the terminating zero, so the later string comparisons find an end.
  std::memcpy(p, "abcdefg", 8);
  // Growing keeps the contents.
  p = static_cast<char*>(__glRealloc(&gc, p, 8, 4096));
  ASSERT_NE(p, nullptr);
  EXPECT_STREQ(p, "abcdefg");
  // A failed resize keeps the old block valid and records the error.
  sim::faults().failAfter(Op::Allocation, 1);
  // The result is not assigned to p: the old block still belongs to the caller, and overwriting p
  // would lose it.
  EXPECT_EQ(__glRealloc(&gc, p, 4096, 1 << 20), nullptr);
  EXPECT_EQ(gc.glErrorCode, GL_OUT_OF_MEMORY);
  EXPECT_STREQ(p, "abcdefg");
  // Old size 0: a fresh block; the old one is not touched.
  char* q = static_cast<char*>(__glRealloc(&gc, p, 0, 16));
  ASSERT_NE(q, nullptr);
  EXPECT_NE(q, p);
  EXPECT_STREQ(p, "abcdefg");
  // New size 0 frees.
  EXPECT_EQ(__glRealloc(&gc, q, 16, 0), nullptr);
  // p is still the test's to free, since the call with old size 0 made a separate block and left
  // this one alone.
  __glFree(&gc, p);
  __glFree(&gc, nullptr);
  EXPECT_EQ(k32.liveBlocks(), 0u);
}

// kelfRealloc takes no context, so a failure can be seen only in the null result; the old contents
// stay valid.
TEST_F(Memory, KelfReallocRecordsNothing) {
  auto* p = static_cast<char*>(kelfRealloc(nullptr, 0, 4));
  ASSERT_NE(p, nullptr);
  std::memcpy(p, "xyz", 4);
  sim::faults().failAfter(Op::Allocation, 1);
  EXPECT_EQ(kelfRealloc(p, 4, 64), nullptr);
  EXPECT_STREQ(p, "xyz");
  // Shrinking to two bytes cuts off the terminator, so the contents are compared by length and not
  // as a string.
  p = static_cast<char*>(kelfRealloc(p, 4, 2));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(std::memcmp(p, "xy", 2), 0);
  __glFree(nullptr, p);
  EXPECT_EQ(gc.glErrorCode, GL_NO_ERROR);
  EXPECT_EQ(k32.liveBlocks(), 0u);
}

TEST_F(Memory, PipelineWrappers) {
  sim::faults().failAfter(Op::Allocation, 1);
  EXPECT_EQ(warpfMalloc(&gc, 32, __FILE__, __LINE__), nullptr);
  EXPECT_EQ(gc.glErrorCode, GL_OUT_OF_MEMORY);
  void* p = warpfRealloc(&gc, nullptr, 0, 32);
  ASSERT_NE(p, nullptr);
  p = warpfRealloc(&gc, p, 32, 64);
  ASSERT_NE(p, nullptr);
  // New size 0 releases the block, so p must not be freed again.
  EXPECT_EQ(warpfRealloc(&gc, p, 64, 0), nullptr);
  auto* z = static_cast<unsigned char*>(warpfCalloc(&gc, 3, 5));
  ASSERT_NE(z, nullptr);
  for (int i = 0; i < 15; ++i) EXPECT_EQ(z[i], 0);
  warpfFree(&gc, z);
  warpfFree(&gc, nullptr);
  EXPECT_EQ(k32.liveBlocks(), 0u);
}

TEST_F(Memory, AlignedAllocation) {
  void* raw = nullptr;
  void* aligned = nullptr;
  // EXPECT_EQ takes its arguments by reference and compares them after the call, so this sees the
  // pointer the call has just stored.
  EXPECT_EQ(warpfAlignedMalloc(24800, 16, &raw, &aligned), aligned);
  ASSERT_NE(raw, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(aligned) % 16, 0u);
  EXPECT_GE(static_cast<char*>(aligned), static_cast<char*>(raw));
  // The bytes lost by moving up to the boundary must be covered by the allocation. If the aligned
  // pointer lay 8 bytes further on, the block would need at least 24808.
  EXPECT_GE(LocalSize(raw) - (static_cast<char*>(aligned) - static_cast<char*>(raw)), 24800u);
  const auto* bytes = static_cast<unsigned char*>(aligned);
  for (int i = 0; i < 24800; ++i) ASSERT_EQ(bytes[i], 0);
  // The raw pointer is the one to free; LocalFree takes what the allocation returned, not an
  // address inside it.
  LocalFree(raw);
  sim::faults().failAfter(Op::Allocation, 1);
  // Both variables still hold the earlier pointers, so the nulls below show that a failed call
  // clears them.
  EXPECT_EQ(warpfAlignedMalloc(64, 16, &raw, &aligned), nullptr);
  EXPECT_EQ(raw, nullptr);
  EXPECT_EQ(aligned, nullptr);
  EXPECT_EQ(k32.liveBlocks(), 0u);
}

TEST_F(Memory, CurrentContextHelpersRecordInTheThreadsContext) {
  // No record: nothing to record in.
  sim::faults().failAfter(Op::Allocation, 1);
  EXPECT_EQ(__cwMalloc(16), nullptr);
  ThreadRecord record{};
  record.currentContext = &gc;
  TebSetGlSlot(&record);
  sim::faults().failAfter(Op::Allocation, 1);
  EXPECT_EQ(__cwMalloc(16), nullptr);
  EXPECT_EQ(gc.glErrorCode, GL_OUT_OF_MEMORY);
  // The slot points at a record on this test's stack and has to be cleared before the record goes
  // out of scope.
  TebSetGlSlot(nullptr);
}

TEST_F(Memory, MemoryChecker) {
  EXTmemcheckInit();
  auto* block =
      static_cast<ULONG*>(EXTalloc(64, 12, "a_source_file_name_that_is_rather_longer_than_fifty_two_bytes.cpp"));
  ASSERT_NE(block, nullptr);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(block[i], MEM_CHECK_FILL);  // the first quarter: 16 bytes
  EXPECT_EQ(EXTcheck(block), 64u);
  // The index is looked up while the block is recorded; after EXTfree the same address gives -1.
  const int index = EXTindex(block);
  ASSERT_GE(index, 0);
  // The name is longer than its field and is cut so that the last byte remains for the terminator.
  EXPECT_EQ(std::strlen(mem_array[index].file), static_cast<size_t>(MEM_CHECK_FILE_BYTES - 1));
  EXPECT_EQ(mem_array[index].line, 12);
  int unrecorded = 0;
  // An address the checker has not recorded gives size 0 and index -1.
  EXPECT_EQ(EXTcheck(&unrecorded), 0u);
  EXPECT_EQ(EXTindex(&unrecorded), -1);
  EXTfree(block);
  EXPECT_EQ(EXTindex(block), -1);
  EXPECT_EQ(k32.liveBlocks(), 0u);
}

TEST_F(Memory, InertDiagnostics) {
  EXPECT_EQ(cwPartnerGetString(GL_VENDOR), nullptr);
  EXPECT_EQ(cwPartnerGetOglName(), nullptr);
  EXPECT_EQ(openConsole(), 1);
  EXPECT_EQ(tprintf("%d", 1), 0);
  EXPECT_EQ(_moor_printf("x"), 0);
  RasterizationTraceNode a{}, b{};
  traceRasterization(&a);
  traceRasterization(&b);
  // The second visit to a raises its count to 2 but does not link it again. A node enters at the
  // head on its first visit, so the list stays b, then a.
  traceRasterization(&a);
  EXPECT_EQ(a.count, 2u);
  EXPECT_EQ(b.count, 1u);
  EXPECT_EQ(rasterizationList, &b);
  EXPECT_EQ(b.next, &a);
  // The list head outlives the test while a and b are on its stack, so it may not keep pointing at
  // them.
  rasterizationList = nullptr;
}

// EXPECT_EXIT runs the block in a child process and matches the text against its error output. The
// machine is therefore built inside the block, and the process can end without ending the test
// run.
TEST(SegFault, EndsTheProcessThroughTheApplicationExit) {
  EXPECT_EXIT(
      {
        sim::Machine machine{sim::Machine::Defaults()};
        warpfSegFaultMe();
      },
      ::testing::ExitedWithCode(0xFF), "Zira Suicide in warpfSegFaultMe");
}

TEST(SegFault, InternalErrorsEndTheProcessWithTheirMessage) {
  EXPECT_EXIT(
      {
        sim::Machine machine{sim::Machine::Defaults()};
        warpfSetError(nullptr, "bad %s %d", "state", 7);
      },
      ::testing::ExitedWithCode(0xFF), "bad state 7");
}

// An exit status carries the low eight bits here, so 666 arrives as 154; the full number is looked
// for in the message, with its parentheses escaped for the pattern.
TEST(SegFault, WithADebuggerBreaksAndExitsWith666) {
  EXPECT_EXIT(
      {
        sim::Machine machine{sim::Machine::Defaults().debugger(true)};
        warpfSegFaultMe();
      },
      ::testing::ExitedWithCode(666 & 0xFF), "FatalExit\\(666\\)");
}

}  // namespace
}  // namespace oglt
