/*
 * Runs the model's request generator over a service and converts the text it built to UTF-8.
 */
#include "tools/cli/common/RequestText.h"

#include "platform/Unicode.h"

namespace NRequestText {

std::string Of(Kelmar::VService& service) {
    Kelmar::VDiagInstance& instance = service.DiagInstance();
    Kelmar::VOpGenerateServiceAbstractVisitor generator(instance);
    // An instance without a static value is generated with 0 in its place.
    const Kelmar::VStaticValue* pStaticValue = instance.GetStaticValue();
    generator.Generate(pStaticValue != nullptr ? pStaticValue->GetStaticValue() : 0,
                       service.DiagClassServiceTemplate().ProtocolService());
    return NPlatform::Utf8FromWide(generator.GetReqStr());
}

}  // namespace NRequestText
