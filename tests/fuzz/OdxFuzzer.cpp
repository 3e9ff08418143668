// The ODX reader on arbitrary XML, as one file or as the members of a
// package: a document or one message, never a crash, a leak or a sanitizer
// report; and what loads, written as a JSON description and loaded again,
// gives the same document.
//
// The first byte chooses the form (its value modulo 3): 0 the rest as an ODX
// file, 1 the rest as the one member of a package, 2 the rest as two members
// split at the first kMemberSeparator.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "model/EcuDocLoader.h"
#include "model/EcuDocWriter.h"
#include "tests/support/ZipBuilder.h"

namespace {

constexpr std::string_view kMemberSeparator = "<!--member-->";

bool OneLine(const std::string& text) {
    return text.find_first_of('\n') == std::string::npos && text.find('\0') == std::string::npos;
}

void Check(bool holds) {
    if (!holds) {
        std::abort();
    }
}

// Small limits keep each input's time and memory small.
Kelmar::VLoadLimits Limits() {
    Kelmar::VLoadLimits limits;
    limits.maxOdxBytes = std::size_t{1} << 20;
    limits.maxXmlMemoryBytes = std::size_t{64} << 20;
    limits.maxServices = 100000;
    return limits;
}

std::string Input(std::string_view data, std::string& name) {
    const int form = data.empty() ? 0 : static_cast<unsigned char>(data.front()) % 3;
    std::string_view rest = data.empty() ? data : data.substr(1);
    if (form == 0) {
        name = "fuzz.odx-d";
        return std::string(rest);
    }
    name = "fuzz.pdx";
    if (form == 1) {
        return NTestEnvironment::BuildZip({{"fuzz.odx-d", std::string(rest)}});
    }
    const std::size_t split = rest.find(kMemberSeparator);
    const std::string_view first = rest.substr(0, split);
    const std::string_view second =
        split == std::string_view::npos ? std::string_view() : rest.substr(split + kMemberSeparator.size());
    return NTestEnvironment::BuildZip({{"a.odx-d", std::string(first)}, {"b/b.odx-d", std::string(second)}});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t size) {
    std::string name;
    const std::string text = Input(std::string_view(reinterpret_cast<const char*>(pData), size), name);
    const Kelmar::VLoadResult result = Kelmar::LoadEcuDocText(text, name, Limits());
    Check((result.doc == nullptr) != result.error.empty() && OneLine(result.error));
    for (const std::string& warning : result.warnings) {
        Check(result.doc != nullptr && OneLine(warning));
    }
    if (result.doc == nullptr) {
        return 0;
    }
    Kelmar::VEcuDocTraverser traverser;
    result.doc->Accept(traverser);
    // The round trip: the JSON form loads, without warnings, to a document
    // that writes the same JSON.
    const std::string json = Kelmar::WriteEcuDocJson(*result.doc);
    const Kelmar::VLoadResult again = Kelmar::LoadEcuDocText(json, "fuzz.json");
    Check(again.doc != nullptr && again.warnings.empty());
    Check(Kelmar::WriteEcuDocJson(*again.doc) == json);
    return 0;
}
