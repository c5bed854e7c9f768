// The look of menus: a band of labels for the menu bar, a raised box of
// rows for popups, the selected item in the highlight colours, greyed
// items in grey, access keys underlined.
#include "menu_paint.h"

#include <QFontMetrics>

#include <algorithm>

#include "gdi_internal.h"

namespace qor::platform::menus {
namespace {

// Turns lists of shown items into rectangles and paints the items into them, for the menu bar and
// for popup menus. Text is measured in the same GUI font that draws it, so layout and painting
// agree. The bar works out its layout afresh on each paint, while the popup painter takes a layout
// that the caller got from popupLayout for the same items. Nothing is kept between calls, and both
// painters save and restore the QPainter they are given.
constexpr int kBarPadding = 6;  // each side of a bar label
constexpr int kRowHeight = 19;
constexpr int kSeparatorHeight = 8;
constexpr int kCheckWidth = 16;  // left margin of popup rows (check marks)
constexpr int kArrowWidth = 14;  // right margin (submenu arrows)
constexpr int kShortcutGap = 16;
constexpr int kFrame = 2;

QFont menuFont() { return gdi::qtFont(gdi::stockFont(DEFAULT_GUI_FONT)); }

// Item text stays in CP932 until here, so offsets and substrings elsewhere count CP932 bytes. A
// piece passed in must not end in the middle of a double-byte character, or that character cannot
// be converted.
QString qtext(const std::string& cp932) { return QString::fromStdString(Cp932ToUtf8(cp932)); }

QColor sysColour(int index) {
  DWORD c = GetSysColor(index);
  return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}

int textWidth(const QFontMetrics& metrics, const std::string& cp932) {
  return metrics.horizontalAdvance(qtext(cp932));
}

// A label at its left edge and vertical centre, its access key underlined.
void drawLabel(QPainter& painter, const QRect& area, const ShownItem& item, const QColor& colour) {
  QFontMetrics metrics(painter.font());
  // Centres the span from ascent to descent. With a height of 19, ascent 11 and descent 3 the
  // baseline lies 13 below the top, so the text covers 2 to 16.
  int baseline = area.top() + (area.height() + metrics.ascent() - metrics.descent()) / 2;
  painter.setPen(colour);
  painter.drawText(QPoint(area.left(), baseline), qtext(item.label));
  if (item.accessIndex < 0) return;
  // The underline starts where the text before the access key ends, so that part is measured on
  // its own.
  int x =
      area.left() + textWidth(metrics, item.label.substr(0, static_cast<size_t>(item.accessIndex)));
  // A double-byte access key has to be measured as a whole pair, since its first byte alone is no
  // character.
  size_t length =
      IsDBCSLeadByte(static_cast<BYTE>(item.label[static_cast<size_t>(item.accessIndex)])) ? 2 : 1;
  int width = textWidth(metrics, item.label.substr(static_cast<size_t>(item.accessIndex), length));
  painter.fillRect(x, baseline + 1, width, 1, colour);
}

// Grey wins over selection: a greyed item keeps its grey text even on the highlight colour.
QColor textColour(const Item& item, bool selected) {
  if (item.flags & (MF_GRAYED | MF_DISABLED)) return sysColour(COLOR_GRAYTEXT);
  return sysColour(selected ? COLOR_HIGHLIGHTTEXT : COLOR_MENUTEXT);
}

}  // namespace

// Gives one rectangle per item, separators included, so an index into the result is also the
// item's position in the menu. Labels 30 and 40 pixels wide give rectangles at x 0 with width 42
// and at x 42 with width 52.
std::vector<QRect> barLayout(const std::vector<ShownItem>& items) {
  QFontMetrics metrics(menuFont());
  std::vector<QRect> rects;
  int x = 0;
  for (const ShownItem& item : items) {
    int width = (item.item.flags & MF_SEPARATOR) ? kBarPadding
                                                 : textWidth(metrics, item.label) + 2 * kBarPadding;
    rects.emplace_back(x, 0, width, kBarHeight);
    x += width;
  }
  return rects;
}

void paintBar(QPainter& painter, const QRect& band, const std::vector<ShownItem>& items, int hot,
              bool open) {
  painter.save();
  painter.setFont(menuFont());
  painter.fillRect(band, sysColour(COLOR_MENU));
  painter.fillRect(band.left(), band.bottom(), band.width(), 1, sysColour(COLOR_BTNSHADOW));
  std::vector<QRect> rects = barLayout(items);
  for (size_t i = 0; i < items.size(); ++i) {
    if (items[i].item.flags & MF_SEPARATOR) continue;
    // The layout starts at 0,0 and is moved to the band. One pixel is taken off the bottom so that
    // a highlight does not cover the shadow line drawn there.
    QRect r = rects[i].translated(band.topLeft()).adjusted(0, 0, 0, -1);
    bool selected = static_cast<int>(i) == hot;
    if (selected) {
      // A bar item that is selected while its popup is closed gets only an outline, and its text
      // keeps the normal menu colour.
      if (open) {
        painter.fillRect(r, sysColour(COLOR_HIGHLIGHT));
      } else {
        painter.setPen(sysColour(COLOR_BTNSHADOW));
        // drawRect with a one-pixel pen reaches one pixel past the rectangle's width and height,
        // hence the smaller rectangle.
        painter.drawRect(r.adjusted(0, 0, -1, -1));
      }
    }
    drawLabel(painter, r.adjusted(kBarPadding, 0, 0, 0), items[i],
              textColour(items[i].item, selected && open));
  }
  painter.restore();
}

// Stacks the rows first and sets their widths afterwards, as the widest label and shortcut are
// known only at the end. For a label of 60 with a shortcut of 40, a separator and a label of 50,
// the rows start at y 2, 21 and 29, shortcutX is 94 and the size is 150 by 50.
PopupLayout popupLayout(const std::vector<ShownItem>& items) {
  QFontMetrics metrics(menuFont());
  PopupLayout layout;
  int labels = 0;
  int shortcuts = 0;
  int y = kFrame;
  for (const ShownItem& item : items) {
    int height = (item.item.flags & MF_SEPARATOR) ? kSeparatorHeight : kRowHeight;
    layout.rows.emplace_back(kFrame, y, 0, height);
    y += height;
    labels = std::max(labels, textWidth(metrics, item.label));
    shortcuts = std::max(shortcuts, textWidth(metrics, item.shortcut));
  }
  layout.shortcutX = kFrame + kCheckWidth + labels + kShortcutGap;
  int width = layout.shortcutX + shortcuts + kArrowWidth + kFrame;
  for (QRect& row : layout.rows) row.setWidth(width - 2 * kFrame);
  layout.size = QSize(width, y + kFrame);
  return layout;
}

void paintPopup(QPainter& painter, const PopupLayout& layout, const std::vector<ShownItem>& items,
                int selected) {
  painter.save();
  painter.setFont(menuFont());
  QRect box(QPoint(0, 0), layout.size);
  painter.fillRect(box, sysColour(COLOR_MENU));
  // A raised frame: light top and left, dark bottom and right.
  painter.fillRect(0, 0, box.width(), 1, sysColour(COLOR_3DLIGHT));
  painter.fillRect(0, 0, 1, box.height(), sysColour(COLOR_3DLIGHT));
  // The dark edges come after the light ones and so own the top right and bottom left corners.
  painter.fillRect(0, box.height() - 1, box.width(), 1, sysColour(COLOR_3DDKSHADOW));
  painter.fillRect(box.width() - 1, 0, 1, box.height(), sysColour(COLOR_3DDKSHADOW));
  painter.fillRect(1, box.height() - 2, box.width() - 2, 1, sysColour(COLOR_BTNSHADOW));
  painter.fillRect(box.width() - 2, 1, 1, box.height() - 2, sysColour(COLOR_BTNSHADOW));
  for (size_t i = 0; i < items.size() && i < layout.rows.size(); ++i) {
    const QRect& row = layout.rows[i];
    const Item& item = items[i].item;
    if (item.flags & MF_SEPARATOR) {
      // A shadow line directly above a light one looks like a groove. In a row of height 8 they
      // lie 3 and 4 pixels below its top. A separator is never highlighted, even if `selected`
      // names it.
      int mid = row.top() + row.height() / 2;
      painter.fillRect(row.left() + 1, mid - 1, row.width() - 2, 1, sysColour(COLOR_BTNSHADOW));
      painter.fillRect(row.left() + 1, mid, row.width() - 2, 1, sysColour(COLOR_BTNHIGHLIGHT));
      continue;
    }
    bool hot = static_cast<int>(i) == selected;
    if (hot) painter.fillRect(row, sysColour(COLOR_HIGHLIGHT));
    QColor colour = textColour(item, hot);
    if ((item.flags & MF_CHECKED) && (item.flags & MFT_RADIOCHECK)) {
      // A bullet in the left margin.
      painter.setPen(Qt::NoPen);
      painter.setBrush(colour);
      painter.drawEllipse(QPoint(row.left() + kCheckWidth / 2, row.top() + row.height() / 2), 3, 3);
      // drawLabel sets its own pen but not the brush, so only the brush is put back.
      painter.setBrush(Qt::NoBrush);
    } else if (item.flags & MF_CHECKED) {
      // A tick in the left margin.
      QPen pen(colour, 2);
      painter.setPen(pen);
      int cx = row.left() + kCheckWidth / 2;
      int cy = row.top() + row.height() / 2;
      // The two strokes meet at the lowest point. For the first row, cx is 10 and cy is 11, so the
      // tick runs from 6,11 over 9,14 to 14,8.
      painter.drawLine(cx - 4, cy, cx - 1, cy + 3);
      painter.drawLine(cx - 1, cy + 3, cx + 4, cy - 3);
    }
    // drawLabel uses only the left edge and the vertical extent, so the width given here neither
    // clips nor aligns the text.
    drawLabel(painter, QRect(row.left() + kCheckWidth, row.top(), row.width(), row.height()),
              items[i], colour);
    if (!items[i].shortcut.empty()) {
      // A fresh ShownItem has accessIndex -1, so the shortcut is drawn without an underline.
      ShownItem right;
      right.label = items[i].shortcut;
      drawLabel(painter, QRect(layout.shortcutX, row.top(), row.width(), row.height()), right,
                colour);
    }
    if (item.flags & MF_POPUP) {
      // A small arrow to the right.
      int ax = row.right() - kArrowWidth / 2 - 1;
      int ay = row.top() + row.height() / 2;
      // Four columns, 7, 5, 3 and 1 pixels high from left to right, form a triangle that points
      // right.
      for (int k = 0; k < 4; ++k) painter.fillRect(ax - 2 + k, ay - 3 + k, 1, 7 - 2 * k, colour);
    }
  }
  painter.restore();
}

}  // namespace qor::platform::menus
