// The HTTP side of lumivar serve: the page's files and the API over a
// VExplorer, on one address and port.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "tools/cli/server/Query.h"

class VExplorer;

class VServer {
public:
    explicit VServer(VExplorer& explorer);
    ~VServer();  // stops serving first
    VServer(const VServer&) = delete;
    VServer& operator=(const VServer&) = delete;

    // A JSON answer at GET `path` besides those of the explorer, made by
    // `answer` (which refuses with VRequestError and may run on several
    // threads at once). Before Start.
    void AddApi(const std::string& path, std::function<std::string(const VQueryParams&)> answer);

    // Listens on `address` and `port` (0: a free one) and serves on threads of
    // its own until Stop. Returns the port; throws std::runtime_error when
    // the address cannot be bound.
    int Start(const std::string& address, int port);
    // Ends serving: requests under way are answered first. Idempotent.
    void Stop();

    // The page's address, such as http://127.0.0.1:8080/; for a server on
    // every address, one of an interface other than loopback, when there is
    // one.
    std::string Url() const;
    // Whether the address listened on is a loopback address: then only
    // requests naming a loopback address or "localhost" are answered;
    // otherwise those naming an address of the machine's interfaces that
    // reaches it or one of its host names (with the port).
    bool IsLoopback() const;

private:
    class VImpl;
    std::unique_ptr<VImpl> mpImpl;
};
