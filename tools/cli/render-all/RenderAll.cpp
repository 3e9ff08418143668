/*
 * Draws a chart for each chosen variant and state group it sees, then writes a service matrix per
 * variant and an index page around them. Run settles the file names first and hands the charts to
 * VRunner, whose threads each start this same program as `lumivar render` while the calling thread
 * reports progress. The threads share their state under one mutex, and a signal ends the children
 * through Stop. The matrices and the index follow when the threads have been joined; a chart that
 * failed is marked in the index and does not end the run.
 */
#include "tools/cli/render-all/RenderAll.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/Console.h"
#include "platform/ProcessDirs.h"
#include "platform/ProgramRun.h"
#include "platform/Unicode.h"
#include "platform/WidePath.h"
#include "tools/cli/common/Document.h"
#include "tools/cli/common/ExitStatus.h"
#include "tools/cli/common/PrintableText.h"
#include "tools/cli/common/ProcessTempDir.h"
#include "tools/cli/common/ProgramMain.h"
#include "tools/cli/common/SignalWatch.h"
#include "tools/cli/common/UsageError.h"
#include "tools/cli/common/WebText.h"
#include "tools/cli/review/CheckOutput.h"
#include "tools/cli/review/CheckRules.h"
#include "tools/cli/review/Matrix.h"

namespace NRenderAll {
namespace {

using NWebText::Html;
using NWebText::UrlPath;

namespace fs = std::filesystem;
using VClock = std::chrono::steady_clock;

// A failed chart's message shows this many of its last lines.
constexpr std::size_t kErrorLines = 5;

// One image to draw. Run fills the ids, names and file before any thread starts; the worker that
// draws the chart sets the result fields under the runner's mutex. The two pointers lead into the
// loaded document, which has to outlive the list.
struct VChart {
    const Kelmar::VVariant* pVariant = nullptr;
    const Kelmar::VStateGroup* pGroup = nullptr;
    std::string mVariant;  // ids and names, printable UTF-8
    std::string mGroup;
    std::string mVariantName;
    std::string mGroupName;
    std::string mFile;  // the image's name in the directory
    // Set by the job that drew it.
    bool mDone = false;
    bool mFailed = false;
    std::string mError;
    double mSeconds = 0;
};

// The way through wide text matters on Windows, where a path made from a plain string is read in
// the system's code page instead of UTF-8.
fs::path PathOf(const std::string& utf8) {
    return NPlatform::PathFromWide(NPlatform::WideFromUtf8(utf8));
}

// u8string gives char8_t text in C++20, which does not convert to std::string, so the units are
// copied.
std::string Utf8Of(const fs::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// The extension of the image files: the format up to its first ":"
// ("png:cairo" draws a PNG).
std::string Extension(const std::string& format) {
    std::string extension = format.substr(0, format.find(':'));
    for (char& c : extension) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return extension;
}

std::string Lower(std::string text) {
    for (char& c : text) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

// The last lines of a job's error output, on one line.
std::string ErrorTail(const fs::path& file) {
    // A file that cannot be opened yields no lines and so an empty tail, which Draw leaves out of
    // its message.
    std::ifstream in(file, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        // The binary stream keeps the '\r' of a Windows line end, which would send the terminal's
        // cursor back to the start of the line.
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (!line.empty()) {
            lines.push_back(line);
        }
    }
    std::string tail;
    // With 8 lines the loop starts at index 3. The comparison comes before the subtraction because
    // 2 - 5 would wrap to a huge unsigned number.
    for (std::size_t i = lines.size() > kErrorLines ? lines.size() - kErrorLines : 0; i < lines.size(); ++i) {
        tail += (tail.empty() ? "" : " | ") + lines[i];
    }
    return tail;
}

// The options of the lumivar render that draws one chart into `output`.
std::vector<std::string> ChildArguments(const VRenderOptions& options, const VChart& chart, const fs::path& output) {
    // The ids tie the child to exactly one chart. `output` ends in ".partial", so the format is
    // named outright and does not depend on the file's extension.
    std::vector<std::string> args{"render",
                                  options.mFile,
                                  "--variant",
                                  chart.mVariant,
                                  "--state-group",
                                  chart.mGroup,
                                  "-o",
                                  Utf8Of(output),
                                  "--format",
                                  options.mFormat,
                                  "--dpi",
                                  std::to_string(options.mDpi),
                                  "--language",
                                  std::to_string(options.mLanguage),
                                  "--layout-tool",
                                  options.mLayoutTool,
                                  "--timeout",
                                  std::to_string(options.mTimeoutSeconds)};
    if (!options.mFont.empty()) {
        args.insert(args.end(), {"--font", options.mFont});
    }
    if (options.mQualifiedLabels) {
        args.emplace_back("--qualified-labels");
    }
    if (options.mColors) {
        args.emplace_back("--colors");
    }
    if (options.mVerbose) {
        args.emplace_back("--verbose");
    }
    args.insert(args.end(), {"--style", std::string(NOptionValues::StyleName(options.mStyle))});
    return args;
}

// Draws the charts on several threads and reports from the thread that calls Run. mMutex guards
// the lists, mWorking, mStopping and the result fields of the charts, and mChanged wakes the
// reporting thread when a chart or a worker ends or a stop comes. mNext is atomic and needs no
// lock. An object serves a single Run, since mNext and mFinished are not reset.
class VRunner {
public:
    // The jobs' temporary directories are made in `jobsDir`.
    VRunner(const VRenderOptions& options, std::vector<VChart>& charts, const fs::path& dir, const fs::path& jobsDir,
            std::ostream& err)
        : mOptions(options),
          mCharts(charts),
          mDir(dir),
          mJobs(jobsDir),
          mErr(err),
          mTerminal(NPlatform::IsTerminal(NPlatform::VStandardStream::Error)) {}

    void Run(unsigned int jobs) {
        const fs::path program = NProgramMain::ThisProgram();
        mStart = VClock::now();
        std::vector<std::thread> workers;
        // No more threads than charts: 8 jobs for 3 charts start 3 workers. Without charts none
        // start, and the loop below is passed over.
        const std::size_t count = std::min<std::size_t>(jobs, mCharts.size());
        // Set before the first worker starts, as each one subtracts itself when it ends.
        mWorking = count;
        for (std::size_t i = 0; i < count; ++i) {
            // `program` may be captured by reference because this function joins the workers
            // before it returns.
            workers.emplace_back([this, &program] { Work(program); });
        }
        std::unique_lock<std::mutex> lock(mMutex);
        std::size_t reported = 0;
        // Both halves are needed: a worker can add its last chart and end between two looks, and
        // that chart still has to be reported.
        while (mWorking > 0 || reported < mFinished.size()) {
            // The wait gives up the mutex so that workers can go on. Its time limit keeps the
            // bar's clock moving while no chart ends, and a wake-up sent before the wait began
            // costs 200 ms at most.
            mChanged.wait_for(lock, std::chrono::milliseconds(200));
            for (; reported < mFinished.size(); ++reported) {
                // Charts ended by the stop are not failures to report.
                if (!mStopping) {
                    Report(mCharts[mFinished[reported]], reported + 1);
                }
            }
            if (mTerminal && !mStopping && reported < mCharts.size()) {
                DrawBar(reported);
            }
        }
        lock.unlock();
        for (std::thread& worker : workers) {
            worker.join();
        }
        if (mTerminal) {
            // "\r" goes to the start of the line and "\x1b[K" erases the rest, which removes the
            // bar.
            mErr << "\r\x1b[K" << std::flush;
        }
    }

    // Ends the renderings that run and starts no more; Run then returns once
    // their files are removed. Any thread.
    void Stop() {
        const std::lock_guard<std::mutex> lock(mMutex);
        mStopping = true;
        // The pointers are good while the lock is held, because WaitTracked removes each one under
        // the same mutex before its run is destroyed.
        for (NPlatform::VProgramRun* pRun : mRuns) {
            pRun->Stop();
        }
        mChanged.notify_all();
    }

private:
    void Work(const fs::path& program) {
        // The atomic increment gives each index to one worker. An index past the end means that no
        // chart is left, and the worker ends.
        for (std::size_t index = mNext++; index < mCharts.size(); index = mNext++) {
            {
                // This lock has a block of its own: Draw lasts as long as a rendering and takes
                // the mutex itself, so holding it across the call would deadlock.
                const std::lock_guard<std::mutex> lock(mMutex);
                if (mStopping) {
                    // The index already taken is dropped, and its chart stays undrawn.
                    break;
                }
                mDrawing.push_back(index);
            }
            Draw(program, index);
            // The index enters mFinished after Draw has stored the results, so the reporting
            // thread finds them complete.
            const std::lock_guard<std::mutex> lock(mMutex);
            mDrawing.erase(std::find(mDrawing.begin(), mDrawing.end(), index));
            mFinished.push_back(index);
            mChanged.notify_all();
        }
        // Reached with no lock held, whether the charts ran out or the stop broke the loop.
        const std::lock_guard<std::mutex> lock(mMutex);
        --mWorking;
        mChanged.notify_all();
    }

    // Waits for a started `run`, which Stop reaches until it has ended (one
    // started after Stop is stopped at once).
    int WaitTracked(NPlatform::VProgramRun& run) {
        {
            // Adding the run and looking at mStopping happen under one lock. So either Stop finds
            // the run in mRuns, or the flag is already set here and the run is stopped at once;
            // none slips through between the two.
            const std::lock_guard<std::mutex> lock(mMutex);
            mRuns.push_back(&run);
            if (mStopping) {
                run.Stop();
            }
        }
        // Waits without the lock, which Stop needs to reach this run and the other workers need to
        // go on.
        const int status = run.Wait();
        const std::lock_guard<std::mutex> lock(mMutex);
        // Taken out before Draw's `run` goes out of scope, so Stop is left with no pointer to a
        // destroyed object.
        mRuns.erase(std::find(mRuns.begin(), mRuns.end(), &run));
        return status;
    }

    // One chart in a process of its own, into a new file that replaces the
    // image only when the rendering succeeded.
    void Draw(const fs::path& program, std::size_t index) {
        VChart& chart = mCharts[index];
        const VClock::time_point start = VClock::now();
        // The index keeps the jobs apart: chart 3 runs in "job-3" and its error output goes to
        // "job-3.err" beside that directory.
        const fs::path jobDir = mJobs / ("job-" + std::to_string(index));
        // The unfinished image lies in the target directory, not in the temporary one, so that the
        // rename stays within one file system.
        const fs::path partial = mDir / ("." + chart.mFile + ".partial");
        const fs::path errors = mJobs / ("job-" + std::to_string(index) + ".err");
        std::error_code error;
        std::string failure;
        NPlatform::VProgramRun run;
        unsigned long startError = 0;
        // Each branch is reached only when the steps before it succeeded, so `failure` holds the
        // message of the first one that went wrong. An empty `failure` at the end means that the
        // image is in place.
        if (!NPlatform::MakePrivateDirectory(jobDir)) {
            failure = "cannot make the temporary directory " + Utf8Of(jobDir);
        } else if ((startError = run.Start(program, ChildArguments(mOptions, chart, partial), jobDir, errors)) != 0) {
            failure = "cannot start " + Utf8Of(program) + " (system error " + std::to_string(startError) + ")";
        } else if (const int status = WaitTracked(run); status != 0) {
            const std::string tail = ErrorTail(errors);
            // With the error lines "a" and "b" and status 2 this reads "lumivar render exited with
            // status 2: a | b".
            failure = "lumivar render exited with status " + std::to_string(status) + (tail.empty() ? "" : ": " + tail);
        } else {
            fs::rename(partial, mDir / PathOf(chart.mFile), error);
            if (error) {
                failure = "cannot move the image into place: " + error.message();
            }
        }
        // Runs after success and failure alike. After a successful rename nothing is left under
        // this name; after a failure the half-written file goes and an older image stays. The
        // error code keeps the calls from throwing, since an exception that leaves a thread ends
        // the program.
        fs::remove(partial, error);
        fs::remove_all(jobDir, error);
        // The results are stored together under the mutex. The time covers starting the process
        // and cleaning up as well as drawing.
        const std::lock_guard<std::mutex> lock(mMutex);
        chart.mDone = true;
        chart.mFailed = !failure.empty();
        chart.mError = failure;
        chart.mSeconds = std::chrono::duration<double>(VClock::now() - start).count();
    }

    // `count` is the chart's place in the order of finishing, not its index in the list. The line
    // is composed in a stream of its own, so the number format does not stick to mErr.
    void Report(const VChart& chart, std::size_t count) {
        std::ostringstream line;
        line.precision(1);
        line << std::fixed;
        if (chart.mFailed) {
            line << "lumivar: " << chart.mVariant << " / " << chart.mGroup << " failed: " << chart.mError;
        } else {
            line << "rendered " << count << " of " << mCharts.size() << ": " << chart.mVariant << " / " << chart.mGroup
                 << " -> " << chart.mFile << " (" << chart.mSeconds << " s)";
        }
        if (mTerminal) {
            // Finished charts are kept above the bar only when they failed.
            if (chart.mFailed) {
                mErr << "\r\x1b[K" << line.str() << '\n';
            }
        } else {
            mErr << line.str() << '\n';
        }
        mErr.flush();
    }

    // Called with mMutex held, because it reads mDrawing. Run calls it only while charts are left
    // to report, so the list is not empty and the division is defined.
    void DrawBar(std::size_t done) {
        constexpr std::size_t kWidth = 24;
        // For 3 of 8 charts this is 24 * 3 / 8 = 9 marks and 15 blanks. Multiplying first matters,
        // as 3 / 8 alone would be 0.
        const std::size_t filled = kWidth * done / mCharts.size();
        std::ostringstream line;
        line.precision(1);
        line << std::fixed << "\r\x1b[K[" << std::string(filled, '#') << std::string(kWidth - filled, ' ') << "] "
             << done << " of " << mCharts.size() << ", "
             << std::chrono::duration<double>(VClock::now() - mStart).count() << " s";
        if (!mDrawing.empty()) {
            // Indexes are appended as they are taken, so the front one has been in work longest.
            const VChart& chart = mCharts[mDrawing.front()];
            line << ", drawing " << chart.mVariant << " / " << chart.mGroup;
        }
        mErr << line.str() << std::flush;
    }

    const VRenderOptions& mOptions;
    // The caller's own list: Draw writes the results into it, and Run reads them there for the
    // index and the exit status. It must not grow or shrink while the workers run, as they hold
    // references into it.
    std::vector<VChart>& mCharts;
    fs::path mDir;
    fs::path mJobs;
    std::ostream& mErr;
    const bool mTerminal;
    VClock::time_point mStart;
    std::atomic<std::size_t> mNext{0};
    std::mutex mMutex;
    std::condition_variable mChanged;
    std::vector<std::size_t> mDrawing;
    std::vector<std::size_t> mFinished;  // in the order they finished
    std::size_t mWorking = 0;            // workers that have not ended
    bool mStopping = false;
    std::vector<NPlatform::VProgramRun*> mRuns;  // those started and not yet ended
};

// An empty list is stated on the page, so that a chart without findings can be told from one that
// was not checked. WriteWarnings writes nothing in that case.
void WriteFindings(const std::vector<const VFinding*>& findings, std::ostream& out) {
    if (findings.empty()) {
        out << "<p class=\"clean\">No findings.</p>\n";
        return;
    }
    out << "<ul class=\"findings\">\n";
    for (const VFinding* pFinding : findings) {
        out << "<li class=\"" << NCheckOutput::SeverityName(pFinding->mSeverity) << "\"><b>"
            << NCheckOutput::SeverityName(pFinding->mSeverity) << "</b> " << Html(NCheckRules::FullMessage(*pFinding))
            << " <code>" << Html(pFinding->mRule) << "</code></li>\n";
    }
    out << "</ul>\n";
}

// A variant's service matrix, written beside the charts.
struct VMatrixPage {
    std::string mVariant;  // id, printable UTF-8
    std::string mFile;
};

// The loader's warnings: those about one chart's group go beside the charts
// they concern, the others stand for the whole file.
struct VLoadWarnings {
    std::vector<std::string> mGeneral;
    std::vector<Kelmar::VSourceMap::VGroupWarning> mOfGroups;
};

// The general warnings are what remains after taking away those of the groups, compared by their
// text. Without a source map there are no group warnings, and all of them count as general.
VLoadWarnings SortWarnings(const std::vector<std::string>& warnings, const Kelmar::VSourceMap* pSources) {
    VLoadWarnings sorted;
    std::set<std::string> ofGroups;
    if (pSources != nullptr) {
        sorted.mOfGroups = pSources->GroupWarnings();
        for (const auto& warning : sorted.mOfGroups) {
            ofGroups.insert(warning.mWarning);
        }
    }
    for (const std::string& warning : warnings) {
        if (ofGroups.count(warning) == 0) {
            sorted.mGeneral.push_back(warning);
        }
    }
    return sorted;
}

void WriteWarnings(const std::vector<const std::string*>& warnings, std::ostream& out) {
    if (warnings.empty()) {
        return;
    }
    out << "<ul class=\"load-warnings\">\n";
    for (const std::string* pWarning : warnings) {
        out << "<li class=\"warning\"><b>warning</b> " << Html(*pWarning) << "</li>\n";
    }
    out << "</ul>\n";
}

// Writes the page from top to bottom: totals, matrix links, navigation, what concerns the whole
// file, then a section per chart. A section's id is its image's file name, which is unique in the
// directory and so serves as the target of the navigation links.
void WriteIndex(const fs::path& file, const std::string& description, const std::vector<VChart>& charts,
                const std::vector<VFinding>& findings, const VLoadWarnings& warnings, const std::string& extension,
                const std::vector<VMatrixPage>& matrices) {
    std::ofstream out(file, std::ios::binary);
    // Formats shown inside the page; others, such as pdf, get a plain link. Extension has already
    // made the text lower case, so "PNG" matches too.
    const bool image = extension == "png" || extension == "svg" || extension == "gif" || extension == "jpg" ||
                       extension == "jpeg" || extension == "bmp" || extension == "webp";
    out << "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>State charts of "
        << Html(description)
        << "</title>\n<style>\n"
           "body { font-family: sans-serif; margin: 1.5em; color: #222; }\n"
           "nav a { margin-right: 1em; }\n"
           "section { border-top: 1px solid #ccc; margin-top: 1.5em; }\n"
           "img { max-width: 100%; border: 1px solid #ddd; }\n"
           "li.error b { color: #a11; } li.warning b { color: #a60; } li.note b { color: #246; }\n"
           "p.failed { color: #a11; font-weight: bold; } p.clean { color: #176b1f; }\n"
           "</style>\n</head>\n<body>\n<h1>State charts of "
        << Html(description)
        << "</h1>\n<p class=\"totals\">Findings of lumivar check: " << Html(NCheckOutput::Summary(findings))
        << "</p>\n";
    if (!matrices.empty()) {
        out << "<p class=\"matrices\">Service matrices:";
        for (const VMatrixPage& matrix : matrices) {
            out << " <a href=\"" << UrlPath(matrix.mFile) << "\">" << Html(matrix.mVariant) << "</a>";
        }
        out << "</p>\n";
    }
    out << "<nav>\n";
    for (const VChart& chart : charts) {
        out << "<a href=\"#" << Html(chart.mFile) << "\">" << Html(chart.mVariant) << " / " << Html(chart.mGroup)
            << "</a>\n";
    }
    out << "</nav>\n";
    std::vector<const VFinding*> general;
    for (const VFinding& finding : findings) {
        // Only a finding that names neither a variant nor a state group counts as one about the
        // file.
        if (finding.mVariants.empty() && finding.mStateGroup.empty()) {
            general.push_back(&finding);
        }
    }
    if (!general.empty()) {
        out << "<h2>Findings about the file</h2>\n";
        WriteFindings(general, out);
    }
    if (!warnings.mGeneral.empty()) {
        // What the loader passed over or changed, as render and list print it.
        out << "<h2>Warnings of the loader</h2>\n";
        std::vector<const std::string*> general;
        for (const std::string& warning : warnings.mGeneral) {
            general.push_back(&warning);
        }
        WriteWarnings(general, out);
    }
    for (const VChart& chart : charts) {
        out << "<section id=\"" << Html(chart.mFile) << "\">\n<h2>" << Html(chart.mVariantName) << " ("
            << Html(chart.mVariant) << "): " << Html(chart.mGroupName) << " (" << Html(chart.mGroup) << ")</h2>\n";
        if (chart.mFailed) {
            out << "<p class=\"failed\">Not drawn: " << Html(chart.mError) << "</p>\n";
        } else if (image) {
            // The name is escaped by its place: UrlPath for the address in a link, Html for text
            // and other attributes.
            out << "<p><a href=\"" << UrlPath(chart.mFile) << "\"><img src=\"" << UrlPath(chart.mFile) << "\" alt=\""
                << Html(chart.mVariant + " / " + chart.mGroup) << "\"></a></p>\n";
        } else {
            out << "<p><a href=\"" << UrlPath(chart.mFile) << "\">" << Html(chart.mFile) << "</a></p>\n";
        }
        std::vector<const VFinding*> own;
        for (const VFinding& finding : findings) {
            // The group must match by id, while Concerns decides about the variant, so one finding
            // can appear under several charts.
            if (finding.mStateGroup == chart.mGroup && (NCheckRules::Concerns(finding, chart.mVariant))) {
                own.push_back(&finding);
            }
        }
        WriteFindings(own, out);
        std::vector<const std::string*> ownWarnings;
        for (const auto& warning : warnings.mOfGroups) {
            // Addresses can be compared because Run takes the charts and the source map from the
            // same document. A warning without a variant appears under each chart of its group.
            if (warning.pStateGroup == chart.pGroup &&
                (warning.pVariant == nullptr || warning.pVariant == chart.pVariant)) {
                ownWarnings.push_back(&warning.mWarning);
            }
        }
        WriteWarnings(ownWarnings, out);
        out << "</section>\n";
    }
    out << "</body>\n</html>\n";
    // A stream that failed stays failed, so this one test also catches a file that did not open
    // and any earlier write that went wrong. The flush brings out errors still waiting in the
    // buffer.
    if (!out.flush()) {
        throw std::runtime_error("cannot write " + Utf8Of(file));
    }
}

// Windows reserves these names whatever their extension.
bool IsReserved(const std::string& name) {
    // The stem ends at the first dot, so "CON.main" counts as reserved and "console.main" does
    // not.
    std::string stem = Lower(name.substr(0, name.find('.')));
    static const std::set<std::string> kReserved = {"con", "prn", "aux", "nul"};
    if (kReserved.count(stem) != 0) {
        return true;
    }
    // Matches "com1" and "lpt9", but not "comx" or "com12". The length is tested first, so stem[3]
    // exists.
    return stem.size() == 4 && (stem.rfind("com", 0) == 0 || stem.rfind("lpt", 0) == 0) && stem[3] >= '0' &&
           stem[3] <= '9';
}

// Works on bytes, so a letter of two UTF-8 bytes becomes "__". Dots are replaced as well, which
// leaves the one that SafeName puts between the parts as the only dot. Different ids can give the
// same part, as "a b" and "a_b" do; Run keeps such names apart with a number.
std::string SafePart(const std::string& id) {
    std::string part;
    for (const char c : id) {
        const auto byte = static_cast<unsigned char>(c);
        // The comparison with 0x80 keeps out bytes that isalnum would accept as letters under some
        // locales.
        part += (std::isalnum(byte) && byte < 0x80) || c == '-' || c == '_' ? c : '_';
    }
    return part.empty() ? "_" : part;
}

// A name longer than this is shortened: with the extension, a "-N" to keep
// it apart and the hidden file's "." and ".partial" it stays within the 255
// bytes (and UTF-16 units) of a file name that every file system takes.
constexpr std::size_t kMaxBaseName = 200;
// Of a shortened name, the readable prefix kept before "~" and the hash.
constexpr std::size_t kShortenedPrefix = kMaxBaseName - 17;

// FNV-1a, 64 bits: a short mark of the ids a shortened name stands for.
std::uint64_t IdHash(const std::string& variantId, const std::string& groupId) {
    // File names depend on this value, so it must come out the same in each run and on each
    // platform, which std::hash does not promise.
    std::uint64_t hash = 14695981039346656037ull;
    const auto add = [&hash](unsigned char byte) {
        hash ^= byte;
        hash *= 1099511628211ull;
    };
    for (const char c : variantId) {
        add(static_cast<unsigned char>(c));
    }
    add(0);  // "ab"+"c" and "a"+"bc" differ
    for (const char c : groupId) {
        add(static_cast<unsigned char>(c));
    }
    return hash;
}

}  // namespace

std::string SafeName(const std::string& variantId, const std::string& groupId) {
    std::string name = SafePart(variantId) + "." + SafePart(groupId);
    // 183 bytes of prefix, "~" and 16 hex digits make exactly 200 bytes again. The name is plain
    // ASCII by now, so the cut cannot split a character. The hash covers the full ids, so long
    // names that share their prefix still differ, short of a collision.
    if (name.size() > kMaxBaseName) {
        // Room for 16 digits and the closing zero; "%016llx" pads with zeros, so the mark's length
        // is fixed.
        char mark[17] = {};
        std::snprintf(mark, sizeof mark, "%016llx", static_cast<unsigned long long>(IdHash(variantId, groupId)));
        name = name.substr(0, kShortenedPrefix) + "~" + mark;
    }
    // The underscore goes in front because the reserved part is the stem: "con.main" becomes
    // "_con.main".
    return IsReserved(name) ? "_" + name : name;
}

int Run(const VRenderOptions& options, std::ostream& out, std::ostream& err) {
    Kelmar::VLoadOptions load;
    load.sourceLocations = true;
    std::vector<std::string> warnings;
    const std::unique_ptr<Kelmar::VEcuDoc> pDoc = NDocument::Load(options.mFile, options.mLimits, err, &warnings, load);
    const unsigned int language = NDocument::ChooseLanguage(*pDoc, options.mLanguage);
    // Null means that no variant was chosen and all are drawn; the same holds for the group.
    const Kelmar::VVariant* pChosenVariant =
        options.mVariant.empty() ? nullptr : &NDocument::ChooseVariant(*pDoc, options.mVariant);
    const Kelmar::VStateGroup* pChosenGroup =
        options.mStateGroup.empty() ? nullptr : &NDocument::ChooseStateGroup(*pDoc, options.mStateGroup);

    const fs::path dir = PathOf(options.mOutput);
    std::error_code error;
    // Done before any chart is drawn, so an unusable --output ends the command before the first
    // child starts.
    fs::create_directories(dir, error);
    if (error || !fs::is_directory(dir, error)) {
        throw VUsageError("--output: cannot make the directory '" + options.mOutput + "'" +
                          (error ? ": " + error.message() : std::string(": a file of that name is in the way")));
    }

    const std::string extension = Extension(options.mFormat);
    std::vector<VChart> charts;
    // The names in use, in lower case. The index is entered first, so no chart or matrix can take
    // its name.
    std::set<std::string> taken{"index.html"};
    for (const auto& pVariant : pDoc->Variants()) {
        for (const auto& pGroup : pDoc->StateGroups()) {
            if ((pChosenVariant != nullptr && pVariant.get() != pChosenVariant) ||
                (pChosenGroup != nullptr && pGroup.get() != pChosenGroup) || !pVariant->SeesStateGroup(*pGroup)) {
                continue;
            }
            VChart chart;
            chart.pVariant = pVariant.get();
            chart.pGroup = pGroup.get();
            // The ids are converted as they are, since the child has to find the same variant and
            // group by them. The names serve only for display and go through the printable
            // conversion.
            chart.mVariant = NPlatform::Utf8FromWide(pVariant->Id());
            chart.mGroup = NPlatform::Utf8FromWide(pGroup->Id());
            chart.mVariantName = NPrintableText::Utf8(pVariant->GetName(language));
            chart.mGroupName = NPrintableText::Utf8(pGroup->GetName(language));
            // Names that differ only in case are one file on some systems.
            const std::string base = SafeName(chart.mVariant, chart.mGroup);
            std::string name = base + "." + extension;
            // insert reports whether the name was new. The variants "a b" and "a_b" with group "g"
            // both start as "a_b.g.png", so the second one becomes "a_b.g-2.png".
            for (int n = 2; !taken.insert(Lower(name)).second; ++n) {
                name = base + "-" + std::to_string(n) + "." + extension;
            }
            chart.mFile = name;
            charts.push_back(std::move(chart));
        }
    }

    unsigned int jobs = options.mJobs;
    // hardware_concurrency may return 0 when the number is not known, and without at least one
    // worker nothing would be drawn.
    if (jobs == 0) {
        jobs = std::max(1u, std::thread::hardware_concurrency());
    }
    int signal = 0;
    {
        // The jobs' directories live in this process's own, which goes with
        // it (and is removed by a later lumivar when this one was killed).
        const VProcessTempDir processTemp;
        if (!processTemp.IsMade()) {
            throw std::runtime_error("cannot make a temporary directory for the renderings");
        }
        VRunner runner(options, charts, dir, processTemp.Path(), err);
        // Declared after the runner, so it is destroyed first and its callback cannot reach a
        // runner that is gone.
        const NSignalWatch::VSignalWatch stop([&runner](int) { runner.Stop(); });
        runner.Run(jobs);
        // Copied out because the watch ends with this block. EndBy may end the program, so it has
        // to wait until the block's destructors have run, the temporary directory's among them.
        signal = stop.Signal();
    }
    // Stopped by a signal: the renderings and their files are gone; the
    // program ends by it, writing no index.
    NSignalWatch::EndBy(signal);

    const std::vector<VFinding> findings = NCheckRules::Check(*pDoc, pChosenVariant, pChosenGroup);
    // Each drawn variant's matrix, under a name no chart has.
    std::vector<VMatrixPage> matrices;
    for (const auto& pVariant : pDoc->Variants()) {
        if (pChosenVariant != nullptr && pVariant.get() != pChosenVariant) {
            continue;
        }
        VMatrixPage page{NPlatform::Utf8FromWide(pVariant->Id()), {}};
        // Shares `taken` with the charts: variant "v" gets "v.matrix.html", or "v.matrix-2.html"
        // if a chart already has that name.
        const std::string base = SafeName(page.mVariant, "matrix");
        page.mFile = base + ".html";
        for (int n = 2; !taken.insert(Lower(page.mFile)).second; ++n) {
            page.mFile = base + "-" + std::to_string(n) + ".html";
        }
        // The matrix covers all groups of the variant, even when a single group was chosen for the
        // charts.
        std::vector<const Kelmar::VStateGroup*> groups;
        for (const Kelmar::VStateGroup* pGroup : pVariant->StateGroups()) {
            groups.push_back(pGroup);
        }
        VMatrixOptions matrixOptions;
        matrixOptions.mFormat = VMatrixOptions::VFormat::Html;
        std::ofstream matrixFile(dir / PathOf(page.mFile), std::ios::binary);
        NMatrix::Write(NMatrix::Build(*pVariant, groups, language), matrixOptions, matrixFile);
        if (!matrixFile) {
            throw std::runtime_error("cannot write " + Utf8Of(dir / PathOf(page.mFile)));
        }
        matrices.push_back(std::move(page));
    }
    const fs::path index = dir / "index.html";
    // The page is written under another name and renamed when complete, so a failed write leaves
    // an earlier index as it was.
    const fs::path partialIndex = dir / ".index.html.partial";
    WriteIndex(partialIndex, Utf8Of(PathOf(options.mFile).filename()), charts, findings,
               SortWarnings(warnings, pDoc->Sources()), extension, matrices);
    fs::rename(partialIndex, index, error);
    if (error) {
        fs::remove(partialIndex, error);
        throw std::runtime_error("cannot write " + Utf8Of(index));
    }

    // A failed chart has its reason in the index by now. Here it only lowers the count and changes
    // the exit status: with 2 of 5 failed, the line says "wrote 3 of 5 charts".
    std::size_t failed = 0;
    for (const VChart& chart : charts) {
        failed += chart.mFailed ? 1 : 0;
    }
    out << "wrote " << charts.size() - failed << " of " << charts.size() << " charts and index.html to "
        << options.mOutput << '\n'
        << std::flush;
    if (failed != 0) {
        err << "lumivar: " << failed << " of " << charts.size() << " charts could not be drawn\n" << std::flush;
        return NExitStatus::NoImage;
    }
    return NExitStatus::Success;
}

}  // namespace NRenderAll
