/*
 * Holds one request's parameters and hands them out converted, turning a bad one into a 400 that
 * names it. The constructor settles unknown and repeated names first, so the readers work on a map
 * with one value per name. Integer reads through Required and so refuses an absent value, while
 * Unsigned and Flag read through Optional and have an answer for it.
 */
#include "tools/cli/server/Query.h"

#include "tools/cli/options/OptionValues.h"
#include "tools/cli/server/RequestError.h"

namespace {

VRequestError BadValue(const std::string& name, const std::string& expected, const std::string& value) {
    return VRequestError(NHttpStatus::BadRequest, name, name + ": expected " + expected + ", got '" + value + "'");
}

}  // namespace

VQuery::VQuery(const VQueryParams& params, const std::set<std::string>& known) {
    for (const auto& [name, value] : params) {
        if (known.count(name) == 0) {
            throw VRequestError(NHttpStatus::BadRequest, name, "unknown parameter '" + name + "'");
        }
        // The multimap can carry a name twice; emplace keeps the first value and reports false for
        // the second.
        if (!mValues.emplace(name, value).second) {
            throw VRequestError(NHttpStatus::BadRequest, name, name + ": given more than once");
        }
    }
}

std::optional<std::string> VQuery::Optional(const std::string& name) const {
    const auto it = mValues.find(name);
    // A parameter with an empty value, as in "from=", is present: it yields an empty string, not
    // nullopt.
    return it == mValues.end() ? std::nullopt : std::optional<std::string>(it->second);
}

std::string VQuery::Required(const std::string& name) const {
    std::optional<std::string> value = Optional(name);
    if (!value) {
        throw VRequestError(NHttpStatus::BadRequest, name, name + ": missing");
    }
    return *value;
}

int VQuery::Integer(const std::string& name, int min, int max) const {
    const std::string text = Required(name);
    int value = 0;
    // Both bounds are accepted: with 0 to 10, "10" passes and "11" is refused.
    if (!NOptionValues::ParseWhole(text, value) || value < min || value > max) {
        throw BadValue(name, "an integer from " + std::to_string(min) + " to " + std::to_string(max), text);
    }
    return value;
}

unsigned int VQuery::Unsigned(const std::string& name, unsigned int fallback) const {
    const std::optional<std::string> text = Optional(name);
    if (!text) {
        return fallback;
    }
    unsigned int value = 0;
    if (!NOptionValues::ParseWhole(*text, value)) {
        throw BadValue(name, "a decimal number", *text);
    }
    return value;
}

bool VQuery::Flag(const std::string& name) const {
    const std::optional<std::string> text = Optional(name);
    if (!text || *text == "0" || *text == "false") {
        return false;
    }
    if (*text == "1" || *text == "true") {
        return true;
    }
    // An empty value ends here too, since only an absent parameter means false.
    throw BadValue(name, "1, true, 0 or false", *text);
}
