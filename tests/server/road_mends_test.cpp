// Faults of the session that were mended: a device replaced under a live association,
// logging under the device lock, and waits that ignored abort or paced the requests.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

#include "foundation/globals.h"
#include "server/transfer_context.h"
#include "support/test_client.h"
#include "support/test_server.h"
#include "transport/tcp_server_layer.h"

using namespace zv;
using namespace zv::test;

namespace {

const std::string& Meter() {
  static const std::string text = ReadFile(ZV_EXAMPLES_DIR "/meter.txt");
  return text;
}

std::string SerialOf(TTestClient& Client) {
  COSEMpduPtr r = Client.RequestXml(GetXml(1, "0000600100FF", 2));
  return r ? r->ToXMLString() : std::string("<no answer>");
}

bool IsException(const COSEMpduPtr& Pdu) {
  return Pdu && Pdu->ToXMLString().find("OperationNotPossible") != std::string::npos;
}

const char* const kClockTime = "<OctetString Value=\"07E8060F06100000FF800000\" />";

// One client after another: A associates, reads the clock, releases when Release says so,
// idles IdleMs and closes; B connects at once, associates and reads the clock. Empty when B
// was served as the first client of a connection, else what went wrong.
std::string ReconnectAtOnce(TTestServer& Server, bool Release, int IdleMs) {
  {
    TTestClient a;
    if (!a.Connect("127.0.0.1", Server.Port())) return "A cannot connect";
    if (!a.RequestXml(AarqXml({}))) return "A not associated";
    if (Flat(a.RequestXml(GetXml(8, "0000010000FF", 2))).find(kClockTime) == std::string::npos) return "A's GET";
    if (Release && !a.RequestXml(RlrqXml())) return "A not released";
    std::this_thread::sleep_for(std::chrono::milliseconds(IdleMs));
  }
  TTestClient b;
  if (!b.Connect("127.0.0.1", Server.Port())) return "B cannot connect";
  const std::string aare = Flat(b.RequestXml(AarqXml({})));
  if (aare.find("<AssociationResult Value=\"00\" />") == std::string::npos) return "B's AARQ: " + aare;
  const std::string get = Flat(b.RequestXml(GetXml(8, "0000010000FF", 2)));
  if (get.find(kClockTime) == std::string::npos) return "B's GET: " + get;
  return std::string();
}

using Clock = std::chrono::steady_clock;
int64_t MsSince(Clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
}

}  // namespace

// A new device while a client is associated: the association ends with the old device, and
// the next request is served on the new one as the first of a connection.
TEST(Mends, ReplacingTheDeviceEndsTheAssociation) {
  TTestServer server(Meter());
  ASSERT_TRUE(server.Start());
  TTestClient c;
  ASSERT_TRUE(c.Connect("127.0.0.1", server.Port()));
  ASSERT_TRUE(c.RequestXml(AarqXml({})));
  EXPECT_NE(SerialOf(c).find("\\12345678"), std::string::npos);

  std::string replaced = Meter();
  replaced.replace(replaced.find("\\12345678\" />\n      </DataValue>"), 9, "\\87654321");
  server.ReplaceDevice(replaced);
  EXPECT_TRUE(IsException(c.RequestXml(GetXml(1, "0000600100FF", 2))));
  EXPECT_TRUE(server.Log().WaitForText("*** Device replaced, association ended"));
  ASSERT_TRUE(c.RequestXml(AarqXml({})));
  EXPECT_NE(SerialOf(c).find("\\87654321"), std::string::npos);

  // Replaced between the AARQ and the reply to the challenge as well.
  ASSERT_TRUE(c.RequestXml(RlrqXml()));
  TAarqOptions o;
  o.Mechanism = "HIGH_SECURITY_SHA256";
  o.AuthenticationBit = true;
  o.AuthenticationValue = "0123456789";
  o.CallingAPTitle = "ABCDEFGH";
  c.ClientSAP = 48;
  ASSERT_TRUE(c.RequestXml(AarqXml(o)));
  server.ReplaceDevice(Meter());
  EXPECT_TRUE(IsException(c.RequestXml(ActionXml(15, "0000280000FF", 1, "<OctetString Value=\"00\" />"))));
}

// Run is ignored while a session runs; the session goes on.
TEST(Mends, RunWhileRunningIsIgnored) {
  TTestServer server(Meter());
  ASSERT_TRUE(server.Start());
  const int port = server.Port();
  server.Process().Run(TApplicationProcessJob{});
  EXPECT_EQ(server.Process().State(), isRunning);
  TTestClient c;
  ASSERT_TRUE(c.Connect("127.0.0.1", port));
  ASSERT_TRUE(c.RequestXml(AarqXml({})));
  ASSERT_TRUE(server.Log().WaitForText("SENT:"));
  EXPECT_EQ(server.Log().CountOf("STARTED "), 1);
}

// The log's GUI side may wait for the device lock (as Run does) while the session logs with
// the lock held: the session never waits for the GUI.
TEST(Mends, LoggingUnderTheDeviceLockDoesNotWaitForTheGui) {
  std::atomic<TLogicalDeviceWrapper*> holder{nullptr};
  std::atomic<int> locked{0};
  TTestServer server(Meter(), {}, [&](const std::vector<std::string>&) {
    if (TLogicalDeviceWrapper* h = holder.load()) {
      TDeviceLock lock(*h);
      ++locked;
    }
  });
  holder = &server.Holder();
  ASSERT_TRUE(server.Start());
  TTestClient c;
  ASSERT_TRUE(c.Connect("127.0.0.1", server.Port()));
  ASSERT_TRUE(c.RequestXml(AarqXml({})));
  for (int i = 0; i < 20; ++i) EXPECT_NE(SerialOf(c).find("\\12345678"), std::string::npos);
  // The GUI side takes each group of lines on a thread of its own, which a busy machine may
  // not have run yet: the answers' lines are waited for (they are kept after the callback).
  ASSERT_TRUE(server.Log().WaitForCount("Wrapper: Sent", 21));
  EXPECT_GT(locked.load(), 0);
  holder = nullptr;
}

// Abort ends a session at once, whatever it waits for: a client that sends nothing, no
// client at all, or the device lock.
TEST(Mends, AbortEndsTheSessionWhateverItWaitsFor) {
  TTestServer server(Meter(), {{"EDITReceiveTimeout", "60000"}});
  {
    ASSERT_TRUE(server.Start());
    TTestClient c;
    ASSERT_TRUE(c.Connect("127.0.0.1", server.Port()));
    ASSERT_TRUE(c.RequestXml(AarqXml({})));
    const auto t = Clock::now();
    AbortRequested = true;
    ASSERT_TRUE(server.WaitForState(isIdle));
    EXPECT_LT(MsSince(t), 2000);
    EXPECT_TRUE(c.SeesClose());
  }
  {
    ASSERT_TRUE(server.Start());
    const auto t = Clock::now();
    AbortRequested = true;
    ASSERT_TRUE(server.WaitForState(isIdle));
    EXPECT_LT(MsSince(t), 2000);
  }
  {
    ASSERT_TRUE(server.Start());
    TTestClient c;
    ASSERT_TRUE(c.Connect("127.0.0.1", server.Port()));
    ASSERT_TRUE(c.RequestXml(AarqXml({})));
    // The AARQ of the first session and this one are in the log.
    ASSERT_TRUE(server.Log().WaitForCount("Wrapper: Sent", 2));
    server.Holder().StartToUse();
    const int received = server.Log().CountOf("RECEIVED:");
    ASSERT_TRUE(c.SendApdu(ApduFromXml(GetXml(1, "0000600100FF", 2))));
    ASSERT_TRUE(server.Log().WaitForCount("RECEIVED:", received + 1));
    const auto t = Clock::now();
    AbortRequested = true;
    EXPECT_TRUE(server.WaitForState(isIdle));
    EXPECT_LT(MsSince(t), 2000);
    server.Holder().StopToUse();
    EXPECT_TRUE(server.Log().WaitForText("*** EXCEPTION *** USER ABORT"));
  }
}

// A pass ends its pause as soon as the next request is there: requests are not paced.
TEST(Mends, RequestsAreAnsweredWithoutPause) {
  TTestServer server(Meter());
  ASSERT_TRUE(server.Start());
  TTestClient c;
  ASSERT_TRUE(c.Connect("127.0.0.1", server.Port()));
  ASSERT_TRUE(c.RequestXml(AarqXml({})));
  const auto t = Clock::now();
  for (int i = 0; i < 50; ++i) ASSERT_NE(SerialOf(c).find("\\12345678"), std::string::npos);
  // Fifty pauses of 100 ms would take five seconds.
  EXPECT_LT(MsSince(t), 2500);
}

// A client that connects the moment another has gone starts from a fresh association,
// however late the session gets to see the drop: here it is held at the start of a receive
// for the first client while that one goes and the next connects and sends its AARQ. The
// first client had either kept its association or released it.
TEST(Mends, AClientConnectingAsAnotherGoesIsServedFromAFreshAssociation) {
  for (bool release : {false, true}) {
    SCOPED_TRACE(release ? "released" : "associated");
    TTestServer server(Meter());
    ASSERT_TRUE(server.Start());
    TTestClient a;
    ASSERT_TRUE(a.Connect("127.0.0.1", server.Port()));
    ASSERT_TRUE(a.RequestXml(AarqXml({})));
    if (release) {
      ASSERT_TRUE(a.RequestXml(RlrqXml()));
    }
    server.Clock().Hold();
    ASSERT_TRUE(server.Clock().WaitHeld());
    a.Close();
    ASSERT_TRUE(server.Log().WaitForText("*** Disconnected"));
    TTestClient b;
    ASSERT_TRUE(b.Connect("127.0.0.1", server.Port()));
    ASSERT_TRUE(b.SendApdu(ApduFromXml(AarqXml({}))));
    // Time for a listener that does not wait for the session to take the client on.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    server.Clock().Release();
    const PduStr aare = b.ReceiveApdu();
    ASSERT_FALSE(aare.empty());
    EXPECT_NE(Flat(TCOSEMPDUHelper::MakeFromPdu(aare)).find("<AssociationResult Value=\"00\" />"), std::string::npos);
    EXPECT_NE(Flat(b.RequestXml(GetXml(8, "0000010000FF", 2))).find(kClockTime), std::string::npos);
    EXPECT_EQ(server.Log().CountOf("AARQ received in Associated state"), 0);
    // The client that went is told by its drop alone.
    EXPECT_EQ(server.Log().CountOf("*** EXCEPTION ***"), 0);
  }
}

// The same on a busy machine, with no hold: hundreds of clients, each connecting as the one
// before it goes after an idle time, with and without a release. The whole process runs
// on one processor beside a busy loop, where the session sees a drop late most often.
TEST(Mends, ClientsReconnectingAtOnceOnABusyMachine) {
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(sched_getcpu(), &one);
  ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);  // threads started from here on inherit it
  std::atomic<bool> stop{false};
  std::thread busy([&] {
    while (!stop.load(std::memory_order_relaxed)) {
    }
  });
  {
    TTestServer server(Meter());
    ASSERT_TRUE(server.Start());
    int failed = 0;
    std::string first;
    constexpr int kPairs = 200;
    for (int i = 0; i < kPairs; ++i) {
      // Idle past the pass's pause, so that the session waits in a receive when A goes.
      const std::string fault = ReconnectAtOnce(server, i % 2 == 1, 105 + i % 4 * 10);
      if (fault.empty()) continue;
      if (first.empty()) first = Format("pair %d: %s", i, fault.c_str());
      ++failed;
    }
    EXPECT_EQ(failed, 0) << first;
    EXPECT_EQ(server.Log().CountOf("AARQ received in Associated state"), 0);
    EXPECT_EQ(server.Log().CountOf("*** EXCEPTION ***"), 0);
    // Clients that connect and close without a word are logged by their drop alone.
    const int drops = server.Log().CountOf("*** Disconnected");
    for (int i = 0; i < 50; ++i) {
      TTestClient c;
      ASSERT_TRUE(c.Connect("127.0.0.1", server.Port()));
      std::this_thread::sleep_for(std::chrono::milliseconds(i % 5 * 30));
    }
    ASSERT_TRUE(server.Log().WaitForCount("*** Disconnected", drops + 50));
    EXPECT_EQ(server.Log().CountOf("*** EXCEPTION ***"), 0);
  }
  stop = true;
  busy.join();
}

// The log tells the order of the wire: a client that reads the answer to its release and
// closes at once is logged gone after that answer, session after session.
TEST(Mends, TheLogTellsTheOrderOfTheWire) {
  TTestServer server(Meter());
  ASSERT_TRUE(server.Start());
  constexpr int kClients = 30;
  for (int i = 0; i < kClients; ++i) {
    TTestClient c;
    ASSERT_TRUE(c.Connect("127.0.0.1", server.Port()));
    ASSERT_TRUE(c.RequestXml(AarqXml({})));
    ASSERT_NE(Flat(c.RequestXml(GetXml(8, "0000010000FF", 2))).find(kClockTime), std::string::npos);
    ASSERT_TRUE(c.RequestXml(RlrqXml()));
  }
  ASSERT_TRUE(server.Log().WaitForCount("*** Disconnected", kClients));
  std::string last;  // the wrapper's line before each drop
  int released = 0;
  for (const std::string& l : server.Log().Lines()) {
    if (l.find("Wrapper: ") != std::string::npos) last = l;
    if (l.find("*** Disconnected") == std::string::npos) continue;
    EXPECT_NE(last.find("Wrapper: Sent Src=1, Dst=16, Len=5 6303800100"), std::string::npos) << last;
    ++released;
  }
  EXPECT_EQ(released, kClients);
}

// An answer is written to the socket by the session itself when nothing waits before it;
// what does not fit waits in the output FIFO, and nothing overtakes it.
TEST(TcpServerSend, AnswersKeepTheirOrderWhenTheSocketIsFull) {
  TProtocolLayerTCPServer tcp;
  tcp.BindAddress = "127.0.0.1";
  tcp.SetShowTraffic(false);
  std::mutex m;
  std::condition_variable cv;
  bool connected = false;
  tcp.OnConnectedProc = [&](TProtocolLayerAbstract*) {
    {
      std::lock_guard<std::mutex> g(m);
      connected = true;
    }
    cv.notify_all();
  };
  tcp.StartListening();
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(tcp.ListeningPort()));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  {
    std::unique_lock<std::mutex> g(m);
    ASSERT_TRUE(cv.wait_for(g, std::chrono::seconds(30), [&] { return connected; }));
  }
  TTransferContext context;
  PduStr expected;
  for (int i = 0; i < 64; ++i) {
    PduStr chunk(65536, static_cast<char>(i));
    tcp.Send(&context, chunk);
    expected += chunk;
  }
  PduStr received;
  const auto deadline = Clock::now() + std::chrono::seconds(30);
  while (received.size() < expected.size() && Clock::now() < deadline) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 30000) <= 0) break;
    char buffer[65536];
    ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    received.append(buffer, static_cast<size_t>(n));
  }
  EXPECT_EQ(received.size(), expected.size());
  EXPECT_TRUE(received == expected);
  ::close(fd);
  tcp.StopListening();
}

// The serial profile opens its port when the session starts: a port that cannot be opened
// ends the session at once, and the next Run tries again.
TEST(SessionProfiles, HdlcSessionEndsWhenItsPortCannotBeOpened) {
  std::string tmpl = (std::filesystem::temp_directory_path() / "zv_profiles_XXXXXX").string();
  const std::string root = mkdtemp(tmpl.data());
  InitGlobals({root, root});
  std::filesystem::create_symlink(root + "/missing", SettingsFolder() + "COM1");
  {
    TTestServer server(Meter(), {{"RBTCPSelected", "0"}});
    for (int i = 1; i <= 2; ++i) {
      server.Process().Run(TApplicationProcessJob{});
      ASSERT_TRUE(server.Log().WaitForCount("): Cannot open port 1 (No such file or directory)", i));
      ASSERT_TRUE(server.WaitForState(isIdle));
    }
    EXPECT_EQ(server.Log().CountOf("HDLC, COM 1, @9600"), 2);
  }
  DoneGlobals();
  std::filesystem::remove_all(root);
}

// The session line names the port bound, which the system chooses when the server is told to
// take any; the port of the settings is the one the server tries, shown here with a port this
// test holds (a free port picked beforehand could be taken by a parallel test). A value that
// is no port is refused before anything listens, whatever the socket layer would make of it
// (99999 and -1 wrap to other ports, 0 to a random one).
TEST(SessionProfiles, ThePortTheLogNamesIsThePortServed) {
  {
    TTestServer server(Meter());
    ASSERT_TRUE(server.Start());
    EXPECT_GT(server.Port(), 0);
    EXPECT_TRUE(server.Log().WaitForText("TCP, port " + std::to_string(server.Port()) + " IPv4"));
    TTestClient c;
    EXPECT_TRUE(c.Connect("127.0.0.1", server.Port()));
  }
  {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof a;
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(::listen(fd, 1), 0);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length);
    const std::string held = std::to_string(ntohs(a.sin_port));
    TTestServer server(Meter(), {{"EDITServerPortNr", held}});
    server.Process().Run(TApplicationProcessJob{});
    const bool named = server.Log().WaitForText("TCP, port " + held + " IPv4");
    const bool ended = server.WaitForState(isIdle);
    ::close(fd);
    EXPECT_TRUE(named);
    EXPECT_TRUE(ended);
    EXPECT_EQ(server.Port(), -1);  // the port is this test's
  }
  for (const char* port : {"99999", "-1", "0", "65536", "port", ""}) {
    SCOPED_TRACE(port);
    TTestServer server(Meter(), {{"EDITServerPortNr", port}});
    server.Process().Run(TApplicationProcessJob{});
    const std::string refusal =
        std::string("Server Port \"") + port + "\" is not a port number (1..65535), the server is not started";
    ASSERT_TRUE(server.Log().WaitForText(refusal));
    ASSERT_TRUE(server.WaitForState(isIdle));
    EXPECT_EQ(server.Port(), -1);  // nothing listened
    EXPECT_FALSE(server.Log().Contains("TCP, port"));
  }
}
