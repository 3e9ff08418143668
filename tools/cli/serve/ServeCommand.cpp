#include "tools/cli/serve/ServeCommand.h"

#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>

#include "tools/cli/common/Document.h"
#include "tools/cli/common/ExitStatus.h"
#include "tools/cli/common/InterpreterSetup.h"
#include "tools/cli/common/LogWatch.h"
#include "tools/cli/common/ProcessTempDir.h"
#include "tools/cli/serve/CommandLog.h"
#include "tools/cli/server/DiffApi.h"
#include "tools/cli/server/Explorer.h"
#include "tools/cli/server/ReviewApi.h"
#include "tools/cli/server/Server.h"
#include "visualizer/CommandText.h"

extern char** environ;

namespace NServeCommand {
namespace {

// SIGINT, SIGTERM and SIGHUP are blocked in every thread while it lives, so
// that the thread that made it takes them with Wait instead of dying
// mid-request.
class VStopSignals {
public:
    VStopSignals() {
        sigemptyset(&mSignals);
        sigaddset(&mSignals, SIGINT);
        sigaddset(&mSignals, SIGTERM);
        sigaddset(&mSignals, SIGHUP);
        pthread_sigmask(SIG_BLOCK, &mSignals, &mPrevious);
    }
    ~VStopSignals() { pthread_sigmask(SIG_SETMASK, &mPrevious, nullptr); }
    VStopSignals(const VStopSignals&) = delete;
    VStopSignals& operator=(const VStopSignals&) = delete;

    // The signal that came.
    int Wait() const { return WaitFor(mSignals); }

    // After the first signal: a second one while the requests under way are
    // answered removes `images` and ends the process at once, with 128 plus
    // the signal's number. Everything it needs is copied, since the process
    // may end while the thread that waits still waits.
    void EndAtASecondSignal(const std::filesystem::path& images) const {
        std::thread([signals = mSignals, images] {
            const int signal = WaitFor(signals);
            std::error_code ignored;
            std::filesystem::remove_all(images, ignored);
            std::_Exit(128 + signal);
        }).detach();
    }

private:
    static int WaitFor(const sigset_t& signals) {
        int signal = 0;
        while (sigwait(&signals, &signal) != 0) {
        }
        return signal;
    }

    sigset_t mSignals{};
    sigset_t mPrevious{};
};

// Starts the desktop's browser on `url` without waiting for it.
void OpenInBrowser(const std::string& url, std::ostream& err) {
    std::string program = "xdg-open";
    std::string argument = url;
    char* argv[] = {program.data(), argument.data(), nullptr};
    pid_t pid = 0;
    const int error = ::posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ);
    if (error != 0) {
        err << "lumivar: cannot start xdg-open: " << std::strerror(error) << std::endl;
        return;
    }
    std::thread([pid] {
        int status = 0;
        ::waitpid(pid, &status, 0);
    }).detach();
}

}  // namespace

int Run(const VServeOptions& options, std::ostream& out, std::ostream& err) {
    // Before the signal mask, which threads started later inherit: nothing
    // else runs yet.
    const VProcessTempDir temp;
    const VStopSignals signals;
    NInterpreterSetup::SetCommandTimeLimit(options.mTimeoutSeconds);
    std::vector<std::string> warnings;
    std::unique_ptr<Kelmar::VEcuDoc> pDoc = NDocument::Load(options.mFile, options.mLimits, err, &warnings);
    if (!temp.IsMade()) {
        err << "lumivar: cannot make a directory in the temporary directory\n";
        return NExitStatus::NoImage;
    }
    if (!NCommandText::FitsBetweenQuotes(std::string_view(temp.Path().string()))) {
        err << "lumivar: the temporary directory's name cannot be passed to the layout tool\n";
        return NExitStatus::NoImage;
    }
    VRenderSettings settings;
    settings.mLayoutTool = options.mLayoutTool;
    settings.mFont = options.mFont;
    settings.mDpi = options.mDpi;
    settings.mImageDir = temp.Path();
    settings.mFailureCount = NLogWatch::ErrorCount;
    // The earlier version is compared once, before anything draws the
    // served one.
    std::unique_ptr<VDiffApi> pDiff;
    if (!options.mCompare.empty()) {
        std::unique_ptr<Kelmar::VEcuDoc> pOld = NDocument::Load(options.mCompare, options.mLimits, err);
        pDiff = std::make_unique<VDiffApi>(std::move(pOld), *pDoc, options.mCompare, options.mFile);
    }
    // The review answers read a copy of their own, with its source locations.
    Kelmar::VLoadOptions withSources;
    withSources.sourceLocations = true;
    std::ostringstream ignored;  // the loader's warnings are on standard error once already
    const VReviewApi review(NDocument::Load(options.mFile, options.mLimits, ignored, nullptr, withSources),
                            options.mFile);
    VExplorer explorer(std::move(pDoc), settings, std::move(warnings));
    VServer server(explorer);
    // The page asks whether there is an earlier version to compare with.
    server.AddApi("/api/diff", [&pDiff](const VQueryParams& params) {
        return pDiff != nullptr ? pDiff->Answer(params) : std::string(R"({"comparing":false})");
    });
    server.AddApi("/api/check", [&review](const VQueryParams& params) { return review.Check(params); });
    server.AddApi("/api/matrix", [&review](const VQueryParams& params) { return review.Matrix(params); });
    server.AddApi("/api/path", [&review](const VQueryParams& params) { return review.Path(params); });
    try {
        server.Start(options.mBind, options.mPort);
    } catch (const std::runtime_error& error) {
        err << "lumivar: " << error.what() << std::endl;
        return NExitStatus::NoImage;
    }
    if (!server.IsLoopback()) {
        err << "lumivar: warning: " << options.mBind
            << " is not a loopback address: the page and its API are reachable from the network" << std::endl;
    }
    out << server.Url() << std::endl;
    if (options.mOpen) {
        OpenInBrowser(server.Url(), err);
    }
    // Nothing but the URL line needs a reader of standard output.
    std::optional<VCommandLog> commandLog;
    NLogWatch::ShowSourcePositions(options.mVerbose);
    try {
        commandLog.emplace(options.mVerbose);
    } catch (const std::system_error& error) {
        err << "lumivar: " << error.what() << std::endl;
        return NExitStatus::NoImage;
    }
    signals.Wait();
    signals.EndAtASecondSignal(temp.Path());
    server.Stop();
    return NExitStatus::Success;
}

}  // namespace NServeCommand
