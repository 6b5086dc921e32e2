#pragma once
// A scripted stand-in for the simulation server, for end-to-end tests and the
// memory measurement: it speaks the real wire protocol on 127.0.0.1 with a
// port the OS picks, registers players (scene request, init message), and
// then plays a scripted game in lock-step, building every perception message
// the way the real server does (see tests/fixtures/): clocks, game state,
// sensors, joint angles, and every third cycle the camera's view of the
// landmarks, the ball and the other robots, computed from each robot's pose
// and head joints. It moves the joints by the speeds it receives, applies
// beams, passes spoken messages on, and records every reply.
//
// Coordinates are the simulator's: the left team's goal at x = -15. A robot
// of the right team is placed and beamed in its own (mirrored) frame, as the
// real server does.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "support/ScriptedServer.h"

namespace e2e {

// Planar pose in the simulator's frame: metres and degrees.
struct Pose {
  double x = 0, y = 0, heading = 0;
};

struct Point3 {
  double x = 0, y = 0, z = 0;
};

// ---- checking replies -------------------------------------------------------

struct Command {
  std::string name;
  std::vector<std::string> args;
};

// The 22 effector joint names, in joint-number order.
const std::vector<std::string>& jointNames();

// Splits an effector reply into its commands "(name arg ...)". The commands
// must follow each other with nothing in between; false with the reason when
// the text does not have that shape.
bool splitCommands(const std::string& text, std::vector<Command>& out, std::string& error);

// The empty string when the reply commands each of the 22 joints exactly
// once with one finite number, and holds nothing else but beam commands
// (three numbers) and say commands (one word); otherwise what is wrong.
std::string checkReply(const std::string& text);

// The commands of the reply with this name, in order ("beam", "say", "rae1").
std::vector<Command> commandsNamed(const std::string& text, const std::string& name);

// ---- the scene ---------------------------------------------------------------

// One robot on the field: a connected player or a still figure.
struct Body {
  std::string team;
  int unum = 0;
  bool left = true;          // plays on the left side
  Pose pose;                 // simulator frame
  std::map<std::string, double> joints;  // by effector name, degrees
};

struct ViewOptions {
  bool limitView = true;     // only what lies within 60 degrees of the camera axis
  bool lines = true;         // report the field lines too, as the server does
};

class Scene {
 public:
  std::vector<Body> bodies;
  Point3 ball{0, 0, 0.042};
  std::string playMode = "BeforeKickOff";
  double serverTime = 1.62;
  double gameTime = 0;
  int scoreLeft = 0, scoreRight = 0;

  // Adds a robot; `ownFrame` is its pose in its team's own frame (own goal at
  // -x), turned into the simulator's frame for the right side.
  size_t addBody(const std::string& team, int unum, bool left, Pose ownFrame);
  // A formation place in a team's own frame for a number, for robots that
  // have not beamed yet and for still figures.
  static Pose homePose(int unum);

  // The perception message for body i. `announce` adds the player's number
  // and side to the game state (the first message after init does);
  // `vision` adds the camera's view; `heard` is inserted as it stands.
  std::string perception(size_t i, bool vision, bool announce, const std::string& heard,
                         const ViewOptions& view = ViewOptions()) const;
  // The answer to the scene request, before the player has registered.
  std::string firstMessage() const;

  // Where body i's camera is and how it is turned.
  Point3 cameraOf(size_t i) const;
  // A world point as the camera of body i sees it: distance, horizontal and
  // vertical angle (degrees), like the server's "pol" triple.
  Point3 polarFrom(size_t i, const Point3& target) const;

 private:
  std::string gameState(size_t i, bool announce) const;
  std::string seeText(size_t i, const ViewOptions& view) const;
};

// ---- the server -----------------------------------------------------------------

struct Reply {
  int tick = 0;             // the cycle of the message it answers
  std::string timeText;     // the server time as sent
  std::string playMode;     // the play mode as sent
  std::string text;         // the reply's payload
};

struct Connection {
  std::unique_ptr<testsupport::ScriptedConnection> link;  // null once closed
  size_t body = 0;
  bool announced = false;   // the first message after init has been sent
  int type = 0;             // the robot type its scene request asked for
  std::vector<Reply> replies;
};

// One scripted stretch of the game: a play mode for some cycles while the
// ball rolls in a straight line from `from` to `to`.
struct Phase {
  std::string playMode;
  int cycles = 0;
  Point3 from{0, 0, 0.042};
  Point3 to{0, 0, 0.042};
};

// Before kick-off (long enough for every role's beam and the defenders'
// warm-up), our kick-off, play toward the right goal, a goal for the left
// team, the right team's kick-off and more play.
std::vector<Phase> standardGame();

class GameServer {
 public:
  GameServer();  // listening on 127.0.0.1 at a port the OS picks
  ~GameServer();
  GameServer(const GameServer&) = delete;
  GameServer& operator=(const GameServer&) = delete;

  uint16_t port() const { return listener_.port(); }
  Scene& scene() { return scene_; }
  int tick() const { return tick_; }
  // Milliseconds to wait for any one message from a player.
  int replyTimeoutMs = testsupport::kDefaultTimeoutMs;

  // Accepts connections until `count` players have registered. Connections
  // that close without a word (someone checking that the port answers) are
  // passed over. The first team name gets the left side, the second the
  // right. False with the reason on any fault or after `timeoutMs`.
  bool admit(int count, int timeoutMs, std::string& error);

  size_t connections() const { return conns_.size(); }
  Connection& connection(size_t i) { return conns_[i]; }
  Body& bodyOf(size_t i) { return scene_.bodies[conns_[i].body]; }
  // Index of the connection of that team and number, or -1.
  int find(const std::string& team, int unum) const;

  // One lock-step cycle: every open connection gets its message, then every
  // reply is read, recorded and applied.
  bool cycle(std::string& error);
  // `count` messages to every open connection back to back, then all replies.
  bool burst(int count, std::string& error);
  // Plays the phases in order.
  bool play(const std::vector<Phase>& phases, std::string& error);

  // ---- raw access for fault tests ----
  bool sendFrame(size_t i, const std::string& payload, std::string& error);
  // Reads one reply and records it for the current tick.
  bool readReply(size_t i, std::string& error);
  void close(size_t i);

 private:
  // Applies a reply's commands to the connection's robot: joint speeds move
  // the joints, a beam places the robot when the play mode allows it, a say
  // command is heard by everyone on the next cycle.
  void apply(size_t i, const std::string& reply);
  bool handshake(std::unique_ptr<testsupport::ScriptedConnection> link, std::string& error,
                 bool& probe);
  std::string heardBy(size_t body) const;
  void advanceClock();

  testsupport::ScriptedServer listener_;
  Scene scene_;
  std::vector<Connection> conns_;
  std::vector<std::string> teams_;  // [0] left, [1] right
  int tick_ = 0;
  // Spoken messages by body index: said_ in the replies of this cycle,
  // hearing_ in those of the previous one (heard in this cycle's messages).
  std::map<size_t, std::string> said_, hearing_;
};

}  // namespace e2e
