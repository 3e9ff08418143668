// The parameters of one request's query string, read with checks that name
// the parameter in every refusal.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>

using VQueryParams = std::multimap<std::string, std::string>;

class VQuery {
public:
    // Refuses (400) any parameter not in `known` and any given twice.
    VQuery(const VQueryParams& params, const std::set<std::string>& known);

    // The value, or nullopt when the parameter is absent.
    std::optional<std::string> Optional(const std::string& name) const;
    // The value; 400 when the parameter is absent.
    std::string Required(const std::string& name) const;
    // A decimal integer from `min` to `max`; 400 for anything else.
    int Integer(const std::string& name, int min, int max) const;
    // An unsigned decimal number; `fallback` when absent, 400 when malformed.
    unsigned int Unsigned(const std::string& name, unsigned int fallback) const;
    // 1 or true, 0 or false; false when absent, 400 for anything else.
    bool Flag(const std::string& name) const;

private:
    std::map<std::string, std::string> mValues;
};
