// The DOT document around the collected statements, written to the temporary
// DOT file.
#include <fstream>
#include <string>

#include "Util/TextConv.h"
#include "Util/VFstreamWrapper.h"
#include "host/buffers/NBuffers.h"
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

    VFstreamWrapper<std::basic_ofstream<char>> file;
    if (!OpenTempFile(file, mTempDir, kTempDotFileName, std::ios::out | std::ios::binary)) {
        return false;
    }

    // The layout tool reads its input as UTF-8, so the file is UTF-8
    // throughout, without byte-order mark; ASCII text is the same either way.
    const std::string bytes = WideToUtf8(std::move(text));
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    file.close();
    return true;
}
