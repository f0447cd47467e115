// The commands list compilation records, one row each:
//
//   #define LIST_COMPILE_<command> (record, kind, scalar form)
//
// record  the record the command writes (ListOpcode::<record>); a scalar form
//         writes the record of its vector form (glIndexf an Indexfv record)
// kind    how the compiler records it:
//   PLAIN    immediate body first in GL_COMPILE_AND_EXECUTE mode, then the record
//   PENDING  the values waiting in the input buffer recorded first, then as PLAIN
//   OPMODE   inside glBegin/glEnd the group opens an op-mode block first, then as PLAIN
//   MESH     as PLAIN, but the groups the immediate body draws are drawn as
//            outside compilation: the record alone stands for them in the list
//   PNAME    as PLAIN with as many values as the pname takes; an unknown
//            pname records an Error record carrying GL_INVALID_ENUM instead
//   COUNT    a counted array: the compiler is written by hand (a negative
//            count records an Error record carrying GL_INVALID_VALUE), the
//            executor is the common one
//   BY_HAND  compiler and executor written by hand
//   EMPTY    the compiler records nothing (the command reaches a list in
//            another form) and the record has no executor
// scalar  for a vector command with a scalar form, that form: the vector
//         holds as many values as the scalar form has arguments; none
//         otherwise (a fixed vector then holds what its record length leaves)
//
// The layout of each record follows from the command's parameters in their
// order, each at its own width (bool8, int16 and uint16 packed behind each
// other), with the double-precision values first and a variable array last,
// and is checked against the record length of list_opcodes.def. The calls of
// lists (glCallList, glCallLists, glListBase) are compiled in list_compile.cpp;
// the commands whose records carry an image have compilers of their own.
#pragma once

#define LIST_COMPILE_EdgeFlag (EdgeFlagv, PLAIN, none)
#define LIST_COMPILE_EdgeFlagv (EdgeFlagv, PLAIN, EdgeFlag)
#define LIST_COMPILE_Indexd (Indexdv, PLAIN, none)
#define LIST_COMPILE_Indexdv (Indexdv, PLAIN, Indexd)
#define LIST_COMPILE_Indexf (Indexfv, PLAIN, none)
#define LIST_COMPILE_Indexfv (Indexfv, PLAIN, Indexf)
#define LIST_COMPILE_Indexi (Indexiv, PLAIN, none)
#define LIST_COMPILE_Indexiv (Indexiv, PLAIN, Indexi)
#define LIST_COMPILE_Indexs (Indexsv, PLAIN, none)
#define LIST_COMPILE_Indexsv (Indexsv, PLAIN, Indexs)

#define LIST_COMPILE_RasterPos2d (RasterPos2dv, PENDING, none)
#define LIST_COMPILE_RasterPos2dv (RasterPos2dv, PENDING, RasterPos2d)
#define LIST_COMPILE_RasterPos2f (RasterPos2fv, PENDING, none)
#define LIST_COMPILE_RasterPos2fv (RasterPos2fv, PENDING, RasterPos2f)
#define LIST_COMPILE_RasterPos2i (RasterPos2iv, PENDING, none)
#define LIST_COMPILE_RasterPos2iv (RasterPos2iv, PENDING, RasterPos2i)
#define LIST_COMPILE_RasterPos2s (RasterPos2sv, PENDING, none)
#define LIST_COMPILE_RasterPos2sv (RasterPos2sv, PENDING, RasterPos2s)
#define LIST_COMPILE_RasterPos3d (RasterPos3dv, PENDING, none)
#define LIST_COMPILE_RasterPos3dv (RasterPos3dv, PENDING, RasterPos3d)
#define LIST_COMPILE_RasterPos3f (RasterPos3fv, PENDING, none)
#define LIST_COMPILE_RasterPos3fv (RasterPos3fv, PENDING, RasterPos3f)
#define LIST_COMPILE_RasterPos3i (RasterPos3iv, PENDING, none)
#define LIST_COMPILE_RasterPos3iv (RasterPos3iv, PENDING, RasterPos3i)
#define LIST_COMPILE_RasterPos3s (RasterPos3sv, PENDING, none)
#define LIST_COMPILE_RasterPos3sv (RasterPos3sv, PENDING, RasterPos3s)
#define LIST_COMPILE_RasterPos4d (RasterPos4dv, PENDING, none)
#define LIST_COMPILE_RasterPos4dv (RasterPos4dv, PENDING, RasterPos4d)
#define LIST_COMPILE_RasterPos4f (RasterPos4fv, PENDING, none)
#define LIST_COMPILE_RasterPos4fv (RasterPos4fv, PENDING, RasterPos4f)
#define LIST_COMPILE_RasterPos4i (RasterPos4iv, PENDING, none)
#define LIST_COMPILE_RasterPos4iv (RasterPos4iv, PENDING, RasterPos4i)
#define LIST_COMPILE_RasterPos4s (RasterPos4sv, PENDING, none)
#define LIST_COMPILE_RasterPos4sv (RasterPos4sv, PENDING, RasterPos4s)

#define LIST_COMPILE_Rectd (Rectdv, EMPTY, none)
#define LIST_COMPILE_Rectdv (Rectdv, EMPTY, none)
#define LIST_COMPILE_Rectf (Rectfv, EMPTY, none)
#define LIST_COMPILE_Rectfv (Rectfv, EMPTY, none)
#define LIST_COMPILE_Recti (Rectiv, EMPTY, none)
#define LIST_COMPILE_Rectiv (Rectiv, EMPTY, none)
#define LIST_COMPILE_Rects (Rectsv, EMPTY, none)
#define LIST_COMPILE_Rectsv (Rectsv, EMPTY, none)

#define LIST_COMPILE_ClipPlane (ClipPlane, PLAIN, none)
#define LIST_COMPILE_ColorMaterial (ColorMaterial, PLAIN, none)
#define LIST_COMPILE_CullFace (CullFace, PLAIN, none)
#define LIST_COMPILE_Fogf (Fogf, PLAIN, none)
#define LIST_COMPILE_Fogfv (Fogfv, PNAME, none)
#define LIST_COMPILE_Fogi (Fogi, PLAIN, none)
#define LIST_COMPILE_Fogiv (Fogiv, PNAME, none)
#define LIST_COMPILE_FrontFace (FrontFace, PLAIN, none)
#define LIST_COMPILE_Hint (Hint, PLAIN, none)
#define LIST_COMPILE_Lightf (Lightf, PLAIN, none)
#define LIST_COMPILE_Lightfv (Lightfv, PNAME, none)
#define LIST_COMPILE_Lighti (Lighti, PLAIN, none)
#define LIST_COMPILE_Lightiv (Lightiv, PNAME, none)
#define LIST_COMPILE_LightModelf (LightModelf, PLAIN, none)
#define LIST_COMPILE_LightModelfv (LightModelfv, PNAME, none)
#define LIST_COMPILE_LightModeli (LightModeli, PLAIN, none)
#define LIST_COMPILE_LightModeliv (LightModeliv, PNAME, none)
#define LIST_COMPILE_LineStipple (LineStipple, PLAIN, none)
#define LIST_COMPILE_LineWidth (LineWidth, PLAIN, none)
#define LIST_COMPILE_Materialf (Materialf, PLAIN, none)
#define LIST_COMPILE_Materialfv (Materialfv, PNAME, none)
#define LIST_COMPILE_Materiali (Materiali, PLAIN, none)
#define LIST_COMPILE_Materialiv (Materialiv, PNAME, none)
#define LIST_COMPILE_PointSize (PointSize, PLAIN, none)
#define LIST_COMPILE_PolygonMode (PolygonMode, PLAIN, none)
#define LIST_COMPILE_Scissor (Scissor, PLAIN, none)
#define LIST_COMPILE_ShadeModel (ShadeModel, PLAIN, none)
#define LIST_COMPILE_TexParameterf (TexParameterf, PLAIN, none)
#define LIST_COMPILE_TexParameterfv (TexParameterfv, PNAME, none)
#define LIST_COMPILE_TexParameteri (TexParameteri, PLAIN, none)
#define LIST_COMPILE_TexParameteriv (TexParameteriv, PNAME, none)
#define LIST_COMPILE_TexEnvf (TexEnvf, PLAIN, none)
#define LIST_COMPILE_TexEnvfv (TexEnvfv, PNAME, none)
#define LIST_COMPILE_TexEnvi (TexEnvi, PLAIN, none)
#define LIST_COMPILE_TexEnviv (TexEnviv, PNAME, none)
#define LIST_COMPILE_TexGend (TexGend, PLAIN, none)
#define LIST_COMPILE_TexGendv (TexGendv, PNAME, none)
#define LIST_COMPILE_TexGenf (TexGenf, PLAIN, none)
#define LIST_COMPILE_TexGenfv (TexGenfv, PNAME, none)
#define LIST_COMPILE_TexGeni (TexGeni, PLAIN, none)
#define LIST_COMPILE_TexGeniv (TexGeniv, PNAME, none)

#define LIST_COMPILE_InitNames (InitNames, PLAIN, none)
#define LIST_COMPILE_LoadName (LoadName, PLAIN, none)
#define LIST_COMPILE_PassThrough (PassThrough, PLAIN, none)
#define LIST_COMPILE_PopName (PopName, PLAIN, none)
#define LIST_COMPILE_PushName (PushName, PLAIN, none)
#define LIST_COMPILE_DrawBuffer (DrawBuffer, PLAIN, none)
#define LIST_COMPILE_Clear (Clear, PLAIN, none)
#define LIST_COMPILE_ClearAccum (ClearAccum, PLAIN, none)
#define LIST_COMPILE_ClearIndex (ClearIndex, PLAIN, none)
#define LIST_COMPILE_ClearColor (ClearColor, PLAIN, none)
#define LIST_COMPILE_ClearStencil (ClearStencil, PLAIN, none)
#define LIST_COMPILE_ClearDepth (ClearDepth, PLAIN, none)
#define LIST_COMPILE_StencilMask (StencilMask, PLAIN, none)
#define LIST_COMPILE_ColorMask (ColorMask, PLAIN, none)
#define LIST_COMPILE_DepthMask (DepthMask, PLAIN, none)
#define LIST_COMPILE_IndexMask (IndexMask, PLAIN, none)
#define LIST_COMPILE_Accum (Accum, PLAIN, none)
#define LIST_COMPILE_Disable (Disable, PLAIN, none)
#define LIST_COMPILE_Enable (Enable, PLAIN, none)
#define LIST_COMPILE_PopAttrib (PopAttrib, PLAIN, none)
#define LIST_COMPILE_PushAttrib (PushAttrib, PLAIN, none)

#define LIST_COMPILE_MapGrid1d (MapGrid1d, PLAIN, none)
#define LIST_COMPILE_MapGrid1f (MapGrid1f, PLAIN, none)
#define LIST_COMPILE_MapGrid2d (MapGrid2d, PLAIN, none)
#define LIST_COMPILE_MapGrid2f (MapGrid2f, PLAIN, none)
#define LIST_COMPILE_EvalCoord1d (EvalCoord1dv, OPMODE, none)
#define LIST_COMPILE_EvalCoord1dv (EvalCoord1dv, OPMODE, EvalCoord1d)
#define LIST_COMPILE_EvalCoord1f (EvalCoord1fv, OPMODE, none)
#define LIST_COMPILE_EvalCoord1fv (EvalCoord1fv, OPMODE, EvalCoord1f)
#define LIST_COMPILE_EvalCoord2d (EvalCoord2dv, OPMODE, none)
#define LIST_COMPILE_EvalCoord2dv (EvalCoord2dv, OPMODE, EvalCoord2d)
#define LIST_COMPILE_EvalCoord2f (EvalCoord2fv, OPMODE, none)
#define LIST_COMPILE_EvalCoord2fv (EvalCoord2fv, OPMODE, EvalCoord2f)
#define LIST_COMPILE_EvalMesh1 (EvalMesh1, MESH, none)
#define LIST_COMPILE_EvalPoint1 (EvalPoint1, OPMODE, none)
#define LIST_COMPILE_EvalMesh2 (EvalMesh2, MESH, none)
#define LIST_COMPILE_EvalPoint2 (EvalPoint2, OPMODE, none)

#define LIST_COMPILE_AlphaFunc (AlphaFunc, PLAIN, none)
#define LIST_COMPILE_BlendFunc (BlendFunc, PLAIN, none)
#define LIST_COMPILE_LogicOp (LogicOp, PLAIN, none)
#define LIST_COMPILE_StencilFunc (StencilFunc, PLAIN, none)
#define LIST_COMPILE_StencilOp (StencilOp, PLAIN, none)
#define LIST_COMPILE_DepthFunc (DepthFunc, PLAIN, none)
#define LIST_COMPILE_PixelZoom (PixelZoom, PLAIN, none)
#define LIST_COMPILE_PixelTransferf (PixelTransferf, PLAIN, none)
#define LIST_COMPILE_PixelTransferi (PixelTransferi, PLAIN, none)
#define LIST_COMPILE_PixelMapfv (PixelMapfv, COUNT, none)
#define LIST_COMPILE_PixelMapuiv (PixelMapuiv, COUNT, none)
#define LIST_COMPILE_PixelMapusv (PixelMapusv, COUNT, none)
#define LIST_COMPILE_ReadBuffer (ReadBuffer, PLAIN, none)
#define LIST_COMPILE_CopyPixels (CopyPixels, PLAIN, none)

#define LIST_COMPILE_DepthRange (DepthRange, PLAIN, none)
#define LIST_COMPILE_Frustum (Frustum, PLAIN, none)
#define LIST_COMPILE_LoadIdentity (LoadIdentity, PLAIN, none)
#define LIST_COMPILE_LoadMatrixf (LoadMatrixf, PLAIN, none)
#define LIST_COMPILE_LoadMatrixd (LoadMatrixd, PLAIN, none)
#define LIST_COMPILE_MatrixMode (MatrixMode, PLAIN, none)
#define LIST_COMPILE_MultMatrixf (MultMatrixf, PLAIN, none)
#define LIST_COMPILE_MultMatrixd (MultMatrixd, PLAIN, none)
#define LIST_COMPILE_Ortho (Ortho, PLAIN, none)
#define LIST_COMPILE_PopMatrix (PopMatrix, PLAIN, none)
#define LIST_COMPILE_PushMatrix (PushMatrix, PLAIN, none)
#define LIST_COMPILE_Rotated (Rotated, PLAIN, none)
#define LIST_COMPILE_Rotatef (Rotatef, PLAIN, none)
#define LIST_COMPILE_Scaled (Scaled, PLAIN, none)
#define LIST_COMPILE_Scalef (Scalef, PLAIN, none)
#define LIST_COMPILE_Translated (Translated, PLAIN, none)
#define LIST_COMPILE_Translatef (Translatef, PLAIN, none)
#define LIST_COMPILE_Viewport (Viewport, PLAIN, none)
#define LIST_COMPILE_PolygonOffset (PolygonOffset, PLAIN, none)

#define LIST_COMPILE_CopyTexImage1D (CopyTexImage1D, PLAIN, none)
#define LIST_COMPILE_CopyTexImage2D (CopyTexImage2D, PLAIN, none)
#define LIST_COMPILE_CopyTexSubImage1D (CopyTexSubImage1D, PLAIN, none)
#define LIST_COMPILE_CopyTexSubImage2D (CopyTexSubImage2D, PLAIN, none)
#define LIST_COMPILE_BindTexture (BindTexture, PLAIN, none)
#define LIST_COMPILE_PrioritizeTextures (PrioritizeTextures, BY_HAND, none)

// The row of a command, when it has one; a name with no row stays as it is.
#define LIST_COMPILE_ROW(command) LIST_COMPILE_##command
// 1 when the argument is a row (a parenthesised triple), else 0.
#define LIST_COMPILE_IS_ROW(...) LIST_COMPILE_IS_ROW_I(LIST_COMPILE_PROBE __VA_ARGS__, 0, 0)
#define LIST_COMPILE_PROBE(...) ~, 1
#define LIST_COMPILE_IS_ROW_I(...) LIST_COMPILE_SECOND(__VA_ARGS__)
#define LIST_COMPILE_SECOND(a, b, ...) b
// The columns of a row.
#define LIST_COMPILE_RECORD(row) LIST_COMPILE_RECORD_I row
#define LIST_COMPILE_RECORD_I(record, kind, scalar) record
#define LIST_COMPILE_KIND(row) LIST_COMPILE_KIND_I row
#define LIST_COMPILE_KIND_I(record, kind, scalar) kind
#define LIST_COMPILE_SCALAR(row) LIST_COMPILE_SCALAR_I row
#define LIST_COMPILE_SCALAR_I(record, kind, scalar) scalar
// Pastes after expanding; and the text only when the condition is 1.
#define LIST_COMPILE_CAT(a, b) LIST_COMPILE_CAT_I(a, b)
#define LIST_COMPILE_CAT_I(a, b) a##b
#define LIST_COMPILE_IF(condition) LIST_COMPILE_CAT(LIST_COMPILE_IF_, condition)
#define LIST_COMPILE_IF_1(...) __VA_ARGS__
#define LIST_COMPILE_IF_0(...)
