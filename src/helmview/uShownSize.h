#pragma once
// Waiting for the page to be shown at its view's new size after the window has been resized (a
// snapshot that maximises first): the engine tells of no frame it has shown, so the page's own
// view of its size is asked, two animation frames at that size are let pass, and then the view's
// own drawing of what the page drew (or the time that drawing takes, when it came first).
class QWebEngineView;

// Runs the event loop until View's page is laid out at the view's size and has drawn since, and
// the view has shown that, or LimitMs have passed.
void AwaitShownAtSize(QWebEngineView* View, int LimitMs);
