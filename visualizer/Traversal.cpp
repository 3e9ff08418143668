// The walk over the ECU document: edge statements for the services of the
// drawn variant, then one node statement per state of the drawn group.
#include <string_view>

#include "visualizer/DotEscape.h"
#include "visualizer/DotStatements.h"
#include "visualizer/VLumivarImpl.h"

using namespace NDotStatements;

namespace {

// Views, so that appending them needs no length count.
constexpr std::wstring_view kBlackNode = L"\" [fontcolor = \"black\" color = \"black\" ";
constexpr std::wstring_view kGrayNode = L"\" [fontcolor = \"gray\" color = \"gray\" ";
constexpr std::wstring_view kFirstStateStyle = L"style =\"bold\"";
constexpr std::wstring_view kLabelStart = L"label = \"";

// The layout tool's line break inside a label, not a line feed.
constexpr std::wstring_view kLabelBreak = L":\\n";

}  // namespace

void VLumivarImpl::DescendVariant(Kelmar::VVariant& variant) {
    if (&variant != mpVariant) {
        return;
    }
    // Every walk makes the IDs anew: the language or the names may have
    // changed since the last.
    mNodeIds.Make(*mpStateGroup, mLanguageId);
    mCompactServices.clear();
    mCompactChanges.clear();
    // Services first: they may replace the drawn group.
    Kelmar::VEcuDocTraverser::DescendVariant(variant);
    if (!mNodeIds.AreFor(*mpStateGroup, mLanguageId)) {
        mNodeIds.Make(*mpStateGroup, mLanguageId);
    }

    Kelmar::VStateCollection& states = mpStateGroup->States();
    const Kelmar::VExternalIterator<Kelmar::VState> first = states.Begin();
    for (Kelmar::VExternalIterator<Kelmar::VState> it = states.Begin(); it != states.End(); ++it) {
        Kelmar::VState& state = **it;
        mNodes += L'"';
        const std::wstring* pRenamed = mNodeIds.Renamed(state);
        if (pRenamed == nullptr) {
            AppendDotNodeName(mNodes, state.GetName(mLanguageId));
        } else {
            AppendDotNodeName(mNodes, *pRenamed);
        }
        if (mpStateManager != nullptr && !mpStateManager->MayBeExecuted(state)) {
            mNodes += kGrayNode;
        } else {
            mNodes += kBlackNode;
        }
        if (it == first) {
            mNodes += kFirstStateStyle;
        }
        if (pRenamed != nullptr) {
            // The name asked for again: the model may have handed the last
            // one out in a buffer that MayBeExecuted's work reused.
            mNodes += kLabelStart;
            AppendDotEscaped(mNodes, state.GetName(mLanguageId));
            mNodes += L'"';
        }
        mNodes += L']';
    }
    if (mStyle == VLumivarStyle::Compact) {
        AppendCompactEdges();
    }
}

void VLumivarImpl::AppendNodeId(std::wstring& out, const Kelmar::VState& state, std::wstring_view name) const {
    if (const std::wstring* pRenamed = mNodeIds.Renamed(state)) {
        AppendDotNodeName(out, *pRenamed);
        return;
    }
    AppendDotNodeName(out, name);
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
        if (!mNodeIds.AreFor(*mpStateGroup, mLanguageId)) {
            mNodeIds.Make(*mpStateGroup, mLanguageId);
        }
    }
    Kelmar::VStateManager& manager = (mpStateManager != nullptr && &service == mpSelectedService)
                                         ? *mpStateManager
                                         : service.Transitions().StateManager(*mpStateGroup);

    // The key and what follows the target's name are the same for every edge
    // of the service, the colours too unless each edge asks for them
    // (AppendEdge). They go into buffers the object keeps, whose memory is
    // reused from one service and one rendering to the next.
    const bool grayed = mpSelectedService != nullptr && mpSelectedService != &service;
    if (mStyle == VLumivarStyle::Compact) {
        // Each name copied at once: the model may hand the next one out in
        // the same buffer.
        std::wstring label;
        if (mQualifiedLabels) {
            label.assign(instance.DiagClassTemplate().GetName(mLanguageId));
            label += L": ";
            label += instance.GetName(mLanguageId);
            label += L": ";
            label += service.GetName(mLanguageId);
        } else {
            label.assign(generator.GetReqStr());
        }
        KeepCompactChanges(service, manager, grayed, label);
        return;
    }
    mColorPerEdge = !grayed && mServiceColoring;
    if (mColorPerEdge) {
        mServiceKey.assign(service.GetNamePaths());
    }
    mEdgeTail.assign(kEdgeAttributes);
    if (mQualifiedLabels) {
        AppendDotEscaped(mEdgeTail, instance.DiagClassTemplate().GetName(mLanguageId));
        mEdgeTail += kLabelBreak;
        AppendDotEscaped(mEdgeTail, instance.GetName(mLanguageId));
        mEdgeTail += kLabelBreak;
        AppendDotEscaped(mEdgeTail, service.GetName(mLanguageId));
    } else {
        AppendDotEscaped(mEdgeTail, generator.GetReqStr());
    }
    mEdgeTail += kLabelEnd;
    if (grayed) {
        mEdgeTail += kGrayEdge;
        mEdgeTail += kEdgeEnd;
    } else if (!mColorPerEdge) {
        // Colouring is off: "black" for line and label, nothing handed out.
        const std::wstring_view color = ServiceColor(mServiceKey);
        AppendColors(mEdgeTail, color, color);
        mEdgeTail += kEdgeEnd;
    }

    Kelmar::VStateCollection& states = mpStateGroup->States();
    const Kelmar::VExternalIterator<Kelmar::VState> end = states.End();
    // Only the question to the manager is asked of every state; what an edge
    // takes lies outside the loop, so that the loop keeps its few values in
    // registers across the call.
    for (Kelmar::VExternalIterator<Kelmar::VState> it = states.Begin(); it != end; ++it) {
        Kelmar::VState& state = **it;
        const Kelmar::VState* pTarget = manager.GetExecutiveTransition(state);
        if (pTarget != nullptr) {
            AppendEdge(state, *pTarget);
        }
    }
}

void VLumivarImpl::AppendEdge(const Kelmar::VState& source, const Kelmar::VState& target) {
    // The model may hand out every name in one buffer that its next GetName
    // call reuses: the source's name is in the text before the target's is
    // asked for, and taken back out when the edge is not drawn.
    const std::size_t edgeStart = mEdges.size();
    mEdges += kEdgeStart;
    const std::wstring_view sourceName = source.GetName(mLanguageId);
    const bool noSourceName = sourceName.empty();
    AppendNodeId(mEdges, source, sourceName);
    const std::wstring_view targetName = target.GetName(mLanguageId);
    if (noSourceName || targetName.empty()) {
        mEdges.resize(edgeStart);
        return;
    }
    mEdges += kEdgeArrow;
    AppendNodeId(mEdges, target, targetName);
    mEdges += mEdgeTail;
    if (mColorPerEdge) {
        // Each edge asks for its colour twice, once for the line and once for
        // the label: a service that draws palette entry 0 keeps not that one
        // but the next, so its first edge's two colours differ.
        const std::wstring_view lineColor = ServiceColor(mServiceKey);
        AppendColors(mEdges, lineColor, ServiceColor(mServiceKey));
        mEdges += kEdgeEnd;
    }
}
