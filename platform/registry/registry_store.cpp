// The machine's one registry: keys and typed values, names compared without
// regard to case.
#include "registry/registry_store.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "machine/faults.h"

namespace sim {

// Keeps registry keys in one flat map and reaches them by a normalised path: canonicalKey settles
// separators and root aliases, fold removes case, and find looks up the result. Parent and child
// are related through path prefixes alone, which is what createKey, deleteKey and subKeys work on.
// Values are raw bytes with a type, and the typed setters and getters convert at the edges.
// Methods that touch the map hold the mutex, while find relies on its caller for that; the mutex
// is recursive because setValue calls createKey with it held.
std::optional<uint32_t> RegistryValue::asDword() const {
  if (data.size() < 4) return std::nullopt;
  uint32_t v;
  std::memcpy(&v, data.data(), 4);
  return v;
}

std::string RegistryValue::asString() const {
  std::string s(data.begin(), data.end());
  // Data without a NUL is returned whole; anything after the first NUL is dropped.
  auto nul = s.find('\0');
  if (nul != std::string::npos) s.resize(nul);
  return s;
}

static bool startsWithFolded(const std::string& s, const char* prefix) {
  size_t n = std::strlen(prefix);
  if (s.size() < n) return false;
  for (size_t i = 0; i < n; ++i)
    if (std::tolower(static_cast<unsigned char>(s[i])) != std::tolower(static_cast<unsigned char>(prefix[i])))
      return false;
  return true;
}

std::string RegistryStore::canonicalKey(const std::string& path) {
  std::string p = path;
  std::replace(p.begin(), p.end(), '/', '\\');
  // Collapse doubled separators and trim the ends.
  std::string out;
  for (char c : p)
    if (!(c == '\\' && !out.empty() && out.back() == '\\')) out += c;
  while (!out.empty() && out.front() == '\\') out.erase(out.begin());
  while (!out.empty() && out.back() == '\\') out.pop_back();
  static const struct {
    const char* alias;
    const char* root;
  } roots[] = {
      {"Registry\\Machine", "HKLM"},
      {"HKEY_LOCAL_MACHINE", "HKLM"},
      {"HKLM", "HKLM"},
      {"Registry\\User", "HKU"},
      {"HKEY_USERS", "HKU"},
      {"HKU", "HKU"},
      {"HKEY_CURRENT_USER", "HKCU"},
      {"HKCU", "HKCU"},
  };
  // An alias must end at a separator or at the end of the path, so "HKLMX" is not taken for HKLM.
  // "\Registry\Machine\System" has lost its leading backslash by now and becomes "HKLM\System". A
  // canonical path comes out unchanged, so converting twice does no harm.
  for (const auto& r : roots) {
    size_t n = std::strlen(r.alias);
    if (startsWithFolded(out, r.alias) && (out.size() == n || out[n] == '\\'))
      return std::string(r.root) + out.substr(n);
  }
  return out;
}

std::string RegistryStore::fold(const std::string& s) {
  std::string f = s;
  // The cast matters: tolower is undefined for a negative char.
  for (auto& c : f) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return f;
}

RegistryStore::Key* RegistryStore::find(const std::string& key) {
  auto it = keys_.find(fold(canonicalKey(key)));
  return it == keys_.end() ? nullptr : &it->second;
}

const RegistryStore::Key* RegistryStore::find(const std::string& key) const {
  auto it = keys_.find(fold(canonicalKey(key)));
  return it == keys_.end() ? nullptr : &it->second;
}

bool RegistryStore::keyExists(const std::string& key) const {
  std::lock_guard lock(mutex_);
  return find(key) != nullptr;
}

void RegistryStore::createKey(const std::string& key) {
  std::lock_guard lock(mutex_);
  std::string canon = canonicalKey(key);
  size_t pos = 0;
  // Walks the prefixes from the root down: "HKLM\A\B" makes "HKLM", "HKLM\A" and "HKLM\A\B". A key
  // that exists keeps its values and the spelling it was first given.
  while (true) {
    pos = canon.find('\\', pos);
    std::string prefix = pos == std::string::npos ? canon : canon.substr(0, pos);
    auto& k = keys_[fold(prefix)];
    if (k.displayName.empty()) k.displayName = prefix;
    if (pos == std::string::npos) break;
    ++pos;
  }
}

bool RegistryStore::deleteKey(const std::string& key) {
  std::lock_guard lock(mutex_);
  std::string f = fold(canonicalKey(key));
  if (!keys_.count(f)) return false;
  // The added backslash spares neighbours: deleting "hklm\a" leaves "hklm\ab". The whole map is
  // walked because "hklm\a b" sorts between "hklm\a" and "hklm\a\c".
  for (auto it = keys_.begin(); it != keys_.end();) {
    if (it->first == f || it->first.rfind(f + "\\", 0) == 0)
      it = keys_.erase(it);
    else
      ++it;
  }
  return true;
}

void RegistryStore::setValue(const std::string& key, const std::string& name, RegistryValue value) {
  std::lock_guard lock(mutex_);
  createKey(key);
  Key* k = find(key);
  std::string f = fold(name);
  // Overwriting keeps the value's place and its first spelling, which valueNames reports.
  for (auto& [n, v] : k->values)
    if (fold(n) == f) {
      v = std::move(value);
      return;
    }
  k->values.emplace_back(name, std::move(value));
}

void RegistryStore::setDword(const std::string& key, const std::string& name, uint32_t value) {
  RegistryValue v{REG_DWORD, std::vector<uint8_t>(4)};
  std::memcpy(v.data.data(), &value, 4);
  setValue(key, name, std::move(v));
}

void RegistryStore::setString(const std::string& key, const std::string& name, const std::string& value) {
  RegistryValue v{REG_SZ, std::vector<uint8_t>(value.begin(), value.end())};
  // The NUL is part of the stored data, so "ab" takes three bytes.
  v.data.push_back(0);
  setValue(key, name, std::move(v));
}

std::optional<RegistryValue> RegistryStore::value(const std::string& key, const std::string& name) const {
  std::lock_guard lock(mutex_);
  const Key* k = find(key);
  if (!k) return std::nullopt;
  std::string f = fold(name);
  // Returns a copy, which stays valid after the lock is released.
  for (const auto& [n, v] : k->values)
    if (fold(n) == f) return v;
  return std::nullopt;
}

std::optional<uint32_t> RegistryStore::dword(const std::string& key, const std::string& name) const {
  auto v = value(key, name);
  if (!v) return std::nullopt;
  // The type is not checked; a value of fewer than four bytes gives nullopt, just like a missing
  // one.
  return v->asDword();
}

bool RegistryStore::deleteValue(const std::string& key, const std::string& name) {
  std::lock_guard lock(mutex_);
  Key* k = find(key);
  if (!k) return false;
  std::string f = fold(name);
  for (auto it = k->values.begin(); it != k->values.end(); ++it)
    if (fold(it->first) == f) {
      k->values.erase(it);
      return true;
    }
  return false;
}

std::vector<std::string> RegistryStore::valueNames(const std::string& key) const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> names;
  if (const Key* k = find(key))
    for (const auto& [n, v] : k->values) names.push_back(n);
  return names;
}

std::vector<std::string> RegistryStore::subKeys(const std::string& key) const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> names;
  std::string f = fold(canonicalKey(key)) + "\\";
  // Direct children have no further backslash after the prefix. Folding works byte by byte and
  // keeps lengths, so the folded prefix's size also cuts displayName at the right place.
  for (const auto& [path, k] : keys_)
    if (path.rfind(f, 0) == 0 && path.find('\\', f.size()) == std::string::npos)
      names.push_back(k.displayName.substr(f.size()));
  return names;
}

// The store's own write methods do not ask this; a caller that should be able to fail asks before
// it writes.
bool RegistryStore::writeShouldFail() { return faults_ != nullptr && faults_->shouldFail(RegistryCall::Write); }

}  // namespace sim
