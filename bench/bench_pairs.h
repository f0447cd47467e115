// The pairs of benchmarks the summary compares: for each, the ratio of one
// counter of the first to the same counter of the second, from one run.
#pragma once
#include <string>
#include <vector>

namespace zbench {

// Counters the benchmarks of the scenes set: rates, from which the summary's
// reporter derives the nanoseconds per vertex and per glBegin group.
inline constexpr const char* kVertexRate = "vertices/s";
inline constexpr const char* kGroupRate = "groups/s";
inline constexpr const char* kNsPerVertex = "ns/vertex";
inline constexpr const char* kNsPerGroup = "ns/glBegin";

struct PeerPair {
  std::string title;  // the summary line's subject ("lit strips, one light")
  std::string ours;   // benchmark names
  std::string peer;
  std::string label;                  // what the ratio is called ("ours/mesa")
  std::string counter = kVertexRate;  // the counter compared; higher is better
};

void addPeerPair(PeerPair pair);
const std::vector<PeerPair>& peerPairs();

}  // namespace zbench
