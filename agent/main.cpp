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
#include "skills/GaitParams.h"
#include "world/RobotType.h"
#include "world/WorldModel.h"

namespace {

void printHelp(char* programName) {
  std::cerr << "Usage :" << programName << " [Options] "
            << "\n    Options :"
            << "\n    --ip : ip Of Host"
            << "\n    --name : team name"
            << "\n    --num : player Number"
            << "\n    --port : Connecting port"
            << "\n    --sync : end every reply with (syn), for a server in sync mode (no value)"
            << "\n    --trace-falls : print a line on each fall with what the robot did before (no value)"
            << "\n    --trace-gait : print a line each walking cycle: game time, mode, stride, lift, ball (no value)"
            << "\n    --type : robot type 0 to 4 (default 0, the plain model)"
            << "\n    --param NAME=VALUE : set one gait number (repeatable): "
            << GaitParams::names()
            << std::endl;
}

void printUnknown(const char* word) {
  std::cerr << "Unkown Input :\" " << word << " \" ?" << std::endl;
  std::cerr << "Use --help Option To See Arguments" << std::endl;
}

// Like strtol with base 10: text that is not a number gives 0.
long toNumber(const char* text) { return std::strtol(text, nullptr, 10); }

// The team name travels inside the init message and comes back as a token
// of (team NAME) in every sighting of a team mate: a blank would split it
// (and make every team mate an opponent), a parenthesis would end or open
// an S-expression, a double quote would open a quoted string in the
// server's reader. The rule of scripts/start-team.sh.
bool isUsableTeamName(const std::string& name) {
  if (name.empty()) return false;
  for (char c : name)
    if (c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r' ||
        c == '(' || c == ')' || c == '"')
      return false;
  return true;
}

// The name as it can be shown on one line: control characters escaped.
std::string shown(const std::string& name) {
  std::string out;
  const char* hex = "0123456789abcdef";
  for (unsigned char c : name) {
    if (c == '\t') {
      out += "\\t";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c < 0x20 || c == 0x7f) {
      out += "\\x";
      out += hex[c >> 4];
      out += hex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// Messages of the first second of play (50 cycles of 20 ms) in which the
// server must have assigned the player its side and number.
const int kAssignmentMessages = 50;

}  // namespace

int main(int argc, char** argv) {
  // A server that has gone away must fail our writes, not kill the process;
  // the next read then ends the run with a message.
  signal(SIGPIPE, SIG_IGN);
  try {
    // Live for the whole run; the cycle below never ends on its own.
    ConnectionManager connection;
    WorldModel model;

    model.setOurName("Orvane3D");
    model.setMyNum(9);
    std::string host = "127.0.0.1";
    unsigned short port = 3100;
    // The server's synchronous mode: it steps the simulation once every
    // player has ended its reply with "(syn)".
    bool sync = false;
    // Gait numbers from the command line, handed to the motion layer once
    // it is built.
    GaitParams gaitParams;
    bool traceFalls = false;
    bool traceGait = false;

    // Options come in pairs, option then value; a value is never read as an
    // option. Each takes effect as it is met. "--sync" and "--trace-falls"
    // take no value.
    for (int i = 1; i < argc; i += 2) {
      const std::string option = argv[i];
      if (option == "--help") {
        printHelp(argv[0]);
        return 0;
      }
      if (option == "--sync") {
        sync = true;
        --i;  // the next word is an option again
        continue;
      }
      if (option == "--trace-falls") {
        traceFalls = true;
        --i;
        continue;
      }
      if (option == "--trace-gait") {
        traceGait = true;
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
      } else if (option == "--type") {
        // Exactly one digit: a type the server does not know would build no
        // robot at all.
        const std::string v = value;
        if (v.size() != 1 || !isRobotType(v[0] - '0')) {
          std::cerr << "robot type \"" << shown(v) << "\" is not one of 0 to 4" << std::endl;
          std::cerr << "Use --help Option To See Arguments" << std::endl;
          return 1;
        }
        model.setRobotType(v[0] - '0');
      } else if (option == "--param") {
        std::string error;
        if (!gaitParams.set(value, error)) {
          std::cerr << error << std::endl;
          return 1;
        }
      } else {
        printUnknown(argv[i]);
        return 1;
      }
    }
    if (!isUsableTeamName(model.getOurName())) {
      std::cerr << "team name \"" << shown(model.getOurName())
                << "\" cannot be used: it must not be empty or hold blanks, parentheses or "
                   "double quotes"
                << std::endl;
      return 1;
    }
    const std::string syn = sync ? "(syn)" : "";
    // Built once the type is known: the motion files are read per type.
    Decide decide(&model);
    decide.skill->gaitParams = gaitParams;
    decide.skill->traceFalls = traceFalls;
    decide.skill->traceGait = traceGait;
    Parser parser(&model);

    // A failed connect is not fatal here: the first read then fails and
    // says which server could not be reached.
    if (sync) connection.setReceiveTimeout(ConnectionManager::SyncReceiveTimeoutMs);
    connection.Connect(ConnectionManager::ResolveAddress(host, port));
    connection.Send(sceneMessage(model.getRobotType()));
    // The first message only answers the scene request; the cycle's first
    // message replaces everything in it.
    connection.Receive();
    usleep(500);
    // The answer to the server's first message: in sync mode it too ends
    // with "(syn)", or the server would wait for it for ever.
    connection.Send("(init (unum " + std::to_string(model.getMyNum()) + ")(teamname " +
                    model.getOurName() + "))" + syn);

    std::string message;
    std::string command;
    // Messages so far without the side and number the server assigns in its
    // game state, (unum N) (team left|right). A robot the server does not
    // accept still gets messages, but never that assignment.
    int unassigned = 0;
    for (;;) {
      command.clear();
      message = connection.Receive();
      parser.Parse(message);
      if (model.teamSide.empty() && ++unassigned >= kAssignmentMessages) {
        std::cerr << "player " << model.getMyNum() << " of team " << model.getOurName()
                  << " was not accepted: no side and number from the server in its first "
                  << kAssignmentMessages
                  << " messages (1 s); the server's log may say why (it takes at most seven "
                     "robots of one type per team, and no third team name; under today's "
                     "competition rules also at least three types, the two most used at most "
                     "nine robots together)"
                  << std::endl;
        return 1;
      }
      model.Localize();
      command = decide.decide();
      command += syn;
      // Sent even when empty: the server expects one answer per message.
      // Moved, as the text is not needed again before the next clear.
      connection.Send(std::move(command));
    }
  } catch (const std::exception& error) {
    std::cout << error.what() << std::endl;
    return 0;
  }
}
