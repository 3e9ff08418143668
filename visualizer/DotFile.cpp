// The DOT document around the collected statements, written to the temporary
// DOT file.
#include <string>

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

    // In a buffer the object keeps: its memory is reused from one writing to
    // the next instead of being taken from the system and given back.
    std::wstring& text = mDotText;
    text.assign(L"digraph {graph [dpi=");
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

    const std::wstring path = TempFilePath(mTempDir, kTempDotFileName);
    // Never through a link planted in the directory, and private to the user.
    NPlatform::VPrivateFile file(path, NPlatform::VPrivateFile::VMode::Truncate);
    if (!file.IsOpen()) {
        return false;
    }

    // The layout tool reads its input as UTF-8, so the file is UTF-8
    // throughout, without byte-order mark; ASCII text is the same either way.
    file.Write(WideToUtf8InScratch(text));
    return true;
}
