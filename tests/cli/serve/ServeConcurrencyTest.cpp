// The server while a rendering is slow or hangs: hit tests of drawn
// configurations are answered meanwhile, renderings still take turns.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <future>

#include "tests/cli/serve/ServeFixture.h"
#include "tests/support/Files.h"
#include "tests/support/ScratchDir.h"

namespace {

using VClock = std::chrono::steady_clock;
using VJson = nlohmann::json;

// Kept apart from the path, so that a test can ask /api/image and /api/at for the same
// configuration.
const std::string kSession = "variant=BodyCtrl&group=Session";
const std::string kSecurity = "variant=BodyCtrl&group=SecurityAccess";
const std::string kSecurityGerman = "variant=BodyCtrl&group=SecurityAccess&language=1031";

// A layout tool that holds every run for the SecurityAccess group (its DOT
// text names "Locked" or "Gesperrt") until the gate file exists, and logs
// when each run starts and ends.
class VGatedTool {
public:
    // The empty loop leaves the last argument, the DOT file, in $last. "start" is logged before
    // the gate, so a held run shows up as begun. The status of dot is kept and returned, because
    // the echo after it would otherwise hide a failure from the server.
    VGatedTool() {
        NTestEnvironment::WriteFile(Tool(),
                                    "#!/bin/sh\n"
                                    "for last in \"$@\"; do :; done\n"
                                    "echo start >> '" +
                                        Log().string() +
                                        "'\n"
                                        "if grep -q -e Locked -e Gesperrt \"$last\"; then\n"
                                        "  while [ ! -e '" +
                                        Gate().string() +
                                        "' ]; do sleep 0.02; done\n"
                                        "fi\n"
                                        "dot \"$@\"; status=$?\n"
                                        "echo end >> '" +
                                        Log().string() +
                                        "'\n"
                                        "exit $status\n");
        ::chmod(Tool().c_str(), 0700);
    }
    std::filesystem::path Tool() const { return mDir.Path() / "tool.sh"; }
    std::filesystem::path Log() const { return mDir.Path() / "runs.log"; }
    std::filesystem::path Gate() const { return mDir.Path() / "open"; }
    // May be called again when the gate is open: a test opens it midway, and its guard does so
    // once more at the end.
    void Open() const {
        if (!std::filesystem::exists(Gate())) {
            NTestEnvironment::WriteFile(Gate(), "");
        }
    }

private:
    NTestEnvironment::VScratchDir mDir{"gated-tool-"};
};

// A request on a connection of its own, answered later.
std::future<httplib::Result> Later(int port, const std::string& target) {
    // std::launch::async starts the request at once. The default policy may put it off until
    // get(), and then nothing would be under way while the test looks on.
    return std::async(std::launch::async, [port, target] {
        httplib::Client client("127.0.0.1", port);
        client.set_read_timeout(120);
        return client.Get(target);
    });
}

// True if there is still no answer after `time`; with 0 ms it only asks for the present state.
bool Waiting(std::future<httplib::Result>& pending, std::chrono::milliseconds time) {
    return pending.wait_for(time) == std::future_status::timeout;
}

}  // namespace

TEST(ServeConcurrency, AHitOnADrawnConfigurationIsAnsweredWhileAnotherOneHangs) {
    // Declared before the server, so the script and its directory are still there while the server
    // is destroyed.
    const VGatedTool tool;
    VServeFixture server("body-controller.json", 96, tool.Tool().string());
    // Opened before the server stops, however the test ends.
    const std::unique_ptr<const VGatedTool, void (*)(const VGatedTool*)> openAtTheEnd(&tool,
                                                                                      [](const VGatedTool* pTool) {
                                                                                          // The deleter opens the gate and deletes nothing,
                                                                                          // since `tool` lives on the stack. As the pointer is
                                                                                          // declared after `server`, it is destroyed before
                                                                                          // it.
                                                                                          pTool->Open();
                                                                                      });
    // Draws Session while nothing holds the tool. The hits below refer to this configuration.
    const httplib::Result session = server.Client().Get("/api/image?" + kSession);
    ASSERT_TRUE(session);
    ASSERT_EQ(session->status, 200);

    std::future<httplib::Result> security = Later(server.Port(), "/api/image?" + kSecurity);
    // The hung rendering has begun.
    const VClock::time_point deadline = VClock::now() + std::chrono::seconds(30);
    // The Session image was the first rendering, so a count of 2 means that the one for
    // SecurityAccess is under way.
    while (server.Explorer().RenderCount() < 2 && VClock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(server.Explorer().RenderCount(), 2);
    httplib::Client client("127.0.0.1", server.Port());
    // A hit that had to queue behind the hung rendering fails after 5 s instead of holding up the
    // test.
    client.set_read_timeout(5);
    for (int i = 0; i < 20; ++i) {
        const VClock::time_point start = VClock::now();
        const VJson answer = JsonBody(client.Get("/api/at?" + kSession + "&x=1&y=1"));
        ASSERT_LT(VClock::now() - start, std::chrono::seconds(1));
        // The hit must name the very configuration that the image's header gave.
        EXPECT_EQ(answer["configuration"], session->get_header_value("X-Lumivar-Configuration"));
    }
    // Without this check the quick answers would prove nothing, as the rendering might have ended
    // in the meantime.
    EXPECT_TRUE(Waiting(security, std::chrono::milliseconds(0)));

    // A second configuration to draw waits for its turn.
    std::future<httplib::Result> german = Later(server.Port(), "/api/at?" + kSecurityGerman + "&x=1&y=1");
    EXPECT_TRUE(Waiting(german, std::chrono::milliseconds(500)));
    // The gate file stays, so it releases the held run and lets the German one pass as well.
    tool.Open();
    const httplib::Result securityImage = security.get();
    const httplib::Result germanHit = german.get();
    ASSERT_TRUE(securityImage && germanHit);
    EXPECT_EQ(securityImage->status, 200);
    EXPECT_EQ(germanHit->status, 200);
    // The German hit must not have been answered from the English drawing.
    EXPECT_NE(securityImage->get_header_value("X-Lumivar-Configuration"),
              JsonBody(germanHit)["configuration"].get<std::string>());
}

TEST(ServeConcurrency, RenderingsOfDifferentConfigurationsTakeTurns) {
    const VGatedTool tool;
    // Opened beforehand: no run is held here, and only the log of the script matters.
    tool.Open();
    VServeFixture server("body-controller.json", 96, tool.Tool().string());
    std::vector<std::future<httplib::Result>> pending;
    // Six configurations, each asked for its image and its layout, put twelve requests on their
    // way together.
    for (const std::string& target : {kSession, kSecurity, kSecurityGerman, kSession + "&colors=1",
                                      kSecurity + "&qualified=1", kSession + "&language=1031"}) {
        pending.push_back(Later(server.Port(), "/api/image?" + target));
        pending.push_back(Later(server.Port(), "/api/layout?" + target));
    }
    for (std::future<httplib::Result>& result : pending) {
        const httplib::Result answer = result.get();
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, 200) << answer->body;
    }
    // Every run of the tool ended before the next began.
    const std::string log = NTestEnvironment::ReadFile(tool.Log());
    std::string expected;
    // Each rendering is expected to run the tool twice, so six renderings would give twelve pairs.
    // Two runs that overlap would log "start" twice in a row and break the pattern.
    for (int run = 0; run < server.Explorer().RenderCount() * 2; ++run) {
        expected += "start\nend\n";
    }
    EXPECT_EQ(log, expected);
}
