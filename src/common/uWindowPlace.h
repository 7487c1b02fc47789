#pragma once
// Where Helmview's window first appears when a settings dialog opens a live page: beside the
// dialog, at a size that shows the page. The client works the place out and hands it to
// Helmview on its command line ("--window=" + left,top,width,height).
#include <string>

struct TWindowPlace {
  int Left = 0;
  int Top = 0;
  int Width = 0;
  int Height = 0;
  bool operator==(const TWindowPlace&) const = default;
};

inline constexpr const char* WINDOW_PLACE_SWITCH = "--window=";

// The switch with its value.
std::string WindowPlaceArgument(const TWindowPlace& Place);
// The value after the switch: four decimal integers, width and height above 0. False (Place
// untouched) for anything else.
bool ReadWindowPlace(const std::string& Value, TWindowPlace& Place);

// A window of up to 1024 x 768, at least the browser's designed 647 x 358, within Screen (the
// free part of the dialog's screen), on the side of Dialog (its frame) with more room, and
// touching it; where neither side holds the smallest size it keeps to the screen's edge.
TWindowPlace PlaceBeside(const TWindowPlace& Dialog, const TWindowPlace& Screen);
