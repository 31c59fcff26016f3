/*
 * Keeps live pointers in numbered slots and reuses the latest freed index first; each removal
 * bumps the slot's generation, so ids given out before it stop matching.
 */
#include "platform/engine/handle.hpp"

namespace engine {

SlotId SlotTable::add(void* ptr) {
    std::uint32_t index;
    if (!free_.empty()) {
        index = free_.back();
        free_.pop_back();
    } else {
        index = static_cast<std::uint32_t>(slots_.size());
        slots_.emplace_back();
    }
    slots_[index].ptr = ptr;
    ++live_;
    return SlotId{index, slots_[index].generation};
}

void SlotTable::remove(SlotId id) {
    // A stale id stops here, so a second remove cannot free a slot that has a new owner.
    if (get(id) == nullptr) return;
    Slot& s = slots_[id.index];
    s.ptr = nullptr;
    ++s.generation;
    if (s.generation == 0) s.generation = 1;  // never hand out generation 0 again
    free_.push_back(id.index);
    --live_;
}

SlotTable& objectSlots() {
    static SlotTable table;
    return table;
}

SlotTable& componentSlots() {
    static SlotTable table;
    return table;
}

}  // namespace engine
