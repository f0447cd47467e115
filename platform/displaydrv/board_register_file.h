// The board's register file as the display driver and the DMA stream leave
// it: every register written by a state packet or loaded from a context's
// SharedStateRecord, by byte address, and the words the display driver loads
// itself (polygon stipple, stencil, update locations), by record word.
#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace sim {

// Where a register write came from.
enum class BoardWriteSource : uint8_t { Packet, SharedState };

struct BoardWrite {
  uint32_t submission;  // index of the submission (or NO_SUBMISSION for a pixel escape)
  uint32_t address;
  uint32_t value;
  BoardWriteSource source;
};

// A clear the display driver carried out, and how many register writes came
// before it (so a test sees it in command order).
struct BoardClear {
  uint32_t submission;
  size_t writesBefore;
  uint32_t mask;                     // board clear bits
  int32_t left, top, right, bottom;  // the rectangle written
};

class BoardRegisterFile {
 public:
  void write(uint32_t address, uint32_t value, uint32_t submission, BoardWriteSource source) {
    registers_[address] = value;
    writes_.push_back({submission, address, value, source});
  }
  std::optional<uint32_t> read(uint32_t address) const {
    auto it = registers_.find(address);
    if (it == registers_.end()) return std::nullopt;
    return it->second;
  }
  void loadDriverWord(uint32_t contextBase, int word, uint32_t value) { driverWords_[{contextBase, word}] = value; }
  std::optional<uint32_t> driverWord(uint32_t contextBase, int word) const {
    auto it = driverWords_.find({contextBase, word});
    if (it == driverWords_.end()) return std::nullopt;
    return it->second;
  }
  const std::vector<BoardWrite>& writes() const { return writes_; }
  void recordClear(BoardClear c) {
    c.writesBefore = writes_.size();
    clears_.push_back(c);
  }
  const std::vector<BoardClear>& clears() const { return clears_; }
  void clearWrites() { writes_.clear(); }
  // Every register and driver word forgotten, as after power-up, with the history.
  void reset() { *this = BoardRegisterFile{}; }

 private:
  std::map<uint32_t, uint32_t> registers_;
  std::map<std::pair<uint32_t, int>, uint32_t> driverWords_;
  std::vector<BoardWrite> writes_;
  std::vector<BoardClear> clears_;
};

}  // namespace sim
