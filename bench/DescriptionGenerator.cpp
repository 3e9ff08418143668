/*
 * Builds the benchmark input as one JSON text, purely by appending string fragments, so the same
 * shape gives the same bytes on each run. Generate writes the languages, state groups and protocol
 * services first, then nests variants, classes, instances and services, calling AppendService for
 * the innermost level. The ids are spelled out separately where they are defined and where
 * services refer to them, so a change to one side needs the same change on the other.
 */
#include "bench/DescriptionGenerator.h"

#include <algorithm>

namespace NDescriptionGenerator {

namespace {

std::string State(int index) {
    return "\"S" + std::to_string(index) + "\"";
}

// Ends without a comma or newline, because the caller writes the separator before each following
// service.
void AppendService(std::string& out, const VShape& shape, int index, int instance) {
    const std::string number = std::to_string(index);
    const std::string instanceNumber = std::to_string(instance);
    out += "            {\n              \"id\": \"Service" + number + "\",\n";
    out += "              \"name\": {\"1033\": \"Service " + number + " of instance " + instanceNumber +
           ", one of the generated services that give the benchmarks a realistic amount of text\",\n"
           "                       \"1031\": \"Dienst " +
           number + " der Instanz " + instanceNumber +
           ", einer der erzeugten Dienste, die den Benchmarks eine realistische Menge Text geben\"},\n";
    out += "              \"protocolService\": \"";
    // The three ids must match those Generate lists under "protocolServices".
    out += index % 3 == 0 ? "RoutineStart" : index % 3 == 1 ? "DiagnosticSessionControl" : "ReadDataByIdentifier";
    out += "\",\n              \"transitions\": {\n                \"Session\": [";
    // At least 1, since the count is a divisor in the modulo operations below.
    const int states = std::max(shape.states, 1);
    // Distinct sources per service: at most one transition from each state.
    const int count = std::min(shape.transitionsPerService, states);
    // Sources continue where the previous service stopped and wrap around; targets lie one state
    // ahead for even t and two for odd t. With 20 states and 2 transitions, service 3 gets S6 to
    // S7 and S7 to S9.
    for (int t = 0; t < count; ++t) {
        const int from = (index * count + t) % states;
        const int to = (from + 1 + t % 2) % states;
        out += t == 0 ? "" : ", ";
        out += "[" + State(from) + ", " + State(to) + "]";
    }
    out += "],\n                \"Security\": [[\"Locked\", \"Seed\"], [\"Seed\", \"Unlocked\"]]\n              },\n";
    out += "              \"preconditions\": {\"Session\": [" + State(index % states) + ", " +
           State((index + 1) % states) + "], \"Security\": [\"Locked\", \"Seed\"]}\n            }";
}

}  // namespace

std::string Generate(const VShape& shape) {
    std::string out;
    // An estimate to avoid repeated regrowth, not a limit: the default shape reserves 80000 + 2000
    // + 4096 = 86096 bytes. Widening before multiplying keeps large shapes from overflowing int.
    out.reserve(static_cast<std::size_t>(shape.variants) * static_cast<std::size_t>(shape.servicesPerVariant) * 800 +
                static_cast<std::size_t>(shape.states) * 100 + 4096);
    out += "{\n  \"languages\": [{\"id\": 1033, \"name\": \"English\"}, {\"id\": 1031, \"name\": \"Deutsch\"}],\n";
    out += "  \"defaultLanguage\": 1033,\n  \"stateGroups\": [\n";
    out += "    {\n      \"id\": \"Session\",\n      \"name\": {\"1033\": \"Session\", \"1031\": \"Sitzung\"},\n";
    out += "      \"states\": [\n";
    for (int i = 0; i < shape.states; ++i) {
        const std::string number = std::to_string(i);
        out += i == 0 ? "" : ",\n";
        out += "        {\"id\": \"S" + number + "\", \"name\": {\"1033\": \"State " + number +
               "\", \"1031\": \"Zustand " + number + "\"}}";
    }
    out += "\n      ]\n    },\n";
    out +=
        "    {\n      \"id\": \"Security\",\n      \"states\": [{\"id\": \"Locked\"}, {\"id\": \"Seed\"}, "
        "{\"id\": \"Unlocked\"}]\n    }\n  ],\n";
    out +=
        "  \"protocolServices\": [\n    {\"id\": \"DiagnosticSessionControl\", \"request\": \"10\"},\n"
        "    {\"id\": \"ReadDataByIdentifier\", \"request\": \"22 F1 90\"},\n"
        "    {\"id\": \"RoutineStart\", \"request\": \"31 01\"}\n  ],\n";
    out += "  \"variants\": [";
    // With 0 in either count, the loop below would never advance `service` and so never end.
    const int perInstance = std::max(shape.servicesPerInstance, 1);
    const int perClass = std::max(shape.instancesPerClass, 1);
    for (int v = 0; v < shape.variants; ++v) {
        out += v == 0 ? "\n" : ",\n";
        out += "    {\n      \"id\": \"Variant" + std::to_string(v) + "\",\n      \"classes\": [";
        // These counters restart for each variant but run on across its classes, so ids are unique
        // within a variant and repeat between variants.
        int service = 0;
        int instance = 0;
        int diagClass = 0;
        while (service < shape.servicesPerVariant) {
            out += diagClass == 0 ? "\n" : ",\n";
            out +=
                "        {\n          \"id\": \"Class" + std::to_string(diagClass) + "\",\n          \"instances\": [";
            // Testing `service` here as well prevents empty instances once the services run out.
            // By default, 250 services make three classes, the last with 5 instances.
            for (int i = 0; i < perClass && service < shape.servicesPerVariant; ++i, ++instance) {
                out += i == 0 ? "\n" : ",\n";
                out += "          {\n            \"id\": \"Instance" + std::to_string(instance) + "\",";
                // Every fourth instance gets a value, kept within 0..255: instance 260 gets 4.
                out += instance % 4 == 0 ? " \"staticValue\": " + std::to_string(instance % 256) + "," : "";
                out += "\n            \"services\": [\n";
                for (int s = 0; s < perInstance && service < shape.servicesPerVariant; ++s, ++service) {
                    out += s == 0 ? "" : ",\n";
                    AppendService(out, shape, service, instance);
                }
                out += "\n            ]\n          }";
            }
            out += "\n          ]\n        }";
            ++diagClass;
        }
        out += "\n      ]\n    }";
    }
    out += "\n  ]\n}\n";
    return out;
}

}  // namespace NDescriptionGenerator
