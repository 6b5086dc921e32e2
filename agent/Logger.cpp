#include "agent/Logger.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <iostream>
#include <sstream>

namespace {
// printf-style formatting without a length limit.
std::string formatMessage(char const* format, va_list args) {
  va_list probe;
  va_copy(probe, args);
  int len = std::vsnprintf(nullptr, 0, format, probe);
  va_end(probe);
  if (len <= 0) return std::string();
  std::vector<char> buf(static_cast<size_t>(len) + 1);
  std::vsnprintf(buf.data(), buf.size(), format, args);
  return std::string(buf.data(), static_cast<size_t>(len));
}

// The time stamp in the stream's default float format, independent of any
// flags another part of the program may have set on std::cout.
std::string formatLine(double timeStamp, const std::string& message) {
  std::ostringstream line;
  line << timeStamp << " :" << message << '\n';
  return line.str();
}
}  // namespace

Logger::Logger() : target(LOG_TO_STDOUT), timeStamp(0) {}

Logger::~Logger() {
  if (logFile.is_open()) logFile.close();
}

void Logger::Info(double t) { timeStamp = t; }

void Logger::AddLevel(int level) { levels.push_back(level); }

void Logger::LogType(LogT t) { target = t; }

void Logger::File(std::string name, int n) {
  // A second call switches to the new file instead of failing on the open one.
  if (logFile.is_open()) logFile.close();
  logFile.clear();
  logFile.open(name + std::to_string(n), std::ios::out | std::ios::trunc);
  if (logFile.is_open()) logFile.clear();
}

void Logger::Log(int level, char const* format, ...) {
  if (std::find(levels.begin(), levels.end(), level) == levels.end()) return;

  va_list args;
  va_start(args, format);
  std::string message = formatMessage(format, args);
  va_end(args);

  if (target == LOG_TO_STDOUT) {
    std::cout << formatLine(timeStamp, message) << std::flush;
  } else if (!logFile.is_open() || !logFile) {
    std::cerr << "Error ! Log Level " << level << " :: file not set  " << std::endl;
  } else {
    logFile << formatLine(timeStamp, message) << std::flush;
  }
}
