// Renderings with the real layout tool through the project's interpreter,
// in a private temporary directory.
#pragma once

#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "tests/support/Files.h"
#include "tests/support/ProcessRunner.h"
#include "tests/support/RenderEnvironment.h"
#include "tests/support/SampleDocs.h"
#include "tests/support/ScratchDir.h"
#include "tests/support/Text.h"
#include "visualizer/VLumivarImpl.h"

struct VRenderFixture {
    NTestEnvironment::VRenderEnvironment environment{"render"};
    NTestEnvironment::VScratchDir output{"output"};

    std::filesystem::path Output(const std::string& name) const { return output.Path() / name; }
    std::wstring WideOutput(const std::string& name) const { return NTestEnvironment::Wide(Output(name).string()); }

    // The DOT text the visualizer writes for its current options.
    static std::string DotText(VLumivarImpl& lumivar) {
        if (!lumivar.WriteDotFile()) {
            return {};
        }
        const std::filesystem::path dotFile =
            std::filesystem::path(NTestEnvironment::Utf8(lumivar.mTempDir)) / "tempDotFile.tmp";
        std::string text = NTestEnvironment::ReadFile(dotFile);
        std::filesystem::remove(dotFile);
        return text;
    }

    // The layout tool's own JSON rendering of a DOT text.
    nlohmann::json ToolJson(const std::string& dotText) const {
        const std::filesystem::path input = output.Path() / "check.dot";
        NTestEnvironment::WriteFile(input, dotText);
        const auto json = NTestEnvironment::RunProgram({"dot", "-Tjson", input.string()});
        std::filesystem::remove(input);
        return json ? nlohmann::json::parse(*json) : nlohmann::json();
    }
};
