// The TransIt sender against a scripted receiver: the window, the answers
// it takes, the header, and how each fault ends.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>

#include "session_support.h"
#include "testsupport/temp_folder.h"

namespace transit::test {
namespace {

using Lines = std::vector<std::string>;

// W is followed by the window size as a binary byte, here 4, and G by a byte of 1. An offer that
// stops after the G is refused, as a test below shows.
const std::string kOffer("W\x04G\x01", 4);
const std::string kOfferNoG("W\x04", 2);

// A receiver that answers as it should: the header, every third data
// packet, the end of the file (followed by its next offer), the end of the
// batch.
struct GoodReceiver {
  // The host calls this for each line sent and feeds back what it returns. The state runs from
  // header to data and, after the end of file, to the next header. Tests pass it by std::ref, so
  // it must outlive the run.
  std::string offer = kOffer;
  bool g = false;
  bool expectHeader = true;
  int sinceAnswer = 0;
  bool gFromTheHeaderOn = false;  // the header asking for G is answered in G already
  std::string operator()(const SentLine& sent) {
    if (sent.packet.kind != kSequenced) return "";
    const Packet& packet = sent.packet;
    if (expectHeader) {
      // The request for G is the last byte of the header's payload. The length is tested first
      // because the empty header that ends the batch has no last byte.
      const bool asksForG = packet.length > 0 && packet.payload[packet.length - 1] == 'G';
      if (asksForG && gFromTheHeaderOn) g = true;
      // The reply is built before g is set, so the header is answered in the old encoding and only
      // later answers are in G. With gFromTheHeaderOn the switch comes first and this reply is in
      // G too.
      const std::string reply = answer(g, 'A', packet.sequence);
      if (asksForG) g = true;
      // An empty header ends the batch, so no data follows it; after any other header the next
      // packets belong to the file.
      expectHeader = packet.length == 0;
      sinceAnswer = 0;
      return reply;
    }
    if (packet.length > 0) {
      if (++sinceAnswer < 3) return "";
      sinceAnswer = 0;
      return answer(g, 'A', packet.sequence);
    }
    expectHeader = true;
    sinceAnswer = 0;
    // The answer and the next offer go back together, since the sender needs a new offer before it
    // sends another header.
    return answer(g, 'A', packet.sequence) + control(g, offer);
  }
};

// Each test calls file() to make the source and put its path in the context, scripts the receiver
// through host.feed and host.respond, and then calls run(). The opening offer must be fed
// beforehand, as respond speaks only after a line was sent.
class Sender : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder.ok());
    context = std::make_unique<TransitContext>();
    context->head.hostWindow = reinterpret_cast<HWND>(1);
    host.status = &context->status;
  }
  void file(const std::string& name, size_t size) {
    std::string data(size, '\0');
    for (size_t i = 0; i < size; ++i) data[i] = static_cast<char>(i * 7);
    std::ofstream(folder / name, std::ios::binary) << data;
    // lstrcpyn copies at most the given size less one and adds the terminator, so the path cannot
    // overrun the field. It writes into the context, which must therefore exist already and not be
    // renewed afterwards.
    lstrcpyn(context->status.localPath, (folder / name).c_str(), sizeof context->status.localPath);
  }
  int32_t run() {
    Routed routed(host);
    return Session(*context).upload();
  }
  // Gives the first place of a line that was sent more than once, and the number of lines sent
  // when the text is not among them.
  size_t indexOf(const std::string& text) const {
    for (size_t i = 0; i < host.sent.size(); ++i) {
      if (host.sent[i].text == text) return i;
    }
    return host.sent.size();
  }

  qor::testing::TempFolder folder{"transit"};
  ScriptedHost host;
  std::unique_ptr<TransitContext> context;
};

TEST_F(Sender, HoldsFourPacketsOutstandingBeforeItTakesAReply) {
  file("win.bin", 6 * kDataMax);
  host.feed(control(false, kOfferNoG));
  // The lines read as kind, sequence and payload length. S0:13 is the header: win.bin, NUL, 546,
  // NUL and b make 7 + 1 + 3 + 1 + 1 bytes. E7 is the empty packet that ends the file, E0 the one
  // that ends the batch.
  host.respond = [](const SentLine& sent) -> std::string {
    if (sent.text == "S0:13") return answer(false, 'A', 0);
    // This one answer settles packets 1 to 4 together; no answers to 1, 2 or 3 are ever sent.
    if (sent.text == "S4:91") return answer(false, 'A', 4);
    if (sent.text == "E7") return answer(false, 'A', 7) + control(false, kOfferNoG);
    if (sent.text == "E0") return answer(false, 'A', 0);
    return "";
  };
  EXPECT_EQ(run(), 1);
  EXPECT_EQ(host.transcript(),
            (Lines{"S0:13", "S1:91", "S2:91", "S3:91", "S4:91", "S5:91", "S6:91", "E7", "E0"}));
  // Nothing was read between the first and the fourth data packet; the
  // reply to the fourth was read before the fifth went out.
  EXPECT_EQ(host.takenAtLine[indexOf("S1:91")], host.takenAtLine[indexOf("S4:91")]);
  EXPECT_GT(host.takenAtLine[indexOf("S5:91")], host.takenAtLine[indexOf("S4:91")]);
  EXPECT_EQ(host.fileDone.size(), 1u);
  EXPECT_EQ(+context->status.bytesDone, 6 * kDataMax);
}

TEST_F(Sender, AWindowOfferOfTwoHoldsTwo) {
  file("two.bin", 4 * kDataMax);
  // The same offer with a window of 2, so packet 3 has to wait for the answer to packet 2, and
  // packet 4 is the last that fits before the next answer.
  host.feed(control(false, std::string("W\x02", 2)));
  host.respond = [](const SentLine& sent) -> std::string {
    if (sent.text == "S0:13") return answer(false, 'A', 0);
    if (sent.text == "S2:91") return answer(false, 'A', 2);
    if (sent.text == "S4:91") return answer(false, 'A', 4);
    if (sent.text == "E5") return answer(false, 'A', 5) + control(false, kOfferNoG);
    if (sent.text == "E0") return answer(false, 'A', 0);
    return "";
  };
  EXPECT_EQ(run(), 1);
  EXPECT_EQ(host.transcript(), (Lines{"S0:13", "S1:91", "S2:91", "S3:91", "S4:91", "E5", "E0"}));
  EXPECT_GT(host.takenAtLine[indexOf("S3:91")], host.takenAtLine[indexOf("S2:91")]);
}

TEST_F(Sender, ANegativeAcknowledgementOfTheSecondPacketAcknowledgesTheFirst) {
  file("nak.bin", 3 * kDataMax);
  host.feed(control(false, kOfferNoG));
  int naks = 0;
  host.respond = [&naks](const SentLine& sent) -> std::string {
    if (sent.text == "S0:13") return answer(false, 'A', 0);
    // Only the first copy of packet 2 is refused. The resent copy gets no answer, and A4 later
    // covers it together with packet 3 and the end of file.
    if (sent.text == "S2:91" && naks++ == 0) return answer(false, 'N', 2);
    if (sent.text == "E4") return answer(false, 'A', 4) + control(false, kOfferNoG);
    if (sent.text == "E0") return answer(false, 'A', 0);
    return "";
  };
  EXPECT_EQ(run(), 1);
  // Packet 1 is not sent again, although nothing else acknowledged it: N2 says that everything
  // before 2 has arrived.
  EXPECT_EQ(host.transcript(), (Lines{"S0:13", "S1:91", "S2:91", "S2:91", "S3:91", "E4", "E0"}));
}

TEST_F(Sender, UsesGOnlyAfterTheHeadersAcknowledgementWhenOffered) {
  file("g.bin", 2 * kDataMaxG + 5);
  host.feed(control(false, kOffer));
  GoodReceiver receiver;
  host.respond = std::ref(receiver);
  EXPECT_EQ(run(), 1);
  EXPECT_EQ(host.transcript(), (Lines{"S0:12", "g S1:106", "g S2:106", "g S3:5", "g E4", "g E0"}));
  const Packet& head = host.sent[0].packet;
  // The payload is name, NUL, size, NUL, b and the G that asks for the encoding. The literal is
  // split so that \0 and the digits 21 are not read as one octal escape, and its length is given
  // because of the NULs.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(head.payload), head.length),
            std::string("g.bin\0"
                        "217\0bG",
                        12));
}

TEST_F(Sender, TakesTheHeadersAcknowledgementInGAsWell) {
  // A receiver that switches to G at the header asking for it answers that
  // header in G already.
  file("g.bin", 2 * kDataMaxG + 5);
  host.feed(control(false, kOffer));
  GoodReceiver receiver;
  receiver.gFromTheHeaderOn = true;
  host.respond = std::ref(receiver);
  EXPECT_EQ(run(), 1);
  EXPECT_EQ(host.transcript(), (Lines{"S0:12", "g S1:106", "g S2:106", "g S3:5", "g E4", "g E0"}));
  // The transcript alone would match the test above; without a retry shown, the answer in G was
  // taken at the first reading.
  EXPECT_FALSE(host.showed(XST_RETRY_BASE));
}

TEST_F(Sender, AnOfferWithoutGKeepsTheNormalEncoding) {
  file("n.bin", 2 * kDataMax);
  GoodReceiver receiver;
  receiver.offer = kOfferNoG;
  host.feed(control(false, kOfferNoG));
  host.respond = std::ref(receiver);
  EXPECT_EQ(run(), 1);
  // The header is 11 bytes, n.bin, NUL, 182, NUL and b, without the final G, and the pieces are 91
  // bytes instead of 106.
  EXPECT_EQ(host.transcript(), (Lines{"S0:11", "S1:91", "S2:91", "E3", "E0"}));
}

TEST_F(Sender, ShowsProgressEverySixteenFullPackets) {
  // 32 full packets and one of 10 bytes: progress is due after the 16th and the 32nd, and the
  // short one adds none.
  file("p.bin", 2 * 16 * kDataMax + 10);
  GoodReceiver receiver;
  receiver.offer = kOfferNoG;
  host.feed(control(false, kOfferNoG));
  host.respond = std::ref(receiver);
  EXPECT_EQ(run(), 1);
  int progress = 0;
  for (int32_t code : host.statuses) progress += code == XST_PROGRESS ? 1 : 0;
  EXPECT_EQ(progress, 2);
}

TEST_F(Sender, EndsAtARemoteTerminate) {
  file("t.bin", 10 * kDataMax);
  host.feed(control(false, kOfferNoG));
  host.respond = [](const SentLine& sent) -> std::string {
    if (sent.text == "S0:11") return answer(false, 'A', 0);
    if (sent.text == "S2:91") return control(false, "T");
    return "";
  };
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(+context->status.statusCode, XST_REMOTE_CANCEL);
  const Lines lines = host.transcript();
  // A sender that has been told to stop sends no C T in return, and its last status stays the
  // remote cancel.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "C T"), 0);
  EXPECT_EQ(+context->status.fileHandle, 0u);
}

TEST_F(Sender, GivesUpOnASilentReceiverResendingTheOldestPacket) {
  file("s.bin", kDataMax);
  host.feed(control(false, kOfferNoG));
  host.respond = [](const SentLine& sent) -> std::string {
    return sent.text == "S0:10" ? answer(false, 'A', 0) : "";
  };
  EXPECT_EQ(run(), 0);
  // The window of four has room for the only data packet and the end of file, so both are
  // outstanding when the silence starts. Each time-out resends the oldest, packet 1, and not E2.
  Lines expected{"S0:10", "S1:91", "E2"};
  for (int i = 0; i < 10; ++i) expected.push_back("S1:91");
  expected.push_back("C T");
  EXPECT_EQ(host.transcript(), expected);
  std::vector<int32_t> tail(host.statuses.end() - 12, host.statuses.end());
  std::vector<int32_t> expectedTail;
  for (int n = 0; n < 10; ++n) expectedTail.push_back(XST_RETRY_BASE + n);
  expectedTail.push_back(XST_TOO_MANY_RETRIES);
  expectedTail.push_back(XST_ABORTED);
  EXPECT_EQ(tail, expectedTail);
}

TEST_F(Sender, GivesUpWithoutAnOffer) {
  file("w.bin", 10);
  EXPECT_EQ(run(), 0);
  // Without an offer no header goes out; the sender waits through ten tries, the last shown as
  // XST_RETRY_BASE + 9, and then sends only its C T.
  EXPECT_EQ(host.transcript(), (Lines{"C T"}));
  EXPECT_TRUE(host.showed(XST_TOO_MANY_RETRIES));
  EXPECT_TRUE(host.showed(XST_RETRY_BASE + 9));
}

// Characters that never end a line, in place of the offer or of the
// answers: each receive passes over a limited number and then fails as a
// damaged packet does, so the run ends by its retry limit, well within the
// chatter a 9600 bps line carries in five minutes.
TEST_F(Sender, GivesUpOnAPeerThatOnlyChatters) {
  for (const bool offered : {false, true}) {
    SCOPED_TRACE(offered ? "in place of the answers" : "in place of the offer");
    host = ScriptedHost{};
    *context = TransitContext{};
    context->head.hostWindow = reinterpret_cast<HWND>(1);
    host.status = &context->status;
    // This has to follow the reset of the context, which clears the path that file() stores there.
    file("c.bin", 10 * kDataMax);
    host.chatter = "x";
    if (offered) host.feed(control(false, kOfferNoG));
    EXPECT_EQ(run(), 0);
    EXPECT_LT(host.chattered, ScriptedHost::kChatterCap);
    EXPECT_TRUE(host.showed(XST_RETRY_BASE + 9));
    EXPECT_TRUE(host.showed(XST_TOO_MANY_RETRIES));
    EXPECT_EQ(+context->status.statusCode, XST_ABORTED);
    EXPECT_EQ(host.transcript().back(), "C T");
    EXPECT_EQ(+context->status.fileHandle, 0u);
  }
}

// Junk before the offer and each answer, short of what a receive passes
// over and ending where a line would start over: the file goes at the
// first try.
TEST_F(Sender, TakesAnswersAfterJunkWithinAReceivesLimit) {
  file("j.bin", 2 * kDataMax);
  const std::string junk((kLineJunkLimit - 300) / kLineKept * kLineKept, 'x');
  GoodReceiver receiver;
  receiver.offer = kOfferNoG;
  host.feed(junk + control(false, kOfferNoG));
  host.respond = [&](const SentLine& sent) {
    const std::string reply = receiver(sent);
    // An empty reply stays empty. Junk sent for the unanswered packets as well would pile up
    // before the next real answer and could exceed what one receive passes over.
    return reply.empty() ? reply : junk + reply;
  };
  EXPECT_EQ(run(), 1);
  EXPECT_FALSE(host.showed(XST_RETRY_BASE));
  EXPECT_EQ(+context->status.statusCode, XST_COMPLETE);
}

TEST_F(Sender, RetriesAnOfferWithAByteLeftOverOrASequencedPacket) {
  file("h.bin", 1);
  // Both lines wait ahead of the good offer and each uses up one try: the first lacks the byte
  // after its G, the second is an acknowledgement where a control packet is due.
  host.feed(control(false, std::string("W\x04G", 3)) + answer(false, 'A', 0));
  GoodReceiver receiver;
  receiver.offer = kOfferNoG;
  host.feed(control(false, kOfferNoG));
  host.respond = std::ref(receiver);
  EXPECT_EQ(run(), 1);
  EXPECT_TRUE(host.showed(XST_RETRY_BASE));
  EXPECT_TRUE(host.showed(XST_RETRY_BASE + 1));
  EXPECT_EQ(host.transcript(), (Lines{"S0:9", "S1:1", "E2", "E0"}));
}

TEST_F(Sender, ATerminateInPlaceOfTheOfferEndsWithTheAbortRun) {
  file("x.bin", 1);
  host.feed(control(false, "T"));
  EXPECT_EQ(run(), 0);
  EXPECT_TRUE(host.showed(XST_REMOTE_CANCEL));
  // Unlike a terminate during the file, the remote cancel is shown here but then replaced by the
  // abort as the last status.
  EXPECT_EQ(+context->status.statusCode, XST_ABORTED);
}

TEST_F(Sender, ANameTooLongForTheHeaderFailsBeforeTheHeaderIsSent) {
  // Name, NUL, "5", NUL, 'b', 'G': 187 bytes fit, 188 do not.
  for (size_t length : {182u, 183u}) {
    SCOPED_TRACE(length);
    host = ScriptedHost{};
    host.status = &context->status;
    context = std::make_unique<TransitContext>();
    context->head.hostWindow = reinterpret_cast<HWND>(1);
    // The new context has a status block of its own, so the host must be pointed at it once the
    // old context is gone.
    host.status = &context->status;
    file(std::string(length, 'n'), 5);
    host.feed(control(false, kOffer));
    GoodReceiver receiver;
    host.respond = std::ref(receiver);
    const int32_t result = run();
    if (length == 182) {
      EXPECT_EQ(result, 1);
      // 182 + 1 + 1 + 1 + 1 + 1 = 187 bytes, the longest header that passes. One more character in
      // the name fails as a file that cannot be opened, with nothing but C T on the wire.
      EXPECT_EQ(host.transcript().front(), "S0:187");
    } else {
      EXPECT_EQ(result, 0);
      EXPECT_EQ(host.transcript(), (Lines{"C T"}));
      EXPECT_TRUE(host.showed(XST_CANNOT_OPEN));
    }
  }
}

TEST_F(Sender, AFileThatWillNotOpenFailsBeforeTheHeaderIsSent) {
  // The path is set by hand, since file() would create the file.
  lstrcpyn(context->status.localPath, (folder / "missing").c_str(),
           sizeof context->status.localPath);
  host.feed(control(false, kOfferNoG));
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(host.transcript(), (Lines{"C T"}));
  EXPECT_TRUE(host.showed(XST_CANNOT_OPEN));
  EXPECT_EQ(+context->status.statusCode, XST_ABORTED);
}

TEST_F(Sender, ACancelMidFileEndsWithTheAbortRun) {
  file("c.bin", 10 * kDataMax);
  GoodReceiver receiver;
  receiver.offer = kOfferNoG;
  host.feed(control(false, kOfferNoG));
  host.respond = std::ref(receiver);
  host.onSent = [this](const SentLine& sent) {
    if (sent.text == "S5:91") context->head.cancelFlag = 1;
  };
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(host.transcript().back(), "C T");
  // The abort run comes straight after S5. Packet 3 was answered, so only 4 and 5 are outstanding
  // and the window of four still has room: it is the cancel that stops the sender, not a full
  // window.
  EXPECT_EQ(host.transcript()[host.sent.size() - 2], "S5:91");
  EXPECT_EQ(+context->status.statusCode, XST_ABORTED);
  EXPECT_EQ(+context->status.fileHandle, 0u);
}

}  // namespace
}  // namespace transit::test
