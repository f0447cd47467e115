// The texture a host-side texture unit would sample: the texture pass that
// runs when a primitive begins declares the record bound to the enabled
// target and the context's parameter copy for that target. Every texel is
// sampled by the board, so nothing reads the declaration; it is kept for a
// host unit.
//
// The two words are process-wide, written without a lock by whichever thread
// runs the texture pass (the last writer wins) and never cleared: after a
// context is deleted they may still name its record and copy.
#pragma once

struct TextureRecord;
struct TexParamCopy;

extern TextureRecord* textures;
extern TexParamCopy* curTextureState;

// Stores the declaration; no check, no result.
void __CW_CurrentTexture(TextureRecord* texture, TexParamCopy* state);
