/*
 * Launches a program with fork and execv, its standard input on /dev/null and its two output
 * streams going to unlinked temporary files, then reaps it and reads the files back. Because the
 * streams are files and not pipes, the child cannot block on a full pipe while the test is busy
 * elsewhere. The constructor starts the child; wait() polls until it ends or is killed and then
 * sets child to -1, which tells the destructor that nothing is left to kill or reap.
 */
#include "support/AgentProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <thread>

#include "support/paths.h"

namespace testsupport {

namespace {

// An unnamed temporary file: gone from the directory, open until closed.
int anonymousFile() {
  const char* dir = std::getenv("TMPDIR");
  std::string name = std::string(dir && *dir ? dir : "/tmp") + "/orvane-agent-XXXXXX";
  // mkostemp writes the final name over the X's, so it gets the string's own buffer, and unlink
  // below then sees the real name.
  int fd = mkostemp(&name[0], O_CLOEXEC);
  if (fd < 0) throw std::runtime_error("agent process: cannot create a temporary file");
  unlink(name.c_str());
  return fd;
}

std::string readAll(int fd) {
  std::string text;
  // The child wrote through a duplicate that shares this file offset, so without the rewind the
  // read would start at the end and find nothing.
  if (lseek(fd, 0, SEEK_SET) < 0) return text;
  char chunk[4096];
  ssize_t got;
  while ((got = read(fd, chunk, sizeof chunk)) > 0 || (got < 0 && errno == EINTR))
    if (got > 0) text.append(chunk, static_cast<std::size_t>(got));
  return text;
}

}  // namespace

AgentProcess::AgentProcess(const std::vector<std::string>& args, const std::string& argv0,
                           const std::string& workDir, const std::string& program) {
  const std::string path = program.empty() ? testpaths::agentBinary() : program;
  const std::string dir = workDir.empty() ? testpaths::sourceDir() : workDir;
  std::vector<std::string> words;
  words.push_back(argv0.empty() ? path : argv0);
  words.insert(words.end(), args.begin(), args.end());
  // Everything the child needs is prepared before fork: after it, only
  // async-signal-safe calls are allowed.
  std::vector<char*> argv;
  // These pointers refer into words, which must therefore stay unchanged until execv has run.
  for (std::string& word : words) argv.push_back(&word[0]);
  argv.push_back(nullptr);

  outFd = anonymousFile();
  errFd = anonymousFile();
  int nullFd = open("/dev/null", O_RDONLY | O_CLOEXEC);
  child = fork();
  if (child < 0) {
    if (nullFd >= 0) close(nullFd);
    close(outFd);
    close(errFd);
    throw std::runtime_error("agent process: fork failed");
  }
  if (child == 0) {
    // A failed chdir or execv reaches the caller as an ordinary exit with status 126 or 127. _exit
    // leaves the stdio buffers copied from the parent unflushed.
    if (chdir(dir.c_str()) != 0) _exit(126);
    if (nullFd >= 0) dup2(nullFd, 0);
    // The copies made by dup2 lack the close-on-exec flag, so they survive execv while the
    // original descriptors close.
    dup2(outFd, 1);
    dup2(errFd, 2);
    execv(path.c_str(), argv.data());
    _exit(127);
  }
  if (nullFd >= 0) close(nullFd);
}

AgentProcess::~AgentProcess() {
  if (child > 0) {
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
  }
  if (outFd >= 0) close(outFd);
  if (errFd >= 0) close(errFd);
}

AgentResult AgentProcess::wait(int timeoutMs) {
  AgentResult result;
  if (child <= 0) return result;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  int status = 0;
  bool collected = false;
  for (;;) {
    pid_t done = waitpid(child, &status, WNOHANG);
    if (done == child) {
      collected = true;
      break;
    }
    // The child cannot be waited for: report neither an exit nor a signal,
    // rather than the exit status 0 of an untouched status word.
    if (done < 0 && errno != EINTR) break;
    // Tested after waitpid, so a timeout of 0 still collects a child that has already ended.
    if (std::chrono::steady_clock::now() >= deadline) {
      result.timedOut = true;
      kill(child, SIGKILL);
      collected = waitpid(child, &status, 0) == child;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // Cleared once waiting is over, so that the destructor does not signal a process number the
  // system may have given to another process.
  child = -1;
  if (collected && !result.timedOut && WIFEXITED(status)) {
    result.exited = true;
    result.exitStatus = WEXITSTATUS(status);
  } else if (collected && WIFSIGNALED(status)) {
    result.signal = WTERMSIG(status);
  }
  result.out = readAll(outFd);
  result.err = readAll(errFd);
  return result;
}

AgentResult runAgent(const std::vector<std::string>& args, const std::string& argv0,
                     int timeoutMs) {
  AgentProcess agent(args, argv0);
  return agent.wait(timeoutMs);
}

}  // namespace testsupport
