#pragma once
// Runs the built agent (or another program) as a child process for a test:
// its standard output and error go to temporary files, and wait() collects
// them with the exit status. A child that outlives the wait is killed, so a
// test never hangs on it.
//
//   testsupport::AgentProcess agent({"--port", std::to_string(server.port())});
//   ... drive the scripted server ...
//   testsupport::AgentResult result = agent.wait();
//   EXPECT_TRUE(result.exitedWith(0));
#include <sys/types.h>

#include <string>
#include <vector>

#include "support/ScriptedServer.h"

namespace testsupport {

struct AgentResult {
  bool exited = false;  // ended by itself (not by a signal, not killed by us)
  int exitStatus = -1;  // valid when exited
  int signal = 0;       // the signal that ended it, when it did not exit
  bool timedOut = false;  // still running at the end of wait(), so killed
  std::string out;      // everything written to standard output
  std::string err;      // everything written to standard error

  bool exitedWith(int status) const { return exited && exitStatus == status; }
};

class AgentProcess {
 public:
  // Starts program with the given arguments (not counting the program name)
  // in workDir. argv0 is the program name the child sees; empty means the
  // program path. The defaults run the built agent from the source tree, where
  // it finds its motion files.
  explicit AgentProcess(const std::vector<std::string>& args,
                        const std::string& argv0 = std::string(),
                        const std::string& workDir = std::string(),
                        const std::string& program = std::string());
  // Kills the child if it still runs.
  ~AgentProcess();
  AgentProcess(const AgentProcess&) = delete;
  AgentProcess& operator=(const AgentProcess&) = delete;

  // Waits for the child to end, killing it after timeoutMs; then returns how
  // it ended and what it wrote. Call once.
  AgentResult wait(int timeoutMs = kDefaultTimeoutMs);

  pid_t pid() const { return child; }

 private:
  pid_t child = -1;
  int outFd = -1;
  int errFd = -1;
};

// Starts the agent with args and waits for it to end.
AgentResult runAgent(const std::vector<std::string>& args,
                     const std::string& argv0 = std::string(),
                     int timeoutMs = kDefaultTimeoutMs);

}  // namespace testsupport
