// The items of the attribute stack: every state command that changes an item
// ORs the bit of the current stack level into the item's word, so that
// glPopAttrib restores only what changed at the level it pops.
#pragma once
#include <cstdint>

// Items are numbered from 1; the context keeps one word per item.
constexpr int ATTRIBUTE_ITEM_COUNT = 160;
using AttributeItem = int;

constexpr AttributeItem ITEM_POLYGON_STIPPLE = 12;
constexpr AttributeItem ITEM_DEPTH_CLEAR = 106;
constexpr AttributeItem ITEM_DEPTH_FUNC = 107;
constexpr AttributeItem ITEM_DEPTH_WRITE_MASK = 108;
constexpr AttributeItem ITEM_STENCIL_FUNC = 109;
constexpr AttributeItem ITEM_STENCIL_OP = 110;
constexpr AttributeItem ITEM_STENCIL_WRITE_MASK = 111;
constexpr AttributeItem ITEM_STENCIL_CLEAR = 112;
constexpr AttributeItem ITEM_SCISSOR_BOX = 115;
constexpr AttributeItem ITEM_DRAW_BUFFER = 118;
constexpr AttributeItem ITEM_COLOR_WRITE_MASK = 119;
constexpr AttributeItem ITEM_INDEX_WRITE_MASK = 120;
constexpr AttributeItem ITEM_COLOR_CLEAR = 121;
constexpr AttributeItem ITEM_INDEX_CLEAR = 122;
constexpr AttributeItem ITEM_LOGIC_OP = 123;
constexpr AttributeItem ITEM_ALPHA_FUNC = 124;
constexpr AttributeItem ITEM_BLEND_FUNC = 125;
// The texture group.
constexpr AttributeItem ITEM_TEXTURE_GEN = 132;
constexpr AttributeItem ITEM_TEXTURE_BORDER_COLOR = 133;
constexpr AttributeItem ITEM_TEXTURE_MIN_FILTER = 134;
constexpr AttributeItem ITEM_TEXTURE_MAG_FILTER = 135;
constexpr AttributeItem ITEM_TEXTURE_WRAP = 136;
constexpr AttributeItem ITEM_TEXTURE_PARAMETERS = 137;
constexpr AttributeItem ITEM_TEXTURE_ENV_MODE = 138;
constexpr AttributeItem ITEM_TEXTURE_ENV_COLOR = 139;
constexpr AttributeItem ITEM_READ_BUFFER = 144;
constexpr AttributeItem ITEM_ACCUM_CLEAR = 145;
// The enables of the groups that own capabilities.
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
