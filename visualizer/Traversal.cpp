// The walk over the ECU document: edge statements for the services of the
// drawn variant, then one node statement per state of the drawn group.
#include <string_view>

#include "visualizer/DotEscape.h"
#include "visualizer/VLumivarImpl.h"

namespace {

// Views, so that appending them needs no length count.
constexpr std::wstring_view kBlackNode = L"\" [fontcolor = \"black\" color = \"black\" ";
constexpr std::wstring_view kGrayNode = L"\" [fontcolor = \"gray\" color = \"gray\" ";
constexpr std::wstring_view kFirstStateStyle = L"style =\"bold\"";

constexpr std::wstring_view kEdgeStart = L"\n\"";
constexpr std::wstring_view kEdgeArrow = L"\" -> \"";
constexpr std::wstring_view kEdgeAttributes = L"\" [arrowhead=normal label=\"";
constexpr std::wstring_view kLabelEnd = L"\" ";
constexpr std::wstring_view kGrayEdge = L"fontcolor = \"gray\" color = \"gray\"";
constexpr std::wstring_view kColor = L"color = ";
constexpr std::wstring_view kFontColor = L" fontcolor = ";
constexpr std::wstring_view kEdgeEnd = L" fontsize =\"8\"]";
// The layout tool's line break inside a label, not a line feed.
constexpr std::wstring_view kLabelBreak = L":\\n";

}  // namespace

void VLumivarImpl::DescendVariant(Kelmar::VVariant& variant) {
    if (&variant != mpVariant) {
        return;
    }
    // Services first: they may replace the drawn group.
    Kelmar::VEcuDocTraverser::DescendVariant(variant);

    Kelmar::VStateCollection& states = mpStateGroup->States();
    const Kelmar::VExternalIterator<Kelmar::VState> first = states.Begin();
    for (Kelmar::VExternalIterator<Kelmar::VState> it = states.Begin(); it != states.End(); ++it) {
        Kelmar::VState& state = **it;
        mNodes += L'"';
        AppendDotNodeName(mNodes, state.GetName(mLanguageId));
        if (mpStateManager != nullptr && !mpStateManager->MayBeExecuted(state)) {
            mNodes += kGrayNode;
        } else {
            mNodes += kBlackNode;
        }
        if (it == first) {
            mNodes += kFirstStateStyle;
        }
        mNodes += L']';
    }
}

void VLumivarImpl::DescendDiagInstance(Kelmar::VDiagInstance& instance) {
    mpDiagInstance = &instance;
    Kelmar::VEcuDocTraverser::DescendDiagInstance(instance);
}

void VLumivarImpl::DescendService(Kelmar::VService& service) {
    Kelmar::VDiagInstance& instance = *mpDiagInstance;
    if (!static_cast<Kelmar::VContainer&>(instance).IsActivated()) {
        return;
    }

    Kelmar::VOpGenerateServiceAbstractVisitor generator(instance);
    const Kelmar::VStaticValue* pStaticValue = instance.GetStaticValue();
    generator.Generate(pStaticValue != nullptr ? pStaticValue->GetStaticValue() : 0u,
                       service.DiagClassServiceTemplate().ProtocolService());

    if (mpStateManager != nullptr) {
        mpStateGroup = &mpStateManager->StateGroup();
    }
    Kelmar::VStateManager& manager = (mpStateManager != nullptr && &service == mpSelectedService)
                                         ? *mpStateManager
                                         : service.Transitions().StateManager(*mpStateGroup);

    // The key and the label are the same for every edge of the service. They,
    // and the source name, go into buffers the object keeps, whose memory is
    // reused from one service and one rendering to the next.
    const bool grayed = mpSelectedService != nullptr && mpSelectedService != &service;
    if (!grayed && mServiceColoring) {
        mServiceKey.assign(service.GetNamePaths());
    }
    mLabel.clear();
    if (mQualifiedLabels) {
        AppendDotEscaped(mLabel, instance.DiagClassTemplate().GetName(mLanguageId));
        mLabel += kLabelBreak;
        AppendDotEscaped(mLabel, instance.GetName(mLanguageId));
        mLabel += kLabelBreak;
        AppendDotEscaped(mLabel, service.GetName(mLanguageId));
    } else {
        AppendDotEscaped(mLabel, generator.GetReqStr());
    }

    Kelmar::VStateCollection& states = mpStateGroup->States();
    const Kelmar::VExternalIterator<Kelmar::VState> end = states.End();
    for (Kelmar::VExternalIterator<Kelmar::VState> it = states.Begin(); it != end; ++it) {
        Kelmar::VState& state = **it;
        const Kelmar::VState* pTarget = manager.GetExecutiveTransition(state);
        if (pTarget == nullptr) {
            continue;
        }
        // The model may hand out every name in one buffer that its next
        // GetName call reuses: the source's name is copied before the
        // target's is asked for.
        mSourceName.assign(state.GetName(mLanguageId));
        const std::wstring_view target = pTarget->GetName(mLanguageId);
        if (mSourceName.empty() || target.empty()) {
            continue;
        }
        mEdges += kEdgeStart;
        AppendDotNodeName(mEdges, mSourceName);
        mEdges += kEdgeArrow;
        AppendDotNodeName(mEdges, target);
        mEdges += kEdgeAttributes;
        mEdges += mLabel;
        mEdges += kLabelEnd;
        if (grayed) {
            mEdges += kGrayEdge;
        } else {
            mEdges += kColor;
            mEdges += ServiceColor(mServiceKey);
            mEdges += kFontColor;
            mEdges += ServiceColor(mServiceKey);
        }
        mEdges += kEdgeEnd;
    }
}
