// An output (an image, a page) written into a new file beside it, which takes
// the output's place only once the whole of it succeeded: a command that fails
// part way (a tool ended by its time limit, a full disk) leaves the output as
// it was.
#pragma once

#include <filesystem>
#include <string>

class VStagedOutput {
public:
    // Refuses (VUsageError) an output that exists and is not a regular file
    // (a device, a pipe, a directory), which the image would never reach, or
    // that names a device or stream of the system (/dev, /proc).
    // `shownName` names the output in messages. A link to a regular file is
    // followed: the file it names is replaced.
    VStagedOutput(const std::filesystem::path& output, const std::string& shownName);
    // Removes the drawn file unless it took the output's place.
    ~VStagedOutput();
    VStagedOutput(const VStagedOutput&) = delete;
    VStagedOutput& operator=(const VStagedOutput&) = delete;

    // Where the layout tool draws: a name beside the output that no file has.
    const std::filesystem::path& Path() const { return mStaged; }
    // Whether the tool drew a file there.
    bool IsDrawn() const;
    // Whether the output exists.
    bool OutputExists() const;
    // Moves the drawn file over the output; false with the system's reason
    // in `error` when it could not.
    bool Commit(std::string& error);

private:
    std::filesystem::path mOutput;
    std::filesystem::path mStaged;
    bool mCommitted = false;
};
