// The DOT document around the collected statements, written to the temporary
// DOT file.
#include <memory>
#include <string>
#include <string_view>

#include "Util/TextConv.h"
#include "platform/PrivateFiles.h"
#include "standins/buffers/NBuffers.h"
#include "visualizer/DotEscape.h"
#include "visualizer/RenderingTurn.h"
#include "visualizer/TempFile.h"
#include "visualizer/VLumivarImpl.h"

bool VLumivarImpl::WriteDotFile() {
    mEdges.clear();
    mNodes.clear();
    mpVariant->EcuDoc().Accept(*this);

    // The opening lines in a buffer the object keeps, whose memory is reused
    // from one writing to the next; the statements stay where the walk put
    // them and are converted from there.
    std::wstring& header = mDotHeader;
    header.assign(L"digraph {graph [dpi=");
    header += std::to_wstring(mDpi);
    header += L"]\n";
    if (!mFontName.empty()) {
        header += L"\nnode [fontname =\"";
        AppendDotEscaped(header, mFontName);
        header += L"\"];";
        header += L"\nedge [fontname =\"";
        AppendDotEscaped(header, mFontName);
        header += L"\"];";
    }

    // A rendering holds its turn from before it stored its options; outside
    // one, the turn is held while the file is written.
    struct VTurnRelease {
        VLumivarImpl& lumivar;
        ~VTurnRelease() {
            if (!lumivar.mKeepRenderingTurn) {
                lumivar.mpRenderingTurn.reset();
            }
        }
    } release{*this};
    if (!mpRenderingTurn) {
        mpRenderingTurn = std::make_unique<VRenderingTurn>(mTempDir);
    }
    if (!mpRenderingTurn->IsHeld()) {
        return false;
    }
    // The scratch buffers are the process's, so they are installed and used
    // only within the turn.
    SetTextConvBuffers(NBuffers::GetTextConvBuffers());

    const std::wstring path = TempFilePath(mTempDir, kTempDotFileName);
    // Never through a link planted in the directory, and private to the user.
    NPlatform::VPrivateFile file(path, NPlatform::VPrivateFile::VMode::Truncate);
    if (!file.IsOpen()) {
        return false;
    }

    // The layout tool reads its input as UTF-8, so the file is UTF-8
    // throughout, without byte-order mark; ASCII text is the same either way.
    file.Write(WideToUtf8InScratch({header, mNodes, mEdges, std::wstring_view(L"\n}\n")}));
    return true;
}
