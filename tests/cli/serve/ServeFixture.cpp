/*
 * Runs the server inside the test process and helps tests to check its answers. The constructor
 * loads an example, builds an explorer on it, starts the server and connects a client to the port
 * that Start() returns. Unless a test brings its own layout tool, renderings go through a script
 * that keeps the last DOT text for LastDot(). The free functions take answers and DOT text apart
 * and record a test failure when something is missing.
 */
#include "tests/cli/serve/ServeFixture.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "model/EcuDocLoader.h"
#include "tests/support/Files.h"
#include "tests/support/ImageMap.h"

VServeFixture::VServeFixture(const std::string& example, int dpi, const std::string& layoutTool,
                             const std::string& bind) {
    NTestEnvironment::RequireDot();
    const std::filesystem::path wrapper = mScratch.Path() / "tool.sh";
    NTestEnvironment::WriteFile(wrapper, "#!/bin/sh\nfor last in \"$@\"; do :; done\ncp \"$last\" \"" +
                                             (mScratch.Path() / "last.dot").string() + "\"\nexec dot \"$@\"\n");
    ::chmod(wrapper.c_str(), 0700);
    std::filesystem::create_directory(mScratch.Path() / "images");

    Kelmar::VLoadResult loaded = Kelmar::LoadEcuDocFile(ExamplePath(example));
    // A constructor cannot use ASSERT, so a document that does not load ends the test by an
    // exception.
    if (loaded.doc == nullptr) {
        throw std::runtime_error(loaded.error);
    }
    VRenderSettings settings;
    settings.mLayoutTool = layoutTool.empty() ? wrapper.string() : layoutTool;
    settings.mDpi = dpi;
    settings.mImageDir = mScratch.Path() / "images";
    mpExplorer = std::make_unique<VExplorer>(std::move(loaded.doc), settings, loaded.warnings);
    mpServer = std::make_unique<VServer>(*mpExplorer);
    mPort = mpServer->Start(bind, 0);
    // The URL's host, without the brackets of an IPv6 address.
    std::string host = mpServer->Url().substr(7, mpServer->Url().rfind(':') - 7);
    if (host.front() == '[') {
        host = host.substr(1, host.size() - 2);
    }
    mpClient = std::make_unique<httplib::Client>(host, mPort);
    mpClient->set_read_timeout(60);
}

VServeFixture::~VServeFixture() {
    // The client goes first, so its connection is closed before the server stops.
    mpClient.reset();
    mpServer->Stop();
}

std::string VServeFixture::LastDot() const {
    return NTestEnvironment::ReadFile(mScratch.Path() / "last.dot");
}

std::filesystem::path VServeFixture::ExamplePath(const std::string& example) {
    return std::filesystem::path(LUMIVAR_SOURCE_DIR) / "examples" / example;
}

std::vector<VArea> ToolAreas(const std::string& dotText, const std::filesystem::path& scratch) {
    std::vector<VArea> areas;
    for (const NTestEnvironment::VImageArea& area : NTestEnvironment::ImageMapAreas(dotText, scratch)) {
        areas.push_back(VArea{area.index, (area.left + area.right) / 2, (area.top + area.bottom) / 2});
    }
    // A test that loops over no areas would pass without checking anything.
    if (areas.empty()) {
        ADD_FAILURE() << "dot -Tcmapx gave no areas";
    }
    return areas;
}

nlohmann::json GroupStates(const nlohmann::json& description, const std::string& group) {
    for (const nlohmann::json& g : description.at("stateGroups")) {
        if (g.at("id") == group) {
            return g.at("states");
        }
    }
    ADD_FAILURE() << "no group " << group;
    return nlohmann::json::array();
}

nlohmann::json JsonBody(const httplib::Result& result) {
    if (!result) {
        ADD_FAILURE() << "no response: " << httplib::to_string(result.error());
        // A null value lets the caller go on; the failure is already recorded.
        return nullptr;
    }
    EXPECT_EQ(result->get_header_value("Content-Type"), "application/json; charset=utf-8");
    try {
        return nlohmann::json::parse(result->body);
    } catch (const nlohmann::json::exception& error) {
        ADD_FAILURE() << "not JSON: " << result->body;
        return nullptr;
    }
}
