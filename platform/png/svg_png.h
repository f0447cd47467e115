// A PNG picture of an SVG drawing as the desk stand-in writes its pages
// (rectangles, circles, polylines, polygons and text in one font), drawn into
// a pixel buffer: text in DejaVu Sans through FreeType (Debian
// libfreetype-dev and fonts-dejavu-core, installed by scripts/setup). Other
// SVG is not understood. Native builds only, like the PNG writer.
#pragma once
#include <string>

namespace sim {

bool writeSvgAsPng(const std::string& svg, const std::string& path);

}  // namespace sim
