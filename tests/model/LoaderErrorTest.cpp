// Bad description texts: each must give no document and one message naming
// the place and the problem.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "model/EcuDocLoader.h"
#include "tests/model/CaseName.h"
#include "tests/support/ScratchDir.h"

namespace {

using namespace Kelmar;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Everything a service can refer to, around the given variants.
std::string WithVariants(const std::string& variants) {
    // The argument is pasted unquoted as the value of "variants", so a caller passes a complete
    // JSON value, normally an array, and paths to its parts begin with /variants/0. What surrounds
    // it has to stay valid, because each row expects the error planted in the variants and not one
    // from this frame. Rows rely on the exact ids here: "Locked" exists, but in "Security", so
    // naming it under "Session" must fail, and 1036 must stay undeclared.
    return R"({
  "languages": [ { "id": 1033, "name": "English" }, { "id": 1031, "name": "Deutsch" } ],
  "defaultLanguage": 1033,
  "stateGroups": [
    { "id": "Session", "states": [ { "id": "Default" }, { "id": "Extended" } ] },
    { "id": "Security", "states": [ { "id": "Locked" }, { "id": "Unlocked" } ] } ],
  "protocolServices": [ { "id": "DSC", "request": "10" } ],
  "variants": )" +
           variants + "}";
}

// One variant, class and instance holding the given service.
std::string WithService(const std::string& service) {
    // Each list above the service holds one element, which is why a fixed path can name the
    // service. The text goes inside the services array without further checks, so a caller may
    // pass several objects joined by commas; the duplicate service row does so and expects its
    // error at services/1.
    return WithVariants(R"([ { "id": "V", "classes": [ { "id": "C", "instances": [ { "id": "I", "services": [ )" +
                        service + " ] } ] } ] } ]");
}

// Ten declared languages and a variant named in each, then in `more`.
std::string ManyLanguages(const std::string& more) {
    // Collects two fragments in step: the elements of "languages" and the members of the name
    // object. With ids 1000 to 1009 and a `more` of "01003": "again", the name has eleven members,
    // and the last one repeats language 1003 under a different spelling.
    std::string languages;
    std::string names;
    for (int id = 1000; id < 1010; ++id) {
        // The separator comes before an element here, so the finished array has no trailing comma.
        // In `names` it comes after each member instead, because `more` follows directly; `more`
        // must therefore hold at least one member, or the object would end in a comma and fail as
        // malformed JSON.
        languages += (languages.empty() ? "" : ", ") + std::string("{ \"id\": ") + std::to_string(id) + " }";
        names += "\"" + std::to_string(id) + "\": \"n\", ";
    }
    return "{ \"languages\": [ " + languages + " ], \"variants\": [ { \"id\": \"V\", \"name\": { " + names + more +
           " } } ] }";
}

// JSON Pointer to the one service that WithService places. It has to change together with the
// nesting in that function, since rows append their own steps to it.
constexpr const char* kService = "/variants/0/classes/0/instances/0/services/0";

// One row: a text to load and what the message must say about it. It is an aggregate, so rows are
// written as braced lists and the order of the members matters; place and problem have the same
// type, and swapping them would still compile.
struct ErrorCase {
    // Also becomes the test's name once VFromWhat has turned everything but letters and digits
    // into underscores. It must therefore stay unique within its suite after that change: "a-b"
    // and "a b" would both become a_b, and GoogleTest refuses duplicate names.
    const char* what;
    std::string text;
    // A JSON Pointer, compared in full up to the colon after it, so a parent or a child of the
    // right value does not pass.
    std::string place;    // what follows "FILE: " in the message
    // Kept to a fragment so that a row pins down the wording that matters to it, such as the
    // offending value, and leaves the rest of the sentence free.
    std::string problem;  // a part of what follows the place
};

// Reports name the row instead of dumping its bytes.
void PrintTo(const ErrorCase& row, std::ostream* pOut) {
    *pOut << row.what;
}

// Carries no state of its own; it exists so that the suites below can feed their rows to one test
// body through GetParam.
class LoaderErrorTest : public ::testing::TestWithParam<ErrorCase> {};

// Runs once for each row of the five suites instantiated on this fixture. It checks the message
// from left to right: file, line and column by pattern, then the path exactly, then a part of the
// problem.
TEST_P(LoaderErrorTest, NamesPlaceAndProblemAndGivesNoDocument) {
    const ErrorCase& c = GetParam();
    // The second argument is the name the message must open with; no such file is needed, as the
    // text itself is passed in.
    const VLoadResult result = LoadEcuDocText(c.text, "bad.json");
    EXPECT_EQ(result.doc, nullptr);
    // The line and column are checked where the fixtures have lines (below).
    std::smatch place;
    // This has to be an ASSERT: the next check cuts the message at the length of the match, which
    // means something only if there was one. The pattern wants a first digit from 1 to 9 in both
    // numbers, so a line or column of 0 fails. The match refers into result.error, which must stay
    // alive and unchanged while `place` is used.
    ASSERT_TRUE(std::regex_search(result.error, place, std::regex("^bad\\.json:[1-9][0-9]*:[1-9][0-9]*: ")))
        << result.error;
    // Drops the matched prefix and compares from there. For "bad.json:1:1: /: must be an object,
    // not array" the prefix is 14 characters long and the rest starts with "/: ", as the row for a
    // root that is no object demands. The added ": " is what makes the path match as a whole:
    // without it "/variants" would also accept "/variants/0".
    EXPECT_THAT(result.error.substr(static_cast<std::size_t>(place.length(0))), StartsWith(c.place + ": "));
    EXPECT_THAT(result.error, HasSubstr(c.problem));
    // A message must fit on one line even when it quotes the input. The row with U+0001 and a
    // newline in a member name puts this to the test: its path has to show \x01\x0A in place of
    // the characters.
    EXPECT_EQ(result.error.find('\n'), std::string::npos);
}

// S("/transition") gives the path of a member of the service, and S("") the service itself, which
// is where a missing member is reported because it has no place of its own.
std::string S(const char* suffix) {
    return std::string(kService) + suffix;
}

// Shape of the document: types, missing, unknown and repeated members. Paths follow JSON Pointer
// escaping, where "~" becomes "~0" and "/" becomes "~1", so the member "a/b~c" appears as a~1b~0c.
// In the large object "c" comes back as the nineteenth member, after the eighteen names a to r.
// That row also fixes a priority: "x/y" is itself no field of a variant, yet the repeated name
// inside it is the error that must be reported.
INSTANTIATE_TEST_SUITE_P(
    Structure, LoaderErrorTest,
    ::testing::Values(
        ErrorCase{"root not an object", "[1, 2]", "/", "must be an object, not array"},
        ErrorCase{"unknown top-level field", R"({"languages": [], "variant": []})", "/variant",
                  "unknown field; expected one of: languages, defaultLanguage"},
        ErrorCase{"variants not an array", R"({"variants": {}})", "/variants", "must be an array, not object"},
        ErrorCase{"variant not an object", WithVariants("[ 3 ]"), "/variants/0", "must be an object, not number"},
        ErrorCase{"missing variant id", WithVariants(R"([ { "name": "x" } ])"), "/variants/0", "missing field \"id\""},
        ErrorCase{"id a number", WithVariants(R"([ { "id": 7 } ])"), "/variants/0/id", "must be a string, not number"},
        ErrorCase{"empty id", WithVariants(R"([ { "id": "" } ])"), "/variants/0/id", "must not be empty"},
        ErrorCase{"unknown field in a state",
                  R"({"stateGroups": [ { "id": "G", "states": [ { "id": "A", "nmae": "x" } ] } ]})",
                  "/stateGroups/0/states/0/nmae", "unknown field; expected one of: id, name"},
        ErrorCase{"unknown field in a service",
                  WithService(R"({ "id": "S", "protocolService": "DSC", "transition": {} })"), S("/transition"),
                  "unknown field"},
        ErrorCase{"missing protocolService", WithService(R"({ "id": "S" })"), S(""),
                  "missing field \"protocolService\""},
        ErrorCase{"missing request", R"({"protocolServices": [ { "id": "P" } ]})", "/protocolServices/0",
                  "missing field \"request\""},
        ErrorCase{
            "activated not boolean",
            WithVariants(
                R"([ { "id": "V", "classes": [ { "id": "C", "instances": [ { "id": "I", "activated": "yes" } ] } ] } ])"),
            "/variants/0/classes/0/instances/0/activated", "must be a boolean, not string"},
        ErrorCase{"name null", WithVariants(R"([ { "id": "V", "name": null } ])"), "/variants/0/name",
                  "must be a string or an object from language ids to texts, not null"},
        ErrorCase{"name text not a string", WithVariants(R"([ { "id": "V", "name": { "1033": 5 } } ])"),
                  "/variants/0/name/1033", "must be a string, not number"},
        ErrorCase{"NUL in a name", WithVariants(R"([ { "id": "V", "name": "a\u0000b" } ])"), "/variants/0/name",
                  "must not contain U+0000"},
        ErrorCase{"dot in a class id", WithVariants(R"([ { "id": "V", "classes": [ { "id": "C.D" } ] } ])"),
                  "/variants/0/classes/0/id", "must not contain \".\""},
        ErrorCase{"member given twice", R"({"variants": [], "stateGroups": [ { "id": "G", "id": "H" } ]})",
                  "/stateGroups/0/id", "member name given twice"},
        // Past a few members, names are looked up in a set; the place names
        // every step, escaped, through objects and arrays.
        ErrorCase{"member given twice in a large object",
                  WithVariants(R"([ { "id": "V", "x/y": [ 0, { "a": 1, "b": 2, "c": 3, "d": 4, "e": 5, "f": 6,)"
                               R"( "g": 7, "h": 8, "i": 9, "j": 10, "k": 11, "l": 12, "m": 13, "n": 14, "o": 15,)"
                               R"( "p": 16, "q": 17, "r": 18, "c": 19 } ] } ])"),
                  "/variants/0/x~1y/1/c", "member name given twice"},
        ErrorCase{"slash in a member name is escaped", R"({"stateGroups": [ { "id": "G", "a/b~c": 1 } ]})",
                  "/stateGroups/0/a~1b~0c", "unknown field"},
        // A U+0000 in a key must not cut the message short where it stands.
        ErrorCase{"NUL in a member name is written as hex", R"({"stateGroups": [ { "id": "G", "a\u0000b": 1 } ]})",
                  "/stateGroups/0/a\\x00b", "unknown field; expected one of"},
        ErrorCase{"control characters in a duplicate member name",
                  R"({"stateGroups": [ { "\u0001\n": 1, "\u0001\n": 2 } ]})", "/stateGroups/0/\\x01\\x0A",
                  "member name given twice"}),
    NCaseName::VFromWhat());

// Numbers and hex strings at their limits. A static value has to fit 32 unsigned bits, so
// 4294967296 is the first value too large, and 3.0 is refused although it is whole, because it is
// written as a float. For hex strings an even number of digits is not enough: "1 003" has four,
// but the blank splits a byte. The trailing blank has a message of its own, while the leading and
// the doubled one share the general text.
INSTANTIATE_TEST_SUITE_P(
    Values, LoaderErrorTest,
    ::testing::Values(
        ErrorCase{
            "negative static value",
            WithVariants(
                R"([ { "id": "V", "classes": [ { "id": "C", "instances": [ { "id": "I", "staticValue": -1 } ] } ] } ])"),
            "/variants/0/classes/0/instances/0/staticValue",
            "must be an unsigned integer from 0 to 4294967295, not -1"},
        ErrorCase{
            "fractional static value",
            WithVariants(
                R"([ { "id": "V", "classes": [ { "id": "C", "instances": [ { "id": "I", "staticValue": 1.5 } ] } ] } ])"),
            "/variants/0/classes/0/instances/0/staticValue", "not 1.5"},
        ErrorCase{
            "static value written as float",
            WithVariants(
                R"([ { "id": "V", "classes": [ { "id": "C", "instances": [ { "id": "I", "staticValue": 3.0 } ] } ] } ])"),
            "/variants/0/classes/0/instances/0/staticValue", "must be an unsigned integer"},
        ErrorCase{
            "static value too large",
            WithVariants(
                R"([ { "id": "V", "classes": [ { "id": "C", "instances": [ { "id": "I", "staticValue": 4294967296 } ] } ] } ])"),
            "/variants/0/classes/0/instances/0/staticValue", "not 4294967296"},
        ErrorCase{
            "static value a string",
            WithVariants(
                R"([ { "id": "V", "classes": [ { "id": "C", "instances": [ { "id": "I", "staticValue": "3" } ] } ] } ])"),
            "/variants/0/classes/0/instances/0/staticValue", "not string"},
        ErrorCase{"odd hex digits", R"({"protocolServices": [ { "id": "P", "request": "100" } ]})",
                  "/protocolServices/0/request", "bad hex string \"100\": a byte needs two hex digits"},
        ErrorCase{"non-hex digit", R"({"protocolServices": [ { "id": "P", "request": "1G" } ]})",
                  "/protocolServices/0/request", "bad hex string \"1G\""},
        ErrorCase{"hex prefix", R"({"protocolServices": [ { "id": "P", "request": "0x10" } ]})",
                  "/protocolServices/0/request", "bad hex string"},
        ErrorCase{"two blanks", R"({"protocolServices": [ { "id": "P", "request": "10  03" } ]})",
                  "/protocolServices/0/request", "bad hex string"},
        ErrorCase{"leading blank", R"({"protocolServices": [ { "id": "P", "request": " 10" } ]})",
                  "/protocolServices/0/request", "bad hex string"},
        ErrorCase{"trailing blank", R"({"protocolServices": [ { "id": "P", "request": "10 " } ]})",
                  "/protocolServices/0/request", "ends with a blank"},
        ErrorCase{"split byte", R"({"protocolServices": [ { "id": "P", "request": "1 003" } ]})",
                  "/protocolServices/0/request", "a byte needs two hex digits"},
        ErrorCase{"a lone blank", R"({"protocolServices": [ { "id": "P", "request": " " } ]})",
                  "/protocolServices/0/request", "bad hex string"},
        ErrorCase{"request a number", R"({"protocolServices": [ { "id": "P", "request": 16 } ]})",
                  "/protocolServices/0/request", "must be a string, not number"}),
    NCaseName::VFromWhat());

// Language ids appear as numbers in "languages" but as member names, hence strings, in a name
// object. There they are compared by value: "01033" is a different member name from "1033", so it
// is no repeated member, yet it names the same language and is refused. The two large keys differ
// on purpose: 4294967296 is one past 32 bits and reported as out of range, while the key of 21
// digits exceeds even 64 bits and gets the message for a key that is no number.
INSTANTIATE_TEST_SUITE_P(
    Languages, LoaderErrorTest,
    ::testing::Values(ErrorCase{"language id not a number", R"({"languages": [ { "id": "1033" } ]})", "/languages/0/id",
                                "must be an unsigned integer"},
                      ErrorCase{"duplicate language", R"({"languages": [ { "id": 1033 }, { "id": 1033 } ]})",
                                "/languages/1/id", "duplicate language id 1033"},
                      ErrorCase{"default not declared", R"({"languages": [ { "id": 1033 } ], "defaultLanguage": 1036})",
                                "/defaultLanguage", "language 1036 is not declared"},
                      ErrorCase{"name in an undeclared language",
                                WithVariants(R"([ { "id": "V", "name": { "1036": "x" } } ])"), "/variants/0/name/1036",
                                "language 1036 is not declared"},
                      ErrorCase{"language key not decimal", WithVariants(R"([ { "id": "V", "name": { "en": "x" } } ])"),
                                "/variants/0/name/en", "language id \"en\" is not a decimal number"},
                      ErrorCase{"language key signed", WithVariants(R"([ { "id": "V", "name": { "+1033": "x" } } ])"),
                                "/variants/0/name/+1033", "is not a decimal number"},
                      ErrorCase{"language key empty", WithVariants(R"([ { "id": "V", "name": { "": "x" } } ])"),
                                "/variants/0/name/", "is not a decimal number"},
                      ErrorCase{"language key out of range",
                                WithVariants(R"([ { "id": "V", "name": { "4294967296": "x" } } ])"),
                                "/variants/0/name/4294967296", "out of range"},
                      ErrorCase{"one language twice in a name",
                                WithVariants(R"([ { "id": "V", "name": { "1033": "x", "01033": "y" } } ])"),
                                "/variants/0/name/01033", "language 1033 is given twice"},
                      ErrorCase{"one language twice in a name of many languages", ManyLanguages("\"01003\": \"again\""),
                                "/variants/0/name/01003", "language 1003 is given twice"},
                      ErrorCase{"language key far out of range",
                                WithVariants(R"([ { "id": "V", "name": { "123456789012345678901": "x" } } ])"),
                                "/variants/0/name/123456789012345678901", "is not a decimal number"}),
    NCaseName::VFromWhat());

// Each kind of id has its own scope, and the rows mark where it ends. States must differ within
// their group and services within their instance, but an instance id must be unique in the whole
// variant: "I" in class "D" clashes with "I" in class "C". The error is placed at the later of the
// two ids, so the states A, B, A give states/2.
INSTANTIATE_TEST_SUITE_P(
    Ids, LoaderErrorTest,
    ::testing::Values(
        ErrorCase{"duplicate state group", R"({"stateGroups": [ { "id": "G" }, { "id": "G" } ]})", "/stateGroups/1/id",
                  "duplicate state group id \"G\""},
        ErrorCase{"duplicate state",
                  R"({"stateGroups": [ { "id": "G", "states": [ { "id": "A" }, { "id": "B" }, { "id": "A" } ] } ]})",
                  "/stateGroups/0/states/2/id", "duplicate state id \"A\" in state group \"G\""},
        ErrorCase{"duplicate protocol service",
                  R"({"protocolServices": [ { "id": "P", "request": "10" }, { "id": "P", "request": "11" } ]})",
                  "/protocolServices/1/id", "duplicate protocol service id \"P\""},
        ErrorCase{"duplicate variant", WithVariants(R"([ { "id": "V" }, { "id": "V" } ])"), "/variants/1/id",
                  "duplicate variant id \"V\""},
        ErrorCase{"duplicate class", WithVariants(R"([ { "id": "V", "classes": [ { "id": "C" }, { "id": "C" } ] } ])"),
                  "/variants/0/classes/1/id", "duplicate class id \"C\""},
        ErrorCase{
            "duplicate instance in another class of the variant",
            WithVariants(
                R"([ { "id": "V", "classes": [ { "id": "C", "instances": [ { "id": "I" } ] }, { "id": "D", "instances": [ { "id": "I" } ] } ] } ])"),
            "/variants/0/classes/1/instances/0/id", "duplicate instance id \"I\" in variant \"V\""},
        ErrorCase{"duplicate service",
                  WithService(R"({ "id": "S", "protocolService": "DSC" }, { "id": "S", "protocolService": "DSC" })"),
                  "/variants/0/classes/0/instances/0/services/1/id", "duplicate service id \"S\" in instance \"I\""}),
    NCaseName::VFromWhat());

// Names that must resolve, and the rules between transitions. In a path such as
// transitions/Session/1/0 the last two steps are the pair and its side, 0 for the source and 1 for
// the target. A state may have one entry in "transitions"; other targets belong in
// "alternativeTransitions", which need that entry to exist and may not repeat its target. The
// reason does not set alternatives apart: Default to Default with "other" still repeats the one
// without a reason. A group must also be visible to the variant, not merely declared.
INSTANTIATE_TEST_SUITE_P(
    References, LoaderErrorTest,
    ::testing::Values(
        ErrorCase{"unknown protocol service", WithService(R"({ "id": "S", "protocolService": "ECUReset" })"),
                  S("/protocolService"), "no protocol service \"ECUReset\""},
        ErrorCase{"transitions in an unknown group",
                  WithService(R"({ "id": "S", "protocolService": "DSC", "transitions": { "Sesion": [] } })"),
                  S("/transitions/Sesion"), "no state group \"Sesion\""},
        ErrorCase{
            "transition from an unknown state",
            WithService(
                R"({ "id": "S", "protocolService": "DSC", "transitions": { "Session": [ ["Default", "Extended"], ["Programming", "Default"] ] } })"),
            S("/transitions/Session/1/0"), "no state \"Programming\" in state group \"Session\""},
        ErrorCase{
            "transition to a state of another group",
            WithService(
                R"({ "id": "S", "protocolService": "DSC", "transitions": { "Session": [ ["Default", "Locked"] ] } })"),
            S("/transitions/Session/0/1"), "no state \"Locked\" in state group \"Session\""},
        ErrorCase{
            "transition not a pair",
            WithService(R"({ "id": "S", "protocolService": "DSC", "transitions": { "Session": [ ["Default"] ] } })"),
            S("/transitions/Session/0"), "must be a pair [from, to] of state ids, not an array of 1"},
        ErrorCase{
            "transition a string",
            WithService(R"({ "id": "S", "protocolService": "DSC", "transitions": { "Session": [ "Default" ] } })"),
            S("/transitions/Session/0"), "must be a pair [from, to] of state ids, not string"},
        ErrorCase{
            "transition state a number",
            WithService(R"({ "id": "S", "protocolService": "DSC", "transitions": { "Session": [ ["Default", 1] ] } })"),
            S("/transitions/Session/0/1"), "must be a string, not number"},
        ErrorCase{"transitions not keyed by group",
                  WithService(R"({ "id": "S", "protocolService": "DSC", "transitions": [ ["Default", "Extended"] ] })"),
                  S("/transitions"), "must be an object, not array"},
        ErrorCase{
            "two transitions from one state",
            WithService(
                R"({ "id": "S", "protocolService": "DSC", "transitions": { "Session": [ ["Default", "Extended"], ["Default", "Default"] ] } })"),
            S("/transitions/Session/1/0"), "state \"Default\" already has a transition"},
        ErrorCase{
            "alternative from a state without a transition",
            WithService(
                R"({ "id": "S", "protocolService": "DSC", "transitions": { "Session": [ ["Default", "Extended"] ] }, "alternativeTransitions": { "Session": [ ["Extended", "Default"] ] } })"),
            S("/alternativeTransitions/Session/0/0"), "state \"Extended\" has no transition in \"transitions\""},
        ErrorCase{
            "alternative to the transition's own target",
            WithService(
                R"({ "id": "S", "protocolService": "DSC", "transitions": { "Session": [ ["Default", "Extended"] ] }, "alternativeTransitions": { "Session": [ ["Default", "Extended", "again"] ] } })"),
            S("/alternativeTransitions/Session/0"), "is given already in state group \"Session\""},
        ErrorCase{
            "alternative given twice",
            WithService(
                R"({ "id": "S", "protocolService": "DSC", "transitions": { "Session": [ ["Default", "Extended"] ] }, "alternativeTransitions": { "Session": [ ["Default", "Default"], ["Default", "Default", "other"] ] } })"),
            S("/alternativeTransitions/Session/1"), "from \"Default\" to \"Default\" is given already"},
        ErrorCase{
            "alternative of four",
            WithService(
                R"({ "id": "S", "protocolService": "DSC", "transitions": { "Session": [ ["Default", "Extended"] ] }, "alternativeTransitions": { "Session": [ ["Default", "Default", "a", "b"] ] } })"),
            S("/alternativeTransitions/Session/0"), "must be [from, to] or [from, to, reason], not an array of 4"},
        ErrorCase{
            "alternative reason a number",
            WithService(
                R"({ "id": "S", "protocolService": "DSC", "transitions": { "Session": [ ["Default", "Extended"] ] }, "alternativeTransitions": { "Session": [ ["Default", "Default", 0] ] } })"),
            S("/alternativeTransitions/Session/0/2"), "must be a string, not number"},
        ErrorCase{"alternative in an unknown group",
                  WithService(R"({ "id": "S", "protocolService": "DSC", "alternativeTransitions": { "Sesion": [] } })"),
                  S("/alternativeTransitions/Sesion"), "no state group \"Sesion\""},
        ErrorCase{
            "transition in a group the variant does not see",
            WithVariants(
                R"([ { "id": "V", "stateGroups": ["Security"], "classes": [ { "id": "C", "instances": [ { "id": "I", "services": [ { "id": "S", "protocolService": "DSC", "transitions": { "Session": [ ["Default", "Extended"] ] } } ] } ] } ] } ])"),
            std::string(kService) + "/transitions/Session",
            "state group \"Session\" is not among the \"stateGroups\" of variant \"V\""},
        ErrorCase{"variant sees an unknown group", WithVariants(R"([ { "id": "V", "stateGroups": ["Sesion"] } ])"),
                  "/variants/0/stateGroups/0", "no state group \"Sesion\""},
        ErrorCase{"variant names a group twice",
                  WithVariants(R"([ { "id": "V", "stateGroups": ["Session", "Security", "Session"] } ])"),
                  "/variants/0/stateGroups/2", "state group \"Session\" is named twice"},
        ErrorCase{"source name a number", R"({"stateGroups": [ { "id": "G", "sourceName": 1 } ]})",
                  "/stateGroups/0/sourceName", "must be a string, not number"},
        ErrorCase{"precondition in an unknown group",
                  WithService(R"({ "id": "S", "protocolService": "DSC", "preconditions": { "Sec": ["Locked"] } })"),
                  S("/preconditions/Sec"), "no state group \"Sec\""},
        ErrorCase{
            "unknown precondition state",
            WithService(
                R"({ "id": "S", "protocolService": "DSC", "preconditions": { "Security": ["Locked", "Open"] } })"),
            S("/preconditions/Security/1"), "no state \"Open\" in state group \"Security\""},
        ErrorCase{
            "precondition named twice",
            WithService(
                R"({ "id": "S", "protocolService": "DSC", "preconditions": { "Security": ["Locked", "Locked"] } })"),
            S("/preconditions/Security/1"), "named twice"},
        ErrorCase{"preconditions not a list",
                  WithService(R"({ "id": "S", "protocolService": "DSC", "preconditions": { "Security": "Locked" } })"),
                  S("/preconditions/Security"), "must be an array, not string"},
        // Services are read after every state group and protocol service,
        // wherever the file puts them.
        ErrorCase{"a later error after forward references", R"({
  "variants": [ { "id": "V", "classes": [ { "id": "C", "instances": [ { "id": "I", "services": [
    { "id": "S", "protocolService": "P", "transitions": { "G": [ ["A", "B"] ] } } ] } ] } ] } ],
  "stateGroups": [ { "id": "G", "states": [ { "id": "A" } ] } ],
  "protocolServices": [ { "id": "P", "request": "10" } ] })",
                  std::string(kService) + "/transitions/G/0/1", "no state \"B\""}),
    NCaseName::VFromWhat());

// Syntax errors give the line and the column (in characters) instead of a path.
struct SyntaxCase {
    // Serves as the test's name and as its printed form, like the member of the same name in
    // ErrorCase.
    const char* what;
    // A std::string, because some rows contain NUL bytes. Those must be built with an explicit
    // length, since construction from a plain literal would stop at the first NUL and lose what
    // the row is about.
    std::string text;
    // Written "line:column", both counted from 1, and compared exactly, unlike the pattern that
    // the content errors above are held to.
    std::string place;
    // A fragment of the parser's explanation; the fixed words before it are checked by the test
    // itself.
    std::string problem;
};

// Reports name the row instead of dumping its bytes.
void PrintTo(const SyntaxCase& row, std::ostream* pOut) {
    *pOut << row.what;
}

// A separate fixture because these messages have another form: "malformed JSON" stands directly
// after the column, where a content error would have its path.
class LoaderSyntaxTest : public ::testing::TestWithParam<SyntaxCase> {};

TEST_P(LoaderSyntaxTest, NamesLineAndColumn) {
    const SyntaxCase& c = GetParam();
    const VLoadResult result = LoadEcuDocText(c.text, "bad.json");
    EXPECT_EQ(result.doc, nullptr);
    // One comparison covers file, position and kind of error. The ": " after the place keeps a
    // column of 2 from passing for one of 21.
    EXPECT_THAT(result.error, StartsWith("bad.json:" + c.place + ": malformed JSON: "));
    EXPECT_THAT(result.error, HasSubstr(c.problem));
    // The parser's explanation can quote the text it stopped at, and several rows have newlines
    // there, so the rule of one line needs its own check here.
    EXPECT_EQ(result.error.find('\n'), std::string::npos);
}

// The column is where reading failed, not where the bad token began. In the third line of the
// "tru" row the word starts at column 18 and the newline that breaks it off stands at 21. Likewise
// the lone surrogate escape is reported at column 9, the closing quote where its second half was
// due. In the multibyte row x is the tenth byte but the eighth character. A text that ends too
// early is reported just past its last character, so a final newline moves the place to column 1
// of the next line.
INSTANTIATE_TEST_SUITE_P(
    Cases, LoaderSyntaxTest,
    ::testing::Values(
        SyntaxCase{"empty text", "", "1:1", "unexpected end of input"},
        SyntaxCase{"bad literal on line 3", "{\n  \"variants\": [],\n  \"stateGroups\": tru\n}", "3:21",
                   "invalid literal"},
        SyntaxCase{"trailing comma", "{\n  \"variants\": [1,\n]}", "3:1", "unexpected ']'"},
        SyntaxCase{"unclosed object", "{\n  \"variants\": []\n", "3:1", "unexpected end of input"},
        SyntaxCase{"text after the document", "{}\n{}", "2:1", "expected end of input"},
        // Columns count characters: "ä" is two bytes but one column.
        SyntaxCase{"column after a multibyte name", "{\"\xC3\xA4\xC3\xA4\": x}", "1:8", "invalid literal"},
        // A byte-order mark is no character of the first line.
        SyntaxCase{"column after a byte-order mark", "\xEF\xBB\xBF{\"variants\": }", "1:14", "unexpected '}'"},
        SyntaxCase{"ill-formed UTF-8 in a string", "{\n\"variants\": [ { \"id\": \"V\xC3(\" } ]}", "2:26", "UTF-8"},
        SyntaxCase{"truncated UTF-8 at the end of a string", "[\"\xE2\x82\"]", "1:4", "UTF-8"},
        SyntaxCase{"UTF-8 encoded surrogate", "[\"\xED\xA0\x80\"]", "1:4", "UTF-8"},
        SyntaxCase{"unpaired surrogate escape", R"(["\ud83d"])", "1:9", "surrogate"},
        SyntaxCase{"comment", "{ // no comments\n}", "1:3", "invalid literal"},
        // The parser stops at a NUL byte as at the end of the text.
        SyntaxCase{"NUL byte right after the document", std::string("{}\0", 3), "1:3", "NUL byte"},
        SyntaxCase{"NUL byte and text after the document", std::string("{\"variants\": []}\n\0{\"x\": 1}", 27), "2:1",
                   "NUL byte"},
        SyntaxCase{"NUL byte inside a string", std::string("[\"a\0b\"]", 7), "1:4", "malformed JSON"}),
    NCaseName::VFromWhat());

// A plain TEST, which does not use the fixture of the same name and has no parameter. The rows
// above run under "Cases/LoaderSyntaxTest", so the two kinds do not end up in one suite.
TEST(LoaderSyntaxTest, InvalidBytesInTheMessageAreWrittenAsHex) {
    const VLoadResult result = LoadEcuDocText("[\"a\xFF\"]", "bad.json");
    EXPECT_EQ(result.doc, nullptr);
    // Looks for the four visible characters \xFF, whereas the next check looks for the raw byte.
    // Both are needed: the first shows that the byte is still reported, the second that it was not
    // copied as it is, which would make the message itself invalid UTF-8.
    EXPECT_THAT(result.error, HasSubstr("\\xFF"));
    EXPECT_EQ(result.error.find('\xFF'), std::string::npos);
}

// Nesting far deeper than any description must give an error, not exhaust
// the stack.
TEST(LoaderSyntaxTest, DeepNestingIsAnErrorNotACrash) {
    // The nesting is balanced in both texts, so they are well-formed JSON and the expected errors
    // concern content, not syntax.
    const std::size_t depth = 200000;
    const VLoadResult arrays = LoadEcuDocText(std::string(depth, '[') + std::string(depth, ']'), "deep.json");
    EXPECT_EQ(arrays.doc, nullptr);
    // The outermost bracket is already wrong, so the message names the root at 1:1 however deep
    // the rest goes.
    EXPECT_EQ(arrays.error, "deep.json:1:1: /: must be an object, not array");

    // The second text repeats a field that is allowed at the top, so the root passes as an object
    // and the error has to come one level further in.
    std::string objects;
    for (std::size_t i = 0; i < depth; ++i) {
        objects += "{\"variants\":";
    }
    // The innermost value is an empty array, followed by as many closing braces as the loop
    // opened.
    objects += "[]" + std::string(depth, '}');
    const VLoadResult nested = LoadEcuDocText(objects, "deep.json");
    EXPECT_EQ(nested.doc, nullptr);
    // One opening {"variants": is 12 characters long, which puts the object given as its value at
    // column 13. The outermost mismatch is reported, so the path stays at one step.
    EXPECT_EQ(nested.error, "deep.json:1:13: /variants: must be an array, not object");
}

// A file that cannot be read has no position, so the message goes from the path straight to the
// cause, without line and column.
TEST(LoaderFileTest, AMissingFileCannotBeRead) {
    const NTestEnvironment::VScratchDir dir("loader");
    // Nothing creates this file; the test depends on the name staying unused in the scratch
    // directory.
    const std::filesystem::path missing = dir.Path() / "no-such-file.json";
    const VLoadResult result = LoadEcuDocFile(missing);
    EXPECT_EQ(result.doc, nullptr);
    // The wording for ENOENT belongs to the standard library and differs between platforms, so the
    // test asks for it instead of spelling it out.
    EXPECT_EQ(result.error, missing.string() + ": cannot read: " + std::generic_category().message(ENOENT));
}

// Here the text after "cannot read: " is left unchecked, since systems differ in whether opening a
// directory fails or reading from it does, and so in the error they give.
TEST(LoaderFileTest, ADirectoryCannotBeRead) {
    const NTestEnvironment::VScratchDir dir("loader");
    const std::filesystem::path& directory = dir.Path();
    const VLoadResult result = LoadEcuDocFile(directory);
    EXPECT_EQ(result.doc, nullptr);
    EXPECT_THAT(result.error, StartsWith(directory.string() + ": cannot read: "));
}

}  // namespace

// A content error names the line and column of the value its pointer names,
// so that an author finds it without counting array positions.
struct PlaceCase {
    // Becomes the test's name, under the same rule of uniqueness as in the other tables.
    const char* what;
    // Broken into lines by hand where a row needs it; adding a blank or a newline shifts the
    // expected position in the same row.
    std::string text;
    std::string error;  // the message up to its problem
};

// GoogleTest finds this overload by the namespace of its argument, so it has to stay in the one
// that holds PlaceCase, here the global one. Without it a failure would be printed as the bytes of
// the row.
void PrintTo(const PlaceCase& c, std::ostream* pOut) {
    *pOut << c.what;
}

// Complements LoaderErrorTest, which accepts any line and column from 1 up because most of its
// texts come out of helpers; here the numbers themselves are compared.
class LoaderPlaceTest : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(LoaderPlaceTest, NamesLineAndColumnOfTheValue) {
    // The expected text includes file, line, column and path, so a single prefix check is enough.
    EXPECT_THAT(LoadEcuDocText(GetParam().text, "bad.json").error, StartsWith(GetParam().error));
}

// The position is that of the value even when the name is at fault: in the last row "a/b" begins
// at column 3, but the error is placed at the 1 in column 10. For a repeated member it is the
// second value, "H" at 3:11. A missing member has no value, so the brace of its object stands in.
// In the row with two umlauts the 5 is at column 41 counted in characters and would be at 43
// counted in bytes.
INSTANTIATE_TEST_SUITE_P(
    Places, LoaderPlaceTest,
    ::testing::Values(PlaceCase{"value in the second element",
                                "{\n  \"variants\": [\n    { \"id\": \"V\" },\n    { \"id\": 7 }\n  ]\n}\n",
                                "bad.json:4:13: /variants/1/id: must be a string, not number"},
                      PlaceCase{"missing member placed at its object",
                                "{\n  \"variants\": [\n    { \"name\": \"x\" }\n  ]\n}\n",
                                "bad.json:3:5: /variants/0: missing field \"id\""},
                      PlaceCase{"second of a member given twice",
                                "{\"variants\": [], \"stateGroups\": [\n  { \"id\": \"G\",\n    \"id\": \"H\" } ]}\n",
                                "bad.json:3:11: /stateGroups/0/id: member name given twice in one object"},
                      PlaceCase{"columns count characters",
                                "{\"variants\": [{\"id\": \"\xC3\x84\xC3\xB6\", \"activated\": 5}]}",
                                "bad.json:1:41: /variants/0/activated: unknown field;"},
                      PlaceCase{"after a byte-order mark", "\xEF\xBB\xBF{\"variants\": 3}",
                                "bad.json:1:14: /variants: must be an array, not number"},
                      PlaceCase{"escaped member name", "{\n  \"a/b\": 1\n}\n", "bad.json:2:10: /a~1b: unknown field;"}),
    NCaseName::VFromWhat());

namespace {

// `text` (ASCII) in a wide encoding: each character as a code unit of
// `unitBytes` bytes, after the byte-order mark when `bom`.
std::string Widened(const std::string& text, std::size_t unitBytes, bool bigEndian, bool bom) {
    // Holds raw bytes, not characters: NUL bytes are part of the result, so it must be passed on
    // with its length, as a std::string does.
    std::string out;
    // Writes one code unit byte by byte, which makes the result independent of the byte order of
    // the machine running the test.
    const auto put = [&](unsigned long unit) {
        for (std::size_t i = 0; i < unitBytes; ++i) {
            // Picks which byte comes out at step i. For "A" (0x41) in two bytes, little endian
            // shifts by 0 and then 8 and gives 41 00; big endian shifts by 8 and then 0 and gives
            // 00 41. With four bytes the shift reaches 24, within the 32 bits that unsigned long
            // has at least.
            const std::size_t shift = 8 * (bigEndian ? unitBytes - 1 - i : i);
            out += static_cast<char>((unit >> shift) & 0xFF);
        }
    };
    if (bom) {
        // The mark goes through the same function as the text, so its bytes follow the chosen
        // order: FF FE for UTF-16LE, FE FF for UTF-16BE. UTF-32LE gives FF FE 00 00, which begins
        // like the UTF-16LE mark, so a reader has to look at four bytes to tell them apart.
        put(0xFEFF);
    }
    for (const char c : text) {
        // The cast keeps a char above 0x7F from being sign-extended where char is signed. Each
        // byte becomes one unit, which is right for ASCII but would tear a multibyte UTF-8
        // character into several.
        put(static_cast<unsigned char>(c));
    }
    return out;
}

}  // namespace

// A JSON description saved as UTF-16 or UTF-32 is named as such, with what to
// do, instead of being taken for XML or for malformed JSON.
TEST(LoaderFileTest, JsonInAWideEncodingIsNamedAsSuch) {
    // One combination of unit size, byte order and mark, with the encoding name the message must
    // contain.
    struct VCase {
        // Bytes for each code unit: 2 for UTF-16, 4 for UTF-32.
        std::size_t mUnitBytes;
        bool mBigEndian;
        bool mBom;
        // Does not depend on the mark: with or without one, the same encoding must be recognised
        // under the same name.
        const char* mName;
    };
    // Starts with blanks, so without a mark the encoding has to be recognised from something other
    // than a leading brace. In UTF-16LE the text begins 20 00 20 00, in UTF-32LE 20 00 00 00, and
    // the zero bytes tell them apart.
    const std::string json = "  {\"variants\": [], \"stateGroups\": []}";
    // All eight combinations of two sizes, two byte orders and mark or no mark.
    for (const VCase& c :
         {VCase{2, false, true, "UTF-16LE"}, VCase{2, true, true, "UTF-16BE"}, VCase{2, false, false, "UTF-16LE"},
          VCase{2, true, false, "UTF-16BE"}, VCase{4, false, true, "UTF-32LE"}, VCase{4, true, true, "UTF-32BE"},
          VCase{4, false, false, "UTF-32LE"}, VCase{4, true, false, "UTF-32BE"}}) {
        // The cases share one test, so a failure would not say which of them it belongs to without
        // this trace.
        SCOPED_TRACE(std::string(c.mName) + (c.mBom ? " with" : " without") + " a byte-order mark");
        const VLoadResult result = LoadEcuDocText(Widened(json, c.mUnitBytes, c.mBigEndian, c.mBom), "wide.json");
        EXPECT_EQ(result.doc, nullptr);
        // Compared in full, since the advice at the end is part of what is promised. There is no
        // line or column, because the objection is to the encoding of the text as a whole.
        EXPECT_EQ(result.error, std::string("wide.json: the description is in ") + c.mName +
                                    ", which JSON descriptions are not; save it as UTF-8");
    }
}
