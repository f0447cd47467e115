// The output stage's packet loops: full vertex packets for a slice of the
// buffer, one per vertex, each to the window its node in the mode's ring
// names and ending in the node's trigger word.
#pragma once
#include "oglnt/zira/dma_ping_pong.h"
#include "oglnt/zira/flat_ring.h"
#include "win32/win32_types.h"

struct PipeState;
struct VertexNode;

// The packet writer: the address word goes one word before W, the header at
// W, the data words after it; W moves on by the packet and L stays two words
// behind it.
struct PacketWriter {
  ULONG* W;
  ULONG* lastBefore;  // L as it stood before the packet written last

  ULONG* begin(ULONG address, ULONG header) {
    lastBefore = W - 2;
    W[-1] = address;
    W[0] = header;
    return W + 1;
  }
  void end(ULONG dataWords) { W += dataWords + 2; }
  void store(DmaWindow& w) const {
    w.W = W;
    w.L = W - 2;
    w.lastPacket = lastBefore;
  }
};

// Lays out the ring from `head` with the packets' address offset (bank and
// first register) and header; false when the ring does not close on itself
// within MOST_NODES nodes.
bool flattenRing(FlatRing& ring, const VertexNode* head, ULONG addressOffset, ULONG header);

// The ring of the pipe's primitive mode laid out flat with that address
// offset and header: the one the pipe keeps for the mode while it still
// holds, else laid out anew (and kept when the ring is the pipe's own, made of
// its nodes and trigger words: rings of other nodes are laid out into
// `scratch` every time); null when the ring does not close on itself.
const FlatRing* flatRingFor(PipeState* pipe, ULONG addressOffset, ULONG header, FlatRing& scratch);
// Forgets the rings the pipe keeps: its nodes are built anew.
void forgetFlatRings(PipeState* pipe);

// A slice of full packets: `count` vertices from buffer index `first`, vertex
// i with the colour (stored red, green, blue, alpha) at colors + colorStride
// x i, the ring entry of vertex `first` at `ringStart`. With `triggerMarks`
// a vertex whose flag word carries the no-trigger mark is sent with trigger 0.
struct FullPacketSlice {
  const PipeState* pipe;
  LONG first;
  LONG count;
  const float* colors;
  int colorStride;
  const FlatRing* ring;
  LONG ringStart;
  bool triggerMarks;
};

// The loops that write a slice: the portable one, whose packets the others
// keep to word for word; one vertex at a time with the colour in one 16-byte
// move, for slices too short for the others (every x86-64 processor); four
// vertices at a time in 16-byte moves (every x86-64 processor); eight at a
// time with 32-byte vectors (processors with AVX2).
enum class PacketLoop { Portable, Single, Vector, Wide };
// Whether this build and processor have the loop.
bool packetLoopAvailable(PacketLoop loop);

// Writes the slice's packets in the pipe's format with the given loop, or
// the fastest one available; false (nothing written) when the loop is not
// available or the format is not one of the three full formats.
bool writeFullPacketsWith(PacketLoop loop, PacketWriter& out, const FullPacketSlice& slice);
bool writeFullPackets(PacketWriter& out, const FullPacketSlice& slice);
