// One player process: reads the command line, registers with the simulation
// server, then answers every perception message with this cycle's effector
// commands until the connection ends.
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>
#include <utility>

#include "agent/ConnectionManager.h"
#include "decision/MainDecide.h"
#include "perception/Parser.h"
#include "world/WorldModel.h"

namespace {

void printHelp(char* programName) {
  std::cerr << "Usage :" << programName << " [Options] "
            << "\n    Options :"
            << "\n    --ip : ip Of Host"
            << "\n    --name : team name"
            << "\n    --num : player Number"
            << "\n    --port : Connecting port"
            << "\n    --sync : end every reply with (syn), for a server in synchronous mode"
            << std::endl;
}

void printUnknown(const char* word) {
  std::cerr << "Unkown Input :\" " << word << " \" ?" << std::endl;
  std::cerr << "Use --help Option To See Arguments" << std::endl;
}

// Like strtol with base 10: text that is not a number gives 0.
long toNumber(const char* text) { return std::strtol(text, nullptr, 10); }

}  // namespace

int main(int argc, char** argv) {
  // A server that has gone away must fail our writes, not kill the process;
  // the next read then ends the run with a message.
  signal(SIGPIPE, SIG_IGN);
  try {
    // Live for the whole run; the cycle below never ends on its own.
    ConnectionManager connection;
    WorldModel model;
    Decide decide(&model);
    Parser parser(&model);

    model.setOurName("Orvane3D");
    model.setMyNum(9);
    std::string host = "127.0.0.1";
    unsigned short port = 3100;
    bool sync = false;

    // Options come in pairs, option then value; a value is never read as an
    // option. Each takes effect as it is met.
    for (int i = 1; i < argc; i += 2) {
      const std::string option = argv[i];
      if (option == "--help") {
        printHelp(argv[0]);
        return 0;
      }
      if (option == "--sync") {
        // The only option without a value.
        sync = true;
        --i;
        continue;
      }
      if (i + 1 >= argc) {
        // Every other option needs a value; a missing one is reported like
        // a word we do not know.
        printUnknown(argv[i]);
        return 1;
      }
      const char* value = argv[i + 1];
      if (option == "--ip") {
        host = value;
      } else if (option == "--port") {
        port = static_cast<unsigned short>(toNumber(value));
      } else if (option == "--name") {
        model.setOurName(value);
      } else if (option == "--num") {
        model.setMyNum(static_cast<int>(toNumber(value)));
      } else {
        printUnknown(argv[i]);
        return 1;
      }
    }

    // A failed connect is not fatal here: the first read then fails and
    // says which server could not be reached.
    connection.Connect(ConnectionManager::ResolveAddress(host, port));
    connection.Send("(scene rsg/agent/nao/nao.rsg)");
    // The first message only answers the scene request; the cycle's first
    // message replaces everything in it.
    connection.Receive();
    usleep(500);
    connection.Send("(init (unum " + std::to_string(model.getMyNum()) + ")(teamname " +
                    model.getOurName() + "))");

    std::string message;
    std::string command;
    for (;;) {
      command.clear();
      message = connection.Receive();
      parser.Parse(message);
      model.Localize();
      command = decide.decide();
      // A synchronous server waits for this mark before the next cycle.
      if (sync) command += "(syn)";
      // Sent even when empty: the server expects one answer per message.
      // Moved, as the text is not needed again before the next clear.
      connection.Send(std::move(command));
    }
  } catch (const std::exception& error) {
    std::cout << error.what() << std::endl;
    return 0;
  }
}
