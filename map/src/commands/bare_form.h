#pragma once
// The bare form, `vantorel-map FOLDER [--no-open]`: what Windows runs when a
// level folder is dropped on the program. It builds into FOLDER-map beside
// the folder. Only the decisions are here, free of any system; the desktop's
// part (the browser, the console) is in platform/desktop.h.
#include <optional>
#include <string>
#include <vector>

namespace vmap {

struct BareForm {
  std::vector<std::string> folders;  // as given, without the quotes a drop may leave; built in turn
  bool open = true;                  // open index.html in the browser when built
};

// The bare form's arguments (those after the program's name), or nothing
// when they are another form: a command or other options. Several folders
// (dropped at once) are each built in turn. With `windowsNames`, double
// quotes are dropped and a quote inside an argument ends it: Windows names
// never hold them, and a quoted folder that ends in a backslash reaches the
// program as `C:\Vantorel\MP_Sim"`, or with what followed on the command
// line in the same argument (`C:\Vantorel\MP_Sim" --no-open`).
std::optional<BareForm> ReadBareForm(const std::vector<std::string>& arguments, bool windowsNames);

// The output folder of a bare build: `<folder>-map` beside `folder` (an
// absolute path), its trailing separators dropped (a backslash is one with
// `windowsNames`). Empty when `folder` has no parent to write beside: a
// root, a drive or a share.
std::string BareOutputText(const std::string& folder, bool windowsNames);

// What a bare build does about its output folder: an earlier build of ours
// is replaced as --force would replace it; anything else there is left and
// the build refused.
enum class BareOutputAction { kBuild, kReplace, kRefuse };
BareOutputAction DecideBareOutput(bool exists, bool ownBuild);

}  // namespace vmap
