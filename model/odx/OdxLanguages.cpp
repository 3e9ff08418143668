// The languages the containers' texts are in, as the document names them.
#include "model/odx/OdxReaderParts.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/Unicode.h"

namespace Kelmar::NOdx::NReader {

namespace {

// Windows language ids of the language tags descriptions use.
const std::map<std::string, unsigned int> kLanguageIds = {{"ar-sa", 1025},
                                                          {"bg-bg", 1026},
                                                          {"cs-cz", 1029},
                                                          {"da-dk", 1030},
                                                          {"de-at", 3079},
                                                          {"de-ch", 2055},
                                                          {"de-de", 1031},
                                                          {"el-gr", 1032},
                                                          {"en-au", 3081},
                                                          {"en-ca", 4105},
                                                          {"en-gb", 2057},
                                                          {"en-us", 1033},
                                                          {"es-es", 3082},
                                                          {"es-mx", 2058},
                                                          {"et-ee", 1061},
                                                          {"fi-fi", 1035},
                                                          {"fr-be", 2060},
                                                          {"fr-ca", 3084},
                                                          {"fr-ch", 4108},
                                                          {"fr-fr", 1036},
                                                          {"he-il", 1037},
                                                          {"hr-hr", 1050},
                                                          {"hu-hu", 1038},
                                                          {"it-it", 1040},
                                                          {"ja-jp", 1041},
                                                          {"ko-kr", 1042},
                                                          {"lt-lt", 1063},
                                                          {"lv-lv", 1062},
                                                          {"nb-no", 1044},
                                                          {"nl-be", 2067},
                                                          {"nl-nl", 1043},
                                                          {"pl-pl", 1045},
                                                          {"pt-br", 1046},
                                                          {"pt-pt", 2070},
                                                          {"ro-ro", 1048},
                                                          {"ru-ru", 1049},
                                                          {"sk-sk", 1051},
                                                          {"sl-si", 1060},
                                                          {"sr-rs", 9242},
                                                          {"sv-se", 1053},
                                                          {"th-th", 1054},
                                                          {"tr-tr", 1055},
                                                          {"uk-ua", 1058},
                                                          {"zh-cn", 2052},
                                                          {"zh-tw", 1028},
                                                          // A bare language stands for its main country.
                                                          {"cs", 1029},
                                                          {"da", 1030},
                                                          {"de", 1031},
                                                          {"el", 1032},
                                                          {"en", 1033},
                                                          {"es", 3082},
                                                          {"fi", 1035},
                                                          {"fr", 1036},
                                                          {"hu", 1038},
                                                          {"it", 1040},
                                                          {"ja", 1041},
                                                          {"ko", 1042},
                                                          {"nl", 1043},
                                                          {"pl", 1045},
                                                          {"pt", 2070},
                                                          {"ru", 1049},
                                                          {"sv", 1053},
                                                          {"tr", 1055},
                                                          {"zh", 2052}};

// Stands in for a tag that kLanguageIds lacks, and for the language when no container names one.
// It has to agree with the en-us entry above, because the fallback is reported and added as en-US.
constexpr unsigned int kEnglishUs = 1033;

// What the languages of kLanguageIds call themselves, by their primary tag.
const std::map<std::string, const char*> kLanguageNames = {
    {"ar", "\u0627\u0644\u0639\u0631\u0628\u064A\u0629"},
    {"bg", "\u0411\u044A\u043B\u0433\u0430\u0440\u0441\u043A\u0438"},
    {"cs", "\u010Ce\u0161tina"},
    {"da", "Dansk"},
    {"de", "Deutsch"},
    {"el", "\u0395\u03BB\u03BB\u03B7\u03BD\u03B9\u03BA\u03AC"},
    {"en", "English"},
    {"es", "Espa\u00F1ol"},
    {"et", "Eesti"},
    {"fi", "Suomi"},
    {"fr", "Fran\u00E7ais"},
    {"he", "\u05E2\u05D1\u05E8\u05D9\u05EA"},
    {"hr", "Hrvatski"},
    {"hu", "Magyar"},
    {"it", "Italiano"},
    {"ja", "\u65E5\u672C\u8A9E"},
    {"ko", "\uD55C\uAD6D\uC5B4"},
    {"lt", "Lietuvi\u0173"},
    {"lv", "Latvie\u0161u"},
    {"nb", "Norsk bokm\u00E5l"},
    {"nl", "Nederlands"},
    {"pl", "Polski"},
    {"pt", "Portugu\u00EAs"},
    {"ro", "Rom\u00E2n\u0103"},
    {"ru", "\u0420\u0443\u0441\u0441\u043A\u0438\u0439"},
    {"sk", "Sloven\u010Dina"},
    {"sl", "Sloven\u0161\u010Dina"},
    {"sr", "\u0421\u0440\u043F\u0441\u043A\u0438"},
    {"sv", "Svenska"},
    {"th", "\u0E44\u0E17\u0E22"},
    {"tr", "T\u00FCrk\u00E7e"},
    {"uk", "\u0423\u043A\u0440\u0430\u0457\u043D\u0441\u044C\u043A\u0430"},
    {"zh", "\u4E2D\u6587"}};

// The name the tag's language calls itself; an unknown one by its tag.
std::wstring LanguageName(std::string_view tag) {
    // Without a separator, find_first_of returns npos and substr takes the whole tag. So de-CH
    // gives de, fr_CA gives fr and ja stays ja. The region is lost here, which means de-AT and
    // de-DE share the name Deutsch and differ only by their tags.
    std::string primary(tag.substr(0, tag.find_first_of("-_")));
    for (char& c : primary) {
        // The cast to unsigned char is needed because tolower is undefined for negative values
        // other than EOF, and bytes beyond ASCII are negative where char is signed.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    const auto found = kLanguageNames.find(primary);
    // An unlisted language is named by the tag as written, with its case and region, not by the
    // lowered primary part: ga-IE stays ga-IE. The table is independent of kLanguageIds, so en-NZ
    // is named English although it has no id there.
    return NPlatform::WideFromUtf8(found == kLanguageNames.end() ? tag : std::string_view(found->second));
}

// The id of a tag, or nothing when the table lacks it; the choice of a fallback is left to the
// caller. The whole tag must match, apart from case and separator: DE_ch is looked up as de-ch and
// gives 2055. There is no retreat to the bare language, so de-LU finds nothing even though de is
// listed.
std::optional<unsigned int> LanguageId(std::string_view tag) {
    std::string key(tag);
    for (char& c : key) {
        // The table's keys are lower case with hyphens, so both spellings of the separator have to
        // be brought to that form before the lookup.
        c = c == '_' ? '-' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    const auto found = kLanguageIds.find(key);
    // The found id is wrapped explicitly because the conditional operator finds no common type for
    // nullopt and a plain number.
    return found == kLanguageIds.end() ? std::nullopt : std::optional<unsigned int>(found->second);
}

}  // namespace

// Each container's language, by the name it calls itself and its tag.
// The default is the language of the first variant's own container, that
// of another container (such as the protocol's) only where it has none.
void VReader::ReadLanguages() {
    VLanguageSet& languages = mpDoc->Languages();
    // Holds only containers that name a language. A missing entry is how the second loop
    // recognises one that does not.
    std::unordered_map<const VOdxContainer*, unsigned int> languageOf;
    for (const auto& pContainer : mContainers) {
        // Only the ADMIN-DATA directly below the container's element is read; a LANGUAGE given
        // deeper down, such as in a layer, does not count.
        const std::string_view tag = ChildText(pContainer->node.child("ADMIN-DATA"), "LANGUAGE");
        if (tag.empty()) {
            continue;
        }
        std::optional<unsigned int> id = LanguageId(tag);
        // An unknown tag does not stop the load. The id becomes 1033, but the name and tag added
        // below still come from the file: ga-IE is entered as 1033 with ga-IE for both.
        if (!id) {
            Warn(*pContainer,
                 "language " + Quoted(tag) + " is not known; taken as " + std::to_string(kEnglishUs) + " (en-US)");
            id = kEnglishUs;
        }
        // Different tags can carry one id, as de and de-DE both give 1031. Each is passed on in
        // container order, and the language set decides what a repeated id means.
        languages.Add(*id, LanguageName(tag), Wide(tag));
        languageOf.emplace(pContainer.get(), *id);
    }
    // This has to wait until all containers are read, since one tag anywhere makes the fallback
    // unnecessary. With none, English is entered so that the set is not left empty.
    if (languages.All().empty()) {
        languages.Add(kEnglishUs, LanguageName("en-US"), L"en-US");
    }
    // A separate pass, so that each id handed to SetDefault has already been added. Containers are
    // taken in the order AddContainer appended them.
    for (const auto& pContainer : mContainers) {
        const std::vector<VLayer*>& layers = mLayersOf[pContainer.get()];
        // A container without layers gives false here and is passed over, as is one holding only
        // layers that are not variants, such as protocols.
        const bool holdsVariant =
            std::any_of(layers.begin(), layers.end(), [](const VLayer* pLayer) { return IsVariant(*pLayer); });
        if (holdsVariant) {
            // Without an entry, SetDefault is not called and the default stays as the Add calls
            // left it.
            if (const auto found = languageOf.find(pContainer.get()); found != languageOf.end()) {
                languages.SetDefault(found->second);
            }
            // The search ends at the first container with a variant, whether or not it names a
            // language. Take a protocol container in en-US, then a variant container without a
            // language, then another variant container in de-DE: the loop stops at the second, and
            // de-DE is not made the default here.
            break;
        }
    }
}

}  // namespace Kelmar::NOdx::NReader
