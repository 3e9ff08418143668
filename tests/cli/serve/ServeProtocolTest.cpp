// The server on the wire: clients that send slowly or too much, pipelined
// requests, other methods and request targets in absolute form.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/cli/serve/ServeFixture.h"
#include "tests/support/Files.h"
#include "tests/support/ProcessRunner.h"
#include "tests/support/ScratchDir.h"

namespace {

using VClock = std::chrono::steady_clock;
using VJson = nlohmann::json;

// A plain TCP connection to the server, closed at the end.
class VRawConnection {
public:
    explicit VRawConnection(int port) : mSocket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // False when there was no socket or the connection was refused, so a test can also check
        // that nobody listens any more.
        mConnected = mSocket >= 0 && ::connect(mSocket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        // Limits each single read to 20 s, so a server that neither answers nor closes makes a
        // test fail instead of hanging it.
        const timeval wait{20, 0};
        ::setsockopt(mSocket, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    }
    ~VRawConnection() {
        if (mSocket >= 0) {
            ::close(mSocket);
        }
    }
    // Two copies would close the same descriptor twice.
    VRawConnection(const VRawConnection&) = delete;
    VRawConnection& operator=(const VRawConnection&) = delete;

    bool Connected() const { return mConnected; }
    // True when the whole text was taken. MSG_NOSIGNAL makes sending on a connection the server
    // has closed return false; otherwise SIGPIPE would end the test program.
    bool Send(const std::string& bytes) const {
        return ::send(mSocket, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
    }
    // Everything until the server closes the connection (or 20 s pass).
    std::string ReadToEnd() const {
        std::string all;
        char buffer[65536];
        for (;;) {
            const ssize_t got = ::recv(mSocket, buffer, sizeof buffer, 0);
            if (got < 0 && errno == EINTR) {
                continue;  // a child of a rendering ended
            }
            // 0 is the regular end; a negative value is the time limit or a reset. In each case
            // the bytes that came before are returned.
            if (got <= 0) {
                return all;
            }
            all.append(buffer, static_cast<std::size_t>(got));
        }
    }
    // Whether the server has closed the connection: a read gives its end.
    bool ClosedByServer() const {
        // Does not wait: on an open connection with nothing to read recv gives -1, and the answer
        // is false. A byte that is waiting is taken from the stream and gives false as well.
        char c = 0;
        return ::recv(mSocket, &c, 1, MSG_DONTWAIT) == 0;
    }

private:
    // Negative when the socket could not be made; the destructor then closes nothing.
    int mSocket;
    bool mConnected = false;
};

// One response of a stream of them.
struct VResponse {
    int mStatus = 0;
    // Status line and header fields, without the blank line that ends them.
    std::string mHead;
    std::string mBody;
};

// The responses in `stream`, in order; bodies by Content-Length.
std::vector<VResponse> Responses(const std::string& stream) {
    std::vector<VResponse> responses;
    std::size_t at = 0;
    while (at < stream.size()) {
        const std::size_t end = stream.find("\r\n\r\n", at);
        // A head without its blank line is not counted, so a stream cut short gives fewer
        // responses.
        if (end == std::string::npos) {
            break;
        }
        VResponse response;
        response.mHead = stream.substr(at, end - at);
        // In "HTTP/1.1 200 OK" the version takes positions 0 to 7 and a space position 8, so the
        // three digits begin at 9.
        response.mStatus = std::stoi(response.mHead.substr(9, 3));
        std::size_t length = 0;
        // Names of header fields may come in upper or lower case. Only a copy is lowered; mHead
        // keeps the text as sent.
        const std::string lowered = [&] {
            std::string text = response.mHead;
            for (char& c : text) {
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            }
            return text;
        }();
        // The line break in the search text makes sure that the name begins a line and is not the
        // tail of a longer one. The searched text is 18 characters long, so the number starts 18
        // further on. Without the field the body counts as empty.
        if (const std::size_t field = lowered.find("\r\ncontent-length: "); field != std::string::npos) {
            length = std::stoul(lowered.substr(field + 18));
        }
        response.mBody = stream.substr(end + 4, length);
        // The next response starts after the 4 characters of the blank line and the body. If the
        // body was cut short, this lies beyond the end of the stream and the loop stops.
        at = end + 4 + length;
        responses.push_back(response);
    }
    return responses;
}

// `more` holds complete header lines, each with its own "\r\n"; the last "\r\n" here is the blank
// line that ends the head. Without "Connection: close" in it the server may keep the connection
// open.
std::string Get(const std::string& target, int port, const std::string& more = "") {
    return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n" + more + "\r\n";
}

}  // namespace

TEST(ServeProtocol, PipelinedRequestsAreAnsweredInOrder) {
    VServeFixture server("body-controller.json");
    const int port = server.Port();
    VRawConnection connection(port);
    ASSERT_TRUE(connection.Connected());
    const std::string at = "/api/at?variant=BodyCtrl&group=Session&x=1&y=1";
    // The four requests go out in one piece before any answer is read. The last asks for the
    // connection to be closed, so ReadToEnd() returns at once after the fourth answer and not
    // after its 20 s.
    ASSERT_TRUE(connection.Send(Get("/api/description", port) + Get(at, port) + Get("/api/nothing", port) +
                                Get("/", port, "Connection: close\r\n")));
    const std::vector<VResponse> responses = Responses(connection.ReadToEnd());
    ASSERT_EQ(responses.size(), 4u);
    EXPECT_EQ(responses[0].mStatus, 200);
    EXPECT_EQ(VJson::parse(responses[0].mBody)["stateGroups"].size(), 2u);
    EXPECT_EQ(responses[1].mStatus, 200);
    // The point (1, 1) lies in no state, which is an answer with null and not an error.
    EXPECT_TRUE(VJson::parse(responses[1].mBody)["state"].is_null());
    // The unknown path in the middle does not end the connection: the request behind it is still
    // answered.
    EXPECT_EQ(responses[2].mStatus, 404);
    EXPECT_EQ(VJson::parse(responses[2].mBody)["parameter"], "path");
    EXPECT_EQ(responses[3].mStatus, 200);
    EXPECT_NE(responses[3].mBody.find("<html"), std::string::npos);
}

TEST(ServeProtocol, OtherMethodsOnKnownPathsAreNotAllowed) {
    VServeFixture server("body-controller.json");
    const int port = server.Port();
    for (const std::string method : {"POST", "PUT", "DELETE", "OPTIONS", "PATCH"}) {
        for (const std::string path : {"/api/at", "/api/image", "/", "/page.js"}) {
            SCOPED_TRACE(method + " " + path);
            VRawConnection connection(port);
            // The two bytes of "{}" match the Content-Length. A connection of its own for each
            // pair keeps one refusal from influencing the next.
            ASSERT_TRUE(connection.Send(method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                                        "\r\nContent-Length: 2\r\nConnection: close\r\n\r\n{}"));
            const std::vector<VResponse> responses = Responses(connection.ReadToEnd());
            ASSERT_EQ(responses.size(), 1u);
            EXPECT_EQ(responses[0].mStatus, 405);
            // The line break before the name shows that Allow is a header field of its own; it
            // tells the client which methods the path takes.
            EXPECT_NE(responses[0].mHead.find("\r\nAllow: GET, HEAD"), std::string::npos) << responses[0].mHead;
            EXPECT_EQ(VJson::parse(responses[0].mBody)["parameter"], "method");
        }
    }
    VRawConnection unknown(port);
    ASSERT_TRUE(unknown.Send("POST /api/render HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                             "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"));
    const std::vector<VResponse> responses = Responses(unknown.ReadToEnd());
    ASSERT_EQ(responses.size(), 1u);
    // On an unknown path the path is the error, whatever the method: 404 and not 405.
    EXPECT_EQ(responses[0].mStatus, 404);
    // HEAD gives the head of GET's answer.
    const httplib::Result head = server.Client().Head("/api/description");
    ASSERT_TRUE(head);
    EXPECT_EQ(head->status, 200);
    EXPECT_TRUE(head->body.empty());
}

TEST(ServeProtocol, AnAbsoluteFormTargetNamingTheServerIsServed) {
    VServeFixture server("body-controller.json");
    const int port = server.Port();
    struct VCase {
        std::string mTarget;
        int mStatus;
    };
    // Get() sends a correct Host field with each of them, so the target alone decides. Scheme and
    // host may be in capitals, and a target without a path means the page. Another host, or the
    // right one with port 1, gives 403 in spite of the correct Host field.
    for (const VCase& c :
         {VCase{"http://127.0.0.1:" + std::to_string(port) + "/api/description", 200},
          VCase{"HTTP://LOCALHOST:" + std::to_string(port) + "/api/at?variant=BodyCtrl&group=Session&x=1&y=1", 200},
          VCase{"http://127.0.0.1:" + std::to_string(port), 200},
          VCase{"http://attacker.example:" + std::to_string(port) + "/api/description", 403},
          VCase{"http://127.0.0.1:1/api/description", 403}}) {
        SCOPED_TRACE(c.mTarget);
        VRawConnection connection(port);
        ASSERT_TRUE(connection.Send(Get(c.mTarget, port, "Connection: close\r\n")));
        const std::vector<VResponse> responses = Responses(connection.ReadToEnd());
        ASSERT_EQ(responses.size(), 1u);
        EXPECT_EQ(responses[0].mStatus, c.mStatus) << responses[0].mBody;
    }
}

TEST(ServeProtocol, HeadsWithTooManyOrTooLargeFieldsGet431) {
    VServeFixture server("body-controller.json");
    const int port = server.Port();
    std::string many;
    // Many tiny fields go against the limit on their number; the one field of 20000 characters
    // below goes against the limit on size.
    for (int i = 0; i < 200; ++i) {
        many += "X-Field-" + std::to_string(i) + ": x\r\n";
    }
    for (const std::string& fields : {many, "X-Large: " + std::string(20000, 'x') + "\r\n"}) {
        VRawConnection connection(port);
        ASSERT_TRUE(connection.Send(Get("/api/description", port, fields + "Connection: close\r\n")));
        const std::vector<VResponse> responses = Responses(connection.ReadToEnd());
        ASSERT_EQ(responses.size(), 1u);
        EXPECT_EQ(responses[0].mStatus, 431);
        EXPECT_TRUE(VJson::parse(responses[0].mBody)["error"].is_string());
    }
    // Beyond a connection's memory the library refuses the head itself and
    // closes the connection; the header lines are never all kept.
    VRawConnection flood(port);
    // The blank line is never sent, so the server cannot find the end of this head.
    std::string head = "GET /api/description HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n";
    bool sending = flood.Send(head);
    const std::string line = "X-Flood: " + std::string(8000, 'y') + "\r\n";
    // Each line has about 8 KB, so 1000 of them make the 8 MB of the message. The loop ends early
    // when a send fails, because the server has closed the connection.
    for (int i = 0; sending && i < 1000; ++i) {
        sending = flood.Send(line);
    }
    const std::vector<VResponse> responses = Responses(flood.ReadToEnd());
    // Either sign of a refusal is enough. When the server closes while lines are still coming in,
    // the reset may destroy an answer already sent, so a 431 is checked below only if it arrived.
    EXPECT_FALSE(sending && responses.empty()) << "8 MB of header lines were taken";
    if (!responses.empty()) {
        EXPECT_EQ(responses[0].mStatus, 431);
    }
    // The flood has not harmed the server for others.
    EXPECT_EQ(JsonBody(server.Client().Get("/api/description"))["stateGroups"].size(), 2u);
}

// Clients that send a request's head a byte at a time hold only their own
// connection, and only until the head's deadline; others are answered
// meanwhile.
TEST(ServeProtocol, SlowClientsAreCutAtTheHeadsDeadlineAndHoldUpNobody) {
    VServeFixture server("body-controller.json");
    const int port = server.Port();
    std::vector<std::unique_ptr<VRawConnection>> slow;
    for (int i = 0; i < 32; ++i) {
        slow.push_back(std::make_unique<VRawConnection>(port));
        ASSERT_TRUE(slow.back()->Connected());
    }
    const std::string head = Get("/api/description", port);
    const VClock::time_point start = VClock::now();
    bool allCut = false;
    // The last byte is held back, so the request never becomes complete and only the deadline can
    // end the connection. With a five-digit port the head has 56 bytes; 55 rounds of at least 500
    // ms take more than 27 s, so a deadline that works is seen long before.
    for (std::size_t sent = 0; sent < head.size() - 1 && !allCut; ++sent) {
        for (const auto& pConnection : slow) {
            // The result is ignored: sending fails on connections that have been cut already.
            pConnection->Send(head.substr(sent, 1));
        }
        // Another client meanwhile.
        httplib::Client other("127.0.0.1", port);
        // Short on purpose: if the slow clients occupied the server, this request would run out of
        // time.
        other.set_read_timeout(2);
        const httplib::Result answer = other.Get("/api/description");
        ASSERT_TRUE(answer) << "after " << sent << " bytes";
        EXPECT_EQ(answer->status, 200);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        // Asked again in each round, as the connections need not be closed in the same moment.
        allCut = std::all_of(slow.begin(), slow.end(), [](const auto& p) { return p->ClosedByServer(); });
    }
    EXPECT_TRUE(allCut) << "still open after the whole head but one byte";
    EXPECT_LT(VClock::now() - start, std::chrono::seconds(15));
}

// On every spelling of a loopback address only requests naming a loopback
// name with the server's port are answered.
TEST(ServeProtocol, EveryLoopbackSpellingKeepsOtherHostNamesOut) {
    for (const std::string bind :
         {"127.0.0.1", "127.0.0.2", "localhost", "::1", "0:0:0:0:0:0:0:1", "::ffff:127.0.0.1"}) {
        SCOPED_TRACE(bind);
        VServeFixture server("body-controller.json", 96, "", bind);
        EXPECT_TRUE(server.Server().IsLoopback());
        const std::string port = ":" + std::to_string(server.Port());
        const std::string urlHost = server.Server().Url().substr(7, server.Server().Url().rfind(':') - 7);
        struct VCase {
            std::string mHost;
            int mStatus;
        };
        // The port belongs to the check: a right name with port 1 is refused like a foreign name.
        // Capitals make no difference.
        for (const VCase& c :
             {VCase{"evil.example" + port, 403}, VCase{"evil.example", 403}, VCase{"localhost:1", 403},
              VCase{"localhost" + port, 200}, VCase{"LOCALHOST" + port, 200}, VCase{urlHost + port, 200}}) {
            // The Host field is given by hand; the connection itself still goes to the server's
            // address.
            const httplib::Result result = server.Client().Get("/api/description", {{"Host", c.mHost}});
            ASSERT_TRUE(result) << c.mHost;
            EXPECT_EQ(result->status, c.mStatus) << c.mHost;
        }
    }
}

namespace {

// Set for the second run of this program, to tell it that it is already inside the namespace.
constexpr const char* kInNamespace = "LUMIVAR_TEST_IN_NETWORK_NAMESPACE";
constexpr const char* kOtherAddress = "10.1.2.3";
constexpr const char* kHostName = "box-under-test";

// Inside a network namespace of its own: loopback up, with a second address
// that is not a loopback one, and a host name of its own.
bool SetUpTheNamespace(std::string& why) {
    // Nothing is sent through this socket; the ioctl calls need some descriptor to reach the
    // network settings.
    const int probe = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ifreq request{};
    // The struct starts as zeros and at most IFNAMSIZ - 1 characters are copied, so the name keeps
    // its terminating zero.
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    request.ifr_flags = IFF_UP | IFF_LOOPBACK | IFF_RUNNING;
    bool ok = probe >= 0 && ::ioctl(probe, SIOCSIFFLAGS, &request) == 0;
    ifreq alias{};
    // The label "lo:1" adds a second address; under the plain name "lo" the call would replace
    // 127.0.0.1.
    std::strncpy(alias.ifr_name, "lo:1", IFNAMSIZ - 1);
    auto* pAddress = reinterpret_cast<sockaddr_in*>(&alias.ifr_addr);
    pAddress->sin_family = AF_INET;
    ::inet_pton(AF_INET, kOtherAddress, &pAddress->sin_addr);
    // After a step that failed, `ok` is false and the later calls are skipped, so errno still
    // belongs to that step. It is read before close(), which could change it.
    ok = ok && ::ioctl(probe, SIOCSIFADDR, &alias) == 0;
    ok = ok && ::sethostname(kHostName, std::strlen(kHostName)) == 0;
    why = ok ? "" : std::strerror(errno);
    if (probe >= 0) {
        ::close(probe);
    }
    return ok;
}

}  // namespace

// A server on an address other than loopback, in a network namespace the
// test makes for itself (it runs itself again through unshare): it answers
// requests naming the machine's addresses and names, no others.
TEST(ServeNetwork, OffLoopbackOnlyTheMachinesAddressesAndNamesAreAnswered) {
    if (std::getenv(kInNamespace) == nullptr) {
        // Tries with the harmless command "true" whether unshare may make the namespaces. Many
        // containers and systems forbid it, and then the test is skipped, not failed.
        const NTestEnvironment::VRunResult probe = NTestEnvironment::TryRun({"unshare", "-rn", "--uts", "true"});
        if (!probe.mStarted || probe.mStatus != 0) {
            GTEST_SKIP() << "no network namespace of the test's own can be made here (unshare -rn --uts: "
                         << (probe.mStarted ? probe.mErr : "not found") << ")";
        }
        NTestEnvironment::VRunOptions options;
        options.mEnvironment[kInNamespace] = "1";
        // The link is resolved here, in the test program. Passed on as "/proc/self/exe" it would
        // name unshare once that had started.
        const NTestEnvironment::VRunResult inside =
            NTestEnvironment::Run({"unshare", "-rn", "--uts", std::filesystem::read_symlink("/proc/self/exe").string(),
                                   "--gtest_filter=ServeNetwork.*"},
                                  options);
        EXPECT_EQ(inside.mStatus, 0) << inside.mOut << inside.mErr;
        // Status 0 alone is not enough: a filter that matches no test also ends with 0, and so
        // does a skipped test.
        EXPECT_NE(inside.mOut.find("[  PASSED  ] 1 test"), std::string::npos) << inside.mOut;
        return;
    }
    std::string why;
    ASSERT_TRUE(SetUpTheNamespace(why)) << why;
    struct VCase {
        std::string mBind;
        std::string mUrlHost;
        std::vector<std::string> mAnswered;
        std::vector<std::string> mRefused;
    };
    for (const VCase& c :
         {VCase{"0.0.0.0", kOtherAddress, {kOtherAddress, kHostName, "127.0.0.1", "localhost"}, {"evil.example"}},
          VCase{
              kOtherAddress, kOtherAddress, {kOtherAddress, kHostName}, {"evil.example", "127.0.0.1", "localhost"}}}) {
        SCOPED_TRACE(c.mBind);
        VServeFixture server("body-controller.json", 96, "", c.mBind);
        EXPECT_FALSE(server.Server().IsLoopback());
        const std::string port = ":" + std::to_string(server.Port());
        EXPECT_EQ(server.Server().Url(), "http://" + c.mUrlHost + port + "/");
        for (const std::string& host : c.mAnswered) {
            const httplib::Result result = server.Client().Get("/api/description", {{"Host", host + port}});
            ASSERT_TRUE(result) << host;
            EXPECT_EQ(result->status, 200) << host;
        }
        for (const std::string& host : c.mRefused) {
            const httplib::Result result = server.Client().Get("/api/description", {{"Host", host + port}});
            ASSERT_TRUE(result) << host;
            EXPECT_EQ(result->status, 403) << host;
        }
        // The right host with a wrong port is refused off loopback as well.
        const httplib::Result otherPort = server.Client().Get("/api/description", {{"Host", c.mUrlHost + ":1"}});
        ASSERT_TRUE(otherPort);
        EXPECT_EQ(otherPort->status, 403);
    }
    // The command says so and prints a URL that reaches the page; ended by
    // SIGTERM once the URL is out.
    const NTestEnvironment::VScratchDir scratch("serve-ns-");
    const std::string out = (scratch.Path() / "out").string();
    // The shell gets the program as $0, the description as $1 and the output file as $2. It starts
    // the server in the background and waits until the file has content, at most 1200 * 0.05 s =
    // 60 s. Then it sends SIGTERM; "wait" passes on the server's own exit status.
    const NTestEnvironment::VRunResult serve = NTestEnvironment::Run(
        {"sh", "-c",
         "\"$0\" serve \"$1\" --bind 0.0.0.0 --port 0 > \"$2\" & p=$!; i=0; "
         "while [ ! -s \"$2\" ] && [ $i -lt 1200 ]; do sleep 0.05; i=$((i+1)); done; kill -TERM $p; wait $p",
         LUMIVAR_CLI, VServeFixture::ExamplePath("body-controller.json").string(), out});
    EXPECT_EQ(serve.mStatus, 0) << serve.mErr;
    // rfind with position 0 matches at the start of the text only, so the warning has to come
    // before anything else on standard error.
    EXPECT_EQ(serve.mErr.rfind("lumivar: warning: 0.0.0.0 is not a loopback address: the page and its API are "
                               "reachable from the network\n",
                               0),
              0u)
        << serve.mErr;
    const std::string url = NTestEnvironment::ReadFile(out);
    EXPECT_EQ(url.rfind("http://" + std::string(kOtherAddress) + ":", 0), 0u) << url;
}

namespace {

struct VHeadCase {
    const char* mTitle;
    // The request; PORT stands for the server's port.
    std::string mRequest;
    int mStatus;
};

// Shows the title instead of the struct's bytes when GoogleTest prints the parameter.
void PrintTo(const VHeadCase& c, std::ostream* pOut) {
    *pOut << c.mTitle;
}

std::string WithPort(std::string text, int port) {
    for (std::size_t at = text.find("PORT"); at != std::string::npos; at = text.find("PORT", at)) {
        text.replace(at, 4, std::to_string(port));
    }
    return text;
}

// The cases are written down before a server exists, so the port stays a placeholder until
// WithPort().
const std::string kHost = "Host: 127.0.0.1:PORT\r\n";

// A count of 2 gives "/api/description?language=1033&a0=1&a1=1", so there is one parameter more
// than `count`. The names differ, so none is a repetition.
std::string ManyParameters(int count) {
    std::string target = "/api/description?language=1033";
    for (int i = 0; i < count; ++i) {
        target += "&a" + std::to_string(i) + "=1";
    }
    return target;
}

class ServeHeads : public ::testing::TestWithParam<VHeadCase> {};

}  // namespace

// Heads the server refuses are answered at once, before any body is read,
// with a JSON error, and end their connection: what follows them (a body, a
// request pipelined behind) is never taken as a request. Nothing of them
// reaches the layout tool.
TEST_P(ServeHeads, AreAnsweredWithAnErrorAndTheConnectionEnds) {
    const VHeadCase& c = GetParam();
    VServeFixture server("body-controller.json");
    const int port = server.Port();
    VRawConnection connection(port);
    ASSERT_TRUE(connection.Connected());
    const VClock::time_point start = VClock::now();
    // A valid request follows in the same send. If the server kept the connection, or read the
    // refused body wrongly, it would be answered as a second response.
    ASSERT_TRUE(connection.Send(WithPort(c.mRequest, port) + Get("/api/description", port)));
    const std::vector<VResponse> responses = Responses(connection.ReadToEnd());
    // ReadToEnd() returns when the connection closes, so the time covers both the answer and the
    // close.
    EXPECT_LT(VClock::now() - start, std::chrono::seconds(3)) << "not answered at once";
    ASSERT_EQ(responses.size(), 1u) << "the request behind was served, or none was answered";
    EXPECT_EQ(responses[0].mStatus, c.mStatus) << responses[0].mHead << "\n" << responses[0].mBody;
    // With false as its last argument parse() does not throw on bad JSON; it gives a value that is
    // no object, and the check below fails with the body shown.
    const VJson body = VJson::parse(responses[0].mBody, nullptr, false);
    EXPECT_TRUE(body.is_object() && body["error"].is_string()) << responses[0].mBody;
    // The server belongs to this test alone, so the count starts at 0, also for the cases that
    // name /api/image.
    EXPECT_EQ(server.Explorer().RenderCount(), 0);
    // The server goes on.
    EXPECT_EQ(JsonBody(server.Client().Get("/api/description"))["stateGroups"].size(), 2u);
}

// The two 413 cases announce a huge body and send none of it, so an answer proves that the server
// did not wait. "chunked, identity" is refused because chunked is not the last coding. The %00
// cases put a zero byte in a value, a number, a name, a format and a path; text cut at that byte
// could pass for a valid request.
INSTANTIATE_TEST_SUITE_P(
    Cases, ServeHeads,
    ::testing::Values(
        VHeadCase{"GetWithABody", "GET /api/description HTTP/1.1\r\n" + kHost + "Content-Length: 5\r\n\r\nhello", 400},
        VHeadCase{"GetWithAChunkedBody",
                  "GET /api/description HTTP/1.1\r\n" + kHost + "Transfer-Encoding: chunked\r\n\r\n0\r\n\r\n", 400},
        VHeadCase{"BodyTooLarge", "POST /api/description HTTP/1.1\r\n" + kHost + "Content-Length: 99999999\r\n\r\n",
                  413},
        VHeadCase{"ExpectWithATooLargeBody",
                  "POST /api/description HTTP/1.1\r\n" + kHost +
                      "Expect: 100-continue\r\nContent-Length: 99999999999\r\n\r\n",
                  413},
        VHeadCase{"AnotherExpectation",
                  "POST /api/description HTTP/1.1\r\n" + kHost + "Expect: 200-ok\r\nContent-Length: 2\r\n\r\n{}", 417},
        VHeadCase{"UnknownTransferCoding",
                  "POST /api/description HTTP/1.1\r\n" + kHost + "Transfer-Encoding: xchunked\r\n\r\n", 501},
        VHeadCase{"ChunkedThenIdentity",
                  "POST /api/description HTTP/1.1\r\n" + kHost + "Transfer-Encoding: chunked, identity\r\n\r\n", 501},
        VHeadCase{"TwoContentLengths",
                  "POST /api/description HTTP/1.1\r\n" + kHost + "Content-Length: 1\r\nContent-Length: 2\r\n\r\nab",
                  400},
        VHeadCase{"ContentLengthWithTransferEncoding",
                  "POST /api/description HTTP/1.1\r\n" + kHost +
                      "Content-Length: 5\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n",
                  400},
        VHeadCase{"TwoHosts", "GET /api/description HTTP/1.1\r\n" + kHost + kHost + "\r\n", 400},
        VHeadCase{"Http11WithoutHost", "GET /api/description HTTP/1.1\r\n\r\n", 400},
        VHeadCase{"NulInAValue", "GET /api/image?variant=BodyCtrl%00evil&group=Session HTTP/1.1\r\n" + kHost + "\r\n",
                  400},
        VHeadCase{"NulInANumber",
                  "GET /api/at?variant=BodyCtrl&group=Session&x=261%00junk&y=1 HTTP/1.1\r\n" + kHost + "\r\n", 400},
        VHeadCase{"NulInAName",
                  "GET /api/image?variant=BodyCtrl&group=Session&colors%00evil=1 HTTP/1.1\r\n" + kHost + "\r\n", 400},
        VHeadCase{"NulInAFormat",
                  "GET /api/image?variant=BodyCtrl&group=Session&format=svg%00.exe HTTP/1.1\r\n" + kHost + "\r\n", 400},
        VHeadCase{"NulInAPath", "GET /index.html%00.js HTTP/1.1\r\n" + kHost + "\r\n", 400},
        VHeadCase{"NulAlone", "GET /%00 HTTP/1.1\r\n" + kHost + "\r\n", 400},
        VHeadCase{"TooManyParameters", "GET " + ManyParameters(1000) + " HTTP/1.1\r\n" + kHost + "\r\n", 414}),
    [](const auto& info) { return std::string(info.param.mTitle); });

// A body is never waited for: clients that send a head announcing one and
// then its bytes slowly (by length or in chunks) are answered at once and
// cut, and hold up nobody meanwhile.
TEST(ServeProtocol, SlowBodiesAreAnsweredAtTheirHeadAndHoldUpNobody) {
    VServeFixture server("body-controller.json");
    const int port = server.Port();
    for (const std::string& framing :
         {std::string("Content-Length: 60000\r\n"), std::string("Transfer-Encoding: chunked\r\n")}) {
        SCOPED_TRACE(framing);
        std::vector<std::unique_ptr<VRawConnection>> slow;
        // More than the 256 connections that fill the server in the test of the limit below. That
        // all 300 still get 405 and none 503 means that refused ones are let go while others come
        // in.
        for (int i = 0; i < 300; ++i) {
            slow.push_back(std::make_unique<VRawConnection>(port));
            ASSERT_TRUE(slow.back()->Connected());
            // The body is begun but not finished: one of 60000 bytes, or with chunked framing the
            // start of a chunk of size 1 without its end. 'T' is the first letter of
            // Transfer-Encoding.
            ASSERT_TRUE(slow.back()->Send("POST /api/image HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                                          "\r\n" + framing + "\r\n" + (framing[0] == 'T' ? "1\r\nx" : "x")));
        }
        // Taken after the 300 heads are out, so the time is that of the other client's request
        // alone.
        const VClock::time_point asked = VClock::now();
        httplib::Client other("127.0.0.1", port);
        const httplib::Result answer = other.Get("/api/description");
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, 200);
        // Well below the 5 s head deadline, so a request held up until the slow
        // ones are cut fails; beside the 300 refusals, with the sanitizers and a
        // loaded machine, the answer has taken just over a second.
        EXPECT_LT(VClock::now() - asked, std::chrono::seconds(3));
        for (const auto& pConnection : slow) {
            // Returns when the server closes; nothing more is sent, so a server waiting for the
            // rest of the body would show up here.
            const std::vector<VResponse> responses = Responses(pConnection->ReadToEnd());
            ASSERT_EQ(responses.size(), 1u);
            EXPECT_EQ(responses[0].mStatus, 405);
        }
    }
}

// Connections beyond the limit are accepted, answered 503 with a time to
// come back, and closed; the ones within it are served.
TEST(ServeProtocol, ConnectionsOverTheLimitAreAnswered503) {
    VServeFixture server("body-controller.json");
    const int port = server.Port();
    std::vector<std::unique_ptr<VRawConnection>> open;
    // Idle connections that send nothing; they fill the limit exactly.
    for (int i = 0; i < 256; ++i) {
        open.push_back(std::make_unique<VRawConnection>(port));
        ASSERT_TRUE(open.back()->Connected());
    }
    // Each is the library's once it has accepted it.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    VRawConnection over(port);
    ASSERT_TRUE(over.Connected());
    // The result is not checked, since the server may refuse and close before it has read the
    // request.
    over.Send(Get("/api/description", port));
    // The request does not ask for a close, so it is the server that ends the connection after its
    // 503.
    const std::vector<VResponse> responses = Responses(over.ReadToEnd());
    ASSERT_EQ(responses.size(), 1u);
    EXPECT_EQ(responses[0].mStatus, 503);
    EXPECT_NE(responses[0].mHead.find("\r\nRetry-After: "), std::string::npos) << responses[0].mHead;
    EXPECT_TRUE(VJson::parse(responses[0].mBody)["error"].is_string());
    // One within the limit again is served.
    open.pop_back();
    // Gives the server time to notice the closed connection and free its place.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    VRawConnection within(port);
    ASSERT_TRUE(within.Send(Get("/api/description", port, "Connection: close\r\n")));
    const std::vector<VResponse> served = Responses(within.ReadToEnd());
    ASSERT_EQ(served.size(), 1u);
    EXPECT_EQ(served[0].mStatus, 200);
}

// While the server drains (a rendering under way when it is told to stop), a
// new connection is answered 503 instead of waiting unanswered; once the
// rendering is answered the server listens no more.
TEST(ServeProtocol, ARequestDuringTheShutdownIsAnswered503) {
    const NTestEnvironment::VScratchDir scratch("serve-drain-");
    const std::filesystem::path tool = scratch.Path() / "slow-dot";
    // Two seconds leave room for the two waits below: at about 0.8 s, when the late client
    // connects, the rendering is still under way.
    NTestEnvironment::WriteFile(tool, "#!/bin/sh\nsleep 2\nexec dot \"$@\"\n");
    std::filesystem::permissions(tool, std::filesystem::perms::owner_all);
    VServeFixture server("body-controller.json", 96, tool.string());
    const int port = server.Port();
    VRawConnection rendering(port);
    ASSERT_TRUE(rendering.Send(Get("/api/image?variant=BodyCtrl&group=Session", port, "Connection: close\r\n")));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    // Stop() runs on its own thread because the test has to go on while the server waits for the
    // rendering.
    std::thread stopping([&server] { server.Server().Stop(); });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    VRawConnection late(port);
    ASSERT_TRUE(late.Connected());
    late.Send(Get("/api/description", port));
    const std::vector<VResponse> refused = Responses(late.ReadToEnd());
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused[0].mStatus, 503);
    EXPECT_NE(refused[0].mHead.find("\r\nRetry-After: "), std::string::npos);
    // The request accepted before Stop() still gets its image, although a later one has been
    // refused meanwhile.
    const std::vector<VResponse> drawn = Responses(rendering.ReadToEnd());
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0].mStatus, 200);
    stopping.join();
    // Checked after join(), when Stop() has returned; before that the port may still accept
    // connections in order to answer 503.
    EXPECT_FALSE(VRawConnection(port).Connected()) << "still listening";
}
