// Stand-in for the host's buffer library: the scratch-buffer provider for text
// conversion, and a provider that never lends a buffer.
//
// The text-conversion provider keeps one narrow and one wide buffer. Each
// grows when a request needs more than it holds and is otherwise reused as it
// is: a request never shrinks it, never moves it and never clears its
// contents. Narrow and wide buffers are independent, so a request for one
// leaves the other valid and unchanged. A request that cannot be met (more
// units than a code-page conversion can use, or an allocation failure)
// returns null and leaves the buffer as it was; nothing throws.
//
// Like the component, the provider is meant for one thread at a time (the
// host's user-interface thread); it takes no locks.
#include "standins/buffers/NBuffers.h"

#include <climits>
#include <cstddef>
#include <memory>
#include <new>

namespace {

// The largest request served, in units: the conversions that borrow these
// buffers count in int, so they can never use more.
constexpr std::size_t kMaxUnits = static_cast<std::size_t>(INT_MAX);

// Capacities are rounded up to this many units so that slowly growing
// requests do not reallocate every time.
constexpr std::size_t kGranule = 64;

template <typename T>
class VGrowingBuffer {
public:
    T* Get(std::size_t count) noexcept {
        if (count > kMaxUnits) {
            return nullptr;
        }
        if (count <= mCapacity && mpData) {
            return mpData.get();
        }
        std::size_t capacity = (count + kGranule - 1) / kGranule * kGranule;
        if (capacity == 0) {
            capacity = kGranule;
        }
        if (capacity > kMaxUnits) {
            capacity = kMaxUnits;
        }
        std::unique_ptr<T[]> fresh(new (std::nothrow) T[capacity]);
        if (!fresh) {
            return nullptr;
        }
        mpData = std::move(fresh);
        mCapacity = capacity;
        return mpData.get();
    }

private:
    std::unique_ptr<T[]> mpData;
    std::size_t mCapacity = 0;
};

class VTextConvBuffers final : public IBuffers {
public:
    char* GetNarrowBuffer(std::size_t count) override { return mNarrow.Get(count); }
    wchar_t* GetWideBuffer(std::size_t count) override { return mWide.Get(count); }

private:
    VGrowingBuffer<char> mNarrow;
    VGrowingBuffer<wchar_t> mWide;
};

class VNullBuffers final : public IBuffers {
public:
    char* GetNarrowBuffer(std::size_t) override { return nullptr; }
    wchar_t* GetWideBuffer(std::size_t) override { return nullptr; }
};

}  // namespace

namespace NBuffers {

IBuffers& GetTextConvBuffers() {
    // Made once and never destroyed, so that a conversion during the static
    // destruction of another library still finds a valid provider.
    static IBuffers* const pBuffers = new VTextConvBuffers;
    return *pBuffers;
}

IBuffers& GetNullBuffers() {
    static VNullBuffers buffers;
    return buffers;
}

}  // namespace NBuffers
