// The index by which the model finds its objects in constant time. Part of
// the model library's installed headers, but not of its interface: hosts use
// the look-ups of model/Kelmar.h.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace Kelmar {

// The key an index finds an object by: its id.
struct VKeyById {
    template <class T>
    static std::wstring_view Of(const T& object) {
        return object.Id();
    }
};

// Finds objects by a key they hold, which never changes or moves, in
// constant time. One array of slots, each with the key's hash and the
// object: a look-up of a key that is not there reads a slot or two and no
// key, and an entry costs no allocation of its own.
template <class T, class Key = VKeyById>
class VIdIndex {
public:
    T* Find(std::wstring_view key) const { return mCount == 0 ? nullptr : Find(key, Hash(key)); }

    // Adds `object` under its key; false, with nothing changed, when the key
    // is taken. On an exception the index is as it was.
    bool Insert(T& object) {
        const std::wstring_view key = Key::Of(object);
        const std::size_t hash = Hash(key);
        if (mCount != 0 && Find(key, hash)) {
            return false;
        }
        Reserve(mCount + 1);
        Place(VSlot{hash, &object});
        ++mCount;
        return true;
    }

    void Erase(std::wstring_view key) {
        if (mCount == 0) {
            return;
        }
        const std::size_t hash = Hash(key);
        std::size_t hole = hash & Mask();
        for (;; hole = (hole + 1) & Mask()) {
            const VSlot& slot = mSlots[hole];
            if (!slot.pObject) {
                return;
            }
            if (slot.hash == hash && Key::Of(*slot.pObject) == key) {
                break;
            }
        }
        // Moves back each later entry of the run that its probe would no
        // longer reach across the hole.
        for (std::size_t next = (hole + 1) & Mask(); mSlots[next].pObject; next = (next + 1) & Mask()) {
            const std::size_t home = mSlots[next].hash & Mask();
            if (((next - home) & Mask()) >= ((next - hole) & Mask())) {
                mSlots[hole] = mSlots[next];
                hole = next;
            }
        }
        mSlots[hole] = VSlot{};
        --mCount;
    }

    // Room for `count` entries in all, so that adding up to that many moves
    // nothing.
    void Reserve(std::size_t count) {
        std::size_t capacity = mSlots.empty() ? 8 : mSlots.size();
        while (count > capacity / 4 * 3) {
            capacity *= 2;
        }
        if (capacity == mSlots.size()) {
            return;
        }
        std::vector<VSlot> old(capacity);
        old.swap(mSlots);
        for (const VSlot& slot : old) {
            if (slot.pObject) {
                Place(slot);
            }
        }
    }

    std::size_t Size() const { return mCount; }

    // Starts reading the slot where a look-up or insertion of `key` begins,
    // so that a caller with other work before that call need not wait for it
    // there. Only a hint: it changes nothing.
    void Prefetch(std::wstring_view key) const {
#if defined(__GNUC__) || defined(__clang__)
        if (!mSlots.empty()) {
            __builtin_prefetch(&mSlots[Hash(key) & Mask()]);
        }
#else
        static_cast<void>(key);
#endif
    }

private:
    struct VSlot {
        std::size_t hash = 0;
        T* pObject = nullptr;  // null in an empty slot
    };

    static std::size_t Hash(std::wstring_view key) {
        return std::hash<std::wstring_view>()(key);
    }
    std::size_t Mask() const {
        return mSlots.size() - 1;
    }

    T* Find(std::wstring_view key, std::size_t hash) const {
        for (std::size_t i = hash & Mask();; i = (i + 1) & Mask()) {
            const VSlot& slot = mSlots[i];
            if (!slot.pObject) {
                return nullptr;
            }
            if (slot.hash == hash && Key::Of(*slot.pObject) == key) {
                return slot.pObject;
            }
        }
    }

    // The table has room and does not hold the key.
    void Place(const VSlot& entry) {
        std::size_t i = entry.hash & Mask();
        while (mSlots[i].pObject) {
            i = (i + 1) & Mask();
        }
        mSlots[i] = entry;
    }

    // A power of two in size, at most three quarters full.
    std::vector<VSlot> mSlots;
    std::size_t mCount = 0;
};

}  // namespace Kelmar
