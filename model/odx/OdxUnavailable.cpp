// The model library built without the XML and zip libraries ODX needs.
#include "model/odx/OdxLoader.h"

namespace Kelmar::NOdxLoader {

namespace {

VLoadResult Refused(const std::string& sourceName) {
    return VLoadResult{nullptr,
                       sourceName +
                           ": ODX and PDX files cannot be read: this build of the model library has no ODX support",
                       {}};
}

}  // namespace

VLoadResult LoadOdxXml(VOdxText& /*text*/, const std::string& sourceName, const VLoadLimits& /*limits*/,
                       const VLoadOptions& /*options*/) {
    return Refused(sourceName);
}

VLoadResult LoadPdx(std::string_view /*bytes*/, const std::string& sourceName, const VLoadLimits& /*limits*/,
                    const VLoadOptions& /*options*/) {
    return Refused(sourceName);
}

}  // namespace Kelmar::NOdxLoader
