// The PNG files of a window's buffers and of a page, read back with libpng.
#include <gtest/gtest.h>
#include <png.h>

#include <unistd.h>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "png/png_writer.h"
#include "png/svg_png.h"

namespace {

// Writes images with the PNG writers, reads the files back through libpng and compares single
// pixels with the values put in. The fixture gives the tests a scratch directory, and readPng
// turns a file into packed RGB bytes that at() indexes. A file that cannot be read comes back as a
// 0 by 0 image with no bytes, so a test has to check the size before it looks at pixels.
struct Image {
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> rgb;
  const uint8_t* at(uint32_t x, uint32_t y) const { return &rgb[(static_cast<size_t>(y) * width + x) * 3]; }
};

Image readPng(const std::string& path) {
  Image img;
  png_image p{};
  p.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&p, path.c_str())) return img;
  // The format is set between the two libpng calls because PNG_IMAGE_SIZE and the final read both
  // depend on it. RGB gives three bytes a pixel, and the row stride of 0 below means rows without
  // padding, which at() relies on.
  p.format = PNG_FORMAT_RGB;
  img.rgb.resize(PNG_IMAGE_SIZE(p));
  // A fresh Image drops the buffer already sized above, so failure looks the same on both paths.
  if (!png_image_finish_read(&p, nullptr, img.rgb.data(), 0, nullptr)) return Image{};
  img.width = p.width, img.height = p.height;
  return img;
}

class PngFiles : public ::testing::Test {
 protected:
  // The process id keeps test programs running at the same time out of each other's files.
  std::string dir = (std::filesystem::temp_directory_path() / ("zelva_png_" + std::to_string(::getpid()))).string();
  void SetUp() override { std::filesystem::create_directories(dir); }
  void TearDown() override { std::filesystem::remove_all(dir); }
};

TEST_F(PngFiles, EachPlaneOfAWindowsBuffers) {
  sim::WindowSurface s;
  s.doubleBuffered = s.hasDepth = s.hasStencil = true;
  s.resize(5, 3);
  s.front[0] = 0xFF123456;  // alpha, red, green, blue
  // Row 2 of a 5-wide surface, column 4: 2 * 5 + 4 = 14, read back below as at(4, 2).
  s.back[14] = 0x00ABCDEF;  // bottom right
  s.depth[1] = 0x00800000;  // half way
  // The stencil is scaled for viewing: 15 reads back as 255, an untouched 0 as 0.
  s.stencil[2] = 15;
  const std::string f = dir + "/front.png", b = dir + "/back.png", d = dir + "/depth.png", st = dir + "/stencil.png";
  ASSERT_TRUE(sim::writeSurfacePng(s, sim::SurfacePlane::Front, f));
  ASSERT_TRUE(sim::writeSurfacePng(s, sim::SurfacePlane::Back, b));
  ASSERT_TRUE(sim::writeSurfacePng(s, sim::SurfacePlane::Depth, d));
  ASSERT_TRUE(sim::writeSurfacePng(s, sim::SurfacePlane::Stencil, st));
  Image front = readPng(f), back = readPng(b), depth = readPng(d), stencil = readPng(st);
  ASSERT_EQ(front.width, 5u);
  ASSERT_EQ(front.height, 3u);
  EXPECT_EQ(front.at(0, 0)[0], 0x12);
  EXPECT_EQ(front.at(0, 0)[1], 0x34);
  EXPECT_EQ(front.at(0, 0)[2], 0x56);
  EXPECT_EQ(back.at(4, 2)[0], 0xAB);
  EXPECT_EQ(back.at(4, 2)[2], 0xEF);
  EXPECT_EQ(depth.at(1, 0)[0], 0x80);
  EXPECT_EQ(depth.at(0, 0)[0], 0xFF);  // cleared to the far plane
  EXPECT_EQ(stencil.at(2, 0)[1], 255);
  EXPECT_EQ(stencil.at(3, 0)[1], 0);
}

TEST_F(PngFiles, AbsentPlanesAndUnwritablePathsAreRefused) {
  sim::WindowSurface s;
  s.resize(4, 4);  // single-buffered, no depth or stencil
  EXPECT_FALSE(sim::writeSurfacePng(s, sim::SurfacePlane::Back, dir + "/back.png"));
  EXPECT_FALSE(sim::writeSurfacePng(s, sim::SurfacePlane::Depth, dir + "/depth.png"));
  EXPECT_FALSE(sim::writeSurfacePng(s, sim::SurfacePlane::Front, dir + "/no/such/dir/front.png"));
  EXPECT_FALSE(std::filesystem::exists(dir + "/back.png"));
}

TEST_F(PngFiles, AnSvgPageBecomesItsPicture) {
  const std::string svg =
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"40\" height=\"30\" font-size=\"11px\">\n"
      "<rect x=\"0\" y=\"0\" width=\"40\" height=\"30\" fill=\"#c0c0c0\" stroke=\"#000000\"/>\n"
      "<rect x=\"10\" y=\"5\" width=\"8\" height=\"6\" fill=\"#ff0000\"/>\n"
      "<circle cx=\"30\" cy=\"20\" r=\"4\" fill=\"#0000ff\"/>\n"
      "<text x=\"2\" y=\"28\" fill=\"#000000\">Ab</text>\n"
      "</svg>\n";
  const std::string path = dir + "/page.png";
  ASSERT_TRUE(sim::writeSvgAsPng(svg, path));
  Image img = readPng(path);
  ASSERT_EQ(img.width, 40u);
  ASSERT_EQ(img.height, 30u);
  EXPECT_EQ(img.at(12, 7)[0], 255);  // inside the red rectangle
  EXPECT_EQ(img.at(12, 7)[1], 0);
  EXPECT_EQ(img.at(30, 20)[2], 255);  // the blue disc's centre
  EXPECT_EQ(img.at(5, 5)[0], 0xC0);   // the face colour
  int ink = 0;                        // the text leaves dark pixels in its line
  // The window covers columns 2 to 15 and rows 19 to 28, just above and below the baseline at
  // y=28. The disc starts at x=26 and the red rectangle ends at y=11, so neither adds dark pixels,
  // and the face's 0xC0 is above the limit.
  for (uint32_t y = 19; y < 29; ++y)
    for (uint32_t x = 2; x < 16; ++x) ink += img.at(x, y)[0] < 0x60;
  EXPECT_GT(ink, 5);
  EXPECT_FALSE(sim::writeSvgAsPng("<html></html>", dir + "/not.png"));
}

}  // namespace
