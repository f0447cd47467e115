// A geometry thread's window on its DMA buffer pair: arming, the state-load
// decision, submission and the switch, and the display driver's answer.
#include "oglnt/zira/dma_ping_pong.h"

#include <array>

#include "oglnt/escape.h"
#include "oglnt/kel/frame_buffer_object.h"
#include "oglnt/thread_records.h"
#include "oglnt/zira/global_read_only_state.h"
#include "oglnt/zira/spin_lock.h"
#include "oglnt/zira/work_list.h"

namespace {

constexpr ULONG_PTR TRANSLATION_LOW_BITS = 3;

ULONG* at(ULONG_PTR address) { return reinterpret_cast<ULONG*>(address); }
ULONG_PTR addr(const ULONG* p) { return reinterpret_cast<ULONG_PTR>(p); }

ULONG_PTR roundedStart(ULONG_PTR client) { return (client & ~ULONG_PTR{DMA_ALIGN - 1}) + DMA_START_OFFSET; }

void setMarks(DmaWindow& w, ULONG_PTR start) {
  w.submitMark = start + (7 * ULONG_PTR{w.size}) / 8 - DMA_MARK_TAIL;
  w.hardLimit = start + w.size - DMA_HARD_TAIL;
}

// Work list: whether the window's segments are chained through the list.
bool workListMode(const DmaWindow& w) { return w.storage != nullptr && w.storage->ThreadMode == MT_MODE_WORKLIST; }

// Work list: every segment taken has been chained for submission.
bool allSegmentsSent(ThreadGlobalStorage* storage) {
  mtfAcquireSpinLock(&storage->WorkListSpinLock);
  const bool sent = storage->sendIndex == storage->takeIndex;
  mtfReleaseSpinLock(&storage->WorkListSpinLock);
  return sent;
}

// Work list: the state packets just written from oldW become a segment of
// their own, an entry marked skip (done without running when it is taken).
// The record is complete before the entry is published, so that no chain can
// copy it half-written.
void queueStateSegment(DmaWindow& w, DmaContextLink& link, ULONG* oldW) {
  ThreadGlobalStorage* storage = w.storage;
  GLContext* gc = storage->workListContext;
  mtfAcquireSpinLock(&storage->WorkListSpinLock);
  const LONG k = storage->putIndex;
  storage->segmentRecords[k] = DmaSegmentRecord{mtfSegmentCount(oldW, w.W) | SEGMENT_FINISHED,
                                                static_cast<ULONG>(addr(oldW) + w.currentTranslation), oldW[-1]};
  storage->entries[k].state = WLE_SKIP;
  storage->putIndex = k + 1;
  mtfIssueSlaveCommand(storage, MT_CMD_WORK);
  if (k + 1 < storage->capacity && gWorkListSlots.prepareEntryForNewData != nullptr)
    gWorkListSlots.prepareEntryForNewData(gc, storage, k + 1);
  mtfReleaseSpinLock(&storage->WorkListSpinLock);
  if (k + 1 >= storage->capacity) {
    mtFlushWorkList(storage);
    warpfFlushPingPongBuffers(w, link, FLUSH_ORDINARY);
    mtfResetWorkListToTop(gc);
  }
}

}  // namespace

namespace {

// The display driver's own words: the window answer (window change to the
// Z-constant field), the load counter, the overlay configuration, the words it
// leaves for the packets and the creation-time words from the context register
// base on.
constexpr bool computedByDriver(int word) {
  if (word >= static_cast<int>(SSR_WORD(windowChange)) && word <= static_cast<int>(SSR_WORD(zConstantField)))
    return false;
  constexpr size_t kDriverWords[] = {
      SSR_WORD(packet3LoadCount), SSR_WORD(overlayConfig0), SSR_WORD(overlayConfig1), SSR_WORD(word99),
      SSR_WORD(word100),          SSR_WORD(word103),        SSR_WORD(word113),        SSR_WORD(word117),
      SSR_WORD(word119),          SSR_WORD(word120)};
  for (size_t k : kDriverWords)
    if (static_cast<int>(k) == word) return false;
  return word < static_cast<int>(SSR_WORD(contextRegisterBase));
}

// The same for every word of the record, read at each submission's hand-over.
constexpr auto kComputedByDriver = [] {
  std::array<bool, SSR_WORDS> words{};
  for (int k = 0; k < SSR_WORDS; ++k) words[static_cast<size_t>(k)] = computedByDriver(k);
  return words;
}();

}  // namespace

bool ssrWordComputedByDriver(int word) {
  return word >= 0 && word < SSR_WORDS ? kComputedByDriver[static_cast<size_t>(word)] : computedByDriver(word);
}

void __CW_InitZiraOutBufPointersTS(DmaWindow& w) {
  ULONG_PTR start = roundedStart(w.bufferClient[0]);
  setMarks(w, start);
  w.W = w.segmentStart = at(start);
  w.L = w.H = at(start + 4 * (static_cast<LONG_PTR>(w.formatCount[1]) - static_cast<LONG_PTR>(w.formatCount[0])));
  w.lastPacket = w.L;
  w.H[1] = 0;
  w.current = 0;
  for (int k = 0; k < 2; ++k)
    w.translation[k] = static_cast<LONG_PTR>((w.bufferDriver[k] - w.bufferClient[k]) & ~TRANSLATION_LOW_BITS);
  w.currentTranslation = w.translation[0];
}

void __CW_InitPPBuffersTS(DmaWindow* windows, const DmaBufferDescriptor* d, LONG count) {
  for (LONG i = 0; i < count; ++i) {
    DmaWindow& w = windows[i];
    w.bufferClient[0] = d[i].bufferAClient;
    w.bufferDriver[0] = d[i].bufferADriver;
    w.bufferClient[1] = d[i].bufferBClient;
    w.bufferDriver[1] = d[i].bufferBDriver;
    w.size = d[i].size;
    w.submissionWord = d[0].submissionWord;
    if (w.formatCount[0] == 0 && w.formatCount[1] == 0) w.formatCount[0] = 10, w.formatCount[1] = 8;
    w.threadIndex = i;
    __CW_InitZiraOutBufPointersTS(w);
  }
  const DmaBufferDescriptor& last = d[count - 1];
  globalReadOnlyState.word0 = last.readOnlyWord0;
  globalReadOnlyState.word1 = last.readOnlyWord1;
  globalReadOnlyState.lineStippleStepping = 0;
  globalReadOnlyState.applicationWord = last.applicationWord;
}

void warpfProcessPingPongBuffers(DmaWindow& w, DmaContextLink& link, int kind) {
  ULONG used = static_cast<ULONG>(addr(w.W) - addr(w.segmentStart));
  ULONG room = ((7 * w.size) / 8 - DMA_MARK_TAIL) / 2;
  bool load = used <= room;
  int answer = MayILoad(link.fbo, 0);
  if (answer == KEL_LOAD_SUBMIT_FIRST) load = false;
  if (KelGetFlushNecessary(link.fbo, 0) != 0) load = false;
  if (!load) {
    *link.changeFlags |= CHANGE_PENDING_FLUSH;
    warpfFlushPingPongBuffers(w, link, kind);
    return;
  }
  if (answer == KEL_LOAD_NOW) {
    KelOglRealizeState(link.fbo);
    ULONG* write = w.L + 1;
    ULONG_PTR driverWrite = addr(write) + w.currentTranslation;
    ULONG* lastGroup = nullptr;
    ULONG* oldW = w.W;
    LoadState(link.fbo, link.loadedStateMasks, &write, &driverWrite, &lastGroup);
    if (lastGroup != nullptr) {
      w.L = write - 1;
      w.W = w.L + 2;
      w.lastPacket = lastGroup - 1;
    }
    if (workListMode(w)) queueStateSegment(w, link, oldW);
  }
  *link.flagWord3 |= CF2_STATE_LOADED;
  w.flags3 |= CF2_STATE_LOADED;
}

void warpfTakeRegisterBase(DmaContextLink& link) {
  const SharedStateRecord& drv = *link.driverRecord;
  if (drv.registerBaseMobility <= SSR_REGISTER_BASE_FIXED || drv.contextRegisterBase == *link.registerBase) return;
  link.privateCopy->contextRegisterBase = drv.contextRegisterBase;
  *link.registerBase = drv.contextRegisterBase;
  if (link.registerBaseChanged) link.registerBaseChanged(link.owner, drv.contextRegisterBase);
}

namespace {

// The window moved or changed size. In work-list mode the slaves may be
// running entries, so the application thread applies the rectangle at its next
// put or run; otherwise the context takes the new register base, screen size
// and drawable at once.
void takeWindowChange(DmaContextLink& link, SharedStateRecord& drv, bool workList, ThreadGlobalStorage* storage) {
  if (!(drv.windowChange & SSR_WINDOW_CHANGED)) return;
  drv.windowChange &= ~SSR_WINDOW_CHANGED;
  if (workList) {
    mtfAcquireSpinLock(&storage->WorkListSpinLock);
    storage->newWindowLeft = drv.drawableLeft;
    storage->newWindowTop = drv.drawableTop;
    storage->newWindowRight = drv.drawableRight;
    storage->newWindowBottom = drv.drawableBottom;
    storage->resizePending = 1;
    mtfReleaseSpinLock(&storage->WorkListSpinLock);
    return;
  }
  warpfTakeRegisterBase(link);
  link.screenWidth = drv.screenWidth;
  link.screenHeight = drv.screenHeight;
  LONG rect[4] = {drv.drawableLeft, drv.drawableTop, drv.drawableRight, drv.drawableBottom};
  KelSetGeometry(link.fbo, rect);
  if (link.windowChanged) link.windowChanged(link.owner, rect[0], rect[1], rect[2] - rect[0], rect[3] - rect[1]);
  if (link.changeFlags2) *link.changeFlags2 |= CHANGE2_WINDOW;
}

// Arms the buffer that starts at client address t so that the first packet's
// data lands on a 32-byte boundary; answers the address of the first packet.
ULONG_PTR armBuffer(DmaWindow& w, ULONG_PTR t) {
  ULONG_PTR s = t - ((t + 4 * ULONG_PTR{w.formatCount[0]}) % DMA_ALIGN) + 8;
  w.L = w.H = at(s - 8);
  w.lastPacket = w.L;
  w.W = w.segmentStart = at(s);
  w.H[1] = 0;
  setMarks(w, s);
  return s;
}

// The display driver's words come back into the private copy after every
// submission: the drawable rectangle, its own words, the screen size, the
// Z-constant field, the control word and the creation-time words from the
// scissor limit on.
void takeDisplayDriverWords(SharedStateRecord& priv, const SharedStateRecord& drv) {
  priv.drawableLeft = drv.drawableLeft;
  priv.drawableTop = drv.drawableTop;
  priv.drawableRight = drv.drawableRight;
  priv.drawableBottom = drv.drawableBottom;
  priv.driverWord7 = drv.driverWord7;
  priv.driverWord8 = drv.driverWord8;
  priv.screenWidth = drv.screenWidth;
  priv.screenHeight = drv.screenHeight;
  priv.zConstantField = drv.zConstantField;
  priv.controlWord = drv.controlWord;
  priv.scissorLimitOff = drv.scissorLimitOff;
  priv.registerBaseMobility = drv.registerBaseMobility;
  priv.scissorRightLimit = drv.scissorRightLimit;
  priv.driverWord132 = drv.driverWord132;
  priv.driverWord133 = drv.driverWord133;
  priv.driverWord134 = drv.driverWord134;
}

// The driver-request word and the three pending-group words gather rather than
// replace: the immediate writes may have marked the driver's record.
bool ssrPendingWord(int k) {
  return k == static_cast<int>(SSR_WORD(driverRequest)) ||
         (k >= static_cast<int>(SSR_WORD(pendingGroups)) && k < static_cast<int>(SSR_WORD(packet3LoadCount)));
}

// The clear request, its values and its rectangle.
bool ssrClearWord(int k) {
  return k >= static_cast<int>(SSR_WORD(clearRequest)) && k <= static_cast<int>(SSR_WORD(clearBottom));
}

// The application thread hands its state over: the display driver loads what
// is pending before the packets of the next submission, so state and clears
// keep their place in command order.
void handOverState(FrameBufferObject* fbo, SharedStateRecord& drv, SharedStateRecord& priv) {
  KelOglRealizeState(fbo);
  ULONG* dw = reinterpret_cast<ULONG*>(&drv);
  const ULONG* pw = reinterpret_cast<const ULONG*>(&priv);
  // A clear handed over earlier and not yet carried out (its submission was
  // refused) stays unless a new one replaces it.
  const bool keepClear = priv.clearRequest == 0 && drv.clearRequest != 0;
  for (int k = 0; k < SSR_WORDS; ++k) {
    if (!kComputedByDriver[static_cast<size_t>(k)]) continue;
    if (keepClear && ssrClearWord(k)) continue;
    dw[k] = ssrPendingWord(k) ? (dw[k] | pw[k]) : pw[k];
  }
  priv.driverRequest = 0;
  priv.pendingGroups[0] = priv.pendingGroups[1] = priv.pendingGroups[2] = 0;
  priv.clearRequest = 0;
}

// After a mid-buffer submission the groups that state packets already carried
// are current on the board: realise them into the driver's record, then take
// them off its pending words.
void retireLoadedGroups(DmaWindow& w, DmaContextLink& link, SharedStateRecord& drv, SharedStateRecord& priv) {
  KelOglRealizeState(link.fbo);
  FrameBufferObject* fb = link.fbo;
  for (int k = 0; k < 3; ++k) fb->fbDirtyFlags[k] |= link.loadedStateMasks[k];
  fb->priv->state = &drv;
  KelOglRealizeState(fb);
  for (int k = 0; k < 3; ++k) drv.pendingGroups[k] &= ~link.loadedStateMasks[k];
  fb->priv->state = &priv;
  for (int k = 0; k < 3; ++k) link.loadedStateMasks[k] = 0;
  w.flags3 &= ~CF2_STATE_LOADED;
  *link.flagWord3 &= ~CF2_STATE_LOADED;
}

}  // namespace

bool warpfFlushPingPongBuffers(DmaWindow& w, DmaContextLink& link, int kind) {
  DmaSubmitRecord r{};
  const bool workList = workListMode(w);
  // An empty buffer is sent only when the board or a forced flush asks for it;
  // in work-list mode segments of other entries may wait to be chained even
  // when this buffer holds nothing new.
  bool empty = w.W == w.segmentStart && (!workList || allSegmentsSent(w.storage));
  if (empty) {
    if (KelGetFlushNecessary(link.fbo, 1) == 0 && !(*link.changeFlags & CHANGE_PENDING_FLUSH)) return false;
    w.W[2] = DMA_EMPTY_SEGMENT_HEADER;
    r.firstAddressClient = addr(w.W) + 4;
    r.byteLength = 0;
  } else {
    r.firstAddressClient = addr(w.H) + 4;
    // From the first address word to the end of the last packet.
    r.byteLength = static_cast<ULONG>(addr(w.W) - (addr(w.H) + 8));
  }
  // In work-list mode the packets travel as the chain of finished segments.
  int partial = 0;
  if (workList && kind != FLUSH_NO_CHAIN) {
    partial = mtfFlushPingPongBuffers(w, r, kind);
    r.byteLength = 0;
  }
  LONG_PTR submittedTranslation = w.currentTranslation;
  w.current ^= 1;
  w.currentTranslation = w.translation[w.current];
  ULONG_PTR t = roundedStart(w.bufferClient[w.current]);
  r.firstHeaderDriver = r.firstAddressClient + 4 + submittedTranslation;
  r.header.subFunction = OGLESC_SUBMIT_DMA;
  r.sharedState = link.driverRecord;
  r.submissionWord = w.submissionWord;
  r.continuation = (w.flags3 & CF2_MID_BUFFER_FLUSH) ? 1 : 0;
  w.flags3 &= ~CF2_MID_BUFFER_FLUSH;
  SharedStateRecord& drv = *link.driverRecord;
  SharedStateRecord& priv = *link.privateCopy;
  // The submission's result is not examined: a refused buffer is lost.
  oglSendSubFunction(OGLESC_SUBMIT_DMA, link.dc, r);

  takeWindowChange(link, drv, workList, w.storage);
  ULONG_PTR s = armBuffer(w, t);
  // The entry this thread runs goes on in the new buffer.
  if (partial != 0) {
    const LONG e = w.storage->statusRecords[w.threadIndex].entryIndex;
    w.entryStart = w.W;
    w.storage->segmentRecords[e].driverAddress = static_cast<ULONG>(s + w.currentTranslation);
  }
  // Only the application thread takes the display driver's words into the
  // context's copy, hands state over and clears the context's mid-buffer
  // bit: the context is the application thread's, and a slave submitting
  // inside an entry would write it while the application thread works on it.
  // The slave's own bit went with its window above; the application thread's
  // next submission brings the copy up to date.
  const bool master = w.threadIndex == 0;
  if (master) takeDisplayDriverWords(priv, drv);
  if (master && (kind == FLUSH_ORDINARY || kind == FLUSH_NO_CHAIN))
    handOverState(link.fbo, drv, priv);
  else if (master && kind == FLUSH_MID_BUFFER && (w.flags3 & CF2_STATE_LOADED))
    retireLoadedGroups(w, link, drv, priv);
  if (master) *link.flagWord3 &= ~CF2_MID_BUFFER_FLUSH;
  drv.loadMark = SSR_LOAD_MARK;
  return true;
}
