// What the served page asks of a description: its outline, the image of one
// configuration and the state under a pixel of that image. Answers are JSON
// texts and PNG bytes; refusals are VRequestError.
//
// Every use of the component and of the model's mutable parts is serialised:
// one rendering or hit test at a time. Each configuration has a visualizer of
// its own, kept with its image so that the same configuration renders once.
#pragma once

#include <filesystem>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "model/Kelmar.h"
#include "tools/cli/serve/Query.h"
#include "visualizer/VLumivar.h"

struct VRenderSettings {
    std::string mLayoutTool = "dot";
    std::string mFont;
    int mDpi = 96;
    // Where images are written before they are read into memory; owned by
    // the caller, private to this process.
    std::filesystem::path mImageDir;
    // Failures the component has reported so far (a command that failed or
    // ran out of time); a rendering during which it grows is refused. Null:
    // none are counted.
    std::function<unsigned long()> mFailureCount;
};

class VExplorer {
public:
    VExplorer(std::unique_ptr<Kelmar::VEcuDoc> pDoc, VRenderSettings settings);
    ~VExplorer();
    VExplorer(const VExplorer&) = delete;
    VExplorer& operator=(const VExplorer&) = delete;

    // Pixel positions accepted by At, in either direction from the image's
    // corner.
    static constexpr int MaxPixel = 1000000;
    // Configurations kept with their visualizer and image.
    static constexpr std::size_t CacheSize = 32;

    // GET /api/description[?language=N]: languages, state groups with their
    // states, variants with their services; names in that language.
    std::string Description(const VQueryParams& params) const;
    // GET /api/image?variant&group[&language&qualified&colors&highlight]: PNG.
    std::shared_ptr<const std::string> Image(const VQueryParams& params);
    // GET /api/at?...&x&y: the state drawn at that pixel, the services leaving
    // and entering it and whether the highlighted service may run there.
    std::string At(const VQueryParams& params);

    // Renderings run so far, successful or not.
    int RenderCount() const;

private:
    struct VConfiguration;
    struct VEntry;

    VConfiguration Resolve(const VQuery& query) const;
    VEntry& Drawn(const VConfiguration& configuration);

    std::unique_ptr<Kelmar::VEcuDoc> mpDoc;
    VRenderSettings mSettings;
    std::map<unsigned int, std::string> mDescriptions;  // per language id, made once

    mutable std::mutex mMutex;
    std::list<VEntry> mEntries;  // most recently used first
    int mRenderCount = 0;
};
