#pragma once
// Pictures of Helmview's window: the capture and the four image files a snapshot can be.
#include "../common/uExchange.h"

#include <QImage>
#include <string>

class QWidget;

// Renders the whole window (address bar, page, status bar) at its current size into a 24-bit
// image. False when nothing could be rendered.
bool CaptureWindow(QWidget* Window, QImage& Bitmap);

// Writes Bitmap to FileName whatever its extension says: BMP with 24 bits per pixel, JPEG of
// quality 100, PNG with the default settings, or GIF reduced to a palette of at most 256
// colours. An existing file is replaced. False with Error filled when it cannot be written.
bool SaveSnapshot(const QImage& Bitmap, const std::string& FileName, TSnapshotFormat Format,
                  std::string& Error);
