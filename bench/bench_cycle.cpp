// The per-cycle work of a player on realistic server messages: parse,
// localize, decide (which ends with the command merge), for each role; and
// the parser, the localization and the merge alone.
//
// Every message carries the full view of a crowded field: all eight
// landmarks, the ball and the 21 other robots (as the scripted game server
// builds them, without the camera's 120-degree limit), the joints, the foot
// sensors and the goalkeeper's announcement. Run from the repository root,
// so the players find their motion files in ACT/.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "decision/MainDecide.h"
#include "perception/Parser.h"
#include "support/GameServer.h"
#include "world/WorldModel.h"

namespace {

const std::string kTeam = "Orvane3D";

// The messages a player sees over a stretch of play, without their leading
// "(time (now T))", which each cycle writes afresh so that the clock keeps
// running however often the stretch is replayed.
std::vector<std::string> stretchOfPlay(int num, int count) {
  e2e::Scene scene;
  size_t me = 0;
  for (int n = 1; n <= 11; ++n) {
    size_t i = scene.addBody(kTeam, n, true, e2e::Scene::homePose(n));
    if (n == num) me = i;
  }
  for (int n = 1; n <= 11; ++n) scene.addBody("Rivals", n, false, e2e::Scene::homePose(n));
  scene.playMode = "PlayOn";
  scene.gameTime = 20;
  e2e::ViewOptions everything;
  everything.limitView = false;
  // The goalkeeper names this player as the one to play the ball, so each
  // role takes its busiest path (walking to the ball, kicking).
  const std::string said(3, static_cast<char>('0' + std::min(num, 9)));
  const e2e::Pose home = scene.bodies[me].pose;
  std::vector<std::string> out;
  for (int k = 0; k < count; ++k) {
    // The ball circles the player at 0.2 to 1.2 m while the head pans.
    double r = 0.7 + 0.5 * std::sin(k * 0.13), a = k * 0.05;
    scene.ball = {home.x + r * std::cos(a), home.y + r * std::sin(a), 0.042};
    scene.bodies[me].joints["he1"] = 40 * std::sin(k * 0.1);
    scene.bodies[me].joints["he2"] = -10 + 10 * std::cos(k * 0.07);
    std::string m = scene.perception(me, true, k == 0, "(hear 19.980 -170.00 " + said + ")", everything);
    out.push_back(m.substr(m.find("))") + 2));
    scene.gameTime += 0.02;
  }
  return out;
}

std::string timeText(double now) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "(time (now %.3f))", now);
  return buf;
}

// One player process's objects, as main creates them.
struct Player {
  WorldModel wm;
  Decide decide{&wm};
  Parser parser{&wm};
  std::vector<std::string> msgs;
  size_t next = 0;
  double now = 30.0;

  explicit Player(int num) {
    wm.setOurName(kTeam);
    wm.setMyNum(num);
    msgs = stretchOfPlay(num, 250);
  }
  std::string message() {
    std::string m = timeText(now) + msgs[next];
    next = (next + 1) % msgs.size();
    now += 0.02;
    return m;
  }
  std::string cycle() {
    std::string m = message();
    parser.Parse(m);
    wm.Localize();
    return decide.decide();
  }
};

void Cycle(benchmark::State& state, int num) {
  Player p(num);
  // Past the first second of idling and the defenders' warm-up.
  for (int i = 0; i < 300; ++i) p.cycle();
  size_t bytes = 0;
  for (auto _ : state) {
    std::string out = p.cycle();
    bytes += out.size();
    benchmark::DoNotOptimize(out);
  }
  state.counters["reply_bytes"] = benchmark::Counter(
      static_cast<double>(bytes) / static_cast<double>(std::max<int64_t>(state.iterations(), 1)));
}
BENCHMARK_CAPTURE(Cycle, goalkeeper_1, 1);
BENCHMARK_CAPTURE(Cycle, defender_2, 2);
BENCHMARK_CAPTURE(Cycle, midfielder_6, 6);
BENCHMARK_CAPTURE(Cycle, attacker_9, 9);
BENCHMARK_CAPTURE(Cycle, attacker_10, 10);

void Parse(benchmark::State& state) {
  Player p(9);
  std::string m = p.message();
  for (auto _ : state) {
    std::string copy = m;  // Parse works in place
    p.parser.Parse(copy);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(m.size()) * state.iterations());
  state.counters["message_bytes"] = static_cast<double>(m.size());
}
BENCHMARK(Parse);

// A hostile message of 6,000 capital P's: each P of the one long
// token used to read the rest of it again, some 27 ms per message.
void ParseCapitalPs(benchmark::State& state) {
  WorldModel wm;
  Parser parser(&wm);
  const std::string m(6000, 'P');
  for (auto _ : state) {
    std::string copy = m;
    parser.Parse(copy);
    benchmark::ClobberMemory();
  }
  state.counters["work_per_byte"] =
      static_cast<double>(parser.lastWork()) / static_cast<double>(m.size());
}
BENCHMARK(ParseCapitalPs);

void Localize(benchmark::State& state) {
  Player p(9);
  std::string m = p.message();
  p.parser.Parse(m);
  for (auto _ : state) {
    p.wm.Localize();
    benchmark::ClobberMemory();
  }
}
BENCHMARK(Localize);

void Uniquee(benchmark::State& state) {
  // A cycle's text before the merge: every joint stopped, the attacker's
  // walking commands, the head scan.
  Player p(9);
  for (int i = 0; i < 300; ++i) p.cycle();
  std::string m = p.message();
  p.parser.Parse(m);
  p.wm.Localize();
  const std::string raw = p.decide.skill->fix() + p.decide.Attack() + p.decide.skill->updatem(true);
  for (auto _ : state) {
    std::string out = p.wm.uniquee(raw);
    benchmark::DoNotOptimize(out);
  }
  state.counters["input_bytes"] = static_cast<double>(raw.size());
}
BENCHMARK(Uniquee);

}  // namespace

BENCHMARK_MAIN();
