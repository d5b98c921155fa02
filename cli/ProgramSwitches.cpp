/*
 * Turns the command line into one ProgramSwitches value and prints the answers that need neither a
 * window nor a run. ParseProgramSwitches sets the framework's words aside, feeds the rest to
 * getopt_long, and then checks how the switches it met go together. A usage error leaves through
 * Wrong, and the caller acts on the mode it gets back. getopt keeps its state in globals, so two
 * parses must not run at the same time.
 */
#include "cli/ProgramSwitches.h"

#include <getopt.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/AsciiCase.h"

namespace {

const char kUsage[] =
    "usage: brennick [FILE] | --run-all FILE | --run-checked FILE [--dry-run] [--verify] [--quiet] | --version | --help";

// The words of the framework's standard parser, after a single '-'.
bool IsFrameworkSwitch(const char* arg) {
    // A lone "-" and anything starting with "--" are left to getopt. The whole word has to match,
    // so "-P" is taken and "-px" is not.
    if (arg[0] != '-' || arg[1] == '-' || arg[1] == '\0') return false;
    static const char* const kWords[] = {"embedding", "automation", "p",         "pt",         "dde",
                                         "register",  "regserver",  "unregister", "unregserver"};
    for (const char* word : kWords)
        if (platform::AsciiEqualNoCase(arg + 1, word)) return true;
    return false;
}

// Starting at 256 keeps these clear of the character codes getopt_long also returns: 'h', ':', '?'
// and 1 for a plain argument.
enum Option { kRunAll = 256, kRunChecked, kDryRun, kVerify, kQuiet, kVersion, kHelp };

const struct option kLongOptions[] = {
    {"run-all", required_argument, nullptr, kRunAll},   {"run-checked", required_argument, nullptr, kRunChecked},
    {"dry-run", no_argument, nullptr, kDryRun},         {"verify", no_argument, nullptr, kVerify},
    {"quiet", no_argument, nullptr, kQuiet},            {"version", no_argument, nullptr, kVersion},
    {"help", no_argument, nullptr, kHelp},              {nullptr, 0, nullptr, 0},
};

// Starts from a fresh value, so nothing of a half-read run reaches the caller along with the
// error.
ProgramSwitches Wrong(std::string what) {
    ProgramSwitches s;
    s.mode = ProgramSwitches::Mode::UsageError;
    s.error = std::move(what);
    return s;
}

std::string HelpText() {
    return std::string(kUsage) +
           "\n"
           "\n"
           "Without a switch the window opens, with the backup settings FILE loaded when one is named.\n"
           "\n"
           "  --run-all FILE      back up every entry of FILE in its order, without a window\n"
           "  --run-checked FILE  back up only the ticked entries of FILE\n"
           "  --dry-run           decide every file as the run would and change nothing\n"
           "  --verify            read back every copy after each entry and compare it\n"
           "  --quiet             print only errors and the summary line\n"
           "  --version           print the version\n"
           "  -h, --help          print this help\n"
           "\n"
           "Exit status of a run: 0 done, 1 a file failed, a copy differs or the run was stopped,\n"
           "2 a usage error or nothing to run. See brennick(1).\n";
}

std::string VersionLine() { return std::string("Brennick ") + BRENNICK_VERSION; }

}  // namespace

ProgramSwitches ParseProgramSwitches(int argc, char** argv) {
    // getopt permutes and keeps state: it works on a copy, from a fresh start.
    std::vector<char*> args{argc > 0 ? argv[0] : const_cast<char*>("brennick")};
    // The framework's words are taken out wherever they stand, even in the place of a value:
    // "--run-all -p" is reported as missing its settings file.
    bool framework = false;
    for (int i = 1; i < argc; ++i) {
        if (IsFrameworkSwitch(argv[i]))
            framework = true;
        else
            args.push_back(argv[i]);
    }
    // Counted before the closing null is added, so that args looks to getopt as argv does:
    // args[count] is null.
    const int count = static_cast<int>(args.size());
    args.push_back(nullptr);

    ProgramSwitches s;
    HeadlessRequest& r = s.run;
    // runSwitch is set by --dry-run, --verify and --quiet too, haveRun only by the two switches
    // that name a file; the difference is what finds a run option missing.
    bool haveRun = false, runSwitch = false, help = false, version = false;
    std::vector<std::string> plain;
    // opterr = 0 silences getopt's own messages, as the errors are worded here. Setting optind to
    // 0 rather than 1 makes glibc drop what it kept from an earlier parse.
    opterr = 0;
    optind = 0;
    // "-": plain arguments come back in their place (code 1), whatever
    // POSIXLY_CORRECT says; ":": a missing value is told apart.
    for (;;) {
        // The word is noted before the call because getopt moves optind past it: for "--run-all f"
        // at 1, optind is 3 afterwards.
        const int at = optind == 0 ? 1 : optind;
        int index = -1;
        const int c = getopt_long(count, args.data(), "-:h", kLongOptions, &index);
        if (c == -1) break;
        const std::string token = at < count ? args[static_cast<size_t>(at)] : std::string();
        // getopt takes any unambiguous abbreviation; the switches have one form.
        if (index >= 0) {
            // "--run-all=f" is cut to "--run-all" and passes; "--dry" was matched to --dry-run by
            // getopt and is refused here.
            const std::string name = token.substr(0, token.find('='));
            if (name != std::string("--") + kLongOptions[index].name) return Wrong("unknown option " + name);
        }
        switch (c) {
        case 1: plain.push_back(optarg); break;
        case kRunAll:
        case kRunChecked:
            // Naming the same run option twice is refused as well, so a second file never silently
            // replaces the first.
            if (haveRun) return Wrong("more than one run option");
            haveRun = runSwitch = true;
            r.checkedOnly = c == kRunChecked;
            if (optarg[0] == '\0') return Wrong(std::string("missing settings file after ") + token);
            r.file = optarg;
            break;
        case kDryRun: r.dryRun = runSwitch = true; break;
        case kVerify: r.verify = runSwitch = true; break;
        case kQuiet: r.quiet = runSwitch = true; break;
        case kVersion: version = true; break;
        case 'h':
        case kHelp: help = true; break;
        case ':': return Wrong("missing settings file after " + token);
        default:
            // In "-hx" only the bad letter is named, as "-x". For "--quiet=1" optopt holds a value
            // from the enum and no letter, so the whole word is shown.
            return Wrong("unknown option " +
                         (token.rfind("--", 0) == 0 || optopt == 0 ? token : std::string("-") + static_cast<char>(optopt)));
        }
    }
    // After "--" everything is plain.
    for (int i = optind; i < count; ++i) plain.push_back(args[static_cast<size_t>(i)]);

    if (help || version) {
        // The flags add as 0 or 1: "--help" alone gives 1, "--help --version" gives 2 and is
        // refused, and a repeated "--help" still counts once.
        if (help + version + runSwitch + framework + plain.size() > 1)
            return Wrong(std::string(help ? "--help" : "--version") + " stands alone");
        s.mode = help ? ProgramSwitches::Mode::Help : ProgramSwitches::Mode::Version;
        return s;
    }
    // The plain arguments are not passed on in s; argv itself was never reordered, so the window
    // can still read them there.
    if (!runSwitch) {
        return s;  // the window; it takes the first plain argument as its file
    }

    if (framework) return Wrong("the window's switches do not go with a run");
    if (!plain.empty()) return Wrong("unexpected argument " + plain.front());
    if (!haveRun) return Wrong("--run-all or --run-checked is missing");
    if (r.dryRun && r.verify) return Wrong("--verify has nothing to read back in a dry run");
    s.mode = ProgramSwitches::Mode::Headless;
    return s;
}

int PrintSwitchesAnswer(const ProgramSwitches& switches) {
    switch (switches.mode) {
    case ProgramSwitches::Mode::Help: std::fputs(HelpText().c_str(), stdout); break;
    case ProgramSwitches::Mode::Version: std::printf("%s\n", VersionLine().c_str()); break;
    case ProgramSwitches::Mode::UsageError:
        std::fprintf(stderr, "brennick: %s (%s)\n", switches.error.c_str(), kUsage);
        return 2;
    default: return 0;
    }
    // Output to a file or pipe is buffered, so a full disk may show only when the text is flushed;
    // without this the status would still be 0.
    return std::fflush(stdout) == 0 ? 0 : 1;
}
