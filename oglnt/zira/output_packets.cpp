#include "oglnt/zira/output_packets.h"

#include <cstring>
#include <iterator>
#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include "oglnt/zira/output_engine.h"
#include "oglnt/zira/pipe_state.h"
#include "oglnt/zira/slice_colors.h"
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

// The flat ring's bounds kept in registers: stores through the DMA pointer
// could otherwise alias them.
struct RingSteps {
  LONG wrapAt;
  LONG period;
  explicit RingSteps(const FlatRing& ring) : wrapAt(ring.wrapAt), period(ring.period) {}
  LONG after(LONG k) const { return k + 1 >= wrapAt ? k + 1 - period : k + 1; }
  LONG after4(LONG k) const { return k + FlatRing::RUN >= wrapAt ? k + FlatRing::RUN - period : k + FlatRing::RUN; }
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
  const RingSteps steps(ring);
  ULONG* W = out.W;
  LONG e = slice.ringStart;
  for (LONG i = first; i < end; ++i, rgba += stride) {
    if (i != first && startsGroup(s.flags, i)) e = 0;
    packet<N, Marks>(W, s, i, rgba, ring, e);
    W += N + 2;
    e = steps.after(e);
  }
  out.lastBefore = W - (N + 2) - 2;
  out.W = W;
}

using SliceLoop = void (*)(PacketWriter&, const FullPacketSlice&);

template <template <ULONG, bool> class Loops>
SliceLoop loopFor(ULONG dataWords, bool marks) {
  switch (dataWords) {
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

#if defined(__SSE2__)
// Four vertices at a time in 16-byte moves: the planes' words of four
// vertices transposed to one (X Y Z T) and one (U V K F) vector each, the
// colour turned from R G B A to A R G B, the address and header words in one
// 8-byte move. Only bits move, so the packets are those of `packet` word for
// word; the last vertices before a group start or the slice's end go one by
// one.
inline __m128i load4(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }
inline __m128 load4f(const float* p) { return _mm_loadu_ps(p); }
inline void store4(ULONG* p, __m128 v) { _mm_storeu_ps(reinterpret_cast<float*>(p), v); }

// True when none of the four vertices from `flags` starts a group.
inline bool noGroupStart(const ULONG* flags) {
  const __m128i starts = _mm_and_si128(load4(flags), _mm_set1_epi32(static_cast<int>(VERTEX_FLAG_GROUP_COUNT)));
  return _mm_movemask_epi8(_mm_cmpeq_epi32(starts, _mm_setzero_si128())) == 0xFFFF;
}

// The end of the segment of the slice from i that no group start
// interrupts: the next vertex after i that starts a group, or the slice's end.
inline LONG segmentEnd(const ULONG* flags, LONG i, LONG end) {
  LONG k = i + 1;
  while (k + 4 <= end && noGroupStart(flags + k)) k += 4;
  while (k < end && !startsGroup(flags, k)) ++k;
  return k;
}

// One packet at W from its address and header words, fog word, colour,
// texture words (U V K F) and position words (X Y Z T).
template <ULONG N>
inline void vectorPacket(ULONG* W, const ULONG* addressHeader, const float* fog, const float* rgba, __m128 texture,
                         __m128 position) {
  constexpr int ARGB_FROM_RGBA = _MM_SHUFFLE(2, 1, 0, 3);
  constexpr ptrdiff_t COLOR_AT = N - 7, POSITION_AT = N - 3;  // from W
  const __m128i argb = _mm_shuffle_epi32(load4(rgba), ARGB_FROM_RGBA);
  _mm_storel_epi64(reinterpret_cast<__m128i*>(W - 1), _mm_loadl_epi64(reinterpret_cast<const __m128i*>(addressHeader)));
  if constexpr (N == FORMAT_WORDS_TEXTURE) store4(W + 1, texture);
  if constexpr (N == FORMAT_WORDS_FOG) W[1] = word(fog);
  store4(W + COLOR_AT, _mm_castsi128_ps(argb));
  store4(W + POSITION_AT, position);
}

// The packets of vertices i to i + 3 from ring entries e to e + 3.
template <ULONG N, bool Marks, int Stride>
inline void fourPackets(ULONG* W, const VertexSources& s, LONG i, const float* rgba, const FlatRing& ring, LONG e) {
  __m128i triggers = load4(ring.trigger + e);
  if constexpr (Marks) {
    const __m128i noTrigger = _mm_set1_epi32(static_cast<int>(VERTEX_MARK_NO_TRIGGER));
    const __m128i marked = _mm_cmpeq_epi32(_mm_and_si128(load4(s.flags + i), noTrigger), noTrigger);
    triggers = _mm_andnot_si128(marked, triggers);
  }
  __m128 p0 = load4f(s.x + i), p1 = load4f(s.y + i), p2 = load4f(s.z + i), p3 = _mm_castsi128_ps(triggers);
  _MM_TRANSPOSE4_PS(p0, p1, p2, p3);
  __m128 t0 = p0, t1 = p1, t2 = p2, t3 = p3;  // the texture words, where the format has them
  if constexpr (N == FORMAT_WORDS_TEXTURE) {
    t0 = load4f(s.u + i), t1 = load4f(s.v + i), t2 = load4f(s.k + i), t3 = load4f(s.fog + i);
    _MM_TRANSPOSE4_PS(t0, t1, t2, t3);
  }
  constexpr ptrdiff_t P = N + 2;
  vectorPacket<N>(W, ring.addressHeader[e], s.fog + i, rgba, t0, p0);
  vectorPacket<N>(W + P, ring.addressHeader[e + 1], s.fog + i + 1, rgba + Stride, t1, p1);
  vectorPacket<N>(W + 2 * P, ring.addressHeader[e + 2], s.fog + i + 2, rgba + 2 * Stride, t2, p2);
  vectorPacket<N>(W + 3 * P, ring.addressHeader[e + 3], s.fog + i + 3, rgba + 3 * Stride, t3, p3);
}

// Where a loop stands in its slice: the next vertex, the place of its packet,
// its colour and its ring entry.
template <ULONG N, bool Marks, int Stride>
struct SliceWalk {
  static constexpr ptrdiff_t P = N + 2;  // the words of a packet
  const VertexSources s;
  const FlatRing& ring;
  const RingSteps steps;
  const LONG end;
  LONG i;
  ULONG* W;
  const float* rgba;
  LONG e;

  explicit SliceWalk(const PacketWriter& out, const FullPacketSlice& slice)
      : s(slice.pipe),
        ring(*slice.ring),
        steps(*slice.ring),
        end(slice.first + slice.count),
        i(slice.first),
        W(out.W),
        rgba(slice.colors + static_cast<ptrdiff_t>(Stride) * slice.first),
        e(slice.ringStart) {}
  void advance(LONG k) {
    i += k;
    W += k * P;
    rgba += k * Stride;
  }
  void four() {
    fourPackets<N, Marks, Stride>(W, s, i, rgba, ring, e);
    e = steps.after4(e);
    advance(4);
  }
  // One by one up to vertex `last`.
  void singlesTo(LONG last) {
    for (; i < last; advance(1)) {
      packet<N, Marks>(W, s, i, rgba, ring, e);
      e = steps.after(e);
    }
  }
  void finish(PacketWriter& out) const {
    out.lastBefore = W - P - 2;
    out.W = W;
  }
};

template <ULONG N, bool Marks, int Stride>
void vectorPackets(PacketWriter& out, const FullPacketSlice& slice) {
  SliceWalk<N, Marks, Stride> walk(out, slice);
  // Segments that no group start interrupts: the first from the slice's
  // start, each further one from a group start, at the ring's head.
  for (; walk.i < walk.end; walk.e = 0) {
    const LONG last = segmentEnd(walk.s.flags, walk.i, walk.end);
    while (last - walk.i >= 4) walk.four();
    walk.singlesTo(last);
  }
  walk.finish(out);
}

template <ULONG N, bool Marks, SliceLoop OneColor, SliceLoop ColorPerVertex>
void byColorStride(PacketWriter& out, const FullPacketSlice& slice) {
  if (slice.colorStride == 0)
    OneColor(out, slice);
  else if (slice.colorStride == COLOR_COMPONENTS)
    ColorPerVertex(out, slice);
  else
    portablePackets<N, Marks>(out, slice);
}

template <ULONG N, bool Marks>
struct VectorLoops {
  static constexpr SliceLoop run =
      &byColorStride<N, Marks, &vectorPackets<N, Marks, 0>, &vectorPackets<N, Marks, COLOR_COMPONENTS>>;
};

// A slice shorter than one step of the loops above, vertex by vertex with
// nothing to set up: the address and header words in one 8-byte move, the
// colour turned to A R G B in one 16-byte move, the other words one by one.
template <ULONG N, bool Marks>
void singlePackets(PacketWriter& out, const FullPacketSlice& slice) {
  constexpr int ARGB_FROM_RGBA = _MM_SHUFFLE(2, 1, 0, 3);
  constexpr ptrdiff_t COLOR_AT = N - 7;  // from W
  const VertexSources s(slice.pipe);
  const FlatRing& ring = *slice.ring;
  const RingSteps steps(ring);
  const LONG first = slice.first, end = slice.first + slice.count;
  const ptrdiff_t stride = slice.colorStride;
  const float* rgba = slice.colors + stride * first;
  ULONG* W = out.W;
  LONG e = slice.ringStart;
  for (LONG i = first; i < end; ++i, rgba += stride, W += N + 2) {
    if (i != first && startsGroup(s.flags, i)) e = 0;
    const ULONG trigger = Marks && (s.flags[i] & VERTEX_MARK_NO_TRIGGER) ? 0 : ring.trigger[e];
    _mm_storel_epi64(reinterpret_cast<__m128i*>(W - 1),
                     _mm_loadl_epi64(reinterpret_cast<const __m128i*>(ring.addressHeader[e])));
    if constexpr (N == FORMAT_WORDS_TEXTURE) {
      W[1] = word(s.u + i);
      W[2] = word(s.v + i);
      W[3] = word(s.k + i);
    }
    if constexpr (N >= FORMAT_WORDS_FOG) W[COLOR_AT - 1] = word(s.fog + i);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(W + COLOR_AT), _mm_shuffle_epi32(load4(rgba), ARGB_FROM_RGBA));
    W[COLOR_AT + 4] = word(s.x + i);
    W[COLOR_AT + 5] = word(s.y + i);
    W[COLOR_AT + 6] = word(s.z + i);
    W[COLOR_AT + 7] = trigger;
    e = steps.after(e);
  }
  out.lastBefore = W - (N + 2) - 2;
  out.W = W;
}

template <ULONG N, bool Marks>
struct SingleLoops {
  static constexpr SliceLoop run = &singlePackets<N, Marks>;
};
// Eight vertices at a time where the processor has 32-byte moves: the planes'
// words of eight vertices transposed within the two halves of four vectors,
// the colours of two vertices in one vector, the address and header words of
// two ring entries in one 16-byte load. The 16-byte halves are stored
// separately, so that the packets are those of `packet` word for word.
#define ZELVA_WIDE [[gnu::target("avx2")]]

ZELVA_WIDE inline __m256i load8(const void* p) { return _mm256_loadu_si256(static_cast<const __m256i*>(p)); }

template <int Half>
ZELVA_WIDE inline void storeHalf(ULONG* p, __m256 v) {
  if constexpr (Half == 0)
    _mm_storeu_ps(reinterpret_cast<float*>(p), _mm256_castps256_ps128(v));
  else
    _mm_storeu_ps(reinterpret_cast<float*>(p), _mm256_extractf128_ps(v, 1));
}

// The end of the segment from i, eight flag words at a time.
ZELVA_WIDE inline LONG segmentEndWide(const ULONG* flags, LONG i, LONG end) {
  const __m256i length = _mm256_set1_epi32(static_cast<int>(VERTEX_FLAG_GROUP_COUNT));
  LONG k = i + 1;
  for (; k + 8 <= end; k += 8) {
    const __m256i starts = _mm256_and_si256(load8(flags + k), length);
    if (!_mm256_testz_si256(starts, starts)) break;
  }
  while (k < end && !startsGroup(flags, k)) ++k;
  return k;
}

// The sources of eight packets, gathered in vectors.
struct EightSources {
  const ULONG (*addressHeader)[2];  // the ring entry of the first
  __m256i colors[4];                // A R G B of vertices 2k and 2k + 1
  __m256 textures[4];               // U V K F of vertices k and k + 4
  __m256 positions[4];              // X Y Z T of vertices k and k + 4
};

template <ULONG N, int J>
ZELVA_WIDE inline void eighthPacket(ULONG* W, const EightSources& v, const float* fog) {
  constexpr ptrdiff_t COLOR_AT = N - 7;  // from W; the position follows the colour
  ULONG* w = W + J * static_cast<ptrdiff_t>(N + 2);
  // The address and header words of two entries come in one 16-byte load.
  const __m128i addressHeader = load4(v.addressHeader[J & ~1]);
  if constexpr (J % 2 == 0)
    _mm_storel_epi64(reinterpret_cast<__m128i*>(w - 1), addressHeader);
  else
    _mm_storeh_pi(reinterpret_cast<__m64*>(w - 1), _mm_castsi128_ps(addressHeader));
  if constexpr (N == FORMAT_WORDS_TEXTURE) storeHalf<J / 4>(w + 1, v.textures[J % 4]);
  if constexpr (N == FORMAT_WORDS_FOG) w[1] = word(fog + J);
  // The colour and position words lie next to each other: one 32-byte move
  // of the vertex's half of each.
  constexpr int COLOR_HALF = J % 2, POSITION_HALF = 2 + J / 4;  // of the two sources of the lane move
  const __m256 colorPosition =
      _mm256_permute2f128_ps(_mm256_castsi256_ps(v.colors[J / 2]), v.positions[J % 4], COLOR_HALF | POSITION_HALF << 4);
  _mm256_storeu_ps(reinterpret_cast<float*>(w + COLOR_AT), colorPosition);
}

// Two packets of the plain format, vertices J and J + 1, in two 32-byte moves
// and one 16-byte move: (a h A R G B X Y), (Z T a' h' A' R' G' B'), (X' Y' Z'
// T'), the address and header words put in place by a blend.
template <int J>
ZELVA_WIDE inline void plainPair(ULONG* W, const EightSources& v) {
  constexpr ptrdiff_t P = FORMAT_WORDS_PLAIN + 2;
  constexpr int HALF = J / 4;  // of the positions of both vertices
  ULONG* w = W + J * P;
  const __m256 colors = _mm256_castsi256_ps(v.colors[J / 2]);
  const __m256 position = v.positions[J % 4];
  // The sources of a lane move: the low and high halves of the first and
  // second vector.
  constexpr int LOW_OF_FIRST = 0, LOW_OF_SECOND = 2, HIGH_OF_SECOND = 3;
  // (A R G B of J | X Y Z T of J) and (X Y Z T of J | A R G B of J + 1).
  const __m256i colorPosition =
      _mm256_castps_si256(_mm256_permute2f128_ps(colors, position, LOW_OF_FIRST | (LOW_OF_SECOND + HALF) << 4));
  const __m256i positionColor =
      _mm256_castps_si256(_mm256_permute2f128_ps(position, colors, HALF | HIGH_OF_SECOND << 4));
  long long first, second;
  std::memcpy(&first, v.addressHeader[J], sizeof first);
  std::memcpy(&second, v.addressHeader[J + 1], sizeof second);
  constexpr int FIRST_PAIR = 0x03, SECOND_PAIR = 0x0C;  // the dwords the address and header words take
  const __m256i o0 =
      _mm256_blend_epi32(_mm256_permutevar8x32_epi32(colorPosition, _mm256_setr_epi32(0, 0, 0, 1, 2, 3, 4, 5)),
                         _mm256_set1_epi64x(first), FIRST_PAIR);
  const __m256i o1 =
      _mm256_blend_epi32(_mm256_permutevar8x32_epi32(positionColor, _mm256_setr_epi32(2, 3, 0, 0, 4, 5, 6, 7)),
                         _mm256_set1_epi64x(second), SECOND_PAIR);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(w - 1), o0);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(w + 7), o1);
  storeHalf<HALF>(w + P + 5, v.positions[(J + 1) % 4]);
}

// Four vectors of rows a, b, c, d of eight words each to (a b c d) of
// vertices k and k + 4 in vector k.
ZELVA_WIDE inline void transposeHalves(__m256 a, __m256 b, __m256 c, __m256 d, __m256* out) {
  const __m256 ab0 = _mm256_unpacklo_ps(a, b), ab1 = _mm256_unpackhi_ps(a, b);
  const __m256 cd0 = _mm256_unpacklo_ps(c, d), cd1 = _mm256_unpackhi_ps(c, d);
  out[0] = _mm256_shuffle_ps(ab0, cd0, _MM_SHUFFLE(1, 0, 1, 0));
  out[1] = _mm256_shuffle_ps(ab0, cd0, _MM_SHUFFLE(3, 2, 3, 2));
  out[2] = _mm256_shuffle_ps(ab1, cd1, _MM_SHUFFLE(1, 0, 1, 0));
  out[3] = _mm256_shuffle_ps(ab1, cd1, _MM_SHUFFLE(3, 2, 3, 2));
}

template <int Stride>
ZELVA_WIDE inline __m256i colorPair(const float* rgba) {
  constexpr int ARGB_FROM_RGBA = _MM_SHUFFLE(2, 1, 0, 3);
  if constexpr (Stride == 0) {
    const __m128i one = _mm_shuffle_epi32(load4(rgba), ARGB_FROM_RGBA);
    return _mm256_set_m128i(one, one);
  } else {
    return _mm256_shuffle_epi32(load8(rgba), ARGB_FROM_RGBA);
  }
}

// Packets J to J + 3 of the eight: the plain format in pairs, the others
// one by one.
template <ULONG N, int J>
ZELVA_WIDE inline void fourOfEight(ULONG* W, const EightSources& v, const float* fog) {
  if constexpr (N == FORMAT_WORDS_PLAIN) {
    plainPair<J>(W, v);
    plainPair<J + 2>(W, v);
  } else {
    eighthPacket<N, J>(W, v, fog);
    eighthPacket<N, J + 1>(W, v, fog);
    eighthPacket<N, J + 2>(W, v, fog);
    eighthPacket<N, J + 3>(W, v, fog);
  }
}

// The packets of vertices i to i + 7 from ring entries e to e + 3 and e4 to
// e4 + 3.
template <ULONG N, bool Marks, int Stride>
ZELVA_WIDE inline void eightPackets(ULONG* W, const VertexSources& s, LONG i, const float* rgba, const FlatRing& ring,
                                    LONG e, LONG e4) {
  __m256i triggers = _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(ring.trigger + e4),
                                         reinterpret_cast<const __m128i*>(ring.trigger + e));
  if constexpr (Marks) {
    const __m256i noTrigger = _mm256_set1_epi32(static_cast<int>(VERTEX_MARK_NO_TRIGGER));
    const __m256i marked = _mm256_cmpeq_epi32(_mm256_and_si256(load8(s.flags + i), noTrigger), noTrigger);
    triggers = _mm256_andnot_si256(marked, triggers);
  }
  EightSources v;
  transposeHalves(_mm256_loadu_ps(s.x + i), _mm256_loadu_ps(s.y + i), _mm256_loadu_ps(s.z + i),
                  _mm256_castsi256_ps(triggers), v.positions);
  if constexpr (N == FORMAT_WORDS_TEXTURE)
    transposeHalves(_mm256_loadu_ps(s.u + i), _mm256_loadu_ps(s.v + i), _mm256_loadu_ps(s.k + i),
                    _mm256_loadu_ps(s.fog + i), v.textures);
  for (int k = 0; k < 4; ++k) v.colors[k] = colorPair<Stride>(rgba + 2 * k * Stride);
  const float* fog = s.fog + i;
  v.addressHeader = ring.addressHeader + e;
  fourOfEight<N, 0>(W, v, fog);
  v.addressHeader = ring.addressHeader + e4 - 4;
  fourOfEight<N, 4>(W, v, fog);
}

template <ULONG N, bool Marks, int Stride>
ZELVA_WIDE void widePackets(PacketWriter& out, const FullPacketSlice& slice) {
  SliceWalk<N, Marks, Stride> walk(out, slice);
  // Segments that no group start interrupts, as in the four-vertex loop.
  for (; walk.i < walk.end; walk.e = 0) {
    const LONG last = segmentEndWide(walk.s.flags, walk.i, walk.end);
    while (last - walk.i >= 8) {
      const LONG e4 = walk.steps.after4(walk.e);
      eightPackets<N, Marks, Stride>(walk.W, walk.s, walk.i, walk.rgba, walk.ring, walk.e, e4);
      walk.e = walk.steps.after4(e4);
      walk.advance(8);
    }
    if (last - walk.i >= 4) walk.four();
    walk.singlesTo(last);
  }
  walk.finish(out);
}

template <ULONG N, bool Marks>
struct WideLoops {
  static constexpr SliceLoop run =
      &byColorStride<N, Marks, &widePackets<N, Marks, 0>, &widePackets<N, Marks, COLOR_COMPONENTS>>;
};
#undef ZELVA_WIDE
#endif

}  // namespace

bool flattenRing(FlatRing& ring, const VertexNode* head, ULONG addressOffset, ULONG header) {
  const VertexNode* nodes[FlatRing::MOST_NODES];
  // A ring's nodes usually lie in order in memory: a node above every node
  // seen so far is new, and only one that is not is looked for among them.
  LONG length = 0, back = 0;
  ULONG_PTR highest = 0;
  for (const VertexNode* n = head;; n = n->next) {
    if (n == nullptr) return false;
    const ULONG_PTR at = reinterpret_cast<ULONG_PTR>(n);
    if (at <= highest) {
      back = 0;
      while (back < length && nodes[back] != n) ++back;
      if (back < length) break;
    } else {
      highest = at;
    }
    if (length == FlatRing::MOST_NODES) return false;
    nodes[length++] = n;
  }
  const LONG cycle = length - back;
  ring.repeatFrom = back;
  ring.period = cycle * ((FlatRing::RUN + cycle - 1) / cycle);
  ring.wrapAt = back + ring.period;
  for (LONG k = 0; k < length; ++k) {
    ring.addressHeader[k][0] = nodes[k]->windowAddress + addressOffset;
    ring.addressHeader[k][1] = header;
    ring.trigger[k] = *nodes[k]->trigger;
  }
  // The entries after the ring's last node go round the cycle again.
  for (LONG k = length; k < ring.wrapAt + FlatRing::RUN - 1; ++k) {
    std::memcpy(ring.addressHeader[k], ring.addressHeader[k - cycle], sizeof ring.addressHeader[k]);
    ring.trigger[k] = ring.trigger[k - cycle];
  }
  return true;
}

namespace {

// Whether the ring from `head`, which closes within MOST_NODES nodes, is made
// of the pipe's own nodes and trigger words.
bool pipesOwnRing(const PipeState* pipe, const VertexNode* head) {
  const auto within = [](const void* p, const void* first, size_t bytes) {
    const ULONG_PTR at = reinterpret_cast<ULONG_PTR>(p), from = reinterpret_cast<ULONG_PTR>(first);
    return at >= from && at - from < bytes;
  };
  const VertexNode* n = head;
  for (int k = 0; k < FlatRing::MOST_NODES; ++k, n = n->next)
    if (!within(n, pipe->nodes, sizeof pipe->nodes) ||
        !within(n->trigger, pipe->triggerTemplate, sizeof pipe->triggerTemplate))
      return false;
  return true;
}

bool sameTriggers(const ULONG* a, const ULONG* b) {
  ULONG differ = 0;
  for (int k = 0; k < TRIGGER_TEMPLATE_COUNT; ++k) differ |= a[k] ^ b[k];
  return differ == 0;
}

// Lays the ring out again, kept when it is the pipe's own (out of line: the
// usual call finds the kept one).
[[gnu::noinline]] const FlatRing* layOutRing(PipeState* pipe, KeptFlatRing& kept, const VertexNode* head,
                                             ULONG addressOffset, ULONG header, FlatRing& scratch) {
  kept.head = nullptr;
  if (!pipesOwnRing(pipe, head)) return flattenRing(scratch, head, addressOffset, header) ? &scratch : nullptr;
  if (!flattenRing(kept.ring, head, addressOffset, header)) return nullptr;
  kept.head = head;
  kept.addressOffset = addressOffset;
  kept.header = header;
  std::memcpy(kept.triggers, pipe->triggerTemplate, sizeof kept.triggers);
  return &kept.ring;
}

}  // namespace

const FlatRing* flatRingFor(PipeState* pipe, ULONG addressOffset, ULONG header, FlatRing& scratch) {
  const VertexNode* head = pipe->ringHeads[pipe->primitiveMode];
  if (head == nullptr) return nullptr;
  KeptFlatRing& kept = pipe->keptRings[pipe->primitiveMode];
  if (kept.head == head && kept.addressOffset == addressOffset && kept.header == header &&
      sameTriggers(kept.triggers, pipe->triggerTemplate))
    return &kept.ring;
  return layOutRing(pipe, kept, head, addressOffset, header, scratch);
}

void forgetFlatRings(PipeState* pipe) {
  for (KeptFlatRing& kept : pipe->keptRings) kept.head = nullptr;
}

bool packetLoopAvailable(PacketLoop loop) {
  switch (loop) {
    case PacketLoop::Portable: return true;
#if defined(__SSE2__)
    case PacketLoop::Single:
    case PacketLoop::Vector: return true;
    case PacketLoop::Wide: {
      static const bool wide = __builtin_cpu_supports("avx2");
      return wide;
    }
#endif
    default: return false;
  }
}

namespace {

// The loop's slice loop for the format and mark setting; null when the build
// or the processor lacks the loop or the format is not a full one.
SliceLoop loopWith(PacketLoop loop, ULONG dataWords, bool marks) {
  switch (loop) {
    case PacketLoop::Portable: return loopFor<PortableLoops>(dataWords, marks);
#if defined(__SSE2__)
    case PacketLoop::Single: return loopFor<SingleLoops>(dataWords, marks);
    case PacketLoop::Vector: return loopFor<VectorLoops>(dataWords, marks);
    case PacketLoop::Wide: return packetLoopAvailable(loop) ? loopFor<WideLoops>(dataWords, marks) : nullptr;
#endif
    default: return nullptr;
  }
}

}  // namespace

bool writeFullPacketsWith(PacketLoop loop, PacketWriter& out, const FullPacketSlice& slice) {
  const SliceLoop run = loopWith(loop, slice.pipe->format.dataWords, slice.triggerMarks);
  if (run == nullptr) return false;
  run(out, slice);
  return true;
}

namespace {

// The loop for each full format, without and with the no-trigger marks: the
// fastest one this processor has, chosen once when the library is loaded,
// and for slices shorter than one step of the vector loops, whose set-up
// would cost more than their moves save, the vertex-by-vertex one.
struct FastestLoops {
  static constexpr ULONG FORMATS[] = {FORMAT_WORDS_PLAIN, FORMAT_WORDS_FOG, FORMAT_WORDS_TEXTURE};
  struct ByLength {
    SliceLoop shortSlice[2];
    SliceLoop longSlice[2];
  };
  ByLength loops[std::size(FORMATS)];

  FastestLoops() {
    PacketLoop fastest = PacketLoop::Portable, fewest = PacketLoop::Portable;
#if defined(__SSE2__)
    __builtin_cpu_init();  // this may run before the processor model's own initialiser
    fastest = packetLoopAvailable(PacketLoop::Wide) ? PacketLoop::Wide : PacketLoop::Vector;
    fewest = PacketLoop::Single;
#endif
    for (size_t f = 0; f < std::size(FORMATS); ++f)
      for (bool marks : {false, true}) {
        loops[f].shortSlice[marks] = loopWith(fewest, FORMATS[f], marks);
        loops[f].longSlice[marks] = loopWith(fastest, FORMATS[f], marks);
      }
  }
  const ByLength* byFormat(ULONG dataWords) const {
    for (size_t f = 0; f < std::size(FORMATS); ++f)
      if (FORMATS[f] == dataWords) return &loops[f];
    return nullptr;
  }
};
const FastestLoops kFastestLoops;

}  // namespace

bool writeFullPackets(PacketWriter& out, const FullPacketSlice& slice) {
  const FastestLoops::ByLength* loops = kFastestLoops.byFormat(slice.pipe->format.dataWords);
  if (loops == nullptr) return false;
  if (slice.count < FlatRing::RUN)
    loops->shortSlice[slice.triggerMarks](out, slice);
  else
    loops->longSlice[slice.triggerMarks](out, slice);
  return true;
}
