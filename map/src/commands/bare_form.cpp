#include "commands/bare_form.h"

namespace vmap {
namespace {

bool IsSeparator(char c, bool windowsNames) { return c == '/' || (windowsNames && c == '\\'); }

std::string WithoutQuotes(std::string text) {
  if (!text.empty() && text.front() == '"') text.erase(0, 1);
  while (!text.empty() && text.back() == '"') text.pop_back();
  return text;
}

}  // namespace

std::optional<BareForm> ReadBareForm(const std::vector<std::string>& arguments, bool windowsNames) {
  BareForm form;
  bool folderSeen = false;
  for (const std::string& argument : arguments) {
    if (argument == "--no-open") {
      form.open = false;
    } else if (argument.empty() || argument.front() == '-' || folderSeen) {
      return std::nullopt;
    } else {
      form.folder = windowsNames ? WithoutQuotes(argument) : argument;
      folderSeen = true;
    }
  }
  // A command's name alone is that command, short of its arguments.
  if (!folderSeen || form.folder.empty() || form.folder == "build" || form.folder == "check" || form.folder == "view") {
    return std::nullopt;
  }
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
