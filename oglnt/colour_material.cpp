// glColorMaterial and the colour-material selection.
#include "oglnt/colour_material.h"

#include <cstring>

#include "oglnt/attribute_items.h"
#include "oglnt/context_flags.h"
#include "oglnt/cw_bodies.h"
#include "oglnt/gl_context.h"
#include "oglnt/gl_error.h"
#include "oglnt/zira/pipeline_routines.h"

namespace {

// The components each mode selects on each face: the two front words, then
// the two back words; a face not selected repeats the selected face's.
struct ColorMaterialSelection {
  GLenum mode;
  ULONG front[COLOR_MATERIAL_INDEX_WORDS];
  ULONG back[COLOR_MATERIAL_INDEX_WORDS];
  // Used for GL_FRONT_AND_BACK, where each face gets its own pair of words.
  ULONG both[COLOR_MATERIAL_INDEX_WORDS];
};

// A mode that names a single component repeats it within the pair, so both words are always valid
// indices; only GL_AMBIENT_AND_DIFFUSE has two different words in a pair.
constexpr ColorMaterialSelection kSelections[] = {
    {GL_AMBIENT,
     {MATERIAL_FRONT_AMBIENT, MATERIAL_FRONT_AMBIENT, MATERIAL_FRONT_AMBIENT, MATERIAL_FRONT_AMBIENT},
     {MATERIAL_BACK_AMBIENT, MATERIAL_BACK_AMBIENT, MATERIAL_BACK_AMBIENT, MATERIAL_BACK_AMBIENT},
     {MATERIAL_FRONT_AMBIENT, MATERIAL_FRONT_AMBIENT, MATERIAL_BACK_AMBIENT, MATERIAL_BACK_AMBIENT}},
    {GL_DIFFUSE,
     {MATERIAL_FRONT_DIFFUSE, MATERIAL_FRONT_DIFFUSE, MATERIAL_FRONT_DIFFUSE, MATERIAL_FRONT_DIFFUSE},
     {MATERIAL_BACK_DIFFUSE, MATERIAL_BACK_DIFFUSE, MATERIAL_BACK_DIFFUSE, MATERIAL_BACK_DIFFUSE},
     {MATERIAL_FRONT_DIFFUSE, MATERIAL_FRONT_DIFFUSE, MATERIAL_BACK_DIFFUSE, MATERIAL_BACK_DIFFUSE}},
    {GL_SPECULAR,
     {MATERIAL_FRONT_SPECULAR, MATERIAL_FRONT_SPECULAR, MATERIAL_FRONT_SPECULAR, MATERIAL_FRONT_SPECULAR},
     {MATERIAL_BACK_SPECULAR, MATERIAL_BACK_SPECULAR, MATERIAL_BACK_SPECULAR, MATERIAL_BACK_SPECULAR},
     {MATERIAL_FRONT_SPECULAR, MATERIAL_FRONT_SPECULAR, MATERIAL_BACK_SPECULAR, MATERIAL_BACK_SPECULAR}},
    {GL_EMISSION,
     {MATERIAL_FRONT_EMISSION, MATERIAL_FRONT_EMISSION, MATERIAL_FRONT_EMISSION, MATERIAL_FRONT_EMISSION},
     {MATERIAL_BACK_EMISSION, MATERIAL_BACK_EMISSION, MATERIAL_BACK_EMISSION, MATERIAL_BACK_EMISSION},
     {MATERIAL_FRONT_EMISSION, MATERIAL_FRONT_EMISSION, MATERIAL_BACK_EMISSION, MATERIAL_BACK_EMISSION}},
    {GL_AMBIENT_AND_DIFFUSE,
     {MATERIAL_FRONT_AMBIENT, MATERIAL_FRONT_DIFFUSE, MATERIAL_FRONT_AMBIENT, MATERIAL_FRONT_DIFFUSE},
     {MATERIAL_BACK_AMBIENT, MATERIAL_BACK_DIFFUSE, MATERIAL_BACK_AMBIENT, MATERIAL_BACK_DIFFUSE},
     {MATERIAL_FRONT_AMBIENT, MATERIAL_FRONT_DIFFUSE, MATERIAL_BACK_AMBIENT, MATERIAL_BACK_DIFFUSE}},
};

// A null answer means the mode is not a colour-material mode, so callers also use this lookup to
// check the argument.
const ColorMaterialSelection* selectionOf(GLenum mode) {
  for (const ColorMaterialSelection& s : kSelections)
    if (s.mode == mode) return &s;
  return nullptr;
}

bool faceAccepted(GLenum face) { return face == GL_FRONT || face == GL_BACK || face == GL_FRONT_AND_BACK; }

// The colour of one material component of one face record.
float* componentOf(MaterialChangeRecord& m, GLenum mode) {
  // GL_AMBIENT_AND_DIFFUSE gives null here because it stands for two colours; copyColorInto splits
  // it before asking.
  switch (mode) {
    case GL_AMBIENT: return m.ambient;
    case GL_DIFFUSE: return m.diffuse;
    case GL_SPECULAR: return m.specular;
    case GL_EMISSION: return m.emission;
    default: return nullptr;
  }
}

// The combined mode calls itself once for each of its two components, and those calls go no
// deeper. A mode without a component copies nothing.
void copyColorInto(const GLContext* gc, MaterialChangeRecord& m, GLenum mode) {
  if (mode == GL_AMBIENT_AND_DIFFUSE) {
    copyColorInto(gc, m, GL_AMBIENT);
    copyColorInto(gc, m, GL_DIFFUSE);
    return;
  }
  if (float* c = componentOf(m, mode)) std::memcpy(c, gc->currentColor, sizeof gc->currentColor);
}

}  // namespace

// Derives the both-faces flag and the component indices from the face and mode already stored in
// the lighting state, so those must be set before the call. The material change is marked first,
// even when the face or mode then turns out to be unusable and the old indices stay.
void warpfColorMaterial(GLContext* gc) {
  GLLightingState& l = gc->lighting;
  gc->changeFlags |= CHANGE_MATERIAL;
  const GLenum face = l.colorMaterialFace;
  if (face == GL_FRONT || face == GL_BACK)
    clearFlag(gc, CF_COLOR_MATERIAL_BOTH);
  else if (face == GL_FRONT_AND_BACK)
    setFlag(gc, CF_COLOR_MATERIAL_BOTH);
  else
    return;
  const ColorMaterialSelection* s = selectionOf(l.colorMaterialMode);
  if (s == nullptr) return;
  const ULONG* indices = face == GL_FRONT ? s->front : face == GL_BACK ? s->back : s->both;
  // For GL_BACK with GL_AMBIENT_AND_DIFFUSE the words become back ambient, back diffuse, back
  // ambient, back diffuse; for GL_FRONT_AND_BACK the first pair would be the front one.
  std::memcpy(l.colorMaterialIndices, indices, sizeof l.colorMaterialIndices);
  // The back specular colour is part of the light records validation
  // derives; the front one is read from the material itself.
  if (l.colorMaterialMode == GL_SPECULAR && face != GL_FRONT) gc->changeFlags |= CHANGE_LIGHTING;
}

// Writes the current colour into the material components that the stored selection names. It sets
// no change flag itself; in __CW_ColorMaterialTS the warpfColorMaterial call that follows marks
// the material as changed.
void warpfHackColorMaterials(GLContext* gc) {
  GLLightingState& l = gc->lighting;
  const GLenum face = l.colorMaterialFace;
  if (!faceAccepted(face) || selectionOf(l.colorMaterialMode) == nullptr) return;
  // The face is known to be one of three values here, so "not back" means front or both, and "not
  // front" below means back or both. With GL_FRONT_AND_BACK both copies run.
  if (face != GL_BACK) copyColorInto(gc, l.front, l.colorMaterialMode);
  if (face != GL_FRONT) copyColorInto(gc, l.back, l.colorMaterialMode);
}

void __CW_ColorMaterialTS(GLContext* gc, GLenum face, GLenum mode) {
  if (testFlag(gc, CF_IN_BEGIN)) {
    __glSetError(gc, GL_INVALID_OPERATION);
    return;
  }
  // Both arguments are checked before anything is changed, so a rejected call leaves the old
  // selection in force.
  if (!faceAccepted(face) || selectionOf(mode) == nullptr) {
    __glSetError(gc, GL_INVALID_ENUM);
    return;
  }
  // A colour given since the last vertex was meant for the components of the
  // old selection: it becomes the current colour and reaches them first.
  if (testFlag(gc, CF_COLOR_MATERIAL) && givenBit(gc->inputPointers.colorGivenBits, gc->vertexCount)) {
    // This has to come before the copy, which reads currentColor: in the other order the materials
    // would receive the colour from before the pending one.
    warpfProcessVertDataImmediate(gc, gc->validatedMode);
    warpfHackColorMaterials(gc);
  }
  // The old face and mode must last until this point, because warpfHackColorMaterials above reads
  // them to find the components that the pending colour belongs to.
  gc->lighting.colorMaterialFace = face;
  gc->lighting.colorMaterialMode = mode;
  // Runs after the two stores, since it takes the new selection from the lighting state and not
  // from arguments.
  warpfColorMaterial(gc);
  markAttributeItem(gc, ITEM_COLOR_MATERIAL);
}
