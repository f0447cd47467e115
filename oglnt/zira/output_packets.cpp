#include "oglnt/zira/output_packets.h"

#include <cstring>

#include "oglnt/zira/output_engine.h"
#include "oglnt/zira/pipe_state.h"
#include "oglnt/zira/transform_engine.h"
#include "oglnt/zira/vertex_input_buffer.h"

namespace {

inline ULONG word(const float* f) {
  ULONG w;
  std::memcpy(&w, f, sizeof w);
  return w;
}

// Where the words of one vertex come from.
struct VertexSources {
  const ULONG* flags;
  const float* x;
  const float* y;
  const float* z;
  const float* u;
  const float* v;
  const float* k;
  const float* fog;

  explicit VertexSources(const PipeState* pipe)
      : flags(pipe->inputPointers.flagWords),
        x(pipe->windowPlanes[0]),
        y(pipe->windowPlanes[1]),
        z(pipe->windowPlanes[2]),
        u(pipe->texturePlanes[0]),
        v(pipe->texturePlanes[1]),
        k(pipe->texturePlanes[2]),
        fog(pipe->fogFactors) {}
};

inline bool startsGroup(const ULONG* flags, LONG i) { return (flags[i] & VERTEX_FLAG_GROUP_COUNT) != 0; }

// One packet of the format of N data words for buffer vertex i at W, from
// ring entry e: address, header, (U V K) (F) A R G B X Y Z T. Every source word
// is read before the packet is stored, so that the loops keep their pointers
// in registers.
template <ULONG N, bool Marks>
inline void packet(ULONG* W, const VertexSources& s, LONG i, const float* rgba, const FlatRing& ring, LONG e) {
  const ULONG address = ring.addressHeader[e][0], header = ring.addressHeader[e][1];
  const ULONG trigger = Marks && (s.flags[i] & VERTEX_MARK_NO_TRIGGER) ? 0 : ring.trigger[e];
  const ULONG a = word(rgba + 3), r = word(rgba), g = word(rgba + 1), b = word(rgba + 2);
  const ULONG wx = word(s.x + i), wy = word(s.y + i), wz = word(s.z + i);
  W[-1] = address;
  W[0] = header;
  ULONG* d = W + 1;
  if constexpr (N == FORMAT_WORDS_TEXTURE) {
    d[0] = word(s.u + i);
    d[1] = word(s.v + i);
    d[2] = word(s.k + i);
    d += 3;
  }
  if constexpr (N >= FORMAT_WORDS_FOG) *d++ = word(s.fog + i);
  d[0] = a;
  d[1] = r;
  d[2] = g;
  d[3] = b;
  d[4] = wx;
  d[5] = wy;
  d[6] = wz;
  d[7] = trigger;
}

template <ULONG N, bool Marks>
void portablePackets(PacketWriter& out, const FullPacketSlice& slice) {
  const VertexSources s(slice.pipe);
  const FlatRing& ring = *slice.ring;
  const LONG first = slice.first, end = slice.first + slice.count;
  const ptrdiff_t stride = slice.colorStride;
  const float* rgba = slice.colors + stride * first;
  ULONG* W = out.W;
  LONG e = slice.ringStart;
  for (LONG i = first; i < end; ++i, rgba += stride) {
    if (i != first && startsGroup(s.flags, i)) e = 0;
    packet<N, Marks>(W, s, i, rgba, ring, e);
    W += N + 2;
    e = ring.after(e);
  }
  out.lastBefore = W - (N + 2) - 2;
  out.W = W;
}

using SliceLoop = void (*)(PacketWriter&, const FullPacketSlice&);

template <template <ULONG, bool> class Loops>
SliceLoop loopFor(const FullPacketSlice& slice) {
  const ULONG n = slice.pipe->format.dataWords;
  const bool marks = slice.triggerMarks;
  switch (n) {
    case FORMAT_WORDS_PLAIN:
      return marks ? Loops<FORMAT_WORDS_PLAIN, true>::run : Loops<FORMAT_WORDS_PLAIN, false>::run;
    case FORMAT_WORDS_FOG: return marks ? Loops<FORMAT_WORDS_FOG, true>::run : Loops<FORMAT_WORDS_FOG, false>::run;
    case FORMAT_WORDS_TEXTURE:
      return marks ? Loops<FORMAT_WORDS_TEXTURE, true>::run : Loops<FORMAT_WORDS_TEXTURE, false>::run;
    default: return nullptr;
  }
}

template <ULONG N, bool Marks>
struct PortableLoops {
  static constexpr SliceLoop run = &portablePackets<N, Marks>;
};

}  // namespace

bool flattenRing(FlatRing& ring, const VertexNode* head, ULONG addressOffset, ULONG header) {
  const VertexNode* nodes[FlatRing::MOST_NODES];
  LONG length = 0, back = 0;
  for (const VertexNode* n = head;; n = n->next) {
    if (n == nullptr) return false;
    back = 0;
    while (back < length && nodes[back] != n) ++back;
    if (back < length) break;
    if (length == FlatRing::MOST_NODES) return false;
    nodes[length++] = n;
  }
  const LONG cycle = length - back;
  ring.repeatFrom = back;
  ring.period = cycle * ((4 + cycle - 1) / cycle);
  ring.wrapAt = back + ring.period;
  for (LONG k = 0; k < ring.wrapAt + 3; ++k) {
    const VertexNode* n = nodes[k < length ? k : back + (k - back) % cycle];
    ring.addressHeader[k][0] = n->windowAddress + addressOffset;
    ring.addressHeader[k][1] = header;
    ring.trigger[k] = *n->trigger;
  }
  return true;
}

bool writeFullPacketsPortable(PacketWriter& out, const FullPacketSlice& slice) {
  const SliceLoop loop = loopFor<PortableLoops>(slice);
  if (loop == nullptr) return false;
  loop(out, slice);
  return true;
}

bool writeFullPackets(PacketWriter& out, const FullPacketSlice& slice) { return writeFullPacketsPortable(out, slice); }
