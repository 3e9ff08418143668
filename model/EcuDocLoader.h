// Reads an ECU description file into a new document: a JSON description,
// an ODX file (XML) or a PDX package (a zip archive of ODX files), told apart
// by their content: zip archives by their signature, XML by its first
// character "<" (after an optional byte-order mark and blanks), everything
// else as JSON. Without ODX support built in, ODX and PDX files are refused.
// The JSON format and its rules are described in docs/description-format.md,
// the mapping of ODX onto the document in docs/odx.md.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "model/Kelmar.h"

namespace Kelmar {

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
};

KELMAR_API VLoadResult LoadEcuDocFile(const std::filesystem::path& path);

// The same for a file's content already in memory; `sourceName` stands for the file in
// messages.
KELMAR_API VLoadResult LoadEcuDocText(const std::string& text, const std::string& sourceName);

}  // namespace Kelmar
