// Reads an ECU description file into a new document: a JSON description,
// an ODX file (XML) or a PDX package (a zip archive of ODX files), told apart
// by their content: zip archives by their signature, XML by its first
// character "<" (after an optional byte-order mark and blanks), everything
// else as JSON. Without ODX support built in, ODX and PDX files are refused.
// The JSON format and its rules are described in docs/description-format.md,
// the mapping of ODX onto the document in docs/odx.md.
#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "model/Kelmar.h"

namespace Kelmar {

// The limit of VLoadLimits that refused a file, for a host that tells the
// user which one to raise.
enum class VLoadLimit {
    None,       // no limit refused the file (it loaded, or failed otherwise)
    OdxBytes,   // VLoadLimits::maxOdxBytes
    XmlMemory,  // VLoadLimits::maxXmlMemoryBytes
    Services,   // VLoadLimits::maxServices
    Layers,     // VLoadLimits::maxOdxLayers
};

struct VLoadResult {
    // The whole document, or null when the file could not be read or is not a
    // valid description; a bad file never gives a partial document.
    std::unique_ptr<VEcuDoc> doc;
    // One line naming the file, the place and what is wrong (the forms are
    // listed in docs/description-format.md and docs/odx.md). Empty on
    // success.
    std::string error;
    // What a loaded document leaves out or changes from the file, one line
    // each beginning with the file's name: "FILE: warning: ...".
    std::vector<std::string> warnings;
    // The limit that refused the file; None when none did.
    VLoadLimit refusedBy = VLoadLimit::None;
};

// What loading an ODX file or PDX package may take, so that a small hostile
// package cannot exhaust memory. Each limit exceeded refuses the file with one
// message naming the limit; a host raises them for descriptions larger than
// the defaults allow. JSON descriptions are not limited.
struct VLoadLimits {
    static constexpr std::size_t kMebibyte = std::size_t{1024} * 1024;
    // The uncompressed ODX text: of the file, or of all ODX members of a
    // package together. A package member is never inflated past it, whatever
    // size the archive declares.
    std::size_t maxOdxBytes = 256 * kMebibyte;
    // What parsing the XML of the file or package allocates: the element tree
    // (for ODX files some two to three times the text), and a copy of the text
    // where the parser takes one (for LoadEcuDocText; a file's or a package
    // member's own text is parsed in place).
    std::size_t maxXmlMemoryBytes = 1024 * kMebibyte;
    // The services all variants hold together: variants that inherit make
    // the document far larger than the file (each service takes about a
    // kilobyte), so that a file of some hundred kilobytes could otherwise
    // ask for gigabytes.
    std::size_t maxServices = 1000000;
    // The layers (protocols, functional groups, shared data, base and ECU
    // variants) of the file or package together, counted before inheritance
    // is resolved.
    std::size_t maxOdxLayers = 100000;
};

// Any allocation failure while loading ends in a VLoadResult with the message
// "FILE: not enough memory to load the description", never in an exception.
KELMAR_API VLoadResult LoadEcuDocFile(const std::filesystem::path& path);
KELMAR_API VLoadResult LoadEcuDocFile(const std::filesystem::path& path, const VLoadLimits& limits);

// What a load keeps beside the document.
struct VLoadOptions {
    // Where each object stands in the file, and the faults of the file's own
    // format passed over (VEcuDoc::Sources).
    bool sourceLocations = false;
};

KELMAR_API VLoadResult LoadEcuDocFile(const std::filesystem::path& path, const VLoadLimits& limits,
                                      const VLoadOptions& options);

// The same for a file's content already in memory; `sourceName` stands for the file in
// messages.
KELMAR_API VLoadResult LoadEcuDocText(const std::string& text, const std::string& sourceName);
KELMAR_API VLoadResult LoadEcuDocText(const std::string& text, const std::string& sourceName,
                                      const VLoadLimits& limits);
KELMAR_API VLoadResult LoadEcuDocText(const std::string& text, const std::string& sourceName, const VLoadLimits& limits,
                                      const VLoadOptions& options);

}  // namespace Kelmar
