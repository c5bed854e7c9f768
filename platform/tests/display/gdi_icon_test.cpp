// Icons: .ico files read by ExtractIcon (bitmaps with their masks, 32-bit
// alpha, PNG images), refused files, drawing with transparency, scaling,
// a brush and the mask alone, stock and module icons, icon statics.
#include <QBuffer>
#include <QImage>

#include <cstdio>
#include <cstring>
#include <functional>

#include "control_test_fixture.h"
#include "testsupport/temp_folder.h"

namespace {

using qor::test::pumpPending;

// Little-endian, as .ico files store numbers: 0x1234 goes in as 34 12. The casts drop whatever
// lies above the low 16 bits.
void put16(std::vector<uint8_t>& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
void put32(std::vector<uint8_t>& b, uint32_t v) {
  put16(b, v & 0xFFFF);
  put16(b, v >> 16);
}

// One icon image as an .ico file holds it: a bitmap information header
// with the doubled height, a palette for 4 bits, the colour rows and the
// mask rows, bottom up.  `pixel` gives 0xAARRGGBB (4 bits: the palette
// index), `clear` the mask bit.
std::vector<uint8_t> iconImage(int w, int h, int bits,
                               const std::function<uint32_t(int, int)>& pixel,
                               const std::function<bool(int, int)>& clear) {
  std::vector<uint8_t> b;
  put32(b, 40), put32(b, w), put32(b, 2 * h), put16(b, 1), put16(b, bits);
  // Six zero fields bring the 16 bytes above to the 40 that the header states as its size. A zero
  // colour count stands for a full palette, hence the 16 entries at 4 bits.
  for (int i = 0; i < 6; ++i) put32(b, 0);
  if (bits == 4) {
    // Entries 5 to 15 are zero, black. Written low byte first, 0x00RRGGBB lands as blue, green,
    // red, 0, the order a bitmap palette has.
    const uint32_t palette[16] = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};
    for (uint32_t c : palette) put32(b, c);
  }
  // Rows are padded to whole 32-bit words: 32 pixels at 24 bits are 768 bits, so 24 words or 96
  // bytes; 16 pixels give 48.
  size_t stride = ((static_cast<size_t>(w) * bits + 31) / 32) * 4;
  for (int y = h - 1; y >= 0; --y) {
    std::vector<uint8_t> row(stride, 0);
    for (int x = 0; x < w; ++x) {
      uint32_t c = pixel(x, y);
      if (bits == 32) {
        row[4 * x] = c & 0xFF, row[4 * x + 1] = (c >> 8) & 0xFF, row[4 * x + 2] = (c >> 16) & 0xFF,
                row[4 * x + 3] = c >> 24;
      } else if (bits == 24) {
        row[3 * x] = c & 0xFF, row[3 * x + 1] = (c >> 8) & 0xFF, row[3 * x + 2] = (c >> 16) & 0xFF;
      } else {
        // Two pixels share a byte, the even x in the high half, so the value is ORed in: indices 3
        // and 4 side by side give 0x34.
        row[x / 2] |= static_cast<uint8_t>((c & 0xF) << (x % 2 ? 0 : 4));
      }
    }
    b.insert(b.end(), row.begin(), row.end());
  }
  size_t maskStride = ((static_cast<size_t>(w) + 31) / 32) * 4;
  for (int y = h - 1; y >= 0; --y) {
    std::vector<uint8_t> row(maskStride, 0);
    for (int x = 0; x < w; ++x) {
      // The leftmost pixel is the highest bit: x = 12 sets 0x08 in byte 1.
      if (clear(x, y)) row[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
    }
    b.insert(b.end(), row.begin(), row.end());
  }
  return b;
}

// An .ico file of images (width, height, bits, bytes).
struct Image {
  int w, h, bits;
  std::vector<uint8_t> bytes;
};
// Writes a 6-byte header, a 16-byte entry per image, then the image bytes. The offsets are worked
// out before the images are written, so both loops must take them in the same order.
std::vector<uint8_t> iconFile(const std::vector<Image>& images) {
  std::vector<uint8_t> b;
  put16(b, 0), put16(b, 1), put16(b, static_cast<uint32_t>(images.size()));
  // The first image follows the directory: at 22 with one image, at 38 with two.
  uint32_t offset = static_cast<uint32_t>(6 + 16 * images.size());
  for (const Image& i : images) {
    b.push_back(static_cast<uint8_t>(i.w)), b.push_back(static_cast<uint8_t>(i.h)), b.push_back(0),
        b.push_back(0);
    // With the four bytes above these make the 16 of an entry; the offset is its last four, bytes
    // 18 to 21 of the file for the first image.
    put16(b, 1), put16(b, i.bits), put32(b, static_cast<uint32_t>(i.bytes.size())),
        put32(b, offset);
    // With two 24-bit images, 16 x 16 first: 40 + 768 + 64 = 872 bytes, so the second starts at 38
    // + 872 = 910.
    offset += static_cast<uint32_t>(i.bytes.size());
  }
  for (const Image& i : images) b.insert(b.end(), i.bytes.begin(), i.bytes.end());
  return b;
}

bool inHole(int x, int y) { return x >= 12 && x < 20 && y >= 12 && y < 20; }
bool inCorner(int x, int y) { return x < 4 && y >= 28; }

// 32 x 32: red left half, blue right half, a see-through square in the
// middle, and a corner that inverts what is under it.
std::vector<uint8_t> testIcon24() {
  return iconImage(
      32, 32, 24,
      [](int x, int y) -> uint32_t {
        // Drawing ANDs the ground with the mask and XORs the colour onto it, so a set mask bit
        // with black leaves the ground alone.
        if (inHole(x, y)) return 0;
        // A set mask bit with white inverts the ground: green 00FF00 becomes FF00FF.
        if (inCorner(x, y)) return 0xFFFFFF;
        return x < 16 ? 0xFF0000 : 0x0000FF;
      },
      [](int x, int y) { return inHole(x, y) || inCorner(x, y); });
}

// Tests that draw lay a green ground on the parent and read single pixels back with at(). On green
// the outcomes differ clearly: untouched stays green, inverted turns magenta.
class GdiIcon : public qor::test::ControlTest {
 protected:
  void onParentMessage(UINT, WPARAM, LPARAM) override {}
  // Returns the path even when the file can't be opened; the failed expectation is then recorded
  // and the test goes on.
  std::string write(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::string path = dir.path() + "/" + name;
    FILE* f = std::fopen(path.c_str(), "wb");
    EXPECT_NE(f, nullptr);
    if (f) {
      // An empty vector may have a null data(); the file is still created, with length 0.
      if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
      std::fclose(f);
    }
    return path;
  }
  // The window is shown and its pending messages handled before the fill, so that painting caused
  // by showing it does not come later and cover the green. The area reaches past the rightmost
  // icon drawn, which ends at x = 271.
  void greenGround() {
    ShowWindow(parent, SW_SHOW);
    pumpPending();
    HDC hdc = GetDC(parent);
    RECT all{0, 0, 300, 200};
    HBRUSH green = CreateSolidBrush(RGB(0, 255, 0));
    FillRect(hdc, &all, green);
    DeleteObject(green);
    ReleaseDC(parent, hdc);
  }
  COLORREF at(int x, int y) { return WindowImagePixel(parent, x, y); }
  qor::testing::TempFolder dir{"qor-icon"};
};

TEST_F(GdiIcon, ExtractedIconDrawsWithItsMaskScaledAndAlone) {
  // The small image comes first and is plain green, so taking the first one would fail the red and
  // blue checks.
  std::string path = write("two.ico", iconFile({{16, 16, 24,
                                                 iconImage(
                                                     16, 16, 24, [](int, int) { return 0x00FF00u; },
                                                     [](int, int) { return false; })},
                                                {32, 32, 24, testIcon24()}}));
  // Index -1 asks for the number of icons, returned as a handle value: two images of different
  // sizes are one icon.
  EXPECT_EQ(ExtractIcon(nullptr, path.c_str(), static_cast<UINT>(-1)), reinterpret_cast<HICON>(1));
  EXPECT_EQ(ExtractIcon(nullptr, path.c_str(), 1), nullptr) << "an .ico file holds one icon";
  HICON icon = ExtractIcon(nullptr, path.c_str(), 0);
  ASSERT_NE(icon, nullptr);
  greenGround();
  HDC hdc = GetDC(parent);
  EXPECT_TRUE(DrawIcon(hdc, 10, 10, icon)) << "the 32 x 32 image was chosen";
  // Half size halves the coordinates too: the hole's 12 to 19 become 6 to 9, so (107, 17), which
  // is (7, 7) in the icon, lies in it.
  EXPECT_TRUE(DrawIconEx(hdc, 100, 10, icon, 16, 16, 0, nullptr, DI_NORMAL));
  HBRUSH yellow = CreateSolidBrush(RGB(255, 255, 0));
  EXPECT_TRUE(DrawIconEx(hdc, 150, 10, icon, 0, 0, 0, yellow, DI_NORMAL));
  DeleteObject(yellow);
  EXPECT_TRUE(DrawIconEx(hdc, 200, 10, icon, 0, 0, 0, nullptr, DI_MASK));
  EXPECT_TRUE(DrawIconEx(hdc, 240, 10, icon, 0, 0, 0, nullptr, DI_IMAGE));
  ReleaseDC(parent, hdc);
  struct Pixel {
    int x, y;
    COLORREF colour;
    const char* what;
  };
  // Take off the icon's origin to find the pixel in the image: (11, 40) less (10, 10) is (1, 30),
  // inside the inverting corner.
  for (Pixel p :
       {Pixel{12, 15, RGB(255, 0, 0), "left half"}, Pixel{35, 15, RGB(0, 0, 255), "right half"},
        Pixel{25, 25, RGB(0, 255, 0), "the hole shows the ground"},
        Pixel{11, 40, RGB(255, 0, 255), "the corner inverts the ground"},
        Pixel{50, 25, RGB(0, 255, 0), "nothing beside the icon"},
        Pixel{102, 12, RGB(255, 0, 0), "scaled: left"},
        Pixel{113, 12, RGB(0, 0, 255), "scaled: right"},
        Pixel{107, 17, RGB(0, 255, 0), "scaled: hole"},
        Pixel{117, 17, RGB(0, 255, 0), "scaled: 16 wide"},
        Pixel{165, 25, RGB(255, 255, 0), "the brush under the hole"},
        Pixel{152, 15, RGB(255, 0, 0), "the icon over the brush"},
        Pixel{205, 15, RGB(0, 0, 0), "the mask: black where opaque"},
        Pixel{215, 25, RGB(0, 255, 0), "the mask leaves the hole"},
        Pixel{255, 25, RGB(0, 0, 0), "the image alone: black hole"}}) {
    EXPECT_EQ(at(p.x, p.y), p.colour) << p.what;
  }
  qor::test::saveImageIfAsked(parent);
  EXPECT_TRUE(DestroyIcon(icon));
  EXPECT_FALSE(DestroyIcon(icon));
  hdc = GetDC(parent);
  EXPECT_FALSE(DrawIcon(hdc, 10, 10, icon)) << "a destroyed icon";
  ReleaseDC(parent, hdc);
}

TEST_F(GdiIcon, AlphaAndPaletteAndPngImages) {
  // The mask bits are all set, so drawing by the mask would show: over green the blue half would
  // XOR to cyan. The left half has alpha 0x80 and its red is not premultiplied.
  std::string alpha = write(
      "alpha.ico",
      iconFile({{32, 32, 32,
                 iconImage(
                     32, 32, 32, [](int x, int) { return x < 16 ? 0x80FF0000u : 0xFF0000FFu; },
                     [](int, int) { return true; })}}));
  // Index 3 is blue and 4 white in iconImage's palette; the mask is set for columns 30 and 31
  // alone.
  std::string palette =
      write("palette.ico", iconFile({{32, 32, 4,
                                      iconImage(
                                          32, 32, 4, [](int x, int) { return x < 16 ? 3u : 4u; },
                                          [](int x, int) { return x >= 30; })}}));
  QImage png(32, 32, QImage::Format_ARGB32);
  png.fill(QColor(255, 128, 0));
  QByteArray pngBytes;
  QBuffer buffer(&pngBytes);
  buffer.open(QIODevice::WriteOnly);
  png.save(&buffer, "PNG");
  // The whole PNG file takes the place of header, colour rows and mask; the directory entry is the
  // usual one.
  std::string pngIcon = write(
      "png.ico", iconFile({{32, 32, 32, std::vector<uint8_t>(pngBytes.begin(), pngBytes.end())}}));
  greenGround();
  HDC hdc = GetDC(parent);
  HICON a = ExtractIcon(nullptr, alpha.c_str(), 0);
  HICON p = ExtractIcon(nullptr, palette.c_str(), 0);
  HICON g = ExtractIcon(nullptr, pngIcon.c_str(), 0);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(p, nullptr);
  ASSERT_NE(g, nullptr);
  DrawIcon(hdc, 10, 10, a);
  DrawIcon(hdc, 60, 10, p);
  DrawIcon(hdc, 110, 10, g);
  ReleaseDC(parent, hdc);
  // This is x = 5 in the icon: red 255 * 128 / 255 = 128 and green 255 * 127 / 255 = 127. The
  // tolerance of 2 leaves room for rounding.
  COLORREF half = at(15, 20);
  EXPECT_NEAR(GetRValue(half), 128, 2) << "half red over green";
  EXPECT_NEAR(GetGValue(half), 127, 2);
  EXPECT_EQ(at(35, 20), RGB(0, 0, 255)) << "alpha, not the mask, decides";
  EXPECT_EQ(at(65, 20), RGB(0, 0, 255)) << "palette entry 3";
  EXPECT_EQ(at(85, 20), RGB(255, 255, 255)) << "palette entry 4";
  EXPECT_EQ(at(91, 20), RGB(255, 0, 255)) << "masked white columns invert the ground";
  EXPECT_EQ(at(120, 20), RGB(255, 128, 0)) << "the PNG image";
  for (HICON i : {a, p, g}) DestroyIcon(i);
}

TEST_F(GdiIcon, FilesThatAreNoIconGiveNone) {
  std::vector<uint8_t> good = iconFile({{32, 32, 24, testIcon24()}});
  std::vector<uint8_t> outside = good;
  // The low byte of the offset turns 22 into 240; the image's 3240 bytes would then end at 3480,
  // past the file's 3262.
  outside[18] = 0xF0;  // the image's offset beyond the file
  std::vector<uint8_t> truncated(good.begin(), good.begin() + 200);
  std::vector<uint8_t> badBits = good;
  // The depth sits 14 bytes into the bitmap header, which starts at 22. The directory entry still
  // says 24.
  badBits[22 + 14] = 7;  // 7 bits per pixel
  std::vector<uint8_t> executable = {'M', 'Z', 0x90, 0, 3, 0, 0, 0, 4, 0};
  std::vector<uint8_t> bitmap = {'B', 'M', 0, 0, 0, 0};
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  for (const Case& c :
       {Case{"outside.ico", outside}, Case{"truncated.ico", truncated}, Case{"bits.ico", badBits},
        Case{"program.exe", executable}, Case{"picture.ico", bitmap}, Case{"empty.ico", {}}}) {
    std::string path = write(c.name, c.bytes);
    EXPECT_EQ(ExtractIcon(nullptr, path.c_str(), 0), nullptr) << c.name;
  }
  // Uses the file that the loop above wrote, so it has to stay after the loop.
  std::string program = dir.path() + "/program.exe";
  EXPECT_EQ(ExtractIcon(nullptr, program.c_str(), static_cast<UINT>(-1)), nullptr)
      << "no icons in a program";
  std::string missing = dir.path() + "/missing.ico";
  EXPECT_EQ(ExtractIcon(nullptr, missing.c_str(), 0), nullptr);
  EXPECT_EQ(ExtractIcon(nullptr, nullptr, 0), nullptr);
  EXPECT_FALSE(DestroyIcon(reinterpret_cast<HICON>(0x1234)));
}

// ---- Stock and module icons ----------------------------------------------------------

const std::vector<uint8_t>& moduleImageSmall() {
  // Static, because the resource table points at these bytes long after the call has returned.
  static auto bytes = iconImage(
      16, 16, 24, [](int, int) { return 0x00FF00u; }, [](int, int) { return false; });
  return bytes;
}
const std::vector<uint8_t>& moduleImageLarge() {
  static auto bytes = iconImage(
      32, 32, 4, [](int x, int) { return x < 16 ? 1u : 0u; }, [](int x, int) { return x >= 16; });
  return bytes;
}
// Like an .ico directory, but each entry ends in a 16-bit resource id instead of a 32-bit offset,
// 14 bytes in all. The ids 901 and 902 must match the RT_ICON entries registered in the test.
const std::vector<uint8_t>& moduleGroup() {
  static std::vector<uint8_t> bytes = [] {
    std::vector<uint8_t> b;
    put16(b, 0), put16(b, 1), put16(b, 2);
    b.push_back(16), b.push_back(16), b.push_back(0), b.push_back(0);
    put16(b, 1), put16(b, 24), put32(b, static_cast<uint32_t>(moduleImageSmall().size())),
        put16(b, 901);
    b.push_back(32), b.push_back(32), b.push_back(16), b.push_back(0);
    put16(b, 1), put16(b, 4), put32(b, static_cast<uint32_t>(moduleImageLarge().size())),
        put16(b, 902);
    return b;
  }();
  return bytes;
}

TEST_F(GdiIcon, StockAndModuleIconsAreSharedAndShownByStatics) {
  HICON application = LoadIcon(nullptr, IDI_APPLICATION);
  ASSERT_NE(application, nullptr);
  EXPECT_EQ(LoadIcon(nullptr, IDI_APPLICATION), application) << "shared";
  for (LPCSTR id : {IDI_HAND, IDI_QUESTION, IDI_EXCLAMATION, IDI_ASTERISK})
    EXPECT_NE(LoadIcon(nullptr, id), nullptr);
  EXPECT_EQ(LoadIcon(nullptr, MAKEINTRESOURCE(5)), nullptr);
  // Destroying a shared icon reports success yet must leave it usable: application is set into a
  // static further down.
  EXPECT_TRUE(DestroyIcon(application));
  HMODULE module = GetModuleHandle(nullptr);
  // A failed ASSERT leaves the test before UnregisterModuleResources; static storage keeps the
  // entries valid even then.
  static ResourceEntry table[3];
  table[0] = {RT_ICON, MAKEINTRESOURCE(901), moduleImageSmall().data(),
              static_cast<DWORD>(moduleImageSmall().size())};
  table[1] = {RT_ICON, MAKEINTRESOURCE(902), moduleImageLarge().data(),
              static_cast<DWORD>(moduleImageLarge().size())};
  table[2] = {RT_GROUP_ICON, MAKEINTRESOURCE(77), moduleGroup().data(),
              static_cast<DWORD>(moduleGroup().size())};
  RegisterModuleResources(module, table, 3);
  HICON seventySeven = LoadIcon(module, MAKEINTRESOURCE(77));
  ASSERT_NE(seventySeven, nullptr);
  EXPECT_EQ(LoadIcon(module, "#77"), seventySeven);
  EXPECT_EQ(LoadIcon(module, MAKEINTRESOURCE(78)), nullptr);
  greenGround();
  HWND fromName = CreateWindowEx(0, "STATIC", "#77", WS_CHILD | WS_VISIBLE | SS_ICON, 10, 10, 32,
                                 32, parent, nullptr, module, nullptr);
  HWND bySetting = CreateWindowEx(0, "STATIC", "", WS_CHILD | WS_VISIBLE | SS_ICON, 60, 10, 32, 32,
                                  parent, nullptr, nullptr, nullptr);
  EXPECT_EQ(SendMessage(fromName, STM_GETICON, 0, 0), reinterpret_cast<LRESULT>(seventySeven));
  EXPECT_EQ(SendMessage(bySetting, STM_SETICON, reinterpret_cast<WPARAM>(application), 0), 0);
  // STM_SETICON and STM_SETIMAGE set the same icon, and each returns the one it replaces: none at
  // first, then application.
  EXPECT_EQ(
      SendMessage(bySetting, STM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(seventySeven)),
      reinterpret_cast<LRESULT>(application));
  EXPECT_EQ(SendMessage(bySetting, STM_GETIMAGE, IMAGE_ICON, 0),
            reinterpret_cast<LRESULT>(seventySeven));
  pumpPending();
  EXPECT_EQ(at(15, 20), RGB(255, 0, 0)) << "the 32 x 32 image of the group";
  EXPECT_EQ(at(35, 20), GetSysColor(COLOR_3DFACE))
      << "its clear half shows the static's background";
  EXPECT_EQ(at(65, 20), RGB(255, 0, 0));
  // A dialog template's icon static names its icon by ordinal.
  std::vector<uint8_t> t;
  put32(t, WS_POPUP), put32(t, 0), put16(t, 1), put16(t, 0), put16(t, 0), put16(t, 100),
      put16(t, 60);
  t.push_back(0), t.push_back(0), t.push_back('I'), t.push_back(0);
  while (t.size() % 4) t.push_back(0);
  // Items start on a 4-byte boundary: 18 bytes of header and 4 of strings make 22, padded to 24.
  put32(t, WS_CHILD | WS_VISIBLE | SS_ICON), put32(t, 0), put16(t, 5), put16(t, 5), put16(t, 20),
      put16(t, 20);
  // 0xFFFF announces an ordinal: 0x82 is the STATIC class, 77 the icon in place of a text. The
  // last 0 says that no creation data follows.
  put16(t, 8332), put16(t, 0xFFFF), put16(t, 0x82), put16(t, 0xFFFF), put16(t, 77), put16(t, 0);
  HWND dialog = CreateDialogIndirectParam(
      module, reinterpret_cast<LPCDLGTEMPLATE>(t.data()), parent,
      [](HWND, UINT, WPARAM, LPARAM) -> INT_PTR { return FALSE; }, 0);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(SendDlgItemMessage(dialog, 8332, STM_GETICON, 0, 0),
            reinterpret_cast<LRESULT>(seventySeven));
  DestroyWindow(dialog);
  // Takes the entries out again, since the module is the test program itself and outlives this
  // test.
  UnregisterModuleResources(module, table);
}

}  // namespace
