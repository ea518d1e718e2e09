// Sway's IPC framing and the close chord's binding.
#include <gtest/gtest.h>

#include "wayland/sway_binding.h"
#include "wayland/sway_ipc.h"

namespace murla::wayland::sway {
namespace {

// TakeMessage gives kMessage only when a whole frame is at the buffer's front. It then fills type
// and payload and removes the frame, so after the last byte the buffer is empty.
TEST(SwayIpc, MessagesComeOffTheBufferWholeAndInOrder) {
  std::string stream = Frame(kWindowEvent, R"({"change":"new"})") + Frame(kGetTree, "{}");
  std::string buffer;
  std::uint32_t type = 0;
  std::string payload;
  // Byte by byte: nothing until a message is whole.
  std::vector<std::pair<std::uint32_t, std::string>> got;
  for (char c : stream) {
    buffer.push_back(c);
    Taken taken = TakeMessage(buffer, type, payload);
    ASSERT_NE(taken, Taken::kGarbage);
    if (taken == Taken::kMessage) got.emplace_back(type, payload);
  }
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0], std::make_pair(std::uint32_t{kWindowEvent}, std::string(R"({"change":"new"})")));
  EXPECT_EQ(got[1], std::make_pair(std::uint32_t{kGetTree}, std::string("{}")));
  EXPECT_TRUE(buffer.empty());
}

TEST(SwayIpc, ABufferThatIsNotIpcIsGarbage) {
  // Three buffers that are not IPC: plain text, a six-byte buffer whose last byte differs from the
  // frame's start, and a real frame with its first byte changed. Each is refused from its leading
  // bytes, even though some are shorter than a whole frame.
  for (std::string buffer : {std::string("HTTP/1.1"), std::string("i3-ipX"), Frame(kGetTree, "").replace(0, 1, "x")}) {
    std::uint32_t type = 0;
    std::string payload;
    EXPECT_EQ(TakeMessage(buffer, type, payload), Taken::kGarbage) << buffer;
  }
}

// The chord is recognised by its command "nop murla-chord", not by its keys. The other event has
// the same mask and symbol but runs "kill". Text that is not JSON gives false.
TEST(SwayBinding, ThePressOfTheChordIsTheBindingEventOfItsCommand) {
  // As sway 1.7 sends it for the chord, and for another binding.
  const char* chord =
      R"({ "change": "run", "binding": { "command": "nop murla-chord", "event_state_mask": [ "shift", "ctrl" ],)"
      R"( "input_code": 0, "symbol": "F12", "input_type": "keyboard" } })";
  const char* other =
      R"({ "change": "run", "binding": { "command": "kill", "event_state_mask": [ "shift", "ctrl" ],)"
      R"( "input_code": 0, "symbol": "F12", "input_type": "keyboard" } })";
  EXPECT_TRUE(IsChordEvent(chord));
  EXPECT_FALSE(IsChordEvent(other));
  EXPECT_FALSE(IsChordEvent("{"));
}

}  // namespace
}  // namespace murla::wayland::sway
