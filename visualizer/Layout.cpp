// The layout run: the layout tool writes the drawing back as DOT with every
// node's position and size, which is read into the geometry table.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <filesystem>
#include <istream>
#include <string>
#include <string_view>
#include <system_error>

#include "Util/TextConv.h"
#include "platform/PrivateFiles.h"
#include "platform/WidePath.h"
#include "platform/Win32.h"
#include "standins/buffers/NBuffers.h"
#include "visualizer/LayoutNumbers.h"
#include "visualizer/LayoutReader.h"
#include "visualizer/LogCodes.h"
#include "visualizer/TempFile.h"
#include "visualizer/VLumivarImpl.h"

namespace {

std::wstring DeleteCommand(const std::wstring& tempDir, const wchar_t* fileName) {
    return L"del \"" + tempDir + fileName + L"\"";
}

// The bound on the layout output: 64 MiB, or 32 bytes per code unit of the
// DOT text where that is more (docs/limits.md).
constexpr std::uintmax_t kLayoutOutputFloor = 64u * 1024u * 1024u;
constexpr std::uintmax_t kLayoutOutputPerDotUnit = 32;

// Constants that loading the library need not initialise.
constexpr std::wstring_view kPos = L"pos";
constexpr std::wstring_view kWidth = L"width";
constexpr std::wstring_view kHeight = L"height";

const std::wstring* FindAttribute(const VLayoutNode& node, const std::wstring& name) {
    const auto found = node.attributes.find(name);
    return found != node.attributes.end() ? &found->second : nullptr;
}

}  // namespace

bool VLumivarImpl::CalculateLayout() {
    WriteDotFile();

    // The component makes the layout output file itself, as a file of the
    // user's that is no link, before the tool writes into it by name. What
    // stands in its place otherwise (a link, a FIFO, a directory) keeps the
    // layout tool from running, which is a failure of the rendering.
    const std::wstring outputPath = TempFilePath(mTempDir, kTempCalcFileName);
    if (!NPlatform::VPrivateFile(outputPath, NPlatform::VPrivateFile::VMode::Truncate).IsOpen()) {
        auto* pMessage = new std::wostringstream;
        *pMessage << L"The layout output file could not be made (something else of that name stands in the "
                     L"temporary directory): "
                  << outputPath;
        LogMessage(pMessage, __FILE__, __LINE__, NLogCodes::kLayoutFile, Logging::Error);
        return false;
    }

    const std::wstring toolTempDir = ToolTempDir(mTempDir);
    std::wstring command = mLayoutTool;
    command += L" -q -Tdot ";
    command += L"-o\"";
    command += toolTempDir;
    command += kTempCalcFileName;
    command += L"\" \"";
    command += toolTempDir;
    command += kTempDotFileName;
    command += L'"';
    const bool ran = ExecuteCommand(command.c_str()) && !mLastCommandFailed;

    std::size_t stored = 0;
    // The layout output of a drawing is a small multiple of its DOT text: a
    // file beyond the bound is not read (it would take memory and time
    // without end), and the rendering fails. The file is removed as any.
    const std::uintmax_t dotUnits = mDotHeader.size() + mNodes.size() + mEdges.size();
    const std::uintmax_t bound = std::max<std::uintmax_t>(kLayoutOutputFloor, kLayoutOutputPerDotUnit * dotUnits);
    std::error_code sizeError;
    const std::uintmax_t size = std::filesystem::file_size(NPlatform::PathFromWide(outputPath), sizeError);
    if (!sizeError && size > bound) {
        auto* pMessage = new std::wostringstream;
        *pMessage << L"The layout tool's output is too large to read (" << size << L" bytes, at most " << bound
                  << L" for this drawing): " << command;
        LogMessage(pMessage, __FILE__, __LINE__, NLogCodes::kLayoutUnread, Logging::Error);
        mLayoutBytes.clear();
        mLayoutBytes.shrink_to_fit();
        ExecuteCommand(DeleteCommand(mTempDir, kTempCalcFileName).c_str());
        return false;
    }
    {
        NPlatform::VPrivateFile output(outputPath, NPlatform::VPrivateFile::VMode::Read);
        if (!output.IsOpen() || !output.ReadAll(mLayoutBytes)) {
            return false;
        }
        // A layout run that failed and wrote nothing leaves only the file
        // the component made, which it removes itself: the commands run are
        // then those of a run whose tool made no file. A failure is logged
        // once, by the command that failed.
        if (!ran && mLayoutBytes.empty()) {
            std::error_code ignored;
            std::filesystem::remove(NPlatform::PathFromWide(outputPath), ignored);
            return false;
        }
        stored = ReadLayout(std::string_view(mLayoutBytes));
        // A tool that ends well but writes no DOT would leave every hit test
        // empty without a word: that is a failure of the layout run too.
        if (ran && stored == 0 && mpStateGroup->States().Begin() != mpStateGroup->States().End()) {
            auto* pMessage = new std::wostringstream;
            *pMessage << L"The layout tool's output gave the position of no node: " << command;
            LogMessage(pMessage, __FILE__, __LINE__, NLogCodes::kLayoutUnread, Logging::Error);
        }
    }
    const bool deleted = ExecuteCommand(DeleteCommand(mTempDir, kTempCalcFileName).c_str());
    return ran && deleted;
}

bool VLumivarImpl::DeleteDotFile() {
    return ExecuteCommand(DeleteCommand(mTempDir, kTempDotFileName).c_str());
}

std::size_t VLumivarImpl::ReadLayout(std::istream& layoutOutput) {
    std::string bytes;
    char buffer[65536];
    while (layoutOutput.read(buffer, sizeof buffer) || layoutOutput.gcount() > 0) {
        bytes.append(buffer, static_cast<std::size_t>(layoutOutput.gcount()));
    }
    return ReadLayout(std::string_view(bytes));
}

std::size_t VLumivarImpl::ReadLayout(std::string_view layoutOutput) {
    SetTextConvBuffers(NBuffers::GetTextConvBuffers());
    // Of a node only what gives its geometry; the names once per reading.
    const std::wstring pos(kPos);
    const std::wstring width(kWidth);
    const std::wstring height(kHeight);
    VLayoutReader reader({pos, width, height});
    // Line by line, as NUL-terminated UTF-8 text: a NUL byte ends what is
    // read of its line. The first line opens the graph; a line feed at the
    // very end begins no further line.
    std::size_t start = layoutOutput.find('\n');
    while (start != std::string_view::npos && ++start < layoutOutput.size()) {
        const std::size_t feed = layoutOutput.find('\n', start);
        std::string_view line = layoutOutput.substr(start, feed == std::string_view::npos ? feed : feed - start);
        line = line.substr(0, line.find('\0'));
        start = feed;
        if (line.empty()) {
            reader.ReadLine(std::wstring_view());
            continue;
        }
        wchar_t* pWideLine = nullptr;
        const int units = line.size() <= static_cast<std::size_t>(INT_MAX)
                              ? ConvertToWide(CP_UTF8, line.data(), static_cast<int>(line.size()), &pWideLine,
                                              static_cast<int>(line.size()))
                              : 0;
        if (pWideLine != nullptr) {
            reader.ReadLine(std::wstring_view(pWideLine, static_cast<std::size_t>(units)));
        }
    }
    reader.Finish();

    ++mNodeGeometryRevision;
    std::size_t stored = 0;
    for (const VLayoutNode& node : reader.Nodes()) {
        const std::wstring* pPos = FindAttribute(node, pos);
        const std::wstring* pWidth = FindAttribute(node, width);
        const std::wstring* pHeight = FindAttribute(node, height);
        if (pPos == nullptr || pWidth == nullptr || pHeight == nullptr) {
            continue;
        }
        const std::size_t comma = pPos->find(L',');
        if (comma == std::wstring::npos) {
            continue;
        }
        NodeGeometry& geometry = mNodeGeometry[node.name];
        // The tool writes large coordinates in exponent notation
        // ("7.0485e+05"): read as numbers, then truncated.
        geometry.x = TruncateToInt32(ReadLayoutNumber(std::wstring_view(*pPos).substr(0, comma)));
        geometry.y = TruncateToInt32(ReadLayoutNumber(std::wstring_view(*pPos).substr(comma + 1)));
        geometry.width = TruncateToInt32(static_cast<double>(mDpi) * ReadLayoutNumber(*pWidth));
        geometry.height = TruncateToInt32(static_cast<double>(mDpi) * ReadLayoutNumber(*pHeight));
        ++stored;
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
            frame.bottom = ReadLayoutNumber(std::wstring_view(box).substr(first + 1, second - first - 1));
            frame.right = ReadLayoutNumber(std::wstring_view(box).substr(second + 1, third - second - 1));
            frame.top = ReadLayoutNumber(std::wstring_view(box).substr(third + 1));
            const auto pad = reader.GraphAttributes().find(L"pad");
            if (pad != reader.GraphAttributes().end()) {
                // "x,y" or one value for both, in inches.
                const std::wstring_view value = pad->second;
                const std::size_t comma = value.find(L',');
                frame.padX = ReadLayoutNumber(value.substr(0, comma)) * 72.0;
                frame.padY =
                    comma == std::wstring_view::npos ? frame.padX : ReadLayoutNumber(value.substr(comma + 1)) * 72.0;
            }
            mLayoutFrame = frame;
        }
    }
    return stored;
}
