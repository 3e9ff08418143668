/*
 * Builds ODX diagnostic descriptions as XML text in memory, entirely from counters, so the same
 * arguments give the same text. One generator makes a large base variant, where each service has
 * its own request and response, plus a few ECU variants that inherit from it; its size grows
 * linearly with the service count. The other makes small layers whose parent references form
 * either a chain or a fan. Elements refer to each other by ID strings assembled separately at both
 * ends, so a prefix or modulus changed in one place must change in the other.
 */
#include "bench/OdxGenerator.h"

namespace NOdxGenerator {
namespace {

// Bounds the loops that write states and transitions and is also the modulus for references to
// them, so each state or transition reference has a target at any service count.
constexpr int kStates = 64;
constexpr int kEcuVariants = 4;

// Inserts the name without XML escaping, so it must contain no markup characters. The value is
// written in decimal: 0x31 becomes 49.
std::string Const(const char* pName, int position, int value, int bits = 8) {
    return "<PARAM xsi:type=\"CODED-CONST\" SEMANTIC=\"DATA\"><SHORT-NAME>" + std::string(pName) +
           "</SHORT-NAME><BYTE-POSITION>" + std::to_string(position) + "</BYTE-POSITION><CODED-VALUE>" +
           std::to_string(value) +
           "</CODED-VALUE>\n<DIAG-CODED-TYPE xsi:type=\"STANDARD-LENGTH-TYPE\" BASE-DATA-TYPE=\"A_UINT32\"><BIT-LENGTH>" +
           std::to_string(bits) + "</BIT-LENGTH></DIAG-CODED-TYPE></PARAM>\n";
}

std::string Value(const char* pName, int position) {
    return "<PARAM xsi:type=\"VALUE\" SEMANTIC=\"DATA\"><SHORT-NAME>" + std::string(pName) +
           "</SHORT-NAME><LONG-NAME>" + pName + " of the routine</LONG-NAME><BYTE-POSITION>" +
           std::to_string(position) + "</BYTE-POSITION><DOP-REF ID-REF=\"DOP_Byte\"/></PARAM>\n";
}

// The ID is made from the source and the step, while the short name shows the target, which wraps
// round the ring: from 63 with step 2 gives ID ST_63_2 and name S63ToS1. Services refer to the ID.
std::string Transition(int from, int step) {
    const int to = (from + step) % kStates;
    return "<STATE-TRANSITION ID=\"ST_" + std::to_string(from) + "_" + std::to_string(step) + "\"><SHORT-NAME>S" +
           std::to_string(from) + "ToS" + std::to_string(to) + "</SHORT-NAME><SOURCE-SNREF SHORT-NAME=\"S" +
           std::to_string(from) + "\"/><TARGET-SNREF SHORT-NAME=\"S" + std::to_string(to) + "\"/></STATE-TRANSITION>\n";
}

}  // namespace

// The service count should be at least kEcuVariants, because each ECU variant excludes one base
// service by name.
std::string MakeDescription(int services) {
    std::string text =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ODX xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
        "MODEL-VERSION=\"2.2.0\">\n<DIAG-LAYER-CONTAINER ID=\"DLC\"><SHORT-NAME>Bench</SHORT-NAME>\n"
        "<ADMIN-DATA><LANGUAGE>en-US</LANGUAGE></ADMIN-DATA>\n<BASE-VARIANTS><BASE-VARIANT ID=\"BV\">"
        "<SHORT-NAME>Base</SHORT-NAME><LONG-NAME>Generated base variant</LONG-NAME>\n<FUNCT-CLASSS>\n";
    // The count must match the modulus in each service's class reference below: service 45 refers
    // to FC_5.
    for (int c = 0; c < 20; ++c) {
        text += "<FUNCT-CLASS ID=\"FC_" + std::to_string(c) + "\"><SHORT-NAME>Class" + std::to_string(c) +
                "</SHORT-NAME></FUNCT-CLASS>\n";
    }
    text += "</FUNCT-CLASSS>\n<DIAG-COMMS>\n";
    // Each service requires one state and refers to two transitions, the second starting one state
    // further on. Service 63 requires STATE_63 and refers to ST_63_1 (S63 to S0) and ST_0_2 (S0 to
    // S2). Requests, responses, transitions and states are written after the services, so these
    // references point forward in the text.
    for (int s = 0; s < services; ++s) {
        const std::string n = std::to_string(s);
        text += "<DIAG-SERVICE ID=\"DS_" + n + "\" SEMANTIC=\"ROUTINE\" ADDRESSING=\"PHYSICAL\"><SHORT-NAME>Service" +
                n + "</SHORT-NAME><LONG-NAME>Generated routine " + n + "</LONG-NAME>\n<DESC><p>Starts routine " + n +
                " of the generated description. The text stands for the descriptions real files carry with every "
                "service; the loader reads past it.</p>\n<p>Real descriptions say here what the routine does, when "
                "it may run, what the tester must check before and after, which data it reads and writes, and "
                "which negative responses it may give. Such text takes a good part of every file, and the parser "
                "has to read all of it, though the loader keeps none of it. One more line of it, so that the "
                "generated file reaches the size of a real description of this many services.</p></DESC>\n"
                "<FUNCT-CLASS-REFS><FUNCT-CLASS-REF ID-REF=\"FC_" +
                std::to_string(s % 20) +
                "\"/></FUNCT-CLASS-REFS>\n<PRE-CONDITION-STATE-REFS><PRE-CONDITION-STATE-REF ID-REF=\"STATE_" +
                std::to_string(s % kStates) +
                "\"/></PRE-CONDITION-STATE-REFS>\n<STATE-TRANSITION-REFS>"
                "<STATE-TRANSITION-REF ID-REF=\"ST_" +
                std::to_string(s % kStates) + "_1\"/><STATE-TRANSITION-REF ID-REF=\"ST_" +
                std::to_string((s + 1) % kStates) + "_2\"/></STATE-TRANSITION-REFS>\n<REQUEST-REF ID-REF=\"RQ_" + n +
                "\"/>\n<POS-RESPONSE-REFS>"
                "<POS-RESPONSE-REF ID-REF=\"PR_" +
                n + "\"/></POS-RESPONSE-REFS>\n</DIAG-SERVICE>\n";
    }
    text += "</DIAG-COMMS>\n<REQUESTS>\n";
    // The 16-bit routine number fills bytes 2 and 3, which is why the next parameter starts at
    // byte 4. It equals the service index, so it fits its field for indices up to 65535.
    for (int s = 0; s < services; ++s) {
        const std::string n = std::to_string(s);
        text += "<REQUEST ID=\"RQ_" + n + "\"><SHORT-NAME>RQ_Service" + n + "</SHORT-NAME><PARAMS>\n" +
                Const("SID", 0, 0x31) + Const("Control", 1, 1) + Const("Routine", 2, s, 16) + Value("Option", 4) +
                Value("Argument", 5) + "</PARAMS></REQUEST>\n";
    }
    text += "</REQUESTS>\n<POS-RESPONSES>\n";
    for (int s = 0; s < services; ++s) {
        const std::string n = std::to_string(s);
        text += "<POS-RESPONSE ID=\"PR_" + n + "\"><SHORT-NAME>PR_Service" + n + "</SHORT-NAME><PARAMS>\n" +
                Const("SID", 0, 0x71) + Const("Control", 1, 1) + Const("Routine", 2, s, 16) + Value("Status", 4) +
                Value("Result", 5) + Value("Detail", 6) + "</PARAMS></POS-RESPONSE>\n";
    }
    text +=
        "</POS-RESPONSES>\n<STATE-CHARTS><STATE-CHART ID=\"SC\"><SHORT-NAME>Mode</SHORT-NAME>\n<STATE-TRANSITIONS>\n";
    // Steps 1 and 2 are the only ones services refer to, giving two transitions per state, 128 in
    // all.
    for (int from = 0; from < kStates; ++from) {
        text += Transition(from, 1) + Transition(from, 2);
    }
    text += "</STATE-TRANSITIONS>\n<START-STATE-SNREF SHORT-NAME=\"S0\"/>\n<STATES>\n";
    for (int state = 0; state < kStates; ++state) {
        text += "<STATE ID=\"STATE_" + std::to_string(state) + "\"><SHORT-NAME>S" + std::to_string(state) +
                "</SHORT-NAME></STATE>\n";
    }
    text += "</STATES></STATE-CHART></STATE-CHARTS>\n</BASE-VARIANT></BASE-VARIANTS>\n<ECU-VARIANTS>\n";
    // Variant v leaves out Service v, so each one inherits a different set, one service short of
    // the base.
    for (int v = 0; v < kEcuVariants; ++v) {
        text += "<ECU-VARIANT ID=\"EV_" + std::to_string(v) + "\"><SHORT-NAME>Ecu" + std::to_string(v) +
                "</SHORT-NAME><PARENT-REFS><PARENT-REF ID-REF=\"BV\"><NOT-INHERITED-DIAG-COMMS>"
                "<NOT-INHERITED-DIAG-COMM><DIAG-COMM-SNREF SHORT-NAME=\"Service" +
                std::to_string(v) +
                "\"/></NOT-INHERITED-DIAG-COMM></NOT-INHERITED-DIAG-COMMS></PARENT-REF></PARENT-REFS></ECU-VARIANT>\n";
    }
    text += "</ECU-VARIANTS>\n</DIAG-LAYER-CONTAINER>\n</ODX>\n";
    return text;
}

namespace {

// Services in the base layer, and the modulus that keeps the service name of each derived layer
// among them.
constexpr int kShapeServices = 8;

// The layer is part of the ID but not of the short name, so layers can repeat a name while IDs
// stay unique: index 6 in L6 gives DS_L6_6, named Service6, with transition ST_2. The modulus 4
// matches the number of transitions Shape writes.
std::string ShapeService(const std::string& layer, int index) {
    return "<DIAG-SERVICE ID=\"DS_" + layer + "_" + std::to_string(index) + "\"><SHORT-NAME>Service" +
           std::to_string(index) + "</SHORT-NAME><STATE-TRANSITION-REFS><STATE-TRANSITION-REF ID-REF=\"ST_" +
           std::to_string(index % 4) + "\"/></STATE-TRANSITION-REFS></DIAG-SERVICE>\n";
}

// Writes a base layer L0 and then `layers` ECU variants; with 0 the variant list is empty and only
// the base remains.
std::string Shape(int layers, bool chain) {
    std::string text =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ODX MODEL-VERSION=\"2.2.0\">\n<DIAG-LAYER-CONTAINER ID=\"DLC\">"
        "<SHORT-NAME>Shape</SHORT-NAME>\n<BASE-VARIANTS><BASE-VARIANT ID=\"L0\"><SHORT-NAME>Base</SHORT-NAME>\n"
        "<DIAG-COMMS>\n";
    for (int i = 0; i < kShapeServices; ++i) {
        text += ShapeService("Base", i);
    }
    text +=
        "</DIAG-COMMS>\n<STATE-CHARTS><STATE-CHART ID=\"SC\"><SHORT-NAME>Session</SHORT-NAME>\n"
        "<STATE-TRANSITIONS>\n";
    // The four transitions close a ring, the last leading from S3 back to S0. They name states by
    // short name (S3), not by ID (S_3).
    for (int i = 0; i < 4; ++i) {
        text += "<STATE-TRANSITION ID=\"ST_" + std::to_string(i) + "\"><SHORT-NAME>T" + std::to_string(i) +
                "</SHORT-NAME><SOURCE-SNREF SHORT-NAME=\"S" + std::to_string(i) + "\"/><TARGET-SNREF SHORT-NAME=\"S" +
                std::to_string((i + 1) % 4) + "\"/></STATE-TRANSITION>\n";
    }
    text += "</STATE-TRANSITIONS><START-STATE-SNREF SHORT-NAME=\"S0\"/><STATES>\n";
    for (int i = 0; i < 4; ++i) {
        text +=
            "<STATE ID=\"S_" + std::to_string(i) + "\"><SHORT-NAME>S" + std::to_string(i) + "</SHORT-NAME></STATE>\n";
    }
    text += "</STATES></STATE-CHART></STATE-CHARTS>\n</BASE-VARIANT></BASE-VARIANTS>\n<ECU-VARIANTS>\n";
    // Starts at 1 because L0 is the base, so layer - 1 names an existing parent even for the first
    // variant. Each variant declares one service with the short name of a base service: layer 9
    // declares Service1 with ID DS_L9_1.
    for (int layer = 1; layer <= layers; ++layer) {
        const std::string id = "L" + std::to_string(layer);
        text += "<ECU-VARIANT ID=\"" + id + "\"><SHORT-NAME>Variant" + std::to_string(layer) +
                "</SHORT-NAME><DIAG-COMMS>" + ShapeService(id, layer % kShapeServices) +
                "</DIAG-COMMS><PARENT-REFS><PARENT-REF ID-REF=\"L" + std::to_string(chain ? layer - 1 : 0) +
                "\"/></PARENT-REFS></ECU-VARIANT>\n";
    }
    text += "</ECU-VARIANTS>\n</DIAG-LAYER-CONTAINER>\n</ODX>\n";
    return text;
}

}  // namespace

// Inheritance depth grows with the count: for 3 layers, L3 refers to L2, L2 to L1 and L1 to the
// base.
std::string MakeChain(int layers) {
    return Shape(layers, true);
}

// Depth stays at one however many layers there are, as each refers directly to L0. With a single
// layer the result equals MakeChain's.
std::string MakeFan(int layers) {
    return Shape(layers, false);
}

}  // namespace NOdxGenerator
