// Evidence of failed browser steps, kvhost's run reports and its progress line, through kvhost
// and the real Helmview on the fixture site. The evidence page carries a block of a known
// colour, text with markup, "]]>" and control characters, and a frame of the other origin that
// floods the console, asks for pop-ups and hands the script bridge answers of its own.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>

#include <nlohmann/json.hpp>
#include <sys/stat.h>

#include "uFixtureServer.h"
#include "uTaskRunKit.h"

namespace fs = std::filesystem;

namespace {

// The block of the evidence page, and how many of its pixels a picture of it shows at least.
const QColor BlockColour(0, 160, 80);
constexpr int BlockPixels = 480 * 320;

// The page text as the fixture serves it (server.py, EVIDENCE_HOSTILE).
const std::string HostileText = "</td></pre><script>document.title='injected'</script>"
                                "<img src=x onerror=\"document.title='injected'\">]]>&\x01\x1b[2J";

// Each run gets a configuration folder of its own and inherits no evidence folder.
class TRunEnvironment {
public:
  TRunEnvironment(const std::string& ConfigHome, const std::string& Ini) {
    Save("XDG_CONFIG_HOME", FConfig);
    Save("WEBHELM_EVIDENCE", FEvidence);
    fs::create_directories(ConfigHome + "/webhelm");
    if (!Ini.empty())
      std::ofstream(ConfigHome + "/webhelm/CEFConfig.ini") << Ini;
    setenv("XDG_CONFIG_HOME", ConfigHome.c_str(), 1);
    unsetenv("WEBHELM_EVIDENCE");
  }
  ~TRunEnvironment() {
    Restore("XDG_CONFIG_HOME", FConfig);
    Restore("WEBHELM_EVIDENCE", FEvidence);
  }

private:
  struct TSaved {
    bool Set = false;
    std::string Value;
  };
  static void Save(const char* Name, TSaved& Saved) {
    const char* Value = getenv(Name);
    Saved = {Value != nullptr, Value ? Value : ""};
  }
  static void Restore(const char* Name, const TSaved& Saved) {
    if (Saved.Set)
      setenv(Name, Saved.Value.c_str(), 1);
    else
      unsetenv(Name);
  }
  TSaved FConfig, FEvidence;
};

class WebhelmEvidence : public TTaskTest {
protected:
  TTaskOutcome Run(const std::vector<std::string>& Args, const std::string& Program = "") {
    TKvhostRun Kvhost;
    TTaskOutcome Outcome;
    if (!Kvhost.Start(Args, Program))
      return Outcome;
    Outcome.ExitCode = Kvhost.Wait(180000);
    Outcome.Output = Kvhost.Output();
    return Outcome;
  }
};

std::vector<fs::path> Subfolders(const std::string& Folder) {
  std::vector<fs::path> Found;
  std::error_code Ignored;
  for (const auto& Entry : fs::directory_iterator(Folder, Ignored))
    if (Entry.is_directory())
      Found.push_back(Entry.path());
  return Found;
}

unsigned ModeOf(const fs::path& Path) {
  struct stat Info {};
  return stat(Path.c_str(), &Info) == 0 ? (Info.st_mode & 07777) : 0xFFFF;
}

size_t PixelsOf(const QImage& Image, const QColor& Colour) {
  size_t Count = 0;
  for (int Y = 0; Y < Image.height(); ++Y)
    for (int X = 0; X < Image.width(); ++X) {
      const QColor Pixel = Image.pixelColor(X, Y);
      if (std::abs(Pixel.red() - Colour.red()) <= 6 &&
          std::abs(Pixel.green() - Colour.green()) <= 6 &&
          std::abs(Pixel.blue() - Colour.blue()) <= 6)
        ++Count;
    }
  return Count;
}

// The line of the step's result, the time left out.
std::string ResultOf(const std::string& Output, const std::string& Step) {
  static const std::regex Time(" in [0-9]+ ms");
  std::istringstream Lines(Output);
  for (std::string Line; std::getline(Lines, Line);)
    if (Line.starts_with(Step + ": OK") || Line.starts_with(Step + ": FAILED"))
      return std::regex_replace(Line, Time, " in N ms");
  return {};
}

// Checks one failure's evidence folder: its name, its privacy and what each file holds.
void CheckEvidence(const fs::path& Folder, const std::string& Task, int Step,
                   const std::string& Address, const std::string& Error) {
  SCOPED_TRACE(Folder.string());
  EXPECT_TRUE(std::regex_match(
      Folder.filename().string(),
      std::regex("[0-9]{8}T[0-9]{6}\\.[0-9]{3}Z-" + Task + "-step" + std::to_string(Step))));
  EXPECT_EQ(ModeOf(Folder), 0700u);
  for (const char* File : {"page.png", "page.html", "address.txt", "console.txt", "error.txt"}) {
    SCOPED_TRACE(File);
    EXPECT_EQ(ModeOf(Folder / File), 0600u);
  }
  const QImage Picture(QString::fromStdString((Folder / "page.png").string()), "PNG");
  ASSERT_FALSE(Picture.isNull());
  EXPECT_GE(PixelsOf(Picture, BlockColour), size_t(BlockPixels * 9 / 10));
  const std::string Html = ReadWholeFile((Folder / "page.html").string());
  EXPECT_TRUE(Has(Html, "id=\"block\"")) << Html;
  EXPECT_FALSE(Has(Html, "evil.example")) << Html;
  EXPECT_EQ(ReadWholeFile((Folder / "address.txt").string()), Address + "\n");
  const std::string Console = ReadWholeFile((Folder / "console.txt").string());
  EXPECT_TRUE(Has(Console, "evidence console line (")) << Console;
  // Helmview keeps console messages with their control characters shown as \xHH.
  EXPECT_TRUE(Has(Console, "]]>&\\x01\\x1B[2J (")) << Console;
  EXPECT_TRUE(Has(ReadWholeFile((Folder / "error.txt").string()), Error));
}

TEST_F(WebhelmEvidence, AFailedStepLeavesItsEvidenceWhereTheSwitchOrTheSettingSays) {
  const std::string Address = Server->Url("/evidence/page");
  const std::string Task = Folder.File("evidence.task");
  // The step closes its browser (keep=0): the evidence is taken before.
  WriteTask(Task, {{"A_CEF_WEBFORM", {"address=" + Address, "form=nosuch", "keep=0"}}});
  const std::string Root = Folder.File("evidence");
  const std::string Other = Folder.File("other");
  const std::string NotAFolder = Folder.File("plain-file");
  std::ofstream(NotAFolder) << "x";
  const struct {
    const char* Name;
    std::vector<std::string> Switch;
    std::string Ini;
    bool Kept;   // a folder of evidence in Root
    bool Warned; // the evidence could not be saved
  } Cases[] = {
      {"switch, over the setting",
       {"--evidence", Root},
       "[evidence]\nfolder=" + Other + "\n",
       true,
       false},
      {"setting", {}, "[evidence]\nfolder=" + Root + "\n", true, false},
      {"neither", {}, "[keys]\n", false, false},
      {"folder that cannot be made", {"--evidence", NotAFolder + "/sub"}, "", false, true},
  };
  std::string Failed; // the step's result line, the same in every case
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    fs::remove_all(Root);
    TRunEnvironment Environment(Folder.File(std::string("config-") + Case.Name), Case.Ini);
    std::vector<std::string> Args{"run", Task};
    Args.insert(Args.end(), Case.Switch.begin(), Case.Switch.end());
    const TTaskOutcome Outcome = Run(Args);
    EXPECT_EQ(Outcome.ExitCode, 1) << Outcome.Output;
    const std::string Result = ResultOf(Outcome.Output, "Step 1/1");
    EXPECT_TRUE(Has(Result, "code 3: ERROR: Form is not found")) << Outcome.Output;
    if (Failed.empty())
      Failed = Result;
    EXPECT_EQ(Result, Failed);
    EXPECT_FALSE(fs::exists(Other));
    EXPECT_EQ(Has(Outcome.Output, "[warning] The evidence of the failure is not complete"),
              Case.Warned)
        << Outcome.Output;
    const std::vector<fs::path> Kept = Subfolders(Root);
    if (!Case.Kept) {
      EXPECT_FALSE(fs::exists(Root));
      EXPECT_FALSE(Has(Outcome.Output, "Evidence of the failure:")) << Outcome.Output;
      continue;
    }
    ASSERT_EQ(Kept.size(), 1u) << Outcome.Output;
    EXPECT_TRUE(Has(Outcome.Output, "[info] Evidence of the failure: " + Kept[0].string()))
        << Outcome.Output;
    CheckEvidence(Kept[0], "evidence", 1, Address, "ERROR: Form is not found");
  }
}

TEST_F(WebhelmEvidence, TheConsoleMessagesATimeOutTookStayInTheEvidence) {
  // The button's click keeps the page busy past the click's 2 s: a time-out, and the probe after
  // it takes the console messages out of Helmview (the flood of the frame with them).
  const std::string Address = Server->Url("/evidence/page");
  const std::string Task = Folder.File("timeout.task");
  WriteTask(Task, {{"A_CEF_WEBFORM",
                    {"address=" + Address, "form=f", "submit=0", "clickbutton=1", "formbutton=hold",
                     "waitforload=0", "keep=0"}}});
  const std::string Root = Folder.File("evidence");
  TRunEnvironment Environment(Folder.File("config"), "");
  const TTaskOutcome Outcome = Run({"run", Task, "--evidence", Root});
  EXPECT_EQ(Outcome.ExitCode, 1) << Outcome.Output;
  EXPECT_TRUE(Has(Outcome.Output, "within 2 s")) << Outcome.Output;
  const std::vector<fs::path> Kept = Subfolders(Root);
  ASSERT_EQ(Kept.size(), 1u) << Outcome.Output;
  CheckEvidence(Kept[0], "timeout", 1, Address, "within 2 s");
}

// Runs the junitparser reader on Report; its JSON.
nlohmann::json ReadJUnit(const std::string& Report) {
  const std::string Command =
      "/usr/bin/python3 " + std::string(KV_JUNIT_READER) + " '" + Report + "'";
  std::string Text;
  if (FILE* Pipe = popen(Command.c_str(), "r")) {
    char Buffer[4096];
    for (size_t Got; (Got = fread(Buffer, 1, sizeof Buffer, Pipe)) > 0;)
      Text.append(Buffer, Got);
    if (pclose(Pipe) != 0)
      return {};
  }
  return nlohmann::json::parse(Text, nullptr, false);
}

TEST_F(WebhelmEvidence, ReportsReadAsCIToolsAndABrowserReadThem) {
  const std::string Address = Server->Url("/evidence/page");
  // A task name of markup, the end of a CDATA section and a control character; the failed
  // step's error holds the page's text.
  const std::string TaskName = "Report </testsuite>]]><script>x</script>\x01";
  const std::string Task = Folder.File("report.task");
  {
    nlohmann::json Json;
    Json["name"] = TaskName;
    Json["steps"] = {
        {{"plugin", "Webhelm.kvx"},
         {"action", "A_CEF_PAGEINFO"},
         {"params", {"address=" + Address, "gettext=1", "textvar=T"}}},
        {{"plugin", "Webhelm.kvx"},
         {"action", "A_CEF_WEBFORM"},
         {"params", {"form=nosuch", "paramscount=1", "param0000={T},0,0,x"}}},
        {{"plugin", "Webhelm.kvx"}, {"action", "A_CEF_PAGEINFO"}, {"params", {"keep=0"}}}};
    std::ofstream(Task) << Json.dump(2);
  }
  const std::string Evidence = Folder.File("evidence");
  const std::string Report = Folder.File("out/report.xml");
  const std::string Html = Folder.File("html");
  fs::create_directories(Folder.File("out"));
  TRunEnvironment Environment(Folder.File("config"), "");
  const TTaskOutcome Outcome =
      Run({"run", Task, "--evidence", Evidence, "--report", Report, "--report-html", Html});
  ASSERT_EQ(Outcome.ExitCode, 1) << Outcome.Output;
  const std::vector<fs::path> Kept = Subfolders(Evidence);
  ASSERT_EQ(Kept.size(), 1u) << Outcome.Output;
  // The name cut to 40 characters, each but letters, digits, '.', '_' and '-' made '_'.
  CheckEvidence(Kept[0], "Report___testsuite_____script_x__script_", 2, Address,
                "Can not set field");
  EXPECT_EQ(ModeOf(Report), 0600u);
  EXPECT_EQ(ModeOf(Html + "/index.html"), 0600u);

  const nlohmann::json Suites = ReadJUnit(Report);
  ASSERT_TRUE(Suites.is_array()) << ReadWholeFile(Report);
  ASSERT_EQ(Suites.size(), 1u);
  const nlohmann::json& Suite = Suites[0];
  const std::string ShownName = "Report </testsuite>]]><script>x</script>\\x01";
  EXPECT_EQ(Suite["name"], ShownName);
  EXPECT_EQ(Suite["tests"], 3);
  EXPECT_EQ(Suite["failures"], 1);
  EXPECT_EQ(Suite["skipped"], 1);
  const nlohmann::json& Cases = Suite["cases"];
  ASSERT_EQ(Cases.size(), 3u);
  const struct {
    const char* Result;
    const char* Name;
  } Expected[] = {{"passed", "Step 1: CEF Web Page Information"},
                  {"failure", "Step 2: CEF Fill Web Form (current page)"},
                  {"skipped", "Step 3: CEF Web Page Information"}};
  for (size_t I = 0; I < 3; ++I) {
    SCOPED_TRACE(I);
    EXPECT_EQ(Cases[I]["result"], Expected[I].Result);
    EXPECT_EQ(Cases[I]["name"], Expected[I].Name);
    EXPECT_EQ(Cases[I]["classname"], ShownName);
  }
  // The failed step's time is the one kvhost printed.
  std::smatch Ms;
  const std::string Output = Outcome.Output;
  ASSERT_TRUE(std::regex_search(Output, Ms, std::regex("Step 2/3: FAILED in ([0-9]+) ms")));
  EXPECT_NEAR(Cases[1]["time"].get<double>(), std::stod(Ms[1]) / 1000.0, 0.0011);
  // The page's markup and "]]>" come back as text; its control characters as \xHH.
  const std::string Shown = "</td></pre><script>document.title='injected'</script>"
                            "<img src=x onerror=\"document.title='injected'\">]]>&\\x01\\x1B[2J";
  const std::string Message = Cases[1]["message"];
  EXPECT_TRUE(Has(Message, "Can not set field \"" + Shown)) << Message;
  EXPECT_TRUE(Has(Cases[1]["text"].get<std::string>(), Shown));
  EXPECT_EQ(Cases[1]["system_out"], "[[ATTACHMENT|" + (Kept[0] / "page.png").string() +
                                        "]]\n[[ATTACHMENT|" + Kept[0].string() + "]]\n");

  // The HTML report in Helmview's engine, from its file: its picture of the report shows the
  // evidence picture (the block's colour appears nowhere else), and the page's text stays text.
  const std::string View = Folder.File("view.task");
  const std::string Shot = Folder.File("report.png");
  WriteTask(View, {{"A_CEF_SCREENSHOT",
                    {"address=file://" + Html + "/index.html", "filename=" + Shot, "format=2"}},
                   {"A_CEF_PAGEINFO",
                    {"gettext=1", "textvar=Text", "gethtml=1", "htmlvar=Html", "keep=0"}}});
  const TTaskOutcome Viewed = Run({"run", View});
  ASSERT_EQ(Viewed.ExitCode, 0) << Viewed.Output;
  const QImage Picture(QString::fromStdString(Shot), "PNG");
  ASSERT_FALSE(Picture.isNull());
  EXPECT_GE(PixelsOf(Picture, BlockColour), size_t(2000));
  auto Vars = PrintedVariables(Viewed.Output);
  EXPECT_TRUE(Has(Vars["Text"], HostileText.substr(0, HostileText.find("]]>") + 3)))
      << Vars["Text"];
  EXPECT_TRUE(Has(Vars["Text"], "\\x01\\x1B[2J")) << Vars["Text"];
  EXPECT_FALSE(Has(Vars["Html"], "<script")) << Vars["Html"];
  EXPECT_FALSE(Has(Vars["Html"], "<img src=\"x\"")) << Vars["Html"];
  EXPECT_TRUE(Has(Vars["Html"], "<img class=\"evidence\"")) << Vars["Html"];
}

// What a terminal shows in the end above its last row: the bytes played as a terminal plays
// them (line breaks, the cursor up, what is drawn between saving and restoring the cursor left
// out as it goes to the last row), the times of the results left out.
std::string ScreenOf(const std::string& Bytes) {
  std::vector<std::string> Lines(1);
  size_t Row = 0;
  for (size_t I = 0; I < Bytes.size(); ++I) {
    if (Bytes.compare(I, 2,
                      "\x1b"
                      "7") == 0) {
      const size_t Restore = Bytes.find("\x1b"
                                        "8",
                                        I);
      I = Restore == std::string::npos ? Bytes.size() : Restore + 1;
    } else if (Bytes.compare(I, 4, "\x1b[1A") == 0) {
      Row = Row > 0 ? Row - 1 : 0;
      I += 3;
    } else if (Bytes[I] == '\n') {
      if (++Row == Lines.size())
        Lines.emplace_back();
    } else if (Bytes[I] != '\r') {
      Lines[Row] += Bytes[I];
    }
  }
  while (!Lines.empty() && Lines.back().empty())
    Lines.pop_back();
  std::string Screen;
  for (const std::string& Line : Lines)
    Screen += Line + "\n";
  return std::regex_replace(Screen, std::regex(" in [0-9]+ ms"), " in N ms");
}

TEST_F(WebhelmEvidence, ATerminalShowsTheRunningStepOnOneLineAndKeepsTheLines) {
  const std::string Task = Folder.File("progress.task");
  // The server answers after 2 s: long enough for the time on the line to change.
  WriteTask(Task, {{"A_CEF_PAGEINFO",
                    {"address=" + Server->Url("/stalled-page?seconds=2"), "gettext=1",
                     "textvar=Slow", "keep=0"}}});
  const TTaskOutcome Plain = Run({"run", Task});
  ASSERT_EQ(Plain.ExitCode, 0) << Plain.Output;
  EXPECT_EQ(Plain.Output.find_first_of("\r\x1b"), std::string::npos) << Plain.Output;
  const TTaskOutcome Terminal = Run(
      {"-qefc", "'" + KvhostProgram() + "' run '" + Task + "'", "/dev/null"}, "/usr/bin/script");
  ASSERT_EQ(Terminal.ExitCode, 0) << Terminal.Output;
  EXPECT_EQ(ScreenOf(Terminal.Output), ScreenOf(Plain.Output));
  // The last row showed the running step with its time, and the time went on.
  std::set<std::string> Times;
  const std::regex Shown("Step 1/1: CEF Web Page Information \\[([0-9]+\\.[0-9]) s\\]");
  for (std::sregex_iterator It(Terminal.Output.begin(), Terminal.Output.end(), Shown), End;
       It != End; ++It)
    Times.insert((*It)[1]);
  EXPECT_GE(Times.size(), 2u) << Terminal.Output;
}

} // namespace
