// The walk over the ECU document: edge statements for the services of the
// drawn variant, then one node statement per state of the drawn group.
#include <memory>

#include "visualizer/DotEscape.h"
#include "visualizer/VLumivarImpl.h"

namespace {

const wchar_t* const kBlackNode = L"\" [fontcolor = \"black\" color = \"black\" ";
const wchar_t* const kGrayNode = L"\" [fontcolor = \"gray\" color = \"gray\" ";
const wchar_t* const kFirstStateStyle = L"style =\"bold\"";

const wchar_t* const kEdgeArrow = L"\" -> \"";
const wchar_t* const kEdgeAttributes = L" [arrowhead=normal label=\"";
const wchar_t* const kGrayEdge = L"fontcolor = \"gray\" color = \"gray\"";
const wchar_t* const kEdgeEnd = L" fontsize =\"8\"]";
// The layout tool's line break inside a label, not a line feed.
const wchar_t* const kLabelBreak = L":\\n";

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

    auto pGenerator = std::make_unique<Kelmar::VOpGenerateServiceAbstractVisitor>(instance);
    const Kelmar::VStaticValue* pStaticValue = instance.GetStaticValue();
    pGenerator->Generate(pStaticValue != nullptr ? pStaticValue->GetStaticValue() : 0u,
                         service.DiagClassServiceTemplate().ProtocolService());

    if (mpStateManager != nullptr) {
        mpStateGroup = &mpStateManager->StateGroup();
    }
    Kelmar::VStateManager& manager = (mpStateManager != nullptr && &service == mpSelectedService)
                                         ? *mpStateManager
                                         : service.Transitions().StateManager(*mpStateGroup);

    const std::wstring key = service.GetNamePaths();
    std::wstring label;
    if (mQualifiedLabels) {
        AppendDotEscaped(label, instance.DiagClassTemplate().GetName(mLanguageId));
        label += kLabelBreak;
        AppendDotEscaped(label, instance.GetName(mLanguageId));
        label += kLabelBreak;
        AppendDotEscaped(label, service.GetName(mLanguageId));
    } else {
        AppendDotEscaped(label, pGenerator->GetReqStr());
    }
    const bool grayed = mpSelectedService != nullptr && mpSelectedService != &service;

    Kelmar::VStateCollection& states = mpStateGroup->States();
    for (Kelmar::VExternalIterator<Kelmar::VState> it = states.Begin(); it != states.End(); ++it) {
        Kelmar::VState& state = **it;
        const Kelmar::VState* pTarget = manager.GetExecutiveTransition(state);
        if (pTarget == nullptr) {
            continue;
        }
        // The model may hand out every name in one buffer that its next
        // GetName call reuses: the source's name is copied before the
        // target's is asked for.
        const std::wstring source = state.GetName(mLanguageId);
        const std::wstring_view target = pTarget->GetName(mLanguageId);
        if (source.empty() || target.empty()) {
            continue;
        }
        mEdges += L"\n\"";
        AppendDotNodeName(mEdges, source);
        mEdges += kEdgeArrow;
        AppendDotNodeName(mEdges, target);
        mEdges += L'"';
        mEdges += kEdgeAttributes;
        mEdges += label;
        mEdges += L"\" ";
        if (grayed) {
            mEdges += kGrayEdge;
        } else {
            mEdges += L"color = ";
            mEdges += GetServiceColor(key.c_str());
            mEdges += L" fontcolor = ";
            mEdges += GetServiceColor(key.c_str());
        }
        mEdges += kEdgeEnd;
    }
}
