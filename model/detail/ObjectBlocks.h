// The storage in which the model keeps objects of one kind. Part of the model
// library's installed headers, but not of its interface.
#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace Kelmar {

// Holds objects in a few large blocks instead of an allocation each. An
// object never moves; all of them end with the holder.
template <class T>
class VObjectBlocks {
public:
    VObjectBlocks() = default;
    VObjectBlocks(const VObjectBlocks&) = delete;
    VObjectBlocks& operator=(const VObjectBlocks&) = delete;
    ~VObjectBlocks() {
        for (const VBlock& block : mBlocks) {
            for (std::size_t i = 0; i < block.used; ++i) {
                block.pItems[i].~T();
            }
            std::allocator<T>().deallocate(block.pItems, block.capacity);
        }
    }

    // Room for `count` more objects in one block, so that making them
    // allocates nothing.
    void Reserve(std::size_t count) {
        if (count != 0 && (mBlocks.empty() || mBlocks.back().capacity - mBlocks.back().used < count)) {
            AddBlock(count);
        }
    }

    // Makes an object; when that throws, nothing is kept.
    template <class... Args>
    T& Emplace(Args&&... args) {
        if (mBlocks.empty() || mBlocks.back().used == mBlocks.back().capacity) {
            AddBlock(mBlocks.empty() ? kFirst : std::min(2 * mBlocks.back().capacity, kLargest));
        }
        VBlock& block = mBlocks.back();
        T* pItem = new (block.pItems + block.used) T(std::forward<Args>(args)...);
        ++block.used;
        return *pItem;
    }

    // Ends the object that Emplace made last.
    void PopBack() {
        VBlock& block = mBlocks.back();
        --block.used;
        block.pItems[block.used].~T();
    }

private:
    static constexpr std::size_t kFirst = 8;
    static constexpr std::size_t kLargest = 1024;

    struct VBlock {
        T* pItems;
        std::size_t used;
        std::size_t capacity;
    };

    void AddBlock(std::size_t capacity) {
        // Room first, so that the block cannot be lost to a throwing push_back.
        if (mBlocks.size() == mBlocks.capacity()) {
            mBlocks.reserve(2 * mBlocks.size() + 1);
        }
        mBlocks.push_back(VBlock{std::allocator<T>().allocate(capacity), 0, capacity});
    }

    std::vector<VBlock> mBlocks;
};

}  // namespace Kelmar
