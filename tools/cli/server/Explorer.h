// What the served page asks of a description: its outline, the image of one
// configuration, the drawing's layout and the state under a pixel of that
// image. Answers are JSON texts and image bytes; refusals are VRequestError.
//
// Each configuration has a visualizer of its own, kept with what it drew so
// that the same configuration renders once. Renderings take turns (the
// component's temporary files have fixed names, and a rendering walks the
// model, whose state managers are made on first use); hit tests of a drawn
// configuration read only its own visualizer and what was gathered from the
// model when it was drawn, so they never wait for a rendering of another
// configuration. A configuration that is being drawn again (another format
// of the same drawing) answers hit tests once that rendering ends.
#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

#include "model/Kelmar.h"
#include "tools/cli/server/Query.h"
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

// An image answer and the configuration it shows.
struct VImageAnswer {
    std::shared_ptr<const std::string> mpBytes;
    std::string mContentType;
    // The configuration's canonical name, as the JSON answers carry it.
    std::string mConfiguration;
    // A file name for a download: letters, digits, "-", "_" and "." only.
    std::string mFileName;
    bool mDownload = false;
};

class VExplorer {
public:
    // `warnings`: what the loader left out of the description, one line each.
    VExplorer(std::unique_ptr<Kelmar::VEcuDoc> pDoc, VRenderSettings settings, std::vector<std::string> warnings = {});
    ~VExplorer();
    VExplorer(const VExplorer&) = delete;
    VExplorer& operator=(const VExplorer&) = delete;

    // Pixel positions accepted by At, in either direction from the image's
    // corner.
    static constexpr int MaxPixel = 1000000;
    // Configurations kept with their visualizer and images.
    static constexpr std::size_t CacheSize = 32;

    // GET /api/description[?language=N]: languages, state groups with their
    // states, variants with their services, the loader's warnings; names in
    // that language.
    std::string Description(const VQueryParams& params) const;
    // GET /api/image?variant&group[&language&qualified&colors&highlight
    // &style=full|compact|auto&format=png|svg&download=1]; the style full
    // unless named, auto the default for the chart (DefaultStyle).
    VImageAnswer Image(const VQueryParams& params);
    // GET /api/at?...&x&y: the state drawn at that pixel of the PNG, the
    // services leaving and entering it and whether the highlighted service
    // may run there.
    std::string At(const VQueryParams& params);
    // GET /api/layout?...: the image's size in pixels at the resolution, each
    // node's box in those pixels (the pixels /api/at takes), the start
    // state, the services' colours (the layout tool's name and "#rrggbb"),
    // the style and the states drawn gray.
    std::string Layout(const VQueryParams& params);

    // Renderings run so far (every format), successful or not.
    int RenderCount() const;

private:
    struct VConfiguration;
    struct VEntry;
    enum class VProduct { Png, Svg, Layout };

    VConfiguration Resolve(const VQuery& query);
    // The style "auto" stands for: compact for charts with
    // more parallel edges than states, full for the others.
    VLumivarStyle DefaultStyle(const VConfiguration& configuration);
    std::shared_ptr<VEntry> Entry(const VConfiguration& configuration);
    // The product of `entry`, drawn first when it is not yet; the layout
    // comes with the view, which is then the SVG.
    std::shared_ptr<const std::string> Drawn(VEntry& entry, VProduct product);
    // The view of `entry` drawn (the SVG when no image is yet).
    void DrawnView(VEntry& entry);
    // Each product, under the rendering's turn and the entry's exclusive
    // lock. The view: the first image, with what hit tests and the layout
    // read. Another image: by a visualizer of its own. The layout: from the
    // view's reading of the layout tool's output.
    void DrawView(VEntry& entry, VProduct image);
    void DrawImage(VEntry& entry, VProduct image);
    void DrawLayout(VEntry& entry);
    std::string RenderFile(VLumivar& visualizer, const VConfiguration& configuration, VProduct image);

    std::unique_ptr<Kelmar::VEcuDoc> mpDoc;
    VRenderSettings mSettings;
    std::map<unsigned int, std::string> mDescriptions;  // per language id, made once

    std::mutex mEntriesMutex;
    std::list<std::shared_ptr<VEntry>> mEntries;  // most recently used first
    std::map<std::tuple<const Kelmar::VVariant*, const Kelmar::VStateGroup*, unsigned int>, VLumivarStyle>
        mDefaultStyles;
    std::mutex mRenderMutex;  // held by the rendering under way
    std::atomic<int> mRenderCount{0};
};
