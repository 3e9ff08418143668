// A request the server refuses or cannot answer: the HTTP status, the request
// parameter at fault (empty when none is) and a one-line message.
#pragma once

#include <stdexcept>
#include <string>

class VRequestError : public std::runtime_error {
public:
    VRequestError(int status, std::string parameter, const std::string& message)
        : std::runtime_error(message), mStatus(status), mParameter(std::move(parameter)) {}

    int Status() const { return mStatus; }
    const std::string& Parameter() const { return mParameter; }

private:
    int mStatus;
    std::string mParameter;
};

namespace NHttpStatus {

inline constexpr int BadRequest = 400;
inline constexpr int Forbidden = 403;
inline constexpr int NotFound = 404;
inline constexpr int InternalError = 500;

}  // namespace NHttpStatus
