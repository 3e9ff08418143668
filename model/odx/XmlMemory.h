// The memory the XML parser may allocate while it parses, per thread. Internal
// to the model library's ODX module.
#pragma once

#include <cstddef>

namespace Kelmar::NXmlMemory {

// While it lives, the parser's allocations on this thread draw on `bytes`;
// one that would exceed them fails, and the parser reports running out of
// memory. Budgets do not nest. The parser's allocation functions are
// installed at the first budget, around the ones in place before, which keep
// serving allocations outside any budget and every free.
class VBudget {
public:
    explicit VBudget(std::size_t bytes);
    ~VBudget();
    VBudget(const VBudget&) = delete;
    VBudget& operator=(const VBudget&) = delete;

    // Whether an allocation was refused.
    bool Exceeded() const { return mExceeded; }

    // Draws `size` bytes on the budget; false, with the budget marked
    // exceeded, when they are not left.
    bool Take(std::size_t size) {
        if (size > mLeft) {
            mExceeded = true;
            return false;
        }
        mLeft -= size;
        return true;
    }

private:
    std::size_t mLeft;
    bool mExceeded = false;
};

}  // namespace Kelmar::NXmlMemory
