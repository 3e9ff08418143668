// One rendering: the options, the DOT file, the image, the node geometry and
// the removal of the temporary files.
#include <algorithm>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

#include "platform/Platform.h"
#include "visualizer/CommandText.h"
#include "visualizer/TempFile.h"
#include "visualizer/VLumivarImpl.h"

using NCommandText::FitsBetweenQuotes;
using NCommandText::IsFormatName;

namespace {

// Renderings that share a temporary directory take turns, since the names of
// the temporary files are fixed: visualizers of one process through one
// mutex, processes through an exclusive lock on a lock file in the directory.
// A thread that is rendering already (a host's message handler, dispatched
// while a command of that rendering runs, calling Render again) cannot wait
// for itself and gets no turn.
class VRenderingTurn {
public:
    explicit VRenderingTurn(const std::wstring& tempDir) {
        if (tRendering) {
            return;
        }
        mLock = std::unique_lock<std::mutex>(RenderingMutex());
        // What may throw comes before the thread counts as rendering.
        const std::wstring lockFile = TempFilePath(tempDir, kTempLockFileName);
        mpLockFile = std::make_unique<NPlatform::VPrivateFile>(lockFile, NPlatform::VPrivateFile::VMode::Keep);
        const std::optional<std::chrono::milliseconds> limit = CommandTimeLimit();
        std::optional<std::chrono::steady_clock::time_point> deadline;
        if (limit) {
            deadline = std::chrono::steady_clock::now() + *limit;
        }
        tRendering = true;
        // Waits dispatching the thread's messages, as a command's wait does.
        const NPlatform::VPrivateFile::VLock lock = mpLockFile->LockExclusive(deadline);
        mHeld = lock == NPlatform::VPrivateFile::VLock::Held;
        if (lock == NPlatform::VPrivateFile::VLock::TimedOut) {
            ReportTurnTimeout(lockFile, *limit);
        }
    }
    ~VRenderingTurn() {
        mpLockFile.reset();  // closing it releases the lock
        if (mLock.owns_lock()) {
            tRendering = false;
        }
    }
    VRenderingTurn(const VRenderingTurn&) = delete;
    VRenderingTurn& operator=(const VRenderingTurn&) = delete;

    bool IsHeld() const { return mHeld; }

private:
    static std::mutex& RenderingMutex() {
        static std::mutex mutex;
        return mutex;
    }
    static thread_local bool tRendering;

    std::unique_lock<std::mutex> mLock;
    std::unique_ptr<NPlatform::VPrivateFile> mpLockFile;
    bool mHeld = false;
};

thread_local bool VRenderingTurn::tRendering = false;

// Log code of a path that cannot go into a command line (1 to 3 are the
// commands' and the layout output's).
constexpr unsigned long kPathRefusedCode = 4;

void ReportUnquotablePath(const std::wstring& path) {
    auto* pMessage = new std::wostringstream;
    *pMessage << L"The path cannot be passed to the layout tool (it holds a double quote, a percent sign or a "
                 L"line break, or ends in a backslash): "
              << path;
    LogMessage(pMessage, __FILE__, __LINE__, kPathRefusedCode, Logging::Error);
}

void ReportPathWithoutNarrowForm(const std::wstring& path) {
    auto* pMessage = new std::wostringstream;
    *pMessage << L"The path cannot be passed to the layout tool (the ANSI code page cannot hold it, and it has no "
                 L"short name): "
              << path;
    LogMessage(pMessage, __FILE__, __LINE__, kPathRefusedCode, Logging::Error);
}

}  // namespace

bool VLumivarImpl::Render(const wchar_t* outputFile, const wchar_t* format, int dpi, const wchar_t* fontName,
                          unsigned int languageId, bool qualifiedLabels, Kelmar::VStateManager* stateManager,
                          Kelmar::VService* selectedService) {
    mDpi = dpi;
    mpSelectedService = selectedService;
    mpStateManager = stateManager;
    mQualifiedLabels = qualifiedLabels;
    mFontName = fontName != nullptr ? fontName : L"";
    mLanguageId = languageId != 0 ? languageId : mpVariant->EcuDoc().Languages().GetDefault().Id();

    // Every path that goes between quotes: the output file and the two
    // temporary files (the directory itself always ends in a separator,
    // which the file name follows; a backslash there cannot reach a quote).
    if (outputFile == nullptr || format == nullptr || !IsFormatName(std::wstring_view(format))) {
        return false;
    }
    for (const std::wstring& path :
         {std::wstring(outputFile), mTempDir + kTempDotFileName, mTempDir + kTempCalcFileName}) {
        if (!FitsBetweenQuotes(std::wstring_view(path))) {
            ReportUnquotablePath(path);
            return false;
        }
    }

    // A layout tool whose main takes narrow arguments (most do) would lose
    // what the ANSI code page lacks: such a path goes by its short name, for
    // which the output file must exist.
    const std::optional<std::wstring> toolTempDir = NPlatform::NarrowArgumentPath(mTempDir);
    if (!toolTempDir) {
        ReportPathWithoutNarrowForm(mTempDir);
        return false;
    }
    std::optional<std::wstring> toolOutput = NPlatform::NarrowArgumentPath(outputFile);
    if (!toolOutput) {
        std::ofstream(NPlatform::PathFromWide(outputFile), std::ios::app);  // kept as it is if it exists
        toolOutput = NPlatform::NarrowArgumentPath(outputFile);
    }
    if (!toolOutput) {
        ReportPathWithoutNarrowForm(outputFile);
        return false;
    }

    std::wstring command = mLayoutTool;
    command += L" -T";
    command += format;
    command += L" -o\"";
    command += *toolOutput;
    command += L"\" ";
    command += L'"';
    command += *toolTempDir;
    command += kTempDotFileName;
    command += L'"';

    // Held from writing the DOT file to deleting it.
    const VRenderingTurn turn(mTempDir);
    if (!turn.IsHeld() || !WriteDotFile()) {
        return false;
    }
    ExecuteCommand(command.c_str());
    CalculateLayout();
    SettleImageScale(outputFile, format);
    DeleteDotFile();
    return true;
}
