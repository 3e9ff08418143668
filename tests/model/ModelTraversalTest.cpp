// The document walk: which hooks run, in which order, and that the base hooks
// are what descends into the children.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/Kelmar.h"

namespace {

using namespace Kelmar;

std::string Narrow(const std::wstring& text) {
    return std::string(text.begin(), text.end());
}

// Records every hook and walks on through the base versions.
class VRecorder : public VEcuDocTraverser {
public:
    std::vector<std::string> mCalls;

protected:
    void DescendVariant(VVariant& variant) override {
        mCalls.push_back("variant " + Narrow(variant.Id()));
        VEcuDocTraverser::DescendVariant(variant);
        mCalls.push_back("end " + Narrow(variant.Id()));
    }
    void DescendDiagInstance(VDiagInstance& instance) override {
        mCalls.push_back("instance " + Narrow(instance.Id()));
        VEcuDocTraverser::DescendDiagInstance(instance);
    }
    void DescendService(VService& service) override {
        mCalls.push_back("service " + Narrow(service.GetNamePaths()));
        VEcuDocTraverser::DescendService(service);
    }
};

// Two variants; in the first, instances are added to the classes out of
// class order, so the walk must sort them by class.
class TraversalTest : public ::testing::Test {
protected:
    void SetUp() override {
        VProtocolService& dsc = *mDoc.AddProtocolService(L"DSC", {0x10});
        VVariant& body = *mDoc.AddVariant(L"Body", L"Body");
        VDiagClassTemplate& session = *body.AddDiagClass(L"Session", L"Session");
        VDiagClassTemplate& reset = *body.AddDiagClass(L"Reset", L"Reset");
        VDiagInstance& hard = *reset.AddInstance(L"Hard", L"Hard");
        VDiagInstance& extended = *session.AddInstance(L"Extended", L"Extended");
        VDiagInstance& soft = *reset.AddInstance(L"Soft", L"Soft");
        VDiagInstance& programming = *session.AddInstance(L"Programming", L"Programming");
        extended.AddService(L"Start", L"Start", dsc);
        extended.AddService(L"Stop", L"Stop", dsc);
        hard.AddService(L"Run", L"Run", dsc);
        soft.AddService(L"Run", L"Run", dsc);
        (void)programming;  // an instance without services
        VVariant& gateway = *mDoc.AddVariant(L"Gateway", L"Gateway");
        gateway.AddDiagClass(L"Empty", L"Empty");
        gateway.AddDiagClass(L"Routing", L"Routing")
            ->AddInstance(L"Table", L"Table")
            ->AddService(L"Read", L"Read", dsc);
    }

    VEcuDoc mDoc;
};

TEST_F(TraversalTest, VisitsEveryObjectInDocumentOrder) {
    VRecorder recorder;
    mDoc.Accept(recorder);
    const std::vector<std::string> expected = {
        "variant Body",
        "instance Extended",
        "service Session.Extended.Start",
        "service Session.Extended.Stop",
        "instance Programming",
        "instance Hard",
        "service Reset.Hard.Run",
        "instance Soft",
        "service Reset.Soft.Run",
        "end Body",
        "variant Gateway",
        "instance Table",
        "service Routing.Table.Read",
        "end Gateway",
    };
    EXPECT_EQ(recorder.mCalls, expected);
}

TEST_F(TraversalTest, DiagInstancesAreOrderedByClassThenByInsertion) {
    std::vector<std::string> ids;
    for (const VDiagInstance* pInstance : mDoc.FindVariant(L"Body")->DiagInstances()) {
        ids.push_back(Narrow(pInstance->Id()));
    }
    EXPECT_EQ(ids, (std::vector<std::string>{"Extended", "Programming", "Hard", "Soft"}));
}

// Overriding a hook without calling the base stops the walk at that level:
// the document itself only offers the variants.
class VVariantOnly : public VEcuDocTraverser {
public:
    std::vector<std::string> mCalls;

protected:
    void DescendVariant(VVariant& variant) override { mCalls.push_back("variant " + Narrow(variant.Id())); }
    void DescendDiagInstance(VDiagInstance& instance) override {
        mCalls.push_back("instance " + Narrow(instance.Id()));
    }
};

TEST_F(TraversalTest, AHookThatDoesNotCallTheBaseStopsTheDescent) {
    VVariantOnly traverser;
    mDoc.Accept(traverser);
    EXPECT_EQ(traverser.mCalls, (std::vector<std::string>{"variant Body", "variant Gateway"}));
}

// Only the service hook is overridden: the base variant and instance hooks
// must still reach every service.
class VServiceCollector : public VEcuDocTraverser {
public:
    std::vector<const VService*> mServices;

protected:
    void DescendService(VService& service) override { mServices.push_back(&service); }
};

TEST_F(TraversalTest, BaseHooksReachEveryServiceThroughVirtualCalls) {
    VServiceCollector collector;
    mDoc.Accept(collector);
    ASSERT_EQ(collector.mServices.size(), 5u);
    EXPECT_EQ(collector.mServices.front(), mDoc.FindVariant(L"Body")->FindService(L"Session.Extended.Start"));
    EXPECT_EQ(collector.mServices.back(), mDoc.FindVariant(L"Gateway")->FindService(L"Routing.Table.Read"));
}

TEST(TraversalEmptyTest, AnEmptyDocumentCallsNoHook) {
    VEcuDoc doc;
    VRecorder recorder;
    doc.Accept(recorder);
    EXPECT_TRUE(recorder.mCalls.empty());
}

}  // namespace
