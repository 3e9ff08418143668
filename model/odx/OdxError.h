// What is wrong with an ODX description, and where. Internal to the model
// library: the loader turns it into the one-line message of VLoadResult.
#pragma once

#include <stdexcept>
#include <string>

#include "model/EcuDocLoader.h"

namespace Kelmar::NOdx {

class VOdxError : public std::runtime_error {
public:
    // `source` names the file (or archive member), `place` the element as an
    // XPath-like path, or "LINE:COLUMN" for malformed XML; either may be empty.
    VOdxError(std::string source, std::string place, const std::string& message)
        : std::runtime_error(message), mSource(std::move(source)), mPlace(std::move(place)) {}
    // An error that `limit` of the load caused.
    VOdxError(std::string source, std::string place, const std::string& message, VLoadLimit limit)
        : std::runtime_error(message), mSource(std::move(source)), mPlace(std::move(place)), mLimit(limit) {}
    const std::string& Source() const { return mSource; }
    const std::string& Place() const { return mPlace; }
    VLoadLimit Limit() const { return mLimit; }

    // "SOURCE: /PATH: message" or "SOURCE:LINE:COLUMN: message".
    std::string Line() const {
        std::string line = mSource;
        if (!mPlace.empty()) {
            line += mPlace.front() == '/' ? ": " : ":";
            line += mPlace;
        }
        line += ": ";
        line += what();
        return line;
    }

private:
    std::string mSource;
    std::string mPlace;
    VLoadLimit mLimit = VLoadLimit::None;
};

}  // namespace Kelmar::NOdx
