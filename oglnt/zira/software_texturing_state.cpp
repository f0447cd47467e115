// The declared texture of a host-side texture unit.
#include "oglnt/zira/software_texturing_state.h"

TextureRecord* textures = nullptr;
TexParamCopy* curTextureState = nullptr;

void __CW_CurrentTexture(TextureRecord* texture, TexParamCopy* state) {
  textures = texture;
  curTextureState = state;
}
