// What a DIAG-SERVICE or SINGLE-ECU-JOB becomes in the variants of an ECU:
// its names, its protocol service, the transitions it makes.
#include "model/odx/OdxReaderParts.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace Kelmar::NOdx::NReader {

// A job's protocol service: one of its own, without bytes, so that jobs
// stay apart where services of equal bytes share one.
VProtocolService& VReader::JobProtocol(const Node& job) {
    // The cache is keyed by the job element alone, while Service builds its data anew for each ECU
    // and set of references. A job seen by several ECUs therefore still gets one protocol service.
    if (const auto found = mJobProtocols.find(job); found != mJobProtocols.end()) {
        return *found->second;
    }
    const std::wstring base = L"Job_" + Wide(ShortName(job));
    std::wstring id = base;
    // The bare id is tried first and numbering starts at 2. With Job_Reset taken, the candidates
    // are Job_Reset_2, then Job_Reset_3, up to the first id the document does not hold. Different
    // layers may each define a job of the same SHORT-NAME.
    for (int count = 2; mpDoc->FindProtocolService(id); ++count) {
        id = base + L"_" + std::to_wstring(count);
    }
    VProtocolService* pProtocol = mpDoc->AddProtocolService(id, {});
    mJobProtocols.emplace(job, pProtocol);
    return *pProtocol;
}

// What a DIAG-SERVICE or SINGLE-ECU-JOB becomes in the variants of one ECU.
// Variants whose references lead to the same elements share the data.
const VServiceData& VReader::Service(const VCommRef& comm, std::size_t ecu, const VResolvedRefs& refs) {
    // The key holds the resolved elements, not the references, in the order the references name
    // them. The null before each list keeps the two apart: transition A with precondition B gives
    // null, A, null, B, but transitions A and B alone give null, A, B, null.
    std::vector<const void*> key{comm.node.internal_object(), reinterpret_cast<const void*>(ecu)};
    for (const auto* pList : {&refs.transitions, &refs.preconditions}) {
        key.push_back(nullptr);
        for (const auto& [ref, node] : *pList) {
            key.push_back(node.internal_object());
        }
    }
    if (const auto found = mServices.find(key); found != mServices.end()) {
        return found->second;
    }
    const Node service = comm.node;
    VOdxContainer& container = *comm.pContainer;
    VServiceData data;
    // Without mpSources, pSources stays null, so each later write to it is guarded. The request
    // location starts as the service's own, which is what jobs and services without a REQUEST-REF
    // keep.
    if (mpSources) {
        data.pSources = std::make_unique<VServiceData::VSources>();
        data.pSources->service = Location(service);
        data.pSources->request = data.pSources->service;
    }
    data.instanceId = KeyPart(service, container);
    data.instanceName = DisplayName(service);

    // The class comes from the first FUNCT-CLASS-REF, else from a non-blank SEMANTIC, else it is
    // the fixed Services. Further FUNCT-CLASS-REF elements have no effect.
    if (const Node classRef = service.child("FUNCT-CLASS-REFS").child("FUNCT-CLASS-REF")) {
        VOdxContainer* pClassContainer = nullptr;
        const Node functClass = Resolve(classRef, container, {"FUNCT-CLASS"}, &pClassContainer);
        data.classId = KeyPart(functClass, *pClassContainer);
        data.className = DisplayName(functClass);
    } else if (const std::string_view semantic = Trim(service.attribute("SEMANTIC").value()); !semantic.empty()) {
        // Only the id loses its dots; the name keeps them. A SEMANTIC of A.B gives the id A_B and
        // the name A.B.
        std::string id(semantic);
        std::replace(id.begin(), id.end(), '.', '_');
        data.classId = Wide(id);
        data.className = VName(Wide(semantic));
    } else {
        data.classId = L"Services";
        data.className = VName(L"Services");
    }

    std::vector<std::uint8_t> bytes;
    // A job sets pProtocol here, which keeps it out of the lookup by bytes further down.
    if (!comm.service) {
        data.serviceId = L"Job";
        data.serviceName = VName(L"job");
        data.pProtocol = &JobProtocol(service);
    } else if (const Node requestRef = service.child("REQUEST-REF")) {
        VOdxContainer* pRequestContainer = nullptr;
        const Node request = Resolve(requestRef, container, {"REQUEST"}, &pRequestContainer);
        data.serviceId = KeyPart(request, *pRequestContainer);
        data.serviceName = DisplayName(request);
        bytes = RequestBytes(request, *pRequestContainer);
        if (data.pSources) {
            data.pSources->request = Location(request);
        }
    } else {
        data.serviceId = L"NoRequest";
        data.serviceName = VName(L"no request");
    }
    // A service without a REQUEST-REF arrives here with no bytes, so all such services ask
    // ProtocolFor for the same empty request.
    if (!data.pProtocol) {
        data.pProtocol = &ProtocolFor(std::move(bytes));
    }

    // The first transition from a state is the one drawn; the others
    // from that state are its alternatives, each target once.
    std::unordered_map<const VState*, std::vector<const VState*>> targets;
    // For references S1 to S2, S1 to S3, S1 to S2 again and S4 to S2, the drawn ones are S1 to S2
    // and S4 to S2, S1 to S3 is an alternative, and the repeat is dropped. The transitions must
    // already be entered for this ECU, since at() throws on a missing key.
    for (const auto& [ref, node] : refs.transitions) {
        const VChartTransition& added = mTransitions.at(EcuKey(node, ecu));
        std::vector<const VState*>& reached = targets[added.pFrom];
        if (std::find(reached.begin(), reached.end(), added.pTo) != reached.end()) {
            continue;
        }
        reached.push_back(added.pTo);
        if (reached.size() == 1) {
            data.transitions.push_back(&added);
            // The source lists grow in step with the data lists, so equal indexes belong together.
            // A drawn transition is located at its own element, an alternative at the reference
            // that gives its reason.
            if (data.pSources) {
                data.pSources->transitions.push_back(Location(node));
            }
        } else {
            data.alternatives.emplace_back(&added, ReasonText(ref));
            if (data.pSources) {
                data.pSources->alternatives.push_back(Location(ref));
            }
        }
    }
    std::unordered_set<const VState*> required;
    for (const auto& [ref, node] : refs.preconditions) {
        VState* pState = mStates.at(EcuKey(node, ecu));
        // This comes before the duplicate test, so a state referred to twice with two conditions
        // yields two warnings but one precondition.
        if (const VCondition condition = ConditionOf(ref); condition.given) {
            const std::string warning =
                Warn(container, CommText(service) + ": the condition on precondition state " + Quoted(ShortName(node)) +
                                    " (parameter " + Quoted(condition.parameter) + " = " + Quoted(condition.value) +
                                    ") is passed over; the drawing takes the precondition as unconditional");
            if (mpSources) {
                mpSources->AddGroupWarning({warning, &pState->StateGroup(), nullptr});
            }
        }
        if (required.insert(pState).second) {
            data.preconditions.emplace_back(&pState->StateGroup(), pState);
            if (data.pSources) {
                data.pSources->preconditions.push_back(Location(ref));
            }
        }
    }
    // The entry is stored only once it is complete, so an exception on the way leaves no partial
    // one in the cache.
    return mServices.emplace(std::move(key), std::move(data)).first->second;
}

// "service NAME of layer LAYER", or "job ...".
std::string VReader::CommText(const Node& comm) {
    // The parent of a service or job is the DIAG-COMMS list, and the parent of that is the layer.
    // For one reached through a DIAG-COMM-REF this names the layer that defines it, not the one
    // that refers to it.
    return std::string(Is(comm, "SINGLE-ECU-JOB") ? "job " : "service ") + Quoted(ShortName(comm)) + " of layer " +
           Quoted(ShortName(comm.parent().parent()));
}

// Whether a service or job the variant sees is drawn: a job is when it
// changes or needs states.
bool VReader::Drawn(const VCommRef& comm) {
    return comm.service || comm.node.child("STATE-TRANSITION-REFS").child("STATE-TRANSITION-REF") ||
           comm.node.child("PRE-CONDITION-STATE-REFS").child("PRE-CONDITION-STATE-REF");
}

// The services the variants will hold, counted before any is built.
void VReader::CountServices() {
    std::size_t count = 0;
    for (const auto& pContainer : mContainers) {
        for (VLayer* pLayer : mLayersOf[pContainer.get()]) {
            if (!pLayer->drawn) {
                continue;
            }
            // Resolving fills comms, so it has to precede the count. A layer already resolved as
            // another's parent returns at once.
            ResolveVisible(*pLayer, 0);
            // Inherited services count again in each drawn layer that sees them: a base variant
            // with 100 services and three ECU variants that inherit them all make 400.
            count +=
                static_cast<std::size_t>(std::count_if(pLayer->comms.items.begin(), pLayer->comms.items.end(), Drawn));
            // Testing after each layer lets the error name the one that crossed the limit. A total
            // equal to the limit passes.
            if (count > mMaxServices) {
                Fail(pLayer->node, *pContainer,
                     "the variants up to this one hold more than " + std::to_string(mMaxServices) +
                         " services together, the limit of the load; the file is not read",
                     VLoadLimit::Services);
            }
        }
    }
}

}  // namespace Kelmar::NOdx::NReader
