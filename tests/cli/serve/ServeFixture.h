// A server on a free loopback port over an example description, with the
// layout tool wrapped so that the test sees the DOT text of each rendering.
#pragma once

#include <httplib.h>

#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/support/RenderEnvironment.h"
#include "tests/support/ScratchDir.h"
#include "tools/cli/server/Explorer.h"
#include "tools/cli/server/Server.h"

class VServeFixture {
public:
    // `example` names a file in examples/; `layoutTool` empty for the
    // wrapper around dot; `bind` the address to listen on.
    explicit VServeFixture(const std::string& example, int dpi = 96, const std::string& layoutTool = "",
                           const std::string& bind = "127.0.0.1");
    ~VServeFixture();

    httplib::Client& Client() { return *mpClient; }
    VExplorer& Explorer() { return *mpExplorer; }
    int Port() const { return mPort; }
    VServer& Server() { return *mpServer; }

    // The DOT text the layout tool was last given.
    std::string LastDot() const;

    static std::filesystem::path ExamplePath(const std::string& example);

private:
    NTestEnvironment::VRenderEnvironment mEnvironment;
    NTestEnvironment::VScratchDir mScratch{"serve-"};
    std::unique_ptr<VExplorer> mpExplorer;
    std::unique_ptr<VServer> mpServer;
    std::unique_ptr<httplib::Client> mpClient;
    int mPort = 0;
};

struct VArea {
    std::size_t mIndex;  // of the state in its group, from 0
    int mCentreX;
    int mCentreY;
};

// The centre of every node's area in image pixels, from `dot -Tcmapx` of
// `dotText`. Nodes come in the order of the group's states.
std::vector<VArea> ToolAreas(const std::string& dotText, const std::filesystem::path& scratch);

// The states of `group` in a description the server gave.
nlohmann::json GroupStates(const nlohmann::json& description, const std::string& group);

// The JSON body of a response; fails the test when there is none.
nlohmann::json JsonBody(const httplib::Result& result);
