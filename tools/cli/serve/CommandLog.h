// What the server's standard output receives once the URL line is out (the
// component echoes every command line of a rendering there): kept in a log
// of bounded size and, when asked, copied to standard error; never waits for
// a reader of either stream.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

class VCommandLog {
public:
    // Lines kept: the newest, the older dropped first.
    static constexpr std::size_t MaxLines = 1000;
    // Lines waiting to be copied to standard error; beyond it new ones are
    // dropped (a note says how many).
    static constexpr std::size_t MaxPending = 1000;

    // From now on file descriptor 1 is a pipe this object drains; `verbose`
    // copies each line to standard error. Throws std::system_error when the
    // pipe cannot be made.
    explicit VCommandLog(bool verbose);
    // Standard output goes to the null device; what was written before is
    // read to its end first.
    ~VCommandLog();
    VCommandLog(const VCommandLog&) = delete;
    VCommandLog& operator=(const VCommandLog&) = delete;

    // The lines kept, oldest first.
    std::vector<std::string> Lines() const;

private:
    struct VState;
    std::unique_ptr<VState> mpState;
};
