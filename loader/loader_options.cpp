#include "loader_options.h"

#include <cstdlib>

namespace loader {
namespace {

constexpr const char* kPrefix = "vantorel-load: ";

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  }
  return true;
}

// A process id: decimal digits only, 1 to the largest 32-bit value.
bool ParseProcessId(const std::string& text, std::uint32_t* id) {
  if (text.empty() || text.size() > 10) return false;
  std::uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  if (value == 0 || value > 0xFFFFFFFFull) return false;
  *id = static_cast<std::uint32_t>(value);
  return true;
}

ParsedArguments Fault(const std::string& error) {
  ParsedArguments parsed;
  parsed.error = error;
  return parsed;
}

// Windows' words may hold inserts (%1 for the file, as in "%1 is not a valid
// Win32 application."): the file named fills %1, and any other insert, which
// nothing here can fill, goes with the space before it.
std::string FilledInserts(const std::string& words, const std::string& file) {
  std::string text;
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (words[i] == '%' && i + 1 < words.size() && words[i + 1] >= '1' && words[i + 1] <= '9') {
      std::size_t end = i + 1;
      while (end < words.size() && words[end] >= '0' && words[end] <= '9') ++end;
      if (end == i + 2 && words[i + 1] == '1') {
        text += file;
      } else if (!text.empty() && text.back() == ' ') {
        text.pop_back();
      }
      i = end - 1;
    } else {
      text += words[i];
    }
  }
  return text;
}

std::string WithWords(std::uint32_t error, const std::string& words, const std::string& file) {
  std::string text = "error " + std::to_string(error);
  if (!words.empty()) text += ", " + FilledInserts(words, file);
  return text;
}

}  // namespace

ParsedArguments ParseArguments(const std::vector<std::string>& arguments) {
  ParsedArguments parsed;
  LoaderOptions& options = parsed.options;
  bool processGiven = false;
  bool libraryGiven = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    const bool hasValue = i + 1 < arguments.size();
    if (argument == "--version") {
      options.version = true;
    } else if (argument == "--help" || argument == "-h" || argument == "/?") {
      options.help = true;
    } else if (argument == "--wait") {
      options.wait = true;
    } else if (argument == "--process" || argument == "--pid" || argument == "--dll") {
      if (!hasValue) return Fault(argument + " needs a value");
      const std::string& value = arguments[++i];
      if (argument == "--dll") {
        if (libraryGiven) return Fault("--dll is given twice");
        if (value.empty()) return Fault("--dll needs a path");
        options.libraryPath = value;
        libraryGiven = true;
      } else if (processGiven) {
        return Fault("give one process: --process NAME or --pid ID, once");
      } else if (argument == "--process") {
        if (value.empty()) return Fault("--process needs a program's file name, such as bf3.exe");
        options.processName = value;
        processGiven = true;
      } else {
        if (!ParseProcessId(value, &options.processId)) return Fault("--pid takes a process id (a whole number)");
        processGiven = true;
      }
    } else {
      return Fault("unknown argument " + argument);
    }
  }
  // A process id names a process that runs already; there is nothing to wait for.
  if (options.wait && options.processId != 0) return Fault("--wait waits for a program by name; not with --pid");
  parsed.ok = true;
  return parsed;
}

std::string UsageText() {
  return "usage: vantorel-load [--process NAME | --pid ID] [--dll PATH] [--wait]\n"
         "       vantorel-load --version\n"
         "Loads vantorel.dll (beside this program, or PATH) into the running game\n"
         "(bf3.exe, or the program NAME, or the process ID).\n"
         "  --wait  wait for the game to start, then load it\n"
         "Exit status: 0 loaded, 1 failed, 2 wrong arguments, 3 already loaded.\n"
         "For the offline game and private servers: it does nothing to hide itself.\n";
}

bool ProcessNameMatches(const std::string& wanted, const std::string& running) {
  if (wanted.empty()) return false;
  if (SameIgnoringCase(wanted, running)) return true;
  // "bf3" is bf3.exe; "bf3.exe" is not bf3.exe.exe.
  const bool endsInExe = wanted.size() >= 4 && SameIgnoringCase(wanted.substr(wanted.size() - 4), ".exe");
  return !endsInExe && SameIgnoringCase(wanted + ".exe", running);
}

std::string TargetText(const std::string& name, std::uint32_t processId) {
  return name + " (process " + std::to_string(processId) + ")";
}

std::string NoSuchProcessLine(const std::string& name) {
  return kPrefix + ("no running program is named " + name) +
         ": start the game first, or start vantorel-load with --wait before it";
}

std::string NoSuchProcessIdLine(std::uint32_t processId) {
  return kPrefix + ("no process has the id " + std::to_string(processId)) +
         ": Task Manager's Details tab shows the game's id (PID)";
}

std::string SeveralProcessesLine(const std::string& name, const std::vector<std::uint32_t>& processIds) {
  std::string ids;
  for (const std::uint32_t id : processIds) ids += (ids.empty() ? "" : ", ") + std::to_string(id);
  return kPrefix + (std::to_string(processIds.size()) + " programs named " + name + " run (process ids " + ids) +
         "): choose one with --pid ID";
}

std::string AccessDeniedLine(const std::string& target) {
  return kPrefix + ("access to " + target + " was denied") +
         ": the game runs as administrator; run vantorel-load as administrator too";
}

std::string SixtyFourBitLine(const std::string& target) {
  return kPrefix + (target + " is a 64-bit program") + ": Vantorel works in the 32-bit game only";
}

std::string LibraryNotFoundLine(const std::string& path, bool named) {
  return kPrefix + ("the library " + path + " was not found") +
         (named ? ": check the path given to --dll"
                : ": keep vantorel.dll beside vantorel-load.exe, or name it with --dll PATH");
}

std::string AlreadyLoadedLine(const std::string& target) {
  return kPrefix + ("Vantorel is already loaded in " + target) +
         ": nothing to do (a second copy would stay idle); restart the game to load another build";
}

std::string LoadFailedLine(const std::string& path, const std::string& target, std::uint32_t error,
                           const std::string& words) {
  return kPrefix + ("Windows could not load " + path + " in " + target + ": " + WithWords(error, words, path));
}

std::string StepFailedLine(const std::string& step, const std::string& target, std::uint32_t error,
                           const std::string& words) {
  return kPrefix + ("could not " + step + " in " + target + ": " + WithWords(error, words, target));
}

std::string TargetEndedLine(const std::string& target) {
  return kPrefix + (target + " ended before the library was loaded");
}

std::string WaitingLine(const std::string& name) {
  return kPrefix + ("waiting for " + name + " to start (Ctrl+C to give up)");
}

std::string LoadedLine(const std::string& path, const std::string& target) {
  return kPrefix + ("loaded " + path + " into " + target);
}

}  // namespace loader
