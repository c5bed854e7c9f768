// Paints an 80x25 grid of mixed Japanese and Latin text into a memory
// context, first with one ExtTextOut per line and a fixed advance array
// (one run of positioned glyphs), then with one TextOut per character, and
// prints the time per full-screen paint of each.
//   display_bench [frames]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "win.h"

namespace {

constexpr int kColumns = 80;
constexpr int kRows = 25;
constexpr int kCell = 8;
constexpr int kLine = 16;

// One screen line: Japanese and Latin text, exactly kColumns bytes.
std::string lineOf(int row) {
  std::string jp = Utf8ToCp932("日本語の端末画面テスト");
  std::string text;
  while (text.size() + jp.size() + 12 <= kColumns) {
    text += jp;
    text += " line " + std::to_string(row % 10) + "    ";
  }
  text.resize(kColumns, ' ');
  if (static_cast<unsigned char>(text[kColumns - 1]) >= 0x81) text[kColumns - 1] = ' ';
  return text;
}

template <typename Paint>
double millisecondsPerFrame(int frames, Paint paint) {
  paint();  // warm the font caches
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < frames; ++i) paint();
  std::chrono::duration<double, std::milli> spent = std::chrono::steady_clock::now() - start;
  return spent.count() / frames;
}

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  int frames = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50;
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bitmap = CreateCompatibleBitmap(dc, kColumns * kCell, kRows * kLine);
  SelectObject(dc, bitmap);
  LOGFONT lf{};
  lf.lfHeight = -16;
  lf.lfCharSet = SHIFTJIS_CHARSET;
  std::snprintf(lf.lfFaceName, sizeof lf.lfFaceName, "FixedSys");
  HFONT font = CreateFontIndirect(&lf);
  SelectObject(dc, font);
  SetBkColor(dc, RGB(255, 255, 255));
  SetTextColor(dc, RGB(0, 0, 0));
  std::vector<std::string> lines;
  for (int r = 0; r < kRows; ++r) lines.push_back(lineOf(r));
  std::vector<INT> advances(kColumns, kCell);

  double runs = millisecondsPerFrame(frames, [&] {
    for (int r = 0; r < kRows; ++r) {
      RECT cell{0, r * kLine, kColumns * kCell, (r + 1) * kLine};
      ExtTextOut(dc, 0, r * kLine, ETO_OPAQUE, &cell, lines[r].data(), kColumns, advances.data());
    }
  });
  double cells = millisecondsPerFrame(frames, [&] {
    SetBkMode(dc, OPAQUE);
    for (int r = 0; r < kRows; ++r) {
      const std::string& line = lines[r];
      for (int c = 0; c < kColumns;) {
        int n = QorIsLeadByte(static_cast<unsigned char>(line[c])) ? 2 : 1;
        TextOut(dc, c * kCell, r * kLine, line.data() + c, n);
        c += n;
      }
    }
  });
  std::printf("80x25 grid, %d frames\n", frames);
  std::printf("  one glyph run per line:  %8.3f ms per screen\n", runs);
  std::printf("  one text call per cell:  %8.3f ms per screen\n", cells);
  std::printf("  ratio:                   %8.2f\n", cells / runs);
  DeleteDC(dc);
  DeleteObject(bitmap);
  DeleteObject(font);
  return 0;
}
