#ifndef TESTS_NUMCONV_NUMCONV_RUN_H
#define TESTS_NUMCONV_NUMCONV_RUN_H

// Runs the numconv program as a user would, its standard streams in files,
// with the limits a test puts on it.

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "numconv_fixtures.h"

namespace numconv_fixtures {

struct Call {
  std::vector<std::string> args{};
  std::string input{};           // a file for standard input; empty: none
  std::string output{};          // a file for standard output; empty: captured
  rlim_t addressSpace = 0;       // RLIMIT_AS when not 0
  rlim_t fileSize = 0;           // RLIMIT_FSIZE when not 0 (SIGXFSZ ignored)
  std::string failAllocation{};  // NUMCONV_FAIL_ALLOCATION for the failing build
  const char* program = NUMCONV_PATH;
  const char* module = nullptr;  // given as --module when not null
};

struct Invocation {
  int status = -1;  // the exit status, or 128 + the signal that ended it
  std::string out;
  std::string err;
};

inline Invocation RunNumconv(const Call& run) {
  TempFolder tmp;
  const std::string outPath = run.output.empty() ? tmp / "stdout" : run.output, errPath = tmp / "stderr";
  pid_t pid = fork();
  if (pid == 0) {
    int in = open(run.input.empty() ? "/dev/null" : run.input.c_str(), O_RDONLY);
    int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    if (run.addressSpace != 0) {
      struct rlimit limit = {run.addressSpace, run.addressSpace};
      setrlimit(RLIMIT_AS, &limit);
    }
    if (run.fileSize != 0) {
      signal(SIGXFSZ, SIG_IGN);
      struct rlimit limit = {run.fileSize, run.fileSize};
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    if (!run.failAllocation.empty()) setenv("NUMCONV_FAIL_ALLOCATION", run.failAllocation.c_str(), 1);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(run.program));
    for (const std::string& a : run.args) argv.push_back(const_cast<char*>(a.c_str()));
    std::string module = run.module != nullptr ? std::string("--module=") + run.module : std::string();
    if (run.module != nullptr) argv.push_back(module.data());
    argv.push_back(nullptr);
    execv(run.program, argv.data());
    _exit(127);
  }
  Invocation result;
  int wstatus = 0;
  waitpid(pid, &wstatus, 0);
  result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
  if (run.output.empty()) result.out = ReadAll(outPath);
  result.err = ReadAll(errPath);
  return result;
}

}  // namespace numconv_fixtures

#endif
