#pragma once
// What an image file is, read from its own headers, whatever its name says.
#include <string>

struct TImageInfo {
  std::string Format; // "BMP", "JPEG", "PNG", "GIF" or "" when unknown
  int Width = 0;
  int Height = 0;
  int BitsPerPixel = 0; // BMP only
};

TImageInfo ReadImageInfo(const std::string& FileName);
