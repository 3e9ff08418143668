// Reads an ECU description file into a new document: a JSON description
// (below), an ODX file (XML) or a PDX package (a zip archive of ODX files),
// told apart by their content: zip archives by their signature, XML by its
// first character "<" (after an optional byte-order mark and blanks),
// everything else as JSON. How ODX maps onto the document is described in the
// README; without ODX support built in, ODX and PDX files are refused.
//
// A JSON description is one object with the optional members "languages",
// "defaultLanguage", "stateGroups", "protocolServices" and "variants"; every
// object in it takes only its own members, each at most once.
// - Languages: { "id": unsigned number, "name": text }. The default language
//   is "defaultLanguage" (a declared id), else the first one declared.
// - Names ("name" of groups, states, variants, classes, instances, services):
//   a string for every language, or an object from a declared language id in
//   decimal to the text. A missing name is the id.
// - Ids are non-empty strings, unique in their scope (instances: in their
//   variant); those of classes, instances and services hold no ".", which
//   joins them into a service's key.
// - "request" of a protocol service: bytes of two hex digits each, in either
//   case, with at most one blank between bytes: "10 03" or "1003"; "" for
//   none.
// - Instances: "activated" (boolean, default true), "staticValue" (unsigned
//   integer up to 4294967295, optional).
// - Services: "protocolService" names a protocol service; "transitions" is
//   { groupId: [ [fromId, toId], ... ] } with one transition per source state,
//   "preconditions" is { groupId: [stateId, ...] } without repeats.
// Texts may not hold U+0000; text outside the Basic Multilingual Plane
// becomes surrogate pairs.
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
    // One line naming the file, the place and what is wrong: for syntax errors
    // (invalid UTF-8 included) "FILE:LINE:COLUMN: malformed JSON: ...", with
    // line and column counted from 1 and the column in characters; otherwise
    // "FILE: /json/pointer: message", where the document itself is "/"; for a
    // file that cannot be read "FILE: cannot read: reason". For ODX
    // "FILE:LINE:COLUMN: malformed XML: ..." or "FILE: /XPATH: message",
    // FILE being "ARCHIVE/MEMBER" within a package. Empty on success.
    std::string error;
    // What a loaded document leaves out or changes from the file, one line
    // each beginning with the file's name: "FILE: warning: ...".
    std::vector<std::string> warnings;
};

struct VLoadOptions {
    // Keep where each object stands in the file, and the faults of the
    // file's own format passed over (VEcuDoc::Sources).
    bool mSourceLocations = false;
};

KELMAR_API VLoadResult LoadEcuDocFile(const std::filesystem::path& path);
KELMAR_API VLoadResult LoadEcuDocFile(const std::filesystem::path& path, const VLoadOptions& options);

// The same for a file's content already in memory; `sourceName` stands for the file in
// messages.
KELMAR_API VLoadResult LoadEcuDocText(const std::string& text, const std::string& sourceName);
KELMAR_API VLoadResult LoadEcuDocText(const std::string& text, const std::string& sourceName,
                                      const VLoadOptions& options);

}  // namespace Kelmar
