// Building a document: unique ids per scope, lookups, name paths, and objects
// that stay where they were made.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "model/Kelmar.h"

namespace {

using namespace Kelmar;

// A document with one of everything, for the scope checks below.
struct VSmallDoc {
    // Must stay the first member: the references below are initialised in declaration order, each
    // from an object made through an earlier one, and they refer to objects that belong to this
    // document.
    VEcuDoc mDoc;
    VProtocolService& mProtocol = *mDoc.AddProtocolService(L"DSC", {0x10});
    VStateGroup& mGroup = *mDoc.AddStateGroup(L"Session", L"Session");
    VVariant& mVariant = *mDoc.AddVariant(L"Body", L"Body");
    VDiagClassTemplate& mClass = *mVariant.AddDiagClass(L"Ctrl", L"Ctrl");
    VDiagInstance& mInstance = *mClass.AddInstance(L"Ext", L"Ext");
};

// Each test gets a new object of its class and so a new small document. Inheriting it lets the
// test bodies use its members by name, and protected is enough because a test is a derived class.
class StructureTest : public ::testing::Test, protected VSmallDoc {};

// Both functions return whether their last Add gave an object rather than null, so duplicate must
// give false and elsewhere true.
struct ScopeCase {
    const char* what;
    // Adds an object whose id is already taken in the scope: must be refused.
    std::function<bool(VSmallDoc&)> duplicate;
    // Adds an object with the same id in another scope: must be accepted.
    std::function<bool(VSmallDoc&)> elsewhere;
};

TEST(IdScopeTest, IdsAreUniquePerScopeOnly) {
    // The rows show the scopes: state ids count within a group, class and instance ids within a
    // variant, service ids within an instance, and the others within the document. DSC and dsc are
    // accepted side by side, so ids are case-sensitive.
    const std::vector<ScopeCase> cases = {
        {"state in its group",
         [](VSmallDoc& p) {
             // The group starts without states, so the first A has to be added before a second can
             // be refused.
             p.mGroup.AddState(L"A", L"A");
             return p.mGroup.AddState(L"A", L"other") != nullptr;
         },
         [](VSmallDoc& p) {
             p.mGroup.AddState(L"A", L"A");
             return p.mDoc.AddStateGroup(L"Security", L"Security")->AddState(L"A", L"A") != nullptr;
         }},
        {"state group", [](VSmallDoc& p) { return p.mDoc.AddStateGroup(L"Session", L"x") != nullptr; },
         [](VSmallDoc& p) {
             // a state group's id says nothing about state ids
             return p.mGroup.AddState(L"Session", L"x") != nullptr;
         }},
        {"protocol service", [](VSmallDoc& p) { return p.mDoc.AddProtocolService(L"DSC", {}) != nullptr; },
         [](VSmallDoc& p) { return p.mDoc.AddProtocolService(L"dsc", {}) != nullptr; }},
        {"variant", [](VSmallDoc& p) { return p.mDoc.AddVariant(L"Body", L"x") != nullptr; },
         [](VSmallDoc& p) { return p.mDoc.AddVariant(L"Gateway", L"x") != nullptr; }},
        {"class in its variant", [](VSmallDoc& p) { return p.mVariant.AddDiagClass(L"Ctrl", L"x") != nullptr; },
         [](VSmallDoc& p) { return p.mDoc.AddVariant(L"Gw", L"Gw")->AddDiagClass(L"Ctrl", L"x") != nullptr; }},
        {"instance across the classes of a variant",
         [](VSmallDoc& p) { return p.mVariant.AddDiagClass(L"Other", L"x")->AddInstance(L"Ext", L"x") != nullptr; },
         [](VSmallDoc& p) {
             // Another class would not do: Ext in class Other of the same variant is refused just
             // above, so the other scope has to be a new variant.
             VVariant& other = *p.mDoc.AddVariant(L"Gw", L"Gw");
             return other.AddDiagClass(L"Ctrl", L"x")->AddInstance(L"Ext", L"x") != nullptr;
         }},
        {"service in its instance",
         [](VSmallDoc& p) {
             p.mInstance.AddService(L"Start", L"Start", p.mProtocol);
             return p.mInstance.AddService(L"Start", L"x", p.mProtocol) != nullptr;
         },
         [](VSmallDoc& p) {
             p.mInstance.AddService(L"Start", L"Start", p.mProtocol);
             return p.mClass.AddInstance(L"Prog", L"Prog")->AddService(L"Start", L"x", p.mProtocol) != nullptr;
         }},
    };
    for (const ScopeCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Each function gets a fresh document, so what duplicate adds cannot make elsewhere fail.
        VSmallDoc duplicate;
        EXPECT_FALSE(c.duplicate(duplicate));
        VSmallDoc elsewhere;
        EXPECT_TRUE(c.elsewhere(elsewhere));
    }
}

TEST_F(StructureTest, ARefusedAddLeavesTheCollectionsAsTheyWere) {
    mGroup.AddState(L"A", L"A");
    // The refusal comes from the class, but the instance must be kept out of the variant's list
    // too, hence the count of DiagInstances below.
    ASSERT_EQ(mClass.AddInstance(L"Ext", L"again"), nullptr);
    ASSERT_EQ(mGroup.AddState(L"A", L"again"), nullptr);
    EXPECT_EQ(mVariant.DiagInstances().size(), 1u);
    EXPECT_EQ(mGroup.States().Size(), 1u);
    EXPECT_STREQ(mGroup.States().Find(L"A")->GetName(0), L"A");
}

TEST_F(StructureTest, LookupsFindByIdAndAnswerNullOtherwise) {
    EXPECT_EQ(mDoc.FindStateGroup(L"Session"), &mGroup);
    EXPECT_EQ(mDoc.FindStateGroup(L"session"), nullptr);
    EXPECT_EQ(mDoc.FindProtocolService(L"DSC"), &mProtocol);
    EXPECT_EQ(mDoc.FindProtocolService(L"ECUReset"), nullptr);
    EXPECT_EQ(mDoc.FindVariant(L"Body"), &mVariant);
    EXPECT_EQ(mDoc.FindVariant(L""), nullptr);
    EXPECT_EQ(mGroup.States().Find(L"nothing"), nullptr);
}

TEST_F(StructureTest, ObjectsKnowWhereTheyBelong) {
    VState& state = *mGroup.AddState(L"A", L"A");
    VService& service = *mInstance.AddService(L"Start", L"Start", mProtocol);
    EXPECT_EQ(&state.StateGroup(), &mGroup);
    EXPECT_EQ(&service.DiagInstance(), &mInstance);
    EXPECT_EQ(&service.DiagClassServiceTemplate().ProtocolService(), &mProtocol);
    EXPECT_EQ(&mInstance.DiagClassTemplate(), &mClass);
    EXPECT_EQ(&mClass.Variant(), &mVariant);
    EXPECT_EQ(&mVariant.EcuDoc(), &mDoc);
    // VSmallDoc gave AddInstance just an id and a name: such an instance is active and has no
    // static value.
    EXPECT_TRUE(mInstance.IsActivated());
    EXPECT_EQ(mInstance.GetStaticValue(), nullptr);
}

TEST_F(StructureTest, InstancesKeepActivationAndStaticValue) {
    // Neither 0 nor 0xFFFFFFFF may stand for a missing value: both must come back through a
    // non-null object.
    VDiagInstance& off = *mClass.AddInstance(L"Off", L"Off", false, 0u);
    VDiagInstance& on = *mClass.AddInstance(L"On", L"On", true, 0xFFFFFFFFu);
    EXPECT_FALSE(off.IsActivated());
    ASSERT_NE(off.GetStaticValue(), nullptr);
    EXPECT_EQ(off.GetStaticValue()->GetStaticValue(), 0u);
    ASSERT_NE(on.GetStaticValue(), nullptr);
    EXPECT_EQ(on.GetStaticValue()->GetStaticValue(), 0xFFFFFFFFu);
}

TEST_F(StructureTest, NamePathsJoinClassInstanceAndServiceIds) {
    // Name and id differ here, so the expected path shows that it is built from ids.
    VService& start = *mInstance.AddService(L"Start", L"Start the session", mProtocol);
    VDiagInstance& prog = *mVariant.AddDiagClass(L"Reset", L"Reset")->AddInstance(L"Hard", L"Hard");
    VService& run = *prog.AddService(L"Run", L"Run", mProtocol);
    EXPECT_STREQ(start.GetNamePaths(), L"Ctrl.Ext.Start");
    EXPECT_STREQ(static_cast<const VQualified&>(run).GetNamePaths(), L"Reset.Hard.Run");
    EXPECT_EQ(mVariant.FindService(L"Ctrl.Ext.Start"), &start);
    EXPECT_EQ(mVariant.FindService(L"Reset.Hard.Run"), &run);
    EXPECT_EQ(mVariant.FindService(L"Ctrl.Ext"), nullptr);
    // Ctrl, Hard and Run each exist, but Hard belongs to Reset; a match must follow one real path.
    EXPECT_EQ(mVariant.FindService(L"Ctrl.Hard.Run"), nullptr);
}

TEST_F(StructureTest, ServicesSharingAKeyAreFoundInWalkOrder) {
    // Ids with dots (the loader refuses them, the builder does not) can give
    // two services one key; the one the walk reaches first is found. Here
    // that is the one added last, since its class comes first.
    VDiagClassTemplate& dotted = *mVariant.AddDiagClass(L"A.B", L"x");
    VDiagClassTemplate& plain = *mVariant.AddDiagClass(L"A", L"x");
    // Class A, instance B.C and service D join to A.B.C.D, the same key as class A.B, instance C
    // and service D.
    VService& addedFirst = *plain.AddInstance(L"B.C", L"x")->AddService(L"D", L"x", mProtocol);
    VService& walkedFirst = *dotted.AddInstance(L"C", L"x")->AddService(L"D", L"x", mProtocol);
    ASSERT_STREQ(walkedFirst.GetNamePaths(), addedFirst.GetNamePaths());
    EXPECT_EQ(mVariant.FindService(L"A.B.C.D"), &walkedFirst);
    VService& unique = *mInstance.AddService(L"Start", L"Start", mProtocol);
    EXPECT_EQ(mVariant.FindService(L"Ctrl.Ext.Start"), &unique);
    EXPECT_EQ(mVariant.FindService(L"A.B.C"), nullptr);
}

TEST_F(StructureTest, InstancesAddedInAnyClassOrderWalkByClass) {
    VDiagClassTemplate& second = *mVariant.AddDiagClass(L"Second", L"x");
    VDiagClassTemplate& third = *mVariant.AddDiagClass(L"Third", L"x");
    // mClass (first) already holds Ext.
    VDiagInstance& t1 = *third.AddInstance(L"T1", L"x");
    // The adds run T1, S1, F2, T2, S2, yet the walk must give the first, second and third class in
    // turn, with the instances of a class in the order they were added.
    VDiagInstance& s1 = *second.AddInstance(L"S1", L"x");
    VDiagInstance& f2 = *mClass.AddInstance(L"F2", L"x");
    VDiagInstance& t2 = *third.AddInstance(L"T2", L"x");
    VDiagInstance& s2 = *second.AddInstance(L"S2", L"x");
    const std::vector<VDiagInstance*> expected = {&mInstance, &f2, &s1, &s2, &t1, &t2};
    EXPECT_EQ(mVariant.DiagInstances(), expected);
}

// States live in blocks: reserved or not, a refused state must leave no
// trace in its block, and a state must not move when later ones need a new
// block.
TEST_F(StructureTest, StatesKeepInsertionOrderAndNeverMove) {
    struct VBlockCase {
        const char* what;
        std::size_t reserve;  // 0: none
    };
    // 200 states are added against a reserve of 0, 200 and 50, so the last case outgrows its
    // reserve.
    for (const VBlockCase& c :
         {VBlockCase{"grown", 0}, VBlockCase{"reserved for all", 200}, VBlockCase{"reserved for some", 50}}) {
        SCOPED_TRACE(c.what);
        VEcuDoc doc;
        VStateGroup& group = *doc.AddStateGroup(L"G", L"G");
        if (c.reserve != 0) {
            group.ReserveStates(c.reserve);
        }
        // Holds the addresses as AddState returned them. They are compared once the group is full,
        // when a state that had moved would show a different address.
        std::vector<VState*> made;
        for (int i = 0; i < 200; ++i) {
            made.push_back(group.AddState(L"S" + std::to_wstring(i), L"N" + std::to_wstring(i)));
            ASSERT_NE(made.back(), nullptr);
            if (i % 7 == 0) {
                // Offers an id that is already there: S0, just added, at i = 0, and S7 at i = 14.
                // The refusals thus fall between accepted states and must not leave gaps in the
                // walk below.
                ASSERT_EQ(group.AddState(L"S" + std::to_wstring(i / 2), L"twice"), nullptr);
            }
        }
        ASSERT_EQ(group.States().Size(), 200u);
        std::size_t index = 0;
        for (auto it = group.States().Begin(); it != group.States().End(); ++it, ++index) {
            EXPECT_EQ((*it).Get(), made[index]);
            EXPECT_EQ((*it)->Id(), L"S" + std::to_wstring(index));
            EXPECT_EQ(std::wstring((*it)->GetName(0)), L"N" + std::to_wstring(index));
            EXPECT_EQ(group.States().Find((*it)->Id()), made[index]);
        }
    }
}

// The id index keeps runs of colliding slots; removing one from the middle
// of a run must leave every other entry findable, wherever the table wraps.
struct VKeyed {
    // An id and its accessor are enough for VIdIndex to be used with this type.
    std::wstring mId;
    const std::wstring& Id() const { return mId; }
};

TEST(IdIndexTest, EraseKeepsEveryOtherEntryFindable) {
    struct VEraseCase {
        const char* what;
        std::size_t count;
        std::size_t eraseEvery;  // erase entries 0, n, 2n, ...
        bool reserveFirst;
    };
    for (const VEraseCase& c :
         {VEraseCase{"few, all erased", 5, 1, false}, VEraseCase{"grown, every third", 1000, 3, false},
          VEraseCase{"reserved, every other", 3000, 2, true}}) {
        SCOPED_TRACE(c.what);
        // Sized once and not grown afterwards: the index gives back the addresses of these
        // objects, so they must not move while it is in use.
        std::vector<VKeyed> objects(c.count);
        VIdIndex<VKeyed> index;
        if (c.reserveFirst) {
            index.Reserve(c.count);
        }
        for (std::size_t i = 0; i < c.count; ++i) {
            objects[i].mId = L"k" + std::to_wstring(i);
            ASSERT_TRUE(index.Insert(objects[i]));
        }
        VKeyed twin{objects[0].mId};
        EXPECT_FALSE(index.Insert(twin));
        for (std::size_t i = 0; i < c.count; i += c.eraseEvery) {
            index.Erase(objects[i].mId);
        }
        // Erasing an id that is not there must change nothing; the lookups and the size below
        // would show it.
        index.Erase(L"absent");
        std::size_t kept = 0;
        for (std::size_t i = 0; i < c.count; ++i) {
            // Must match the step of the erase loop. Of 5 entries none is left; of 1000 with step
            // 3, 334 go and 666 stay; of 3000 with step 2, 1500 stay.
            const bool erased = i % c.eraseEvery == 0;
            kept += erased ? 0 : 1;
            EXPECT_EQ(index.Find(objects[i].mId), erased ? nullptr : &objects[i]) << "k" << i;
        }
        EXPECT_EQ(index.Size(), kept);
    }
}

}  // namespace
