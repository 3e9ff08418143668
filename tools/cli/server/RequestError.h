// A request the server refuses or cannot answer: the HTTP status, the request
// parameter at fault (empty when none is), a one-line message and, when the
// request named one, the configuration it is about.
#pragma once

#include <stdexcept>
#include <string>

class VRequestError : public std::runtime_error {
public:
    VRequestError(int status, std::string parameter, const std::string& message)
        : std::runtime_error(message), mStatus(status), mParameter(std::move(parameter)) {}

    int Status() const { return mStatus; }
    const std::string& Parameter() const { return mParameter; }
    const std::string& Configuration() const { return mConfiguration; }
    void SetConfiguration(std::string configuration) { mConfiguration = std::move(configuration); }

private:
    int mStatus;
    std::string mParameter;
    std::string mConfiguration;
};

namespace NHttpStatus {

inline constexpr int BadRequest = 400;
inline constexpr int Forbidden = 403;
inline constexpr int NotFound = 404;
inline constexpr int MethodNotAllowed = 405;
inline constexpr int PayloadTooLarge = 413;
inline constexpr int UriTooLong = 414;
inline constexpr int ExpectationFailed = 417;
inline constexpr int HeadersTooLarge = 431;
inline constexpr int InternalError = 500;
inline constexpr int NotImplemented = 501;
inline constexpr int ServiceUnavailable = 503;

}  // namespace NHttpStatus
