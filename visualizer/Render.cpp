// One rendering: the options, the DOT file, the image, the node geometry and
// the removal of the temporary files.
#include <algorithm>
#include <memory>
#include <mutex>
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
        mpLockFile = std::make_unique<NPlatform::VPrivateFile>(TempFilePath(tempDir, kTempLockFileName),
                                                               NPlatform::VPrivateFile::VMode::Keep);
        tRendering = true;
        mHeld = mpLockFile->LockExclusive();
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
    const std::wstring dotFile = mTempDir + kTempDotFileName;
    if (outputFile == nullptr || format == nullptr || !FitsBetweenQuotes(std::wstring_view(outputFile)) ||
        !FitsBetweenQuotes(std::wstring_view(dotFile)) ||
        !FitsBetweenQuotes(std::wstring_view(mTempDir + kTempCalcFileName)) ||
        !IsFormatName(std::wstring_view(format))) {
        return false;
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
