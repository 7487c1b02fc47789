/*
 * Renders a window into an image of three bytes per pixel and writes such an image as JPEG, GIF,
 * PNG or BMP. SaveSnapshot converts the picture once and hands it to one writer: libjpeg and
 * giflib get its pixels directly, so they depend on that layout, while PNG and BMP go through Qt.
 * Each writer returns false with Error filled, and flushes its file before it reports success,
 * because buffered bytes can still fail to reach the disk. After a failed write the incomplete
 * file is removed, by SaveGif itself for GIF and by SaveSnapshot for the rest.
 */
#include "uScreenCapture.h"

#include <QFile>
#include <QImageWriter>
#include <QPixmap>
#include <QWidget>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <gif_lib.h>
#include <jpeglib.h>
#include <memory>
#include <vector>

namespace {

// Closes the stream when its unique_ptr goes. The pointer calls this only when it is not null, so
// a failed fopen needs no test here. The result of fclose is dropped, which is why the writers
// flush and check the stream first.
struct TFileCloser {
  void operator()(FILE* File) const { std::fclose(File); }
};

// Manager must stay the first member: libjpeg knows only the address of Manager, and JpegErrorExit
// casts that address back to the whole structure to reach Jump.
struct TJpegError {
  jpeg_error_mgr Manager;
  std::jmp_buf Jump;
};

// libjpeg expects this handler not to return, and its default one ends the process. The jump goes
// back to the setjmp in SaveJpeg, whose frame is still active whenever the library calls this.
void JpegErrorExit(j_common_ptr Info) {
  std::longjmp(reinterpret_cast<TJpegError*>(Info->err)->Jump, 1);
}

// Expects Image in Format_RGB888. File is created before setjmp, so the jump back skips no
// destructor and the stream is closed on each return.
bool SaveJpeg(const QImage& Image, const std::string& FileName, std::string& Error) {
  std::unique_ptr<FILE, TFileCloser> File(std::fopen(FileName.c_str(), "wb"));
  if (!File) {
    Error = std::strerror(errno);
    return false;
  }
  jpeg_compress_struct Info;
  TJpegError Err;
  // The error manager is attached before jpeg_create_compress, since that call can itself report
  // an error.
  Info.err = jpeg_std_error(&Err.Manager);
  Err.Manager.error_exit = JpegErrorExit;
  // setjmp gives 0 when first passed, and 1 when JpegErrorExit jumps back here from any library
  // call below.
  if (setjmp(Err.Jump)) {
    jpeg_destroy_compress(&Info);
    Error = "The JPEG image cannot be written";
    return false;
  }
  jpeg_create_compress(&Info);
  jpeg_stdio_dest(&Info, File.get());
  Info.image_width = JDIMENSION(Image.width());
  Info.image_height = JDIMENSION(Image.height());
  Info.input_components = 3;
  Info.in_color_space = JCS_RGB;
  // The defaults depend on in_color_space, so that is set before; the quality comes after, or the
  // defaults would overwrite it.
  jpeg_set_defaults(&Info);
  jpeg_set_quality(&Info, 100, TRUE);
  jpeg_start_compress(&Info, TRUE);
  while (Info.next_scanline < Info.image_height) {
    // Rows are fetched one by one because QImage pads each to a multiple of four bytes: 5 pixels
    // take 15 bytes but the next row starts at 16. libjpeg's row type is not const, though it only
    // reads the row.
    JSAMPROW Row = const_cast<JSAMPROW>(Image.constScanLine(int(Info.next_scanline)));
    jpeg_write_scanlines(&Info, &Row, 1);
  }
  jpeg_finish_compress(&Info);
  jpeg_destroy_compress(&Info);
  if (std::fflush(File.get()) != 0 || std::ferror(File.get())) {
    Error = std::strerror(errno);
    return false;
  }
  return true;
}

// Removes what a failed write left of a file of ours; a device such as /dev/full stays.
void RemovePartialFile(const std::string& FileName) {
  // With an error code given, neither call throws, and a missing file just counts as not regular.
  // The writer's own message in Error stays as it is.
  std::error_code Ignored;
  if (std::filesystem::is_regular_file(FileName, Ignored))
    std::filesystem::remove(FileName, Ignored);
}

// Writes the one image of Indexes with Palette to Gif, which is closed and freed on every path.
bool WriteGif(GifFileType* Gif, int Width, int Height, int ColorCount,
              std::vector<GifColorType>& Palette, const std::vector<GifByteType>& Indexes,
              std::string& Error) {
  // A GIF palette holds a power of two entries.
  int MapSize = 2;
  // Five colours give 2, 4, then 8 entries; 256 colours stay 256. GifMakeMapObject returns nullptr
  // for a size that is no power of two.
  while (MapSize < ColorCount)
    MapSize *= 2;
  Palette.resize(size_t(MapSize));
  Gif->SWidth = Width;
  Gif->SHeight = Height;
  Gif->SColorResolution = 8;
  Gif->SBackGroundColor = 0;
  Gif->SColorMap = GifMakeMapObject(MapSize, Palette.data());
  SavedImage* Frame = Gif->SColorMap ? GifMakeSavedImage(Gif, nullptr) : nullptr;
  // The library frees the raster with the file structure.
  auto* Raster = static_cast<GifByteType*>(std::malloc(Indexes.size()));
  int Code = 0;
  // Until Raster is stored in Frame it belongs to this function, so it is freed here separately;
  // closing Gif frees the map and the frame made so far.
  if (!Frame || !Raster) {
    std::free(Raster);
    EGifCloseFile(Gif, &Code);
    Error = "Not enough memory for the GIF image";
    return false;
  }
  std::memcpy(Raster, Indexes.data(), Indexes.size());
  Frame->ImageDesc.Left = 0;
  Frame->ImageDesc.Top = 0;
  Frame->ImageDesc.Width = Width;
  Frame->ImageDesc.Height = Height;
  Frame->ImageDesc.Interlace = false;
  // Without a map of its own the frame uses the global one in SColorMap, to which Indexes refer.
  Frame->ImageDesc.ColorMap = nullptr;
  Frame->RasterBits = Raster;
  // EGifSpew closes and frees Gif when it succeeds, and leaves it open when it fails.
  if (EGifSpew(Gif) != GIF_OK) {
    EGifCloseFile(Gif, &Code);
    Error = "The GIF file cannot be written";
    return false;
  }
  return true;
}

// giflib's output callback; UserData is the stream SaveGif gave to EGifOpen. Returning the count
// really written lets the library notice a short write.
int WriteToFile(GifFileType* Gif, const GifByteType* Data, int Length) {
  return int(std::fwrite(Data, 1, size_t(Length), static_cast<FILE*>(Gif->UserData)));
}

// Splits the pixels into three colour planes, lets giflib choose a palette and an index per pixel,
// then has WriteGif encode them. The file is opened only after the colours are reduced, so a
// failure there leaves an existing file alone.
bool SaveGif(const QImage& Image, const std::string& FileName, std::string& Error) {
  const int Width = Image.width(), Height = Image.height();
  const size_t Pixels = size_t(Width) * size_t(Height);
  std::vector<GifByteType> Red(Pixels), Green(Pixels), Blue(Pixels), Indexes(Pixels);
  for (int Y = 0; Y < Height; ++Y) {
    const uchar* Line = Image.constScanLine(Y);
    for (int X = 0; X < Width; ++X) {
      // The planes have no row padding, unlike Line: at width 4, the pixel X 2, Y 1 goes to index
      // 6, while its red byte is Line[6] of row 1.
      const size_t I = size_t(Y) * size_t(Width) + size_t(X);
      Red[I] = Line[3 * X];
      Green[I] = Line[3 * X + 1];
      Blue[I] = Line[3 * X + 2];
    }
  }
  // Goes in as the largest palette allowed and comes back as the number of colours the palette
  // received.
  int ColorCount = 256;
  std::vector<GifColorType> Palette(256);
  if (GifQuantizeBuffer(unsigned(Width), unsigned(Height), &ColorCount, Red.data(), Green.data(),
                        Blue.data(), Indexes.data(), Palette.data()) != GIF_OK) {
    Error = "The colours cannot be reduced to a palette";
    return false;
  }
  // Written through our own stream, so that the file gets the permissions of the other formats
  // and is closed on every path.
  std::unique_ptr<FILE, TFileCloser> File(std::fopen(FileName.c_str(), "wb"));
  if (!File) {
    Error = std::strerror(errno);
    return false;
  }
  int Code = 0;
  GifFileType* Gif = EGifOpen(File.get(), WriteToFile, &Code);
  bool Written = false;
  if (!Gif)
    Error = GifErrorString(Code) ? GifErrorString(Code) : "The GIF file cannot be created";
  else
    Written = WriteGif(Gif, Width, Height, ColorCount, Palette, Indexes, Error);
  // Success of WriteGif only means the stream took the bytes; the flush shows whether they could
  // be written out.
  if (Written && (std::fflush(File.get()) != 0 || std::ferror(File.get()))) {
    Error = std::strerror(errno);
    Written = false;
  }
  // Closes the stream before the file may be removed by name.
  File.reset();
  if (!Written)
    RemovePartialFile(FileName);
  return Written;
}

// Qt's writers do not report a write that failed on a full disk: the file's own errors do.
bool SaveWithQt(const QImage& Image, const std::string& FileName, const char* Format,
                std::string& Error) {
  QFile File(QString::fromStdString(FileName));
  if (!File.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
    Error = File.errorString().toStdString();
    return false;
  }
  QImageWriter Writer(&File, Format);
  // The flush pushes buffered data out, so a write error shows in the result before the file is
  // closed.
  const bool Written = Writer.write(Image) && File.flush();
  File.close();
  if (Written && File.error() == QFileDevice::NoError)
    return true;
  // UnknownError is also what the writer holds when it has met no error, so then the file's
  // message is the useful one.
  Error = Writer.error() != QImageWriter::UnknownError ? Writer.errorString().toStdString()
                                                       : File.errorString().toStdString();
  return false;
}

} // namespace

// The conversion drops any alpha channel. A window without area gives a null or empty image, which
// is reported as false.
bool CaptureWindow(QWidget* Window, QImage& Bitmap) {
  if (!Window)
    return false;
  Bitmap = Window->grab().toImage().convertToFormat(QImage::Format_RGB888);
  return !Bitmap.isNull() && Bitmap.width() > 0 && Bitmap.height() > 0;
}

bool SaveSnapshot(const QImage& Bitmap, const std::string& FileName, TSnapshotFormat Format,
                  std::string& Error) {
  // Makes the row layout certain whatever the caller passes; an image already in this format is
  // shared, not copied.
  const QImage Image = Bitmap.convertToFormat(QImage::Format_RGB888);
  bool Saved;
  switch (Format) {
  case sfJpeg:
    Saved = SaveJpeg(Image, FileName, Error);
    break;
  case sfGif:
    return SaveGif(Image, FileName, Error);
  case sfPng:
    Saved = SaveWithQt(Image, FileName, "PNG", Error);
    break;
  default:
    Saved = SaveWithQt(Image, FileName, "BMP", Error);
    break;
  }
  // Never a truncated picture under the name asked for.
  if (!Saved)
    RemovePartialFile(FileName);
  return Saved;
}
