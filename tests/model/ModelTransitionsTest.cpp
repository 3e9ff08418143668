// What a service does within a state group: transitions and preconditions.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "model/Kelmar.h"

namespace {

using namespace Kelmar;

// Checks which state a service leads to and in which states it may run, kept apart per state
// group. The fixture builds one document with two state groups and one service; the tests ask that
// service's Transitions() for a group's manager, fill it with transitions or preconditions, and
// read the answers back through GetExecutiveTransition and MayBeExecuted. GoogleTest constructs a
// new fixture for each test, so a manager filled in one test is empty again in the next.
class TransitionsTest : public ::testing::Test {
protected:
    // Must stay the first member: the references below are initialised in declaration order by
    // calls on it.
    VEcuDoc mDoc;
    VStateGroup& mSession = *mDoc.AddStateGroup(L"Session", L"Session");
    VState& mDefault = *mSession.AddState(L"Default", L"Default");
    VState& mExtended = *mSession.AddState(L"Extended", L"Extended");
    VState& mProgramming = *mSession.AddState(L"Programming", L"Programming");
    VStateGroup& mSecurity = *mDoc.AddStateGroup(L"Security", L"Security");
    VState& mLocked = *mSecurity.AddState(L"Locked", L"Locked");
    VState& mUnlocked = *mSecurity.AddState(L"Unlocked", L"Unlocked");
    VProtocolService& mProtocol = *mDoc.AddProtocolService(L"DSC", {0x10});
    VDiagInstance& mInstance = *mDoc.AddVariant(L"V", L"V")->AddDiagClass(L"C", L"C")->AddInstance(L"I", L"I");
    VService& mService = *mInstance.AddService(L"S", L"S", mProtocol);
};

TEST_F(TransitionsTest, StateManagerIsOnePerGroupAndStable) {
    VStateManager& session = mService.Transitions().StateManager(mSession);
    VStateManager& security = mService.Transitions().StateManager(mSecurity);
    EXPECT_NE(&session, &security);
    // Asking again returns the manager made by the first call, and its address has held although a
    // second manager was added in between.
    EXPECT_EQ(&mService.Transitions().StateManager(mSession), &session);
    EXPECT_EQ(&session.StateGroup(), &mSession);
    EXPECT_EQ(&security.StateGroup(), &mSecurity);
    // Three requests for two groups leave two managers, in the order the groups were first asked
    // for.
    ASSERT_EQ(mService.Transitions().Managers().size(), 2u);
    EXPECT_EQ(mService.Transitions().Managers()[0].get(), &session);
}

TEST_F(TransitionsTest, AnEmptyManagerLeadsNowhereAndAllowsEveryState) {
    VStateManager& manager = mService.Transitions().StateManager(mSession);
    for (VState* pState : {&mDefault, &mExtended, &mProgramming}) {
        // A state without a transition answers null, while an empty precondition list means no
        // limit rather than no permitted state.
        EXPECT_EQ(manager.GetExecutiveTransition(*pState), nullptr);
        EXPECT_TRUE(manager.MayBeExecuted(*pState));
    }
}

TEST_F(TransitionsTest, TransitionsLeadFromTheirSourceOnly) {
    VStateManager& manager = mService.Transitions().StateManager(mSession);
    manager.AddTransition(mDefault, mExtended);
    manager.AddTransition(mExtended, mExtended);
    EXPECT_EQ(manager.GetExecutiveTransition(mDefault), &mExtended);
    // A transition back to its own source is a real answer, distinct from the null of a state
    // without one.
    EXPECT_EQ(manager.GetExecutiveTransition(mExtended), &mExtended);
    EXPECT_EQ(manager.GetExecutiveTransition(mProgramming), nullptr);
}

TEST_F(TransitionsTest, ALaterTransitionFromTheSameSourceWins) {
    VStateManager& manager = mService.Transitions().StateManager(mSession);
    manager.AddTransition(mDefault, mExtended);
    manager.AddTransition(mDefault, mProgramming);
    EXPECT_EQ(manager.GetExecutiveTransition(mDefault), &mProgramming);
    // The second call replaced the target of the existing entry, so the list stays at one.
    EXPECT_EQ(manager.TransitionList().size(), 1u);
}

TEST_F(TransitionsTest, PreconditionsLimitWhereTheServiceMayRun) {
    VStateManager& manager = mService.Transitions().StateManager(mSession);
    manager.AddPrecondition(mExtended);
    manager.AddPrecondition(mProgramming);
    manager.AddPrecondition(mExtended);
    EXPECT_FALSE(manager.MayBeExecuted(mDefault));
    EXPECT_TRUE(manager.MayBeExecuted(mExtended));
    EXPECT_TRUE(manager.MayBeExecuted(mProgramming));
    EXPECT_EQ(manager.Preconditions().size(), 2u);
}

TEST_F(TransitionsTest, ManyTransitionsAndPreconditionsAnswerPerState) {
    // Enough states that the answers come from the indexes, with a source
    // whose target is replaced and a state of another group asked.
    VStateGroup& big = *mDoc.AddStateGroup(L"Big", L"Big");
    std::vector<VState*> states;
    for (int i = 0; i < 64; ++i) {
        states.push_back(big.AddState(L"S" + std::to_wstring(i), L"x"));
    }
    VStateManager& manager = mService.Transitions().StateManager(big);
    for (int i = 0; i < 64; i += 2) {
        // Even states lead to their odd successor, 0 to 1 up to 62 to 63, which makes 32 entries;
        // odd states get neither transition nor precondition.
        manager.AddTransition(*states[i], *states[(i + 1) % 64]);
        manager.AddPrecondition(*states[i]);
    }
    manager.AddTransition(*states[10], *states[0]);
    for (int i = 0; i < 64; ++i) {
        SCOPED_TRACE(i);
        VState* expected = i % 2 != 0 ? nullptr : i == 10 ? states[0] : states[i + 1];
        EXPECT_EQ(manager.GetExecutiveTransition(*states[i]), expected);
        EXPECT_EQ(manager.MayBeExecuted(*states[i]), i % 2 == 0);
    }
    EXPECT_EQ(manager.GetExecutiveTransition(mDefault), nullptr);
    // Once preconditions exist, a state not among them is refused, whereas an empty manager would
    // allow it.
    EXPECT_FALSE(manager.MayBeExecuted(mDefault));
    ASSERT_EQ(manager.TransitionList().size(), 32u);
    // Source 10 was the sixth one added (10 / 2 = 5), and replacing its target 11 by state 0 kept
    // that place in the list.
    EXPECT_EQ(manager.TransitionList()[5], std::make_pair(states[10], states[0]));
    EXPECT_EQ(manager.Preconditions().size(), 32u);
}

TEST_F(TransitionsTest, GroupsAreIndependent) {
    VStateManager& security = mService.Transitions().StateManager(mSecurity);
    security.AddTransition(mLocked, mUnlocked);
    security.AddPrecondition(mLocked);
    VStateManager& session = mService.Transitions().StateManager(mSession);
    EXPECT_TRUE(session.MayBeExecuted(mDefault));
    EXPECT_EQ(session.GetExecutiveTransition(mDefault), nullptr);
    EXPECT_FALSE(security.MayBeExecuted(mUnlocked));
    EXPECT_EQ(security.GetExecutiveTransition(mLocked), &mUnlocked);
}

TEST_F(TransitionsTest, ServicesDoNotShareManagers) {
    VService& other = *mInstance.AddService(L"T", L"T", mProtocol);
    mService.Transitions().StateManager(mSession).AddTransition(mDefault, mExtended);
    // The same group asked through another service gives a manager of that service's own, still
    // empty.
    EXPECT_EQ(other.Transitions().StateManager(mSession).GetExecutiveTransition(mDefault), nullptr);
}

}  // namespace
