/*
 * Runs the built tool on POSIX systems for the tests. RunTool hands a shell command line to
 * std::system, with stdout discarded and stderr redirected to scratch/stderr.txt, then reads that
 * file back. StartToolUntil spawns the tool with its stderr on a pipe and reads until a given word
 * appears, leaving the child running mid-build so a signal can reach it. FinishTool follows it to
 * drain the pipe, close it and reap the child.
 */
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "support/test_capture.h"

extern char** environ;

namespace maptest {
namespace fs = std::filesystem;

ToolRun RunTool(const std::string& arguments, const fs::path& scratch) {
  const fs::path errFile = scratch / "stderr.txt";
  const std::string line =
      std::string(VANTOREL_MAP_BINARY) + " " + ToolArguments(arguments) + " >/dev/null 2>" + errFile.string();
  const int raw = std::system(line.c_str());
  ToolRun run;
  // Only a normal exit yields a status; anything else, such as death by a signal, is reported as
  // -1.
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  run.err = ReadText(errFile);
  return run;
}

int TestProcessId() { return static_cast<int>(::getpid()); }

bool StartToolUntil(const std::vector<std::string>& arguments, const std::string& word, RunningTool& tool) {
  int pipeEnds[2];
  if (::pipe(pipeEnds) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 2);
  // The child must not keep the read end. The parent closes its own write end below, so reads see
  // end of file once the child exits.
  posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
  std::vector<std::string> words = {VANTOREL_MAP_BINARY};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& one : words) argv.push_back(one.data());
  argv.push_back(nullptr);
  pid_t child = 0;
  const bool started = posix_spawn(&child, VANTOREL_MAP_BINARY, &actions, nullptr, argv.data(), environ) == 0;
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipeEnds[1]);
  if (!started) {
    ::close(pipeEnds[0]);
    return false;
  }
  tool.pid = child;
  tool.errPipe = pipeEnds[0];
  tool.err.clear();
  char buffer[256];
  while (tool.err.find(word) == std::string::npos) {
    const ssize_t count = ::read(tool.errPipe, buffer, sizeof buffer);
    // End of file or a read error before the word shows gives false, although tool.pid and
    // tool.errPipe are already set.
    if (count <= 0) return false;
    tool.err.append(buffer, static_cast<std::size_t>(count));
  }
  return true;
}

int FinishTool(RunningTool& tool) {
  char buffer[256];
  for (ssize_t count; (count = ::read(tool.errPipe, buffer, sizeof buffer)) > 0;) {
    tool.err.append(buffer, static_cast<std::size_t>(count));
  }
  ::close(tool.errPipe);
  tool.errPipe = -1;
  int status = 0;
  // The raw wait status is returned so the caller can tell a signal from an exit; a failed wait
  // gives -1.
  if (::waitpid(tool.pid, &status, 0) != tool.pid) return -1;
  return status;
}

}  // namespace maptest
