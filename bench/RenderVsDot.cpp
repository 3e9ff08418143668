// render-vs-dot: times a rendering against the two layout tool runs it
// makes, started directly on the same DOT text, for graphs of a few sizes.
//
//   render-vs-dot [--rounds N] [--mode MODES] [--states 20|100|300]
//
// MODES is a comma-separated list of
//   dot       `lumivar render` alternating with the two direct `dot` runs
//             (image, then coordinates): minimum and median of each and the
//             median of the per-pair ratios;
//   standin   `lumivar render` with lumivar-layout-standin, which copies
//             prepared output, beside the stand-in's two starts alone: the
//             difference is the time outside the layout tool, the `lumivar`
//             process start and the description's loading included;
//   host      the component's Render called in this process, as a host calls
//             it (CreateLumivar on a description loaded once), alternating
//             with the two direct `dot` runs;
//   host-standin  the same Render with the stand-in: the component's own
//             time, less the stand-in's two starts;
// or "both" (dot,standin) or "all" (the default). --states times one size
// only (20, 100 or 300 states); by default all three. Every mode also times one
// start of the command interpreter. The programs are taken from the
// directory of this one; the DOT text is the one the component writes.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "bench/DescriptionGenerator.h"
#include "bench/QuietOutput.h"
#include "model/EcuDocLoader.h"
#include "standins/logging/Logging.h"
#include "visualizer/VLumivar.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct VSize {
    int states;
    int transitions;
};

// Environment of the children: this process's, with some variables set.
class VEnvironment {
public:
    void Set(const std::string& name, const std::string& value) { mOverrides.push_back(name + "=" + value); }

    std::vector<char*> Block() const {
        std::vector<char*> block;
        for (char** p = environ; *p != nullptr; ++p) {
            bool replaced = false;
            for (const std::string& entry : mOverrides) {
                const std::size_t nameLength = entry.find('=') + 1;
                replaced = replaced || std::strncmp(*p, entry.c_str(), nameLength) == 0;
            }
            if (!replaced) {
                block.push_back(*p);
            }
        }
        for (const std::string& entry : mOverrides) {
            block.push_back(const_cast<char*>(entry.c_str()));
        }
        block.push_back(nullptr);
        return block;
    }

private:
    std::vector<std::string> mOverrides;
};

// Runs a program to its end, its output discarded; the elapsed time in ms.
// Unless `quiet`, a failure ends the harness; quiet, the program's error
// output is discarded too and its failure ignored.
double Run(const std::vector<std::string>& words, const VEnvironment& environment, bool quiet = false) {
    std::vector<char*> argv;
    for (const std::string& word : words) {
        argv.push_back(const_cast<char*>(word.c_str()));
    }
    argv.push_back(nullptr);
    std::vector<char*> envp = environment.Block();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    if (quiet) {
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    }
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = -1;
    const int error = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    int status = 0;
    if (error == 0) {
        while (waitpid(pid, &status, 0) < 0) {
        }
    }
    const auto end = std::chrono::steady_clock::now();
    posix_spawn_file_actions_destroy(&actions);
    if (!quiet && (error != 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)) {
        std::fprintf(stderr, "render-vs-dot: %s failed (%s)\n", words[0].c_str(),
                     error != 0 ? std::strerror(error) : "exit status");
        std::exit(1);
    }
    return std::chrono::duration<double, std::milli>(end - start).count();
}

struct VStats {
    double min;
    double median;
};

VStats Stats(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    const double median = n % 2 != 0 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    return {values.front(), median};
}

// Times `rounds` runs of each task, alternating them and swapping which comes
// first from one round to the next.
std::vector<std::vector<double>> Alternate(int rounds, const std::vector<std::function<double()>>& tasks) {
    std::vector<std::vector<double>> times(tasks.size());
    for (int round = 0; round < rounds; ++round) {
        for (std::size_t k = 0; k < tasks.size(); ++k) {
            const std::size_t task = round % 2 == 0 ? k : tasks.size() - 1 - k;
            times[task].push_back(tasks[task]());
        }
    }
    return times;
}

// The scratch directory, removed however the run ends.
char gScratch[] = "/tmp/render-vs-dot-XXXXXX";

void RemoveScratch() {
    std::error_code ignored;
    fs::remove_all(gScratch, ignored);
}

void Write(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Error entries the component has logged (a command that failed, a missing
// interpreter): any of them makes a timing worthless.
unsigned long gLoggedErrors = 0;

// The component as a host holds it: a description loaded once and a
// visualizer of its first variant and the group "Session".
class VHostRendering {
public:
    VHostRendering(const std::string& descriptionText, const std::wstring& layoutTool) {
        Kelmar::VLoadResult loaded = Kelmar::LoadEcuDocText(descriptionText, "description.json");
        if (!loaded.doc) {
            std::fprintf(stderr, "render-vs-dot: %s\n", loaded.error.c_str());
            std::exit(1);
        }
        mpDoc = std::move(loaded.doc);
        mpVisualizer.reset(
            CreateLumivar(layoutTool.c_str(), *mpDoc->FindVariant(L"Variant0"), *mpDoc->FindStateGroup(L"Session")));
    }

    // One Render to `image`, its elapsed time in ms; a failed one ends the
    // harness.
    double Render(const fs::path& image) {
        const std::wstring output = image.wstring();
        const unsigned long errorsBefore = gLoggedErrors;
        bool rendered = false;
        std::chrono::steady_clock::time_point start;
        std::chrono::steady_clock::time_point end;
        {
            const VQuietOutput quiet;
            start = std::chrono::steady_clock::now();
            rendered = mpVisualizer->Render(output.c_str(), L"png", 96, L"", 0, false, nullptr, nullptr);
            end = std::chrono::steady_clock::now();
        }
        std::error_code missing;
        if (!rendered || gLoggedErrors != errorsBefore || fs::file_size(image, missing) == 0 || missing) {
            std::fprintf(stderr, "render-vs-dot: Render failed\n");
            std::exit(1);
        }
        return std::chrono::duration<double, std::milli>(end - start).count();
    }

private:
    std::unique_ptr<Kelmar::VEcuDoc> mpDoc;
    std::unique_ptr<VLumivar> mpVisualizer;
};

// Times `rendering` against `direct` (the two direct layout runs) in pairs
// and prints both and the ratios.
void PrintAgainstDirect(const char* label, int rounds, const std::function<double()>& rendering,
                        const std::function<double()>& direct) {
    auto times = Alternate(rounds, {rendering, direct});
    std::vector<double> ratios;
    for (int i = 0; i < rounds; ++i) {
        ratios.push_back(times[0][i] / times[1][i]);
    }
    const VStats rendered = Stats(times[0]);
    const VStats alone = Stats(times[1]);
    std::printf("  %-23s %9.2f / %9.2f\n", label, rendered.min, rendered.median);
    std::printf("  dot, dot directly       %9.2f / %9.2f\n", alone.min, alone.median);
    std::printf("  ratio: median of pairs %.3f, of minima %.3f, of medians %.3f\n", Stats(ratios).median,
                rendered.min / alone.min, rendered.median / alone.median);
}

// Times `rendering` with the stand-in against the stand-in's two starts
// alone and prints both and their difference.
void PrintOwnTime(const char* label, int rounds, const std::function<double()>& rendering,
                  const std::function<double()>& standInAlone) {
    auto times = Alternate(rounds, {rendering, standInAlone});
    const VStats rendered = Stats(times[0]);
    const VStats alone = Stats(times[1]);
    std::printf("  %-23s %9.2f / %9.2f\n", label, rendered.min, rendered.median);
    std::printf("  stand-in twice, alone   %9.2f / %9.2f\n", alone.min, alone.median);
    std::printf("  component's own time    %9.2f / %9.2f\n", rendered.min - alone.min, rendered.median - alone.median);
}

}  // namespace

int main(int argc, char** argv) {
    int rounds = 21;
    std::string modeList = "all";
    int onlyStates = 0;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--rounds") == 0) {
            rounds = std::max(1, std::atoi(argv[i + 1]));
        } else if (std::strcmp(argv[i], "--mode") == 0) {
            modeList = argv[i + 1];
        } else if (std::strcmp(argv[i], "--states") == 0) {
            onlyStates = std::atoi(argv[i + 1]);
        }
    }
    const std::set<std::string> known = {"dot", "standin", "host", "host-standin"};
    std::set<std::string> modes;
    std::istringstream modeWords(modeList);
    for (std::string word; std::getline(modeWords, word, ',');) {
        if (word == "all") {
            modes = known;
        } else if (word == "both") {
            modes.insert({"dot", "standin"});
        } else if (known.count(word) != 0) {
            modes.insert(word);
        } else {
            std::fprintf(stderr, "render-vs-dot: unknown mode '%s' (dot, standin, host, host-standin, both, all)\n",
                         word.c_str());
            return 2;
        }
    }
    const fs::path bin = fs::read_symlink("/proc/self/exe").parent_path();
    const std::string lumivar = (bin / "lumivar").string();
    const std::string interpreter = (bin / "lumivar-cmd").string();
    const std::string standIn = (bin / "lumivar-layout-standin").string();

    if (mkdtemp(gScratch) == nullptr) {
        std::perror("render-vs-dot: mkdtemp");
        return 1;
    }
    std::atexit(RemoveScratch);
    const fs::path scratch = gScratch;
    const fs::path temp = scratch / "temp";
    fs::create_directory(temp);
    fs::permissions(temp, fs::perms::owner_all);

    // Set in this process too, for the renderings of the host modes.
    ::setenv("TMPDIR", temp.c_str(), 1);
    ::setenv("ComSpec", interpreter.c_str(), 1);
    ::setenv("LUMIVAR_STANDIN_DIR", scratch.c_str(), 1);
    const VEnvironment environment;
    Logging::Initialize([](const Logging::VEntry& entry) {
        if (entry.level == Logging::Error) {
            ++gLoggedErrors;
        }
        Logging::WriteToStandardError(entry);
    });

    std::printf("rounds per figure: %d; times in ms (min / median)\n", rounds);
    const double interpreterStart = Stats(Alternate(rounds * 5, {[&] {
                                                        return Run({interpreter, "/C "}, environment);
                                                    }})[0])
                                        .median;
    std::printf("interpreter start (lumivar-cmd \"/C \"): median %.3f\n", interpreterStart);

    for (const VSize size : {VSize{20, 40}, VSize{100, 150}, VSize{300, 600}}) {
        if (onlyStates != 0 && size.states != onlyStates) {
            continue;
        }
        NDescriptionGenerator::VShape shape;
        shape.states = size.states;
        shape.transitionsPerService = 2;
        shape.servicesPerVariant = size.transitions / 2;
        const std::string descriptionText = NDescriptionGenerator::Generate(shape);
        const fs::path description = scratch / "description.json";
        Write(description, descriptionText);
        const fs::path image = scratch / "out.png";
        const fs::path dotText = scratch / "input.dot";
        const std::vector<std::string> render = {lumivar,   "render", description.string(), "--state-group",
                                                 "Session", "-o",     image.string()};

        // The DOT text exactly as the component writes it, and the outputs
        // the stand-in hands back. The capturing run reads an empty layout,
        // which the component reports as a failed layout run.
        VEnvironment capture = environment;
        capture.Set("LUMIVAR_STANDIN_CAPTURE", dotText.string());
        std::vector<std::string> captureRun = render;
        captureRun.insert(captureRun.end(), {"--layout-tool", standIn});
        Write(scratch / "prepared.png", "");
        Write(scratch / "prepared.dot", "");
        Run(captureRun, capture, true);
        std::error_code missing;
        if (fs::file_size(dotText, missing) == 0 || missing) {
            std::fprintf(stderr, "render-vs-dot: the component wrote no DOT text\n");
            return 1;
        }
        Run({"dot", "-Tpng", "-o" + (scratch / "prepared.png").string(), dotText.string()}, environment);
        Run({"dot", "-q", "-Tdot", "-o" + (scratch / "prepared.dot").string(), dotText.string()}, environment);

        const std::string directImage = "-o" + (scratch / "direct.png").string();
        const std::string directLayout = "-o" + (scratch / "direct.dot").string();
        const auto direct = [&] {
            return Run({"dot", "-Tpng", directImage, dotText.string()}, environment) +
                   Run({"dot", "-q", "-Tdot", directLayout, dotText.string()}, environment);
        };
        const std::string copiedImage = "-o" + (scratch / "copied.png").string();
        const std::string copiedLayout = "-o" + (scratch / "copied.dot").string();
        const auto standInAlone = [&] {
            return Run({standIn, "-Tpng", copiedImage, dotText.string()}, environment) +
                   Run({standIn, "-q", "-Tdot", copiedLayout, dotText.string()}, environment);
        };
        std::vector<std::string> standInRender = render;
        standInRender.insert(standInRender.end(), {"--layout-tool", standIn});

        std::printf("\n%d states, %d transitions\n", size.states, size.transitions);
        if (modes.count("dot") != 0) {
            PrintAgainstDirect(
                "lumivar render", rounds, [&] { return Run(render, environment); }, direct);
        }
        if (modes.count("standin") != 0) {
            PrintOwnTime(
                "render with stand-in", rounds * 3, [&] { return Run(standInRender, environment); }, standInAlone);
        }
        // A host renders again and again: the first rendering, which finds
        // the temporary directory and the lock file new, is not timed.
        if (modes.count("host") != 0) {
            VHostRendering host(descriptionText, L"dot");
            host.Render(image);
            PrintAgainstDirect(
                "Render in this process", rounds, [&] { return host.Render(image); }, direct);
        }
        if (modes.count("host-standin") != 0) {
            VHostRendering host(descriptionText, fs::path(standIn).wstring());
            host.Render(image);
            PrintOwnTime(
                "Render with stand-in", rounds * 3, [&] { return host.Render(image); }, standInAlone);
        }
    }
    Logging::Shutdown();
    return 0;
}
