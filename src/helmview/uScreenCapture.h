#pragma once
// Pictures of Helmview's window: the capture and the four image files a snapshot can be.
#include <QImage>
#include <string>

class QWidget;

// SNAPSHOT's format item; any other value writes a BMP.
enum TSnapshotFormat { sfBmp = 0, sfJpeg = 1, sfPng = 2, sfGif = 3 };

// Renders the whole window (address bar, page, status bar) at its current size into a 24-bit
// image. False when nothing could be rendered.
bool CaptureWindow(QWidget* Window, QImage& Bitmap);

// Writes Bitmap to FileName whatever its extension says: BMP with 24 bits per pixel, JPEG of
// quality 100, PNG with the default settings, or GIF reduced to a palette of at most 256
// colours. An existing file is replaced. False with Error filled when it cannot be written.
bool SaveSnapshot(const QImage& Bitmap, const std::string& FileName, TSnapshotFormat Format,
                  std::string& Error);
