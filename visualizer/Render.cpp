// One rendering: the options, the DOT file, the image, the node geometry and
// the removal of the temporary files.
#include <algorithm>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>
#include <string>
#include <string_view>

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
// refused, before it changes anything.
class VObjectGuard {
public:
    explicit VObjectGuard(VLumivarImpl& lumivar) : mLumivar(lumivar) {
        if (mLumivar.mRenderingThread.load() == std::this_thread::get_id()) {
            return;
        }
        mLock = std::unique_lock<std::mutex>(mLumivar.mRenderMutex);
        mLumivar.mRenderingThread.store(std::this_thread::get_id());
    }
    ~VObjectGuard() {
        if (mLock.owns_lock()) {
            mLumivar.mRenderingThread.store(std::thread::id());
        }
    }
    VObjectGuard(const VObjectGuard&) = delete;
    VObjectGuard& operator=(const VObjectGuard&) = delete;

    bool IsHeld() const { return mLock.owns_lock(); }

private:
    VLumivarImpl& mLumivar;
    std::unique_lock<std::mutex> mLock;
};

// Keeps the rendering's turn, once the DOT file writer has taken it, until
// the rendering ends.
class VTurnForTheRendering {
public:
    explicit VTurnForTheRendering(VLumivarImpl& lumivar) : mLumivar(lumivar) { mLumivar.mKeepRenderingTurn = true; }
    ~VTurnForTheRendering() {
        mLumivar.mKeepRenderingTurn = false;
        mLumivar.mpRenderingTurn.reset();
    }
    VTurnForTheRendering(const VTurnForTheRendering&) = delete;
    VTurnForTheRendering& operator=(const VTurnForTheRendering&) = delete;

private:
    VLumivarImpl& mLumivar;
};

void ReportUnquotablePath(const std::wstring& path) {
    auto* pMessage = new std::wostringstream;
    *pMessage << L"The path cannot be passed to the layout tool (it holds a double quote, a percent sign or a "
                 L"line break, or ends in a backslash): "
              << path;
    LogMessage(pMessage, __FILE__, __LINE__, NLogCodes::kPathRefused, Logging::Error);
}

}  // namespace

bool VLumivarImpl::Render(const wchar_t* outputFile, const wchar_t* format, int dpi, const wchar_t* fontName,
                          unsigned int languageId, bool qualifiedLabels, Kelmar::VStateManager* stateManager,
                          Kelmar::VService* selectedService) {
    const VObjectGuard guard(*this);
    if (!guard.IsHeld()) {
        return false;
    }
    mDpi = dpi;
    mpSelectedService = selectedService;
    mpStateManager = stateManager;
    mQualifiedLabels = qualifiedLabels;
    mFontName = fontName != nullptr ? fontName : L"";
    mLanguageId = languageId != 0 ? languageId : mpVariant->EcuDoc().Languages().GetDefault().Id();

    // Every path that goes between quotes: the output file and the two
    // temporary files (the directory itself always ends in a separator,
    // which the file name follows; a backslash there cannot reach a quote).
    const std::wstring dotFile = mTempDir + kTempDotFileName;
    if (outputFile == nullptr || format == nullptr || !IsFormatName(std::wstring_view(format))) {
        return false;
    }
    for (const std::wstring& path : {std::wstring(outputFile), dotFile, mTempDir + kTempCalcFileName}) {
        if (!FitsBetweenQuotes(std::wstring_view(path))) {
            ReportUnquotablePath(path);
            return false;
        }
    }

    std::wstring command = mLayoutTool;
    command += L" -T";
    command += format;
    command += L" -o\"";
    command += outputFile;
    command += L"\" ";
    command += L'"';
    command += dotFile;
    command += L'"';

    // Taken by the DOT file writer just before it opens the file, held to
    // the deletion of the file.
    const VTurnForTheRendering turn(*this);
    if (!WriteDotFile()) {
        return false;
    }
    ExecuteCommand(command.c_str());
    CalculateLayout();
    SettleImageScale(outputFile, format);
    DeleteDotFile();
    return true;
}
