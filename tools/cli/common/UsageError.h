// A bad command line or description file, found before anything is written.
// The text is one line that names the problem.
#pragma once

#include <stdexcept>

class VUsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
