// The dispatcher: one command per joint each cycle, the role by number, the
// head scan last. Uses the shipped motion files (run from the repository root).
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "decision/MainDecide.h"
#include "perception/Parser.h"
#include "support/expect.h"
#include "world/WorldModel.h"

namespace {

// Joint name -> every value commanded for it, in order.
std::map<std::string, std::vector<std::string>> jointCommands(const std::string& text,
                                                              WorldModel& wm) {
  std::map<std::string, std::vector<std::string>> out;
  for (int i = 0; i < 22; ++i) out[wm.num2Str(i)];
  size_t p = 0;
  while ((p = text.find('(', p)) != std::string::npos) {
    const size_t space = text.find(' ', p);
    const size_t close = text.find(')', p);
    if (space == std::string::npos || close == std::string::npos || space > close) break;
    const std::string name = text.substr(p + 1, space - p - 1);
    if (out.count(name)) out[name].push_back(text.substr(space + 1, close - space - 1));
    p = close + 1;
  }
  return out;
}

// The head scan's level lives for the whole process: stop the scan once
// (at time 0 with the ball in view) so the next one starts at its first point.
void resetScan() {
  WorldModel wm;
  wm.setBallPolarPos(Polar{0, 0, 1});
  Skill skill(&wm);
  skill.updatem(true);
}

class DecideTest : public ::testing::Test {
 protected:
  void SetUp() override {
    resetScan();
    wm.setPlayMode(PM_PLAY_ON);
    wm.setTeamSide("left");
  }
  WorldModel wm;
};

TEST_F(DecideTest, NumbersWithoutARoleGetStopsAndTheHeadScan) {
  for (int num : {12, 0}) {
    wm.setMyNum(num);
    wm.setServerTime(5);  // no landmarks in view: the head scans
    Decide decide(&wm);
    std::string expected;
    for (int i = 2; i < 22; ++i) expected += "(" + wm.num2Str(i) + " 0)";
    expected += "(he1 -5.22)(he2 -2.61)";
    EXPECT_EQ(decide.decide(), expected) << "number " << num;
  }
}

TEST_F(DecideTest, HeadStopsStayWhenTheScanIsSilent) {
  // Enough landmarks and the ball in view: the scan sends nothing for a
  // still head, so the all-joint stop covers the head too.
  wm.setMyNum(12);
  wm.setServerTime(0);
  wm.setBallPolarPos(Polar{0, 0, 1});
  Decide decide(&wm);
  EXPECT_EQ(decide.decide(), decide.skill->fix());
}

TEST_F(DecideTest, EveryRoleYieldsExactlyOneCommandPerJointWithTheScansHead) {
  for (int num = 1; num <= 11; ++num) {
    WorldModel model;
    model.setPlayMode(PM_PLAY_ON);
    model.setTeamSide("left");
    model.setMyNum(num);
    Decide decide(&model);
    int moving = 0;  // cycles in which the role drove some body joint
    testing::internal::CaptureStdout();  // the roles' console lines
    testing::internal::CaptureStderr();
    // Two and a half seconds: past every role's first idle second.
    for (int cycle = 0; cycle < 125; ++cycle) {
      model.setServerTime(5 + cycle * 0.02);
      const std::string out = decide.decide();
      const auto commands = jointCommands(out, model);
      for (const auto& [joint, values] : commands)
        EXPECT_EQ(values.size(), 1u) << "number " << num << " cycle " << cycle << " joint "
                                     << joint << ": " << out;
      // No landmarks and a still head at 0: the scan aims at its first point.
      EXPECT_EQ(commands.at("he1")[0], "-5.22") << "number " << num << ": " << out;
      EXPECT_EQ(commands.at("he2")[0], "-2.61") << "number " << num << ": " << out;
      for (const auto& [joint, values] : commands)
        if (joint[0] != 'h' && values[0] != "0") {
          ++moving;
          break;
        }
    }
    testing::internal::GetCapturedStderr();
    testing::internal::GetCapturedStdout();
    // The role runs: within the first seconds it moves the body.
    EXPECT_GT(moving, 0) << "number " << num;
  }
}

TEST_F(DecideTest, LoggerCarriesTheServerTime) {
  wm.setMyNum(12);
  wm.setServerTime(3.5);
  Decide decide(&wm);
  decide.decide();
  decide.logger.AddLevel(2);
  testing::internal::CaptureStdout();
  decide.logger.Log(2, "ball is kickable !");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "3.5 :ball is kickable !\n");
}

}  // namespace

// The probe that found infinite speeds: a player of number 9 answers 60
// real messages, then one with an absurd joint angle. No reply ever carries
// a number that is not finite.
TEST_F(DecideTest, AnAbsurdJointReadingNeverMakesAnInfiniteSpeed) {
  WorldModel model;
  model.setOurName("Test");
  model.setMyNum(9);
  Decide decide(&model);
  Parser parser(&model);
  const std::string real = testsupport::fixture("left-vision-ball-players-playon.txt");
  testing::internal::CaptureStdout();
  std::string replies;
  for (int cycle = 0; cycle < 90; ++cycle) {
    char now[32];
    std::snprintf(now, sizeof now, "%.3f", 9.62 + 0.02 * cycle);
    std::string m = real;
    m.replace(m.find("9.620"), 5, now);
    if (cycle == 60 || cycle == 70)
      m.replace(m.find("(HJ (n rlj3) (ax 0.000))"), 24,
                cycle == 60 ? "(HJ (n rlj3) (ax 1e308))" : "(HJ (n rlj3) (ax -1e999))");
    parser.Parse(m);
    model.Localize();
    replies += decide.decide();
  }
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(replies.find("inf"), std::string::npos);
  EXPECT_EQ(replies.find("nan"), std::string::npos);
  EXPECT_EQ(model.getJointAngle("rle3"), 0);
}
