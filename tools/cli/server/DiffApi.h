// GET /api/diff of lumivar serve NEW --compare OLD: for the chart shown, the
// changes since OLD that concern it and what to mark in NEW's drawing (the
// states and edges NEW added), besides those OLD's drawing had and NEW's has
// not, which the page lists.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <tuple>

#include "model/Kelmar.h"
#include "tools/cli/server/Query.h"

class VDiffApi {
public:
    // Compares once, here: the served document's model is not read again,
    // as renderings may be changing it (state managers are made on first
    // use). `newDoc` must outlive this object.
    VDiffApi(std::unique_ptr<Kelmar::VEcuDoc> pOldDoc, const Kelmar::VEcuDoc& newDoc, std::string oldFile,
             std::string newFile);
    ~VDiffApi();
    VDiffApi(const VDiffApi&) = delete;
    VDiffApi& operator=(const VDiffApi&) = delete;

    // ?variant&group[&language]: {"comparing": true, "old", "new", "summary", "changes": [the
    // entries of that variant and group and of the group itself, as lumivar
    // diff --format json lists them], "added": {"states", "edges"},
    // "removed": {...}}, names as drawn in that language (0 or absent: NEW's
    // default), edges {"from", "to", "label"}. 404 for an unknown variant or
    // group.
    std::string Answer(const VQueryParams& params) const;

private:
    std::unique_ptr<Kelmar::VEcuDoc> mpOldDoc;
    std::string mOldFile;
    std::string mNewFile;
    std::string mSummary;
    // Per variant and group of NEW, the entries' JSON texts.
    std::map<std::pair<std::string, std::string>, std::vector<std::string>> mChanges;
    std::map<std::string, std::vector<std::string>> mGroupChanges;  // the groups' own, by group
    // Per variant, group and language, the marks' JSON text.
    std::map<std::tuple<std::string, std::string, unsigned int>, std::string> mMarks;
    std::map<std::string, std::vector<std::string>> mGroupsOfVariant;  // NEW's ids
    unsigned int mDefaultLanguage = 0;
};
