// The model library's ODX module: parsing ODX XML and unpacking PDX packages
// in memory, then building the document, with one message for the first
// thing wrong. Only this module links the XML and zip libraries.
#include "model/odx/OdxModule.h"

#include <memory>
#include <new>
#include <vector>

#include "model/TextPlace.h"
#include "model/odx/KelmarOdxExport.h"
#include "model/odx/OdxError.h"
#include "model/odx/OdxReader.h"
#include "model/odx/OdxText.h"
#include "model/odx/PdxArchive.h"
#include "model/odx/XmlMemory.h"
#include "platform/Unicode.h"

namespace Kelmar::NOdxModule {

namespace {

// Where each line of the text begins.
std::vector<std::size_t> LineStarts(std::string_view text) {
    std::vector<std::size_t> starts{0};
    for (std::size_t i = text.find('\n'); i != std::string_view::npos; i = text.find('\n', i + 1)) {
        starts.push_back(i + 1);
    }
    return starts;
}

// "LINE:COLUMN" of a byte offset, both from 1, the column in characters of
// UTF-8 text.
std::string Position(std::string_view text, std::size_t offset) {
    const VTextPlace place = VTextPlace::Of(text, offset);
    return std::to_string(place.Line()) + ":" + std::to_string(place.Column());
}

// The text the parser saw, which its error offsets count in: UTF-16 (told
// by its byte-order mark) converted to UTF-8, anything else as it is.
std::string ParsedText(std::string_view bytes) {
    const bool little = bytes.substr(0, 2) == "\xFF\xFE";
    if (!little && bytes.substr(0, 2) != "\xFE\xFF") {
        return std::string(bytes);
    }
    std::wstring units;
    // The byte-order mark too: the parser's text begins with it in UTF-8.
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const auto first = static_cast<unsigned char>(bytes[i]);
        const auto second = static_cast<unsigned char>(bytes[i + 1]);
        units.push_back(static_cast<wchar_t>(little ? first | (second << 8) : (first << 8) | second));
    }
    return NPlatform::Utf8FromWide(units);
}

// Refuses text the parser would read wrong (NOdxText::FindFault), at its
// line and column.
void RefuseMisreadText(const NOdx::VOdxFile& file, std::string_view bytes) {
    const bool utf16 = bytes.substr(0, 2) == "\xFF\xFE" || bytes.substr(0, 2) == "\xFE\xFF";
    const std::string converted = utf16 ? ParsedText(bytes) : std::string();
    const std::string_view text = utf16 ? std::string_view(converted) : bytes;
    if (const std::optional<NOdxText::VTextFault> fault = NOdxText::FindFault(text)) {
        throw NOdx::VOdxError(file.name, Position(text, fault->offset), fault->message);
    }
}

// The parse options: the text of an element that holds only text is kept in
// the element itself, not in a node of its own, which spares a third of the
// tree's memory.
constexpr unsigned int kParseOptions = pugi::parse_default | pugi::parse_embed_pcdata;

// Parses one file, all its allocations drawn on `budget`: in place when the
// text is owned (the file then holds it until the element tree is freed),
// else from the parser's copy.
void Parse(NOdx::VOdxFile& file, NOdxLoader::VOdxText& text, NXmlMemory::VBudget& budget, const VLoadLimits& limits,
           const VLoadOptions& options) {
    // Lines of the text as it is, before parsing in place changes it.
    if (options.sourceLocations) {
        file.lineStarts = LineStarts(ParsedText(text.bytes));
    }
    RefuseMisreadText(file, text.bytes);
    pugi::xml_parse_result parsed;
    if (text.pOwned != nullptr) {
        file.text = std::move(*text.pOwned);
        parsed = file.xml.load_buffer_inplace(file.text.data(), file.text.size(), kParseOptions, pugi::encoding_auto);
    } else {
        parsed = file.xml.load_buffer(text.bytes.data(), text.bytes.size(), kParseOptions, pugi::encoding_auto);
    }
    if (parsed.status == pugi::status_out_of_memory) {
        if (budget.Exceeded()) {
            throw NOdx::VOdxError(file.name, "",
                                  "parsing the XML takes more than " + NPdxArchive::SizeText(limits.maxXmlMemoryBytes) +
                                      " of memory, the limit of the load; the file is not read",
                                  VLoadLimit::XmlMemory);
        }
        throw std::bad_alloc();
    }
    if (!parsed) {
        // Parsing in place changed the text before the error's offset.
        const std::string original = text.pOwned != nullptr ? text.reread() : std::string();
        throw NOdx::VOdxError(file.name,
                              Position(ParsedText(text.pOwned != nullptr ? std::string_view(original) : text.bytes),
                                       static_cast<std::size_t>(parsed.offset)),
                              std::string("malformed XML: ") + parsed.description());
    }
    const pugi::xml_node root = file.xml.document_element();
    if (std::string_view(root.name()) != "ODX") {
        throw NOdx::VOdxError(file.name, "", std::string("not an ODX file: the root element is <") + root.name() + ">");
    }
}

VLoadResult Build(const std::vector<NOdx::VOdxFile*>& files, const VLoadLimits& limits, const VLoadOptions& options) {
    std::unique_ptr<VSourceMap> pSources;
    if (options.sourceLocations) {
        pSources = std::make_unique<VSourceMap>(VSourceMap::VFormat::Odx);
    }
    NOdx::VOdxOutcome outcome = NOdx::Read(files, limits.maxServices, limits.maxOdxLayers, pSources.get());
    if (outcome.doc) {
        outcome.doc->KeepSources(std::move(pSources));
    }
    return VLoadResult{std::move(outcome.doc), {}, std::move(outcome.warnings)};
}

VLoadResult Failure(const NOdx::VOdxError& error) {
    return VLoadResult{nullptr, error.Line(), {}, error.Limit()};
}

VLoadResult OutOfMemory(const std::string& sourceName) {
    return VLoadResult{nullptr, sourceName + ": not enough memory to load the description", {}};
}

VLoadResult LoadOdxXml(NOdxLoader::VOdxText& text, const std::string& sourceName, const VLoadLimits& limits,
                       const VLoadOptions& options) {
    try {
        if (text.bytes.size() > limits.maxOdxBytes) {
            throw NOdx::VOdxError(sourceName, "",
                                  "the file is larger than " + NPdxArchive::SizeText(limits.maxOdxBytes) +
                                      ", the limit of the load; it is not read",
                                  VLoadLimit::OdxBytes);
        }
        NOdx::VOdxFile file{sourceName, {}, {}, {}};
        {
            NXmlMemory::VBudget budget(limits.maxXmlMemoryBytes);
            Parse(file, text, budget, limits, options);
        }
        return Build({&file}, limits, options);
    } catch (const NOdx::VOdxError& error) {
        return Failure(error);
    } catch (const std::bad_alloc&) {
        return OutOfMemory(sourceName);
    }
}

VLoadResult LoadPdx(std::string_view bytes, const std::string& sourceName, const VLoadLimits& limits,
                    const VLoadOptions& options) {
    try {
        std::vector<NPdxArchive::VMember> members = NPdxArchive::ReadOdxMembers(bytes, sourceName, limits.maxOdxBytes);
        if (members.empty()) {
            throw NOdx::VOdxError(sourceName, "", "the archive holds no ODX file");
        }
        std::vector<std::unique_ptr<NOdx::VOdxFile>> files;
        std::vector<NOdx::VOdxFile*> order;
        {
            // One budget for the package's members together.
            NXmlMemory::VBudget budget(limits.maxXmlMemoryBytes);
            for (std::size_t index = 0; index < members.size(); ++index) {
                NPdxArchive::VMember& member = members[index];
                files.push_back(std::make_unique<NOdx::VOdxFile>());
                files.back()->name = sourceName + "/" + member.name;
                // The member inflated again, for a message on malformed XML.
                NOdxLoader::VOdxText memberText{
                    member.bytes, &member.bytes, [&, index] {
                        return NPdxArchive::ReadOdxMembers(bytes, sourceName, limits.maxOdxBytes)[index].bytes;
                    }};
                Parse(*files.back(), memberText, budget, limits, options);
                order.push_back(files.back().get());
            }
        }
        return Build(order, limits, options);
    } catch (const NOdx::VOdxError& error) {
        return Failure(error);
    } catch (const std::bad_alloc&) {
        return OutOfMemory(sourceName);
    }
}

}  // namespace

}  // namespace Kelmar::NOdxModule

extern "C" KELMAR_ODX_API const Kelmar::NOdxModule::VEntryPoints* KelmarOdxEntryPoints() {
    static constexpr Kelmar::NOdxModule::VEntryPoints kEntryPoints{&Kelmar::NOdxModule::LoadOdxXml,
                                                                   &Kelmar::NOdxModule::LoadPdx};
    return &kEntryPoints;
}
