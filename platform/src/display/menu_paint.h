// How menus look (internal): the layout and painting of the menu bar band
// and of popup menus, in the Japanese user-interface font.
#pragma once

#include <QPainter>
#include <QRect>

#include "menu_internal.h"

namespace qor::platform::menus {

constexpr int kBarHeight = 19;

// The bar's items from the left, one line (window coordinates, the band at
// the top).
std::vector<QRect> barLayout(const std::vector<ShownItem>& items);
// `hot` is the selected item (-1: none); `open` whether its popup shows.
void paintBar(QPainter& painter, const QRect& band, const std::vector<ShownItem>& items, int hot,
              bool open);

struct PopupLayout {
  QSize size;
  std::vector<QRect> rows;  // per item, popup client coordinates
  int shortcutX = 0;        // where the right-hand parts start
};
PopupLayout popupLayout(const std::vector<ShownItem>& items);
void paintPopup(QPainter& painter, const PopupLayout& layout, const std::vector<ShownItem>& items,
                int selected);

}  // namespace qor::platform::menus
