/*
 * Declares the four options that set the limits of loading and turns their text into a
 * VLoadLimits. The constructor binds each option to a string, so CLI11 stores the text unread, and
 * Checked, called after parsing, converts those that were given. OptionFor supplies the spelling
 * for both the declaration and the error message, so the two agree. An option left out keeps the
 * default of a fresh VLoadLimits.
 */
#include "tools/cli/options/LimitOptions.h"

#include <CLI/CLI.hpp>

#include "tools/cli/common/UsageError.h"
#include "tools/cli/options/OptionValues.h"

namespace NLimitOptions {

namespace {

// Whole division: a default that is no multiple of a MiB appears rounded down in the help.
std::string Default(std::size_t bytes) {
    return std::to_string(bytes / Kelmar::VLoadLimits::kMebibyte);
}

// The text counts MiB and the result counts bytes, so "3" gives 3 * kMebibyte. ParseWhole refuses
// "12x", "-1" and an empty text before the range is looked at, and the upper bound keeps the
// product small enough for a 64-bit size_t.
std::size_t Bytes(const std::string& option, const std::string& text) {
    std::size_t mebibytes = 0;
    if (!NOptionValues::ParseWhole(text, mebibytes) || mebibytes < 1 || mebibytes > MaxMebibytes) {
        throw VUsageError(option + ": expected whole MiB from 1 to " + std::to_string(MaxMebibytes) + ", got '" + text +
                          "'");
    }
    return mebibytes * Kelmar::VLoadLimits::kMebibyte;
}

std::size_t Count(const std::string& option, const std::string& text, std::size_t most) {
    std::size_t count = 0;
    // Zero is refused too, so these options cannot express "no limit".
    if (!NOptionValues::ParseWhole(text, count) || count < 1 || count > most) {
        throw VUsageError(option + ": expected a whole number from 1 to " + std::to_string(most) + ", got '" + text +
                          "'");
    }
    return count;
}

}  // namespace

std::string OptionFor(Kelmar::VLoadLimit limit) {
    switch (limit) {
        case Kelmar::VLoadLimit::OdxBytes:
            return "--max-odx-size";
        case Kelmar::VLoadLimit::XmlMemory:
            return "--max-xml-memory";
        case Kelmar::VLoadLimit::Services:
            return "--max-services";
        case Kelmar::VLoadLimit::Layers:
            return "--max-odx-layers";
        case Kelmar::VLoadLimit::None:
            break;
    }
    return "";
}

VLimitParser::VLimitParser(CLI::App& command) {
    // The help takes its numbers from a default VLoadLimits, the same start that Checked uses, so
    // it states what applies without the option.
    const Kelmar::VLoadLimits defaults;
    mpOdxSize = command
                    .add_option(OptionFor(Kelmar::VLoadLimit::OdxBytes), mOdxSize,
                                "Largest ODX text of an ODX file or PDX package, uncompressed, in MiB (default: " +
                                    Default(defaults.maxOdxBytes) + ")")
                    ->type_name("MIB");
    mpXmlMemory = command
                      .add_option(OptionFor(Kelmar::VLoadLimit::XmlMemory), mXmlMemory,
                                  "Most memory parsing an ODX file's or PDX package's XML may take, in MiB "
                                  "(default: " +
                                      Default(defaults.maxXmlMemoryBytes) + ")")
                      ->type_name("MIB");
    mpServices = command
                     .add_option(OptionFor(Kelmar::VLoadLimit::Services), mServices,
                                 "Most services the variants of an ODX file or PDX package may hold together "
                                 "(default: " +
                                     std::to_string(defaults.maxServices) + ")")
                     ->type_name("N");
    mpLayers = command
                   .add_option(OptionFor(Kelmar::VLoadLimit::Layers), mLayers,
                               "Most layers an ODX file or PDX package may hold (default: " +
                                   std::to_string(defaults.maxOdxLayers) + ")")
                   ->type_name("N");
}

Kelmar::VLoadLimits VLimitParser::Checked() const {
    Kelmar::VLoadLimits limits;
    // count() tells a given option from an absent one. Testing the string for emptiness instead
    // would let an explicitly empty value pass as absent.
    if (mpOdxSize->count() > 0) {
        limits.maxOdxBytes = Bytes(OptionFor(Kelmar::VLoadLimit::OdxBytes), mOdxSize);
    }
    if (mpXmlMemory->count() > 0) {
        limits.maxXmlMemoryBytes = Bytes(OptionFor(Kelmar::VLoadLimit::XmlMemory), mXmlMemory);
    }
    if (mpServices->count() > 0) {
        limits.maxServices = Count(OptionFor(Kelmar::VLoadLimit::Services), mServices, MaxServices);
    }
    if (mpLayers->count() > 0) {
        limits.maxOdxLayers = Count(OptionFor(Kelmar::VLoadLimit::Layers), mLayers, MaxLayers);
    }
    return limits;
}

}  // namespace NLimitOptions
