// An environment variable changed for a scope and restored at its end.
#pragma once

#include <optional>
#include <string>

namespace NTestEnvironment {

// Remembers the variable's value (or its absence) and restores it when the
// guard ends. The one-argument form changes nothing by itself; Set and Unset
// change the variable while the guard lives.
class VScopedEnv {
public:
    explicit VScopedEnv(std::string name);
    // Sets the variable to `value`, or with nullopt removes it.
    VScopedEnv(std::string name, const std::optional<std::string>& value);
    ~VScopedEnv();
    VScopedEnv(const VScopedEnv&) = delete;
    VScopedEnv& operator=(const VScopedEnv&) = delete;

    void Set(const std::string& value) const;
    void Unset() const;

private:
    std::string mName;
    std::optional<std::string> mPrevious;
};

}  // namespace NTestEnvironment
