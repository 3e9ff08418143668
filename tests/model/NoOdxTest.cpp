// A model library built without ODX support refuses ODX files and PDX
// packages, told by content, with one message; JSON still loads.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "model/EcuDocLoader.h"

namespace {

TEST(NoOdx, OdxAndPdxAreRefusedWithOneMessage) {
    for (const char* pContent : {"<?xml version=\"1.0\"?><ODX/>", "PK\x03\x04 rest of an archive"}) {
        const Kelmar::VLoadResult result = Kelmar::LoadEcuDocText(pContent, "ecu.json");
        EXPECT_EQ(result.doc, nullptr);
        EXPECT_EQ(result.error,
                  "ecu.json: ODX and PDX files cannot be read: this build of the model library has no ODX support");
    }
    EXPECT_NE(Kelmar::LoadEcuDocText("{}", "ecu.odx-d").doc, nullptr);
}

}  // namespace
