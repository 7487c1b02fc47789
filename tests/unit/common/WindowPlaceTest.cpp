// Where a dialog's live page first shows: beside the dialog, never over it where the screen has
// room, and the switch that carries the place to Helmview.
#include <gtest/gtest.h>

#include "uWindowPlace.h"

namespace {

TEST(WindowPlace, BesideTheDialogOnTheSideWithMoreRoom) {
  const TWindowPlace Screen{0, 0, 1920, 1040};
  struct {
    const char* Name;
    TWindowPlace Dialog;
    TWindowPlace Expected;
  } const Cases[] = {
      // Centred: room on both sides, the right is taken, as wide as it has room for.
      {"centred", {776, 131, 367, 516}, {1143, 131, 777, 768}},
      // Near the right edge: the left side, touching the dialog.
      {"right", {1500, 100, 367, 516}, {476, 100, 1024, 768}},
      // Little room either side: the smallest size on the roomier side, kept on the screen.
      {"narrow", {600, 500, 800, 516}, {0, 272, 647, 768}},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    const TWindowPlace Place = PlaceBeside(Case.Dialog, Screen);
    EXPECT_EQ(Place, Case.Expected);
    EXPECT_GE(Place.Left, Screen.Left);
    EXPECT_LE(Place.Left + Place.Width, Screen.Left + Screen.Width);
    EXPECT_GE(Place.Top, Screen.Top);
    EXPECT_LE(Place.Top + Place.Height, Screen.Top + Screen.Height);
  }
  // Where there is room, nothing of the dialog is covered.
  const TWindowPlace Dialog{776, 131, 367, 516};
  const TWindowPlace Place = PlaceBeside(Dialog, Screen);
  EXPECT_TRUE(Place.Left >= Dialog.Left + Dialog.Width || Place.Left + Place.Width <= Dialog.Left);
}

TEST(WindowPlace, TheSwitchCarriesThePlaceAndRefusesAnythingElse) {
  const TWindowPlace Place{-10, 20, 647, 358};
  const std::string Argument = WindowPlaceArgument(Place);
  ASSERT_EQ(Argument.rfind(WINDOW_PLACE_SWITCH, 0), 0u);
  TWindowPlace Read;
  ASSERT_TRUE(ReadWindowPlace(Argument.substr(std::string(WINDOW_PLACE_SWITCH).size()), Read));
  EXPECT_EQ(Read, Place);
  for (const char* Bad : {"", "1,2,3", "1,2,3,4,5", "1,2,0,4", "1,2,3,-4", "1, 2,3,4", "a,b,c,d",
                          "1,2,3,4,", "99999999999,2,3,4"}) {
    TWindowPlace Kept{1, 1, 1, 1};
    EXPECT_FALSE(ReadWindowPlace(Bad, Kept)) << Bad;
    EXPECT_EQ(Kept, (TWindowPlace{1, 1, 1, 1})) << Bad;
  }
}

} // namespace
