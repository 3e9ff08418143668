/*
 * Compares two descriptions and writes the differences to a stream or, through a staged file, to
 * the output named in the options. Both files are loaded first, then the ids and the language
 * asked for are checked against them, and only then are the entries computed and given their line
 * numbers. With an output, cleanup on signals covers the time from before the staged file is
 * opened until after it has replaced the output. Bad input and failed writes leave as VUsageError;
 * the exit status tells an incomplete page, changes and success apart.
 */
#include "tools/cli/diff/DiffCommand.h"

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "platform/Unicode.h"
#include "platform/WidePath.h"
#include "tools/cli/common/Document.h"
#include "tools/cli/common/ExitStatus.h"
#include "tools/cli/common/OutputSignals.h"
#include "tools/cli/common/ProcessTempDir.h"
#include "tools/cli/common/StagedOutput.h"
#include "tools/cli/common/UsageError.h"
#include "tools/cli/diff/DiffPage.h"
#include "tools/cli/review/DescriptionDiff.h"
#include "tools/cli/review/DiffOutput.h"
#include "tools/cli/review/JsonLines.h"

namespace NDiffCommand {
namespace {

// The lines of the entries' JSON pointers into one version's file, from one
// walk over its text; nothing for other files.
void FindPointerLines(const Kelmar::VEcuDoc& doc, const std::string& file,
                      std::vector<NDescriptionDiff::VDiffEntry>& entries, bool isNew) {
    // Without a JSON source map the entries keep the pointer lines they had.
    if (doc.Sources() == nullptr || doc.Sources()->Format() != Kelmar::VSourceMap::VFormat::Json) {
        return;
    }
    std::ifstream stream(NPlatform::PathFromWide(NPlatform::WideFromUtf8(file)), std::ios::binary);
    std::ostringstream text;
    text << stream.rdbuf();
    // The views point into the entries' own strings, so the entries must not be added to, removed
    // or moved while this list is in use.
    std::vector<std::string_view> pointers;
    for (const NDescriptionDiff::VDiffEntry& entry : entries) {
        const Kelmar::VSourceLocation& location = isNew ? entry.mNewLocation : entry.mOldLocation;
        pointers.push_back(location.mFile.empty() ? std::string_view() : std::string_view(location.mPath));
    }
    const std::vector<std::size_t> lines = NJsonLines::LinesOfPointers(text.str(), pointers);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        (isNew ? entries[i].mNewPointerLine : entries[i].mOldPointerLine) = pointers[i].empty() ? 0 : lines[i];
    }
}

template <class T>
bool HasId(const std::vector<std::unique_ptr<T>>& elements, const std::wstring& id) {
    for (const auto& pElement : elements) {
        if (pElement->Id() == id) {
            return true;
        }
    }
    return false;
}

// Every id must name an element of at least one of the files.
template <class Elements>
void CheckIds(const std::vector<std::string>& ids, const Elements& oldElements, const Elements& newElements,
              const std::string& option, const std::string& what) {
    // An id found in one file is enough, because a variant added or removed between the versions
    // exists in only one of them. The first id found in neither ends the check.
    for (const std::string& id : ids) {
        const std::wstring wide = NPlatform::WideFromUtf8(id);
        if (!HasId(oldElements, wide) && !HasId(newElements, wide)) {
            throw VUsageError(option + ": no " + what + " '" + id + "' in either description");
        }
    }
}

}  // namespace

// The temporary directory is declared before the staged output, and the cleanup in an inner block,
// so they are destroyed in reverse: first the signal watch, then a staged file that was not
// committed, then the directory.
int Run(const VDiffOptions& options, std::ostream& out, std::ostream& err) {
    // The page's charts are drawn in a directory of this process's own.
    std::optional<VProcessTempDir> tempDir;
    if (options.mFormat == VDiffOptions::VFormat::Html) {
        // Has to come before the signal watch below starts its thread, since it changes the
        // temporary directory of the whole process.
        tempDir.emplace();
    }
    // Written beside the output and moved over it once whole, so that a diff
    // that fails or is ended part way leaves an earlier report as it was. An
    // output that is no regular file is refused before any work.
    std::optional<VStagedOutput> staged;
    if (!options.mOutput.empty()) {
        staged.emplace(NPlatform::PathFromWide(NPlatform::WideFromUtf8(options.mOutput)), options.mOutput);
    }
    Kelmar::VLoadOptions load;
    // The pointer lines are looked up from these locations once the entries are known.
    load.sourceLocations = true;
    const std::unique_ptr<Kelmar::VEcuDoc> pOld =
        NDocument::Load(options.mOldFile, Kelmar::VLoadLimits(), err, nullptr, load);
    const std::unique_ptr<Kelmar::VEcuDoc> pNew =
        NDocument::Load(options.mNewFile, Kelmar::VLoadLimits(), err, nullptr, load);
    CheckIds(options.mVariants, pOld->Variants(), pNew->Variants(), "--variant", "variant");
    CheckIds(options.mStateGroups, pOld->StateGroups(), pNew->StateGroups(), "--state-group", "state group");

    NDescriptionDiff::VDiffSettings settings;
    settings.mVariants = options.mVariants;
    settings.mStateGroups = options.mStateGroups;
    settings.mIgnoreNames = options.mIgnoreNames;
    settings.mIgnoreTexts = options.mIgnoreTexts;
    settings.mRenames = options.mRenames;
    settings.mLanguage = options.mLanguage;
    // Language 0 skips the check; any other number must be known to at least one of the two files.
    if (options.mLanguage != 0 && pOld->Languages().Find(options.mLanguage) == nullptr &&
        pNew->Languages().Find(options.mLanguage) == nullptr) {
        throw VUsageError("--language: no language " + std::to_string(options.mLanguage) + " in either description");
    }
    std::vector<NDescriptionDiff::VDiffEntry> entries = NDescriptionDiff::Compare(*pOld, *pNew, settings);
    // Each call fills in one side of the same entries: false the old pointer lines, true the new
    // ones.
    FindPointerLines(*pOld, options.mOldFile, entries, false);
    FindPointerLines(*pNew, options.mNewFile, entries, true);

    const NDiffOutput::VFiles files{options.mOldFile, options.mNewFile};
    std::size_t undrawn = 0;
    // Without an output the entries go straight to the caller's stream; nothing is staged, and
    // undrawn stays 0.
    if (!staged) {
        NDiffOutput::Write(entries, options.mFormat, files, out);
    } else {
        // Falls back to the shared temporary directory when no private one was made.
        const std::filesystem::path workDir =
            tempDir && tempDir->IsMade() ? tempDir->Path() : std::filesystem::temp_directory_path();
        // Only a page draws charts: the chart file is this diff's then.
        std::vector<std::filesystem::path> ours{staged->Path()};
        if (options.mFormat == VDiffOptions::VFormat::Html) {
            ours.push_back(NDiffPage::ChartFile(workDir));
        }
        // In place before the staged file is created, so that a signal at any moment after that
        // finds it listed. The directory is passed only when it is this process's own; the shared
        // one must not be removed. After the commit the staged name is gone and unlinking it does
        // nothing.
        std::optional<NOutputSignals::VCleanupOnSignal> cleanup(std::in_place, ours,
                                                                tempDir && tempDir->IsMade() ? tempDir->Path()
                                                                                             : std::filesystem::path());
        // Binary, so that line ends are written the same on every system.
        std::ofstream file(staged->Path(), std::ios::binary);
        if (!file) {
            throw VUsageError("--output: cannot write '" + options.mOutput + "'");
        }
        if (options.mFormat == VDiffOptions::VFormat::Html) {
            undrawn = NDiffPage::Write(*pOld, *pNew, entries, options, files, workDir, file, err);
        } else {
            NDiffOutput::Write(entries, options.mFormat, files, file);
        }
        // Closing writes out what is still buffered, so a full disk may show only here; the stream
        // is checked again before the file may replace the output.
        file.close();
        if (!file) {
            throw VUsageError("--output: writing '" + options.mOutput + "' failed");
        }
        std::string error;
        // On failure the exception destroys the staged output, which removes the new file and
        // leaves the earlier report.
        if (!staged->Commit(error)) {
            throw VUsageError("--output: '" + options.mOutput + "' could not be replaced: " + error);
        }
    }
    // Reached after the commit, so the page is in place although drawings are missing. This status
    // goes before the one for changes: a page with 2 missing drawings returns PageIncomplete even
    // when mFailOnDiff is set and behaviour changed.
    if (undrawn != 0) {
        err << "lumivar: " << undrawn << (undrawn == 1 ? " drawing" : " drawings")
            << " of the page could not be drawn; '" << options.mOutput << "' was written and says which\n";
        err.flush();
        return NExitStatus::PageIncomplete;
    }
    // Only behavioural entries count as changes; a diff with other entries alone returns Success
    // even with mFailOnDiff.
    const bool changed = NDescriptionDiff::BehaviouralCount(entries) > 0;
    return options.mFailOnDiff && changed ? NExitStatus::Changes : NExitStatus::Success;
}

}  // namespace NDiffCommand
