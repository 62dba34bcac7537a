// Runs the built binaries in a child process (POSIX systems).

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

#include "tests/test_support.h"

namespace strewgen::test {

namespace {

// In a child process: becomes the program with the arguments, or ends.
[[noreturn]] void execProgram(const std::string& program, const std::vector<std::string>& args) {
  std::vector<char*> argv;
  std::string name = program;
  argv.push_back(name.data());
  // execv takes pointers to writable characters, so the arguments are copied; the copies must stay
  // alive and unmoved until the call.
  std::vector<std::string> copies = args;
  for (std::string& arg : copies) argv.push_back(arg.data());
  argv.push_back(nullptr);
  execv(name.c_str(), argv.data());
  // Reached only when execv fails. _exit skips the exit handlers and stdio buffers that the child
  // inherited from the test process.
  _exit(127);
}

// Runs the program to its end, with its output sent to files rather than pipes, so a long output
// can't block the child while the parent waits. A limit of 0 leaves the inherited one in place. A
// status of 127 can also mean that the setup in the child failed.
RunResult runBinary(const std::string& program, const std::string& cwd,
                    const std::vector<std::string>& args, int64_t file_size_limit,
                    bool stdout_reader_gone, int64_t memory_limit = 0) {
  TempDir capture;
  const std::string out_path = capture.file("stdout");
  const std::string err_path = capture.file("stderr");
  pid_t child = fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int in = open("/dev/null", O_RDONLY);
    if (out < 0 || err < 0 || in < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0 ||
        dup2(in, 0) < 0 || chdir(cwd.c_str()) != 0)
      _exit(127);
    // Replaces the stdout file by a pipe whose read end is already closed, so writes to it fail
    // and the captured output stays empty.
    int ends[2];
    if (stdout_reader_gone &&
        (pipe(ends) != 0 || close(ends[0]) != 0 || dup2(ends[1], 1) < 0))
      _exit(127);
    // Limits outlast execv. This one also covers the stdout and stderr files, as the child writes
    // them itself.
    if (file_size_limit > 0) {
      const rlim_t limit = static_cast<rlim_t>(file_size_limit);
      struct rlimit size_limit = {limit, limit};
      if (setrlimit(RLIMIT_FSIZE, &size_limit) != 0) _exit(127);
    }
    if (memory_limit > 0) {
      const rlim_t limit = static_cast<rlim_t>(memory_limit);
      struct rlimit memory = {limit, limit};
      if (setrlimit(RLIMIT_AS, &memory) != 0) _exit(127);
    }
    execProgram(program, args);
  }
  int wait_status = 0;
  while (waitpid(child, &wait_status, 0) < 0) {
  }
  RunResult result;
  // Death by any signal gives -1.
  result.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
  result.out = readFile(out_path);
  result.err = readFile(err_path);
  return result;
}

}  // namespace

RunResult runStrewgenBinary(const std::string& cwd,
                            const std::vector<std::string>& args,
                            int64_t file_size_limit,
                            bool stdout_reader_gone) {
  return runBinary(STREWGEN_BINARY, cwd, args, file_size_limit, stdout_reader_gone);
}

RunResult runStrewgenBinaryInMemory(const std::string& cwd, const std::vector<std::string>& args,
                                   int64_t memory_limit) {
  return runBinary(STREWGEN_BINARY, cwd, args, 0, false, memory_limit);
}

// Returns the process id at once, while the program may still run; waitForBinary collects its end.
int startStrewgenBinary(const std::string& cwd, const std::vector<std::string>& args) {
  pid_t child = fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    int quiet = open("/dev/null", O_RDWR);
    if (quiet < 0 || dup2(quiet, 0) < 0 || dup2(quiet, 1) < 0 || dup2(quiet, 2) < 0 ||
        chdir(cwd.c_str()) != 0)
      _exit(127);
    execProgram(STREWGEN_BINARY, args);
  }
  return child;
}

// Takes a child not yet waited for. Unlike runBinary it keeps the signal: an end by SIGKILL, 9,
// gives -9.
int waitForBinary(int pid) {
  int wait_status = 0;
  while (waitpid(pid, &wait_status, 0) < 0) {
  }
  return WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -WTERMSIG(wait_status);
}

RunResult runPreviewBinary(const std::string& cwd, const std::vector<std::string>& args) {
  return runBinary(STREWGEN_PREVIEW_BINARY, cwd, args, 0, false);
}

}  // namespace strewgen::test
