// A visualizer over a sample document, walked without rendering.
#pragma once

#include <memory>

#include "tests/support/SampleDocs.h"
#include "visualizer/VLumivarImpl.h"

struct VWalkFixture {
    NSampleDocs::VDoc doc = NSampleDocs::MakeEmptyDoc();
    std::unique_ptr<VLumivarImpl> impl;

    // The visualizer for `group`, made on first use.
    VLumivarImpl& For(Kelmar::VStateGroup& group) {
        if (!impl) {
            impl = std::make_unique<VLumivarImpl>(L"dot", *doc.pVariant, group);
            impl->mLanguageId = NSampleDocs::kEnglish;
        }
        return *impl;
    }

    // One walk, as the DOT file writer does it.
    void Walk() {
        impl->mNodes.clear();
        impl->mEdges.clear();
        doc.doc->Accept(*impl);
    }
};
