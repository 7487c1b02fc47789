/*
 * Works out a window rectangle beside a dialog and carries it as text between two programs.
 * WindowPlaceArgument writes the four numbers after the switch, and ReadWindowPlace takes them
 * back without the switch.
 */
#include "uWindowPlace.h"

#include <algorithm>
#include <vector>

#include "uText.h"

namespace {

constexpr int WantedWidth = 1024;
constexpr int WantedHeight = 768;
constexpr int LeastWidth = 647;
constexpr int LeastHeight = 358;

} // namespace

std::string WindowPlaceArgument(const TWindowPlace& Place) {
  return std::string(WINDOW_PLACE_SWITCH) + std::to_string(Place.Left) + "," +
         std::to_string(Place.Top) + "," + std::to_string(Place.Width) + "," +
         std::to_string(Place.Height);
}

bool ReadWindowPlace(const std::string& Value, TWindowPlace& Place) {
  const std::vector<std::string> Items = SplitStrict(Value, ',');
  int Numbers[4];
  if (Items.size() != 4)
    return false;
  for (size_t I = 0; I < 4; ++I)
    if (!TryStrToInt(Items[I], Numbers[I]))
      return false;
  // Left and top may be negative, as on a screen left of the main one.
  if (Numbers[2] <= 0 || Numbers[3] <= 0)
    return false;
  Place = {Numbers[0], Numbers[1], Numbers[2], Numbers[3]};
  return true;
}

TWindowPlace PlaceBeside(const TWindowPlace& Dialog, const TWindowPlace& Screen) {
  const int ScreenRight = Screen.Left + Screen.Width;
  const int ScreenBottom = Screen.Top + Screen.Height;
  const int RightRoom = ScreenRight - (Dialog.Left + Dialog.Width);
  const int LeftRoom = Dialog.Left - Screen.Left;
  const bool Right = RightRoom >= LeftRoom;
  TWindowPlace Place;
  // On a screen of 1920 by 1040 at 0,0, a dialog at 300,200 sized 600 by 500 leaves 1020 on the
  // right and 300 on the left, so the window is 1020 by 768 at 900,200. A dialog from 500 to 1500
  // leaves 420 and 500: the left side wins, the width rises to 647, and Left stops at 0,
  // overlapping the dialog.
  Place.Width = std::max(LeastWidth, std::min(WantedWidth, std::max(RightRoom, LeftRoom)));
  Place.Height = std::max(LeastHeight, std::min(WantedHeight, Screen.Height));
  Place.Left = Right ? std::min(Dialog.Left + Dialog.Width, ScreenRight - Place.Width)
                     : std::max(Dialog.Left - Place.Width, Screen.Left);
  Place.Top = std::max(Screen.Top, std::min(Dialog.Top, ScreenBottom - Place.Height));
  return Place;
}
