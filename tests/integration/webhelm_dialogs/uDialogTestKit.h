#pragma once
// What the browser dialog tests share: the Webhelm plug-in loaded into the test program by the
// fake host (so the dialogs find Helmview, the settings store and the dialog scale),
// parameter blocks in host memory, and the driving of modal dialogs.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <functional>
#include <string>

#include "AFPlugin.h"
#include "uFakeHost.h"

// Folder of Helmview and kvhost (<build>/bin).
std::string BuildBinFolder();
// Loads Webhelm's data module once, with this program as its host; false when it did not load.
bool LoadWebhelm();
// What the plug-in handed its host: the entry points of its actions.
PAFPluginInfo WebhelmInfo();
// Times the memory lent by the host was given back with a wrong size.
int WrongFrees();

// A parameter block in host memory, as the host keeps it with the action.
struct TStoredParams {
  TAFActionParams Params{};
  TStoredParams(); // never configured: no block
  explicit TStoredParams(const std::string& Text);
  ~TStoredParams();
  std::string Text() const;
  // The value of one key in the block.
  std::string Value(const std::string& Name) const { return TParamList(Params).Values(Name); }
};

// Runs Act on the next modal window of type T as soon as it is up (within 60 s), from the
// event loop of whatever modal call opens it; a window still open after Act is rejected.
template <class T> void OnNextModal(std::function<void(T&)> Act, bool* Done = nullptr) {
  auto* Timer = new QTimer;
  Timer->setInterval(10);
  auto Left = std::make_shared<int>(6000);
  QObject::connect(Timer, &QTimer::timeout, [Timer, Act, Left, Done] {
    auto* Window = qobject_cast<T*>(QApplication::activeModalWidget());
    if (!Window && --*Left > 0)
      return;
    Timer->stop();
    Timer->deleteLater();
    if (!Window) {
      ADD_FAILURE() << "no modal window appeared";
      return;
    }
    Act(*Window);
    if (Done)
      *Done = true;
    if (Window->isVisible())
      Window->reject();
  });
  Timer->start();
}

// Runs a configure routine and, once its dialog is up, lets Act work on it.
template <class TForm>
bool Configure(bool (*Routine)(TAFActionParams&), TAFActionParams& Params,
               std::function<void(TForm&)> Act) {
  bool Acted = false;
  OnNextModal<TForm>(Act, &Acted);
  const bool Result = Routine(Params);
  EXPECT_TRUE(Acted);
  return Result;
}

// The text of the message box that Trigger opens (which is then closed).
std::string MessageOf(const std::function<void()>& Trigger);
