// A buffer provider for tests: every buffer has exactly the size asked for,
// on the heap, so the sanitizer reports any write past it; every request is
// recorded; and it can be told to refuse.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "standins/buffers/NBuffers.h"

class VRecordingBuffers : public IBuffers {
public:
    char* GetNarrowBuffer(std::size_t count) override {
        mNarrowRequests.push_back(count);
        if (mRefuse) {
            return nullptr;
        }
        mpNarrow = std::make_unique<char[]>(count);
        return mpNarrow.get();
    }

    wchar_t* GetWideBuffer(std::size_t count) override {
        mWideRequests.push_back(count);
        if (mRefuse) {
            return nullptr;
        }
        mpWide = std::make_unique<wchar_t[]>(count);
        return mpWide.get();
    }

    bool mRefuse = false;
    std::vector<std::size_t> mNarrowRequests;
    std::vector<std::size_t> mWideRequests;
    std::unique_ptr<char[]> mpNarrow;
    std::unique_ptr<wchar_t[]> mpWide;
};
