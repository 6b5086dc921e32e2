// Levelled log lines: enabled levels, standard output, file target and the
// error line for an unusable file.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <sstream>
#include <string>

#include "agent/Logger.h"

namespace {

// A path that cannot be opened also gives "", so an empty result alone does not show that the file
// exists.
std::string readFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

bool fileExists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// A fresh directory per test, removed afterwards.
class LoggerFileTest : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X characters, so this has to be a writable array and
    // not a pointer to a literal.
    char tmpl[] = "/tmp/logger_test_XXXXXX";
    char* made = mkdtemp(tmpl);
    ASSERT_NE(made, nullptr);
    dir = made;
  }
  void TearDown() override {
    // The quotes keep the path one shell word. They are enough because the path is the template
    // above with its last six characters replaced.
    std::string cmd = "rm -rf '" + dir + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
  }
  std::string dir;
};

struct Captured {
  std::string out, err;
};

// Runs fn with standard output and standard error captured.
template <typename Fn>
Captured capture(Fn fn) {
  // Googletest allows one active capture per stream, so calls to capture must not be nested. Each
  // GetCaptured call below ends its capture and restores the stream.
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  fn();
  Captured c;
  c.err = testing::internal::GetCapturedStderr();
  c.out = testing::internal::GetCapturedStdout();
  return c;
}

TEST(Logger, NothingWithoutEnabledLevels) {
  Logger log;
  log.Info(2.0);
  Captured c = capture([&] {
    // The range takes in negative levels and zero, so no level counts as enabled by default.
    for (int level = -2; level <= 5; ++level) log.Log(level, "level %d", level);
  });
  EXPECT_EQ(c.out, "");
  EXPECT_EQ(c.err, "");

  // The same with the file target and no file: an unused level stays silent.
  log.LogType(LOG_TO_FILE);
  // An enabled level would give the "file not set" line here, so the level has to be checked
  // before the target.
  c = capture([&] { log.Log(1, "nothing"); });
  EXPECT_EQ(c.out, "");
  EXPECT_EQ(c.err, "");
}

TEST(Logger, EnabledLevelToStandardOutput) {
  Logger log;
  log.AddLevel(2);
  log.Info(0.5);
  Captured c = capture([&] {
    log.Log(2, "ball is kickable !");
    log.Log(1, "not enabled");
  });
  EXPECT_EQ(c.out, "0.5 :ball is kickable !\n");
  EXPECT_EQ(c.err, "");
}

TEST(Logger, TimeStampUsesDefaultFloatFormat) {
  // The default format keeps six significant digits: 123.456789 becomes 123.457. It turns to an
  // exponent when the value needs more than six integer digits, as 1234567 does, or is below
  // 0.0001, as 1e-7 is.
  struct Case {
    double stamp;
    const char* line;
  } cases[] = {
      {3.5, "3.5 :Standing Up !\n"},       {0, "0 :Standing Up !\n"},
      {123.456789, "123.457 :Standing Up !\n"}, {1e-7, "1e-07 :Standing Up !\n"},
      {1234567, "1.23457e+06 :Standing Up !\n"}, {-2.25, "-2.25 :Standing Up !\n"},
  };
  Logger log;
  log.AddLevel(1);
  for (const auto& c : cases) {
    log.Info(c.stamp);
    EXPECT_EQ(capture([&] { log.Log(1, "Standing Up !"); }).out, c.line);
  }

  // Flags another part of the program left on std::cout do not leak in.
  std::ios::fmtflags saved = std::cout.flags();
  // Precision is not part of flags(), so it is saved and restored separately.
  std::streamsize precision = std::cout.precision();
  log.Info(3.5);
  Captured c = capture([&] {
    // If these settings reached the stamp, 3.5 would come out as 3.50.
    std::cout << std::fixed << std::setprecision(2);
    log.Log(1, "x");
  });
  // std::cout is shared by the whole test program, so it is put back before the check.
  std::cout.flags(saved);
  std::cout.precision(precision);
  EXPECT_EQ(c.out, "3.5 :x\n");
}

TEST(Logger, TimeStampStartsAtZero) {
  Logger log;
  log.AddLevel(4);
  EXPECT_EQ(capture([&] { log.Log(4, "early"); }).out, "0 :early\n");
}

TEST(Logger, PrintfFormattingAndDuplicateLevels) {
  Logger log;
  log.AddLevel(1);
  log.AddLevel(1);
  log.AddLevel(3);
  log.Info(7.25);
  Captured c = capture([&] {
    log.Log(1, "player %d at (%.2f, %s)", 9, -1.5, "y");
    log.Log(3, "%%");
    // An empty message still produces a line with its stamp and newline.
    log.Log(3, "%s", "");
  });
  // One line per call even though level 1 was added twice.
  EXPECT_EQ(c.out, "7.25 :player 9 at (-1.50, y)\n7.25 :%\n7.25 :\n");
}

TEST(Logger, LongMessagesAreWrittenWhole) {
  Logger log;
  log.AddLevel(2);
  log.Info(1);
  // 255 characters and the terminating null fill 256 bytes exactly, so the first three lengths lie
  // just below, at and just above that size.
  for (size_t len : {254u, 255u, 256u, 1000u, 70000u}) {
    std::string text(len, 'k');
    // The different last character makes a lost or altered end visible in the comparison.
    text.back() = '!';
    EXPECT_EQ(capture([&] { log.Log(2, "%s", text.c_str()); }).out, "1 :" + text + "\n")
        << "length " << len;
  }
}

TEST(Logger, FileTargetWithoutFileGivesErrorLineEachTime) {
  Logger log;
  log.AddLevel(2);
  log.AddLevel(5);
  log.Info(1.5);
  // Both cast values are expected to behave like LOG_TO_FILE, with nothing falling back to
  // standard output.
  for (LogT target : {LOG_TO_FILE, static_cast<LogT>(0), static_cast<LogT>(7)}) {
    log.LogType(target);
    Captured c = capture([&] {
      log.Log(2, "first");
      log.Log(5, "second %d", 2);
      // Level 3 is not enabled, so three calls give only two error lines.
      log.Log(3, "not enabled");
    });
    EXPECT_EQ(c.out, "");
    EXPECT_EQ(c.err,
              "Error ! Log Level 2 :: file not set  \n"
              "Error ! Log Level 5 :: file not set  \n")
        << "target " << target;
  }
}

TEST_F(LoggerFileTest, FileNameGetsNumberAndLinesGoThere) {
  std::string base = dir + "/run";
  {
    // The inner scope destroys the logger before the last read, which then sees the finished file.
    Logger log;
    log.AddLevel(1);
    log.LogType(LOG_TO_FILE);
    log.File(base, 7);
    // File itself creates the file, before any line is logged. This check has to come first
    // because readFile gives "" for a missing file too.
    ASSERT_TRUE(fileExists(base + "7"));
    EXPECT_EQ(readFile(base + "7"), "");

    log.Info(0.02);
    Captured c = capture([&] {
      log.Log(1, "kick %s", "left");
      log.Log(2, "not enabled");
    });
    EXPECT_EQ(c.out, "");
    EXPECT_EQ(c.err, "");
    // Flushed after every line, so the text is there while the logger lives.
    EXPECT_EQ(readFile(base + "7"), "0.02 :kick left\n");
    log.Info(0.04);
    log.Log(1, "again");
  }
  EXPECT_EQ(readFile(base + "7"), "0.02 :kick left\n0.04 :again\n");
  EXPECT_FALSE(fileExists(base));
}

TEST_F(LoggerFileTest, ExistingFileIsEmptied) {
  std::string path = dir + "/log3";
  {
    // The scope closes the stream, so the old text is in the file before the logger opens it.
    std::ofstream old(path);
    old << "old contents\n";
  }
  Logger log;
  log.File(dir + "/log", 3);
  EXPECT_EQ(readFile(path), "");
}

TEST_F(LoggerFileTest, FileThatCannotBeOpenedGivesErrorLine) {
  Logger log;
  log.AddLevel(1);
  log.LogType(LOG_TO_FILE);
  // The parent directory does not exist, and File is expected not to create it.
  log.File(dir + "/missing/run", 1);
  EXPECT_FALSE(fileExists(dir + "/missing/run1"));
  Captured c = capture([&] {
    log.Log(1, "lost");
    log.Log(1, "lost again");
  });
  EXPECT_EQ(c.out, "");
  EXPECT_EQ(c.err, "Error ! Log Level 1 :: file not set  \nError ! Log Level 1 :: file not set  \n");
}

TEST_F(LoggerFileTest, StandardOutputTargetIgnoresTheFile) {
  std::string base = dir + "/out";
  Logger log;
  log.AddLevel(1);
  // The number 0 is appended like any other, giving out0. The file is opened but stays empty
  // because LogType was never called.
  log.File(base, 0);
  log.Info(2);
  Captured c = capture([&] { log.Log(1, "to the console"); });
  EXPECT_EQ(c.out, "2 :to the console\n");
  EXPECT_EQ(readFile(base + "0"), "");
}

TEST_F(LoggerFileTest, FailedWriteTurnsLaterLinesIntoErrorLines) {
  if (!fileExists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  // The name always gets a number appended, so reach /dev/full by a link.
  std::string link = dir + "/full9";
  // Opening /dev/full succeeds but writing to it fails for lack of space, so the error arises at
  // the write and not in File. The link name is the base "full" with the number 9.
  ASSERT_EQ(symlink("/dev/full", link.c_str()), 0);
  Logger log;
  log.AddLevel(2);
  log.LogType(LOG_TO_FILE);
  log.File(dir + "/full", 9);
  Captured first = capture([&] { log.Log(2, "cannot be stored"); });
  EXPECT_EQ(first.err, "");  // the failure shows only from the next line on
  Captured later = capture([&] { log.Log(2, "next"); });
  EXPECT_EQ(later.out, "");
  EXPECT_EQ(later.err, "Error ! Log Level 2 :: file not set  \n");
}

TEST_F(LoggerFileTest, SecondFileCallSwitchesFiles) {
  Logger log;
  log.AddLevel(1);
  log.LogType(LOG_TO_FILE);
  log.File(dir + "/a", 1);
  log.Log(1, "one");
  log.File(dir + "/b", 2);
  Captured c = capture([&] { log.Log(1, "two"); });
  EXPECT_EQ(c.err, "");
  // The first file keeps its line and gets nothing more after the switch. Both stamps are 0
  // because Info was never called.
  EXPECT_EQ(readFile(dir + "/a1"), "0 :one\n");
  EXPECT_EQ(readFile(dir + "/b2"), "0 :two\n");
}

}  // namespace
