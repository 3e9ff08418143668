// Test names from the "what" of a table row, for readable failure reports.
#pragma once

#include <cctype>
#include <string>

#include <gtest/gtest.h>

namespace NCaseName {

struct VFromWhat {
    template <class Case>
    std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
        std::string name;
        for (const char* p = info.param.what; *p; ++p) {
            name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        }
        return name;
    }
};

}  // namespace NCaseName
