// Where the objects of a loaded document stand in the description file, for
// tools that point a reader at the file (a check's findings). Kept only when
// the loader is asked for it (VLoadOptions::mSourceLocations), so that an
// ordinary load spends nothing on it.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "model/KelmarExport.h"

namespace Kelmar {

// One place in a description file.
struct VSourceLocation {
    // The file, or "ARCHIVE/MEMBER" within a package, as load messages name it.
    std::string mFile;
    // ODX: the element's line, from 1; 0 for JSON, whose places are pointers.
    std::size_t mLine = 0;
    // JSON: the JSON pointer ("/" for the document itself); ODX: the element's
    // XPath-like path, as load errors write it.
    std::string mPath;
};

// A fault of the file's own format that the loader passed over to build the
// document, which a check reports. `mRule` is a stable identifier.
struct VFormatFinding {
    std::string mRule;
    bool mError = false;  // else a warning
    std::string mMessage;
    VSourceLocation mLocation;
    // The state group it concerns (a VStateGroup, not owned), if one.
    const void* pStateGroup = nullptr;
};

// Locations by model object. The keys are the objects themselves, and for
// what is no object of its own a pair:
// - a state group, a state, a variant, a service: the object;
// - a transition: (its VStateManager, its source VState);
// - an alternative transition: its VAlternativeTransition element;
// - a precondition: (its VStateManager, the VState it names);
// - a service's request: (the VService, its VProtocolService).
class KELMAR_API VSourceMap {
public:
    enum class VFormat { Json, Odx };

    explicit VSourceMap(VFormat format) : mFormat(format) {}

    VFormat Format() const { return mFormat; }

    // A later location for the same key replaces the earlier one.
    void Add(const void* pObject, VSourceLocation location, const void* pPart = nullptr) {
        mLocations[VKey{pObject, pPart}] = std::move(location);
    }
    // Null when the loader kept no location for the key.
    const VSourceLocation* Find(const void* pObject, const void* pPart = nullptr) const {
        const auto found = mLocations.find(VKey{pObject, pPart});
        return found == mLocations.end() ? nullptr : &found->second;
    }

    void AddFinding(VFormatFinding finding) { mFindings.push_back(std::move(finding)); }
    const std::vector<VFormatFinding>& Findings() const { return mFindings; }

    // A load warning (one of VLoadResult::warnings, as written there) that
    // concerns one state group: of every variant that sees it, or of one
    // variant only. Objects not owned.
    struct VGroupWarning {
        std::string mWarning;
        const void* pStateGroup = nullptr;
        const void* pVariant = nullptr;  // null: every variant
    };
    void AddGroupWarning(VGroupWarning warning) { mGroupWarnings.push_back(std::move(warning)); }
    const std::vector<VGroupWarning>& GroupWarnings() const { return mGroupWarnings; }

private:
    using VKey = std::pair<const void*, const void*>;
    struct VKeyHash {
        std::size_t operator()(const VKey& key) const {
            const std::size_t first = std::hash<const void*>()(key.first);
            return first ^ (std::hash<const void*>()(key.second) + 0x9E3779B97F4A7C15ull + (first << 6) + (first >> 2));
        }
    };

    VFormat mFormat;
    std::unordered_map<VKey, VSourceLocation, VKeyHash> mLocations;
    std::vector<VFormatFinding> mFindings;
    std::vector<VGroupWarning> mGroupWarnings;
};

}  // namespace Kelmar
