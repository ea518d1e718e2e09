// How the test helpers take their commands: lines of standard input, read by
// a thread of their own, so that the main thread keeps handling its windows'
// messages while it waits for the next line.
#pragma once

#include <windows.h>

#include <deque>
#include <iostream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace murla::e2e {

// Handles every message waiting for this thread's windows.
inline void Pump() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

class CommandInput {
 public:
  // Starts reading. The object must live until the process ends, as the
  // reading thread does.
  CommandInput() : ready_(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {
    std::thread([this] { Read(); }).detach();
  }
  CommandInput(const CommandInput&) = delete;
  CommandInput& operator=(const CommandInput&) = delete;

  // The next line, without its line end; nothing once the input has ended.
  // Messages are handled while it waits.
  std::optional<std::string> Next() {
    for (;;) {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!lines_.empty()) {
          std::string line = std::move(lines_.front());
          lines_.pop_front();
          return line;
        }
        if (ended_) return std::nullopt;
      }
      MsgWaitForMultipleObjects(1, &ready_, FALSE, INFINITE, QS_ALLINPUT);
      Pump();
    }
  }

 private:
  void Read() {
    std::string line;
    while (std::getline(std::cin, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      std::lock_guard<std::mutex> lock(mutex_);
      lines_.push_back(line);
      SetEvent(ready_);
    }
    std::lock_guard<std::mutex> lock(mutex_);
    ended_ = true;
    SetEvent(ready_);
  }

  HANDLE ready_;
  std::mutex mutex_;
  std::deque<std::string> lines_;
  bool ended_ = false;
};

}  // namespace murla::e2e
