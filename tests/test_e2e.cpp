// End-to-end: the real player binary against the scripted game server. A
// whole scripted game (before kick-off, kick-off, play, a goal, the other
// side's kick-off, play) is played in lock-step and every reply is checked.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/AgentProcess.h"
#include "support/GameServer.h"

namespace {

using e2e::GameServer;
using e2e::Reply;

const std::string kTeam = "Orvane3D";
const std::string kRivals = "Rivals";

std::unique_ptr<testsupport::AgentProcess> startPlayer(const GameServer& server, int num,
                                                       const std::string& team) {
  return std::make_unique<testsupport::AgentProcess>(std::vector<std::string>{
      "--ip", "127.0.0.1", "--port", std::to_string(server.port()), "--name", team, "--num",
      std::to_string(num)});
}

struct Player {
  std::string team;
  int num;
};

// A game with the given players connected; the rest of both teams stand on
// the field as still figures, so that every player sees a full field.
struct Game {
  GameServer server;
  std::vector<std::unique_ptr<testsupport::AgentProcess>> processes;

  explicit Game(const std::vector<Player>& players) {
    for (const auto& p : players) processes.push_back(startPlayer(server, p.num, p.team));
    std::string error;
    admitted = server.admit(static_cast<int>(players.size()), testsupport::kDefaultTimeoutMs, error);
    admitError = error;
    if (!admitted) return;
    // The figures take their team's side: the side of its first player to
    // register, or the other one's.
    bool oursLeft = true;
    if (server.connections() > 0) {
      const e2e::Body& first = server.bodyOf(0);
      oursLeft = (first.team == kTeam) == first.left;
    }
    for (int n = 1; n <= 11; ++n) {
      if (server.find(kTeam, n) < 0)
        server.scene().addBody(kTeam, n, oursLeft, e2e::Scene::homePose(n));
      if (server.find(kRivals, n) < 0)
        server.scene().addBody(kRivals, n, !oursLeft, e2e::Scene::homePose(n));
    }
  }

  size_t index(const std::string& team, int num) { return static_cast<size_t>(server.find(team, num)); }
  const std::vector<Reply>& replies(const std::string& team, int num) {
    return server.connection(index(team, num)).replies;
  }
  std::string output(size_t i) {
    return processes[i]->wait(0).out;  // kills it: call at the end only
  }

  bool admitted = false;
  std::string admitError;
};

// ---- what a reply must look like ----

void expectWellFormed(const std::vector<Reply>& replies, int ticks, const std::string& who) {
  EXPECT_EQ(static_cast<int>(replies.size()), ticks) << who << ": one reply per message";
  int faults = 0;
  for (const auto& r : replies) {
    std::string fault = e2e::checkReply(r.text);
    if (!fault.empty() && ++faults <= 3)
      ADD_FAILURE() << who << ", cycle " << r.tick << " (" << r.playMode << "): " << fault
                    << "\n  reply: " << r.text.substr(0, 400);
  }
  EXPECT_EQ(faults, 0) << who << ": malformed replies";
}

// Every "(beam ...)" text of a reply, exactly as written.
std::vector<std::string> beamTexts(const std::string& reply) {
  std::vector<std::string> out;
  for (size_t p = reply.find("(beam"); p != std::string::npos; p = reply.find("(beam", p + 1))
    out.push_back(reply.substr(p, reply.find(')', p) - p + 1));
  return out;
}

// The formation beam of a number for a side and kick-off situation at a
// server time below 20 s (every scripted game stays below).
std::string expectedBeam(int num, bool left, bool kickingOff, bool beforeKickOff) {
  if (num == 1) return "(beam -14.5 0 0)";
  // The kick-off kicker of either side takes its place before any kick-off.
  if (num == 9 && beforeKickOff) kickingOff = true;
  static const char* const leftNot[] = {"", "", "(beam -10.0 1.2 0)", "(beam -10.0 -1.2 0)",
      "(beam -9 4 0)", "(beam -9 -4 0)", "(beam -7 0 0)", "(beam -6 2 0)", "(beam -2.6 0.7 0)",
      "(beam -1.6 0.0 0)", "(beam -13 -3 0)", "(beam -13 3 0)"};
  static const char* const leftKick[] = {"", "", "(beam -10.0 1.2 0)", "(beam -10.0 -1.2 0)",
      "(beam -9 4 0)", "(beam -9 -4 0)", "(beam -7 0 0)", "(beam -6 2 0)", "(beam -0.18 -2.5 0)",
      "(beam -0.24 -0.035 0)", "(beam -13 -3 0)", "(beam -13 3 0)"};
  static const char* const rightKick[] = {"", "", "(beam -10 1.2 0)", "(beam -10.0 -1.6 0)",
      "(beam -9 4 0)", "(beam -9 -4 0)", "(beam -7 0 0)", "(beam -6 2 0)", "(beam -0.18 -2.5 0)",
      "(beam -0.24 -0.035 0)", "(beam -13 -3 0)", "(beam -13 3 0)"};
  static const char* const rightNot[] = {"", "", "(beam -10.0 1.2 0)", "(beam -10.0 -1.6 0)",
      "(beam -9 4 0)", "(beam -9 -4 0)", "(beam -7 0 0)", "(beam -6 2 0)", "(beam -2.6 0.7 0)",
      "(beam -1.6  0.0 0)", "(beam -13 -3 0)", "(beam -13 3 0)"};
  return left ? (kickingOff ? leftKick : leftNot)[num] : (kickingOff ? rightKick : rightNot)[num];
}

// Beams sent per stoppage: the goalkeeper, defenders and midfielders once,
// the attackers on six cycles in a row.
int beamsPerStoppage(int num) { return num >= 8 ? 6 : 1; }

// Checks the beams of one player over the standard game: the right text in
// each stoppage, as often as its role sends it, and none while play runs.
void expectBeams(const std::vector<Reply>& replies, int num, bool left, const std::string& who) {
  struct Stoppage {
    std::string mode;
    bool kickingOff;
    int seen = 0;
  };
  // Before kick-off the left side kicks off; after the left team's goal the
  // right side does.
  std::vector<Stoppage> stoppages = {{"BeforeKickOff", left}, {"Goal_Left", !left}};
  for (const auto& r : replies) {
    for (const auto& text : beamTexts(r.text)) {
      Stoppage* s = nullptr;
      for (auto& st : stoppages)
        if (st.mode == r.playMode) s = &st;
      if (!s) {
        ADD_FAILURE() << who << ": beam " << text << " in " << r.playMode << ", cycle " << r.tick;
        continue;
      }
      ++s->seen;
      EXPECT_EQ(text, expectedBeam(num, left, s->kickingOff, r.playMode == "BeforeKickOff")) << who << " in " << r.playMode;
    }
  }
  for (const auto& s : stoppages) {
    // The kick-off kicker beams again, whole sequences at a time and at most
    // three times more, while the ball it sees on the spot lies outside its
    // window before the feet.
    if (num == 9 && (s.kickingOff || s.mode == "BeforeKickOff")) {
      EXPECT_EQ(s.seen % beamsPerStoppage(num), 0) << who << ": beams in " << s.mode;
      EXPECT_GE(s.seen, beamsPerStoppage(num)) << who << ": beams in " << s.mode;
      EXPECT_LE(s.seen, 4 * beamsPerStoppage(num)) << who << ": beams in " << s.mode;
      continue;
    }
    EXPECT_EQ(s.seen, beamsPerStoppage(num)) << who << ": beams in " << s.mode;
  }
}

double timeOf(const Reply& r) { return std::strtod(r.timeText.c_str(), nullptr); }

// The goalkeeper reports the closest team mate on the cycles whose server
// time x 50, truncated, is odd, once its first second has passed; during
// the stoppages nothing else can take its place.
void expectGoalieReports(const std::vector<Reply>& replies, const std::string& who,
                         std::set<char>* digits = nullptr) {
  ASSERT_FALSE(replies.empty());
  const double start = timeOf(replies.front());
  int reports = 0;
  for (const auto& r : replies) {
    const double now = timeOf(r);
    auto says = e2e::commandsNamed(r.text, "say");
    for (const auto& s : says) {
      ASSERT_EQ(s.args.size(), 1u);
      const std::string& m = s.args[0];
      EXPECT_TRUE(m.size() == 3 && m[0] == m[1] && m[1] == m[2] && m[0] >= '0' && m[0] <= '9')
          << who << ": say text '" << m << "'";
      if (digits && !m.empty()) digits->insert(m[0]);
    }
    const bool odd = static_cast<long>(now * 50) % 2 != 0;
    if (!odd) {
      EXPECT_TRUE(says.empty()) << who << ": a report on the even cycle at " << r.timeText;
      continue;
    }
    reports += static_cast<int>(says.size());
    if (r.playMode == "BeforeKickOff" && !(now - start < 1)) {
      EXPECT_EQ(says.size(), 1u) << who << ": no report on the odd cycle at " << r.timeText;
    }
  }
  EXPECT_GT(reports, 0) << who;
}

// Defenders and midfielders drive both shoulders at -2 (sent as -1.74) on
// their first 44 body cycles, and never before.
void expectWarmUp(const std::vector<Reply>& replies, const std::string& who) {
  ASSERT_FALSE(replies.empty());
  const double start = timeOf(replies.front());
  int body = 0, left = 0, right = 0;
  for (const auto& r : replies) {
    if (r.playMode != "BeforeKickOff") break;
    const bool inBody = !(timeOf(r) - start < 1);
    if (inBody) ++body;
    const bool rae = r.text.find("(rae1 -1.74)") != std::string::npos;
    const bool lae = r.text.find("(lae1 -1.74)") != std::string::npos;
    if (inBody && body <= 44) {
      right += rae;
      left += lae;
    } else {
      EXPECT_FALSE(rae || lae) << who << ": shoulder warm-up outside its 44 cycles, at "
                               << r.timeText << ": " << r.text.substr(0, 300);
    }
  }
  EXPECT_GT(body, 44) << "the script must run the whole warm-up before kick-off";
  EXPECT_GT(right, 0) << who << ": no (rae1 -1.74) during the warm-up";
  EXPECT_GT(left, 0) << who << ": no (lae1 -1.74) during the warm-up";
}

int totalTicks() {
  int n = 0;
  for (const auto& p : e2e::standardGame()) n += p.cycles;
  return n;
}

std::string roleOf(int num) {
  return num == 1 ? "goalkeeper" : num <= 5 ? "defender" : num <= 7 ? "midfielder" : "attacker";
}

// ---- one player per number ----

class SinglePlayer : public ::testing::TestWithParam<int> {};

TEST_P(SinglePlayer, PlaysTheScriptedGameWithWellFormedReplies) {
  const int num = GetParam();
  const std::string who = "player " + std::to_string(num) + " (" + roleOf(num) + ")";
  Game game({{kTeam, num}});
  ASSERT_TRUE(game.admitted) << game.admitError;
  std::string error;
  ASSERT_TRUE(game.server.play(e2e::standardGame(), error)) << error;

  const auto& replies = game.replies(kTeam, num);
  expectWellFormed(replies, totalTicks(), who);
  expectBeams(replies, num, true, who);
  if (num == 1) expectGoalieReports(replies, who);
  if (num >= 2 && num <= 7) expectWarmUp(replies, who);
  if (num != 1) {
    for (const auto& r : replies)
      EXPECT_TRUE(e2e::commandsNamed(r.text, "say").empty()) << who << " spoke at " << r.timeText;
  }
}

INSTANTIATE_TEST_SUITE_P(EveryNumber, SinglePlayer, ::testing::Range(1, 12),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return "Player" + std::to_string(info.param);
                         });

// ---- the whole team ----

// The numbers printed in the attackers' "closest : N" lines.
std::vector<int> closestLines(const std::string& out) {
  std::vector<int> nums;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("closest : ", 0) == 0) nums.push_back(std::atoi(line.c_str() + 10));
  return nums;
}

TEST(WholeTeam, ElevenPlayersPlayTogether) {
  std::vector<Player> players;
  for (int n = 1; n <= 11; ++n) players.push_back({kTeam, n});
  Game game(players);
  ASSERT_TRUE(game.admitted) << game.admitError;
  std::string error;
  ASSERT_TRUE(game.server.play(e2e::standardGame(), error)) << error;

  std::set<char> announced;
  for (int n = 1; n <= 11; ++n) {
    const std::string who = "player " + std::to_string(n) + " (" + roleOf(n) + ")";
    const auto& replies = game.replies(kTeam, n);
    expectWellFormed(replies, totalTicks(), who);
    expectBeams(replies, n, true, who);
    if (n == 1) expectGoalieReports(replies, who, &announced);
    if (n >= 2 && n <= 7) expectWarmUp(replies, who);
  }

  // The goalkeeper's reports reach the team: what the attackers print as
  // the closest player comes from what it said. It always names someone
  // (itself at least), so "000" never comes.
  std::set<int> said;
  for (char d : announced) said.insert(d - '0');
  ASSERT_FALSE(said.empty());
  EXPECT_EQ(said.count(0), 0u);
  for (int n = 8; n <= 11; ++n) {
    auto nums = closestLines(game.output(static_cast<size_t>(n - 1)));
    ASSERT_FALSE(nums.empty()) << "player " << n << " printed no closest line";
    EXPECT_TRUE(said.count(nums.back())) << "player " << n << " last printed closest "
                                         << nums.back() << ", which the goalkeeper never said";
  }
}

// ---- both sides ----

TEST(BothSides, EachSideBeamsToItsOwnPlaces) {
  Game game({{kTeam, 3}, {kTeam, 9}, {kRivals, 3}, {kRivals, 9}});
  ASSERT_TRUE(game.admitted) << game.admitError;
  std::string error;
  ASSERT_TRUE(game.server.play(e2e::standardGame(), error)) << error;
  // The first team to register plays on the left.
  const bool oursLeft = game.server.bodyOf(game.index(kTeam, 3)).left;
  ASSERT_NE(oursLeft, game.server.bodyOf(game.index(kRivals, 3)).left);
  for (const auto& team : {kTeam, kRivals}) {
    const bool left = (team == kTeam) == oursLeft;
    for (int n : {3, 9}) {
      const std::string who = team + " player " + std::to_string(n);
      expectWellFormed(game.replies(team, n), totalTicks(), who);
      expectBeams(game.replies(team, n), n, left, who);
    }
  }
}

// ---- pace ----

TEST(Pace, KeepsUpWithMessagesSentBackToBack) {
  Game game({{kTeam, 9}});
  ASSERT_TRUE(game.admitted) << game.admitError;
  std::string error;
  ASSERT_TRUE(game.server.play({{"BeforeKickOff", 30}}, error)) << error;
  game.server.scene().playMode = "PlayOn";
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(game.server.burst(12, error)) << error;
  ASSERT_TRUE(game.server.play({{"PlayOn", 20}}, error)) << error;
  const auto& replies = game.replies(kTeam, 9);
  expectWellFormed(replies, 30 + 5 * 12 + 20, "player 9");
  for (size_t i = 0; i < replies.size(); ++i)
    EXPECT_EQ(replies[i].tick, static_cast<int>(i)) << "replies come in the order of the messages";
}

}  // namespace
