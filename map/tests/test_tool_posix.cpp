/*
 * Runs the built tool through the shell with std::system, discarding stdout and keeping stderr in
 * scratch/stderr.txt. It reports the exit status, or -1 when the tool did not exit normally.
 */
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "test_capture.h"

namespace maptest {
namespace fs = std::filesystem;

ToolRun RunTool(const std::string& arguments, const fs::path& scratch) {
  const fs::path errFile = scratch / "stderr.txt";
  const std::string line =
      std::string(VANTOREL_MAP_BINARY) + " " + ToolArguments(arguments) + " >/dev/null 2>" + errFile.string();
  const int raw = std::system(line.c_str());
  ToolRun run;
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  run.err = ReadText(errFile);
  return run;
}

int TestProcessId() { return static_cast<int>(::getpid()); }

}  // namespace maptest
