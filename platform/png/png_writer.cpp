// PNG files of RGB pixel buffers and of a window's planes, through libpng.
#include "png/png_writer.h"

#include <png.h>

#include <cstdio>
#include <memory>

namespace sim {

bool writePngRgb(const std::string& path, int32_t width, int32_t height, const std::vector<uint8_t>& rgb) {
  // The exact size match keeps each row pointer below inside the buffer: a 2 by 2 image needs 2 *
  // 2 * 3 = 12 bytes.
  if (width <= 0 || height <= 0 || rgb.size() != static_cast<size_t>(width) * height * 3) return false;
  // Opening truncates an existing file, and the deleter closes it on every return. A failure
  // further down can leave a partial file behind.
  std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "wb"), &std::fclose);
  if (!file) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  // With no error handler given, libpng reports an error in the calls below by jumping back here,
  // where setjmp then yields nonzero; the structures are freed and the answer is false.
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, info ? &info : nullptr);
    return false;
  }
  png_init_io(png, file.get());
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int32_t y = 0; y < height; ++y)
    png_write_row(png, const_cast<png_bytep>(rgb.data() + static_cast<size_t>(y) * width * 3));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

bool writeSurfacePng(const WindowSurface& s, SurfacePlane plane, const std::string& path) {
  const size_t n = static_cast<size_t>(s.width) * s.height;
  std::vector<uint8_t> rgb(n * 3);
  auto grey = [&](size_t at, uint8_t v) { rgb[3 * at] = rgb[3 * at + 1] = rgb[3 * at + 2] = v; };
  switch (plane) {
    case SurfacePlane::Front:
    case SurfacePlane::Back: {
      const std::vector<uint32_t>& c = plane == SurfacePlane::Front ? s.front : s.back;
      // An absent plane is an empty vector and fails this test. With zero pixels it would pass,
      // and writePngRgb then refuses the size.
      if (c.size() != n) return false;
      for (size_t i = 0; i < n; ++i) {
        rgb[3 * i] = static_cast<uint8_t>(c[i] >> 16);  // alpha, red, green, blue from the top
        rgb[3 * i + 1] = static_cast<uint8_t>(c[i] >> 8);
        rgb[3 * i + 2] = static_cast<uint8_t>(c[i]);
      }
      break;
    }
    case SurfacePlane::Depth:
      if (s.depth.size() != n) return false;
      // Keeps the top 8 of the low 24 bits: 0xFFFFFF gives 255, 0x800000 gives 128, and anything
      // below 0x010000 gives 0.
      for (size_t i = 0; i < n; ++i) grey(i, static_cast<uint8_t>((s.depth[i] & 0xFFFFFF) >> 16));
      break;
    case SurfacePlane::Stencil:
      if (s.stencil.size() != n) return false;
      // Spreads the low four bits over the full range: 1 becomes 17 and 15 becomes 255. Higher
      // bits are dropped, so 16 shows as 0.
      for (size_t i = 0; i < n; ++i) grey(i, static_cast<uint8_t>((s.stencil[i] & 0xF) * 17));
      break;
  }
  return writePngRgb(path, s.width, s.height, rgb);
}

}  // namespace sim
