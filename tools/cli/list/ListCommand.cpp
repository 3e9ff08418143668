/*
 * Prints a loaded description as indented text in a fixed order: languages, state groups, protocol
 * services, then each variant with its instances and services. Print looks up the default language
 * once and hands it down, so the names in the later sections are formatted against the same
 * language. The helpers write straight to the stream and keep no state between calls. Text from
 * the document passes through Utf8, which makes the printable form, before it is written.
 */
#include "tools/cli/list/ListCommand.h"

#include <string>
#include <vector>

#include "model/StateNameClashes.h"
#include "platform/Unicode.h"
#include "tools/cli/common/PrintableText.h"
#include "tools/cli/common/RequestText.h"

namespace NListCommand {
namespace {

std::string Utf8(std::wstring_view text) {
    return NPrintableText::Utf8(text);
}

// The text in double quotes. Built by appending: GCC 12 at -O3 warns
// falsely (-Wrestrict) about a literal added in front of a temporary string.
std::string Quoted(const std::string& text) {
    std::string quoted(1, '"');
    quoted += text;
    quoted += '"';
    return quoted;
}

// "Text" in the default language, then [id "text"] for each other language
// whose text differs.
std::string FormatName(const Kelmar::VName& name, unsigned int defaultLanguage) {
    // The default language is also given as the fallback. The other texts are compared with this
    // wide text, before any conversion for printing.
    const std::wstring_view main = name.Get(defaultLanguage, defaultLanguage);
    std::string text = Quoted(Utf8(main));
    for (const auto& [language, languageText] : name.PerLanguage()) {
        // With default language 1, the texts 1 "Locked", 2 "Verriegelt" and 3 "Locked" give
        // "Locked" [2 "Verriegelt"]; language 3 is left out because it adds nothing new.
        if (language != defaultLanguage && languageText != main) {
            text += " [";
            text += std::to_string(language);
            text += ' ';
            text += Quoted(Utf8(languageText));
            text += ']';
        }
    }
    return text;
}

// The request bytes, or "(none)" for a request without bytes.
std::string RequestText(Kelmar::VService& service) {
    // The placeholder keeps the field from being blank, so a line that ends in "request" with
    // nothing after it does not occur.
    const std::string text = NRequestText::Of(service);
    return text.empty() ? "(none)" : text;
}

void PrintLanguages(const Kelmar::VEcuDoc& doc, std::ostream& out) {
    out << "Languages:\n";
    if (doc.Languages().All().empty()) {
        out << "  (none)\n";
    }
    const unsigned int defaultLanguage = doc.Languages().GetDefault().Id();
    for (const auto& pLanguage : doc.Languages().All()) {
        // The tag and the default mark are optional and bring their own leading blank, so a
        // language without them leaves no trailing space.
        out << "  " << pLanguage->Id() << " \"" << Utf8(pLanguage->Name()) << "\""
            << (pLanguage->Tag().empty() ? "" : " " + Utf8(pLanguage->Tag()))
            << (pLanguage->Id() == defaultLanguage ? " (default)" : "") << '\n';
    }
}

void PrintStateGroups(const Kelmar::VEcuDoc& doc, unsigned int defaultLanguage, std::ostream& out) {
    out << "\nState groups:\n";
    for (const auto& pGroup : doc.StateGroups()) {
        out << "  " << Utf8(pGroup->Id()) << ' ' << FormatName(pGroup->Name(), defaultLanguage) << '\n';
        for (auto it = pGroup->States().Begin(); it != pGroup->States().End(); ++it) {
            out << "    " << Utf8(it->Id()) << ' ' << FormatName(it->Name(), defaultLanguage) << '\n';
        }
        // Clashes follow the group's states and are indented deeper than them. One line covers all
        // states that share a name in one language, such as: states S1, S2 share the name "Open"
        // in language 2.
        for (const Kelmar::VStateNameClash& clash : Kelmar::FindStateNameClashes(*pGroup, doc.Languages())) {
            out << "      states";
            const char* pSeparator = " ";
            for (const Kelmar::VState* pState : clash.mStates) {
                out << pSeparator << Utf8(pState->Id());
                pSeparator = ", ";
            }
            out << " share the name " << Quoted(Utf8(clash.mName)) << " in language " << clash.mLanguageId << '\n';
        }
    }
}

void PrintProtocolServices(const Kelmar::VEcuDoc& doc, std::ostream& out) {
    out << "\nProtocol services:\n";
    for (const auto& pProtocolService : doc.ProtocolServices()) {
        std::string request;
        static const char* const pHex = "0123456789ABCDEF";
        // Two upper-case digits per byte, high half first, with a blank before each byte but the
        // first. The bytes 0x10 and 0x3E become "10 3E": 0x3E >> 4 is 3 and 0x3E & 0x0F is 14, the
        // digit E.
        for (const std::uint8_t byte : pProtocolService->Request()) {
            request += request.empty() ? "" : " ";
            request += pHex[byte >> 4];
            request += pHex[byte & 0x0F];
        }
        out << "  " << Utf8(pProtocolService->Id()) << " request " << (request.empty() ? "(none)" : request) << '\n';
    }
}

// Writes one line of a service's details: the lead words, the group and the items with commas
// between them. Callers leave out empty lists, as the line would otherwise end at the colon.
void PrintStates(const char* pLead, const std::string& group, const std::vector<std::string>& items,
                 std::ostream& out) {
    out << "      " << pLead << ' ' << group << ':';
    const char* pSeparator = " ";
    for (const std::string& item : items) {
        out << pSeparator << item;
        pSeparator = ", ";
    }
    out << '\n';
}

// Each state group's manager gives up to three lines: transitions, alternatives and the states the
// service runs in. One list is refilled for all three, so it must be cleared between them or items
// would carry over into the next line.
void PrintTransitions(Kelmar::VService& service, std::ostream& out) {
    bool anyTransition = false;
    for (const auto& pManager : service.Transitions().Managers()) {
        const std::string group = Utf8(pManager->StateGroup().Id());
        std::vector<std::string> items;
        for (const auto& [pFrom, pTo] : pManager->TransitionList()) {
            items.push_back(Utf8(pFrom->Id()) + " -> " + Utf8(pTo->Id()));
        }
        if (!items.empty()) {
            anyTransition = true;
            PrintStates("transitions in", group, items, out);
        }
        items.clear();
        for (const Kelmar::VAlternativeTransition& alternative : pManager->AlternativeTransitions()) {
            // The reason follows in brackets only if there is one, as in "Locked -> Open
            // (reason)".
            items.push_back(Utf8(alternative.mpFrom->Id()) + " -> " + Utf8(alternative.mpTo->Id()) +
                            (alternative.mReason.empty() ? "" : " (" + Utf8(alternative.mReason) + ")"));
        }
        if (!items.empty()) {
            PrintStates("alternatively in", group, items, out);
        }
        items.clear();
        for (const Kelmar::VState* pState : pManager->Preconditions()) {
            items.push_back(Utf8(pState->Id()));
        }
        if (!items.empty()) {
            PrintStates("runs only in", group, items, out);
        }
    }
    // Only ordinary transitions count here. A service with just alternatives or preconditions
    // prints those lines and then "no transitions" as well.
    if (!anyTransition) {
        out << "      no transitions\n";
    }
}

void PrintVariant(const Kelmar::VVariant& variant, unsigned int defaultLanguage, std::ostream& out) {
    out << "\nVariant " << Utf8(variant.Id()) << ' ' << FormatName(variant.Name(), defaultLanguage) << '\n';
    // The line appears only for a variant with its own selection of groups. If that selection is
    // empty it says "none", which differs from having no selection, where the line is missing.
    if (variant.HasOwnStateGroups()) {
        std::string groups;
        for (const Kelmar::VStateGroup* pGroup : variant.StateGroups()) {
            // The first item brings a blank and the later ones a comma, so the text can follow the
            // colon directly.
            groups += (groups.empty() ? " " : ", ") + Utf8(pGroup->Id());
        }
        out << "  state groups:" << (groups.empty() ? " none" : groups) << '\n';
    }
    for (Kelmar::VDiagInstance* pInstance : variant.DiagInstances()) {
        out << "  instance " << Utf8(pInstance->DiagClassTemplate().Id()) << '.' << Utf8(pInstance->Id()) << ' '
            << FormatName(pInstance->Name(), defaultLanguage)
            << (pInstance->IsActivated() ? ", activated" : ", not activated");
        // An instance without a static value gets no such field; the pointer is null then.
        if (const Kelmar::VStaticValue* pValue = pInstance->GetStaticValue(); pValue != nullptr) {
            out << ", static value " << pValue->GetStaticValue();
        }
        out << '\n';
        // Activation belongs to the instance, so each of its services repeats the same word. The
        // service line can thus be read or searched for without its instance line.
        for (const auto& pService : pInstance->Services()) {
            out << "    service " << Utf8(pService->GetNamePaths()) << ' '
                << FormatName(pService->Name(), defaultLanguage) << ", "
                << (pInstance->IsActivated() ? "activated" : "not activated") << ", request " << RequestText(*pService)
                << '\n';
            PrintTransitions(*pService, out);
        }
    }
}

}  // namespace

// The document is not const because the calls below reach services through non-const references.
// Flushing at the end hands the whole listing to the stream's target before the caller goes on.
void Print(Kelmar::VEcuDoc& doc, std::ostream& out) {
    const unsigned int defaultLanguage = doc.Languages().GetDefault().Id();
    PrintLanguages(doc, out);
    PrintStateGroups(doc, defaultLanguage, out);
    PrintProtocolServices(doc, out);
    for (const auto& pVariant : doc.Variants()) {
        PrintVariant(*pVariant, defaultLanguage, out);
    }
    out.flush();
}

}  // namespace NListCommand
