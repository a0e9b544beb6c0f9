/*
 * Turns a block into readable text, by class for walls and products, whose number is their kind,
 * and by tag for the rest.
 */
#include "sim/block_names.h"

namespace quillmar {

std::string BlockKindName(const BaseBlock& block) {
  // Walls and products are handled before the switch because their tags vary with kind and can
  // equal a machine's: product kind 97 has tag 127 - 97 = 30, the miller's.
  if (const auto* wall = dynamic_cast<const Wall*>(&block)) {
    std::string name = "wall kind " + std::to_string(wall->kind);
    if (wall->kind == Wall::KIND_CENTER) name += " (centre marker)";
    if (wall->kind == Wall::KIND_PREVIEW_BOUNDS) name += " (preview marker)";
    return name;
  }
  if (const auto* product = dynamic_cast<const ProductBlock*>(&block)) {
    return "product kind " + std::to_string(product->kind);
  }
  switch (block.Tag()) {
    case PlatformBlock::TAG: return "platform";
    case ConveyorBlock::TAG: return "conveyor";
    case WelderBlock::TAG: return "welder";
    case SensorBlock::TAG: return "sensor";
    case ConduitBlock::TAG: return "conduit";
    case PusherBlock::TAG: return "pusher";
    case BlockerBlock::TAG: return "blocker";
    case PusherExtensionBlock::TAG: return "pusher extension";
    case BlockerExtensionBlock::TAG: return "blocker extension";
    case EvisceratorBlock::TAG: return "eviscerator";
    case InputConveyorBlock::TAG: return "input conveyor";
    case OutputNumberBlock::TAG: return "output number";
    case RotatorBlock::TAG: return "rotator";
    case ArrowBlock::TAG: return "arrow";
    case ArrowStopBlock::TAG: return "arrow stop";
    case MillerBlock::TAG: return "miller";
    // A class without a case above still gets a name, made from its tag number.
    default: return "tag " + std::to_string(block.Tag());
  }
}

}  // namespace quillmar
