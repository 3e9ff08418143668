// lumivar serve's hit tests over HTTP: /api/at on a rendered configuration
// on one kept-alive connection, on eight at once, and while another
// configuration renders with a slow layout tool. Each reports the median and
// the 99th percentile of the answers' latencies.
#include <benchmark/benchmark.h>

#include <httplib.h>

#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench/QuietOutput.h"
#include "model/EcuDocLoader.h"
#include "tools/cli/common/ProcessTempDir.h"
#include "tools/cli/server/Explorer.h"
#include "tools/cli/server/Server.h"

namespace {

namespace fs = std::filesystem;
using VClock = std::chrono::steady_clock;

const std::string kAt = "/api/at?variant=BodyCtrl&group=Session&x=120&y=30";

// A server over the body controller whose layout tool takes `slowSeconds`
// longer for the SecurityAccess group (its DOT text names "Locked"), with
// the Session group rendered.
class VBenchServer {
public:
    explicit VBenchServer(const std::string& slowSeconds) {
        // The interpreter that runs the component's command lines, beside
        // this program.
        const fs::path interpreter = fs::read_symlink("/proc/self/exe").parent_path() / "lumivar-cmd";
        ::setenv("ComSpec", interpreter.c_str(), 1);
        const fs::path tool = mTemp.Path() / "tool.sh";
        std::ofstream(tool) << "#!/bin/sh\nfor last in \"$@\"; do :; done\n"
                            << "if grep -q Locked \"$last\"; then sleep " << slowSeconds << "; fi\n"
                            << "exec dot \"$@\"\n";
        fs::permissions(tool, fs::perms::owner_all);
        Kelmar::VLoadResult loaded =
            Kelmar::LoadEcuDocFile(fs::path(LUMIVAR_SOURCE_DIR) / "examples" / "body-controller.json");
        if (loaded.doc == nullptr) {
            throw std::runtime_error(loaded.error);
        }
        VRenderSettings settings;
        settings.mLayoutTool = tool.string();
        settings.mImageDir = mTemp.Path();
        mpExplorer = std::make_unique<VExplorer>(std::move(loaded.doc), settings);
        mpServer = std::make_unique<VServer>(*mpExplorer);
        mPort = mpServer->Start("127.0.0.1", 0);
        const VQuietOutput quiet;
        httplib::Client client("127.0.0.1", mPort);
        client.set_read_timeout(60);
        const httplib::Result image = client.Get("/api/image?variant=BodyCtrl&group=Session");
        if (!image || image->status != 200) {
            throw std::runtime_error("the Session group could not be rendered");
        }
    }
    int Port() const { return mPort; }
    VExplorer& Explorer() { return *mpExplorer; }

private:
    VProcessTempDir mTemp;
    std::unique_ptr<VExplorer> mpExplorer;
    std::unique_ptr<VServer> mpServer;
    int mPort = 0;
};

VBenchServer& Server() {
    static VBenchServer server("1");
    return server;
}

double Percentile(std::vector<double> values, double fraction) {
    if (values.empty()) {
        return 0.0;
    }
    std::sort(values.begin(), values.end());
    return values[static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1))];
}

// Hits on one kept-alive connection per benchmark thread.
void Hits(benchmark::State& state) {
    httplib::Client client("127.0.0.1", Server().Port());
    client.set_keep_alive(true);
    std::vector<double> latencies;
    for (auto _ : state) {
        const VClock::time_point start = VClock::now();
        const httplib::Result answer = client.Get(kAt);
        latencies.push_back(std::chrono::duration<double, std::milli>(VClock::now() - start).count());
        if (!answer || answer->status != 200) {
            state.SkipWithError("a hit was not answered");
            break;
        }
    }
    state.counters["p50_ms"] = benchmark::Counter(Percentile(latencies, 0.5), benchmark::Counter::kAvgThreads);
    state.counters["p99_ms"] = benchmark::Counter(Percentile(latencies, 0.99), benchmark::Counter::kAvgThreads);
}

void BM_AtOnOneConnection(benchmark::State& state) {
    Hits(state);
}
BENCHMARK(BM_AtOnOneConnection)->UseRealTime();

void BM_AtOnEightConnections(benchmark::State& state) {
    Hits(state);
}
BENCHMARK(BM_AtOnEightConnections)->Threads(8)->UseRealTime();

// Hits while configurations of the SecurityAccess group render one after
// the other, each a second slower than the layout tool alone.
void BM_AtDuringAnotherRendering(benchmark::State& state) {
    std::atomic<bool> done{false};
    std::atomic<int> rendered{0};
    std::thread renderings([&] {
        const VQuietOutput quiet;
        httplib::Client client("127.0.0.1", Server().Port());
        client.set_read_timeout(120);
        for (int dpi = 0; !done; ++dpi) {
            // Each asks for a configuration not drawn before.
            const std::string target = "/api/image?variant=BodyCtrl&group=SecurityAccess&language=" +
                                       std::string(dpi % 2 == 0 ? "1033" : "1031") +
                                       "&qualified=" + std::to_string((dpi / 2) % 2) +
                                       "&colors=" + std::to_string((dpi / 4) % 2) + "&highlight=" +
                                       std::string(dpi / 8 % 2 == 0 ? "SecurityAccess.Level1Seed.Request"
                                                                    : "SecurityAccess.Level3Seed.Request");
            client.Get(target);
            ++rendered;
        }
    });
    // Once the first slow rendering is under way.
    const int before = Server().Explorer().RenderCount();
    while (Server().Explorer().RenderCount() == before) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    Hits(state);
    done = true;
    renderings.join();
    state.counters["renderings"] = rendered.load();
}
BENCHMARK(BM_AtDuringAnotherRendering)->UseRealTime()->MinTime(3.0);

}  // namespace
