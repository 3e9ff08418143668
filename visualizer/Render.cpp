// One rendering: the options, the DOT file, the image, the node geometry and
// the removal of the temporary files.
#include <algorithm>
#include <string>
#include <string_view>

#include "visualizer/VLumivarImpl.h"

namespace {

// A path goes into a command line between double quotes, which an
// interpreter splits into words: a quote or a line break inside it would end
// the quoting and add words of its own.
bool FitsBetweenQuotes(std::wstring_view path) {
    return path.find_first_of(L"\"\r\n") == std::wstring_view::npos;
}

// Layout tool format names, such as png, svg or png:cairo:gd.
bool IsFormatName(std::wstring_view format) {
    return !format.empty() && std::all_of(format.begin(), format.end(), [](wchar_t unit) {
        return (unit >= L'a' && unit <= L'z') || (unit >= L'A' && unit <= L'Z') || (unit >= L'0' && unit <= L'9') ||
               unit == L':' || unit == L'_' || unit == L'-' || unit == L'.';
    });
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

    if (outputFile == nullptr || format == nullptr || !FitsBetweenQuotes(outputFile) || !FitsBetweenQuotes(mTempDir) ||
        !IsFormatName(format)) {
        return false;
    }

    std::wstring command = mLayoutTool;
    command += L" -T";
    command += format;
    command += L" -o\"";
    command += outputFile;
    command += L"\" ";
    command += L'"';
    command += mTempDir;
    command += kTempDotFileName;
    command += L'"';

    if (!WriteDotFile()) {
        return false;
    }
    ExecuteCommand(command.c_str());
    CalculateLayout();
    DeleteDotFile();
    return true;
}
