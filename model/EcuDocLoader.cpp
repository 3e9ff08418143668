// Reading a description file: the text, its JSON, then the document, with one
// message for the first thing wrong.
#include "model/EcuDocLoader.h"

#include <cerrno>
#include <fstream>
#include <new>
#include <optional>
#include <sstream>
#include <string_view>
#include <system_error>

#include "model/EcuDocReader.h"
#include "model/JsonDocument.h"
#include "model/JsonPlaces.h"
#include "model/MessageText.h"
#include "model/StateNameClashes.h"
#include "model/odx/OdxLoader.h"
#include "platform/Unicode.h"

namespace Kelmar {

namespace {

std::string DisplayName(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// Names and keys quoted in a message may hold any character, U+0000
// included, which would end the message early wherever it is taken as a C
// string; every control character is written as \xHH.
VLoadResult Failure(const std::string& message) {
    return VLoadResult{nullptr, NMessageText::Printable(message), {}};
}

enum class VFormat { Json, Xml, Zip, WideJson };

// The encoding of a text in UTF-16 or UTF-32, with or without its
// byte-order mark, told from its first code unit (which a description in
// either begins with: a brace, a bracket, a blank or '<'), and where its
// first character after the mark lies; none for a text in bytes.
struct VWideText {
    const char* pName;
    std::size_t unitBytes;
    bool bigEndian;
    std::size_t start;
};

std::optional<VWideText> WideEncoding(std::string_view text) {
    const auto at = [&text](std::size_t i) { return i < text.size() ? static_cast<unsigned char>(text[i]) : 0x100u; };
    if (at(0) == 0xFF && at(1) == 0xFE && at(2) == 0 && at(3) == 0) {
        return VWideText{"UTF-32LE", 4, false, 4};
    }
    if (at(0) == 0 && at(1) == 0 && at(2) == 0xFE && at(3) == 0xFF) {
        return VWideText{"UTF-32BE", 4, true, 4};
    }
    if (at(0) == 0xFF && at(1) == 0xFE) {
        return VWideText{"UTF-16LE", 2, false, 2};
    }
    if (at(0) == 0xFE && at(1) == 0xFF) {
        return VWideText{"UTF-16BE", 2, true, 2};
    }
    if (text.size() >= 4 && at(0) != 0 && at(1) == 0 && at(2) == 0 && at(3) == 0) {
        return VWideText{"UTF-32LE", 4, false, 0};
    }
    if (text.size() >= 4 && at(0) == 0 && at(1) == 0 && at(2) == 0 && at(3) != 0) {
        return VWideText{"UTF-32BE", 4, true, 0};
    }
    if (text.size() >= 2 && at(0) != 0 && at(1) == 0) {
        return VWideText{"UTF-16LE", 2, false, 0};
    }
    if (text.size() >= 2 && at(0) == 0 && at(1) != 0) {
        return VWideText{"UTF-16BE", 2, true, 0};
    }
    return std::nullopt;
}

// The first character of a wide text that is not a blank; 0 when none is.
unsigned long FirstNonBlank(std::string_view text, const VWideText& wide) {
    for (std::size_t at = wide.start; at + wide.unitBytes <= text.size(); at += wide.unitBytes) {
        unsigned long unit = 0;
        for (std::size_t i = 0; i < wide.unitBytes; ++i) {
            const std::size_t byte = wide.bigEndian ? i : wide.unitBytes - 1 - i;
            unit = (unit << 8) | static_cast<unsigned char>(text[at + byte]);
        }
        if (unit != ' ' && unit != '\t' && unit != '\r' && unit != '\n') {
            return unit;
        }
    }
    return 0;
}

VFormat FormatOf(std::string_view text) {
    if (text.substr(0, 4) == "PK\x03\x04" || text.substr(0, 4) == "PK\x05\x06") {
        return VFormat::Zip;
    }
    // XML may come in UTF-16 (with its byte-order mark); JSON is UTF-8 only,
    // and a JSON text in a wider encoding is named as such.
    if (const std::optional<VWideText> wide = WideEncoding(text)) {
        return FirstNonBlank(text, *wide) == '<' ? VFormat::Xml : VFormat::WideJson;
    }
    if (text.substr(0, 3) == "\xEF\xBB\xBF") {
        text.remove_prefix(3);
    }
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    return first != std::string_view::npos && text[first] == '<' ? VFormat::Xml : VFormat::Json;
}

// States that share a name are told apart in a drawing by node ids of its
// own, but not by a reader of the description: each such name is a warning.
void WarnOfSharedStateNames(VLoadResult& result, const std::string& sourceName) {
    if (result.doc == nullptr) {
        return;
    }
    for (const auto& pGroup : result.doc->StateGroups()) {
        for (const VStateNameClash& clash : FindStateNameClashes(*pGroup, result.doc->Languages())) {
            std::string states;
            for (const VState* pState : clash.mStates) {
                states += (states.empty() ? "'" : ", '") + NPlatform::Utf8FromWide(pState->Id()) + "'";
            }
            result.warnings.push_back(NMessageText::Printable(
                sourceName + ": warning: state group '" + NPlatform::Utf8FromWide(pGroup->Id()) + "': states " +
                states + " share the name \"" + NPlatform::Utf8FromWide(clash.mName) + "\" in language " +
                std::to_string(clash.mLanguageId)));
        }
    }
}

// "FILE:LINE:COLUMN: POINTER: message" for a fault of a description's
// content, at the value the pointer names (`occurrence` as for
// NJsonPlaces::PlaceOfPointer), or at the value that holds it when it is
// missing.
std::string ContentError(std::string_view text, const std::string& sourceName, const std::string& pointer,
                         const std::string& message, std::size_t occurrence) {
    const NJsonPlaces::VJsonPlace place = NJsonPlaces::PlaceOfPointer(text, pointer, occurrence);
    std::string line = sourceName;
    if (place.line != 0) {
        line += ":" + std::to_string(place.line) + ":" + std::to_string(place.column);
    }
    return line + ": " + (pointer.empty() ? "/" : pointer) + ": " + message;
}

VLoadResult OutOfMemory(const std::string& sourceName) {
    return Failure(sourceName + ": not enough memory to load the description");
}

// `odx.pOwned`, when not null, holds `text`, which an ODX file's parser may
// then take over (see NOdxLoader::VOdxText).
VLoadResult LoadDocument(std::string_view text, NOdxLoader::VOdxText odx, const std::string& sourceName,
                         const VLoadLimits& limits, const VLoadOptions& options) {
    switch (FormatOf(text)) {
        case VFormat::Zip:
            return NOdxLoader::LoadPdx(text, sourceName, limits, options);
        case VFormat::Xml:
            odx.bytes = text;
            return NOdxLoader::LoadOdxXml(odx, sourceName, limits, options);
        case VFormat::WideJson:
            return Failure(sourceName + ": the description is in " + WideEncoding(text)->pName +
                           ", which JSON descriptions are not; save it as UTF-8");
        case VFormat::Json:
            break;
    }
    NJsonDocument::VParseOutcome parsed = NJsonDocument::Parse(text);
    if (!parsed.ok) {
        if (parsed.line == 0) {
            // The member given a second time.
            return Failure(ContentError(text, sourceName, parsed.pointer, parsed.message, 2));
        }
        return Failure(sourceName + ":" + std::to_string(parsed.line) + ":" + std::to_string(parsed.column) + ": " +
                       parsed.message);
    }
    try {
        std::unique_ptr<VSourceMap> pSources;
        if (options.sourceLocations) {
            pSources = std::make_unique<VSourceMap>(VSourceMap::VFormat::Json);
        }
        std::unique_ptr<VEcuDoc> pDoc = NEcuDocReader::Read(parsed.value, pSources.get(), sourceName);
        pDoc->KeepSources(std::move(pSources));
        return VLoadResult{std::move(pDoc), {}, {}};
    } catch (const NEcuDocReader::VReadError& error) {
        return Failure(ContentError(text, sourceName, error.Pointer(), error.what(), 1));
    } catch (const NJsonDocument::Json::exception& error) {
        // The reader checks every type before it reads a value, so this
        // means a fault of ours; it still must not end the host.
        return Failure(sourceName + ": cannot be read: " + error.what());
    }
}

VLoadResult LoadText(std::string_view text, NOdxLoader::VOdxText odx, const std::string& sourceName,
                     const VLoadLimits& limits, const VLoadOptions& options) {
    VLoadResult result = LoadDocument(text, std::move(odx), sourceName, limits, options);
    WarnOfSharedStateNames(result, sourceName);
    return result;
}

// The whole file, read into a string of its size where the size is known.
bool ReadWhole(std::ifstream& file, std::string& text) {
    file.seekg(0, std::ios::end);
    const std::streamoff size = file.tellg();
    file.seekg(0, std::ios::beg);
    if (size > 0 && file) {
        text.resize(static_cast<std::size_t>(size));
        file.read(text.data(), size);
        if (file.gcount() == size && file.peek() == std::char_traits<char>::eof()) {
            return !file.bad();
        }
        // The file changed while it was read: read it as a stream.
        file.clear();
        file.seekg(0, std::ios::beg);
    }
    file.clear();
    std::ostringstream stream;
    stream << file.rdbuf();
    if (file.bad() || stream.bad()) {
        return false;
    }
    text = std::move(stream).str();
    return true;
}

}  // namespace

VLoadResult LoadEcuDocText(const std::string& text, const std::string& sourceName, const VLoadLimits& limits) {
    return LoadEcuDocText(text, sourceName, limits, VLoadOptions());
}

VLoadResult LoadEcuDocText(const std::string& text, const std::string& sourceName, const VLoadLimits& limits,
                           const VLoadOptions& options) {
    try {
        return LoadText(text, {}, sourceName, limits, options);
    } catch (const std::bad_alloc&) {
        return OutOfMemory(sourceName);
    }
}

VLoadResult LoadEcuDocText(const std::string& text, const std::string& sourceName) {
    return LoadEcuDocText(text, sourceName, VLoadLimits());
}

VLoadResult LoadEcuDocFile(const std::filesystem::path& path, const VLoadLimits& limits) {
    return LoadEcuDocFile(path, limits, VLoadOptions());
}

VLoadResult LoadEcuDocFile(const std::filesystem::path& path, const VLoadLimits& limits, const VLoadOptions& options) {
    const std::string name = DisplayName(path);
    try {
        std::error_code status;
        if (std::filesystem::is_directory(path, status)) {
            return Failure(name + ": cannot read: " + std::make_error_code(std::errc::is_a_directory).message());
        }
        errno = 0;
        std::ifstream file(path, std::ios::binary);
        if (!file) {
            const int error = errno;
            return Failure(name + ": cannot read: " +
                           (error != 0 ? std::generic_category().message(error) : std::string("cannot open the file")));
        }
        std::string text;
        if (!ReadWhole(file, text)) {
            return Failure(name + ": cannot read: read error");
        }
        file.close();
        // If the file changes in between, a message on malformed XML may
        // count its place in the new text.
        const auto reread = [path] {
            std::ifstream again(path, std::ios::binary);
            std::string original;
            if (!again || !ReadWhole(again, original)) {
                original.clear();
            }
            return original;
        };
        return LoadText(text, NOdxLoader::VOdxText{{}, &text, reread}, name, limits, options);
    } catch (const std::bad_alloc&) {
        return OutOfMemory(name);
    }
}

VLoadResult LoadEcuDocFile(const std::filesystem::path& path) {
    return LoadEcuDocFile(path, VLoadLimits());
}

}  // namespace Kelmar
