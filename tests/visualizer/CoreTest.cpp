// Creating, configuring and ending a visualizer.
#include <gtest/gtest.h>

#include <memory>

#include "tests/support/Files.h"
#include "tests/support/SampleDocs.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/ScratchDir.h"
#include "tests/support/System.h"
#include "tests/support/Text.h"
#include "tests/support/VirtualSlot.h"
#include "visualizer/VLumivarImpl.h"

using NTestEnvironment::VScopedEnv;
using NTestEnvironment::VScratchDir;

namespace {

// The factory hands over ownership through the interface type; the cast gives the tests access to
// the fields. The result is null if the object is of another type, which the first test asserts
// against.
std::unique_ptr<VLumivarImpl> MakeImpl(NSampleDocs::VChainDoc& chain, const wchar_t* tool = L"dot") {
    VLumivar* pLumivar = CreateLumivar(tool, *chain.pVariant, *chain.pSession);
    return std::unique_ptr<VLumivarImpl>(dynamic_cast<VLumivarImpl*>(pLumivar));
}

}  // namespace

TEST(VisualizerCore, ConstructionSetsEveryField) {
    VScratchDir temp("core");
    // Must be set before the visualizer is made, because the directory is taken at construction.
    // Declared after temp, it also goes out of scope first, while the directory still exists.
    VScopedEnv tmpdir(NTestEnvironment::kTempDirVariable, temp.Path().string());
    auto chain = NSampleDocs::MakeChainDoc();
    auto impl = MakeImpl(chain, L"/opt/graphviz/bin/dot -Gsplines=true");
    ASSERT_NE(impl, nullptr);

    EXPECT_EQ(impl->mpStateGroup, chain.pSession);
    EXPECT_EQ(impl->mpVariant, chain.pVariant);
    EXPECT_EQ(impl->mpSelectedService, nullptr);
    EXPECT_EQ(impl->mpStateManager, nullptr);
    EXPECT_EQ(impl->mpDiagInstance, nullptr);
    EXPECT_TRUE(impl->mEdges.empty());
    EXPECT_TRUE(impl->mNodes.empty());
    // The tool is one string with its arguments: construction neither splits it nor checks that
    // the program exists.
    EXPECT_EQ(impl->mLayoutTool, L"/opt/graphviz/bin/dot -Gsplines=true");
    EXPECT_TRUE(impl->mFontName.empty());
    // The separator is already appended, so a file name can follow directly.
    EXPECT_EQ(impl->mTempDir, NTestEnvironment::Wide(temp.Path().string() + NTestEnvironment::kPathSeparator));
    EXPECT_FALSE(impl->mServiceColoring);
    EXPECT_FALSE(impl->mQualifiedLabels);
    EXPECT_TRUE(impl->mNodeGeometry.empty());
    EXPECT_TRUE(impl->mServiceColors.empty());
    // Starting at 1 makes brown3 the first colour handed out; blue4, entry 0, is reached only
    // after the counter has gone round the palette.
    EXPECT_EQ(impl->mColorCounter, 1u);
    ASSERT_EQ(impl->mPalette.size(), 19u);
    EXPECT_EQ(impl->mPalette.front(), L"blue4");
    EXPECT_EQ(impl->mPalette[1], L"brown3");
    EXPECT_EQ(impl->mPalette[7], L"firebrick2");
    EXPECT_EQ(impl->mPalette.back(), L"violetred4");
}

TEST(VisualizerCore, TemporaryDirectoryWithBlanksIsTakenWhole) {
    // The blanks, one of them at the end of the given name, would expose a path that is cut at a
    // blank or trimmed.
    VScratchDir temp("with blanks ");
    VScopedEnv tmpdir(NTestEnvironment::kTempDirVariable, temp.Path().string());
    auto chain = NSampleDocs::MakeChainDoc();
    auto impl = MakeImpl(chain);
    EXPECT_EQ(impl->mTempDir, NTestEnvironment::Wide(temp.Path().string() + NTestEnvironment::kPathSeparator));
    EXPECT_EQ(impl->mTempDir.back(), static_cast<wchar_t>(NTestEnvironment::kPathSeparator));
}

TEST(VisualizerCore, EmptyLayoutToolIsKept) {
    auto chain = NSampleDocs::MakeChainDoc();
    // An empty tool is not replaced by a default such as dot.
    auto impl = MakeImpl(chain, L"");
    EXPECT_TRUE(impl->mLayoutTool.empty());
}

TEST(VisualizerCore, SettersOnlyStore) {
    auto chain = NSampleDocs::MakeChainDoc();
    auto impl = MakeImpl(chain);
    Kelmar::VVariant* pOther = chain.doc->AddVariant(L"Other", Kelmar::VName(L"Other"));
    Kelmar::VStateGroup& security = chain.AddGroup(L"Security", {L"Locked"});
    // A copy to compare with later, since none of the setters may look up the directory again.
    const std::wstring tempDir = impl->mTempDir;

    impl->SetVariant(*pOther);
    impl->SetStateGroup(security);
    impl->SetServiceColoring(true);

    EXPECT_EQ(impl->mpVariant, pOther);
    EXPECT_EQ(impl->mpStateGroup, &security);
    EXPECT_TRUE(impl->mServiceColoring);
    // Switching colouring on hands out no colours yet. That happens during a walk, as services
    // draw their edges.
    EXPECT_TRUE(impl->mServiceColors.empty());
    EXPECT_EQ(impl->mColorCounter, 1u);
    EXPECT_TRUE(impl->mNodes.empty());
    EXPECT_EQ(impl->mTempDir, tempDir);

    impl->SetServiceColoring(false);
    EXPECT_FALSE(impl->mServiceColoring);
}

TEST(VisualizerCore, DeletingThroughTheInterfaceLeavesModelAndFilesAlone) {
    VScratchDir temp("delete");
    VScopedEnv tmpdir(NTestEnvironment::kTempDirVariable, temp.Path().string());
    // This is the name the DOT document is written under, so a clean-up in the destructor would
    // hit exactly this file.
    NTestEnvironment::WriteFile(temp.Path() / "tempDotFile.tmp", "keep");
    auto chain = NSampleDocs::MakeChainDoc();
    // Held as a plain interface pointer because the deletion through VLumivar is what is tested;
    // it needs the virtual destructor.
    VLumivar* pLumivar = CreateLumivar(L"dot", *chain.pVariant, *chain.pSession);
    ASSERT_NE(pLumivar, nullptr);
    delete pLumivar;  // the whole object goes; the sanitizer build sees any leak
    // The visualizer only refers to the group, so the group and its three states must outlive it.
    EXPECT_EQ(chain.pSession->States().Size(), 3u);
    EXPECT_EQ(NTestEnvironment::ReadFile(temp.Path() / "tempDotFile.tmp"), "keep");
}

TEST(VisualizerCore, HitTestBeforeAnyRenderingFindsNothing) {
    auto chain = NSampleDocs::MakeChainDoc();
    auto impl = MakeImpl(chain);
    EXPECT_EQ(impl->GetStateAt(0, 0), nullptr);
    EXPECT_EQ(impl->GetStateAt(-5, 100000), nullptr);
    // A resolution of 0 must not change the answer: with nothing rendered there is no state to
    // find.
    impl->mDpi = 0;
    EXPECT_EQ(impl->GetStateAt(10, 10), nullptr);
}

// A host built against an earlier header calls VLumivar's operations by their
// place in the table of virtual operations: the destructor (two places under
// the Itanium C++ ABI of GCC, Clang and MinGW), then Render, GetStateAt,
// SetVariant, SetStateGroup and SetServiceColoring.
#if defined(__GNUC__) && !defined(_MSC_VER)
TEST(Interface, TheVirtualOperationsKeepTheirPlaces) {
    using NTestEnvironment::VirtualSlot;
    // Counted from 0: the two destructor entries take places 0 and 1, so Render is at 2. A virtual
    // operation inserted before any of these would shift the later ones and make such a host call
    // the wrong function.
    EXPECT_EQ(VirtualSlot(&VLumivar::Render), 2);
    EXPECT_EQ(VirtualSlot(&VLumivar::GetStateAt), 3);
    EXPECT_EQ(VirtualSlot(&VLumivar::SetVariant), 4);
    EXPECT_EQ(VirtualSlot(&VLumivar::SetStateGroup), 5);
    EXPECT_EQ(VirtualSlot(&VLumivar::SetServiceColoring), 6);
}
#endif
