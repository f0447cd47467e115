// The items of the attribute stack: every state command that changes an item
// ORs the bit of the current stack level into the item's word, so that
// glPopAttrib restores only what changed at the level it pops.
#pragma once
#include <cstdint>

// Items are numbered from 1; the context keeps one word per item.
constexpr int ATTRIBUTE_ITEM_COUNT = 160;
using AttributeItem = int;

// Light i's items are the first item of each kind plus i. Items 1, 3, 4 and
// 160 are not used; 133 to 136 are marked by the texture-parameter commands
// and restored with item 137.
constexpr AttributeItem ITEM_EDGE_FLAG = 2;
constexpr AttributeItem ITEM_CURRENT_INDEX = 5;
constexpr AttributeItem ITEM_POINT_SIZE = 6;
constexpr AttributeItem ITEM_LINE = 7;
constexpr AttributeItem ITEM_CULL_FACE = 8;
constexpr AttributeItem ITEM_FRONT_FACE = 9;
constexpr AttributeItem ITEM_POLYGON_MODE = 10;
constexpr AttributeItem ITEM_POLYGON_OFFSET = 11;
constexpr AttributeItem ITEM_POLYGON_STIPPLE = 12;
constexpr AttributeItem ITEM_SHADE_MODEL = 13;
constexpr AttributeItem ITEM_COLOR_MATERIAL = 14;
constexpr AttributeItem ITEM_MATERIAL_COLOR_INDEXES = 15;
constexpr AttributeItem ITEM_MATERIAL_AMBIENT = 16;
constexpr AttributeItem ITEM_MATERIAL_DIFFUSE = 17;
constexpr AttributeItem ITEM_MATERIAL_SPECULAR = 18;
constexpr AttributeItem ITEM_MATERIAL_EMISSION = 19;
constexpr AttributeItem ITEM_MATERIAL_SHININESS = 20;
constexpr AttributeItem ITEM_MATERIAL = 21;
constexpr AttributeItem ITEM_LIGHT_MODEL_AMBIENT = 22;
constexpr AttributeItem ITEM_LIGHT_MODEL_LOCAL_VIEWER = 23;
constexpr AttributeItem ITEM_LIGHT_MODEL_TWO_SIDE = 24;
constexpr AttributeItem ITEM_LIGHT_AMBIENT = 25;
constexpr AttributeItem ITEM_LIGHT_DIFFUSE = 33;
constexpr AttributeItem ITEM_LIGHT_SPECULAR = 41;
constexpr AttributeItem ITEM_LIGHT_POSITION = 49;
constexpr AttributeItem ITEM_LIGHT_CONSTANT_ATTENUATION = 57;
constexpr AttributeItem ITEM_LIGHT_LINEAR_ATTENUATION = 65;
constexpr AttributeItem ITEM_LIGHT_QUADRATIC_ATTENUATION = 73;
constexpr AttributeItem ITEM_LIGHT_SPOT_DIRECTION = 81;
constexpr AttributeItem ITEM_LIGHT_SPOT_EXPONENT = 89;
constexpr AttributeItem ITEM_LIGHT_SPOT_CUTOFF = 97;
constexpr AttributeItem ITEM_LIGHTS = 105;
constexpr AttributeItem ITEM_DEPTH_CLEAR = 106;
constexpr AttributeItem ITEM_DEPTH_FUNC = 107;
constexpr AttributeItem ITEM_DEPTH_WRITE_MASK = 108;
constexpr AttributeItem ITEM_STENCIL_FUNC = 109;
constexpr AttributeItem ITEM_STENCIL_OP = 110;
constexpr AttributeItem ITEM_STENCIL_WRITE_MASK = 111;
constexpr AttributeItem ITEM_STENCIL_CLEAR = 112;
constexpr AttributeItem ITEM_VIEWPORT = 113;
constexpr AttributeItem ITEM_DEPTH_RANGE = 114;
constexpr AttributeItem ITEM_SCISSOR_BOX = 115;
constexpr AttributeItem ITEM_MATRIX_MODE = 116;
constexpr AttributeItem ITEM_CLIP_PLANES = 117;
constexpr AttributeItem ITEM_DRAW_BUFFER = 118;
constexpr AttributeItem ITEM_COLOR_WRITE_MASK = 119;
constexpr AttributeItem ITEM_INDEX_WRITE_MASK = 120;
constexpr AttributeItem ITEM_COLOR_CLEAR = 121;
constexpr AttributeItem ITEM_INDEX_CLEAR = 122;
constexpr AttributeItem ITEM_LOGIC_OP = 123;
constexpr AttributeItem ITEM_ALPHA_FUNC = 124;
constexpr AttributeItem ITEM_BLEND_FUNC = 125;
constexpr AttributeItem ITEM_FOG_COLOR = 126;
constexpr AttributeItem ITEM_FOG_INDEX = 127;
constexpr AttributeItem ITEM_FOG_DENSITY = 128;
constexpr AttributeItem ITEM_FOG_START = 129;
constexpr AttributeItem ITEM_FOG_END = 130;
constexpr AttributeItem ITEM_FOG_MODE = 131;
// The texture group.
constexpr AttributeItem ITEM_TEXTURE_GEN = 132;
constexpr AttributeItem ITEM_TEXTURE_BORDER_COLOR = 133;
constexpr AttributeItem ITEM_TEXTURE_MIN_FILTER = 134;
constexpr AttributeItem ITEM_TEXTURE_MAG_FILTER = 135;
constexpr AttributeItem ITEM_TEXTURE_WRAP = 136;
constexpr AttributeItem ITEM_TEXTURE_PARAMETERS = 137;
constexpr AttributeItem ITEM_TEXTURE_ENV_MODE = 138;
constexpr AttributeItem ITEM_TEXTURE_ENV_COLOR = 139;
constexpr AttributeItem ITEM_RASTER_POSITION = 140;
constexpr AttributeItem ITEM_PIXEL_TRANSFER = 141;
constexpr AttributeItem ITEM_PIXEL_ZOOM = 142;
constexpr AttributeItem ITEM_PIXEL_MAPS = 143;
constexpr AttributeItem ITEM_READ_BUFFER = 144;
constexpr AttributeItem ITEM_ACCUM_CLEAR = 145;
constexpr AttributeItem ITEM_HINTS = 146;
constexpr AttributeItem ITEM_EVAL_GRIDS = 147;
constexpr AttributeItem ITEM_LIST_BASE = 148;
constexpr AttributeItem ITEM_ENABLE_POINT = 149;
constexpr AttributeItem ITEM_ENABLE_LINE = 150;
constexpr AttributeItem ITEM_ENABLE_POLYGON = 151;
constexpr AttributeItem ITEM_ENABLE_LIGHTING = 152;
constexpr AttributeItem ITEM_ENABLE_FOG = 153;
constexpr AttributeItem ITEM_ENABLE_DEPTH = 154;
constexpr AttributeItem ITEM_ENABLE_STENCIL = 155;
constexpr AttributeItem ITEM_ENABLE_TRANSFORM = 156;
constexpr AttributeItem ITEM_ENABLE_SCISSOR = 157;
constexpr AttributeItem ITEM_ENABLE_COLOR_BUFFER = 158;
constexpr AttributeItem ITEM_ENABLE_EVAL = 159;
constexpr AttributeItem ITEM_NONE = 0;  // the change belongs to no item

// The word of item n in the context's itemPushMasks.
constexpr int attributeItemWord(AttributeItem item) { return item - 1; }

// Marks item as changed at the current level of the context (ITEM_NONE marks
// nothing). A template, so that the context record may include this header.
template <class Context>
void markAttributeItem(Context* gc, AttributeItem item) {
  if (item != ITEM_NONE) gc->itemPushMasks[attributeItemWord(item)] |= gc->pushLevelBit;
}
