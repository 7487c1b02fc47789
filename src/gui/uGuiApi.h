#pragma once
// What the dialogs of both plug-ins share besides scaling: message boxes, enabling groups of
// controls, and a Qt application for hosts that have none.
#include <QWidget>
#include <string>

// Creates the Qt application object on the calling thread when the process has none (the
// offscreen platform when no display is set) and lets its event loop serve the thread's
// platform message queue. The object lives as long as the process.
void EnsureApplication();

// Modal box owned by the application: caption "Error", error icon.
void ShowErrorBox(const std::string& Text);
// Modal box: caption "Information", exclamation icon.
void ShowInfoBox(const std::string& Text);

// Enables or disables Control and what belongs to it: a label's buddy; the background of edit,
// combo, text and list controls (window colour when enabled, button face when disabled); the
// children of any other control.
void EnableControls(QWidget* Control, bool Enable);
