#pragma once
#include <map>
#include <string>
#include <vector>

#include "geometry/Geom.h"
#include "geometry/Math.h"
#include "geometry/matrix.h"
#include "world/GameTypes.h"
#include "world/RobotType.h"
#include "world/Tilt.h"

// One foot force report: contact point, then force, in the server's order.
struct FootRes {
  double cx = 0, cy = 0, cz = 0;
  double fx = 0, fy = 0, fz = 0;
};

// What the camera saw of one player, relative to the camera.
struct RelPlayerInfo {
  Polar head{};
  Polar lfoot{};
  Polar rfoot{};
  Polar llowerarm{};
  Polar rlowerarm{};
  double lastSeen = 0;  // server time of the last head reading
};

// The same player in field coordinates; head is "the player's position".
struct GloPlayerInfo {
  salt::Vector3f head{};
  salt::Vector3f lfoot{};
  salt::Vector3f rfoot{};
  salt::Vector3f llowerarm{};
  salt::Vector3f rlowerarm{};
};

// Everything the agent knows. The parser writes into it once per message,
// Localize turns the camera readings into field positions, and the decision
// and motion code read it. Every map read finds or inserts a zero value.
// Positions are metres in the agent's own field frame (own goal at -x),
// angles degrees, times server seconds.
class WorldModel {
 public:
  WorldModel();

  // ---- setters ----
  void setMyNum(int n);
  void setOurName(std::string s);
  void setServerTime(double t);
  // The server time of a message, checked: a time that jumps backward or
  // more than kMaxTimeStep forward is believed only once kTimeConfirm
  // messages in a row go on from it; until then the clock runs on by one
  // cycle. Not finite: the same.
  void takeServerTime(double t);
  static constexpr double kMaxTimeStep = 3.0;
  static constexpr int kTimeConfirm = 3;
  void setTime(double t);
  void setPlayMode(PlayMode m);
  void setTeamSide(std::string s);
  void setOppName(std::string s);
  void setSense(bool b);
  // Stamps the message with the current server time; getLastMsg gives it
  // for kTeamMessageLife seconds from then, and "" after that.
  void setLastMsg(std::string text, double t);
  static constexpr double kTeamMessageLife = 1.0;
  // Whether a message heard from this direction (degrees in our own field
  // frame, as the server gives it) can come from our goalkeeper, the team's
  // only speaker: the line from our position that way must pass its goal
  // area. Before our first localization any finite direction can.
  bool isTeamSpeakerDirection(double direction);
  // Readings beyond what a robot can feel (a component beyond kMaxGyro
  // deg/s or kMaxAcc m/s^2, or not finite) are ignored; the accelerometer is
  // low-pass filtered. Each accepted accelerometer reading, with the gyro
  // reading of the same message (parsed before it), also updates tilt.
  void setGyro(salt::Vector3f g);
  void setACC(salt::Vector3f a);
  static constexpr double kMaxGyro = 2000;
  static constexpr double kMaxAcc = 300;
  // lyingType names a side once the filtered x or y carries kLieClear.
  static constexpr double kLieClear = 3.0;
  // Camera readings that no place on the field can give (not finite, or
  // farther than the field with a 10 m margin allows) are ignored, and so are
  // player numbers outside 1 to 11, joints the robot does not have and feet
  // other than "lf" and "rf": what came before stays.
  void setBallPolarPos(Polar p);
  void setFlagPos(std::string name, Polar p);
  // hj1 -> he1. An angle farther than kJointMargin degrees outside the
  // joint's range (or not finite) is ignored.
  void setJointAngle(std::string perceptorName, double angle);
  static constexpr double kJointMargin = 60;
  void setFootPress(std::string foot, FootRes r);
  void setOurPlayerPos(int n, Polar p);
  void setOppPlayerPos(int n, Polar p);
  void setOurPlayerPartPos(int n, std::string part, Polar p);
  void setOppPlayerPartPos(int n, std::string part, Polar p);
  void setZ(double z);  // the plain model's camera height; the type's extra height is added
  void setMyPos(salt::Vector3f p);
  // The robot's type, 0 to 4 (0, the plain model, until set); anything else
  // is taken as 0.
  void setRobotType(int type);

  // ---- getters (copies) ----
  int getRobotType() const;
  const RobotType& body() const;  // the row of the robot's type
  // The joints the robot reports: 22, or 24 with toes.
  int jointCount() const;
  int getMyNum();
  std::string getOurName();
  std::string getOppName();
  bool getTeamSide();  // true exactly when the side is "left"
  PlayMode getPlayMode();
  double getServerTime();
  double getMyAngle();
  std::string getLastMsg();
  salt::Vector3f getBallPos();
  salt::Vector3f getMyPos();
  salt::Vector3f getOurPos(int n);
  salt::Vector3f getOppPos(int n);
  double getJointAngle(std::string e);      // by effector name
  double getLastJointAngle(std::string e);  // by effector name
  std::string num2Str(int i);               // i in 0..21
  int str2num(std::string e);               // 0 when unknown

  // ---- fall and lying detection, from the filtered accelerometer ----
  bool isFeltDown();  // |acc.x| or |acc.y| beyond 10 (only during a fast fall)
  int feltType();     // 0 right, 1 left, 3 front, 2 back, 4 not fallen
  bool isLying();     // acc.z below 5: torso tilted more than about 60 degrees
  // 0 right, 1 left, 2 back, 3 front; 4 while the filtered reading is still
  // too weak on both x and y to say (a drop reads near 0 in the air).
  int lyingType();

  // ---- further accessors ----
  double getBallLastSeen();
  double getTime();
  double getMyPhi();
  double getBallAng();
  salt::Vector3f getBallVel();
  salt::Vector3f getBallPolarPos();  // last ball reading, camera-frame cartesian
  salt::Vector3f getGyro();
  salt::Vector3f getACC();
  bool getSense();
  double ZFromLeft();
  double ZFromRight();
  bool isLocaled();
  // The landmarks seen in this cycle's vision, space separated (for traces).
  std::string freshLandmarks();
  int getNrOfUs();
  int getNrOfThem();
  FootRes getFootPress(std::string foot);
  void setBallPos(salt::Vector3f p);
  void setBallVel(salt::Vector3f v);
  void setBallAng(double a);
  void setMyAngle(double a);
  void setMyPhi(double a);
  void setOurPos(int n, salt::Vector3f p);
  salt::Vector3f getOurPos(int n, std::string part);
  salt::Vector3f getOppPos(int n, std::string part);

  // ---- field landmarks ----
  void initDimentions();
  void initFlags();  // landmark table for the current side

  // ---- self-localization ----
  void Localize();
  salt::Vector3f translate(salt::Vector3f v);  // camera frame -> field
  bool seeEnoughFlag();

  // ---- queries ----
  int getClosestOurToBall();
  // The same choice, but the player named last time stays named while its
  // score is within kClosestMargin of the best: two team mates at about the
  // same distance otherwise swapped on every reading and both went for the
  // ball, into each other.
  int getSteadyClosestOurToBall();
  static constexpr double kClosestMargin = 0.5;
  // The kick-off kicker may not touch the ball again before another robot
  // has: the server gives the other side a free kick for it wherever the
  // ball lies. Called once a cycle: from the end of our kick-off until
  // another robot is seen at the ball, for at most kKickOffHold s, the team
  // mate that kicked off is left out of the ball player choice, so another
  // one goes for the ball while the kicker keeps off it.
  void trackKickOff();
  int heldOffBall() const { return koKicker; }  // 0: nobody
  // A robot of either side seen within r of p, our number `except` left out
  // (an entry never filled in lies at the origin, exactly, and is no robot).
  bool robotNear(const VecPosition& p, double r, int except) const;
  static constexpr double kKickOffHold = 15;
  bool shouldDive(SideT& side);
  int isOppInCircle(Circle c, VecPosition& first, VecPosition& second);
  // The nearest other robot (team mate or opponent) whose head the camera
  // saw within maxAge seconds: its distance from the camera (m), or -1 when
  // none. Camera-relative, so it holds while the robot lies and cannot
  // localize. who, when given, gets the number (+ for ours, - for theirs).
  double nearestRobotSeen(double maxAge, int* who = nullptr);
  double getMyAngleTo(salt::Vector3f target);
  double getMyAngleToGoal();
  double getMyAngleToBall();
  bool seeBall();
  std::string uniquee(std::string commands);

  // ---- state (plain data; the parser and the decision code read some of it
  // directly) ----
  salt::Vector3f sensedPos{};
  salt::Vector3f acc{};
  TiltEstimate tilt;  // the torso's pitch and roll, from each gyro and accelerometer pair
  int myNum = 0;
  int robotType = 0;
  double Z = 0.51;
  double ballLastSeen = -1.0;
  double lastMsgTime = -1.0;
  double serverTime = 0;
  double time = 0;
  double myAngle = 0;
  double myPhi = 0;
  double ballAng = 0;
  bool sense = false;
  std::string teamSide;
  std::string oppName;
  std::string ourName;
  PlayMode playMode = PM_BEFORE_KICK_OFF;
  std::string lastMsg;
  std::string jointNames[22];
  salt::Vector3f gyro{};
  salt::Vector3f ballPos{};
  salt::Vector3f ballVel{};
  salt::Vector3f ballRelPos{};
  std::map<std::string, Polar> flagPolar;
  std::map<std::string, double> flagLastSeen;
  std::map<std::string, salt::Vector3f> flagGlobalPos;
  std::map<std::string, double> jointAngle;
  std::map<std::string, double> lastJointAngle;
  std::map<std::string, FootRes> footPress;
  salt::Matrix camMatrix{};
  double fieldWidth = 0, fieldLength = 0, goalWidth = 0;
  std::map<int, RelPlayerInfo> ourRel, oppRel;
  std::map<int, GloPlayerInfo> ourGlo, oppGlo;
  bool localed = false;
  bool everLocalized = false;  // some cycle has fixed the pose
  double lastMsgAt = -1.0;     // server time at which lastMsg was heard
  double rightFootTime = 0, leftFootTime = 0;

 private:
  // The two triangle solutions; each writes the camera position, yaw and
  // pitch for the landmark pair (a, b).
  bool behindGoalLine(const std::string& a, const salt::Vector3f& pos,
                      const std::vector<std::string>& seenNow);
  void localizeByPosts(const std::string& a, const std::string& b,
                       salt::Vector3f& pos, double& yaw, double& pitch);
  void localizeByPostAndFlag(const std::string& a, const std::string& b,
                             salt::Vector3f& pos, double& yaw, double& pitch);
  void headingFrom(const std::string& name, const salt::Vector3f& pos,
                   double& yaw, double& pitch);
  // translate with the position p given instead of looked up.
  salt::Vector3f translateFrom(const salt::Vector3f& p,
                               const salt::Vector3f& v) const;
  // takeServerTime's state: whether a time was ever taken, and the jump
  // that is waiting for confirmation with the messages that went on from it.
  bool timeKnown = false;
  double jumpTime = 0;
  int jumpRun = 0;
  // PolarToCartecian(r), with the common all-zero reading answered at once.
  static salt::Vector3f cartesian(Polar& r);
  // uniquee in one pass for a text of plain commands; false for any other.
  bool uniqueeCommands(const std::string& r, std::string& out) const;
  // getClosestOurToBall's score of one player (higher is nearer), and the
  // player getSteadyClosestOurToBall named last (0: none yet).
  double closestScore(const salt::Vector3f& head) const;
  int steadyClosest = 0;
  // trackKickOff's state: the last cycle's play mode, and the kicker held
  // off the ball (0: none) since koAt.
  PlayMode lastPlayMode = PM_BEFORE_KICK_OFF;
  int koKicker = 0;
  double koAt = 0;
};
