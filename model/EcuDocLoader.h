// Reads an ECU description file (JSON) into a new document.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "model/Kelmar.h"

namespace Kelmar {

struct VLoadResult {
    // The whole document, or null when the file could not be read or is not a
    // valid description; a bad file never gives a partial document.
    std::unique_ptr<VEcuDoc> doc;
    // One line naming the file, the place and what is wrong: for syntax errors
    // "FILE:LINE:COLUMN: message", otherwise "FILE: /json/pointer: message".
    // Empty on success.
    std::string error;
};

KELMAR_API VLoadResult LoadEcuDocFile(const std::filesystem::path& path);

// The same for a text already in memory; `sourceName` stands for the file in
// messages.
KELMAR_API VLoadResult LoadEcuDocText(const std::string& text, const std::string& sourceName);

}  // namespace Kelmar
