// Builds a document from the parsed tree of a description file. Internal to
// the model library.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>

#include "model/JsonDocument.h"
#include "model/Kelmar.h"

namespace Kelmar::NEcuDocReader {

// What is wrong with a description, and where: a JSON pointer into the file.
class VReadError : public std::runtime_error {
public:
    VReadError(std::string pointer, const std::string& message)
        : std::runtime_error(message), mPointer(std::move(pointer)) {}
    const std::string& Pointer() const { return mPointer; }

private:
    std::string mPointer;
};

// The whole document, or VReadError at the first problem found. With
// `pSources`, the place of each state group, state, variant, service,
// request, transition and precondition goes there, in the file
// `sourceName`.
std::unique_ptr<VEcuDoc> Read(const NJsonDocument::VTree& tree, VSourceMap* pSources = nullptr,
                              const std::string& sourceName = {});

}  // namespace Kelmar::NEcuDocReader
