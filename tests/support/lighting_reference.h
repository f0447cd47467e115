// An independent double-precision evaluation of the OpenGL 1.1 lighting
// equation, for checking the pipeline's lighting routines. It knows nothing of
// the driver's records: lights, materials, the light model and the vertex are
// plain structs of doubles, with the light and vertex already in eye space and
// colours on OpenGL's own scale (1.0 = full). Colour material is off: the
// material is the one given.
#pragma once
#include <array>

namespace zt {

struct RefColour {
  double r = 0.0, g = 0.0, b = 0.0, a = 1.0;
};

struct RefLight {
  bool enabled = false;
  RefColour ambient{0.0, 0.0, 0.0, 1.0};
  RefColour diffuse{0.0, 0.0, 0.0, 1.0};
  RefColour specular{0.0, 0.0, 0.0, 1.0};
  // Eye-space position as given to glLight after the model-view: w = 0 is a
  // directional light shining from direction (x, y, z).
  std::array<double, 4> position{0.0, 0.0, 1.0, 0.0};
  // Eye-space spot direction; need not be unit length.
  std::array<double, 3> spotDirection{0.0, 0.0, -1.0};
  double spotExponent = 0.0;
  double spotCutoff = 180.0;  // degrees; 180 is no spot light
  double constantAttenuation = 1.0;
  double linearAttenuation = 0.0;
  double quadraticAttenuation = 0.0;
};

struct RefMaterial {
  RefColour ambient{0.2, 0.2, 0.2, 1.0};
  RefColour diffuse{0.8, 0.8, 0.8, 1.0};
  RefColour specular{0.0, 0.0, 0.0, 1.0};
  RefColour emission{0.0, 0.0, 0.0, 1.0};
  double shininess = 0.0;
};

struct RefLightModel {
  RefColour ambient{0.2, 0.2, 0.2, 1.0};
  bool localViewer = false;
  bool twoSide = false;
};

// A vertex in eye space. The normal is used as given: normalise it first
// where the case being modelled has GL_NORMALIZE on.
struct RefVertex {
  std::array<double, 3> position{0.0, 0.0, 0.0};
  std::array<double, 3> normal{0.0, 0.0, 1.0};
};

enum class RefFace { Front, Back };
enum class RefClamp { On, Off };

struct RefScene {
  RefLightModel model;
  std::array<RefLight, 8> lights;
  RefMaterial front;
  RefMaterial back;
};

// OpenGL's initial light `number`: light 0 has white diffuse and specular
// colours, the others black; all start disabled.
RefLight RefDefaultLight(int number);
// A scene with OpenGL's initial light model, lights and materials.
RefScene RefDefaultScene();

// The colour of `vertex` lit as the `face` side of its primitive. With
// two-sided lighting a back face uses the back material and the negated
// normal; otherwise every face is lit as the front. The four components are
// clamped to [0, 1] unless `clamp` is Off.
RefColour RefLightVertex(const RefScene& scene, const RefVertex& vertex, RefFace face = RefFace::Front,
                         RefClamp clamp = RefClamp::On);

// Helpers for putting object-space data into eye space with a model-view
// matrix `m` of 16 doubles in column order: a point (w = 1, the result
// divided by its w), a direction (upper 3x3), and a normal (inverse
// transpose of the upper 3x3, not renormalised).
std::array<double, 3> RefEyePoint(const double (&m)[16], const std::array<double, 3>& p);
std::array<double, 3> RefEyeDirection(const double (&m)[16], const std::array<double, 3>& d);
std::array<double, 3> RefEyeNormal(const double (&m)[16], const std::array<double, 3>& n);
std::array<double, 3> RefNormalised(const std::array<double, 3>& v);

}  // namespace zt
