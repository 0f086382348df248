#include "commands/bare_form.h"

namespace vmap {
namespace {

bool IsSeparator(char c, bool windowsNames) { return c == '/' || (windowsNames && c == '\\'); }

std::string WithoutQuotes(std::string text) {
  if (!text.empty() && text.front() == '"') text.erase(0, 1);
  while (!text.empty() && text.back() == '"') text.pop_back();
  return text;
}

// The arguments as Windows would have split them had a backslash before a
// quote not escaped it: quotes around or after an argument are dropped, a
// quote inside one ends it, and what follows that quote is split at blanks.
std::vector<std::string> SplitAtQuotes(const std::vector<std::string>& arguments) {
  std::vector<std::string> split;
  for (const std::string& given : arguments) {
    const std::string argument = WithoutQuotes(given);
    const std::size_t quote = argument.find('"');
    if (quote == std::string::npos) {
      split.push_back(argument);
      continue;
    }
    if (quote > 0) split.push_back(argument.substr(0, quote));
    std::string piece;
    for (std::size_t i = quote; i <= argument.size(); ++i) {
      const char c = i < argument.size() ? argument[i] : ' ';
      if (c == '"') continue;
      if (c != ' ' && c != '\t') {
        piece += c;
      } else if (!piece.empty()) {
        split.push_back(piece);
        piece.clear();
      }
    }
  }
  return split;
}

}  // namespace

std::optional<BareForm> ReadBareForm(const std::vector<std::string>& arguments, bool windowsNames) {
  BareForm form;
  for (const std::string& argument : windowsNames ? SplitAtQuotes(arguments) : arguments) {
    if (argument == "--no-open") {
      form.open = false;
    } else if (argument.empty() || argument.front() == '-') {
      return std::nullopt;
    } else {
      form.folders.push_back(argument);
    }
  }
  // A command's name first is that command, short of its arguments.
  if (form.folders.empty()) return std::nullopt;
  const std::string& first = form.folders.front();
  if (first == "build" || first == "check" || first == "view") return std::nullopt;
  return form;
}

std::string BareOutputText(const std::string& folder, bool windowsNames) {
  std::string text = folder;
  while (!text.empty() && IsSeparator(text.back(), windowsNames)) text.pop_back();
  std::size_t last = text.size();
  while (last > 0 && !IsSeparator(text[last - 1], windowsNames)) --last;
  const std::string name = text.substr(last);
  // Nothing before the name (a relative or root path), or the name a
  // drive's ("C:") or a share's (\\server\share: two names after "\\").
  if (name.empty() || last == 0 || name == "." || name == ".." || (windowsNames && name.back() == ':')) return "";
  if (windowsNames && text.size() > 2 && IsSeparator(text[0], true) && IsSeparator(text[1], true)) {
    int names = 0;
    for (std::size_t i = 2; i < text.size(); ++i) {
      if (IsSeparator(text[i], true) && !IsSeparator(text[i - 1], true)) ++names;
    }
    if (names < 2) return "";
  }
  return text + "-map";
}

BareOutputAction DecideBareOutput(bool exists, bool ownBuild) {
  if (!exists) return BareOutputAction::kBuild;
  return ownBuild ? BareOutputAction::kReplace : BareOutputAction::kRefuse;
}

}  // namespace vmap
