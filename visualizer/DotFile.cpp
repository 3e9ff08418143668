// The DOT document around the collected statements, written to the temporary
// DOT file.
#include <filesystem>
#include <string>
#include <system_error>

#include "Util/TextConv.h"
#include "host/buffers/NBuffers.h"
#include "platform/Platform.h"
#include "visualizer/DotEscape.h"
#include "visualizer/TempFile.h"
#include "visualizer/VLumivarImpl.h"

bool VLumivarImpl::WriteDotFile() {
    mEdges.clear();
    mNodes.clear();
    mpVariant->EcuDoc().Accept(*this);

    std::wstring text = L"digraph {graph [dpi=";
    text += std::to_wstring(mDpi);
    text += L"]\n";
    if (!mFontName.empty()) {
        text += L"\nnode [fontname =\"";
        AppendDotEscaped(text, mFontName);
        text += L"\"];";
        text += L"\nedge [fontname =\"";
        AppendDotEscaped(text, mFontName);
        text += L"\"];";
    }
    text += mNodes;
    text += mEdges;
    text += L"\n}\n";

    SetTextConvBuffers(NBuffers::GetTextConvBuffers());

    // An old file of ours goes first, so the file is made anew and never
    // emptied: some file systems write an emptied and rewritten file back to
    // disk at once when it is closed, which the second write of every
    // rendering would wait for. Anything else under the name (a link, a file
    // with other names) stays, for the opening to refuse.
    const std::wstring path = TempFilePath(mTempDir, kTempDotFileName);
    if (!path.empty()) {
        const std::filesystem::path oldFile = NPlatform::PathFromWide(path);
        std::error_code error;
        if (std::filesystem::symlink_status(oldFile, error).type() == std::filesystem::file_type::regular &&
            std::filesystem::hard_link_count(oldFile, error) == 1 && !error) {
            std::filesystem::remove(oldFile, error);
        }
    }
    // Never through a link planted in the directory, and private to the user.
    NPlatform::VPrivateFile file(path, NPlatform::VPrivateFile::VMode::Truncate);
    if (!file.IsOpen()) {
        return false;
    }

    // The layout tool reads its input as UTF-8, so the file is UTF-8
    // throughout, without byte-order mark; ASCII text is the same either way.
    const std::string bytes = WideToUtf8(std::move(text));
    file.Write(bytes);
    return true;
}
