// Builds a document from parsed ODX files: the variants with the services
// they see through inheritance, the state charts as state groups, the
// requests' constant bytes. Internal to the model library.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "model/Kelmar.h"

namespace Kelmar::NOdx {

// One parsed ODX file; `name` stands for it in messages.
struct VOdxFile {
    std::string name;
    pugi::xml_document xml;
    // The text `xml` was parsed from in place, when it was.
    std::string text;
    // Where each line begins in the text the parser saw, in bytes; kept only
    // when the reader is to note where objects stand.
    std::vector<std::size_t> lineStarts;
};

struct VOdxOutcome {
    std::unique_ptr<VEcuDoc> doc;
    // One line each, naming the file and what was passed over.
    std::vector<std::string> warnings;
};

// The document described by all the files together (the ODX files of one
// package, or a single one); VOdxError at the first problem found, and
// before anything is built when its variants hold more than `maxServices`
// services together or the files more than `maxLayers` layers. The files' XML is freed once what the document needs
// of it has been taken, before the variants are built.
// With `pSources`, where each state group, state, variant, service, request,
// transition and precondition stands goes there (the files' lineStarts
// filled), and the faults of the format passed over.
VOdxOutcome Read(const std::vector<VOdxFile*>& files, std::size_t maxServices, std::size_t maxLayers,
                 VSourceMap* pSources = nullptr);

}  // namespace Kelmar::NOdx
