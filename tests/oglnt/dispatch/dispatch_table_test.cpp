// The dispatch data checked against tables written out here: every position of
// glCltProcTable, every entry point's shape, slot and direct body, and every
// slot of the CWDispatchTable with its immediate body and list-compile entry.
// The tables are held here as the interface writes them, apart from the .def
// files, and the data derived from those files must match.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include "oglnt/cw_bodies.h"
#include "oglnt/cw_dispatch.h"
#include "oglnt/gl_clt_proc_table.h"
#include "oglnt/gl_entry_points.h"

namespace {

// One row of the expected slot table: consecutive slots that share a body prefix and a list kind.
// The commands stand in slot order, so the row {5, 8, "glMaterialf, glMateriali, glMaterialfv,
// glMaterialiv"} puts glMateriali in slot 6 and glMaterialfv in slot 7.
struct ExpectedSlotRun {
  int first;
  // Inclusive, so a row needs last - first + 1 names: the row 13 to 25 lists 13 commands.
  int last;
  const char* commands;  // comma-separated, one per slot; "" for empty slots
  // Joined with the command less its "gl" and with "TS" to give the body's name: "__glimcw_" and
  // glMaterialf give __glimcw_MaterialfTS. Keeping the prefix once per row means a slot with
  // another prefix needs a row of its own.
  const char* prefix;    // immediate body prefix
  // Decides what is expected as the slot's compiler: a "__gllc_" name for COMPILER, the immediate
  // body's own name for IMMEDIATE, and null for NONE and EMPTY.
  CWListKind list;
};

// glCltProcTable's order, as the interface documents it.
constexpr const char* kClientTableOrder =
    "glNewList, glEndList, glCallList, glCallLists, glDeleteLists, glGenLists, glListBase, glBegin, "
    "glBitmap, glColor3b, glColor3bv, glColor3d, glColor3dv, glColor3f, glColor3fv, glColor3i, "
    "glColor3iv, glColor3s, glColor3sv, glColor3ub, glColor3ubv, glColor3ui, glColor3uiv, glColor3us, "
    "glColor3usv, glColor4b, glColor4bv, glColor4d, glColor4dv, glColor4f, glColor4fv, glColor4i, "
    "glColor4iv, glColor4s, glColor4sv, glColor4ub, glColor4ubv, glColor4ui, glColor4uiv, glColor4us, "
    "glColor4usv, glEdgeFlag, glEdgeFlagv, glEnd, glIndexd, glIndexdv, glIndexf, glIndexfv, glIndexi, "
    "glIndexiv, glIndexs, glIndexsv, glNormal3b, glNormal3bv, glNormal3d, glNormal3dv, glNormal3f, "
    "glNormal3fv, glNormal3i, glNormal3iv, glNormal3s, glNormal3sv, glRasterPos2d, glRasterPos2dv, "
    "glRasterPos2f, glRasterPos2fv, glRasterPos2i, glRasterPos2iv, glRasterPos2s, glRasterPos2sv, "
    "glRasterPos3d, glRasterPos3dv, glRasterPos3f, glRasterPos3fv, glRasterPos3i, glRasterPos3iv, "
    "glRasterPos3s, glRasterPos3sv, glRasterPos4d, glRasterPos4dv, glRasterPos4f, glRasterPos4fv, "
    "glRasterPos4i, glRasterPos4iv, glRasterPos4s, glRasterPos4sv, glRectd, glRectdv, glRectf, "
    "glRectfv, glRecti, glRectiv, glRects, glRectsv, glTexCoord1d, glTexCoord1dv, glTexCoord1f, "
    "glTexCoord1fv, glTexCoord1i, glTexCoord1iv, glTexCoord1s, glTexCoord1sv, glTexCoord2d, glTexCoord2dv, "
    "glTexCoord2f, glTexCoord2fv, glTexCoord2i, glTexCoord2iv, glTexCoord2s, glTexCoord2sv, glTexCoord3d, "
    "glTexCoord3dv, glTexCoord3f, glTexCoord3fv, glTexCoord3i, glTexCoord3iv, glTexCoord3s, glTexCoord3sv, "
    "glTexCoord4d, glTexCoord4dv, glTexCoord4f, glTexCoord4fv, glTexCoord4i, glTexCoord4iv, glTexCoord4s, "
    "glTexCoord4sv, glVertex2d, glVertex2dv, glVertex2f, glVertex2fv, glVertex2i, glVertex2iv, "
    "glVertex2s, glVertex2sv, glVertex3d, glVertex3dv, glVertex3f, glVertex3fv, glVertex3i, glVertex3iv, "
    "glVertex3s, glVertex3sv, glVertex4d, glVertex4dv, glVertex4f, glVertex4fv, glVertex4i, glVertex4iv, "
    "glVertex4s, glVertex4sv, glClipPlane, glColorMaterial, glCullFace, glFogf, glFogfv, glFogi, "
    "glFogiv, glFrontFace, glHint, glLightf, glLightfv, glLighti, glLightiv, glLightModelf, glLightModelfv, "
    "glLightModeli, glLightModeliv, glLineStipple, glLineWidth, glMaterialf, glMaterialfv, glMateriali, "
    "glMaterialiv, glPointSize, glPolygonMode, glPolygonStipple, glScissor, glShadeModel, glTexParameterf, "
    "glTexParameterfv, glTexParameteri, glTexParameteriv, glTexImage1D, glTexImage2D, glTexEnvf, "
    "glTexEnvfv, glTexEnvi, glTexEnviv, glTexGend, glTexGendv, glTexGenf, glTexGenfv, glTexGeni, "
    "glTexGeniv, glFeedbackBuffer, glSelectBuffer, glRenderMode, glInitNames, glLoadName, glPassThrough, "
    "glPopName, glPushName, glDrawBuffer, glClear, glClearAccum, glClearIndex, glClearColor, "
    "glClearStencil, glClearDepth, glStencilMask, glColorMask, glDepthMask, glIndexMask, glAccum, "
    "glDisable, glEnable, glFinish, glFlush, glPopAttrib, glPushAttrib, glMap1d, glMap1f, glMap2d, "
    "glMap2f, glMapGrid1d, glMapGrid1f, glMapGrid2d, glMapGrid2f, glEvalCoord1d, glEvalCoord1dv, "
    "glEvalCoord1f, glEvalCoord1fv, glEvalCoord2d, glEvalCoord2dv, glEvalCoord2f, glEvalCoord2fv, "
    "glEvalMesh1, glEvalPoint1, glEvalMesh2, glEvalPoint2, glAlphaFunc, glBlendFunc, glLogicOp, "
    "glStencilFunc, glStencilOp, glDepthFunc, glPixelZoom, glPixelTransferf, glPixelTransferi, "
    "glPixelStoref, glPixelStorei, glPixelMapfv, glPixelMapuiv, glPixelMapusv, glReadBuffer, "
    "glCopyPixels, glReadPixels, glDrawPixels, glGetBooleanv, glGetClipPlane, glGetDoublev, glGetError, "
    "glGetFloatv, glGetIntegerv, glGetLightfv, glGetLightiv, glGetMapdv, glGetMapfv, glGetMapiv, "
    "glGetMaterialfv, glGetMaterialiv, glGetPixelMapfv, glGetPixelMapuiv, glGetPixelMapusv, glGetPolygonStipple, "
    "glGetString, glGetTexEnvfv, glGetTexEnviv, glGetTexGendv, glGetTexGenfv, glGetTexGeniv, "
    "glGetTexImage, glGetTexParameterfv, glGetTexParameteriv, glGetTexLevelParameterfv, glGetTexLevelParameteriv, "
    "glIsEnabled, glIsList, glDepthRange, glFrustum, glLoadIdentity, glLoadMatrixf, glLoadMatrixd, "
    "glMatrixMode, glMultMatrixf, glMultMatrixd, glOrtho, glPopMatrix, glPushMatrix, glRotated, "
    "glRotatef, glScaled, glScalef, glTranslated, glTranslatef, glViewport, glArrayElement, glBindTexture, "
    "glColorPointer, glDisableClientState, glDrawArrays, glDrawElements, glEdgeFlagPointer, glEnableClientState, "
    "glIndexPointer, glIndexub, glIndexubv, glInterleavedArrays, glNormalPointer, glPolygonOffset, "
    "glTexCoordPointer, glVertexPointer, glAreTexturesResident, glCopyTexImage1D, glCopyTexImage2D, "
    "glCopyTexSubImage1D, glCopyTexSubImage2D, glDeleteTextures, glGenTextures, glGetPointerv, "
    "glIsTexture, glPrioritizeTextures, glTexSubImage1D, glTexSubImage2D, glPopClientAttrib, "
    "glPushClientAttrib";

// The table-shape entry points and their slots.
constexpr const char* kTableShapeMembers =
    "glCallList 9, glCallLists 10, glListBase 172, glBitmap 103 (with the extra argument 0), "
    "glIndexd 47, glIndexdv 48, glIndexf 45, glIndexfv 46, glIndexi 49, glIndexiv 50, glIndexs 51, "
    "glIndexsv 52, glRasterPos2d 126, glRasterPos2dv 127, glRasterPos2f 124, glRasterPos2fv 125, "
    "glRasterPos2i 128, glRasterPos2iv 129, glRasterPos2s 130, glRasterPos2sv 131, glRasterPos3d 134, "
    "glRasterPos3dv 135, glRasterPos3f 132, glRasterPos3fv 133, glRasterPos3i 140, glRasterPos3iv 141, "
    "glRasterPos3s 142, glRasterPos3sv 143, glRasterPos4d 138, glRasterPos4dv 139, glRasterPos4f 136, "
    "glRasterPos4fv 137, glRasterPos4i 144, glRasterPos4iv 145, glRasterPos4s 146, glRasterPos4sv 147, "
    "glClipPlane 32, glColorMaterial 42, glCullFace 86, glFogf 206, glFogfv 207, glFogi 208, "
    "glFogiv 209, glFrontFace 44, glLightf 34, glLightfv 36, glLighti 35, glLightiv 37, glLightModelf 38, "
    "glLightModelfv 40, glLightModeli 39, glLightModeliv 41, glLineStipple 82, glLineWidth 83, "
    "glPointSize 81, glPolygonMode 87, glPolygonStipple 84, glScissor 88, glShadeModel 43, glTexParameterf 108, "
    "glTexParameterfv 110, glTexParameteri 109, glTexParameteriv 111, glTexImage1D 106, glTexImage2D 107, "
    "glTexEnvf 113, glTexEnvfv 115, glTexEnvi 112, glTexEnviv 114, glTexGend 56, glTexGendv 59, "
    "glTexGenf 57, glTexGenfv 60, glTexGeni 58, glTexGeniv 61, glInitNames 164, glLoadName 167, "
    "glPassThrough 162, glPopName 165, glPushName 166, glDrawBuffer 75, glClear 4, glClearAccum 74, "
    "glClearIndex 72, glClearColor 71, glClearStencil 73, glClearDepth 70, glStencilMask 80, "
    "glColorMask 77, glDepthMask 79, glIndexMask 78, glAccum 105, glDisable 12, glEnable 11, "
    "glPopAttrib 161, glPushAttrib 160, glMap1d 63, glMap1f 62, glMap2d 65, glMap2f 64, glMapGrid1d 67, "
    "glMapGrid1f 66, glMapGrid2d 69, glMapGrid2f 68, glEvalCoord1d 153, glEvalCoord1dv 155, glEvalCoord1f 152, "
    "glEvalCoord1fv 154, glEvalCoord2d 149, glEvalCoord2dv 151, glEvalCoord2f 148, glEvalCoord2fv 150, "
    "glEvalMesh1 158, glEvalPoint1 156, glEvalMesh2 159, glEvalPoint2 157, glAlphaFunc 89, glBlendFunc 90, "
    "glLogicOp 93, glStencilFunc 91, glStencilOp 92, glDepthFunc 85, glPixelZoom 101, glPixelTransferf 97, "
    "glPixelTransferi 96, glPixelMapfv 100, glPixelMapuiv 98, glPixelMapusv 99, glReadBuffer 76, "
    "glCopyPixels 102, glDrawPixels 210, glDepthRange 31, glFrustum 29, glLoadIdentity 25, glLoadMatrixf 23, "
    "glLoadMatrixd 24, glMatrixMode 26, glMultMatrixf 13, glMultMatrixd 14, glOrtho 30, glPopMatrix 21, "
    "glPushMatrix 22, glRotated 17, glRotatef 18, glScaled 15, glScalef 16, glTranslated 19, "
    "glTranslatef 20, glViewport 33, glBindTexture 228, glPolygonOffset 221, glCopyTexImage1D 224, "
    "glCopyTexImage2D 225, glCopyTexSubImage1D 226, glCopyTexSubImage2D 227, glTexSubImage1D 222, "
    "glTexSubImage2D 223, glPrioritizeTextures 229";

// The slot table: a run of slots, its commands in order, the immediate
// body prefix and what the list-compile tables hold.
constexpr ExpectedSlotRun kExpectedSlots[] = {
    {0, 3, "", "", CWListKind::EMPTY},
    {4, 4, "glClear", "__CW_", CWListKind::COMPILER},
    {5, 8, "glMaterialf, glMateriali, glMaterialfv, glMaterialiv", "__glimcw_", CWListKind::COMPILER},
    {9, 10, "glCallList, glCallLists", "__glim_", CWListKind::COMPILER},
    {11, 12, "glEnable, glDisable", "__glimcw_", CWListKind::COMPILER},
    {13, 25,
     "glMultMatrixf, glMultMatrixd, glScaled, glScalef, glRotated, glRotatef, glTranslated, glTranslatef, glPopMatrix, "
     "glPushMatrix, glLoadMatrixf, glLoadMatrixd, glLoadIdentity",
     "__glim_", CWListKind::COMPILER},
    {26, 26, "glMatrixMode", "__glimcw_", CWListKind::COMPILER},
    {27, 28, "glNewList, glEndList", "__glim_", CWListKind::IMMEDIATE},
    {29, 30, "glFrustum, glOrtho", "__glim_", CWListKind::COMPILER},
    {31, 31, "glDepthRange", "__glimcw_", CWListKind::COMPILER},
    {32, 32, "glClipPlane", "__CW_", CWListKind::COMPILER},
    {33, 41,
     "glViewport, glLightf, glLighti, glLightfv, glLightiv, glLightModelf, glLightModeli, glLightModelfv, "
     "glLightModeliv",
     "__glimcw_", CWListKind::COMPILER},
    {42, 42, "glColorMaterial", "__CW_", CWListKind::COMPILER},
    {43, 52,
     "glShadeModel, glFrontFace, glIndexf, glIndexfv, glIndexd, glIndexdv, glIndexi, glIndexiv, glIndexs, glIndexsv",
     "__glimcw_", CWListKind::COMPILER},
    {53, 53, "", "", CWListKind::EMPTY},
    {54, 55, "glEdgeFlag, glEdgeFlagv", "__glimcw_", CWListKind::COMPILER},
    {56, 61, "glTexGend, glTexGenf, glTexGeni, glTexGendv, glTexGenfv, glTexGeniv", "__glim_", CWListKind::COMPILER},
    {62, 69, "glMap1f, glMap1d, glMap2f, glMap2d, glMapGrid1f, glMapGrid1d, glMapGrid2f, glMapGrid2d", "__CW_",
     CWListKind::COMPILER},
    {70, 74, "glClearDepth, glClearColor, glClearIndex, glClearStencil, glClearAccum", "__glim_", CWListKind::COMPILER},
    {75, 75, "glDrawBuffer", "__glimcw_", CWListKind::COMPILER},
    {76, 76, "glReadBuffer", "__glim_", CWListKind::COMPILER},
    {77, 77, "glColorMask", "__glimcw_", CWListKind::COMPILER},
    {78, 78, "glIndexMask", "__glim_", CWListKind::COMPILER},
    {79, 79, "glDepthMask", "__glimcw_", CWListKind::COMPILER},
    {80, 80, "glStencilMask", "__glim_", CWListKind::COMPILER},
    {81, 83, "glPointSize, glLineStipple, glLineWidth", "__glimcw_", CWListKind::COMPILER},
    {84, 85, "glPolygonStipple, glDepthFunc", "__glim_", CWListKind::COMPILER},
    {86, 88, "glCullFace, glPolygonMode, glScissor", "__glimcw_", CWListKind::COMPILER},
    {89, 93, "glAlphaFunc, glBlendFunc, glStencilFunc, glStencilOp, glLogicOp", "__glim_", CWListKind::COMPILER},
    {94, 95, "glPixelStorei, glPixelStoref", "__glimcw_", CWListKind::IMMEDIATE},
    {96, 102,
     "glPixelTransferi, glPixelTransferf, glPixelMapuiv, glPixelMapusv, glPixelMapfv, glPixelZoom, glCopyPixels",
     "__glimcw_", CWListKind::COMPILER},
    {103, 103, "glBitmap", "__CW_", CWListKind::COMPILER},
    {104, 104, "glReadPixels", "__glimcw_", CWListKind::NONE},
    {105, 115,
     "glAccum, glTexImage1D, glTexImage2D, glTexParameterf, glTexParameteri, glTexParameterfv, glTexParameteriv, "
     "glTexEnvi, glTexEnvf, glTexEnviv, glTexEnvfv",
     "__glim_", CWListKind::COMPILER},
    {116, 123, "glRectf, glRectfv, glRectd, glRectdv, glRecti, glRectiv, glRects, glRectsv", "__glimcw_",
     CWListKind::COMPILER},
    {124, 147,
     "glRasterPos2f, glRasterPos2fv, glRasterPos2d, glRasterPos2dv, glRasterPos2i, glRasterPos2iv, glRasterPos2s, "
     "glRasterPos2sv, glRasterPos3f, glRasterPos3fv, glRasterPos3d, glRasterPos3dv, glRasterPos4f, glRasterPos4fv, "
     "glRasterPos4d, glRasterPos4dv, glRasterPos3i, glRasterPos3iv, glRasterPos3s, glRasterPos3sv, glRasterPos4i, "
     "glRasterPos4iv, glRasterPos4s, glRasterPos4sv",
     "__glimcw_", CWListKind::COMPILER},
    {148, 159,
     "glEvalCoord2f, glEvalCoord2d, glEvalCoord2fv, glEvalCoord2dv, glEvalCoord1f, glEvalCoord1d, glEvalCoord1fv, "
     "glEvalCoord1dv, glEvalPoint1, glEvalPoint2, glEvalMesh1, glEvalMesh2",
     "__CW_", CWListKind::COMPILER},
    {160, 161, "glPushAttrib, glPopAttrib", "__glimcw_", CWListKind::COMPILER},
    {162, 162, "glPassThrough", "__glim_", CWListKind::COMPILER},
    {163, 163, "glFeedbackBuffer", "__glim_", CWListKind::IMMEDIATE},
    {164, 167, "glInitNames, glPopName, glPushName, glLoadName", "__glim_", CWListKind::COMPILER},
    {168, 168, "glSelectBuffer", "__glim_", CWListKind::NONE},
    {169, 171, "glGenLists, glIsList, glDeleteLists", "__glim_", CWListKind::IMMEDIATE},
    {172, 172, "glListBase", "__glim_", CWListKind::COMPILER},
    {173, 174, "", "", CWListKind::EMPTY},
    {175, 176, "glRenderMode, glIsEnabled", "__glimcw_", CWListKind::IMMEDIATE},
    {177, 204,
     "glGetBooleanv, glGetIntegerv, glGetFloatv, glGetDoublev, glGetClipPlane, glGetLightiv, glGetLightfv, "
     "glGetMaterialiv, glGetMaterialfv, glGetTexEnviv, glGetTexEnvfv, glGetTexGeniv, glGetTexGenfv, glGetTexGendv, "
     "glGetTexParameteriv, glGetTexParameterfv, glGetTexLevelParameteriv, glGetTexLevelParameterfv, glGetPixelMapuiv, "
     "glGetPixelMapusv, glGetPixelMapfv, glGetMapiv, glGetMapfv, glGetMapdv, glGetTexImage, glGetPolygonStipple, "
     "glGetString, glGetError",
     "__glim_", CWListKind::IMMEDIATE},
    {205, 205, "glHint", "__glimcw_", CWListKind::COMPILER},
    {206, 210, "glFogf, glFogfv, glFogi, glFogiv, glDrawPixels", "__glimcw_", CWListKind::COMPILER},
    {211, 220, "", "", CWListKind::EMPTY},
    {221, 221, "glPolygonOffset", "__glimcw_", CWListKind::COMPILER},
    {222, 229,
     "glTexSubImage1D, glTexSubImage2D, glCopyTexImage1D, glCopyTexImage2D, glCopyTexSubImage1D, glCopyTexSubImage2D, "
     "glBindTexture, glPrioritizeTextures",
     "__glim_", CWListKind::COMPILER},
};

// Direct-shape entry points and the body each calls.
const std::map<std::string, std::string> kDirectBodies = {
    {"glNewList", "__glim_NewListTS"},
    {"glEndList", "__glim_EndListTS"},
    {"glGenLists", "__glim_GenListsTS"},
    {"glDeleteLists", "__glim_DeleteListsTS"},
    {"glIsList", "__glim_IsListTS"},
    {"glBegin", "warpfBeginTimeProcessing"},
    {"glEnd", "warpfEndTimeProcessing"},
    {"glRectd", "warpfRectd"},
    {"glRectdv", "warpfRectdv"},
    {"glRectf", "warpfRectf"},
    {"glRectfv", "warpfRectfv"},
    {"glRecti", "warpfRecti"},
    {"glRectiv", "warpfRectiv"},
    {"glRects", "warpfRects"},
    {"glRectsv", "warpfRectsv"},
    {"glFeedbackBuffer", "__glim_FeedbackBufferTS"},
    {"glSelectBuffer", "__glim_SelectBufferTS"},
    {"glRenderMode", "__glimcw_RenderModeTS"},
    {"glFinish", "__glim_FinishTS"},
    {"glFlush", "__glim_FlushTS"},
    {"glPixelStoref", "__glimcw_PixelStorefTS"},
    {"glPixelStorei", "__glimcw_PixelStoreiTS"},
    {"glReadPixels", "__glimcw_ReadPixelsTS"},
    {"glGetBooleanv", "__glim_GetBooleanvTS"},
    {"glGetIntegerv", "__glim_GetIntegervTS"},
    {"glGetFloatv", "__glim_GetFloatvTS"},
    {"glGetDoublev", "__glim_GetDoublevTS"},
    {"glGetError", "__glim_GetErrorTS"},
    {"glGetClipPlane", "__glim_GetClipPlaneTS"},
    {"glGetLightfv", "__glim_GetLightfvTS"},
    {"glGetLightiv", "__glim_GetLightivTS"},
    {"glGetMaterialfv", "__glim_GetMaterialfvTS"},
    {"glGetMaterialiv", "__glim_GetMaterialivTS"},
    {"glGetMapdv", "__glim_GetMapdvTS"},
    {"glGetMapfv", "__glim_GetMapfvTS"},
    {"glGetMapiv", "__glim_GetMapivTS"},
    {"glGetPixelMapfv", "__glim_GetPixelMapfvTS"},
    {"glGetPixelMapuiv", "__glim_GetPixelMapuivTS"},
    {"glGetPixelMapusv", "__glim_GetPixelMapusvTS"},
    {"glGetPolygonStipple", "__glim_GetPolygonStippleTS"},
    {"glGetTexEnvfv", "__glim_GetTexEnvfvTS"},
    {"glGetTexEnviv", "__glim_GetTexEnvivTS"},
    {"glGetTexGendv", "__glim_GetTexGendvTS"},
    {"glGetTexGenfv", "__glim_GetTexGenfvTS"},
    {"glGetTexGeniv", "__glim_GetTexGenivTS"},
    {"glGetTexImage", "__glim_GetTexImageTS"},
    {"glGetTexParameterfv", "__glim_GetTexParameterfvTS"},
    {"glGetTexParameteriv", "__glim_GetTexParameterivTS"},
    {"glGetTexLevelParameterfv", "__glim_GetTexLevelParameterfvTS"},
    {"glGetTexLevelParameteriv", "__glim_GetTexLevelParameterivTS"},
    {"glGetPointerv", "__glimcw_GetPointervTS"},
    {"glIsEnabled", "__glimcw_IsEnabledTS"},
    {"glArrayElement", "__CW_ArrayElementTS"},
    {"glDrawArrays", "__CW_DrawArraysTS"},
    {"glDrawElements", "__CW_DrawElementsTS"},
    {"glInterleavedArrays", "__CW_InterleavedArraysTS"},
    {"glEnableClientState", "__CW_EnableClientStateTS"},
    {"glDisableClientState", "__CW_DisableClientStateTS"},
    {"glVertexPointer", "__CW_VertexPointerTS"},
    {"glNormalPointer", "__CW_NormalPointerTS"},
    {"glColorPointer", "__CW_ColorPointerTS"},
    {"glIndexPointer", "__CW_IndexPointerTS"},
    {"glTexCoordPointer", "__CW_TexCoordPointerTS"},
    {"glEdgeFlagPointer", "__CW_EdgeFlagPointerTS"},
    {"glGenTextures", "__glim_GenTexturesTS"},
    {"glDeleteTextures", "__glim_DeleteTexturesTS"},
    {"glIsTexture", "__glim_IsTextureTS"},
    {"glGetString", "__glim_GetStringTS"},
    {"glHint", "__glimcw_HintTS"},
    {"glPushClientAttrib", "__glim_PushClientAttribTS"},
    {"glPopClientAttrib", "__glim_PopClientAttribTS"},
};

// Cuts a comma-separated list into its items and trims the spaces around each one. Spaces inside
// an item stay, which lets "glCallList 9" come through whole for the caller to take apart. An
// empty string gives an empty vector, and that is what the rows of empty slots rely on.
std::vector<std::string> splitList(const std::string& s) {
  std::vector<std::string> out;
  std::stringstream in(s);
  std::string item;
  while (std::getline(in, item, ',')) {
    size_t b = item.find_first_not_of(' ');
    // A piece that is empty or all spaces is dropped. Without this skip, substr would be called
    // with npos as its start and throw std::out_of_range.
    if (b == std::string::npos) continue;
    // The length runs from the first to the last character that is not a space: for " glEnd", b is
    // 1 and the last index is 5, so 5 - 1 + 1 = 5 characters are kept.
    out.push_back(item.substr(b, item.find_last_not_of(' ') - b + 1));
  }
  return out;
}

// Building a std::string from a null pointer is undefined, so null becomes a text that equals no
// expected name. A missing name then shows up as a failed comparison with a readable message
// instead of a crash.
std::string orNull(const char* s) { return s ? s : "(null)"; }

// Walks the written order and kGLEntryPoints side by side, then looks each name up again. The
// table index, the stored position and the result of the lookup must all agree on the same number.
TEST(GLCltProcTable, EveryPositionHoldsItsCommandInTheSystemOrder) {
  std::vector<std::string> order = splitList(kClientTableOrder);
  // Both lengths are asserted, not just expected, because the loop indexes order and
  // kGLEntryPoints up to 335 and a shorter one would be read past its end.
  ASSERT_EQ(order.size(), 336u);
  ASSERT_EQ(GL_ENTRY_POINT_COUNT, 336u);
  for (uint32_t k = 0; k < 336; ++k) {
    EXPECT_EQ(kGLEntryPoints[k].position, k);
    EXPECT_EQ(std::string(kGLEntryPoints[k].name), order[k]) << "position " << k;
    // The way back from name to position. Since each of the 336 names must return its own k, this
    // also proves that no name occurs twice: a lookup of a repeated name could not return both
    // positions.
    const GLEntryInfo* e = FindGLEntry(order[k]);
    ASSERT_NE(e, nullptr) << order[k];
    EXPECT_EQ(e->position, k);
  }
  // Fixed points written as plain numbers, independent of the long string above: seven list
  // commands (0 to 6) come before glBegin, and glPushClientAttrib closes the table at 335. If a
  // name were dropped from both the string and the data, the positions after it would shift and
  // show here.
  EXPECT_EQ(FindGLEntry("glBegin")->position, 7);
  EXPECT_EQ(FindGLEntry("glEnd")->position, 43);
  EXPECT_EQ(FindGLEntry("glVertex4sv")->position, 149);
  EXPECT_EQ(FindGLEntry("glPushClientAttrib")->position, 335);
  // A name outside the 336 commands gives null, as an extension function does here. The lookup
  // also needs the whole name: "Begin" without its "gl" is not found.
  EXPECT_EQ(FindGLEntry("glAddSwapHintRectWIN"), nullptr);
  EXPECT_EQ(FindGLEntry("Begin"), nullptr);
}

// Checks the memory layout of the record. The offsets matter because a reader of the table finds a
// procedure by its position, so each member must lie at its position times the pointer size.
TEST(GLCltProcTable, RecordIsTheCountThenOneProcedurePerPosition) {
  EXPECT_EQ(GL_CLT_PROC_TABLE_ENTRIES, 336);
  EXPECT_EQ(offsetof(GLCLTPROCTABLE, cEntries), 0u);
  // The procedures start at the first pointer-aligned offset after the count: 4 with 4-byte
  // pointers, 8 with 8-byte ones, where padding fills the gap.
  EXPECT_EQ(offsetof(GLCLTPROCTABLE, glDispatchTable), sizeof(void*) == 4 ? 4u : 8u);
  EXPECT_EQ(offsetof(GLDISPATCHTABLE, glNewList), 0u);
  // Position 7 lies at byte 28 with 4-byte pointers and at byte 56 with 8-byte pointers. The
  // first, a middle and the last member are sampled, so a member added or lost between them moves
  // a later offset.
  EXPECT_EQ(offsetof(GLDISPATCHTABLE, glBegin), 7 * sizeof(void*));
  EXPECT_EQ(offsetof(GLDISPATCHTABLE, glVertex4sv), 149 * sizeof(void*));
  EXPECT_EQ(offsetof(GLDISPATCHTABLE, glPushClientAttrib), 335 * sizeof(void*));
  // The position constants must name the same places as the offsets above and as the positions
  // stored in kGLEntryPoints.
  EXPECT_EQ(GL_ENTRY_POS_Begin, 7);
  EXPECT_EQ(GL_ENTRY_POS_PushClientAttrib, 335);
}

// Sorts every entry point into one expected shape by looking its name up in the lists one after
// another; what is left over must be vertex input. The shape decides which fields carry data: a
// table entry has a slot and no body, a direct one a body and no slot, and a material one has
// both.
TEST(GLEntryPoints, EachEntryPointHasItsShapeAndSlot) {
  // Table members, as "glCallList 9".
  std::map<std::string, int> tableSlot;
  // Each item is a name, a space and a slot number. The remark on glBitmap may follow its number
  // because it holds no comma, which would split the item in two.
  for (const std::string& item : splitList(kTableShapeMembers)) {
    std::string name = item.substr(0, item.find(' '));
    // std::stoi stops at the first character after the digits, so "103 (with the extra argument
    // 0)" gives 103. An item without a number would make it throw.
    tableSlot[name] = std::stoi(item.substr(item.find(' ') + 1));
  }
  // The map keeps one entry per name, so a name written twice would leave fewer than 158 here.
  ASSERT_EQ(tableSlot.size(), 158u);
  // The slots do not follow the client table's order, which is f, fv, i, iv: in the slots both
  // scalar forms come first (5 and 6) and both vector forms after them (7 and 8).
  const std::map<std::string, int> materialSlot = {
      {"glMaterialf", 5}, {"glMaterialfv", 7}, {"glMateriali", 6}, {"glMaterialiv", 8}};
  const std::set<std::string> empty = {};
  const std::set<std::string> constant = {"glAreTexturesResident"};
  const std::set<std::string> indexUb = {"glIndexub", "glIndexubv"};
  // The digits in most prefixes are needed: "glColor" alone would also take in glColorMask and
  // glColorPointer, and "glVertex" would take in glVertexPointer. "glTexCoord" has no digit
  // because its commands run from 1 to 4 components, so it matches glTexCoordPointer too; the
  // direct list catches that name before the flag is looked at.
  const std::vector<std::string> vertexPrefixes = {"glColor3",  "glColor4",  "glNormal3", "glTexCoord",
                                                   "glVertex2", "glVertex3", "glVertex4"};

  std::map<GLEntryShape, int> count;
  for (const GLEntryInfo& e : kGLEntryPoints) {
    std::string n = e.name;
    ++count[e.shape];
    bool vertex = n == "glEdgeFlag" || n == "glEdgeFlagv";
    // rfind with start 0 can match only at the beginning of the name, which makes it a test for a
    // prefix. The edge-flag pair is named separately because glEdgeFlagPointer, a direct entry,
    // shares its beginning.
    for (const auto& p : vertexPrefixes) vertex = vertex || n.rfind(p, 0) == 0;
    // count is asked before operator[] reads the map, since operator[] would insert a slot 0 for a
    // name that is not there.
    if (tableSlot.count(n)) {
      EXPECT_EQ(e.shape, GLEntryShape::TABLE) << n;
      EXPECT_EQ(e.slot, tableSlot[n]) << n;
      // A table entry names no body of its own: what it calls depends on the dispatch table in
      // force, so a body recorded here would be a second and possibly different answer.
      EXPECT_EQ(e.body, nullptr) << n;
    } else if (kDirectBodies.count(n)) {
      EXPECT_EQ(e.shape, GLEntryShape::DIRECT) << n;
      // A direct entry has -1 even where its command also owns a slot. glHint sits in slot 205 of
      // the dispatch table, yet its entry point calls __glimcw_HintTS directly. The two bodies may
      // also differ: glRectf calls warpfRectf, while slot 116 holds __glimcw_RectfTS.
      EXPECT_EQ(e.slot, -1) << n;
      EXPECT_EQ(orNull(e.body), kDirectBodies.at(n)) << n;
    } else if (materialSlot.count(n)) {
      EXPECT_EQ(e.shape, GLEntryShape::MATERIAL) << n;
      EXPECT_EQ(e.slot, materialSlot.at(n)) << n;
      // Dropping "gl" from glMaterialfv and adding the prefix and suffix gives
      // __glimcw_MaterialfvTS, the same body that slot 7 names in the slot table.
      EXPECT_EQ(orNull(e.body), "__glimcw_" + n.substr(2) + "TS") << n;
    } else if (empty.count(n)) {
      EXPECT_EQ(e.shape, GLEntryShape::EMPTY) << n;
    } else if (constant.count(n)) {
      EXPECT_EQ(e.shape, GLEntryShape::CONSTANT) << n;
    } else if (indexUb.count(n)) {
      EXPECT_EQ(e.shape, GLEntryShape::INDEX_UB) << n;
    } else {
      // The vertex flag is used in this last branch alone. An entry point added to the data but to
      // none of the lists ends up here and fails with its name, unless it begins like a vertex
      // command.
      EXPECT_TRUE(vertex) << n << " is in no shape";
      EXPECT_EQ(e.shape, GLEntryShape::VERTEX_INPUT) << n;
    }
    // Covers the shapes whose branches above do not look at the slot, such as vertex input. The
    // value -1 matters to code that takes a slot of 0 or more as an index into the dispatch table.
    if (e.shape != GLEntryShape::TABLE && e.shape != GLEntryShape::MATERIAL) {
      EXPECT_EQ(e.slot, -1) << n;
    }
  }
  // The totals add up to the whole table: 158 + 71 + 100 + 4 + 1 + 2 = 336. A new entry point
  // changes one of them, so the lists above and these numbers have to be changed together.
  EXPECT_EQ(count[GLEntryShape::TABLE], 158);
  EXPECT_EQ(count[GLEntryShape::DIRECT], 71);
  EXPECT_EQ(count[GLEntryShape::VERTEX_INPUT], 100);
  EXPECT_EQ(count[GLEntryShape::MATERIAL], 4);
  EXPECT_EQ(count[GLEntryShape::EMPTY] + count[GLEntryShape::CONSTANT], 1);
  EXPECT_EQ(count[GLEntryShape::INDEX_UB], 2);
}

// Works in two passes: the first spreads the rows of kExpectedSlots out to one row and one command
// per slot, the second compares each slot of kCWDispatchSlots with them. The expected body and
// compiler names are put together from the command, so they are not written out slot by slot.
TEST(CWDispatchTable, EverySlotHoldsItsCommandBodyAndListCompiler) {
  // Null means that no row has claimed the slot yet. The first pass uses this to find overlaps and
  // the second to find gaps, so together they prove that each slot is listed exactly once.
  std::vector<const ExpectedSlotRun*> runOf(230, nullptr);
  std::vector<std::string> commandOf(230);
  for (const ExpectedSlotRun& r : kExpectedSlots) {
    std::vector<std::string> cmds = splitList(r.commands);
    // Rows of empty slots carry no names, so there is nothing to count for them. For the others
    // the count must be right before cmds[s - r.first] is read; one name missing would also shift
    // every later command of the row to the wrong slot.
    if (r.list != CWListKind::EMPTY) {
      ASSERT_EQ(cmds.size(), size_t(r.last - r.first + 1)) << r.first;
    }
    for (int s = r.first; s <= r.last; ++s) {
      ASSERT_EQ(runOf[s], nullptr) << "slot " << s << " listed twice";
      runOf[s] = &r;
      if (r.list != CWListKind::EMPTY) commandOf[s] = cmds[s - r.first];
    }
  }
  // Settled before the loop below indexes kCWDispatchSlots up to 229.
  ASSERT_EQ(CW_DISPATCH_SLOT_COUNT, 230u);
  for (uint32_t s = 0; s < 230; ++s) {
    ASSERT_NE(runOf[s], nullptr) << "slot " << s << " not listed";
    const CWSlotInfo& info = kCWDispatchSlots[s];
    const ExpectedSlotRun& r = *runOf[s];
    // The stored number must equal the index, so that a slot found by name can be used directly as
    // an index.
    EXPECT_EQ(info.slot, s);
    EXPECT_EQ(info.listKind, r.list) << "slot " << s;
    if (r.list == CWListKind::EMPTY) {
      EXPECT_EQ(info.command, nullptr) << "slot " << s;
      EXPECT_EQ(info.body, nullptr) << "slot " << s;
      EXPECT_EQ(info.compiler, nullptr) << "slot " << s;
      // An empty slot has no command to build names from: commandOf[s] is an empty string, and
      // substr(2) on it would throw std::out_of_range.
      continue;
    }
    std::string bare = commandOf[s].substr(2);
    // For slot 4, glClear becomes "Clear" and then __CW_ClearTS; the compiler expected for the
    // same slot is __gllc_ClearTS.
    std::string body = std::string(r.prefix) + bare + "TS";
    EXPECT_EQ(orNull(info.command), commandOf[s]) << "slot " << s;
    EXPECT_EQ(orNull(info.body), body) << "slot " << s;
    switch (r.list) {
      case CWListKind::COMPILER: EXPECT_EQ(orNull(info.compiler), "__gllc_" + bare + "TS") << "slot " << s; break;
      // Such commands act at once even while a list is being compiled, so the list-compile entry
      // repeats the immediate body: slot 27 has __glim_NewListTS in both places.
      case CWListKind::IMMEDIATE: EXPECT_EQ(orNull(info.compiler), body) << "slot " << s; break;
      // Reached for NONE, since empty slots have already left the loop. These are slots 104
      // (glReadPixels) and 168 (glSelectBuffer), which have an immediate body but nothing in the
      // list-compile tables.
      default: EXPECT_EQ(info.compiler, nullptr) << "slot " << s; break;
    }
    // Looks the slot up by its command as well. The slot number must come back unchanged, so two
    // slots cannot share one command name.
    const CWSlotInfo* found = FindCWSlot(commandOf[s]);
    ASSERT_NE(found, nullptr) << commandOf[s];
    EXPECT_EQ(found->slot, s);
  }
}

// Compares chosen slots with complete names written out by hand. The test before this one
// assembles its names from a prefix and a suffix, so a mistake in that assembly would not be
// repeated here.
TEST(CWDispatchTable, SpecialSlotsHoldTheirOwnBodies) {
  // These 17 slots are the empty runs 0 to 3, 53, 173 to 174 and 211 to 220. They still take up
  // room in the table, which is why the later commands keep their numbers.
  for (int s : {0, 1, 2, 3, 53, 173, 174, 211, 212, 213, 214, 215, 216, 217, 218, 219, 220})
    EXPECT_EQ(kCWDispatchSlots[s].command, nullptr) << "slot " << s << " is empty";
  EXPECT_STREQ(kCWDispatchSlots[4].body, "__CW_ClearTS");
  EXPECT_STREQ(kCWDispatchSlots[9].body, "__glim_CallListTS");
  EXPECT_STREQ(kCWDispatchSlots[26].body, "__glimcw_MatrixModeTS");
  EXPECT_STREQ(kCWDispatchSlots[104].body, "__glimcw_ReadPixelsTS");
  EXPECT_EQ(kCWDispatchSlots[104].compiler, nullptr);
  EXPECT_STREQ(kCWDispatchSlots[168].body, "__glim_SelectBufferTS");
  EXPECT_EQ(kCWDispatchSlots[168].compiler, nullptr);
  EXPECT_STREQ(kCWDispatchSlots[176].compiler, "__glimcw_IsEnabledTS");
  EXPECT_STREQ(kCWDispatchSlots[205].body, "__glimcw_HintTS");
  // The enumerators must equal the slot numbers, because they are cast to integers and used as
  // slot indices.
  EXPECT_EQ(static_cast<int>(CWSlot::Clear), 4);
  EXPECT_EQ(static_cast<int>(CWSlot::Bitmap), 103);
  EXPECT_EQ(static_cast<int>(CWSlot::PrioritizeTextures), 229);
  // Each slot is one pointer, so its offset is its number times the pointer size: Clear lies at
  // byte 16 with 4-byte pointers and at 32 with 8-byte ones. The size of exactly 230 pointers
  // rules out a header, padding or an extra member at the end.
  EXPECT_EQ(offsetof(CWDispatchTable, Clear), 4 * sizeof(void*));
  EXPECT_EQ(offsetof(CWDispatchTable, PrioritizeTextures), 229 * sizeof(void*));
  EXPECT_EQ(sizeof(CWDispatchTable), 230 * sizeof(void*));
}

// Every table and material entry point reaches a slot whose command is its own.
TEST(CWDispatchTable, EntryPointSlotsNameTheirOwnCommand) {
  for (const GLEntryInfo& e : kGLEntryPoints) {
    // A negative slot marks an entry point that does not go through a slot and would be an invalid
    // index.
    if (e.slot < 0) continue;
    ASSERT_LT(e.slot, 230);
    // Catches two swapped slots that a range check would let through. glDisable comes before
    // glEnable in the client table but has slot 12 where glEnable has 11, so numbering them in
    // client order would make each call the other.
    EXPECT_EQ(orNull(kCWDispatchSlots[e.slot].command), std::string(e.name)) << e.name;
  }
}

// The typed calls: an entry point's standard signature, its body's with the
// context first, and glBitmap's slot with the tight-copy flag last.
TEST(CWDispatchTable, SlotTypesTakeTheContextFirst) {
  // These checks run while the file is compiled, so a wrong signature stops the build. The
  // signature types are plain function types; the table members are pointers to them.
  static_assert(std::is_same_v<gl_signature::Clear, void(GLbitfield)>);
  static_assert(std::is_same_v<cw_slot_signature::Clear, void(GLContext*, GLbitfield)>);
  static_assert(std::is_same_v<decltype(CWDispatchTable::Clear), void (*)(GLContext*, GLbitfield)>);
  // The result type passes through unchanged: only the context is put in front of the arguments. A
  // command without arguments, such as EndList below, still receives the context.
  static_assert(std::is_same_v<decltype(CWDispatchTable::GenLists), GLuint (*)(GLContext*, GLsizei)>);
  static_assert(std::is_same_v<decltype(CWDispatchTable::GetString), const GLubyte* (*)(GLContext*, GLenum)>);
  static_assert(std::is_same_v<decltype(CWDispatchTable::EndList), void (*)(GLContext*)>);
  // The context, the seven standard arguments of glBitmap and one more GLint make nine parameters.
  // The entry point passes 0 for the last one.
  static_assert(
      std::is_same_v<decltype(CWDispatchTable::Bitmap), void (*)(GLContext*, GLsizei, GLsizei, GLfloat, GLfloat,
                                                                 GLfloat, GLfloat, const GLubyte*, GLint)>);
  // The list compiler needs the very same type, including the extra argument, because it is stored
  // in the same slot as the immediate body.
  static_assert(std::is_same_v<decltype(&__gllc_BitmapTS), decltype(CWDispatchTable::Bitmap)>);
  static_assert(std::is_same_v<decltype(&warpfBeginTimeProcessing), void (*)(GLContext*, GLenum)>);
  // The client table holds what an application calls, so its members have the standard signature
  // without a context, unlike the slots above.
  static_assert(std::is_same_v<decltype(GLDISPATCHTABLE::glRenderMode), GLint (*)(GLenum)>);
  static_assert(std::is_same_v<decltype(&glcltAreTexturesResident), GLboolean (*)(GLsizei, const GLuint*, GLboolean*)>);
  // Nothing is left to check at run time; this records that the test ran with success.
  SUCCEED();
}

}  // namespace
