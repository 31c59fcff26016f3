#pragma once
// Weak handles: an index into a slot table plus the generation of the thing in that slot.
// A handle to something destroyed resolves to nothing, so code never holds a dangling pointer.

#include <cstdint>
#include <vector>

namespace engine {

struct SlotId {
    std::uint32_t index = 0;       // slot in the table; 0 is never used, so a default id is empty
    std::uint32_t generation = 0;  // bumped every time the slot is freed
    bool operator==(const SlotId&) const = default;
};

// A table of live pointers. Main thread only.
class SlotTable {
public:
    SlotId add(void* ptr);        // registers ptr; returns its id
    void remove(SlotId id);       // frees the slot; handles to it read empty from now on
    void* get(SlotId id) const {  // the pointer, or nullptr when the id is stale or empty
        if (id.index == 0 || id.index >= slots_.size()) return nullptr;
        const Slot& s = slots_[id.index];
        return s.generation == id.generation ? s.ptr : nullptr;
    }
    std::size_t live() const { return live_; }

private:
    struct Slot {
        void* ptr = nullptr;
        std::uint32_t generation = 1;
    };
    std::vector<Slot> slots_ = std::vector<Slot>(1);
    std::vector<std::uint32_t> free_;
    std::size_t live_ = 0;
};

SlotTable& objectSlots();     // table of game objects
SlotTable& componentSlots();  // table of components

class GameObject;
class Component;

// Weak handle to a GameObject or a Component (or a class derived from Component).
template <class T>
class Handle {
public:
    Handle() = default;
    Handle(std::nullptr_t) {}
    Handle(T* ptr) {
        if (ptr) id_ = ptr->slotId();
    }
    Handle(T& ref) : id_(ref.slotId()) {}

    T* get() const { return static_cast<T*>(table().get(id_)); }
    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }
    explicit operator bool() const { return get() != nullptr; }
    bool operator==(const Handle& o) const { return get() == o.get(); }
    bool operator==(std::nullptr_t) const { return get() == nullptr; }
    SlotId id() const { return id_; }

private:
    static SlotTable& table() {
        if constexpr (std::is_base_of_v<GameObject, T>)
            return objectSlots();
        else
            return componentSlots();
    }
    SlotId id_{};
};

}  // namespace engine
