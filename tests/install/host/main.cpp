// A host as an editor embeds the component: it builds a document in code,
// renders one state group to a PNG and asks which state lies under each
// pixel. It also loads the description file named on the command line.
//
// Usage: lumivar_install_host DESCRIPTION.json OUTPUT.png
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <set>
#include <string>

#include "model/EcuDocLoader.h"
#include "model/Kelmar.h"
#include "standins/logging/Logging.h"
#include "visualizer/VLumivar.h"

namespace {

// Returns 1 so that main can print the reason and end with a failing status in one statement,
// "return Fail(...)".
int Fail(const std::string& message) {
    std::cerr << "lumivar_install_host: " << message << '\n';
    return 1;
}

// Width and height of a PNG from its header, or 0 when it is no PNG.
std::pair<int, int> PngSize(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    // The extra parentheses around the first iterator keep this line from being parsed as the
    // declaration of a function. A file that cannot be opened leaves the string empty, which the
    // size test below turns into 0 by 0.
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // 24 bytes are the 8 of the signature, 8 for the length and type of the first chunk, then 4
    // each for width and height. The size is tested first so that the reads at offsets 16 to 23
    // stay inside the string.
    if (bytes.size() < 24 || bytes.compare(0, 8, std::string("\x89PNG\r\n\x1a\n", 8)) != 0) {
        return {0, 0};
    }
    // PNG stores its numbers with the highest byte first: the bytes 0, 0, 1, 2 give 1 * 256 + 2 =
    // 258. Without the cast, bytes from 0x80 up would count as negative where char is signed.
    auto big = [&](std::size_t at) {
        int value = 0;
        for (std::size_t i = 0; i < 4; ++i) {
            value = value * 256 + static_cast<unsigned char>(bytes[at + i]);
        }
        return value;
    };
    return {big(16), big(20)};
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        return Fail("usage: lumivar_install_host DESCRIPTION.json OUTPUT.png");
    }
    Logging::Initialize();
    ::setenv("ComSpec", LUMIVAR_INTERPRETER, 1);

    const Kelmar::VLoadResult loaded = Kelmar::LoadEcuDocFile(argv[1]);
    // The file only has to load and hold at least one variant; the drawing below uses the document
    // built in code.
    if (loaded.doc == nullptr || loaded.doc->Variants().empty()) {
        return Fail("cannot load " + std::string(argv[1]) + ": " + loaded.error);
    }

    Kelmar::VEcuDoc doc;
    doc.Languages().Add(1033, L"English");
    Kelmar::VStateGroup& session = *doc.AddStateGroup(L"Session", L"Session");
    Kelmar::VState& defaultSession = *session.AddState(L"Default", L"Default");
    Kelmar::VState& extended = *session.AddState(L"Extended", L"Extended");
    Kelmar::VState& programming = *session.AddState(L"Programming", L"Programming");
    Kelmar::VProtocolService& dsc = *doc.AddProtocolService(L"DSC", {0x10});
    Kelmar::VVariant& variant = *doc.AddVariant(L"Ecu", L"Ecu");
    Kelmar::VDiagClassTemplate& sessions = *variant.AddDiagClass(L"Sessions", L"Sessions");
    Kelmar::VService& toExtended =
        *sessions.AddInstance(L"Extended", L"Extended", true, 3)->AddService(L"Start", L"Start", dsc);
    // Together with the transition added below this makes the chain Default, Extended,
    // Programming, so each of the three states has an edge in the graph.
    toExtended.Transitions().StateManager(session).AddTransition(defaultSession, extended);
    Kelmar::VService& toProgramming =
        *sessions.AddInstance(L"Programming", L"Programming", true, 2)->AddService(L"Start", L"Start", dsc);
    toProgramming.Transitions().StateManager(session).AddTransition(extended, programming);

    // Declared after doc and therefore destroyed before it, so the variant and the state group
    // handed over here outlive the visualizer.
    const std::unique_ptr<VLumivar> pVisualizer(CreateLumivar(L"dot", variant, session));
    pVisualizer->SetServiceColoring(true);
    const std::string output = argv[2];
    const std::wstring wideOutput(output.begin(), output.end());  // the path is ASCII here
    if (!pVisualizer->Render(wideOutput.c_str(), L"png", 96, L"", 0, false, nullptr, nullptr)) {
        return Fail("Render returned false");
    }
    const auto [width, height] = PngSize(output);
    if (width == 0 || height == 0) {
        return Fail("no PNG was written to " + output);
    }

    std::set<const Kelmar::VState*> hit;
    // Every second pixel in both directions is enough to meet a node and costs a quarter of the
    // calls.
    for (int y = 0; y < height; y += 2) {
        for (int x = 0; x < width; x += 2) {
            if (const Kelmar::VState* pState = pVisualizer->GetStateAt(x, y)) {
                hit.insert(pState);
            }
        }
    }
    // Compares the states by address, so a missing state fails and so does a pointer to anything
    // but these three objects.
    if (hit != std::set<const Kelmar::VState*>{&defaultSession, &extended, &programming}) {
        return Fail("GetStateAt found " + std::to_string(hit.size()) + " of the 3 states");
    }
    // The top left corner lies in the margin around the graph, and the second point lies beyond
    // the right and bottom edges of the image.
    if (pVisualizer->GetStateAt(0, 0) != nullptr || pVisualizer->GetStateAt(width + 10, height + 10) != nullptr) {
        return Fail("GetStateAt found a state outside every node");
    }
    std::cout << "rendered " << width << "x" << height << ", all states hit\n";
    Logging::Shutdown();
    return 0;
}
