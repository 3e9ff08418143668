/*
 * Saves the old value through the one-argument constructor first, then makes the change.
 */
#include "tests/support/ScopedEnv.h"

#include <utility>

namespace NTestEnvironment {

VScopedEnv::VScopedEnv(std::string name, const std::optional<std::string>& value) : VScopedEnv(std::move(name)) {
    if (value) {
        Set(*value);
    } else {
        Unset();
    }
}

}  // namespace NTestEnvironment
