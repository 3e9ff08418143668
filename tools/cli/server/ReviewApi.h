// GET /api/check, /api/matrix and /api/path of lumivar serve: the findings
// of the chart shown, the variant's service matrix, and the shortest
// sequence of services into a combination of states. They read a copy of
// the description of their own, loaded with its source locations, which no
// rendering changes (renderings make state managers on first use); the
// findings are worked out once, here.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "model/Kelmar.h"
#include "tools/cli/server/Query.h"

class VReviewApi {
public:
    // `file` names the description in the findings' locations.
    VReviewApi(std::unique_ptr<Kelmar::VEcuDoc> pDoc, const std::string& file);
    ~VReviewApi();
    VReviewApi(const VReviewApi&) = delete;
    VReviewApi& operator=(const VReviewApi&) = delete;

    // ?variant&group: {"configuration", "summary", "findings": [as lumivar
    // check --format json lists them: the chart's own and the file's]}.
    std::string Check(const VQueryParams& params) const;
    // ?variant[&language]: {"configuration", "matrix": lumivar matrix
    // --format json of every group the variant sees}.
    std::string Matrix(const VQueryParams& params) const;
    // ?variant&to[&from][&language]: {"configuration", "path": lumivar path
    // --format json}. 400 for a malformed or unknown combination.
    std::string Path(const VQueryParams& params) const;

private:
    const Kelmar::VVariant& Variant(const std::string& id) const;
    unsigned int Language(unsigned int asked) const;

    std::unique_ptr<Kelmar::VEcuDoc> mpDoc;
    // The findings' JSON texts by variant and group ("" for the file's).
    std::map<std::pair<std::string, std::string>, std::vector<std::string>> mFindings;
    std::map<std::pair<std::string, std::string>, std::string> mSummaries;
    // Matrix and path walk the model; one request at a time.
    mutable std::mutex mMutex;
};
