// Millers change the kind of a millable product cube in front of them and
// give it the orientation the miller defines.

#include "sim/cell_centre.h"
#include "sim/geometry_updater.h"

namespace quillmar {

void GeometryUpdater::ApplyMillers() {
  for (const MillerBlock* miller : EnumInitialBlocks<MillerBlock>()) {
    Block* const* placed = final_block_and_wall_positions.Find(
        miller->position + static_cast<Int3>(miller->rotation.forward()));
    auto* product = placed != nullptr ? AsBlock<ProductBlock>(*placed) : nullptr;
    if (product == nullptr) continue;
    if (product->kind == ProductBlock::KIND_MILLABLE_1) {
      product->kind = ProductBlock::KIND_MILLED_1;
    } else if (product->kind == ProductBlock::KIND_MILLABLE_2) {
      product->kind = ProductBlock::KIND_MILLED_2;
    } else {
      continue;
    }
    product->rotation = RotationInt(miller->rotation.back(), miller->rotation.down());
    final->eviscerated_blocks.push_back(product);
    SoundEffect(Fx::Eviscerate, CellCentre(product->position));
  }
}

}  // namespace quillmar
