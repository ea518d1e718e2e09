// The errors the program raises. Each one ends the tick or the command it is
// raised in and is shown by the application's default error box; messages are
// UTF-8.
#pragma once

#include <stdexcept>
#include <string>

namespace murla {

class Exception : public std::runtime_error {
 public:
  explicit Exception(const std::string& message) : std::runtime_error(message) {}
  std::string Message() const { return what(); }
};

// A frame picture that is not among the program's resources or cannot be
// decoded.
class EPNGCouldNotLoadResource : public Exception {
 public:
  EPNGCouldNotLoadResource() : Exception("The png image could not be loaded from the resource ID.") {}
};

// A settings file that cannot be written.
class EIniFileException : public Exception {
 public:
  using Exception::Exception;
};

// The start-at-login entry that cannot be written or removed.
class EAutostartException : public Exception {
 public:
  using Exception::Exception;
};

}  // namespace murla
