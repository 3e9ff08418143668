/*
 * Serves the page's files and the explorer's answers over HTTP from a thread of its own. All
 * routes are registered when the object is made; Start then binds the port and begins listening,
 * and Stop ends that and joins the thread. A request first passes the host check, then a route,
 * which either fills in the response or throws. Refusals, unknown paths and unexpected exceptions
 * all end as a JSON error body with a fitting status.
 */
#include "tools/cli/serve/Server.h"

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <thread>

#include "tools/cli/serve/Explorer.h"
#include "tools/cli/serve/PageAssets.h"
#include "tools/cli/serve/RequestError.h"

namespace {

constexpr const char* kJson = "application/json; charset=utf-8";

// An empty parameter becomes JSON null, while an empty configuration leaves its key out
// altogether. Bytes that are not UTF-8 are replaced, since messages can quote request text and a
// strict dump would throw.
std::string ErrorBody(const std::string& message, const std::string& parameter,
                      const std::string& configuration = "") {
    nlohmann::ordered_json body;
    body["error"] = message;
    body["parameter"] = parameter.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(parameter);
    if (!configuration.empty()) {
        body["configuration"] = configuration;
    }
    return body.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

void SetError(httplib::Response& response, int status, const std::string& message, const std::string& parameter) {
    response.status = status;
    response.set_content(ErrorBody(message, parameter), kJson);
}

bool IsLoopback(const std::string& address) {
    return address == "localhost" || address == "::1" || address.rfind("127.", 0) == 0;
}

// The host part of an address as it appears in a URL.
std::string UrlHost(const std::string& address) {
    // A wildcard address means every interface and is no destination for a browser, so the URL
    // names the loopback address of the same family.
    if (address == "0.0.0.0") {
        return "127.0.0.1";
    }
    if (address == "::") {
        return "[::1]";
    }
    // A colon marks an IPv6 address, which needs brackets to keep its colons apart from the
    // port's: fe80::1 becomes [fe80::1].
    return address.find(':') != std::string::npos ? "[" + address + "]" : address;
}

// The lambda takes unsigned char because tolower is undefined for negative values, which a plain
// char above 127 may have.
std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

}  // namespace

// Owns the HTTP server and its listening thread. The explorer is only borrowed and must outlive
// this object, as handlers call it from the library's threads, several possibly at once.
class VServer::VImpl {
public:
    explicit VImpl(VExplorer& explorer) : mExplorer(explorer) { Route(); }

    // Returns the port in use; for port 0 the system picks a free one. Binding happens on the
    // caller's thread, so a failure is thrown from here before any thread exists.
    int Start(const std::string& address, int port) {
        const int bound =
            port == 0 ? mServer.bind_to_any_port(address) : (mServer.bind_to_port(address, port) ? port : -1);
        if (bound <= 0) {
            throw std::runtime_error("cannot listen on " + address + " port " + std::to_string(port));
        }
        mAddress = address;
        mPort = bound;
        for (const std::string& host :
             {UrlHost(address), std::string("127.0.0.1"), std::string("localhost"), std::string("[::1]")}) {
            mAllowedHosts.push_back(Lower(host) + ":" + std::to_string(bound));
        }
        mThread = std::thread([this] {
            mServer.listen_after_bind();
            // Lets the wait below end if listening fails or is over before the loop sees the
            // server running; without it Start could hang.
            mListenEnded = true;
        });
        // stop() only takes effect once the server runs.
        while (!mServer.is_running() && !mListenEnded) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return bound;
    }

    void Stop() {
        // Makes a second call, or one without a successful Start, do nothing. ServeCommand stops
        // the server itself and the destructor then calls this again.
        if (mThread.joinable()) {
            mServer.stop();
            mThread.join();
        }
    }

    // Meaningful only after Start, which stores the address and the port really bound; before that
    // the port reads 0.
    std::string Url() const { return "http://" + UrlHost(mAddress) + ":" + std::to_string(mPort) + "/"; }

private:
    void Route() {
        // Connections are short-lived so that stopping does not wait long for
        // idle ones.
        mServer.set_keep_alive_timeout(1);
        // The library's default also shares the port with any other server
        // that asks; a port in use must be refused instead.
        mServer.set_socket_options([](socket_t socket) {
            // Allows a restart on the same port while old connections are still in TIME_WAIT.
            const int yes = 1;
            ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        });
        // Request bodies are limited to 65536 bytes; the routes here are all GET and read only the
        // path and query.
        mServer.set_payload_max_length(64 * 1024);
        mServer.set_default_headers({{"X-Content-Type-Options", "nosniff"},
                                     {"Cache-Control", "no-store"},
                                     {"Referrer-Policy", "no-referrer"},
                                     {"X-Frame-Options", "DENY"},
                                     {"Content-Security-Policy", "default-src 'self'; img-src 'self' blob:"}});
        // Runs ahead of every route. Handled ends the request with the 403 that CheckHost has
        // already written.
        mServer.set_pre_routing_handler([this](const httplib::Request& request, httplib::Response& response) {
            return CheckHost(request, response) ? httplib::Server::HandlerResponse::Unhandled
                                                : httplib::Server::HandlerResponse::Handled;
        });
        mServer.Get("/api/description", [this](const httplib::Request& request, httplib::Response& response) {
            Answer(response, [&] { response.set_content(mExplorer.Description(request.params), kJson); });
        });
        mServer.Get("/api/image", [this](const httplib::Request& request, httplib::Response& response) {
            Answer(response, [&] {
                const VImageAnswer image = mExplorer.Image(request.params);
                // Reached only if Image did not throw, so a refusal carries neither of these
                // headers.
                response.set_header("X-Lumivar-Configuration", image.mConfiguration);
                if (image.mDownload) {
                    response.set_header("Content-Disposition", "attachment; filename=\"" + image.mFileName + "\"");
                }
                response.set_content(*image.mpBytes, image.mContentType.c_str());
            });
        });
        mServer.Get("/api/at", [this](const httplib::Request& request, httplib::Response& response) {
            Answer(response, [&] { response.set_content(mExplorer.At(request.params), kJson); });
        });
        mServer.Get("/api/layout", [this](const httplib::Request& request, httplib::Response& response) {
            Answer(response, [&] { response.set_content(mExplorer.Layout(request.params), kJson); });
        });
        // Matches a single path segment, such as /page.js, so it cannot take over the /api/
        // routes. Deeper unknown paths match nothing and go to the error handler.
        mServer.Get(R"(/[^/]*)", [](const httplib::Request& request, httplib::Response& response) {
            const std::optional<NPageAssets::VAsset> asset = NPageAssets::Find(request.path);
            if (!asset) {
                SetError(response, NHttpStatus::NotFound, "no such path '" + request.path + "'", "path");
                return;
            }
            response.set_content(std::string(asset->mBytes), std::string(asset->mContentType).c_str());
        });
        // Whatever the routes did not answer (an unknown path or method, a
        // malformed request) gets a JSON error too.
        mServer.set_error_handler(
            httplib::Server::HandlerWithResponse([](const httplib::Request& request, httplib::Response& response) {
                // Called for every error status, also those set by Answer or SetError. A body
                // already present holds the more precise message and is kept.
                if (!response.body.empty()) {
                    return httplib::Server::HandlerResponse::Unhandled;
                }
                if (response.status == NHttpStatus::NotFound) {
                    SetError(response, response.status, "no such path '" + request.path + "'", "path");
                } else {
                    SetError(response, response.status,
                             "the request was refused with status " + std::to_string(response.status), "");
                }
                return httplib::Server::HandlerResponse::Handled;
            }));
        // Receives what Answer lets through, that is, anything but VRequestError. An exception_ptr
        // can only be examined by rethrowing it; what is not a std::exception keeps the general
        // message.
        mServer.set_exception_handler(
            [](const httplib::Request&, httplib::Response& response, std::exception_ptr pException) {
                std::string message = "internal error";
                try {
                    std::rethrow_exception(pException);
                } catch (const std::exception& error) {
                    message = error.what();
                } catch (...) {
                }
                SetError(response, NHttpStatus::InternalError, message, "");
            });
    }

    // A page of another site must not reach this server through a name of its
    // own that resolves to the loopback address: on a loopback address only
    // requests for the loopback names are answered.
    bool CheckHost(const httplib::Request& request, httplib::Response& response) const {
        // A server bound to another address may be reached under names it cannot know, so there
        // every host passes. A request without a Host header passes too.
        if (!IsLoopback(mAddress) || !request.has_header("Host")) {
            return true;
        }
        const std::string host = Lower(request.get_header_value("Host"));
        // The port is part of the comparison: bound to 8080, LOCALHOST:8080 passes after lowering,
        // while localhost:9090 gets a 403.
        if (std::find(mAllowedHosts.begin(), mAllowedHosts.end(), host) != mAllowedHosts.end()) {
            return true;
        }
        SetError(response, NHttpStatus::Forbidden, "requests for host '" + host + "' are not answered here", "Host");
        return false;
    }

    // Turns a refusal into its status and JSON body. The routes compute their answer before they
    // set any content, so a throw leaves no half-written success behind.
    template <class F>
    static void Answer(httplib::Response& response, F&& answer) {
        try {
            answer();
        } catch (const VRequestError& error) {
            response.status = error.Status();
            response.set_content(ErrorBody(error.what(), error.Parameter(), error.Configuration()), kJson);
        }
    }

    VExplorer& mExplorer;
    httplib::Server mServer;
    std::thread mThread;
    // Written by the listening thread while Start polls it, hence atomic.
    std::atomic<bool> mListenEnded{false};
    std::string mAddress;
    int mPort = 0;
    std::vector<std::string> mAllowedHosts;
};

VServer::VServer(VExplorer& explorer) : mpImpl(std::make_unique<VImpl>(explorer)) {}

// Destroying a thread that is still joinable would terminate the process, so it is stopped and
// joined first.
VServer::~VServer() { Stop(); }

int VServer::Start(const std::string& address, int port) { return mpImpl->Start(address, port); }

void VServer::Stop() { mpImpl->Stop(); }

std::string VServer::Url() const { return mpImpl->Url(); }
