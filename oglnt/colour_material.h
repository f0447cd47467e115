// Colour material: which material components follow the current colour
// while GL_COLOR_MATERIAL is enabled (the selection the lighting stage reads
// from colorMaterialIndices), and the copy of the current colour into the
// material when the selection changes or colour material is switched off.
#pragma once
#include "GL/gl.h"

struct GLContext;

// Derives colorMaterialIndices and the both-faces flag from the stored face
// and mode, and raises the material change bits. Also called by glEnable and
// glDisable of GL_COLOR_MATERIAL.
void warpfColorMaterial(GLContext* gc);
// Copies the current colour into the material components the stored face
// and mode select. Also called by glDisable(GL_COLOR_MATERIAL).
void warpfHackColorMaterials(GLContext* gc);
// glColorMaterial's body is __CW_ColorMaterialTS (cw_bodies.h).
