// Texture residency: at the glBegin after a texture change the current
// texture is found in the board texture cache or made resident (board memory
// granted, every level downloaded, the level addresses programmed); cache
// hits move to the head; a replaced level frees its entries; eviction frees
// the least valuable entry, or every entry when none fits; an unusable
// texture draws untextured without a GL error.
#include "oglnt/kel/texture_residency.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "board/board.h"
#include "kernel32/kernel32_state.h"
#include "oglnt/context_flags.h"
#include "oglnt/driver_exports.h"
#include "oglnt/escape_records.h"
#include "oglnt/gl_context.h"
#include "oglnt/kel/frame_buffer_object.h"
#include "oglnt/kel/k1a/texel_layout.h"
#include "oglnt/list_shared_state.h"
#include "oglnt/memory.h"
#include "oglnt/render_conditions.h"
#include "oglnt/texture_levels.h"
#include "oglnt/texture_objects.h"
#include "oglnt/texture_state.h"
#include "oglnt/zira/software_texturing_state.h"
#include "opengl32/opengl32.h"
#include "tests/support/driver_fixture.h"

namespace oglt {
namespace {

constexpr ULONG kRowBytes = 16384;

// The board texel (x, y) of a level of the 16-bit ARGB 4-4-4-4 format that
// GL_RGBA levels take: alpha carries the texture, red the level, green the
// column and blue the row (each modulo 16).
ULONG texel(LONG texture, LONG levelIndex, LONG x, LONG y) {
  return ULONG(texture & 0xF) << 12 | ULONG(levelIndex & 0xF) << 8 | ULONG(x & 0xF) << 4 | ULONG(y & 0xF);
}
// Word `column` of a row: two texels, the first in the low half; past the
// row's end the second is 0xF000.
ULONG boardWordOf(LONG texture, LONG levelIndex, LONG width, LONG column, LONG y) {
  const LONG x = 2 * column;
  const ULONG high = x + 1 < width ? texel(texture, levelIndex, x + 1, y) : 0xF000;
  return texel(texture, levelIndex, x, y) | high << 16;
}

class TextureResidency : public ::testing::Test {
 protected:
  explicit TextureResidency(uint32_t textureMegs = 16) : m(config(textureMegs)) {}
  static sim::MachineConfig config(uint32_t megs) {
    sim::MachineConfig c = sim::Machine::Defaults().processors(1).openglDriver(DRIVER_NAME).inProcessModule(
        DRIVER_NAME, &DllInitialize, vm2oglContextExports());
    c.board.heads[0].textureMemoryMegs = megs;
    return c;
  }
  void SetUp() override {
    HWND hwnd = m.windows().createWindow(0, 0, 64, 48);
    dc = GetDC(hwnd);
    ASSERT_TRUE(SetPixelFormat(dc, 1, nullptr));
    rc = wglCreateContext(dc);
    ASSERT_NE(rc, nullptr);
    ASSERT_TRUE(wglMakeCurrent(dc, rc));
    gc = DriverMachine::record()->currentContext;
    ASSERT_NE(gc, nullptr);
    glEnable(GL_TEXTURE_2D);
  }
  void TearDown() override {
    EXPECT_EQ(glGetError(), GLenum{GL_NO_ERROR});
    EXPECT_TRUE(wglMakeCurrent(nullptr, nullptr));
    if (rc != nullptr) {
      EXPECT_TRUE(wglDeleteContext(rc));
    }
    EXPECT_TRUE(m.display().log().errors.empty()) << "the display driver refused something";
  }

  TextureRecord* current(GLenum target = GL_TEXTURE_2D) { return __glLookUpTexture(gc, target); }
  // Level `index` of the bound texture in the GL_RGBA format, its board
  // texels made from a system image of `texel`'s components.
  TexLevel* define(LONG texture, LONG index, LONG width, LONG height, GLenum target = GL_TEXTURE_2D) {
    TextureRecord* r = current(target);
    const LONG dimension = r->dimension;
    TexLevel* level = CWCreateLP(gc, index, GL_RGBA, width, height, 0, dimension);
    EXPECT_NE(level, nullptr);
    RemoveOldTexLevelp(gc, r, level, index);
    MakeNewTexLevelpCurrent(gc, r, level, index);
    auto* image = static_cast<GLfloat*>(r->texelStore(gc, r, index, GL_RGBA, width, height, 0, dimension));
    EXPECT_NE(image, nullptr);
    for (LONG y = 0; y < height; ++y)
      for (LONG x = 0; x < width; ++x) {
        const ULONG t = texel(texture, index, x, y);
        GLfloat* c = image + 4 * (y * width + x);
        c[0] = static_cast<GLfloat>(t >> 8 & 0xF) / 15.0f;
        c[1] = static_cast<GLfloat>(t >> 4 & 0xF) / 15.0f;
        c[2] = static_cast<GLfloat>(t & 0xF) / 15.0f;
        c[3] = static_cast<GLfloat>(t >> 12) / 15.0f;
      }
    EXPECT_EQ(CW_CreateHWLevelfromSI(gc, level), static_cast<ULONG>((width + 1) / 2 * height));
    return level;
  }
  // Levels 0 to log2(size) of a square texture.
  void chain(LONG texture, LONG size) {
    for (LONG index = 0, s = size; s >= 1; ++index, s /= 2) define(texture, index, s, s);
  }
  static void minFilter(GLenum filter) { glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter); }
  static void draw() {
    glBegin(GL_TRIANGLES);
    glEnd();
  }

  size_t escapes(ULONG sub) {
    size_t n = 0;
    for (const auto& e : m.display().log().escapes) n += e.escape == OPENGL_CMD && e.subFunction == sub;
    return n;
  }
  size_t downloads() { return escapes(OGLESC_DOWNLOAD_TEXTURE_LEVEL); }
  size_t memoryRequests() { return escapes(OGLESC_TEXTURE_MEMORY); }
  std::vector<TexCacheEntry*> cache() {
    std::vector<TexCacheEntry*> v;
    for (TexCacheEntry* e = gc->dl.listShared->texCacheHead; e != nullptr; e = e->next) v.push_back(e);
    return v;
  }
  // The level addresses the board's registers hold.
  std::vector<ULONG> mipBaseLevels() {
    KelOglRealizeState(gc->frameBuffer);
    const SharedStateRecord* s = gc->privateSharedState;
    return std::vector<ULONG>(s->mipBaseLevels, s->mipBaseLevels + s->mipBaseLevelCount);
  }
  uint32_t boardWord(TexAddrWord address, ULONG row, ULONG column) {
    sim::BoardHead& head = m.machine.part<sim::Board>().head(0);
    const uint64_t at = (uint64_t{texAddrRows(address)} + row) * kRowBytes + texAddrBytes(address) + 4 * column;
    uint32_t w;
    std::memcpy(&w, head.hostMemory(head.pci().barBase(1) + at, 4), 4);
    return w;
  }
  // Every texel of a w x h level of the texture lies at the address.
  void expectResident(LONG texture, LONG index, LONG w, LONG h, TexAddrWord address) {
    SCOPED_TRACE(testing::Message() << "level " << index);
    for (LONG y = 0; y < h; ++y)
      for (LONG k = 0; k < (w + 1) / 2; ++k)
        ASSERT_EQ(boardWord(address, y, k), boardWordOf(texture, index, w, k, y)) << "word " << k << " of row " << y;
  }
  bool renderCondition() {
    const uint32_t bit = 1u << RENDER_COND_TEXTURE;
    return (gc->renderPath.RenderConditions[PRIMITIVE_CLASS_POLYGONS] & bit) != 0;
  }

  DriverMachine m;
  HDC dc = nullptr;
  HGLRC rc = nullptr;
  GLContext* gc = nullptr;
};

TEST_F(TextureResidency, AMipmappedTextureIsDownloadedLevelByLevelAndItsAddressesProgrammed) {
  chain(1, 4);  // 4 x 4, 2 x 2, 1 x 1
  minFilter(GL_LINEAR_MIPMAP_LINEAR);
  const size_t requests = memoryRequests();
  draw();
  EXPECT_EQ(memoryRequests(), requests + 1) << "one rectangle for the chain";
  EXPECT_EQ(downloads(), 3u);
  for (const auto& escape : m.display().log().escapes)
    if (escape.subFunction == OGLESC_DOWNLOAD_TEXTURE_LEVEL) {
      EXPECT_EQ(escape.dcKind, sim::DcKind::Window) << "on the thread's current device context";
      EXPECT_EQ(escape.flags, 0u);
      EXPECT_EQ(escape.result, 1);
    }
  ASSERT_EQ(cache().size(), 1u);
  const TexCacheEntry* e = cache()[0];
  EXPECT_EQ(e->owner, gc);
  EXPECT_EQ(e->dimension, 2);
  EXPECT_EQ(e->maxLevel, 2);
  EXPECT_EQ(e->resident, TEX_CACHE_RESIDENT);
  EXPECT_EQ(e->lastUse, gc->frameCounter);
  for (int i = 0; i < TEXTURE_LEVEL_COUNT; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(e->levels[i].level, i < 3 ? current()->levels[i].level : nullptr);
    EXPECT_EQ(e->levels[i].inUse, i < 3 ? 1u : 0u);
    EXPECT_EQ(e->levels[i].serial, i < 3 ? current()->levels[i].level->serial : 0u);
  }
  // Each level lies where the registers say, inside the granted rectangle
  // and on pages of its own.
  const std::vector<ULONG> levels = mipBaseLevels();
  ASSERT_EQ(levels.size(), 3u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(levels[i], e->levels[i].boardAddress);
  EXPECT_EQ(levels[0], e->baseAddress);
  EXPECT_NE(levels[1], levels[0]);
  EXPECT_NE(levels[2], levels[1]);
  expectResident(1, 0, 4, 4, levels[0]);
  expectResident(1, 1, 2, 2, levels[1]);
  expectResident(1, 2, 1, 1, levels[2]);
  EXPECT_FALSE(testFlag(gc, CF_TEXTURE_UNUSABLE));
  EXPECT_FALSE(renderCondition());

  // An untextured glBegin leaves the cache and the board alone.
  glDisable(GL_TEXTURE_2D);
  draw();
  EXPECT_EQ(downloads(), 3u);
  EXPECT_EQ(cache().size(), 1u);
}

TEST_F(TextureResidency, RebindingAResidentTextureFindsItWithoutADownloadAndMovesItToTheHead) {
  glBindTexture(GL_TEXTURE_2D, 1);
  minFilter(GL_NEAREST);
  define(1, 0, 8, 8);
  draw();
  glBindTexture(GL_TEXTURE_2D, 2);
  minFilter(GL_NEAREST);
  define(2, 0, 16, 8);
  draw();
  ASSERT_EQ(cache().size(), 2u);
  TexCacheEntry* a = cache()[1];
  TexCacheEntry* b = cache()[0];
  EXPECT_EQ(downloads(), 2u);
  const size_t requests = memoryRequests();

  glBindTexture(GL_TEXTURE_2D, 1);
  gc->frameCounter += 1;
  draw();
  EXPECT_EQ(downloads(), 2u) << "found in the cache";
  EXPECT_EQ(memoryRequests(), requests);
  ASSERT_EQ(cache().size(), 2u);
  EXPECT_EQ(cache()[0], a) << "moved to the head";
  EXPECT_EQ(cache()[1], b);
  EXPECT_EQ(a->lastUse, gc->frameCounter) << "stamped at its use";
  EXPECT_EQ(mipBaseLevels(), std::vector<ULONG>{a->baseAddress});
  expectResident(1, 0, 8, 8, a->baseAddress);
  expectResident(2, 0, 16, 8, b->baseAddress);
}

TEST_F(TextureResidency, AChangedLevelFreesItsEntryAtOnceAndTheNextBeginDownloadsAgain) {
  minFilter(GL_LINEAR);
  define(1, 0, 8, 8);
  draw();
  ASSERT_EQ(cache().size(), 1u);
  const size_t requests = memoryRequests();
  // A sub-image update seats the level anew.
  ASSERT_TRUE(EnsureLPImmed(gc, current(), 0));
  EXPECT_TRUE(cache().empty());
  EXPECT_EQ(memoryRequests(), requests + 1) << "the board memory was given back";
  draw();
  EXPECT_EQ(cache().size(), 1u);
  EXPECT_EQ(downloads(), 2u);

  // Replacing the level drops the copy of the old one.
  define(3, 0, 8, 8);
  EXPECT_TRUE(cache().empty());
  draw();
  ASSERT_EQ(cache().size(), 1u);
  expectResident(3, 0, 8, 8, cache()[0]->baseAddress);
}

// The texture parameter answers whether the bound texture's levels, as the
// filter needs them now, lie in board memory; asking does not reorder the cache.
TEST_F(TextureResidency, TheResidentParameterFollowsTheCache) {
  const auto resident = [] {
    GLint r = -1;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_RESIDENT, &r);
    return r;
  };
  glBindTexture(GL_TEXTURE_2D, 1);
  chain(1, 8);
  minFilter(GL_LINEAR);
  EXPECT_EQ(resident(), GL_FALSE) << "defined, not yet drawn";
  draw();
  EXPECT_EQ(resident(), GL_TRUE);

  glBindTexture(GL_TEXTURE_2D, 2);
  minFilter(GL_NEAREST);
  define(2, 0, 16, 8);
  EXPECT_EQ(resident(), GL_FALSE);
  draw();
  ASSERT_EQ(cache().size(), 2u);
  TexCacheEntry* second = cache()[0];
  glBindTexture(GL_TEXTURE_2D, 1);
  EXPECT_EQ(resident(), GL_TRUE);
  EXPECT_EQ(cache()[0], second) << "the query leaves the order";

  minFilter(GL_LINEAR_MIPMAP_LINEAR);
  EXPECT_EQ(resident(), GL_FALSE) << "only the base level is held";
  draw();
  EXPECT_EQ(resident(), GL_TRUE);

  ASSERT_TRUE(EnsureLPImmed(gc, current(), 0));
  EXPECT_EQ(resident(), GL_FALSE) << "the level was seated anew";
}

TEST_F(TextureResidency, AMipmapFilterMakesAFullChainEntryThatTheSingleLevelFilterThenReuses) {
  chain(1, 8);
  minFilter(GL_LINEAR);
  draw();
  ASSERT_EQ(cache().size(), 1u);
  TexCacheEntry* single = cache()[0];
  EXPECT_EQ(downloads(), 1u);
  EXPECT_EQ(mipBaseLevels().size(), 1u);

  minFilter(GL_NEAREST_MIPMAP_NEAREST);
  draw();
  ASSERT_EQ(cache().size(), 2u);
  TexCacheEntry* full = cache()[0];
  EXPECT_NE(full, single);
  EXPECT_EQ(downloads(), 1u + 4u);
  EXPECT_EQ(mipBaseLevels().size(), 4u);

  minFilter(GL_LINEAR);
  draw();
  EXPECT_EQ(downloads(), 5u) << "the full chain serves one level";
  ASSERT_EQ(cache().size(), 2u);
  EXPECT_EQ(cache()[0], full);
  EXPECT_EQ(mipBaseLevels(), std::vector<ULONG>{full->levels[0].boardAddress});
}

TEST_F(TextureResidency, WithoutTheTwoDimensionalTargetTheOneDimensionalTextureIsMadeResident) {
  glDisable(GL_TEXTURE_2D);
  glEnable(GL_TEXTURE_1D);
  glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  define(2, 0, 8, 1, GL_TEXTURE_1D);
  draw();
  ASSERT_EQ(cache().size(), 1u);
  EXPECT_EQ(cache()[0]->dimension, 1);
  EXPECT_EQ(textures, current(GL_TEXTURE_1D)) << "declared as the texture a host unit would sample";
  EXPECT_EQ(curTextureState, __glLookUpTextureParams(gc, GL_TEXTURE_1D));
  expectResident(2, 0, 8, 1, cache()[0]->baseAddress);
  // With both targets enabled the 2-D one is used.
  glEnable(GL_TEXTURE_2D);
  minFilter(GL_NEAREST);
  define(3, 0, 4, 4);
  draw();
  ASSERT_EQ(cache().size(), 2u);
  EXPECT_EQ(cache()[0]->dimension, 2);
  EXPECT_EQ(textures, current(GL_TEXTURE_2D));
}

TEST_F(TextureResidency, ALevelWithoutBoardTexelsGetsItsPlaceButNoDownload) {
  minFilter(GL_NEAREST);
  TextureRecord* r = current();
  TexLevel* level = CWCreateLP(gc, 0, GL_RGBA, 4, 4, 0, 2);
  ASSERT_NE(level, nullptr);
  MakeNewTexLevelpCurrent(gc, r, level, 0);
  ASSERT_NE(r->texelStore(gc, r, 0, GL_RGBA, 4, 4, 0, 2), nullptr);  // never converted
  draw();
  ASSERT_EQ(cache().size(), 1u);
  EXPECT_EQ(downloads(), 0u);
  EXPECT_FALSE(testFlag(gc, CF_TEXTURE_UNUSABLE));
  EXPECT_EQ(mipBaseLevels(), std::vector<ULONG>{cache()[0]->baseAddress});
}

TEST_F(TextureResidency, AnIncompleteMipmapChainDrawsUntexturedWithoutAnError) {
  define(1, 0, 4, 4);  // the default filter needs levels 1 and 2 as well
  const size_t requests = memoryRequests();
  draw();
  EXPECT_TRUE(testFlag(gc, CF_TEXTURE_UNUSABLE));
  EXPECT_FALSE(renderCondition());
  EXPECT_EQ(memoryRequests(), requests);
  EXPECT_TRUE(cache().empty());
  EXPECT_EQ(glGetError(), GLenum{GL_NO_ERROR});
  // Completed, it is made resident and the bit clears.
  define(1, 1, 2, 2);
  define(1, 2, 1, 1);
  draw();
  EXPECT_FALSE(testFlag(gc, CF_TEXTURE_UNUSABLE));
  EXPECT_EQ(cache().size(), 1u);
}

TEST_F(TextureResidency, WithoutMemoryForTheEntryTheGrantIsGivenBackAndTheConditionRaised) {
  minFilter(GL_NEAREST);
  define(1, 0, 4, 4);
  const size_t requests = memoryRequests();
  sim::faults().failAfter(sim::Kernel32State::Op::Allocation, 1);
  draw();
  sim::faults().failAfter(sim::Kernel32State::Op::Allocation, 0);
  EXPECT_TRUE(testFlag(gc, CF_TEXTURE_UNUSABLE));
  EXPECT_TRUE(renderCondition());
  EXPECT_TRUE(cache().empty());
  EXPECT_EQ(memoryRequests(), requests + 2) << "granted, then given back";
  EXPECT_EQ(downloads(), 0u);
  EXPECT_EQ(glGetError(), GLenum{GL_OUT_OF_MEMORY});
  // The next texture change makes it resident and clears the condition.
  minFilter(GL_LINEAR);
  draw();
  EXPECT_FALSE(renderCondition());
  EXPECT_EQ(cache().size(), 1u);
}

// A second context takes the first one's list name space: the textures its
// own space held in board memory are given back.
TEST_F(TextureResidency, SharingListsGivesBackTheReceivingContextsResidentTextures) {
  HGLRC other = wglCreateContext(dc);
  ASSERT_NE(other, nullptr);
  ASSERT_TRUE(wglMakeCurrent(dc, other));
  GLContext* first = gc;
  gc = DriverMachine::record()->currentContext;
  glEnable(GL_TEXTURE_2D);
  minFilter(GL_NEAREST);
  define(1, 0, 4, 4);
  draw();
  ASSERT_EQ(cache().size(), 1u);
  const size_t requests = memoryRequests();
  ASSERT_TRUE(wglMakeCurrent(dc, rc));
  ASSERT_TRUE(wglShareLists(rc, other));
  EXPECT_EQ(memoryRequests(), requests + 1);
  EXPECT_EQ(gc->dl.listShared, first->dl.listShared);
  EXPECT_EQ(gc->dl.listShared->texCacheHead, nullptr);
  gc = first;
  EXPECT_TRUE(wglDeleteContext(other));
}

TEST_F(TextureResidency, DeletingTheLastContextGivesBackItsResidentTextures) {
  minFilter(GL_NEAREST);
  define(1, 0, 4, 4);
  draw();
  const size_t requests = memoryRequests();
  EXPECT_TRUE(wglMakeCurrent(nullptr, nullptr));
  EXPECT_TRUE(wglDeleteContext(rc));
  rc = nullptr;
  EXPECT_EQ(memoryRequests(), requests + 1);
}

// Eviction on its own: entries of known sizes and stamps (not resident, so no
// board memory is involved) and the one a request of the needed size frees.
TEST_F(TextureResidency, EvictionFreesTheLeastValuableEntryFirst) {
  constexpr ULONG kFrame = 9;
  const TexAddrWord need = texAddrWord(4096, 256), larger = texAddrWord(8192, 512),
                    wider = texAddrWord(8192, 256), smaller = texAddrWord(1024, 64);
  struct Row {
    TexAddrWord size;
    ULONG stamp;
  };
  const struct {
    const char* what;
    std::vector<Row> entries;  // head first
    std::vector<int> left;     // the entries left, head first
  } cases[] = {
      {"the older of two old entries of the needed size", {{need, 5}, {need, 3}}, {0}},
      {"of equal stamps the one nearer the tail", {{need, 4}, {need, 4}}, {0}},
      {"an old exact fit before an older larger one", {{larger, 2}, {need, 6}}, {0}},
      {"an old larger one before one of this frame", {{need, kFrame}, {larger, 7}, {larger, 2}}, {0, 1}},
      {"larger in one field only does not fit", {{wider, 1}, {need, kFrame}}, {0}},
      {"this frame: exact before larger, the first from the head",
       {{larger, kFrame}, {need, kFrame}, {need, kFrame}},
       {0, 2}},
      {"this frame: the first larger one from the head", {{smaller, kFrame}, {larger, kFrame}, {larger, kFrame}}, {0, 2}},
      {"nothing fits: every entry goes", {{smaller, 3}, {wider, kFrame}}, {}},
  };
  gc->frameCounter = kFrame;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<TexCacheEntry*> made;
    TexCacheEntry** tail = &gc->dl.listShared->texCacheHead;
    for (const Row& r : c.entries) {
      auto* e = static_cast<TexCacheEntry*>(__glCalloc(gc, 1, sizeof(TexCacheEntry)));
      ASSERT_NE(e, nullptr);
      e->packedSize = r.size;
      e->lastUse = r.stamp;
      *tail = e;
      tail = &e->next;
      made.push_back(e);
    }
    const TexAllocRequest request{0, TEXTURE_MEMORY_NO_ROOM, need, 0};
    kelfClearTexCache(gc, &request);
    std::vector<TexCacheEntry*> expected;
    for (int k : c.left) expected.push_back(made[k]);
    EXPECT_EQ(cache(), expected);
    CW_FreeTextureCache(gc, gc->dl.listShared);
  }
}

// A 4 MB board: eight 1024 x 256 textures of 16-bit texels (2048 bytes by
// 256 rows each) fill it.
class FullTextureMemory : public TextureResidency {
 protected:
  FullTextureMemory() : TextureResidency(4) {}
  void bindAndDefine(GLuint name, LONG width, LONG height) {
    glBindTexture(GL_TEXTURE_2D, name);
    minFilter(GL_NEAREST);
    define(static_cast<LONG>(name), 0, width, height);
  }
};

TEST_F(FullTextureMemory, TheOldestEntryOfTheNeededSizeIsEvicted) {
  const ULONG stamps[] = {3, 5, 9, 9, 9, 9, 9, 9};  // textures 1 to 8
  for (GLuint name = 1; name <= 8; ++name) {
    gc->frameCounter = stamps[name - 1];
    bindAndDefine(name, 1024, 256);
    draw();
  }
  ASSERT_EQ(cache().size(), 8u);
  // Entries are told apart by the serial numbers of their levels (a freed
  // entry's memory may hold the next one).
  const ULONG oldest = cache()[7]->levels[0].serial;
  const ULONG second = cache()[6]->levels[0].serial;
  const TexAddrWord freedPlace = cache()[7]->baseAddress;
  gc->frameCounter = 9;
  bindAndDefine(9, 1024, 256);
  draw();
  const std::vector<TexCacheEntry*> now = cache();
  ASSERT_EQ(now.size(), 8u);
  for (TexCacheEntry* e : now) EXPECT_NE(e->levels[0].serial, oldest) << "the stamp-3 entry went";
  EXPECT_EQ(now[7]->levels[0].serial, second) << "the stamp-5 entry stays";
  EXPECT_EQ(now[0]->levels[0].serial, current()->levels[0].serial);
  EXPECT_EQ(now[0]->baseAddress, freedPlace) << "the new texture took its place";
  EXPECT_FALSE(testFlag(gc, CF_TEXTURE_UNUSABLE));
  expectResident(9, 0, 1024, 256, freedPlace);
}

TEST_F(FullTextureMemory, WhenNothingFitsTheWholeCacheIsEmptiedAndTheAllocationRetried) {
  // Sixteen of 2048 bytes by 128 rows, all used in this frame: a request of
  // 2048 by 256 is neither one's size nor smaller than one in both fields.
  gc->frameCounter = 9;
  for (GLuint name = 1; name <= 16; ++name) {
    bindAndDefine(name, 1024, 128);
    draw();
  }
  ASSERT_EQ(cache().size(), 16u);
  bindAndDefine(17, 1024, 256);
  draw();
  ASSERT_EQ(cache().size(), 1u);
  EXPECT_FALSE(testFlag(gc, CF_TEXTURE_UNUSABLE));
  expectResident(17, 0, 1024, 256, cache()[0]->baseAddress);

  // A chain larger than the memory finds no room even in an empty cache.
  bindAndDefine(18, 256, 512);
  draw();
  EXPECT_TRUE(testFlag(gc, CF_TEXTURE_UNUSABLE));
  EXPECT_FALSE(renderCondition());
  EXPECT_TRUE(cache().empty());
}

}  // namespace
}  // namespace oglt
