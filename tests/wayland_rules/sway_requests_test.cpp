// Requests on sway's socket that never wait, against a stand-in for sway
// that answers when the test says.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "wayland/sway_ipc.h"
#include "wayland/sway_requests.h"

namespace murla::wayland::sway {
namespace {

// A listening socket in a folder of its own; the test accepts and answers.
class StandIn {
 public:
  // strncpy leaves the last byte of sun_path zero from the {} initialisation. EXPECT is used
  // because ASSERT cannot be used in a constructor.
  StandIn() {
    char name[] = "/tmp/murla-sway-requests-XXXXXX";
    dir_ = mkdtemp(name);
    path_ = dir_ + "/ipc.sock";
    listener_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path_.c_str(), sizeof address.sun_path - 1);
    EXPECT_EQ(bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(listen(listener_, 4), 0);
  }
  // peer_ is closed only if a connection was accepted and not already hung up.
  ~StandIn() {
    if (peer_ >= 0) close(peer_);
    close(listener_);
    std::filesystem::remove_all(dir_);
  }
  const std::string& Path() const { return path_; }
  // Blocks until Requests connects, so tests call it only after Open.
  void Accept() { peer_ = accept(listener_, nullptr, nullptr); }
  // Reads one whole request off the connection; its type.
  std::uint32_t ReadRequest() {
    // Reads one byte at a time, so the bytes of a following request stay on the socket for the
    // next call.
    std::string buffer;
    std::uint32_t type = 0;
    std::string payload;
    char c;
    while (TakeMessage(buffer, type, payload) != Taken::kMessage && read(peer_, &c, 1) == 1) buffer.push_back(c);
    return type;
  }
  // The whole frame must go out in one write.
  void Write(const std::string& bytes) { EXPECT_EQ(write(peer_, bytes.data(), bytes.size()), ssize_t(bytes.size())); }
  // A write that may find the other end gone.
  void WriteLate(const std::string& bytes) { (void)!send(peer_, bytes.data(), bytes.size(), MSG_NOSIGNAL); }
  // Setting -1 keeps the destructor from closing the same descriptor again.
  void Hang() {
    close(peer_);
    peer_ = -1;
  }

 private:
  std::string dir_, path_;
  int listener_ = -1;
  int peer_ = -1;
};

// Runs the default main context until the condition holds (or a generous
// while has passed).
template <typename Condition>
bool RunUntil(Condition condition) {
  // Polls the context without blocking and sleeps 1 ms between rounds. The 30-second limit makes a
  // broken test fail instead of hanging.
  const gint64 end = g_get_monotonic_time() + 30 * G_USEC_PER_SEC;
  while (!condition() && g_get_monotonic_time() < end) {
    g_main_context_iteration(nullptr, FALSE);
    g_usleep(1000);
  }
  // The condition is checked once more, so the result reports it rather than the clock.
  return condition();
}

TEST(SwayRequests, AnswersComeWholeToTheirRequestsInOrder) {
  StandIn sway;
  Requests requests;
  std::vector<std::string> failures, answers;
  std::string whyNot;
  // The second argument is how long an answer may take: 30000 here never runs out, while 200 in
  // the timeout test does.
  ASSERT_TRUE(requests.Open(sway.Path(), 30000, [&](const std::string& why) { failures.push_back(why); }, whyNot))
      << whyNot;
  sway.Accept();
  requests.Request(kGetTree, "", [&](std::string a) { answers.push_back("tree " + a); });
  requests.Request(kGetConfig, "", [&](std::string a) { answers.push_back("config " + a); });
  // Both requests are waiting before any answer arrives.
  EXPECT_EQ(requests.Waiting(), 2u);
  // The requests reach sway in the order they were made.
  EXPECT_EQ(sway.ReadRequest(), std::uint32_t{kGetTree});
  EXPECT_EQ(sway.ReadRequest(), std::uint32_t{kGetConfig});
  // The first answer in two pieces: nothing until it is whole.
  std::string first = Frame(kGetTree, R"({"type":"root"})");
  // Only the first 9 bytes, a part of the header, so no whole answer can be taken yet.
  sway.Write(first.substr(0, 9));
  // Twenty non-blocking rounds give Requests the chance to read the piece.
  for (int i = 0; i < 20; ++i) g_main_context_iteration(nullptr, FALSE);
  EXPECT_TRUE(answers.empty());
  // The rest of the first frame and the whole second frame come in one write, and Requests must
  // split them between the two callbacks.
  sway.Write(first.substr(9) + Frame(kGetConfig, R"({"config":""})"));
  ASSERT_TRUE(RunUntil([&] { return answers.size() == 2; }));
  EXPECT_EQ(answers[0], R"(tree {"type":"root"})");
  EXPECT_EQ(answers[1], R"(config {"config":""})");
  EXPECT_EQ(requests.Waiting(), 0u);
  EXPECT_TRUE(failures.empty());
}

TEST(SwayRequests, AnAnswerThatTakesTooLongFailsTheConnectionOnce) {
  StandIn sway;
  Requests requests;
  std::vector<std::string> failures;
  bool answered = false;
  std::string whyNot;
  ASSERT_TRUE(requests.Open(sway.Path(), 200, [&](const std::string& why) { failures.push_back(why); }, whyNot));
  sway.Accept();
  requests.Request(kGetTree, "", [&](std::string) { answered = true; });
  sway.ReadRequest();
  ASSERT_TRUE(RunUntil([&] { return !failures.empty(); }));
  // On timeout the connection closes and the waiting request is dropped without its callback.
  EXPECT_FALSE(requests.IsOpen());
  EXPECT_EQ(requests.Waiting(), 0u);
  EXPECT_NE(failures[0].find("no answer"), std::string::npos) << failures[0];
  // The late answer goes nowhere.
  sway.WriteLate(Frame(kGetTree, "{}"));
  for (int i = 0; i < 50; ++i) g_main_context_iteration(nullptr, FALSE);
  EXPECT_FALSE(answered);
  // The failure callback ran only once.
  EXPECT_EQ(failures.size(), 1u);
}

TEST(SwayRequests, AClosedSocketOrAStrangeMessageFailsTheConnection) {
  for (bool hang : {true, false}) {
    StandIn sway;
    Requests requests;
    std::vector<std::string> failures;
    std::string whyNot;
    ASSERT_TRUE(requests.Open(sway.Path(), 30000, [&](const std::string& why) { failures.push_back(why); }, whyNot));
    sway.Accept();
    // A request with an empty callback, so that the connection waits for an answer.
    requests.Request(kGetTree, "", [](std::string) {});
    sway.ReadRequest();
    if (hang) sway.Hang();
    else sway.Write("HTTP/1.1 400 Bad Request\r\n\r\n");
    ASSERT_TRUE(RunUntil([&] { return !failures.empty(); })) << hang;
    EXPECT_FALSE(requests.IsOpen());
    EXPECT_EQ(failures.size(), 1u);
  }
}

TEST(SwayRequests, AnAnswersCallbackMayCloseTheConnection) {
  StandIn sway;
  Requests requests;
  int answers = 0;
  std::string whyNot;
  ASSERT_TRUE(requests.Open(sway.Path(), 30000, [](const std::string&) {}, whyNot));
  sway.Accept();
  // Each callback counts its answer and closes the connection from inside the callback.
  for (int i = 0; i < 2; ++i)
    requests.Request(kGetTree, "", [&](std::string) {
      ++answers;
      requests.Close();
    });
  // Both answers arrive in one read: the second is not handed on.
  sway.Write(Frame(kGetTree, "{}") + Frame(kGetTree, "{}"));
  ASSERT_TRUE(RunUntil([&] { return answers > 0; }));
  // Extra rounds in which a second answer would show up if Requests went on after Close.
  for (int i = 0; i < 20; ++i) g_main_context_iteration(nullptr, FALSE);
  EXPECT_EQ(answers, 1);
  EXPECT_FALSE(requests.IsOpen());
}

}  // namespace
}  // namespace murla::wayland::sway
