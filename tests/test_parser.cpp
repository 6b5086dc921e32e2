// Perception parser: perceptors read by position from their own expressions,
// its token rules, the captured server messages and hostile input.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iomanip>
#include <locale>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "perception/Parser.h"
#include "support/expect.h"
#include "support/paths.h"
#include "world/WorldModel.h"

namespace {

using testsupport::expectVec;
using testsupport::fixture;

// Parses a copy of `text` into `wm`.
void parse(WorldModel& wm, std::string text) {
  Parser p(&wm);
  p.Parse(text);
}

void expectPolar(const Polar& p, double dist, double theta, double phi) {
  EXPECT_DOUBLE_EQ(p.dist, dist);
  EXPECT_DOUBLE_EQ(p.theta, theta);
  EXPECT_DOUBLE_EQ(p.phi, phi);
}

// What formatted stream input in the classic locale gives for `text` read
// as `n` numbers one after the other: once a read fails, it and every later
// one give 0.
std::vector<double> streamNumbers(const std::string& text, int n) {
  std::istringstream in(text);
  in.imbue(std::locale::classic());
  std::vector<double> v(static_cast<std::size_t>(n), 0.0);
  for (double& d : v) in >> d;
  return v;
}

// Bit for bit, so that -0 and 0 differ and no rounding slips through.
::testing::AssertionResult sameDouble(double got, double want) {
  std::uint64_t a = 0, b = 0;
  std::memcpy(&a, &got, sizeof a);
  std::memcpy(&b, &want, sizeof b);
  if (a == b) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << std::setprecision(17) << got << " instead of " << want;
}

}  // namespace

TEST(Parser, WorkedExampleMessage) {
  WorldModel wm;
  wm.setOurName("Orvane3D");
  wm.setPlayMode(PM_GAME_OVER);
  wm.setTime(99);
  std::string msg =
      "(time (now 12.5))(GS (t 0.00) (pm PlayOn))(HJ (n hj1) (ax -1.5))"
      "(See (G1L (pol 10 20 -5)) (B (pol 2 -3 -10)) (P (team X) (id 3) "
      "(head (pol 4 5 6))))(hear 12.4 -170 777)";
  Parser parser(&wm);
  parser.Parse(msg);

  // The text is flattened in place.
  EXPECT_EQ(msg.find('('), std::string::npos);
  EXPECT_EQ(msg.find(')'), std::string::npos);

  EXPECT_EQ(wm.playMode, PM_PLAY_ON);
  EXPECT_EQ(wm.time, 0);
  EXPECT_EQ(wm.serverTime, 12.5);
  // Landmark, ball and player are stamped with this message's server time,
  // so the server time was stored before them.
  ASSERT_EQ(wm.flagPolar.size(), 1u);
  expectPolar(wm.flagPolar["G1L"], 10, 20, -5);
  EXPECT_EQ(wm.flagLastSeen["G1L"], 12.5);
  EXPECT_EQ(wm.ballLastSeen, 12.5);
  Polar ball{};
  ball.dist = 2;
  ball.theta = -3;
  ball.phi = -10;
  salt::Vector3f b = PolarToCartecian(ball);
  expectVec(wm.ballRelPos, b.x, b.y, b.z);
  ASSERT_EQ(wm.jointAngle.size(), 1u);
  EXPECT_EQ(wm.jointAngle["he1"], -1.5);
  EXPECT_EQ(wm.oppName, "X");
  ASSERT_EQ(wm.oppRel.size(), 1u);
  expectPolar(wm.oppRel[3].head, 4, 5, 6);
  EXPECT_EQ(wm.oppRel[3].lastSeen, 12.5);
  EXPECT_TRUE(wm.ourRel.empty());
  EXPECT_EQ(wm.lastMsg, "7");
  EXPECT_EQ(wm.lastMsgTime, 12.4);
  // Nothing that the message does not carry was touched.
  EXPECT_EQ(wm.teamSide, "");
  expectVec(wm.acc, 0, 0, 0);
  expectVec(wm.gyro, 0, 0, 0);
  EXPECT_TRUE(wm.footPress.empty());
  EXPECT_FALSE(wm.sense);
}

TEST(Parser, PlayModeTable) {
  const std::vector<std::pair<std::string, PlayMode>> cases = {
      {"BeforeKickOff", PM_BEFORE_KICK_OFF},
      {"KickOff_Left", PM_KICK_OFF_LEFT},
      {"KickOff_Right", PM_KICK_OFF_RIGHT},
      {"PlayOn", PM_PLAY_ON},
      {"KickIn_Left", PM_KICK_IN_LEFT},
      {"KickIn_Right", PM_KICK_IN_RIGHT},
      {"corner_kick_left", PM_CORNER_KICK_LEFT},
      {"corner_kick_right", PM_CORNER_KICK_RIGHT},
      {"goal_kick_left", PM_GOAL_KICK_LEFT},
      {"goal_kick_right", PM_GOAL_KICK_RIGHT},
      {"offside_left", PM_OFFSIDE_LEFT},
      {"offside_right", PM_OFFSIDE_RIGHT},
      {"GameOver", PM_GAME_OVER},
      {"Goal_Left", PM_GOAL_LEFT},
      {"Goal_Right", PM_GOAL_RIGHT},
      {"free_kick_left", PM_FREE_KICK_LEFT},
      {"free_kick_right", PM_FREE_KICK_RIGHT},
      {"unknown", PM_UNKNOWN},
      // Today's server announces these too.
      {"direct_free_kick_left", PM_FREE_KICK_LEFT},
      {"direct_free_kick_right", PM_FREE_KICK_RIGHT},
      {"pass_left", PM_PLAY_ON},
      {"pass_right", PM_PLAY_ON},
  };
  for (const auto& c : cases) {
    WorldModel wm;
    wm.setPlayMode(PM_GAME_OVER);
    if (c.first == "GameOver") wm.setPlayMode(PM_PLAY_ON);
    parse(wm, "(GS (t 1.0) (pm " + c.first + "))");
    EXPECT_EQ(wm.playMode, c.second) << "'" << c.first << "'";
  }
}

// A mode name we do not know (matching is exact and case-sensitive) keeps the
// last known mode; before any known one the game is taken to run. It never
// counts as before kick-off, which would beam the robot during play.
TEST(Parser, UnknownPlayModeKeepsTheLastKnownOne) {
  for (const std::string name : {"playon", "Unknown", "PlayOnX", "BeforeKickOff2", ""}) {
    for (const char* known : {"PlayOn", "KickIn_Left", "BeforeKickOff", "Goal_Right"}) {
      WorldModel wm;
      Parser parser(&wm);
      std::string first = std::string("(GS (t 1.0) (pm ") + known + "))";
      parser.Parse(first);
      const PlayMode before = wm.playMode;
      for (int k = 0; k < 3; ++k) {
        std::string m = "(GS (t 1.0) (pm " + name + "))";
        parser.Parse(m);
        EXPECT_EQ(wm.playMode, before) << "'" << name << "' after " << known;
      }
    }
    WorldModel fresh;
    fresh.setPlayMode(PM_GAME_OVER);
    parse(fresh, "(GS (t 1.0) (pm " + name + "))");
    EXPECT_EQ(fresh.playMode, PM_PLAY_ON) << "'" << name << "' first";
  }
}

TEST(Parser, GameStateWithUnumTeamAndScores) {
  WorldModel wm;
  parse(wm, "(GS (unum 9) (team left) (sl 1) (sr 2) (t 12.3) (pm PlayOn))");
  EXPECT_EQ(wm.playMode, PM_PLAY_ON);
  EXPECT_DOUBLE_EQ(wm.time, 12.3);  // the t of "left" is not the tag
  EXPECT_EQ(wm.teamSide, "left");
  EXPECT_EQ(wm.ballLastSeen, -1.0);
}

TEST(Parser, WholeTokenRulesForBallAndGameTime) {
  WorldModel wm;
  wm.setOurName("Orvane3D");
  // "BeforeKickOff" and a team name ending in B are no ball; "left" and
  // "at" end in t but are no game-time tag.
  parse(wm,
        "(time (now 3.0))(GS (team left) (t 4.5) (pm BeforeKickOff))"
        "(See (P (team TeamB) (id 2) (head (pol 1 2 3))))(x at 5)");
  EXPECT_EQ(wm.ballLastSeen, -1.0);
  EXPECT_DOUBLE_EQ(wm.time, 4.5);
  EXPECT_EQ(wm.oppName, "TeamB");

  WorldModel wm2;
  parse(wm2, "(time (now 3.0))(GS (pm PlayOn))(See (P (team TeamB) (id 2)))");
  EXPECT_EQ(wm2.ballLastSeen, -1.0);

  // A game-time tag before GS is not the game time.
  WorldModel wm3;
  parse(wm3, "(X (t 7))(GS (pm PlayOn) (t 8))");
  EXPECT_DOUBLE_EQ(wm3.time, 8);
}

TEST(Parser, AllEightLandmarksFirstSightingOnly) {
  // Every tag the parser knows, each with its own numbers; a second sighting
  // of a tag later in the message is not read, and no other tag is stored.
  const std::vector<std::string> tags = {"G1L", "G2L", "G1R", "G2R",
                                         "F1L", "F2L", "F1R", "F2R"};
  std::string see = "(See";
  for (std::size_t i = 0; i < tags.size(); ++i)
    see += " (" + tags[i] + " (pol " + std::to_string(i + 1) + " " +
           std::to_string(10 * (i + 1)) + " -" + std::to_string(i + 1) + "))";
  see += " (G1L (pol 99 99 99)) (F3L (pol 5 5 5)))";
  WorldModel wm;
  parse(wm, "(time (now 6.5))" + see);
  ASSERT_EQ(wm.flagPolar.size(), tags.size());
  for (std::size_t i = 0; i < tags.size(); ++i) {
    SCOPED_TRACE(tags[i]);
    const double n = static_cast<double>(i + 1);
    ASSERT_EQ(wm.flagPolar.count(tags[i]), 1u);
    expectPolar(wm.flagPolar[tags[i]], n, 10 * n, -n);
    EXPECT_EQ(wm.flagLastSeen[tags[i]], 6.5);
  }
}

TEST(Parser, PlayModeIsTakenOnlyAfterTheGameState) {
  struct Case {
    std::string text;
    PlayMode mode;
  };
  const std::vector<Case> cases = {
      // A "pm" before the game state is not the play mode.
      {"(x (pm Goal_Left))(GS (t 1) (pm PlayOn))", PM_PLAY_ON},
      // No game state at all: the play mode is left alone.
      {"(x (pm PlayOn))", PM_GAME_OVER},
      // A play mode missing after its tag reads like an unlisted one: with
      // no known mode yet, the game runs.
      {"(GS (t 1) (pm))", PM_PLAY_ON},
      // Only inside the game state: a "pm" after it is not the play mode.
      {"(GS (t 1))(hear 1 20 pm)(x (pm Goal_Left))", PM_GAME_OVER},
      {"(GS (t 1) (x))(pm Goal_Left)", PM_GAME_OVER},
  };
  for (const auto& c : cases) {
    WorldModel wm;
    wm.setPlayMode(PM_GAME_OVER);
    parse(wm, c.text);
    EXPECT_EQ(wm.playMode, c.mode) << c.text;
  }
}

TEST(Parser, AtMostTwentyTwoJoints) {
  // The 22 perceptors with the angles 1 to 22, then three of them again
  // with 23 to 25: those three entries are past the limit and not read.
  const std::vector<std::string> perceptors = {
      "hj1",  "hj2",  "llj1", "rlj1", "llj2", "rlj2", "llj3", "rlj3",
      "llj4", "rlj4", "llj5", "rlj5", "llj6", "rlj6", "laj1", "raj1",
      "laj2", "raj2", "laj3", "raj3", "laj4", "raj4", "hj1",  "llj1", "raj4"};
  WorldModel wm;
  std::string msg;
  for (int i = 1; i <= 25; ++i)
    msg += "(HJ (n " + perceptors[i - 1] + ") (ax " + std::to_string(i) + "))";
  parse(wm, msg);
  EXPECT_EQ(wm.jointAngle.size(), 22u);
  EXPECT_EQ(wm.jointAngle["rae4"], 22);
  EXPECT_EQ(wm.jointAngle["he1"], 1);
  EXPECT_EQ(wm.jointAngle["lle1"], 3);
  EXPECT_EQ(wm.lastJointAngle["he1"], 0);
}

TEST(Parser, PlayerEntries) {
  WorldModel wm;
  wm.setOurName("Test");
  wm.setServerTime(5);
  parse(wm,
        "(See (P (team Test) (id 9) (rlowerarm (pol 0.2 -35 -23)) "
        "(head (pol 1 2 3))) (P (team Test) (id 4) (head (pol 7 8 9))) "
        "(P (team Other) (id 11) (lfoot (pol 3 4 5)) (head (pol 5 5 5))) "
        "(P (team Other) (id 2) (nose (pol 3 4 5))))");
  // Our own team: first body part only; the head later in the entry is not
  // read and so leaves lastSeen alone.
  ASSERT_EQ(wm.ourRel.size(), 2u);
  expectPolar(wm.ourRel[9].rlowerarm, 0.2, -35, -23);
  expectPolar(wm.ourRel[9].head, 0, 0, 0);
  EXPECT_EQ(wm.ourRel[9].lastSeen, 0);
  expectPolar(wm.ourRel[4].head, 7, 8, 9);
  EXPECT_EQ(wm.ourRel[4].lastSeen, 5);
  // Opponents; an unknown part makes no entry.
  EXPECT_EQ(wm.oppName, "Other");
  ASSERT_EQ(wm.oppRel.size(), 1u);
  expectPolar(wm.oppRel[11].lfoot, 3, 4, 5);
  expectPolar(wm.oppRel[11].head, 0, 0, 0);
}

// Only players of another team name the opponent, whichever team the
// message lists first.
TEST(Parser, OwnPlayersAfterOpponentsKeepTheOpponentName) {
  WorldModel wm;
  wm.setOurName("Test");
  parse(wm,
        "(See (P (team Other) (id 3) (head (pol 4 5 6))) "
        "(P (team Test) (id 7) (head (pol 1 2 3))))");
  EXPECT_EQ(wm.oppName, "Other");
  ASSERT_EQ(wm.ourRel.count(7), 1u);
  expectPolar(wm.ourRel[7].head, 1, 2, 3);
}

TEST(Parser, PlayerNumbers) {
  WorldModel wm;
  parse(wm, "(See (P (team Foe) (id +3) (head (pol 1 2 3))))");
  ASSERT_EQ(wm.oppRel.size(), 1u);
  expectPolar(wm.oppRel[3].head, 1, 2, 3);
  // An unreadable or oversized number stops the reader there: the part
  // name is not read, so no entry is made, but the team is still noted.
  for (const std::string id : {"x", "99999999999", "-"}) {
    WorldModel w;
    parse(w, "(See (P (team Foe) (id " + id + ") (head (pol 1 2 3))))");
    EXPECT_TRUE(w.oppRel.empty()) << id;
    EXPECT_EQ(w.oppName, "Foe") << id;
  }
}

// Only the goalkeeper's report (one digit said three times) from another
// robot reaches the world model; our own voice heard back is no news.
TEST(Parser, HeardMessages) {
  struct Case {
    std::string hear;
    std::string msg;  // "" when nothing is stored
    double time;
  };
  const std::vector<Case> cases = {
      {"(hear 12.4 -45.5 555)", "5", 12.4},  // another robot, with its direction
      {"(hear 12.4 self 777)", "", 0},
      {"(hear 1 30 789)", "", 0},
      {"(hear 1 30 77)", "", 0},
      {"(hear 1 30 7777)", "", 0},
      {"(hear 1 30 101010)", "", 0},
      {"(hear 1 30 aaa)", "", 0},
      {"(hear 1 30 111 111)", "", 0},
      {"(hear 1 north 111)", "", 0},
      {"(hear 1 30x 111)", "", 0},
      {"(hear 1 nan 111)", "", 0},
      {"(hear 1 inf 111)", "", 0},
      {"(hear 1 180.5 111)", "", 0},
      {"(hear 1 -180 111)", "1", 1},
      {"(hear 1 self 789)(hear 2 30 444)", "4", 2},
      {"(hear 1 self 444)(hear 2 30 555)", "5", 2},
      {"(hear 1 30 444)(hear 2 -20 444)", "4", 1},
      // Two reports that disagree in one message: one of them is forged.
      {"(hear 1 30 444)(hear 1 -20 555)", "", 0},
      {"(hear 1 30 123)(hear 2 40 456)(hear 3 50 777)", "7", 3},
      {"(hear 1 self)", "", 0},
      {"(hear)", "", 0},
      // Not a heard message of its own.
      {"(x (hear 1 30 444))", "", 0},
      {"(See (P (team hear) (id 1 30 444)))", "", 0},
  };
  for (const auto& c : cases) {
    WorldModel wm;
    wm.setLastMsg("none", -5);
    parse(wm, "(time (now 20))" + c.hear);
    if (c.msg.empty()) {
      EXPECT_EQ(wm.lastMsg, "none") << c.hear;
      EXPECT_EQ(wm.lastMsgTime, -5) << c.hear;
    } else {
      EXPECT_EQ(wm.lastMsg, c.msg) << c.hear;
      EXPECT_EQ(wm.lastMsgTime, c.time) << c.hear;
      EXPECT_EQ(wm.lastMsgAt, 20) << c.hear;
    }
  }
}

// Directions as the real server gave them (left team, server frame = ours):
// a listener at (-3, 5) heard our goalkeeper at (-14.5, 0) from -156.501 and
// an opponent at (5, -5) from -51.340. Once localized, the listener believes
// only the goalkeeper's side.
TEST(Parser, TeamMessagesOnlyFromOurGoalkeepersDirection) {
  WorldModel wm;
  wm.setMyNum(9);
  wm.setMyPos(salt::Vector3f(-3, 5, 0.5));
  wm.everLocalized = true;
  Parser parser(&wm);
  std::string forged = "(time (now 20))(hear 1.000 -51.340 555)";
  parser.Parse(forged);
  EXPECT_EQ(wm.lastMsg, "");
  std::string both = "(time (now 20.02))(hear 1.020 -51.340 555)(hear 1.020 -156.501 111)";
  parser.Parse(both);
  EXPECT_EQ(wm.lastMsg, "1");
  EXPECT_EQ(wm.getLastMsg(), "1");
}

// Vision entries are the children of the See expression, each known by its
// own tag: no heard word, no team name and no expression elsewhere passes for
// a ball, a landmark or a player.
TEST(ParserVision, EntriesOnlyFromTheSeeExpressionByTheirTag) {
  struct Case {
    const char* ourName;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"Test", "(hear 4.9 30 B)(GYR (n torso) (rt 1 2 3))"},
      {"Test", "(hear 4.9 self B)(See (L (pol 1 2 3) (pol 4 5 6)))"},
      {"Test", "(hear 4.9 30 F1L)(See)"},
      {"Test", "(hear 4.9 30 G1R)(hear 4.9 30 P)(See (L (pol 1 2 3) (pol 4 5 6)))"},
      {"Test", "(See (P (team B) (id 3) (head (pol 4 5 6))))"},
      {"B", "(See (P (team B) (id 3) (head (pol 4 5 6))))"},
      {"Test", "(See (P (team XG2RX) (id 3) (head (pol 4 5 6))))"},
      {"XG2RX", "(See (P (team XG2RX) (id 3) (head (pol 4 5 6))))"},
      {"Test", "(B (pol 1 2 3))(G1L (pol 1 2 3))(See)"},
      {"Test", "(See (x (B (pol 1 2 3)) (F1R (pol 1 2 3))))"},
      {"Test", "(See (L (pol 1 2 3) (B (pol 1 2 3))))"},
      {"Test", "(x (See (B (pol 1 2 3))))"},
      {"Test", "(See B pol 1 2 3 G1L pol 1 2 3)"},
  };
  for (const Case& c : cases) {
    WorldModel wm;
    wm.setOurName(c.ourName);
    parse(wm, "(time (now 5))" + c.text);
    EXPECT_EQ(wm.ballLastSeen, -1.0) << c.ourName << " " << c.text;
    EXPECT_TRUE(wm.flagPolar.empty()) << c.ourName << " " << c.text;
    EXPECT_LE(wm.ourRel.size() + wm.oppRel.size(), 1u) << c.ourName << " " << c.text;
  }
  // A team named B is a team all the same, ours or not.
  WorldModel ours;
  ours.setOurName("B");
  parse(ours, "(time (now 5))(See (P (team B) (id 3) (head (pol 4 5 6))))");
  EXPECT_EQ(ours.ourRel.count(3), 1u);
  // The real entries still count after a forged word.
  WorldModel wm;
  parse(wm, "(time (now 5))(hear 4.9 30 B)(hear 4.9 30 F1L)"
            "(See (F1L (pol 10 20 -5)) (B (pol 2 3 4)) (P (team B) (id 2) (head (pol 1 1 1))))");
  EXPECT_EQ(wm.ballLastSeen, 5);
  Polar b{};
  b.dist = 2;
  b.theta = 3;
  b.phi = 4;
  const salt::Vector3f want = PolarToCartecian(b);
  expectVec(wm.ballRelPos, want.x, want.y, want.z);
  expectPolar(wm.flagPolar["F1L"], 10, 20, -5);
  EXPECT_EQ(wm.oppRel.count(2), 1u);
}

// The other perceptors too are read only from their own expressions: a heard
// word that names one is no reading.
TEST(ParserVision, HeardTagsAreNoReadings) {
  WorldModel wm;
  parse(wm, "(time (now 5))(hear 4.9 30 time)(hear 4.9 30 ACC)(hear 4.9 30 GYR)"
            "(hear 4.9 30 HJ)(hear 4.9 30 FRP)(hear 4.9 30 mypos)"
            "(GYR (n torso) (rt 1 2 3))(ACC (n torso) (a 0 0 9.81))(HJ (n hj1) (ax 4))"
            "(FRP (n lf) (c 1 2 3) (f 4 5 6))");
  EXPECT_EQ(wm.serverTime, 5);
  expectVec(wm.gyro, 1, 2, 3);
  expectVec(wm.acc, 0, 0, 0.981);
  EXPECT_EQ(wm.jointAngle.size(), 1u);
  EXPECT_EQ(wm.jointAngle["he1"], 4);
  EXPECT_EQ(wm.footPress.size(), 1u);
  EXPECT_EQ(wm.footPress["lf"].fz, 6);
  EXPECT_FALSE(wm.sense);
}

TEST(Parser, TeamSideRule) {
  struct Case {
    std::string text;
    std::string side;
  };
  // Only the (team left|right) of the game state counts.
  const std::vector<Case> cases = {
      {"(GS (team left))", "left"},
      {"(GS (team right))", "right"},
      {"(GS (team right)) (x left)", "right"},
      {"(GS (unum 3) (team left) (t 0.00) (pm BeforeKickOff)) (x right)", "left"},
      {"(GS(team left))", "left"},
      {"left", ""},
      {"right", ""},
      {"(x right)", ""},
      {"(GS (team\tleft))", "left"},  // any blank separates
      {"(GS (team Bleft))", ""},
      {"(GS (team leftover))", ""},
      {"(GS (team right-ish))", ""},
      {"(GS (x (team left)))", ""},    // not a child of the game state
      {"(GS (sl 0)) (team left)", ""},  // after the game state
      {"(GSX (team left))", ""},
  };
  for (const auto& c : cases) {
    WorldModel wm;
    parse(wm, c.text);
    EXPECT_EQ(wm.teamSide, c.side) << c.text;
  }
}

TEST(Parser, InertialFeetAndOwnPosition) {
  WorldModel wm;
  parse(wm,
        "(time (now 4))(GYR (n torso) (rt 1 2 3))(ACC (n torso) (a 10 20 "
        "30))(FRP (n rf) (c 1 2 3) (f 4 5 6))(FRP (n lf) (c 7 8 9) (f 10 11 "
        "12))(FRP (n xf) (c 1 1 1) (f 1 1 1))(mypos 1.5 -2.5 0.3)");
  expectVec(wm.gyro, 1, 2, 3);
  expectVec(wm.acc, 1, 2, 3);  // a tenth of the first reading
  ASSERT_EQ(wm.footPress.size(), 2u) << "a third foot is not read";
  EXPECT_EQ(wm.footPress["rf"].cx, 1);
  EXPECT_EQ(wm.footPress["rf"].fz, 6);
  EXPECT_EQ(wm.footPress["lf"].cz, 9);
  EXPECT_EQ(wm.footPress["lf"].fx, 10);
  EXPECT_EQ(wm.rightFootTime, 4);
  EXPECT_EQ(wm.leftFootTime, 4);
  EXPECT_TRUE(wm.sense);
  expectVec(wm.sensedPos, 1.5, -2.5, 0.3);
}

TEST(Parser, MessageWithoutVisionKeepsEarlierSightings) {
  WorldModel wm;
  wm.setOurName("Test");
  parse(wm,
        "(time (now 1.0))(See (G1L (pol 10 20 -5)) (B (pol 2 -3 -10)) (P "
        "(team Foe) (id 3) (head (pol 4 5 6))))");
  parse(wm, "(time (now 1.02))(GS (t 0.5) (pm PlayOn))(HJ (n hj1) (ax 3))");
  EXPECT_EQ(wm.serverTime, 1.02);
  EXPECT_EQ(wm.flagLastSeen["G1L"], 1.0);
  expectPolar(wm.flagPolar["G1L"], 10, 20, -5);
  EXPECT_EQ(wm.ballLastSeen, 1.0);
  expectPolar(wm.oppRel[3].head, 4, 5, 6);
  EXPECT_EQ(wm.oppRel[3].lastSeen, 1.0);
}

// ---- messages captured from the real server ----

TEST(ParserFixtures, FirstMessagesBeforeAndAfterInit) {
  WorldModel wm;
  wm.setOurName("Test");
  parse(wm, fixture("left-first.txt"));
  EXPECT_DOUBLE_EQ(wm.serverTime, 1.62);
  EXPECT_EQ(wm.time, 0);
  EXPECT_EQ(wm.playMode, PM_BEFORE_KICK_OFF);
  EXPECT_EQ(wm.teamSide, "") << "the side comes only after init";
  EXPECT_EQ(wm.jointAngle.size(), 22u);
  EXPECT_DOUBLE_EQ(wm.acc.z, 0.001);
  expectVec(wm.gyro, 0.006, 0, 0);

  parse(wm, fixture("left-first-unum.txt"));
  EXPECT_DOUBLE_EQ(wm.serverTime, 1.64);
  EXPECT_EQ(wm.teamSide, "left");
  EXPECT_NEAR(wm.acc.z, 0.9 * 0.001 + 2.942, 1e-12);
  expectVec(wm.gyro, -0.001, 0, 0);
  EXPECT_TRUE(wm.flagPolar.empty());
  EXPECT_EQ(wm.ballLastSeen, -1.0);
  EXPECT_TRUE(wm.ourRel.empty());
  EXPECT_TRUE(wm.oppRel.empty());

  WorldModel right;
  right.setOurName("Other");
  parse(right, fixture("right-first-unum.txt"));
  EXPECT_DOUBLE_EQ(right.serverTime, 3.76);
  EXPECT_EQ(right.teamSide, "right");
  EXPECT_EQ(right.playMode, PM_BEFORE_KICK_OFF);
}

TEST(ParserFixtures, AllTwentyTwoJointsUnderEffectorNames) {
  WorldModel wm;
  parse(wm, fixture("left-vision-ball-players-playon.txt"));
  ASSERT_EQ(wm.jointAngle.size(), 22u);
  for (const std::string& e : wm.jointNames)
    EXPECT_EQ(wm.jointAngle.count(e), 1u) << e;
}

TEST(ParserFixtures, NoVisionCycleWithFeet) {
  WorldModel wm;
  parse(wm, fixture("left-novision-beforekickoff.txt"));
  EXPECT_DOUBLE_EQ(wm.serverTime, 7.82);
  EXPECT_EQ(wm.playMode, PM_BEFORE_KICK_OFF);
  EXPECT_TRUE(wm.flagPolar.empty());
  EXPECT_EQ(wm.ballLastSeen, -1.0);
  EXPECT_DOUBLE_EQ(wm.acc.z, 0.981);
  ASSERT_EQ(wm.footPress.size(), 2u);
  FootRes rf = wm.footPress["rf"];
  EXPECT_DOUBLE_EQ(rf.cy, -0.009);
  EXPECT_DOUBLE_EQ(rf.cz, -0.010);
  EXPECT_DOUBLE_EQ(rf.fy, 0.001);
  EXPECT_DOUBLE_EQ(rf.fz, 22.598);
  EXPECT_DOUBLE_EQ(wm.footPress["lf"].fz, 22.598);
  EXPECT_DOUBLE_EQ(wm.rightFootTime, 7.82);
  EXPECT_DOUBLE_EQ(wm.leftFootTime, 7.82);
}

TEST(ParserFixtures, VisionBeforeKickOff) {
  WorldModel wm;
  wm.setOurName("Test");
  wm.setMyNum(9);
  parse(wm, fixture("left-vision-beforekickoff.txt"));
  EXPECT_DOUBLE_EQ(wm.serverTime, 7.84);
  ASSERT_EQ(wm.flagPolar.size(), 4u);
  expectPolar(wm.flagPolar["G2R"], 16.530, -3.694, 0.789);
  expectPolar(wm.flagPolar["G1R"], 16.529, 3.556, 0.779);
  expectPolar(wm.flagPolar["F1R"], 19.298, 31.192, -1.601);
  expectPolar(wm.flagPolar["F2R"], 19.316, -31.374, -1.502);
  for (const auto& f : wm.flagLastSeen) EXPECT_DOUBLE_EQ(f.second, 7.84);
  EXPECT_DOUBLE_EQ(wm.ballLastSeen, 7.84);
  Polar ball{};
  ball.dist = 1.578;
  ball.theta = 0.064;
  ball.phi = -18.434;
  salt::Vector3f b = PolarToCartecian(ball);
  expectVec(wm.ballRelPos, b.x, b.y, b.z);
  // Our own arms come as a player of our team without a head; only the
  // first part of the entry is read.
  ASSERT_EQ(wm.ourRel.size(), 1u);
  expectPolar(wm.ourRel[9].rlowerarm, 0.184, -35.142, -23.603);
  expectPolar(wm.ourRel[9].llowerarm, 0, 0, 0);
  expectPolar(wm.ourRel[9].head, 0, 0, 0);
  EXPECT_EQ(wm.oppName, "Other");
  ASSERT_EQ(wm.oppRel.size(), 1u);
  expectPolar(wm.oppRel[9].head, 3.023, 7.556, -0.053);
  EXPECT_DOUBLE_EQ(wm.oppRel[9].lastSeen, 7.84);
}

TEST(ParserFixtures, VisionWithBallAndPlayersInPlayOn) {
  WorldModel wm;
  wm.setOurName("Test");
  wm.setMyNum(10);
  parse(wm, fixture("left-vision-ball-players-playon.txt"));
  EXPECT_DOUBLE_EQ(wm.serverTime, 9.62);
  EXPECT_DOUBLE_EQ(wm.time, 0.26);
  EXPECT_EQ(wm.playMode, PM_PLAY_ON);
  EXPECT_EQ(wm.teamSide, "");
  ASSERT_EQ(wm.flagPolar.size(), 4u);
  expectPolar(wm.flagPolar["G2R"], 18.179, -8.180, 1.088);
  expectPolar(wm.flagPolar["G1R"], 18.017, -1.352, 0.781);
  expectPolar(wm.flagPolar["F1R"], 19.948, 25.301, -1.736);
  expectPolar(wm.flagPolar["F2R"], 21.331, -32.794, -1.423);
  Polar ball{};
  ball.dist = 3.390;
  ball.theta = -26.506;
  ball.phi = -8.345;
  salt::Vector3f b = PolarToCartecian(ball);
  expectVec(wm.ballRelPos, b.x, b.y, b.z);
  // Team mate 9 with its head; our own arms as player 10.
  ASSERT_EQ(wm.ourRel.size(), 2u);
  expectPolar(wm.ourRel[9].head, 2.122, -45.072, 0.078);
  EXPECT_DOUBLE_EQ(wm.ourRel[9].lastSeen, 9.62);
  expectPolar(wm.ourRel[10].rlowerarm, 0.185, -35.886, -23.406);
  EXPECT_EQ(wm.oppName, "Other");
  ASSERT_EQ(wm.oppRel.size(), 1u);
  expectPolar(wm.oppRel[9].head, 4.635, -13.909, 0.115);
  EXPECT_EQ(wm.lastMsg, "");
  EXPECT_DOUBLE_EQ(wm.footPress["rf"].fz, 22.598);
}

TEST(ParserFixtures, OwnMessageHeardBackIsNoNews) {
  WorldModel wm;
  parse(wm, fixture("left-hear-self-playon.txt"));
  EXPECT_DOUBLE_EQ(wm.serverTime, 11.12);
  EXPECT_DOUBLE_EQ(wm.time, 1.76);
  EXPECT_EQ(wm.playMode, PM_PLAY_ON);
  EXPECT_EQ(wm.lastMsg, "");
  EXPECT_DOUBLE_EQ(wm.lastMsgTime, -1);
  // The same report from another robot's direction is taken.
  std::string other = fixture("left-hear-self-playon.txt");
  other.replace(other.find("self"), 4, "-30.00");
  parse(wm, other);
  EXPECT_EQ(wm.lastMsg, "7");
  EXPECT_DOUBLE_EQ(wm.lastMsgTime, 1.76);
}

// ---- hostile input ----

TEST(ParserBadInput, MissingNumbersReadAsZeroAndStopTheStep) {
  WorldModel wm;
  parse(wm, "(time (now 2))(See (B (pol 3 x 4)))");
  EXPECT_EQ(wm.ballLastSeen, 2) << "the setter is still called";
  Polar ball{};
  ball.dist = 3;  // theta unreadable, phi never read
  salt::Vector3f b = PolarToCartecian(ball);
  expectVec(wm.ballRelPos, b.x, b.y, b.z);

  WorldModel wm2;
  parse(wm2, "(GYR (n torso) (rt 1 - 3))(ACC (n torso) (a 1e 2 3))");
  expectVec(wm2.gyro, 1, 0, 0);
  expectVec(wm2.acc, 0, 0, 0);
}

TEST(ParserBadInput, HugeAndOddNumbers) {
  WorldModel wm;
  parse(wm,
        "(time (now 1e999))(GYR (n t) (rt -1e999 5 6))(ACC (n t) (a 1e-999 "
        "+2.5 .5))(HJ (n hj1) (ax 99999999999999999999999))(mypos 1e23 -1e999 5)");
  EXPECT_EQ(wm.serverTime, DBL_MAX);
  // The reader stops after overflow; readings no robot gives are dropped.
  expectVec(wm.sensedPos, 1e23, -DBL_MAX, 0);
  expectVec(wm.gyro, 0, 0, 0);
  expectVec(wm.acc, 0, 0.25, 0.05);
  EXPECT_EQ(wm.jointAngle.count("he1"), 0u);
}

TEST(ParserBadInput, NumbersReadAsStreamInputWould) {
  const std::vector<std::string> tokens = {
      "5.", ".5", "-.5", "-0", "-0.000", "+3", "1e2", "1e", "4e-320",
      "0.1234567890123456789", "123456789012345", "1234567890123456",
      "000000000000001.5", "9007199254740993", "0.100000000000001",
      "0.000000000000001", "1.5.3", "-", ".", "+-1", "--1",
      // Sixteen digits, where digits / power of ten rounds twice.
      "95.74890682883607", "3675.8371463086871",
  };
  for (const std::string& t : tokens) {
    SCOPED_TRACE("number '" + t + "'");
    WorldModel wm;
    parse(wm, "(time (now " + t + "))(GS (t " + t + "))(mypos " + t + " 7 " + t + ")");
    const double one = streamNumbers(t, 1)[0];
    EXPECT_TRUE(sameDouble(wm.serverTime, one));
    EXPECT_TRUE(sameDouble(wm.time, one));
    // Three in a row: the reading goes on where the previous one stopped.
    const std::vector<double> three = streamNumbers(t + " 7 " + t, 3);
    EXPECT_TRUE(sameDouble(wm.sensedPos.x, three[0]));
    EXPECT_TRUE(sameDouble(wm.sensedPos.y, three[1]));
    EXPECT_TRUE(sameDouble(wm.sensedPos.z, three[2]));
  }
}

TEST(ParserBadInput, TagsAtTheVeryEnd) {
  const std::vector<std::string> cases = {
      "",      "(",         ")",           "GS",          "(GS (pm",
      "(GS",   "(GS (t",    "(time",       "(time (now",  "G1L",
      "(B",    "B",         "(GYR",        "(HJ",         "(HJ (n hj1",
      "(P",    "P team",    "P team X id", "(ACC (n t)",  "(FRP",
      "FRP n", "(hear",     "hear 1",      "(mypos",      "mypos 1 2",
      "left",  "(x right",  "h",           "HJ n h ax 3", "HJ n x ax 3",
  };
  for (const auto& c : cases) {
    WorldModel wm;
    parse(wm, c);
    EXPECT_EQ(wm.lastMsg, "") << c;
  }
  // A joint tag with nothing after it still reaches the setter, with an
  // empty name and angle 0; neither that name nor a one-letter one is a
  // joint of the robot, so nothing is stored.
  WorldModel wm;
  parse(wm, "(HJ");
  EXPECT_TRUE(wm.jointAngle.empty());
  WorldModel wm2;
  parse(wm2, "HJ n h ax 3");
  EXPECT_TRUE(wm2.jointAngle.empty());
  // A perceptor is an expression of its own: flat text is none.
  WorldModel wm3;
  parse(wm3, "HJ n hj2 ax 3");
  EXPECT_TRUE(wm3.jointAngle.empty());
  WorldModel wm4;
  parse(wm4, "(HJ n hj2 ax 3)");
  EXPECT_EQ(wm4.jointAngle["he2"], 3);
}

std::size_t occurrences(const std::string& text, const std::string& tag) {
  std::size_t n = 0;
  for (std::size_t at = text.find(tag); at != std::string::npos; at = text.find(tag, at + 1)) ++n;
  return n;
}

bool finite(const salt::Vector3f& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// What any input may leave behind: every entry the parse made stands for a
// tag of its kind in the text (so the work it leaves for later cycles is
// bounded by the input), at most the robot's 22 joints and the 8 landmarks,
// and only finite numbers.
void expectBoundedState(const WorldModel& wm, const std::string& text) {
  EXPECT_LE(wm.jointAngle.size(), std::min<std::size_t>(22, occurrences(text, "HJ")));
  EXPECT_LE(wm.flagPolar.size(), 8u);
  EXPECT_LE(wm.footPress.size(), occurrences(text, "FRP"));
  EXPECT_LE(wm.ourRel.size() + wm.oppRel.size(), occurrences(text, "team"));
  EXPECT_TRUE(std::isfinite(wm.serverTime));
  EXPECT_TRUE(finite(wm.gyro));
  EXPECT_TRUE(finite(wm.acc));
  EXPECT_TRUE(finite(wm.ballRelPos));
  for (const auto& joint : wm.jointAngle) EXPECT_TRUE(std::isfinite(joint.second)) << joint.first;
}

TEST(ParserBadInput, EveryPrefixOfARealMessage) {
  const std::string full = fixture("left-vision-ball-players-playon.txt");
  for (std::size_t n = 0; n <= full.size(); ++n) {
    WorldModel wm;
    wm.setOurName("Test");
    parse(wm, full.substr(0, n));
    ASSERT_LE(wm.jointAngle.size(), 22u) << n;
    SCOPED_TRACE("prefix of " + std::to_string(n) + " bytes");
    expectBoundedState(wm, full.substr(0, n));
    if (::testing::Test::HasFailure()) return;
  }
  // The complete prefix gives the complete message's state.
  WorldModel wm;
  wm.setOurName("Test");
  parse(wm, full);
  EXPECT_EQ(wm.flagPolar.size(), 4u);
}

TEST(ParserBadInput, SixThousandBytesOfGarbage) {
  std::mt19937 rng(12345);
  const std::string alphabet = "()PBtGS HJFRLhearlftigmpos0123456789.-e\t\n";
  for (int round = 0; round < 20; ++round) {
    std::string text(6000, ' ');
    for (char& c : text)
      c = round % 2 ? static_cast<char>(rng() & 0xff)
                    : alphabet[rng() % alphabet.size()];
    WorldModel wm;
    parse(wm, text);
    EXPECT_LE(wm.jointAngle.size(), 22u);
    expectBoundedState(wm, text);
  }
  // Repetitions of the tags the parser loops over.
  for (const std::string unit : {"P", "P team ", "HJ", "left ", "hear ", "(",
                                 "t ", "B ", "FRP "}) {
    std::string text;
    while (text.size() < 6000) text += unit;
    WorldModel wm;
    parse(wm, text);
    EXPECT_LE(wm.jointAngle.size(), 22u) << unit;
    SCOPED_TRACE(unit);
    expectBoundedState(wm, text);
  }
}

// ---- hostile input (side, work, names) ----

TEST(ParserSide, OnlyTheGameStateSetsTheSide) {
  // A left-side player, announced in the first message after init.
  WorldModel wm;
  wm.setOurName("Test");
  Parser parser(&wm);
  std::string first = fixture("left-first-unum.txt");
  parser.Parse(first);
  ASSERT_EQ(wm.teamSide, "left");
  // Later messages carry "right" in every other place: a heard word from a
  // team mate or from ourselves, and a seen team called right.
  const std::vector<std::string> hijacks = {
      "(time (now 2.000))(GS (sl 0) (sr 0) (t 0.100) (pm PlayOn))(hear 5.0 -30.0 right)",
      "(time (now 2.020))(GS (t 0.120) (pm PlayOn))(hear 5.0 self right)",
      "(time (now 2.040))(GS (t 0.140) (pm PlayOn))"
      "(See (P (team right) (id 3) (head (pol 4 5 6))))",
      "(time (now 2.060))(GS (t 0.160) (pm PlayOn))(x right)(right)",
  };
  for (const std::string& text : hijacks) {
    std::string m = text;
    parser.Parse(m);
    EXPECT_EQ(wm.teamSide, "left") << text;
    wm.Localize();
    // The landmark table stays the left side's.
    expectVec(wm.flagGlobalPos["G1L"], -15, 1.05, 0.8);
  }
  EXPECT_EQ(wm.oppName, "right");
  EXPECT_EQ(wm.oppRel.count(3), 1u);
}

TEST(ParserSide, OwnTeamNamedRightStaysLeft) {
  WorldModel wm;
  wm.setOurName("right");
  Parser parser(&wm);
  std::string first = fixture("left-first-unum.txt");
  parser.Parse(first);
  ASSERT_EQ(wm.teamSide, "left");
  std::string seen =
      "(time (now 2.0))(GS (t 0.1) (pm PlayOn))"
      "(See (P (team right) (id 4) (head (pol 3 2 1))) (P (team left) (id 5) (head (pol 5 5 5))))";
  parser.Parse(seen);
  EXPECT_EQ(wm.teamSide, "left");
  EXPECT_EQ(wm.ourRel.count(4), 1u) << "our own team mate";
  EXPECT_EQ(wm.oppName, "left");

  // And the right side's own announcement is taken as it stands.
  WorldModel other;
  Parser p2(&other);
  std::string right = fixture("right-first-unum.txt");
  p2.Parse(right);
  EXPECT_EQ(other.teamSide, "right");
  std::string heard = "(time (now 4.0))(GS (t 0.1) (pm PlayOn))(hear 1.0 20 left)";
  p2.Parse(heard);
  EXPECT_EQ(other.teamSide, "right");
}

// Characters a Parse may examine per byte of message, whatever the message:
// about twenty searches over the whole text and a few dozen readers that each
// read a handful of tokens. Quadratic work is thousands per byte at 6000 bytes.
constexpr std::size_t kWorkPerByte = 64;

TEST(ParserWork, BoundedByTheMessageSizeForAnyText) {
  std::vector<std::string> texts;
  for (const std::string unit :
       {"P", "P team ", "P team P ", "HJ", "HJ ", "left ", "hear ", "(", "t", "t ", "B", "B ",
        "FRP ", "(GS ", "(GS (team ", "(GS (", "G1L", "1", " ", "P team x id 1 head pol "}) {
    std::string text;
    while (text.size() < 6000) text += unit;
    texts.push_back(text);
  }
  texts.push_back(fixture("left-vision-ball-players-playon.txt"));
  std::mt19937 rng(4711);
  const std::string alphabet = "()PBtGS HJFRLhearlftigmpos0123456789.-e\t\n";
  for (int round = 0; round < 10; ++round) {
    std::string text(6000, ' ');
    for (char& c : text) c = alphabet[rng() % alphabet.size()];
    texts.push_back(text);
  }
  for (const std::string& text : texts) {
    WorldModel wm;
    wm.setOurName("Test");
    Parser parser(&wm);
    std::string copy = text;
    parser.Parse(copy);
    SCOPED_TRACE(text.substr(0, 30));
    EXPECT_GE(parser.lastWork(), text.size()) << "the flattening alone reads every byte";
    EXPECT_LE(parser.lastWork(), kWorkPerByte * text.size());
  }
}

TEST(ParserWork, SixThousandCapitalPsAreReadOnce) {
  // Each P of one long token used to read the rest of the token again:
  // 6000 P's took some 18 million steps (27 ms, more than a cycle).
  std::size_t work[2] = {0, 0};
  for (int k = 0; k < 2; ++k) {
    const std::string text((k + 1) * 6000, 'P');
    WorldModel wm;
    Parser parser(&wm);
    std::string copy = text;
    parser.Parse(copy);
    work[k] = parser.lastWork();
    EXPECT_LE(work[k], kWorkPerByte * text.size());
    EXPECT_TRUE(wm.ourRel.empty());
    EXPECT_TRUE(wm.oppRel.empty());
    EXPECT_EQ(wm.oppName, "");
  }
  // Twice the text, about twice the work, not four times.
  EXPECT_LE(work[1], 2 * work[0] + 100);

  // A player entry is tagged P, nothing else.
  WorldModel wm;
  parse(wm, "(See (xPP (team Foe) (id 4) (head (pol 1 2 3))) (P (team Foe) (id 5) (head (pol 1 2 3))))");
  ASSERT_EQ(wm.oppRel.size(), 1u);
  expectPolar(wm.oppRel[5].head, 1, 2, 3);
}

TEST(ParserNames, IdsJointsAndFeetFromTheMessageAreBounded) {
  // 1,000 messages, each with 100 player numbers never seen before, a joint
  // and a foot name of its own: only what the robot and the game have is
  // kept (numbers 1 to 11, the 22 joints, the feet lf and rf).
  WorldModel wm;
  wm.setOurName("Us");
  wm.setMyNum(9);
  wm.setTeamSide("left");
  Parser parser(&wm);
  for (int m = 0; m < 1000; ++m) {
    std::string text = "(time (now " + std::to_string(m) + ".5))(HJ (n hj1) (ax 1))" +
                       "(HJ (n xj" + std::to_string(m) + ") (ax 2))" +
                       "(FRP (n foot" + std::to_string(m) + ") (c 0 0 0) (f 0 0 1))" +
                       "(FRP (n rf) (c 0 0 0) (f 0 0 2))" +
                       "(See (G1L (pol 5 10 0)) (G2L (pol 5.5 -10 0))";
    for (int k = 0; k < 100; ++k) {
      const int id = m * 100 + k - 50;  // some 1 to 11 among them, and -50 .. 0
      text += std::string(" (P (team ") + (k % 2 ? "Us" : "Them") + ") (id " +
              std::to_string(id) + ") (" + (k % 3 ? "head" : "lfoot") + " (pol 3 4 5)))";
    }
    text += ")";
    parser.Parse(text);
    wm.Localize();
  }
  for (const auto* rel : {&wm.ourRel, &wm.oppRel}) {
    EXPECT_LE(rel->size(), 11u);
    for (const auto& e : *rel) {
      EXPECT_GE(e.first, 1);
      EXPECT_LE(e.first, 11);
    }
  }
  EXPECT_FALSE(wm.ourRel.empty());
  EXPECT_FALSE(wm.oppRel.empty());
  for (const auto* glo : {&wm.ourGlo, &wm.oppGlo}) {
    EXPECT_LE(glo->size(), 11u);
    for (const auto& e : *glo) {
      EXPECT_GE(e.first, 1);
      EXPECT_LE(e.first, 11);
    }
  }
  // Only the robot's effector names (Localize itself reads he1 and he2).
  for (const auto& e : wm.jointAngle) {
    bool known = false;
    for (int i = 0; i < 22; ++i) known = known || wm.num2Str(i) == e.first;
    EXPECT_TRUE(known) << e.first;
  }
  EXPECT_EQ(wm.jointAngle["he1"], 1);
  EXPECT_EQ(wm.footPress.size(), 1u);
  EXPECT_EQ(wm.footPress.count("rf"), 1u);
}
