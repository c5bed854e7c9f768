// The clipboard: CF_TEXT blocks in CP932 with CR LF, the desktop's
// clipboard in UTF-8 with LF, one opener at a time, and the clipboard
// owning the blocks it is given.
#include <QClipboard>
#include <QGuiApplication>
#include <cstring>
#include <thread>

#include "display_test_support.h"
#include "win/clipboard.h"

namespace {

// Passes text between the program's clipboard calls and Qt's clipboard, and checks the conversion,
// who owns the memory blocks and who may open the clipboard. textBlock makes a movable block with
// room for the closing NUL; once SetClipboardData accepts it, the test must not free it. setText
// and getText each open and close the clipboard themselves, so they are called while it is closed.
// The clipboard outlives a test, which is why SetUp empties it and TearDown closes whatever is
// still open.
HGLOBAL textBlock(const std::string& cp932) {
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, cp932.size() + 1);
  auto* data = static_cast<char*>(GlobalLock(block));
  std::memcpy(data, cp932.c_str(), cp932.size() + 1);
  GlobalUnlock(block);
  return block;
}

std::string readBlock(HANDLE block) {
  auto* data = static_cast<const char*>(GlobalLock(block));
  if (!data) return "<no block>";
  // The length is bounded by the block's size, so a block without a NUL is not read past its end.
  // The text is copied before the lock is released.
  std::string text(data, strnlen(data, GlobalSize(block)));
  GlobalUnlock(block);
  return text;
}

// Works on a handle that has already been freed, for which GlobalFlags returns
// GMEM_INVALID_HANDLE.
bool isLiveBlock(HGLOBAL block) { return GlobalFlags(block) != GMEM_INVALID_HANDLE; }

class Clipboard : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(OpenClipboard(nullptr));
    ASSERT_TRUE(EmptyClipboard());
    ASSERT_TRUE(CloseClipboard());
    desktop = QGuiApplication::clipboard();
    ASSERT_NE(desktop, nullptr);
  }
  void TearDown() override {
    // A failed ASSERT can leave a test with the clipboard open. CloseClipboard returns false once
    // it is closed, which ends the loop.
    while (CloseClipboard()) {
    }
  }
  // Sets CF_TEXT as a program does: open, empty, set, close.
  void setText(const std::string& cp932) {
    ASSERT_TRUE(OpenClipboard(nullptr));
    ASSERT_TRUE(EmptyClipboard());
    // The block now belongs to the clipboard, so there is no GlobalFree here.
    ASSERT_NE(SetClipboardData(CF_TEXT, textBlock(cp932)), nullptr);
    ASSERT_TRUE(CloseClipboard());
  }
  std::string getText() {
    if (!OpenClipboard(nullptr)) return "<not open>";
    HANDLE block = GetClipboardData(CF_TEXT);
    // The text is copied while the clipboard is still open, as the block is the clipboard's and
    // may be freed later. The bracketed markers keep a failure distinct from an empty text.
    std::string text = block ? readBlock(block) : "<none>";
    CloseClipboard();
    return text;
  }
  QClipboard* desktop = nullptr;
};

struct TextCase {
  const char* utf8WithCrLf;  // our side, before conversion to CP932
  const char* desktopUtf8;   // the desktop's side
};

// Both directions of each case; CR LF on our side is LF on the desktop.
const TextCase kTextCases[] = {
    {"abc", "abc"},
    {"一行目\r\n二行目", "一行目\n二行目"},
    {"\r\n\r\n", "\n\n"},
    {"ｶﾀｶﾅ と 表\r\n", "ｶﾀｶﾅ と 表\n"},  // half-width kana; a trail byte 0x5C
    {"tab\there\r\nend", "tab\there\nend"},
};

TEST_F(Clipboard, OurTextReachesTheDesktopAsUtf8WithLf) {
  for (const TextCase& c : kTextCases) {
    setText(Utf8ToCp932(c.utf8WithCrLf));
    EXPECT_EQ(desktop->text().toStdString(), c.desktopUtf8) << c.desktopUtf8;
    // Reading back must give CR LF and CP932 again, although the desktop's side holds LF and
    // UTF-8.
    EXPECT_EQ(getText(), Utf8ToCp932(c.utf8WithCrLf)) << "our own text comes back as set";
  }
}

TEST_F(Clipboard, DesktopTextArrivesAsCp932WithCrLf) {
  for (const TextCase& c : kTextCases) {
    desktop->setText(QString::fromUtf8(c.desktopUtf8));
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT)) << c.desktopUtf8;
    EXPECT_EQ(getText(), Utf8ToCp932(c.utf8WithCrLf)) << c.desktopUtf8;
  }
  desktop->setText(QString::fromUtf8("a\r\nb"));
  EXPECT_EQ(getText(), "a\r\nb") << "CR LF from the desktop is not doubled";
  desktop->setText(QString::fromUtf8("x€y"));
  EXPECT_EQ(getText(), "x?y") << "what CP932 lacks becomes a question mark";
}

TEST_F(Clipboard, TheBlockIsSizedToTheTextAndStaysTheClipboards) {
  desktop->setText(QString::fromUtf8("日本\n"));
  ASSERT_TRUE(OpenClipboard(nullptr));
  HANDLE block = GetClipboardData(CF_TEXT);
  ASSERT_NE(block, nullptr);
  // Two kanji of 2 bytes each, CR LF for the single LF, and the NUL: 4 + 2 + 1 = 7.
  EXPECT_EQ(GlobalSize(block), 7u) << "four bytes of kanji, CR LF and the NUL";
  EXPECT_EQ(GetClipboardData(CF_TEXT), block) << "the same block while the text is the same";
  EXPECT_TRUE(CloseClipboard());
  desktop->setText(QString::fromUtf8("other"));
  EXPECT_EQ(getText(), "other");
  // The handle is tested after getText has fetched the new text; by then the block made for the
  // old one must be gone.
  EXPECT_FALSE(isLiveBlock(block)) << "a block for an old desktop text is freed";
}

TEST_F(Clipboard, EmptyingAndSettingFreeTheBlocksItHeld) {
  ASSERT_TRUE(OpenClipboard(nullptr));
  HGLOBAL first = textBlock("one");
  HGLOBAL second = textBlock("two");
  EXPECT_EQ(SetClipboardData(CF_TEXT, first), first);
  EXPECT_EQ(SetClipboardData(CF_TEXT, second), second);
  EXPECT_FALSE(isLiveBlock(first)) << "replaced by the second";
  // Setting the same format twice replaces its block, so the count stays at 1.
  EXPECT_EQ(CountClipboardFormats(), 1);
  EXPECT_TRUE(EmptyClipboard());
  EXPECT_FALSE(isLiveBlock(second));
  EXPECT_FALSE(IsClipboardFormatAvailable(CF_TEXT));
  EXPECT_EQ(CountClipboardFormats(), 0);
  EXPECT_EQ(desktop->text().toStdString(), "") << "emptying empties the desktop's clipboard";
  EXPECT_EQ(GetClipboardData(CF_TEXT), nullptr);
  EXPECT_EQ(SetClipboardData(CF_TEXT, nullptr), nullptr) << "no block, nothing set";
  EXPECT_TRUE(CloseClipboard());
}

TEST_F(Clipboard, AFixedBlockIsTakenAsWell) {
  std::string text = Utf8ToCp932("固定\r\nblock");
  HGLOBAL fixed = GlobalAlloc(GMEM_FIXED, text.size() + 1);
  std::memcpy(fixed, text.c_str(), text.size() + 1);  // a fixed block's handle is its address
  ASSERT_TRUE(OpenClipboard(nullptr));
  ASSERT_TRUE(EmptyClipboard());
  EXPECT_EQ(SetClipboardData(CF_TEXT, fixed), fixed);
  EXPECT_TRUE(CloseClipboard());
  EXPECT_EQ(desktop->text().toStdString(), "固定\nblock");
  EXPECT_EQ(getText(), text);
}

TEST_F(Clipboard, OneOpenerAtATime) {
  HGLOBAL block = textBlock("x");
  EXPECT_EQ(SetClipboardData(CF_TEXT, block), nullptr) << "not open";
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLIPBOARD_NOT_OPEN));
  EXPECT_TRUE(isLiveBlock(block)) << "a refused block stays the caller's";
  // The refused call did not take the block over, so the test has to free it.
  GlobalFree(block);
  EXPECT_FALSE(EmptyClipboard());
  EXPECT_FALSE(CloseClipboard());

  HWND a = CreateWindowEx(0, qor::test::Recorder::className(), "a", WS_OVERLAPPED, 0, 0, 10, 10,
                          nullptr, nullptr, nullptr, nullptr);
  HWND b = CreateWindowEx(0, qor::test::Recorder::className(), "b", WS_OVERLAPPED, 0, 0, 10, 10,
                          nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(OpenClipboard(a));
  EXPECT_TRUE(OpenClipboard(a)) << "the opener may open it again";
  EXPECT_FALSE(OpenClipboard(b));
  // Starts as TRUE so that only a refusal from the other thread can make the later check pass;
  // join makes sure the value is written before it is read.
  BOOL otherThread = TRUE;
  std::thread([&] { otherThread = OpenClipboard(nullptr); }).join();
  EXPECT_FALSE(otherThread);
  // One close is enough for both opens by a, as the next line shows by letting b in.
  EXPECT_TRUE(CloseClipboard());
  EXPECT_TRUE(OpenClipboard(b));
  // b is destroyed while it holds the clipboard, with no CloseClipboard before it.
  DestroyWindow(b);
  EXPECT_TRUE(OpenClipboard(a)) << "a destroyed opener leaves the clipboard closed";
  EXPECT_TRUE(CloseClipboard());
  DestroyWindow(a);
  EXPECT_FALSE(OpenClipboard(b)) << "a destroyed window cannot open it";
}

}  // namespace
