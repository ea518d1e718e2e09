// One murla per desktop session: a lock file in the user's runtime folder,
// named after the display murla runs on and held (flock) for the process's
// life. The system drops the lock when the process ends, however it ends, so
// a crash leaves nothing stale behind.
#pragma once

#include <string>

namespace murla::desktop {

// Where the lock of the session on `waylandDisplay` (or, without one, the X
// display `display`) lives: the runtime folder `runtimeDir` when it is an
// absolute path, else `fallbackDir` (the user's cache folder); empty when
// neither is absolute.
std::string SessionLockPathFor(const std::string& runtimeDir, const std::string& fallbackDir,
                               const std::string& waylandDisplay, const std::string& display);

class SessionLock {
 public:
  // Takes the lock of this process's session. Held() is false when another
  // murla holds it (Holder() then says which process) or the lock cannot be
  // taken at all (Problem() says why; murla then runs unguarded).
  SessionLock();
  ~SessionLock();
  SessionLock(const SessionLock&) = delete;
  SessionLock& operator=(const SessionLock&) = delete;

  // Another murla holds the lock.
  bool Taken() const { return taken_; }
  // The process id the holder wrote, 0 when unknown.
  long Holder() const { return holder_; }
  // Why the lock could not be taken or checked; empty when all went well.
  const std::string& Problem() const { return problem_; }

 private:
  int fd_ = -1;
  bool taken_ = false;
  long holder_ = 0;
  std::string problem_;
};

}  // namespace murla::desktop
