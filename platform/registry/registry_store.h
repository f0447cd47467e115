// The machine's one registry: keys and typed values, names compared without
// regard to case as on NT. The miniport's video-port calls, the user-mode
// registry functions and the display driver's settings reads all act on it.
#pragma once
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace sim {

// Registry value types.
constexpr uint32_t REG_NONE = 0;
constexpr uint32_t REG_SZ = 1;
constexpr uint32_t REG_EXPAND_SZ = 2;
constexpr uint32_t REG_BINARY = 3;
constexpr uint32_t REG_DWORD = 4;
constexpr uint32_t REG_MULTI_SZ = 7;

// The longest value name, in characters, that a registry key holds.
constexpr size_t REGISTRY_VALUE_NAME_LIMIT = 16383;

struct RegistryValue {
  uint32_t type = REG_NONE;
  std::vector<uint8_t> data;

  std::optional<uint32_t> asDword() const;  // the first four bytes, when there are four
  std::string asString() const;             // REG_SZ data up to its NUL
};

// Key paths are written with backslashes below a root. "\Registry\Machine\X",
// "HKEY_LOCAL_MACHINE\X" and "HKLM\X" all name the key X of the machine root.
class Faults;

// The registry's calls a test can make fail through the machine's faults().
enum class RegistryCall {
  Write,  // a value written or deleted, a key created
};

class RegistryStore {
 public:
  // `faults`: what writeShouldFail asks; none, no write fails.
  explicit RegistryStore(Faults* faults = nullptr) : faults_(faults) {}

  static std::string canonicalKey(const std::string& path);

  bool keyExists(const std::string& key) const;
  void createKey(const std::string& key);  // with every missing parent
  bool deleteKey(const std::string& key);  // and everything below it

  void setValue(const std::string& key, const std::string& name, RegistryValue value);
  void setDword(const std::string& key, const std::string& name, uint32_t value);
  void setString(const std::string& key, const std::string& name, const std::string& value);
  std::optional<RegistryValue> value(const std::string& key, const std::string& name) const;
  std::optional<uint32_t> dword(const std::string& key, const std::string& name) const;
  bool deleteValue(const std::string& key, const std::string& name);

  // Value names of a key in the order they were first written; sub-key names.
  std::vector<std::string> valueNames(const std::string& key) const;
  std::vector<std::string> subKeys(const std::string& key) const;

  // For the stand-in APIs that write: true when the faults this store asks (the
  // machine's) arm RegistryCall::Write now.
  bool writeShouldFail();

 private:
  struct Key {
    std::string displayName;
    std::vector<std::pair<std::string, RegistryValue>> values;  // insertion order
  };
  static std::string fold(const std::string& s);
  Key* find(const std::string& key);
  const Key* find(const std::string& key) const;

  mutable std::recursive_mutex mutex_;
  std::map<std::string, Key> keys_;  // by folded canonical path
  Faults* faults_ = nullptr;
};

}  // namespace sim
