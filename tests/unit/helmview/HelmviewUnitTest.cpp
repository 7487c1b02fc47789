// Helmview's pieces without the browser: start-up values, download names, the referrer rule,
// the snapshot writers and the logon dialog.
#include "CoreApi.h"
#include "uBrowserPage.h"
#include "uCEFGlobal.h"
#include "uConsoleText.h"
#include "uDownloads.h"
#include "uExchange.h"
#include "uLogin.h"
#include "uScreenCapture.h"
#include "uTempFolder.h"
#include "uTestFiles.h"
#include "ui_uLogin.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QTest>
#include <QTimer>
#include <gif_lib.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// ---------------------------------------------------------------------------------------------

TEST(CEFConfig, DefaultsWithoutFile) {
  TTempFolder Dir;
  TCEFGlobal G;
  // The list stands for the program's argv: the first item is the program name, and with no second
  // item the client window stays 0.
  ReadCEFConfig(Dir.Path(), {"Helmview"}, G);
  EXPECT_EQ(G.CEFFolder, "cef");
  // TempFolder() ends in a slash, while the setting is held without one.
  EXPECT_EQ(G.TempFolder, ExcludeSlash(TempFolder()));
  EXPECT_EQ(G.AppFolder, Dir.Path());
  EXPECT_EQ(G.ClientWindow, 0u);
}

TEST(CEFConfig, ValuesAreTrimmedAndEmptyValuesKept) {
  TTempFolder Dir;
  // The blanks around the value and the tab go, the blank inside "engine files" stays.
  WriteWholeFile(Dir.File("CEFConfig.ini"), "[cef]\nceffolder=  engine files \t\nceftemp=\n");
  TCEFGlobal G;
  ReadCEFConfig(Dir.Path(), {"Helmview", "42"}, G);
  EXPECT_EQ(G.CEFFolder, "engine files");
  // A key that is present but empty counts as set: it does not fall back to the system's temporary
  // folder as a missing key does.
  EXPECT_EQ(G.TempFolder, "");
  EXPECT_EQ(G.ClientWindow, 42u);
}

TEST(CEFConfig, ScriptDialogsAreAcceptedUnlessDismissIsAskedFor) {
  // Dismiss is recognised despite its capital and the blanks around it. A missing, empty or
  // unknown value leaves the dialogs accepted.
  const struct {
    const char* File;
    bool Accept;
  } Cases[] = {{"", true},
               {"[cef]\ndialogs=accept\n", true},
               {"[cef]\ndialogs= Dismiss \n", false},
               {"[cef]\ndialogs=cancel\n", true},
               {"[cef]\ndialogs=\n", true}};
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.File);
    TTempFolder Dir;
    WriteWholeFile(Dir.File("CEFConfig.ini"), Case.File);
    TCEFGlobal G;
    ReadCEFConfig(Dir.Path(), {"Helmview"}, G);
    EXPECT_EQ(G.AcceptDialogs, Case.Accept);
  }
}

// Installed, Helmview's folder is read-only: the user's configuration folder comes first.
TEST(CEFConfig, UsersConfigurationFolderComesBeforeHelmviewsFolder) {
  TTempFolder Dir, Config;
  const char* Old = getenv("XDG_CONFIG_HOME");
  // A copy, because the pointer from getenv may no longer be valid once setenv has changed the
  // variable.
  const std::string Saved = Old ? Old : "";
  // Points at an empty folder, so that a configuration file of the user running the tests plays no
  // part here.
  setenv("XDG_CONFIG_HOME", Config.Path().c_str(), 1);
  WriteWholeFile(Dir.File("CEFConfig.ini"), "[cef]\nceffolder=beside\n");
  TCEFGlobal G;
  ReadCEFConfig(Dir.Path(), {"Helmview"}, G);
  // No webhelm/CEFConfig.ini exists below the configuration folder yet, so the file beside the
  // program is read.
  EXPECT_EQ(G.CEFFolder, "beside");
  fs::create_directories(Config.File("webhelm"));
  WriteWholeFile(fs::path(Config.Path()) / "webhelm" / "CEFConfig.ini",
                 "[cef]\nceffolder=configured\n");
  // The same G is filled again: the second read has to replace "beside", not merely fill in what
  // is empty.
  ReadCEFConfig(Dir.Path(), {"Helmview"}, G);
  EXPECT_EQ(G.CEFFolder, "configured");
  // The variable belongs to the whole process and outlives this test. One that was not set is
  // removed, as an empty value would not be the same state.
  if (Old)
    setenv("XDG_CONFIG_HOME", Saved.c_str(), 1);
  else
    unsetenv("XDG_CONFIG_HOME");
}

TEST(CEFConfig, TemporaryFolderIsTakenRelativeToHelmviewsFolder) {
  // <app> stands for the program's folder, which is a new temporary one for each case and so
  // unknown when the table is built. Relative values are joined to it and lose a leading "./" and
  // a closing slash; an absolute value is kept.
  const struct {
    std::string Value;
    std::string Expected;
  } Cases[] = {
      {"work/tmp", "<app>/work/tmp"},
      {"./tmp/", "<app>/tmp"},
      {"/var/tmp", "/var/tmp"},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Value);
    TTempFolder Dir;
    WriteWholeFile(Dir.File("CEFConfig.ini"), "[cef]\nceftemp=" + Case.Value + "\n");
    TCEFGlobal G;
    ReadCEFConfig(Dir.Path(), {"Helmview"}, G);
    std::string Expected = Case.Expected;
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // The 5 below is the length of "<app>": "<app>/tmp" becomes the folder's path followed by
    // "/tmp".
    if (Expected.rfind("<app>", 0) == 0)
      Expected = Dir.Path() + Expected.substr(5);
    EXPECT_EQ(G.TempFolder, Expected);
  }
}

TEST(CEFConfig, ClientWindowArgument) {
  // The whole argument has to be an unsigned decimal number that fits the handle; otherwise the
  // handle is 0. The first value does not fit in 32 bits, so it also shows that the handle is not
  // cut to that width.
  const struct {
    const char* Arg;
    HWND Expected;
  } Cases[] = {{"123456789012", 123456789012ull},
               {"0", 0},
               {"", 0},
               {"12a", 0},
               {"-5", 0},
               {"--type=renderer", 0},
               {"99999999999999999999999", 0}};
  TTempFolder Dir;
  for (const auto& C : Cases) {
    // New for each case, so that a handle accepted earlier cannot show up in a later result.
    TCEFGlobal G;
    ReadCEFConfig(Dir.Path(), {"Helmview", C.Arg}, G);
    EXPECT_EQ(G.ClientWindow, C.Expected) << C.Arg;
  }
}

TEST(CEFConfig, EngineFolderOnlyWhenItExists) {
  TTempFolder Dir;
  fs::create_directories(Dir.File("cef"));
  TCEFGlobal G;
  // The fields are set by hand, without ReadCEFConfig, so that only the lookup of the folder is
  // tested.
  G.AppFolder = Dir.Path();
  G.CEFFolder = "cef";
  EXPECT_EQ(EngineFolder(G), Dir.File("cef"));
  // An absolute folder is not joined to AppFolder, and its closing slash is dropped, so both
  // spellings give the same path.
  G.CEFFolder = Dir.File("cef") + "/";
  EXPECT_EQ(EngineFolder(G), Dir.File("cef"));
  G.CEFFolder = "missing";
  EXPECT_EQ(EngineFolder(G), "");
  // The empty name must not resolve to AppFolder itself, which does exist.
  G.CEFFolder = "";
  EXPECT_EQ(EngineFolder(G), "");
}

// The check looks where the environment points the engine: an empty engine folder lacks
// everything; the installed engine lacks nothing.
TEST(CEFConfig, MissingEngineFiles) {
  // QtWebEngine takes its paths from these variables. They are process-wide, so the test saves
  // them, clears them, and puts them back at the end.
  const char* Names[] = {"QTWEBENGINE_RESOURCES_PATH", "QTWEBENGINE_LOCALES_PATH",
                         "QTWEBENGINEPROCESS_PATH"};
  std::vector<std::pair<std::string, std::string>> Saved;
  for (const char* Name : Names) {
    // Only variables that are set are remembered, so the others stay unset after the restore.
    if (const char* V = std::getenv(Name))
      Saved.emplace_back(Name, V);
    unsetenv(Name);
  }
  // With none of the variables set the check falls back to the installed engine, so this line
  // needs a complete one on the machine.
  EXPECT_TRUE(MissingEngineFiles().empty());

  TTempFolder Dir;
  fs::create_directories(fs::path(Dir.Path()) / "cef" / "locales");
  WriteWholeFile(fs::path(Dir.Path()) / "cef" / "qtwebengine_resources.pak", "x");
  TCEFGlobal G;
  G.AppFolder = Dir.Path();
  G.CEFFolder = "cef";
  // MissingEngineFiles takes no argument and goes by the environment, so this call has to come
  // before it.
  PrepareEngineEnvironment(G);
  const std::vector<std::string> Missing = MissingEngineFiles();
  // The list holds full paths, so a name is joined to the engine folder before it is looked up.
  const auto Has = [&](const std::string& Name) {
    return std::find(Missing.begin(), Missing.end(),
                     (fs::path(Dir.Path()) / "cef" / Name).string()) != Missing.end();
  };
  EXPECT_TRUE(Has("QtWebEngineProcess"));
  // The file holds just "x" and still counts as there: the check is for presence, not for content.
  EXPECT_FALSE(Has("qtwebengine_resources.pak"));
  EXPECT_TRUE(Has("qtwebengine_resources_100p.pak"));
  EXPECT_TRUE(Has("locales/en-US.pak"));
  EXPECT_TRUE(Has("locales/zh-TW.pak"));

  // All three are cleared before the saved ones return; otherwise a variable set by
  // PrepareEngineEnvironment would go on pointing at the deleted temporary folder.
  for (const char* Name : Names)
    unsetenv(Name);
  for (const auto& [Name, Value] : Saved)
    setenv(Name.c_str(), Value.c_str(), 1);
}

// ---------------------------------------------------------------------------------------------

TEST(Downloads, NamesAndCounters) {
  TTempFolder Dir;
  // Neither "a" nor "b" exists yet.
  const std::string Folder = (fs::path(Dir.Path()) / "a" / "b").string();
  // The folder chain is created; a taken name gets the first free counter.
  EXPECT_EQ(DownloadFileName(Folder, "report.pdf", false), Folder + "/report.pdf");
  EXPECT_TRUE(fs::is_directory(Folder));
  // Writing here relies on the first DownloadFileName call having created the folder.
  WriteWholeFile(Folder + "/report.pdf", "1");
  WriteWholeFile(Folder + "/report(1).pdf", "2");
  // The plain name and counter 1 are taken, so the result is 2. The counter goes before the
  // extension.
  EXPECT_EQ(DownloadFileName(Folder, "report.pdf", false), Folder + "/report(2).pdf");
  // With overwriting allowed, a taken name is returned as it is.
  EXPECT_EQ(DownloadFileName(Folder, "report.pdf", true), Folder + "/report.pdf");
  // No suggested name, or the engine's placeholder for none.
  EXPECT_EQ(DownloadFileName(Folder, "", false), Folder + "/DownloadedFile");
  WriteWholeFile(Folder + "/DownloadedFile", "3");
  // The placeholder is replaced first and the counter applied afterwards, so the result is built
  // on DownloadedFile and not on qwe_download.
  EXPECT_EQ(DownloadFileName(Folder, "qwe_download", false), Folder + "/DownloadedFile(1)");
  // A folder of the same name counts as taken too.
  fs::create_directories(Folder + "/data.bin");
  EXPECT_EQ(DownloadFileName(Folder, "data.bin", false), Folder + "/data(1).bin");
  // No folder: the bare name, relative to the current folder.
  EXPECT_EQ(DownloadFileName("", "plain-name-for-test.txt", true), "plain-name-for-test.txt");
}

TEST(Downloads, ProgressText) {
  // 512 of 2048 bytes is 512 * 100 / 2048 = 25 percent.
  EXPECT_EQ(DownloadProgressText("/d/f.bin", 512, 2048), "/d/f.bin : 25%");
  // A total of -1 or 0 gives no percentage, so the text falls back to the bytes received; for 0
  // this also avoids a division by zero.
  EXPECT_EQ(DownloadProgressText("/d/f.bin", 512, -1), "/d/f.bin : 512 bytes received");
  EXPECT_EQ(DownloadProgressText("/d/f.bin", 0, 0), "/d/f.bin : 0 bytes received");
}

// ---------------------------------------------------------------------------------------------

TEST(Referrer, FullAddressOnlyForTheSameOrigin) {
  // Within one origin the full address is sent without its fragment, user name and password. A
  // different host or port gets only the origin with a slash, and a page that is not http or https
  // sends nothing. Port 80 written out is the same origin as http without a port.
  const struct {
    const char* Referrer;
    const char* Target;
    const char* Expected;
  } Cases[] = {
      {"http://127.0.0.1:8080/forms.html?a=1#top", "http://127.0.0.1:8080/echo",
       "http://127.0.0.1:8080/forms.html?a=1"},
      {"http://127.0.0.1:8080/forms.html", "http://localhost:8080/echo", "http://127.0.0.1:8080/"},
      {"http://127.0.0.1:8080/forms.html", "http://127.0.0.1:9090/echo", "http://127.0.0.1:8080/"},
      {"https://user:pw@site.test/a/b", "https://site.test/c", "https://site.test/a/b"},
      // From a secure page to an insecure one the engine's default policy allows none.
      {"https://site.test/a/b", "http://site.test/c", ""},
      {"http://site.test/a", "http://site.test:80/b", "http://site.test/a"},
      {"about:blank", "http://127.0.0.1/", ""},
      {"", "http://127.0.0.1/", ""},
  };
  for (const auto& C : Cases)
    EXPECT_EQ(TReferrerInterceptor::ReferrerFor(QUrl(C.Referrer), QUrl(C.Target)).toStdString(),
              C.Expected)
        << C.Referrer << " -> " << C.Target;
}

// ---------------------------------------------------------------------------------------------

// Another program may write fewer items, or items that are not numbers: each takes its default.
TEST(CommandParams, SnapshotItemsTakeTheirDefaults) {
  // The defaults are format 0, maximise on and overwrite off. A comma inside quotes belongs to the
  // file name, blanks around a number are accepted, and a switch is on for a nonzero number, -1
  // included.
  const struct {
    const char* Params;
    const char* FileName;
    int Format;
    bool Maximize, Overwrite;
  } Cases[] = {
      {"shot.png", "shot.png", 0, true, false},
      {"\"/tmp/a b, c.png\",2,0,1", "/tmp/a b, c.png", 2, false, true},
      {"shot.gif,3,-1,-1", "shot.gif", 3, true, true},
      {"shot.png,x,y,z", "shot.png", 0, true, false},
      {"shot.png,4,1,0", "shot.png", 0, true, false}, // no such format: BMP
      {"shot.png,-2", "shot.png", 0, true, false},
      {"shot.png, 1 , 0", "shot.png", 1, false, false},
  };
  for (const auto& C : Cases) {
    // New for each case, so that a value parsed earlier cannot pass for a default.
    TSnapshotParams Snapshot;
    std::string Error;
    ASSERT_TRUE(ParseSnapshotParams(C.Params, Snapshot, Error)) << C.Params;
    EXPECT_EQ(Snapshot.FileName, C.FileName) << C.Params;
    EXPECT_EQ(Snapshot.Format, C.Format) << C.Params;
    EXPECT_EQ(Snapshot.Maximize, C.Maximize) << C.Params;
    EXPECT_EQ(Snapshot.Overwrite, C.Overwrite) << C.Params;
  }
  // The name is the one item without a default: the second case is refused although its other
  // items are valid, and a pair of quotes around nothing counts as empty.
  for (const char* Params : {"", ",2,0,0", "\"\",1"}) {
    TSnapshotParams Snapshot;
    std::string Error;
    EXPECT_FALSE(ParseSnapshotParams(Params, Snapshot, Error)) << Params;
    EXPECT_EQ(Error, "Filename is empty") << Params;
  }
}

TEST(CommandParams, WaitForTakesAKnownKindAValueAndALimitInRange) {
  TWaitForParams Wait;
  std::string Error;
  // The quotes keep the comma of the selector from splitting the value. 300 is the highest limit
  // allowed, given in seconds and stored as 300 * 1000 = 300000 milliseconds.
  ASSERT_TRUE(ParseWaitForParams("2,\"#out > p, li\",300", Wait, Error)) << Error;
  EXPECT_EQ(Wait.Kind, wkElement);
  EXPECT_EQ(Wait.Value, "#out > p, li");
  EXPECT_EQ(Wait.LimitMs, 300000);
  // 0 and 4 lie just outside the known kinds 1 to 3, as 0 and 301 lie just outside the limits. A
  // missing limit is reported as an empty one and gets no default.
  const struct {
    const char* Params;
    const char* Error;
  } Refused[] = {{"0,x,5", "Unknown condition \"0\""},
                 {"4,x,5", "Unknown condition \"4\""},
                 {"text,x,5", "Unknown condition \"text\""},
                 {"1,,5", "The condition is empty"},
                 {"3,/done,0", "The time limit \"0\" is not 1 to 300 seconds"},
                 {"3,/done,301", "The time limit \"301\" is not 1 to 300 seconds"},
                 {"3,/done", "The time limit \"\" is not 1 to 300 seconds"}};
  for (const auto& C : Refused) {
    EXPECT_FALSE(ParseWaitForParams(C.Params, Wait, Error)) << C.Params;
    EXPECT_EQ(Error, C.Error) << C.Params;
  }
}

TEST(CommandParams, SwitchesAreOnOnlyForANonZeroNumber) {
  // The last two are the ends of the signed 32-bit range; 2147483648 in the list below is one too
  // many and so counts as off.
  for (const char* On : {"1", "-1", "+7", "2147483647", "-2147483648"})
    EXPECT_TRUE(ParseSwitchParam(On)) << On;
  // The whole text has to be the number: even a blank beside the 1 turns the switch off, whereas
  // the snapshot items above accept one.
  for (const char* Off : {"", "0", "-0", " 1", "1 ", "yes", "1,1", "2147483648", "+"})
    EXPECT_FALSE(ParseSwitchParam(Off)) << Off;

  const TDownloadDefs Defs = ParseDownloadDefs("\"/tmp/my downloads\",1");
  EXPECT_EQ(Defs.Folder, "/tmp/my downloads");
  EXPECT_TRUE(Defs.Overwrite);
  EXPECT_EQ(ParseDownloadDefs("").Folder, "");
  // The characters of Base64, with its padding, have to come through unchanged, or the credentials
  // could not be deciphered.
  const TAuthParams Auth = ParseAuthParams("1,QUJD+/==");
  EXPECT_TRUE(Auth.AutoLogin);
  EXPECT_EQ(Auth.Credentials, "QUJD+/==");
  EXPECT_FALSE(ParseAuthParams("0").AutoLogin);
  EXPECT_EQ(ParseAuthParams("0").Credentials, "");
}

// ---------------------------------------------------------------------------------------------

// Four solid colour blocks: few enough colours for the GIF palette to hold them exactly.
QImage TestImage(int Width, int Height) {
  QImage Image(Width, Height, QImage::Format_RGB888);
  for (int Y = 0; Y < Height; ++Y)
    for (int X = 0; X < Width; ++X) {
      // Each division gives 0 or 1, so Block runs from 0 to 3, left to right and then down. At
      // width 67, X = 33 gives 66 / 67 = 0 and X = 34 gives 68 / 67 = 1.
      const int Block = (X * 2 / Width) + 2 * (Y * 2 / Height);
      const QRgb Colors[] = {qRgb(255, 0, 0), qRgb(0, 128, 0), qRgb(0, 0, 255),
                             qRgb(250, 250, 250)};
      Image.setPixel(X, Y, Colors[Block]);
    }
  return Image;
}

// Returns the first Count bytes of the file, fewer if it is shorter, and an empty string if it
// cannot be opened.
std::string Head(const fs::path& Path, size_t Count) {
  std::ifstream In(Path, std::ios::binary);
  std::string Bytes(Count, '\0');
  In.read(Bytes.data(), std::streamsize(Count));
  // A short read is not an error here: gcount tells how many bytes arrived, and the zero bytes
  // after them are cut off.
  Bytes.resize(size_t(In.gcount()));
  return Bytes;
}

// Compares red, green and blue one by one and ignores alpha; a difference equal to Tolerance still
// passes.
bool SameColour(QRgb A, QRgb B, int Tolerance) {
  return std::abs(qRed(A) - qRed(B)) <= Tolerance && std::abs(qGreen(A) - qGreen(B)) <= Tolerance &&
         std::abs(qBlue(A) - qBlue(B)) <= Tolerance;
}

TEST(Snapshot, WritersProduceTheirRealFormats) {
  TTempFolder Dir;
  // At 67 pixels of 3 bytes a row has 201 bytes, which a BMP has to pad to 204.
  const QImage Source = TestImage(67, 41); // odd sizes catch row padding faults
  const struct {
    TSnapshotFormat Format;
    const char* Name;
    std::string Magic;
    int Tolerance; // per channel, after reading back
  } Cases[] = {
      {sfBmp, "a.bmp", "BM", 0},
      {sfJpeg, "a.jpg", "\xFF\xD8\xFF", 40}, // block edges blur a little even at quality 100
      {sfPng, "a.png", "\x89PNG", 0},
      {sfGif, "a.gif", "GIF8", 8},                // the palette keeps 5 bits per channel
      {TSnapshotFormat(7), "seven.png", "BM", 0}, // any other format is a BMP, name or not
  };
  for (const auto& C : Cases) {
    const fs::path File = fs::path(Dir.Path()) / C.Name;
    std::string Error;
    ASSERT_TRUE(SaveSnapshot(Source, File.string(), C.Format, Error)) << C.Name << ": " << Error;
    EXPECT_EQ(Head(File, C.Magic.size()), C.Magic) << C.Name;
    // No format is passed, so Qt goes by the file's header, and the BMP named seven.png loads as
    // well.
    const QImage Back(QString::fromStdString(File.string()));
    ASSERT_EQ(Back.size(), Source.size()) << C.Name;
    // One point in each colour block, well away from the borders at X = 34 and Y = 21, where JPEG
    // blurs.
    for (const QPoint P : {QPoint(5, 5), QPoint(60, 5), QPoint(5, 35), QPoint(60, 35)})
      EXPECT_TRUE(SameColour(Back.pixel(P), Source.pixel(P), C.Tolerance))
          << C.Name << " at " << P.x() << "," << P.y();
  }
  // The BMP holds 24 bits per pixel.
  const std::string Bmp = Head(Dir.File("a.bmp"), 30);
  // Bytes 28 and 29 of a BMP hold the bits per pixel, low byte first. The casts keep a byte above
  // 127 from turning negative.
  EXPECT_EQ(uint8_t(Bmp[28]) | uint8_t(Bmp[29]) << 8, 24);
}

TEST(Snapshot, JpegIsWrittenAtQuality100) {
  // A photo-like image: at quality 100 the error stays tiny everywhere.
  QImage Source(64, 64, QImage::Format_RGB888);
  for (int Y = 0; Y < 64; ++Y)
    for (int X = 0; X < 64; ++X)
      Source.setPixel(X, Y, qRgb(X * 4, Y * 4, (X + Y) * 2));
  TTempFolder Dir;
  std::string Error;
  ASSERT_TRUE(SaveSnapshot(Source, Dir.File("q.jpg"), sfJpeg, Error)) << Error;
  const QImage Back(QString::fromStdString(Dir.File("q.jpg")));
  ASSERT_EQ(Back.size(), Source.size());
  // The largest error of a single channel over the whole image, so one bad pixel is enough to fail
  // the test.
  int Worst = 0;
  for (int Y = 0; Y < 64; ++Y)
    for (int X = 0; X < 64; ++X) {
      const QRgb A = Back.pixel(X, Y), B = Source.pixel(X, Y);
      Worst = std::max({Worst, std::abs(qRed(A) - qRed(B)), std::abs(qGreen(A) - qGreen(B)),
                        std::abs(qBlue(A) - qBlue(B))});
    }
  EXPECT_LE(Worst, 6);
}

TEST(Snapshot, GifPaletteHoldsAtMost256Colours) {
  // Red and green each take 100 values, which makes 10000 different colours, far more than a GIF
  // palette can hold.
  QImage Source(100, 100, QImage::Format_RGB888);
  for (int Y = 0; Y < 100; ++Y)
    for (int X = 0; X < 100; ++X)
      Source.setPixel(X, Y, qRgb(X * 255 / 99, Y * 255 / 99, 128));
  TTempFolder Dir;
  const std::string File = Dir.File("many.gif");
  std::string Error;
  ASSERT_TRUE(SaveSnapshot(Source, File, sfGif, Error)) << Error;
  int Code = 0;
  // Read with giflib and not with QImage, because the test needs the palette and the number of
  // frames in the file.
  GifFileType* Gif = DGifOpenFileName(File.c_str(), &Code);
  ASSERT_NE(Gif, nullptr);
  // Reads the rest of the file; ImageCount below is complete only after this.
  ASSERT_EQ(DGifSlurp(Gif), GIF_OK);
  EXPECT_EQ(Gif->SWidth, 100);
  EXPECT_EQ(Gif->SHeight, 100);
  // A GIF may have no global palette, so the pointer is checked before it is used.
  ASSERT_NE(Gif->SColorMap, nullptr);
  EXPECT_LE(Gif->SColorMap->ColorCount, 256);
  EXPECT_GE(Gif->SColorMap->ColorCount, 64); // a gradient keeps many colours
  EXPECT_EQ(Gif->ImageCount, 1);
  // Frees Gif together with its palette, so neither may be used after this.
  DGifCloseFile(Gif, &Code);
}

TEST(Snapshot, UnwritablePathFailsWithAReason) {
  TTempFolder Dir;
  // A plain file stands where the path needs a folder. This fails even for root, which missing
  // write permission would not.
  WriteWholeFile(Dir.File("file"), "x");
  for (TSnapshotFormat Format : {sfBmp, sfJpeg, sfPng, sfGif}) {
    // Empty at the start of each pass, so the reason found below comes from this call.
    std::string Error;
    EXPECT_FALSE(SaveSnapshot(TestImage(8, 8), (fs::path(Dir.Path()) / "file" / "x.img").string(),
                              Format, Error))
        << Format;
    EXPECT_FALSE(Error.empty()) << Format;
  }
}

// Counts the entries of /proc/self/fd, so it works on Linux only. Listing the folder opens a
// descriptor that is counted too; it adds the same to each count, so two counts can be compared.
size_t OpenDescriptors() {
  return size_t(std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator()));
}

TEST(Snapshot, EveryFormatGetsTheSamePermissionsAndAFailedWriteLeavesNothingOpen) {
  TTempFolder Dir;
  const QImage Source = TestImage(64, 48);
  std::string Error;
  ASSERT_TRUE(SaveSnapshot(Source, Dir.File("ref.bmp"), sfBmp, Error)) << Error;
  // The BMP sets the standard; the other writers have to end up with the same permissions under
  // the same umask.
  const fs::perms Reference = fs::status(Dir.File("ref.bmp")).permissions();
  const size_t Before = OpenDescriptors();
  for (TSnapshotFormat Format : {sfJpeg, sfPng, sfGif}) {
    SCOPED_TRACE(Format);
    // The names have no extension, so the format comes from the argument alone.
    const fs::path File = fs::path(Dir.Path()) / ("shot" + std::to_string(Format));
    ASSERT_TRUE(SaveSnapshot(Source, File.string(), Format, Error)) << Error;
    EXPECT_EQ(fs::status(File).permissions(), Reference);
    // A device that takes no data: the write fails and its handle is closed.
    if (Format == sfGif && fs::exists("/dev/full")) {
      // Opening /dev/full succeeds and writing to it fails with "no space left", so the error
      // comes when the handle is already open.
      EXPECT_FALSE(SaveSnapshot(Source, "/dev/full", Format, Error));
      EXPECT_EQ(OpenDescriptors(), Before);
    }
  }
}

TEST(Snapshot, CaptureHasTheWindowSize) {
  QLabel Window("capture me");
  Window.resize(123, 45);
  Window.show();
  QImage Bitmap;
  ASSERT_TRUE(CaptureWindow(&Window, Bitmap));
  EXPECT_EQ(Bitmap.size(), QSize(123, 45));
  EXPECT_EQ(Bitmap.format(), QImage::Format_RGB888);
  // No window is a plain failure, not a crash.
  EXPECT_FALSE(CaptureWindow(nullptr, Bitmap));
}

// ---------------------------------------------------------------------------------------------

// Acts on the dialog once it is up.
void WhenDialogShows(std::function<void(TLoginForm*)> Act) {
  // ShowLoginDialog blocks until the dialog closes, so this has to be called before it; the timer
  // then fires inside the dialog's own event loop. Act is copied into the lambda because the
  // caller's object may be gone by then.
  QTimer::singleShot(0, [Act] {
    for (QWidget* W : QApplication::topLevelWidgets())
      if (auto* Form = qobject_cast<TLoginForm*>(W); Form && Form->isVisible())
        return Act(Form);
    // Reached only while no login form is visible: the search is queued again and goes on until
    // one appears.
    WhenDialogShows(Act);
  });
}

TEST(LoginForm, OkReturnsWhatWasEntered) {
  // Only registered here; the checks inside run during ShowLoginDialog below.
  WhenDialogShows([](TLoginForm* Form) {
    EXPECT_EQ(Form->windowTitle(), "LoginForm");
    EXPECT_EQ(Form->ui->eUser->text(), "");
    EXPECT_EQ(Form->ui->ePassw->echoMode(), QLineEdit::Password);
    // Held down, the eye button shows the password; released, it masks it again.
    QTest::mousePress(Form->ui->SpeedButton, Qt::LeftButton);
    EXPECT_EQ(Form->ui->ePassw->echoMode(), QLineEdit::Normal);
    QTest::mouseRelease(Form->ui->SpeedButton, Qt::LeftButton);
    EXPECT_EQ(Form->ui->ePassw->echoMode(), QLineEdit::Password);
    QTest::keyClicks(Form->ui->eUser, "kv user");
    // The comma and the quotes have to come back exactly as typed, although the exchange uses both
    // as separators elsewhere.
    QTest::keyClicks(Form->ui->ePassw, "p,w \"x\"");
    QTest::mouseClick(Form->ui->Button1, Qt::LeftButton);
  });
  std::string User, Password;
  ASSERT_TRUE(ShowLoginDialog(nullptr, User, Password));
  EXPECT_EQ(User, "kv user");
  EXPECT_EQ(Password, "p,w \"x\"");
}

TEST(LoginForm, CancelLeavesTheTextsAlone) {
  WhenDialogShows([](TLoginForm* Form) {
    QTest::keyClicks(Form->ui->eUser, "typed");
    QTest::mouseClick(Form->ui->Button2, Qt::LeftButton);
  });
  // Both differ from what is typed into the dialog, so a cancel that wrote the fields back would
  // be noticed.
  std::string User = "before", Password = "secret";
  EXPECT_FALSE(ShowLoginDialog(nullptr, User, Password));
  EXPECT_EQ(User, "before");
  EXPECT_EQ(Password, "secret");
}

} // namespace

TEST(ConsoleText, KeepsMessagesInOrderAndDropsTheOldestBeyondItsLimit) {
  TConsoleText Console;
  EXPECT_EQ(Console.Text(), "");
  Console.Add("first", "http://a/", 3);
  Console.Add("second", "engine", 0);
  // The line ends are mixed on purpose of the format: CR LF after the message and after the line
  // number, but a bare LF after the source.
  EXPECT_EQ(Console.Text(), "first\r\nsource: http://a/; \nline: 3\r\n"
                            "second\r\nsource: engine; \nline: 0\r\n");

  const std::string Long(1000, 'x');
  // About a million characters in all, enough to push the oldest messages out.
  for (int I = 0; I < 1000; ++I)
    Console.Add(Long + std::to_string(I), "http://a/", I);
  const std::string Text = Console.Text();
  const std::string Header = " earlier console messages were dropped\r\n";
  const size_t HeaderEnd = Text.find(Header) + Header.size();
  ASSERT_NE(Text.find(Header), std::string::npos);
  // The header starts with the number of dropped messages, which stoi reads.
  const int Dropped = std::stoi(Text.substr(0, Text.find(Header)));
  // The header comes on top of the limit; only the messages kept are measured against it.
  EXPECT_LE(Text.size() - HeaderEnd, TConsoleText::Limit);
  // Whole messages only: what is kept starts with the first message not dropped.
  EXPECT_EQ(Text.substr(HeaderEnd, Long.size()), Long);
  // "first" and "second" were dropped before the numbered messages, hence the 2. If 102 were
  // dropped, numbers 0 to 99 would be gone and the text would start with message 100.
  EXPECT_EQ(Text.substr(HeaderEnd + Long.size(), std::to_string(Dropped - 2).size()),
            std::to_string(Dropped - 2));
  EXPECT_TRUE(Text.ends_with(Long + "999\r\nsource: http://a/; \nline: 999\r\n"));

  Console.Clear();
  // Clearing also resets the count of dropped messages, or the header would still be shown.
  EXPECT_EQ(Console.Text(), "");
  // One message larger than the limit is cut, never inside a character.
  std::string Wide;
  // Each character added takes two bytes in UTF-8, so a cut at an odd position would split one.
  while (Wide.size() < TConsoleText::Limit + 10)
    Wide += "\xC3\xA9";
  Console.Add(Wide, "s", 1);
  const std::string Cut = Console.Text();
  // The limit covers the source and line text as well, so the message itself is cut to less than
  // that.
  EXPECT_LE(Cut.size(), TConsoleText::Limit);
  const size_t MessageEnd = Cut.find("\r\nsource: s; ");
  ASSERT_NE(MessageEnd, std::string::npos);
  // An even length means that the cut fell between two characters.
  EXPECT_EQ(MessageEnd % 2, 0u);
  EXPECT_EQ(Cut.substr(0, MessageEnd), Wide.substr(0, MessageEnd));
}
