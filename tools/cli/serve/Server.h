// The HTTP side of lumivar serve: the page's files and the API over a
// VExplorer, on one address and port.
#pragma once

#include <memory>
#include <string>

class VExplorer;

class VServer {
public:
    explicit VServer(VExplorer& explorer);
    ~VServer();  // stops serving first
    VServer(const VServer&) = delete;
    VServer& operator=(const VServer&) = delete;

    // Listens on `address` and `port` (0: a free one) and serves on threads of
    // its own until Stop. Returns the port; throws std::runtime_error when
    // the address cannot be bound.
    int Start(const std::string& address, int port);
    // Ends serving: requests under way are answered first. Idempotent.
    void Stop();

    // The page's address, such as http://127.0.0.1:8080/.
    std::string Url() const;

private:
    class VImpl;
    std::unique_ptr<VImpl> mpImpl;
};
