// Another host for the Windows tests: a program of its own that renders a
// state group of a description with the component's DLL, in the temporary
// directory it inherits (TMP), as a second editor on the machine would.
//
// Usage: lumivar_render_child LAYOUT-TOOL DESCRIPTION STATE-GROUP OUTPUT
// Exit status 0 when Render returned true, 1 when it returned false, 2 for
// bad arguments or a description that does not load.
#include <windows.h>

#include <memory>

#include "model/EcuDocLoader.h"
#include "model/Kelmar.h"
#include "standins/logging/Logging.h"
#include "visualizer/VLumivar.h"

int wmain(int argc, wchar_t** argv) {
    if (argc != 5) {
        return 2;
    }
    Logging::Initialize();
    const Kelmar::VLoadResult loaded = Kelmar::LoadEcuDocFile(argv[2]);
    Kelmar::VStateGroup* pGroup = loaded.doc != nullptr ? loaded.doc->FindStateGroup(argv[3]) : nullptr;
    if (pGroup == nullptr || loaded.doc->Variants().empty()) {
        return 2;
    }
    const std::unique_ptr<VLumivar> visualizer(CreateLumivar(argv[1], *loaded.doc->Variants().front(), *pGroup));
    return visualizer->Render(argv[4], L"png", 96, L"", 0, false, nullptr, nullptr) ? 0 : 1;
}
