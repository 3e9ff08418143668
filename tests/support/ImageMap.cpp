/*
 * Gets node rectangles by running dot on the text and parsing the image map it prints. A default
 * link is inserted after the first line, so that it applies to the nodes that follow.
 */
#include "tests/support/ImageMap.h"

#include <algorithm>
#include <regex>
#include <sstream>

#include "tests/support/Files.h"
#include "tests/support/ProcessRunner.h"

namespace NTestEnvironment {

std::vector<VImageArea> ImageMapAreas(std::string dotText, const std::filesystem::path& dir,
                                      const std::vector<std::string>& options) {
    // Only linked nodes get an area.
    dotText.insert(dotText.find('\n') + 1, "node [href=\"x\"];\n");
    const std::filesystem::path input = dir / "map.dot";
    WriteFile(input, dotText);
    std::vector<std::string> command = {"dot"};
    command.insert(command.end(), options.begin(), options.end());
    command.push_back("-Tcmapx");
    command.push_back(input.string());
    const auto map = RunProgram(command);
    std::vector<VImageArea> areas;
    if (!map) {
        return areas;
    }
    // Captures the node number and the coordinate list; dot counts from 1, so node1 becomes index
    // 0.
    const std::regex area(R"re(<area shape="[a-z]+" id="node(\d+)" href="[^"]*"[^>]* coords="([0-9,]+)")re");
    for (auto it = std::sregex_iterator(map->begin(), map->end(), area); it != std::sregex_iterator(); ++it) {
        // The bounds start inverted, so the first coordinate of each axis replaces them.
        VImageArea result{std::stoul((*it)[1].str()) - 1, 1 << 30, 1 << 30, -(1 << 30), -(1 << 30)};
        std::stringstream coords((*it)[2].str());
        std::string value;
        // Even positions are x and odd ones y: "5,20,30,8,55,20" gives left 5, top 8, right 55,
        // bottom 20.
        for (int index = 0; std::getline(coords, value, ','); ++index) {
            const int number = std::stoi(value);
            int& low = index % 2 == 0 ? result.left : result.top;
            int& high = index % 2 == 0 ? result.right : result.bottom;
            low = std::min(low, number);
            high = std::max(high, number);
        }
        areas.push_back(result);
    }
    return areas;
}

}  // namespace NTestEnvironment
