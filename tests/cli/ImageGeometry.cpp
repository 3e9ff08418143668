/*
 * Turns the layout tool's JSON into pixel positions and reads a PNG's size from its first bytes,
 * so that tests can compare the two. ReadDrawing moves the bounding box to the origin, adds the
 * pad and scales by dpi. PngSize looks at raw bytes alone, and the two share no state.
 */
#include "tests/cli/ImageGeometry.h"

#include <cstdio>
#include <nlohmann/json.hpp>
#include <stdexcept>

namespace {

// Accepts a JSON number or a string holding one; a missing key gives the fallback.
double Number(const nlohmann::json& object, const char* pKey, double fallback) {
    if (!object.contains(pKey)) {
        return fallback;
    }
    const nlohmann::json& value = object.at(pKey);
    return value.is_string() ? std::stod(value.get<std::string>()) : value.get<double>();
}

}  // namespace

VDrawing ReadDrawing(const std::string& jsonText, int dpi) {
    const nlohmann::json graph = nlohmann::json::parse(jsonText);
    double left = 0;
    double bottom = 0;
    double right = 0;
    double top = 0;
    const std::string box = graph.at("bb").get<std::string>();
    if (std::sscanf(box.c_str(), "%lf,%lf,%lf,%lf", &left, &bottom, &right, &top) != 4) {
        throw std::runtime_error("bad bounding box: " + box);
    }
    // pad is in inches in the graph's attributes; 4 points when not set.
    const double pad = graph.contains("pad") ? Number(graph, "pad", 0) * 72.0 : 4.0;
    const double scale = dpi / 72.0;

    VDrawing drawing;
    // Adding 0.5 before the cast rounds to nearest: 102 points with pad 4 at 96 dpi is 146.67, so
    // 147.
    drawing.mImage.mWidth = static_cast<int>((right - left + 2 * pad) * scale + 0.5);
    drawing.mImage.mHeight = static_cast<int>((top - bottom + 2 * pad) * scale + 0.5);
    for (const nlohmann::json& object : graph.value("objects", nlohmann::json::array())) {
        if (!object.contains("pos") || object.contains("nodes")) {
            continue;  // subgraphs
        }
        double x = 0;
        double y = 0;
        if (std::sscanf(object.at("pos").get<std::string>().c_str(), "%lf,%lf", &x, &y) != 2) {
            throw std::runtime_error("bad node position");
        }
        VNodeBox node;
        node.mName = object.at("name").get<std::string>();
        node.mCentreX = static_cast<int>((x - left + pad) * scale);
        // Subtracting from top flips the axis, as y grows upward in the JSON.
        node.mCentreY = static_cast<int>((top - y + pad) * scale);
        // Node sizes are in inches, so they take dpi itself and not scale.
        node.mWidth = static_cast<int>(Number(object, "width", 0) * dpi);
        node.mHeight = static_cast<int>(Number(object, "height", 0) * dpi);
        drawing.mNodes.push_back(node);
    }
    return drawing;
}

std::optional<VImageSize> PngSize(const std::string& bytes) {
    static const std::string signature("\x89PNG\r\n\x1a\n", 8);
    // The height field ends at byte 24, so shorter input is refused before it is read.
    if (bytes.size() < 24 || bytes.compare(0, 8, signature) != 0 || bytes.compare(12, 4, "IHDR") != 0) {
        return std::nullopt;
    }
    auto big = [&](std::size_t at) {
        int value = 0;
        for (std::size_t i = 0; i < 4; ++i) {
            // Without the cast, bytes from 0x80 up could count as negative.
            value = value * 256 + static_cast<unsigned char>(bytes[at + i]);
        }
        return value;
    };
    return VImageSize{big(16), big(20)};
}
