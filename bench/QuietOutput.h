// Standard output sent to the null device for a while: the component echoes
// every command line it runs, which would mix with a benchmark's figures.
#pragma once

class VQuietOutput {
public:
    // Flushes what is buffered, then points descriptor 1 at /dev/null.
    VQuietOutput();
    // Flushes the component's echoes (into /dev/null) and restores it.
    ~VQuietOutput();
    VQuietOutput(const VQuietOutput&) = delete;
    VQuietOutput& operator=(const VQuietOutput&) = delete;

private:
    int mSaved = -1;
};
