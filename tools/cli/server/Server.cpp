#include "tools/cli/server/Server.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <microhttpd.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <stdexcept>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "tools/cli/server/Explorer.h"
#include "tools/cli/server/PageAssets.h"
#include "tools/cli/server/RequestError.h"

namespace {

using VClock = std::chrono::steady_clock;

constexpr const char* kJson = "application/json; charset=utf-8";

// What one client may ask of the server. A request's head (request line and
// header fields) must arrive whole within the deadline, counted from the
// connection's start or the end of its previous answer; a connection that
// sends slowly is closed then, however steadily it sends.
constexpr std::chrono::milliseconds kHeadDeadline{5000};
// Beyond these the request is answered with 431.
constexpr std::size_t kMaxHeadBytes = 16 * 1024;
constexpr std::size_t kMaxHeaderCount = 100;
// Each connection's memory for its head and buffers; a head beyond it the
// library itself refuses with 431 before any handler sees it.
constexpr std::size_t kConnectionMemory = 64 * 1024;
constexpr std::size_t kMaxBody = 64 * 1024;
// The whole request, head and body, must arrive within this deadline,
// counted as the head's; a body sent slowly is cut there however steadily
// it comes.
constexpr std::chrono::milliseconds kRequestDeadline{10000};
// A request target with more parameters than this is answered with 414.
constexpr std::size_t kMaxParameters = 100;
// Each connection has a thread of its own, so a slow client holds up only
// itself; this many may be open at once. The next kOverflowConnections are
// accepted only to be answered 503 and closed; beyond those the library
// closes new connections itself.
constexpr unsigned int kMaxConnections = 256;
constexpr unsigned int kOverflowConnections = 64;
// An idle connection is closed after this many seconds.
constexpr unsigned int kIdleSeconds = 30;

std::string ErrorBody(const std::string& message, const std::string& parameter, const std::string& configuration = "") {
    nlohmann::ordered_json body;
    body["error"] = message;
    body["parameter"] = parameter.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(parameter);
    if (!configuration.empty()) {
        body["configuration"] = configuration;
    }
    return body.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// One answer before it is handed to the library.
struct VReply {
    int mStatus = 200;
    std::string mContentType = kJson;
    std::shared_ptr<const std::string> mpBody;
    std::vector<std::pair<std::string, std::string>> mHeaders;
    // The connection ends with the answer: what followed the head cannot be
    // read as a next request.
    bool mClose = false;

    static VReply Json(int status, std::string body) {
        VReply reply;
        reply.mStatus = status;
        reply.mpBody = std::make_shared<const std::string>(std::move(body));
        return reply;
    }
    static VReply Error(int status, const std::string& message, const std::string& parameter,
                        const std::string& configuration = "") {
        return Json(status, ErrorBody(message, parameter, configuration));
    }
};

// The loopback addresses: 127.0.0.0/8, ::1 and 127.0.0.0/8 mapped into IPv6.
bool IsLoopbackAddress(const sockaddr* pAddress) {
    if (pAddress->sa_family == AF_INET) {
        const auto* pV4 = reinterpret_cast<const sockaddr_in*>(pAddress);
        return (ntohl(pV4->sin_addr.s_addr) >> 24) == 127;
    }
    if (pAddress->sa_family == AF_INET6) {
        const in6_addr& v6 = reinterpret_cast<const sockaddr_in6*>(pAddress)->sin6_addr;
        if (IN6_IS_ADDR_LOOPBACK(&v6)) {
            return true;
        }
        return IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127;
    }
    return false;
}

bool IsUnspecified(const sockaddr* pAddress) {
    if (pAddress->sa_family == AF_INET) {
        return reinterpret_cast<const sockaddr_in*>(pAddress)->sin_addr.s_addr == htonl(INADDR_ANY);
    }
    return pAddress->sa_family == AF_INET6 &&
           IN6_IS_ADDR_UNSPECIFIED(&reinterpret_cast<const sockaddr_in6*>(pAddress)->sin6_addr);
}

// The numeric text of an address, IPv6 without brackets.
std::string NumericHost(const sockaddr* pAddress, socklen_t length) {
    char host[NI_MAXHOST] = {};
    if (::getnameinfo(pAddress, length, host, sizeof host, nullptr, 0, NI_NUMERICHOST) != 0) {
        return "";
    }
    return host;
}

// The host part of an address as it appears in a URL.
std::string UrlHost(const std::string& numeric) {
    return numeric.find(':') != std::string::npos ? "[" + numeric + "]" : numeric;
}

struct VInterfaceAddress {
    std::string mNumeric;
    bool mLoopback;
};

// The addresses of the machine's interfaces in `family`, without an IPv6
// zone (a Host header cannot name one).
std::vector<VInterfaceAddress> InterfaceAddresses(int family) {
    std::vector<VInterfaceAddress> addresses;
    ifaddrs* pAll = nullptr;
    if (::getifaddrs(&pAll) != 0) {
        return addresses;
    }
    for (const ifaddrs* p = pAll; p != nullptr; p = p->ifa_next) {
        if (p->ifa_addr == nullptr || p->ifa_addr->sa_family != family) {
            continue;
        }
        const socklen_t length = family == AF_INET6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
        std::string numeric = NumericHost(p->ifa_addr, length);
        numeric = numeric.substr(0, numeric.find('%'));
        if (!numeric.empty()) {
            addresses.push_back({numeric, IsLoopbackAddress(p->ifa_addr)});
        }
    }
    ::freeifaddrs(pAll);
    return addresses;
}

// The machine's host name and its canonical name.
std::vector<std::string> HostNames() {
    std::vector<std::string> names;
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') {
        return names;
    }
    names.emplace_back(name);
    addrinfo hints{};
    hints.ai_flags = AI_CANONNAME;
    addrinfo* pFound = nullptr;
    if (::getaddrinfo(name, nullptr, &hints, &pFound) == 0) {
        if (pFound != nullptr && pFound->ai_canonname != nullptr) {
            names.emplace_back(pFound->ai_canonname);
        }
        ::freeaddrinfo(pFound);
    }
    return names;
}

// What is tracked of each connection, for the deadlines.
struct VConnection {
    int mSocket = -1;
    VClock::time_point mWaitingSince;  // for a request's head
    bool mInRequest = false;           // its head is in
    bool mAnswering = false;           // the whole request is in
    bool mCut = false;
    bool mRefused = false;  // answered 503 on arrival
};

// What is kept of one request between the library's calls, from the
// request line on.
struct VRequest {
    std::size_t mBodyBytes = 0;
    bool mHeadSeen = false;
    // The request target as it arrived, before the library decoded it.
    std::string mRawTarget;
    bool mTooManyParameters = false;
};

// The 503 answer to a connection the server takes no request on.
std::string UnavailableAnswer(const std::string& message) {
    const std::string body = ErrorBody(message, "");
    return "HTTP/1.1 503 Service Unavailable\r\nContent-Type: " + std::string(kJson) +
           "\r\nRetry-After: 1\r\nConnection: close\r\nCache-Control: no-store\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n\r\n" + body;
}

// Whether `text` holds a percent-encoded NUL.
bool HasEncodedNul(std::string_view text) {
    for (std::size_t at = text.find('%'); at != std::string_view::npos; at = text.find('%', at + 1)) {
        if (at + 2 < text.size() && text[at + 1] == '0' && text[at + 2] == '0') {
            return true;
        }
    }
    return false;
}

}  // namespace

class VServer::VImpl {
public:
    explicit VImpl(VExplorer& explorer) : mExplorer(explorer) {}

    void AddApi(const std::string& path, std::function<std::string(const VQueryParams&)> answer) {
        mExtraApis[path] = std::move(answer);
    }
    ~VImpl() { Stop(); }

    int Start(const std::string& address, int port) {
        const int listening = Listen(address, port);
        mpDaemon = MHD_start_daemon(MHD_USE_THREAD_PER_CONNECTION | MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_POLL |
                                        MHD_USE_ITC,
                                    0, nullptr, nullptr, &VImpl::OnRequest, this, MHD_OPTION_LISTEN_SOCKET, listening,
                                    MHD_OPTION_CONNECTION_MEMORY_LIMIT, kConnectionMemory, MHD_OPTION_CONNECTION_LIMIT,
                                    kMaxConnections + kOverflowConnections, MHD_OPTION_CONNECTION_TIMEOUT, kIdleSeconds,
                                    MHD_OPTION_URI_LOG_CALLBACK, &VImpl::OnRequestLine, this,
                                    MHD_OPTION_NOTIFY_CONNECTION, &VImpl::OnConnection, this,
                                    MHD_OPTION_NOTIFY_COMPLETED, &VImpl::OnCompleted, this, MHD_OPTION_END);
        if (mpDaemon == nullptr) {
            ::close(listening);
            throw std::runtime_error("cannot serve on " + address + " port " + std::to_string(port));
        }
        mListening = listening;
        mSweeper = std::thread([this] { Sweep(); });
        return mPort;
    }

    void Stop() {
        if (mpDaemon == nullptr) {
            return;
        }
        // The requests under way are answered first; a connection or a
        // request that comes meanwhile is answered 503. Then no new
        // connection, and the listening socket is closed.
        {
            std::unique_lock<std::mutex> lock(mMutex);
            mDraining = true;
            mIdle.wait(lock, [this] { return mRequestsUnderWay == 0; });
        }
        const MHD_socket listening = MHD_quiesce_daemon(mpDaemon);
        {
            const std::lock_guard<std::mutex> lock(mMutex);
            mStopping = true;
        }
        mSweep.notify_all();
        mSweeper.join();
        MHD_stop_daemon(mpDaemon);
        mpDaemon = nullptr;
        ::close(listening != MHD_INVALID_SOCKET ? listening : mListening);
    }

    std::string Url() const { return "http://" + mUrlHost + ":" + std::to_string(mPort) + "/"; }
    bool IsLoopback() const { return mLoopback; }

private:
    // A listening socket on `address` (a numeric address or a name that
    // resolves to one) and `port`; throws std::runtime_error when there is
    // none. A port in use is refused, never shared.
    int Listen(const std::string& address, int port) {
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        hints.ai_flags = AI_PASSIVE;
        addrinfo* pFound = nullptr;
        const std::string service = std::to_string(port);
        const std::string failure = "cannot listen on " + address + " port " + service;
        if (::getaddrinfo(address.c_str(), service.c_str(), &hints, &pFound) != 0 || pFound == nullptr) {
            throw std::runtime_error(failure + ": no such address");
        }
        const std::unique_ptr<addrinfo, void (*)(addrinfo*)> found(pFound, ::freeaddrinfo);
        const int listening = ::socket(pFound->ai_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (listening < 0) {
            throw std::runtime_error(failure + ": " + std::strerror(errno));
        }
        const int yes = 1;
        ::setsockopt(listening, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        if (pFound->ai_family == AF_INET6 &&
            !IN6_IS_ADDR_V4MAPPED(&reinterpret_cast<const sockaddr_in6*>(pFound->ai_addr)->sin6_addr)) {
            ::setsockopt(listening, IPPROTO_IPV6, IPV6_V6ONLY, &yes, sizeof yes);
        }
        sockaddr_storage bound{};
        socklen_t boundLength = sizeof bound;
        if (::bind(listening, pFound->ai_addr, pFound->ai_addrlen) != 0 || ::listen(listening, 64) != 0 ||
            ::getsockname(listening, reinterpret_cast<sockaddr*>(&bound), &boundLength) != 0) {
            const int error = errno;
            ::close(listening);
            throw std::runtime_error(failure + ": " + std::strerror(error));
        }
        const auto* pBound = reinterpret_cast<const sockaddr*>(&bound);
        mPort = ntohs(bound.ss_family == AF_INET6 ? reinterpret_cast<const sockaddr_in6*>(&bound)->sin6_port
                                                  : reinterpret_cast<const sockaddr_in*>(&bound)->sin_port);
        mLoopback = IsLoopbackAddress(pBound);
        const std::string withPort = ":" + std::to_string(mPort);
        const std::string numeric = NumericHost(pBound, boundLength);
        if (mLoopback) {
            mUrlHost = UrlHost(numeric);
            for (const std::string& host :
                 {mUrlHost, std::string("localhost"), std::string("127.0.0.1"), std::string("[::1]")}) {
                mAllowedHosts.insert(Lower(host) + withPort);
            }
            return listening;
        }
        // Reachable from the network: requests may name any address of the
        // machine's interfaces that reaches the socket, or the machine's
        // names.
        const bool any = IsUnspecified(pBound);
        mUrlHost = any ? "" : UrlHost(numeric);
        if (!any) {
            mAllowedHosts.insert(Lower(mUrlHost) + withPort);
        }
        for (const VInterfaceAddress& address : InterfaceAddresses(bound.ss_family)) {
            if (any) {
                mAllowedHosts.insert(Lower(UrlHost(address.mNumeric)) + withPort);
                if (mUrlHost.empty() && !address.mLoopback) {
                    mUrlHost = UrlHost(address.mNumeric);
                }
            }
        }
        if (any) {
            mAllowedHosts.insert("localhost" + withPort);
        }
        if (mUrlHost.empty()) {
            mUrlHost = bound.ss_family == AF_INET6 ? "[::1]" : "127.0.0.1";
        }
        for (const std::string& name : HostNames()) {
            mAllowedHosts.insert(Lower(name) + withPort);
        }
        return listening;
    }

    static void OnConnection(void* pSelf, MHD_Connection* pConnection, void** ppSocketContext,
                             MHD_ConnectionNotificationCode code) {
        auto& self = *static_cast<VImpl*>(pSelf);
        const std::lock_guard<std::mutex> lock(self.mMutex);
        if (code == MHD_CONNECTION_NOTIFY_STARTED) {
            auto* pState = new VConnection;
            const MHD_ConnectionInfo* pInfo = MHD_get_connection_info(pConnection, MHD_CONNECTION_INFO_CONNECTION_FD);
            pState->mSocket = pInfo != nullptr ? pInfo->connect_fd : -1;
            pState->mWaitingSince = VClock::now();
            if (pState->mSocket >= 0) {
                // Small answers leave at once instead of waiting for the
                // client's acknowledgement of the previous segment.
                const int yes = 1;
                ::setsockopt(pState->mSocket, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
            }
            // Over the limit, or while the server drains: an answer that
            // says so, and the connection's end.
            if (pState->mSocket >= 0 && (self.mDraining || self.mConnections.size() >= kMaxConnections)) {
                const std::string answer =
                    UnavailableAnswer(self.mDraining ? "the server is shutting down"
                                                     : "too many connections (at most " +
                                                           std::to_string(kMaxConnections) + "); try again");
                [[maybe_unused]] const ssize_t sent =
                    ::send(pState->mSocket, answer.data(), answer.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
                ::shutdown(pState->mSocket, SHUT_WR);
                pState->mRefused = true;
                pState->mCut = true;
            }
            self.mConnections.insert(pState);
            *ppSocketContext = pState;
        } else {
            auto* pState = static_cast<VConnection*>(*ppSocketContext);
            self.mConnections.erase(pState);
            delete pState;
            *ppSocketContext = nullptr;
        }
    }

    static VConnection* ConnectionOf(MHD_Connection* pConnection) {
        const MHD_ConnectionInfo* pInfo = MHD_get_connection_info(pConnection, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
        return pInfo != nullptr ? static_cast<VConnection*>(pInfo->socket_context) : nullptr;
    }

    static void OnCompleted(void* pSelf, MHD_Connection* pConnection, void** ppRequest, MHD_RequestTerminationCode) {
        auto& self = *static_cast<VImpl*>(pSelf);
        auto* pRequest = static_cast<VRequest*>(*ppRequest);
        if (pRequest == nullptr) {
            return;
        }
        const bool counted = pRequest->mHeadSeen;
        delete pRequest;
        *ppRequest = nullptr;
        const std::lock_guard<std::mutex> lock(self.mMutex);
        if (VConnection* pState = ConnectionOf(pConnection)) {
            pState->mInRequest = false;
            pState->mAnswering = false;
            pState->mWaitingSince = VClock::now();
        }
        if (counted) {
            --self.mRequestsUnderWay;
        }
        self.mIdle.notify_all();
    }

    // The request line is in: its target as it came, before the library
    // decodes it. Too many parameters are taken out of the target, so that
    // the library keeps none of them and the request is answered 414.
    static void* OnRequestLine(void*, const char* pUri, MHD_Connection*) {
        auto* pRequest = new VRequest;
        pRequest->mRawTarget = pUri != nullptr ? pUri : "";
        const std::size_t question = pRequest->mRawTarget.find('?');
        if (question != std::string::npos) {
            const std::size_t count = 1 + static_cast<std::size_t>(std::count(pRequest->mRawTarget.begin() + question,
                                                                              pRequest->mRawTarget.end(), '&'));
            if (count > kMaxParameters) {
                pRequest->mTooManyParameters = true;
                // The library reads the parameters from the text it handed
                // over, in its own buffer, after this call: they become one.
                char* pText = const_cast<char*>(pUri);
                for (std::size_t at = question; pText[at] != '\0'; ++at) {
                    pText[at] = pText[at] == '&' ? '_' : pText[at];
                }
            }
        }
        return pRequest;
    }

    // Cuts connections whose request head is late. The socket stays open
    // until the library closes it, which it does once it sees the cut; a
    // connection is forgotten under the same lock before its socket closes.
    void Sweep() {
        std::unique_lock<std::mutex> lock(mMutex);
        while (!mStopping) {
            mSweep.wait_for(lock, std::chrono::milliseconds(200));
            const VClock::time_point now = VClock::now();
            for (VConnection* pState : mConnections) {
                if (pState->mAnswering || pState->mSocket < 0 || (pState->mCut && !pState->mRefused)) {
                    continue;
                }
                const auto deadline = pState->mInRequest ? kRequestDeadline : kHeadDeadline;
                if (now - pState->mWaitingSince > deadline) {
                    ::shutdown(pState->mSocket, SHUT_RDWR);
                    pState->mCut = true;
                    pState->mRefused = false;
                }
            }
        }
    }

    static MHD_Result OnRequest(void* pSelf, MHD_Connection* pConnection, const char* pUrl, const char* pMethod,
                                const char* pVersion, const char*, std::size_t* pUploadSize, void** ppRequest) {
        auto& self = *static_cast<VImpl*>(pSelf);
        if (*ppRequest == nullptr) {
            *ppRequest = new VRequest;
        }
        auto* pRequest = static_cast<VRequest*>(*ppRequest);
        if (!pRequest->mHeadSeen) {
            // The head is in.
            bool draining = false;
            {
                const std::lock_guard<std::mutex> lock(self.mMutex);
                VConnection* pState = ConnectionOf(pConnection);
                if (pState != nullptr) {
                    pState->mInRequest = true;
                    if (pState->mRefused) {
                        return MHD_NO;  // answered on arrival
                    }
                }
                // Counted until its completion, for the drain.
                pRequest->mHeadSeen = true;
                ++self.mRequestsUnderWay;
                draining = self.mDraining;
            }
            if (draining) {
                VReply reply = VReply::Error(NHttpStatus::ServiceUnavailable, "the server is shutting down", "");
                reply.mHeaders.emplace_back("Retry-After", "1");
                reply.mClose = true;
                return Queue(pConnection, reply);
            }
            // What the head alone decides is answered before any body is
            // read.
            if (std::optional<VReply> refusal = self.RefuseHead(pConnection, pUrl, pMethod, pVersion, *pRequest)) {
                refusal->mClose = true;
                return Queue(pConnection, *refusal);
            }
            return MHD_YES;
        }
        if (*pUploadSize != 0) {
            pRequest->mBodyBytes += *pUploadSize;
            *pUploadSize = 0;
            return MHD_YES;
        }
        {
            const std::lock_guard<std::mutex> lock(self.mMutex);
            if (VConnection* pState = ConnectionOf(pConnection)) {
                pState->mAnswering = true;
            }
        }
        VReply reply;
        try {
            reply = self.Answer(pConnection, pUrl, pMethod, *pRequest);
        } catch (const std::exception& error) {
            reply = VReply::Error(NHttpStatus::InternalError, error.what(), "");
        }
        return Queue(pConnection, reply);
    }

    static MHD_Result Queue(MHD_Connection* pConnection, const VReply& reply) {
        // The body is handed over without a copy; the response keeps it.
        auto* pHeld = new std::shared_ptr<const std::string>(reply.mpBody);
        MHD_Response* pResponse = MHD_create_response_from_buffer_with_free_callback_cls(
            (*pHeld)->size(), const_cast<char*>((*pHeld)->data()),
            [](void* pBody) { delete static_cast<std::shared_ptr<const std::string>*>(pBody); }, pHeld);
        if (pResponse == nullptr) {
            delete pHeld;
            return MHD_NO;
        }
        for (const auto& [name, value] :
             std::initializer_list<std::pair<const char*, const char*>>{{"X-Content-Type-Options", "nosniff"},
                                                                        {"Cache-Control", "no-store"},
                                                                        {"Referrer-Policy", "no-referrer"},
                                                                        {"X-Frame-Options", "DENY"},
                                                                        {"Content-Security-Policy",
                                                                         "default-src 'self'; img-src 'self' blob:"}}) {
            MHD_add_response_header(pResponse, name, value);
        }
        MHD_add_response_header(pResponse, "Content-Type", reply.mContentType.c_str());
        if (reply.mClose) {
            MHD_add_response_header(pResponse, "Connection", "close");
        }
        for (const auto& [name, value] : reply.mHeaders) {
            MHD_add_response_header(pResponse, name.c_str(), value.c_str());
        }
        const MHD_Result queued = MHD_queue_response(pConnection, static_cast<unsigned int>(reply.mStatus), pResponse);
        MHD_destroy_response(pResponse);
        return queued;
    }

    // The answer the head alone decides on, before any body is read: heads
    // the HTTP standard refuses (conflicting lengths, a length beside a
    // transfer coding, two Host fields or none in HTTP/1.1), an unknown
    // transfer coding, a NUL byte anywhere in the target or a header, too
    // many parameters, a body where none is taken or one too large. A
    // method the path does not take is answered here too, so that no
    // body of it is ever read. None when the request goes on.
    std::optional<VReply> RefuseHead(MHD_Connection* pConnection, const char* pUrl, const char* pMethod,
                                     const char* pVersion, const VRequest& request) {
        struct VFields {
            bool nul = false;
            int hosts = 0;
            std::set<std::string> lengths;
            int lengthFields = 0;
            std::optional<std::string> coding;
            std::optional<std::string> expect;
        } fields;
        MHD_get_connection_values_n(
            pConnection, MHD_HEADER_KIND,
            [](void* pFields, MHD_ValueKind, const char* pKey, std::size_t keySize, const char* pValue,
               std::size_t valueSize) {
                auto& f = *static_cast<VFields*>(pFields);
                const std::string_view key(pKey, keySize);
                const std::string_view value(pValue != nullptr ? pValue : "", pValue != nullptr ? valueSize : 0);
                if (key.find('\0') != std::string_view::npos || value.find('\0') != std::string_view::npos) {
                    f.nul = true;
                }
                const std::string name = Lower(std::string(key));
                if (name == "host") {
                    ++f.hosts;
                } else if (name == "content-length") {
                    ++f.lengthFields;
                    f.lengths.emplace(value);
                } else if (name == "transfer-encoding") {
                    f.coding = f.coding ? *f.coding + ", " + std::string(value) : std::string(value);
                } else if (name == "expect") {
                    f.expect = Lower(std::string(value));
                }
                return MHD_YES;
            },
            &fields);
        const auto bad = [](const std::string& message, const std::string& parameter = "") {
            return VReply::Error(NHttpStatus::BadRequest, message, parameter);
        };
        if (fields.nul) {
            return bad("a header field holds a NUL byte");
        }
        if (request.mRawTarget.find('\0') != std::string::npos || HasEncodedNul(request.mRawTarget)) {
            return bad("the request target holds a NUL byte", "path");
        }
        if (fields.hosts > 1) {
            return bad("the request has more than one Host field", "Host");
        }
        if (fields.hosts == 0 && pVersion != nullptr && std::string_view(pVersion) == MHD_HTTP_VERSION_1_1) {
            return bad("an HTTP/1.1 request needs a Host field", "Host");
        }
        if (fields.lengths.size() > 1) {
            return bad("the request has Content-Length fields that disagree", "Content-Length");
        }
        if (fields.lengthFields > 0 && fields.coding) {
            return bad("the request has both Content-Length and Transfer-Encoding", "Content-Length");
        }
        if (fields.coding && Lower(*fields.coding) != "chunked") {
            return VReply::Error(NHttpStatus::NotImplemented,
                                 "transfer coding '" + *fields.coding + "' is not supported (only chunked is)",
                                 "Transfer-Encoding");
        }
        if (request.mTooManyParameters) {
            return VReply::Error(NHttpStatus::UriTooLong,
                                 "the request target has too many parameters (at most " +
                                     std::to_string(kMaxParameters) + ")",
                                 "");
        }
        std::optional<unsigned long long> length;
        if (!fields.lengths.empty()) {
            const std::string& text = *fields.lengths.begin();
            if (text.empty() || text.size() > 19 ||
                !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
                return bad("the request's Content-Length is not a number", "Content-Length");
            }
            length = std::stoull(text);
        }
        if (fields.expect && *fields.expect != "100-continue") {
            return VReply::Error(NHttpStatus::ExpectationFailed, "expectation '" + *fields.expect + "' is not met",
                                 "Expect");
        }
        if (length && *length > kMaxBody) {
            return VReply::Error(NHttpStatus::PayloadTooLarge,
                                 "the request's body is too large (at most " + std::to_string(kMaxBody / 1024) +
                                     " KiB)",
                                 "");
        }
        const std::string method = pMethod != nullptr ? pMethod : "";
        const bool body = fields.coding.has_value() || (length && *length > 0);
        if (body && (method == "GET" || method == "HEAD")) {
            return bad("a " + method + " request has no body", "");
        }
        if (method != "GET" && method != "HEAD") {
            // No path takes a body: refused as it would be once read.
            return Answer(pConnection, pUrl != nullptr ? pUrl : "", method, request);
        }
        return std::nullopt;
    }

    VReply Answer(MHD_Connection* pConnection, std::string path, const std::string& method, const VRequest& request) {
        // Headers: how many and how large, and the host asked for.
        struct VHead {
            std::size_t count = 0;
            std::size_t bytes = 0;
            std::optional<std::string> host;
        } head;
        MHD_get_connection_values(
            pConnection, MHD_HEADER_KIND,
            [](void* pHead, MHD_ValueKind, const char* pKey, const char* pValue) {
                auto& h = *static_cast<VHead*>(pHead);
                ++h.count;
                h.bytes += std::strlen(pKey) + (pValue != nullptr ? std::strlen(pValue) : 0) + 4;
                if (pValue != nullptr && Lower(pKey) == "host" && !h.host) {
                    h.host = pValue;
                }
                return MHD_YES;
            },
            &head);
        if (head.count > kMaxHeaderCount || head.bytes + path.size() > kMaxHeadBytes) {
            return VReply::Error(NHttpStatus::HeadersTooLarge,
                                 "the request's head is too large (at most " + std::to_string(kMaxHeaderCount) +
                                     " header fields and " + std::to_string(kMaxHeadBytes / 1024) + " KiB)",
                                 "");
        }
        // An absolute-form target names the host itself, which then counts
        // instead of the Host header.
        if (Lower(path.substr(0, 7)) == "http://") {
            const std::size_t slash = path.find('/', 7);
            head.host = path.substr(7, slash == std::string::npos ? std::string::npos : slash - 7);
            path = slash == std::string::npos ? "/" : path.substr(slash);
        }
        if (!HostAllowed(head.host)) {
            return VReply::Error(NHttpStatus::Forbidden,
                                 "requests for host '" + head.host.value_or("") + "' are not answered here", "Host");
        }
        if (request.mBodyBytes > kMaxBody) {
            return VReply::Error(NHttpStatus::PayloadTooLarge, "the request's body is too large", "");
        }

        const bool api = path == "/api/description" || path == "/api/image" || path == "/api/at" ||
                         path == "/api/layout" || mExtraApis.count(path) != 0;
        const std::optional<NPageAssets::VAsset> asset = api ? std::nullopt : NPageAssets::Find(path);
        if (!api && !asset) {
            return VReply::Error(NHttpStatus::NotFound, "no such path '" + path + "'", "path");
        }
        if (method != "GET" && method != "HEAD") {
            VReply reply = VReply::Error(NHttpStatus::MethodNotAllowed,
                                         "method " + method + " is not allowed for '" + path + "'", "method");
            reply.mHeaders.emplace_back("Allow", "GET, HEAD");
            return reply;
        }
        if (asset) {
            VReply reply;
            reply.mContentType = std::string(asset->mContentType);
            reply.mpBody = std::make_shared<const std::string>(asset->mBytes);
            return reply;
        }

        // Names and values whole: a NUL inside one would cut it short.
        struct VParams {
            VQueryParams params;
            bool nul = false;
        } query;
        MHD_get_connection_values_n(
            pConnection, MHD_GET_ARGUMENT_KIND,
            [](void* pQuery, MHD_ValueKind, const char* pKey, std::size_t keySize, const char* pValue,
               std::size_t valueSize) {
                auto& q = *static_cast<VParams*>(pQuery);
                const std::string key(pKey, keySize);
                const std::string value(pValue != nullptr ? pValue : "", pValue != nullptr ? valueSize : 0);
                q.nul = q.nul || key.find('\0') != std::string::npos || value.find('\0') != std::string::npos;
                q.params.emplace(key, value);
                return MHD_YES;
            },
            &query);
        if (query.nul) {
            return VReply::Error(NHttpStatus::BadRequest, "a parameter holds a NUL byte", "");
        }
        const VQueryParams& params = query.params;
        try {
            if (path == "/api/description") {
                return VReply::Json(200, mExplorer.Description(params));
            }
            if (path == "/api/at") {
                return VReply::Json(200, mExplorer.At(params));
            }
            if (path == "/api/layout") {
                return VReply::Json(200, mExplorer.Layout(params));
            }
            if (const auto extra = mExtraApis.find(path); extra != mExtraApis.end()) {
                return VReply::Json(200, extra->second(params));
            }
            const VImageAnswer image = mExplorer.Image(params);
            VReply reply;
            reply.mContentType = image.mContentType;
            reply.mpBody = image.mpBytes;
            reply.mHeaders.emplace_back("X-Lumivar-Configuration", image.mConfiguration);
            if (image.mDownload) {
                reply.mHeaders.emplace_back("Content-Disposition", "attachment; filename=\"" + image.mFileName + "\"");
            }
            return reply;
        } catch (const VRequestError& error) {
            return VReply::Error(error.Status(), error.what(), error.Parameter(), error.Configuration());
        }
    }

    // A page of another site must not reach this server through a name of its
    // own that resolves to the server's address: only requests naming the
    // server's own address or a loopback name (on a loopback address) with
    // its port are answered. A request without a host (HTTP/1.0) names none.
    bool HostAllowed(const std::optional<std::string>& host) const {
        return !host || mAllowedHosts.count(Lower(*host)) != 0;
    }

    VExplorer& mExplorer;
    // Set before the server starts, read only afterwards.
    std::map<std::string, std::function<std::string(const VQueryParams&)>> mExtraApis;
    MHD_Daemon* mpDaemon = nullptr;
    int mListening = -1;
    int mPort = 0;
    bool mLoopback = true;
    std::string mUrlHost;
    std::set<std::string> mAllowedHosts;

    std::mutex mMutex;
    std::set<VConnection*> mConnections;
    int mRequestsUnderWay = 0;
    std::condition_variable mIdle;
    bool mDraining = false;
    bool mStopping = false;
    std::condition_variable mSweep;
    std::thread mSweeper;
};

VServer::VServer(VExplorer& explorer) : mpImpl(std::make_unique<VImpl>(explorer)) {}

void VServer::AddApi(const std::string& path, std::function<std::string(const VQueryParams&)> answer) {
    mpImpl->AddApi(path, std::move(answer));
}

VServer::~VServer() {
    Stop();
}

int VServer::Start(const std::string& address, int port) {
    return mpImpl->Start(address, port);
}

void VServer::Stop() {
    mpImpl->Stop();
}

std::string VServer::Url() const {
    return mpImpl->Url();
}

bool VServer::IsLoopback() const {
    return mpImpl->IsLoopback();
}
