// The layout run: the layout tool writes the drawing back as DOT with every
// node's position and size, which is read into the geometry table.
#include <fstream>
#include <string>

#include "Util/TextConv.h"
#include "Util/VFstreamWrapper.h"
#include "host/buffers/NBuffers.h"
#include "visualizer/LayoutNumbers.h"
#include "visualizer/LayoutReader.h"
#include "visualizer/TempFile.h"
#include "visualizer/VLumivarImpl.h"

namespace {

std::wstring DeleteCommand(const std::wstring& tempDir, const wchar_t* fileName) {
    return L"del \"" + tempDir + fileName + L"\"";
}

const std::wstring* FindAttribute(const VLayoutNode& node, const wchar_t* name) {
    const auto found = node.attributes.find(name);
    return found != node.attributes.end() ? &found->second : nullptr;
}

}  // namespace

bool VLumivarImpl::CalculateLayout() {
    WriteDotFile();

    std::wstring command = mLayoutTool;
    command += L" -q -Tdot ";
    command += L"-o\"";
    command += mTempDir;
    command += kTempCalcFileName;
    command += L"\" \"";
    command += mTempDir;
    command += kTempDotFileName;
    command += L'"';
    ExecuteCommand(command.c_str());

    {
        VFstreamWrapper<std::basic_ifstream<char>> layoutOutput;
        if (!OpenTempFile(layoutOutput, mTempDir, kTempCalcFileName, std::ios::in | std::ios::binary)) {
            return false;
        }
        ReadLayout(layoutOutput);
    }
    return ExecuteCommand(DeleteCommand(mTempDir, kTempCalcFileName).c_str());
}

bool VLumivarImpl::DeleteDotFile() {
    return ExecuteCommand(DeleteCommand(mTempDir, kTempDotFileName).c_str());
}

void VLumivarImpl::ReadLayout(std::istream& layoutOutput) {
    SetTextConvBuffers(NBuffers::GetTextConvBuffers());
    VLayoutReader reader;
    std::string line;
    // The first line opens the graph.
    std::getline(layoutOutput, line);
    while (std::getline(layoutOutput, line)) {
        const wchar_t* pWideLine = Utf8ToWide(line.c_str());
        if (pWideLine != nullptr) {
            reader.ReadLine(pWideLine);
        }
    }
    reader.Finish();

    for (const VLayoutNode& node : reader.Nodes()) {
        const std::wstring* pPos = FindAttribute(node, L"pos");
        const std::wstring* pWidth = FindAttribute(node, L"width");
        const std::wstring* pHeight = FindAttribute(node, L"height");
        if (pPos == nullptr || pWidth == nullptr || pHeight == nullptr) {
            continue;
        }
        const std::size_t comma = pPos->find(L',');
        if (comma == std::wstring::npos) {
            continue;
        }
        NodeGeometry& geometry = mNodeGeometry[node.name];
        geometry.x = ReadLayoutInteger(std::wstring_view(*pPos).substr(0, comma));
        geometry.y = ReadLayoutInteger(std::wstring_view(*pPos).substr(comma + 1));
        geometry.width = TruncateToInt32(static_cast<double>(mDpi) * ReadLayoutNumber(*pWidth));
        geometry.height = TruncateToInt32(static_cast<double>(mDpi) * ReadLayoutNumber(*pHeight));
    }

    const auto bb = reader.GraphAttributes().find(L"bb");
    if (bb != reader.GraphAttributes().end()) {
        // "left,bottom,right,top"
        const std::wstring& box = bb->second;
        const std::size_t first = box.find(L',');
        const std::size_t second = first == std::wstring::npos ? first : box.find(L',', first + 1);
        const std::size_t third = second == std::wstring::npos ? second : box.find(L',', second + 1);
        if (third != std::wstring::npos) {
            VLayoutFrame frame;
            frame.left = ReadLayoutNumber(std::wstring_view(box).substr(0, first));
            frame.top = ReadLayoutNumber(std::wstring_view(box).substr(third + 1));
            mLayoutFrame = frame;
        }
    }
}
