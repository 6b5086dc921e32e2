#pragma once
// Levelled, time-stamped log lines to standard output or to a file.

#include <fstream>
#include <string>
#include <vector>

// LOG_TO_STDOUT sends lines to standard output; any other value to the file.
// A fixed underlying type, so every int is a valid LogT.
enum LogT : int { LOG_TO_STDOUT = 1, LOG_TO_FILE = 2 };

class Logger {
 public:
  Logger();
  ~Logger();
  Logger(const Logger&) = delete;
  Logger& operator=(const Logger&) = delete;

  // The time stamp written in front of every following line.
  void Info(double t);
  void AddLevel(int level);
  void LogType(LogT t);
  // Opens (and empties) the file named name followed by n in decimal.
  void File(std::string name, int n);
  // Writes "<time stamp> :<message>" when level is enabled; the message is
  // formatted printf-style and may be of any length.
  void Log(int level, char const* format, ...) __attribute__((format(printf, 3, 4)));

 private:
  std::vector<int> levels;
  std::ofstream logFile;
  LogT target;
  double timeStamp;
};
