// A file stream that closes its file when it is destroyed.
#pragma once

template <class Stream>
class VFstreamWrapper : public Stream {
public:
    VFstreamWrapper() = default;
    VFstreamWrapper(const VFstreamWrapper&) = delete;
    VFstreamWrapper& operator=(const VFstreamWrapper&) = delete;
    ~VFstreamWrapper() { this->close(); }
};
