// How the test helpers take their commands and handle their windows'
// messages: lines of standard input are read by a thread of their own, so
// that the main thread keeps handling messages while it waits for the next.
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

// Milliseconds from a fixed moment, with the performance counter's precision.
inline double NowMs() {
  static const LARGE_INTEGER frequency = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return f;
  }();
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return static_cast<double>(now.QuadPart) * 1000.0 / static_cast<double>(frequency.QuadPart);
}

// Handles messages for `ms` milliseconds.
inline void PumpFor(double ms) {
  const double end = NowMs() + ms;
  for (;;) {
    Pump();
    const double left = end - NowMs();
    if (left <= 0) return;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(left < 1 ? 1 : left), QS_ALLINPUT);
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
