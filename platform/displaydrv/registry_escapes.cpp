// Escape 145 (one 32-bit board setting by name, from the miniport's device key)
// and escape 4353 (the registered OpenGL driver name).
#include <algorithm>

#include "displaydrv/display_driver_impl.h"

namespace sim {

constexpr ULONG OPENGL_INFO_VERSION = 2;         // word 0 of the answer
constexpr ULONG OPENGL_INFO_DRIVER_VERSION = 1;  // word 1 of the answer

int DisplayDriver::Impl::queryRegistryUlong(int cbInput, const void* input, int cbOutput, void* output) {
  // The name is UTF-16 with its NUL as the last character of the input and no
  // NUL before it.
  size_t chars = static_cast<size_t>(cbInput) / 2;
  if (cbInput < 4 || cbInput % 2 != 0 || chars > QUERY_REGISTRY_NAME_MAX + 1) {
    error(DisplayError::BadRegistryName, NO_SUBMISSION, 0, std::to_string(cbInput) + " bytes");
    return 0;
  }
  if (cbOutput < 4) {
    error(DisplayError::BadOutputSize, NO_SUBMISSION, 0, "query registry value");
    return 0;
  }
  std::vector<WCHAR> name(chars);
  std::memcpy(name.data(), input, chars * 2);
  std::string ascii;
  for (size_t k = 0; k + 1 < chars; ++k) {
    if (name[k] == 0 || name[k] > 0x7F) {
      error(DisplayError::BadRegistryName, NO_SUBMISSION, 0, "character " + std::to_string(k));
      return 0;
    }
    ascii += static_cast<char>(name[k]);
  }
  if (name[chars - 1] != 0) {
    error(DisplayError::BadRegistryName, NO_SUBMISSION, 0, "no terminating NUL");
    return 0;
  }
  auto value = setting(ascii);
  if (!value) return 0;  // absent: the caller keeps its default
  std::memcpy(output, &*value, 4);
  return 1;
}

int DisplayDriver::Impl::openGLGetInfo(int cbInput, const void*, int cbOutput, void* output) {
  if (cbInput != 4) {
    error(DisplayError::BadInputSize, NO_SUBMISSION, 0, "OpenGL info");
    return 0;
  }
  if (cbOutput < static_cast<int>(sizeof(OpenGLDriverInfo))) {
    error(DisplayError::BadOutputSize, NO_SUBMISSION, 0, "OpenGL info");
    return 0;
  }
  // The display driver knows the name its OpenGL driver is registered under;
  // finding the library through the OpenGLDrivers key is the caller's business.
  const std::string& name = config.openGLDriverName;
  if (name.empty() || name.size() >= OPENGL_DRIVER_NAME_CHARS) return 0;
  OpenGLDriverInfo info{};
  info.word0 = OPENGL_INFO_VERSION;
  info.word1 = OPENGL_INFO_DRIVER_VERSION;
  std::copy(name.begin(), name.end(), info.driverName);
  std::memcpy(output, &info, sizeof info);
  return 1;
}

}  // namespace sim
