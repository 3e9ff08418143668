// One rendering: the options, the DOT file, the image, the node geometry and
// the removal of the temporary files.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>

#include "platform/MessageWait.h"
#include "platform/NarrowPaths.h"
#include "platform/WidePath.h"
#include "visualizer/CommandText.h"
#include "visualizer/LogCodes.h"
#include "visualizer/RenderingTurn.h"
#include "visualizer/VLumivarImpl.h"

using NCommandText::FitsBetweenQuotes;
using NCommandText::IsFormatName;

namespace {

// The object's own guard: one Render of an object at a time. A call from
// another thread waits for it; a call on the thread that holds it (a host's
// message handler, dispatched while a command of the rendering runs) is
// refused, before it changes anything. A thread inside a rendering of any
// object never waits for another object's guard: it takes it only if it is
// free, so that two threads rendering into each other's objects cannot
// deadlock.
class VObjectGuard {
public:
    explicit VObjectGuard(VLumivarImpl& lumivar) : mLumivar(lumivar) {
        if (mLumivar.mRenderingThread.load() == std::this_thread::get_id()) {
            return;
        }
        if (tGuardsHeld > 0) {
            mLock = std::unique_lock<std::mutex>(mLumivar.mRenderMutex, std::try_to_lock);
            if (!mLock.owns_lock()) {
                return;
            }
        } else {
            NPlatform::LockDispatchingMessages(mLumivar.mRenderMutex);
            mLock = std::unique_lock<std::mutex>(mLumivar.mRenderMutex, std::adopt_lock);
        }
        mLumivar.mRenderingThread.store(std::this_thread::get_id());
        ++tGuardsHeld;
    }
    ~VObjectGuard() {
        if (mLock.owns_lock()) {
            --tGuardsHeld;
            mLumivar.mRenderingThread.store(std::thread::id());
        }
    }
    VObjectGuard(const VObjectGuard&) = delete;
    VObjectGuard& operator=(const VObjectGuard&) = delete;

    bool IsHeld() const { return mLock.owns_lock(); }

private:
    static thread_local int tGuardsHeld;

    VLumivarImpl& mLumivar;
    std::unique_lock<std::mutex> mLock;
};

thread_local int VObjectGuard::tGuardsHeld = 0;

// Takes the rendering's turn and keeps it until the rendering ends; the DOT
// file writer and the layout run use it.
class VTurnForTheRendering {
public:
    explicit VTurnForTheRendering(VLumivarImpl& lumivar) : mLumivar(lumivar) {
        mLumivar.mpRenderingTurn = std::make_unique<VRenderingTurn>(mLumivar.mTempDir);
        mLumivar.mKeepRenderingTurn = true;
    }
    ~VTurnForTheRendering() {
        mLumivar.mKeepRenderingTurn = false;
        mLumivar.mpRenderingTurn.reset();
    }
    VTurnForTheRendering(const VTurnForTheRendering&) = delete;
    VTurnForTheRendering& operator=(const VTurnForTheRendering&) = delete;

    bool IsHeld() const { return mLumivar.mpRenderingTurn->IsHeld(); }

private:
    VLumivarImpl& mLumivar;
};

// The output file's path for the layout tool. Where that is its short name,
// which a file has only once it exists, a missing file is made empty first;
// the file so made is removed again at the end unless something was written
// into it, so that a failed rendering leaves no file of its own.
class VMadeOutputFile {
public:
    explicit VMadeOutputFile(const wchar_t* outputFile) : mPath(NPlatform::PathFromWide(outputFile)) {
        mToolPath = NPlatform::NarrowArgumentPath(outputFile);
        if (mToolPath) {
            return;
        }
        std::error_code error;
        const bool existed = std::filesystem::exists(std::filesystem::symlink_status(mPath, error));
        std::ofstream(mPath, std::ios::app);  // kept as it is if it exists
        mMade = !existed && std::filesystem::exists(mPath, error);
        mToolPath = NPlatform::NarrowArgumentPath(outputFile);
    }
    ~VMadeOutputFile() {
        std::error_code error;
        if (mMade && std::filesystem::is_regular_file(mPath, error) && std::filesystem::file_size(mPath, error) == 0) {
            std::filesystem::remove(mPath, error);
        }
    }
    VMadeOutputFile(const VMadeOutputFile&) = delete;
    VMadeOutputFile& operator=(const VMadeOutputFile&) = delete;

    const std::optional<std::wstring>& ToolPath() const { return mToolPath; }

private:
    std::filesystem::path mPath;
    std::optional<std::wstring> mToolPath;
    bool mMade = false;
};

void ReportUnquotablePath(const std::wstring& path) {
    auto* pMessage = new std::wostringstream;
    *pMessage << L"The path cannot be passed to the layout tool (it holds a double quote, a percent sign or a "
                 L"line break, or ends in a backslash): "
              << path;
    LogMessage(pMessage, __FILE__, __LINE__, NLogCodes::kPathRefused, Logging::Error);
}

void ReportPathWithoutNarrowForm(const std::wstring& path) {
    auto* pMessage = new std::wostringstream;
    *pMessage << L"The path cannot be passed to the layout tool (the ANSI code page cannot hold it, and it has no "
                 L"short name): "
              << path;
    LogMessage(pMessage, __FILE__, __LINE__, NLogCodes::kPathRefused, Logging::Error);
}

}  // namespace

bool VLumivarImpl::Render(const wchar_t* outputFile, const wchar_t* format, int dpi, const wchar_t* fontName,
                          unsigned int languageId, bool qualifiedLabels, Kelmar::VStateManager* stateManager,
                          Kelmar::VService* selectedService) {
    // A call that returns false before it holds both the object's guard and
    // the turn leaves the object as it was: nothing is stored before then.
    const VObjectGuard guard(*this);
    if (!guard.IsHeld()) {
        return false;
    }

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
    // which the output file must exist. The empty file made for that goes
    // again unless an image was written into it.
    const std::optional<std::wstring> toolTempDir = NPlatform::NarrowArgumentPath(mTempDir);
    if (!toolTempDir) {
        ReportPathWithoutNarrowForm(mTempDir);
        return false;
    }
    VMadeOutputFile madeOutput(outputFile);
    const std::optional<std::wstring> toolOutput = madeOutput.ToolPath();
    if (!toolOutput) {
        ReportPathWithoutNarrowForm(outputFile);
        return false;
    }

    // Held to the deletion of the DOT file.
    const VTurnForTheRendering turn(*this);
    if (!turn.IsHeld()) {
        return false;
    }

    mDpi = dpi;
    mpSelectedService = selectedService;
    mpStateManager = stateManager;
    mQualifiedLabels = qualifiedLabels;
    mFontName = fontName != nullptr ? fontName : L"";
    mLanguageId = languageId != 0 ? languageId : mpVariant->EcuDoc().Languages().GetDefault().Id();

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

    if (!WriteDotFile()) {
        return false;
    }
    ExecuteCommand(command.c_str());
    CalculateLayout();
    SettleImageScale(outputFile, format);
    DeleteDotFile();
    return true;
}
