// Figures of the whole task "open a page, fill five fields, submit, wait for the next page, read
// its text into a variable":
//   (a) inside a running session: the plug-in loaded by a small in-process host, its browser
//       already started, the two steps called through the plug-in's entry points;
//   (b) as one kvhost process, from its start to its exit (Helmview started and closed);
//   (c) as (a) on a React form whose submit handler posts the fields by script;
// each beside the same work done directly on the engine (engine_floor) and the ratio.
//   webhelm_bench [repetitions]    (run from <build>/bin beside kvhost and Webhelm.kvx;
//                                   headless: QT_QPA_PLATFORM=offscreen)
#include <dlfcn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "../../src/framework/AFTypes.h"
#include "uBenchFigures.h"
#include "uFixtureServer.h"
#include "uMessages.h"
#include "uWideText.h"

namespace fs = std::filesystem;

namespace {

// Beside this program, so that a copy of the build folder measures its own plug-in.
const std::string BinFolder = fs::read_symlink("/proc/self/exe").parent_path().string();
// Constants at this level are initialised in the order they are written, so BinFolder must stay
// above the two file names, and these above the pointers.
const std::string KvhostProgramFile = BinFolder + "/kvhost";
const std::string WebhelmPluginFile = BinFolder + "/Webhelm.kvx";
// Points into the string above, which is constant and lives as long as the program.
const char* const KvhostProgram = KvhostProgramFile.c_str();
const char* const WebhelmPlugin = WebhelmPluginFile.c_str();

// The steady clock doesn't jump when the system time is set, so differences between two calls are
// true durations.
double NowMs() {
  using namespace std::chrono;
  return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

// Filled by RunEngineFloor in main before the first Report. A key that isn't there reads as 0.
std::map<std::string, double> Floor;

// The median keeps one unusually slow repetition from shifting the figure.
void Report(const char* Name, const std::vector<double>& Times, double FloorMs, const char* Goal) {
  PrintFigure(Name, Median(Times), FloorMs, "ms", Goal);
}

// ---------------------------------------------------------------------------------------------
// A small host: the callbacks and queries the plug-in uses, nothing more.

std::u16string HostFolder, HostKey = u"Software\\Korvane\\Plugins";
// UserVars receives what a step stores for its user, such as Echo. TaskValues is kept apart by
// task, with keys of the form "7/name".
std::map<std::string, std::string> UserVars, TaskValues;
std::string LastHostError;

// Messages of other kinds are dropped, so the plug-in's progress texts don't mix with the figures.
void KV_STDCALL HostInfoOut(int32_t InfoType, PWideChar InfoStr) {
  if (InfoType == itError || InfoType == itWarning)
    std::fprintf(stderr, "[%s] %s\n", InfoType == itError ? "error" : "warning",
                 Utf8FromWidePtr(InfoStr).c_str());
}
// Memory is handed out zeroed and must come back through HostFreeMemory, which uses the matching
// free.
void KV_STDCALL HostGetMemory(void** P, int32_t Size) {
  *P = std::calloc(1, Size);
}
void KV_STDCALL HostFreeMemory(void** P, int32_t) {
  std::free(*P);
  *P = nullptr;
}
// Hands the text back unchanged; no variables are replaced. Sizes are in bytes and include the
// closing zero, so "ab" needs 6. A buffer that is too small stays untouched, and the caller gets
// the size needed together with the error flag.
void KV_STDCALL HostExpandText(PWideChar Source, char16_t* Buf, int32_t* BufSize, LongBool* Error) {
  const std::u16string Text(Source);
  const int32_t Needed = static_cast<int32_t>((Text.size() + 1) * 2);
  *Error = Needed > *BufSize ? LongTrue : LongFalse;
  if (*Error) {
    *BufSize = Needed;
    return;
  }
  std::memcpy(Buf, Text.c_str(), Needed);
}
void KV_STDCALL HostSetUserVar(PWideChar Name, PWideChar Value) {
  UserVars[Utf8FromWidePtr(Name)] = Utf8FromWidePtr(Value);
}
// Follows the same size rule as HostExpandText but signals success by its result. A variable never
// set is created empty by the lookup and succeeds with just the closing zero.
LongBool KV_STDCALL HostGetPrivateVariable(uint32_t TaskID, PWideChar AVar, char16_t* DestBuf,
                                           int32_t* SizeBuf) {
  const std::u16string Value =
      WideFromUtf8(TaskValues[std::to_string(TaskID) + "/" + Utf8FromWidePtr(AVar)]);
  const int32_t Needed = static_cast<int32_t>((Value.size() + 1) * 2);
  if (Needed > *SizeBuf) {
    *SizeBuf = Needed;
    return LongFalse;
  }
  std::memcpy(DestBuf, Value.c_str(), Needed);
  return LongTrue;
}
void KV_STDCALL HostSetPrivateVariable(uint32_t TaskID, PWideChar AVar, PWideChar AVal) {
  TaskValues[std::to_string(TaskID) + "/" + Utf8FromWidePtr(AVar)] = Utf8FromWidePtr(AVal);
}
void KV_STDCALL HostSetLastError(uint32_t, int32_t Code, PWideChar Text) {
  LastHostError = std::to_string(Code) + " " + Utf8FromWidePtr(Text);
}

// Answers the plug-in's questions to its host. The texts are returned as pointers into the global
// strings, so these must not change while the plug-in may still read them; InSession sets
// HostFolder before it calls the entry point.
LRESULT HostWindowProc(HWND, uint32_t Msg, WPARAM wParam, LPARAM) {
  if (Msg != KV_HOSTQUERY)
    return 0;
  switch (wParam) {
  case hqHostFolder:
    return reinterpret_cast<LRESULT>(HostFolder.c_str());
  case hqSettingsRoot:
    return static_cast<LRESULT>(0x80000001);
  case hqSettingsKey:
    return reinterpret_cast<LRESULT>(HostKey.c_str());
  case hqDialogScale:
    return 100;
  default:
    return 0;
  }
}

// A parameter block in host memory.
struct TBlock {
  TAFActionParams Params{};
  // Joins the lines with CR LF and stores them as UTF-16 with a closing zero. Size is in bytes:
  // "hide=1" alone makes 8 characters with its line end, 9 with the zero, so 18.
  explicit TBlock(const std::vector<std::string>& Lines, uint32_t TaskID) {
    std::string Text;
    for (const std::string& Line : Lines)
      Text += Line + "\r\n";
    const std::u16string Wide = WideFromUtf8(Text);
    Params.Size = static_cast<int32_t>((Wide.size() + 1) * 2);
    Params.PPtr = std::calloc(1, Params.Size);
    std::memcpy(Params.PPtr, Wide.c_str(), Params.Size);
    Params.TaskID = TaskID;
  }
  // The block owns its memory, so it is passed by address and must not be copied; two copies would
  // free the same memory.
  ~TBlock() { std::free(Params.PPtr); }
};

// Used by the session and by the kvhost run alike, so both do the same form work. Some values are
// quoted because they hold a space or a comma, and the comma also separates the parts of a line.
std::vector<std::string> FillSteps(const std::string& Address) {
  return {"address=" + Address,
          "form=main",
          "paramscount=5",
          "param0000=user,0,0,\"bench user\"",
          "param0001=memo,0,1,\"first,second\"",
          "param0002=color,0,2,blue",
          "param0003=agree,0,4,1",
          "param0004=token,0,6,xyz",
          "submit=1",
          "keep=1"};
}

// The three measurements use one browser, kept between steps by "keep=1", so their order matters:
// the first also pays for its start. Any failed step ends the function at once.
bool InSession(const TFixtureServer& Server, int Repetitions) {
  void* Library = dlopen(WebhelmPlugin, RTLD_NOW);
  if (!Library) {
    std::fprintf(stderr, "%s\n", dlerror());
    return false;
  }
  auto Init = reinterpret_cast<TInitKVPlugin>(dlsym(Library, InitKVPluginName));
  HostFolder = WideFromUtf8(fs::path(WebhelmPlugin).parent_path().string());
  TAFAppInfo AppInfo{};
  AppInfo.Ver = u"7.5";
  AppInfo.WHandle = static_cast<uintptr_t>(CreateMessageWindow(HostWindowProc));
  AppInfo.InfoOut = HostInfoOut;
  AppInfo.KVGetMemory = HostGetMemory;
  AppInfo.KVFreeMemory = HostFreeMemory;
  AppInfo.ExpandText = HostExpandText;
  AppInfo.SetUserVar = HostSetUserVar;
  AppInfo.TaskManage = {HostGetPrivateVariable, HostSetPrivateVariable};
  AppInfo.SetLastError = HostSetLastError;
  // A missing entry point leaves Init null, which ends here like a plug-in that refuses to start.
  PAFPluginInfo Info = Init ? Init(&AppInfo) : nullptr;
  if (!Info || !Info->ActionsInfo)
    return false;
  const TAFActionsInfo& Actions = *Info->ActionsInfo;

  // All parameter blocks carry this id, so the steps count as parts of one task and share its
  // private variables.
  const uint32_t Task = 7;
  TBlock Fill(FillSteps(Server.Url("/forms.html")), Task);
  // Hidden, as unattended tasks run.
  TBlock Read({"gettext=1", "textvar=Echo", "hide=1", "keep=1"}, Task);
  // The first run starts the session's Helmview.
  std::vector<double> Times;
  // Runs once more than asked: with 20 repetitions there are 21 runs, and run 0 is left out of the
  // times.
  for (int I = 0; I <= Repetitions; ++I) {
    // Without this, the text of the previous run could pass the check when a read stores nothing.
    UserVars.clear();
    const double Start = NowMs();
    const bool Filled = Actions.ExecAction(0, &Fill.Params);
    // Action 0 fills the form and action 1 reads the page; reading is skipped when filling failed,
    // which also tells the error message below which step it was.
    const bool Done = Filled && Actions.ExecAction(1, &Read.Params);
    if (!Done || UserVars["Echo"].find("user=bench user") == std::string::npos) {
      std::fprintf(stderr, "the task failed while %s: %s\n%s\n", Filled ? "reading" : "filling",
                   LastHostError.c_str(), UserVars["Echo"].c_str());
      return false;
    }
    if (I > 0)
      Times.push_back(NowMs() - Start);
  }
  Report("(a) fill 5 fields, submit, read: session", Times, Floor["formflow"],
         "<= 1.05 x engine alone");

  // The same on a React form: its submit handler posts the fields and stays on the page, which
  // says "saved" once the server has answered.
  TBlock FillReact({"address=" + Server.Url("/modern/react-form.html"), "form=order",
                    "paramscount=5", "param0000=name,0,0,\"bench user\"",
                    "param0001=email,0,0,bench@example.org", "param0002=secret,0,0,pw",
                    "param0003=note,0,1,first", "param0004=size,0,2,Large", "submit=1", "keep=1"},
                   Task);
  Times.clear();
  // Needs no unmeasured run, since the browser is already up.
  for (int I = 0; I < Repetitions; ++I) {
    const double Start = NowMs();
    bool Saved = Actions.ExecAction(0, &FillReact.Params);
    // Submitting returns before the answer is on the page, so the text is read again and again
    // until "saved" appears. A failed read or 500 tries end the loop, and the time covers all the
    // reads.
    for (int Try = 0; Saved && Try < 500; ++Try) {
      UserVars.clear();
      Saved = Actions.ExecAction(1, &Read.Params);
      if (UserVars["Echo"].find("saved") != std::string::npos)
        break;
    }
    // Catches both ways out of the loop: a step that failed and a page that never said "saved".
    if (!Saved || UserVars["Echo"].find("saved") == std::string::npos) {
      std::fprintf(stderr, "the React form was not saved: %s\n", LastHostError.c_str());
      return false;
    }
    Times.push_back(NowMs() - Start);
  }
  Report("(c) fill a React form, submit: session", Times, Floor["reactflow"],
         "<= 1.05 x engine alone");

  // A result the page fetches 1 s after the click: the step waits for it, then reads.
  TBlock Click({"address=" + Server.Url("/modern/delayed?after=1000"), "linktext=Show result",
                "waitfor=2", "waitforvalue=#result", "hide=1", "keep=1"},
               Task);
  Times.clear();
  for (int I = 0; I < Repetitions; ++I) {
    UserVars.clear();
    const double Start = NowMs();
    // Action 2 clicks the link and, through the "waitfor" lines, comes back when the result is
    // there, so one read is enough here.
    const bool Clicked = Actions.ExecAction(2, &Click.Params);
    const bool Done = Clicked && Actions.ExecAction(1, &Read.Params);
    if (!Done || UserVars["Echo"].find("Result: 42") == std::string::npos) {
      std::fprintf(stderr, "the delayed read failed while %s: %s\n%s\n",
                   Clicked ? "reading" : "clicking", LastHostError.c_str(),
                   UserVars["Echo"].c_str());
      return false;
    }
    Times.push_back(NowMs() - Start);
  }
  // Comes after the last measurement because all of them share the kept session.
  Actions.JobStop(0, &Read.Params);
  Report("(d) click, wait for a result shown 1 s later, read", Times, Floor["delayed"],
         "floor + (a)'s margin");
  return true;
}

bool WholeProcess(const TFixtureServer& Server, int Repetitions) {
  // The process id in the name keeps two benchmarks running at once apart.
  const fs::path Folder =
      fs::temp_directory_path() / ("kv-webhelm-bench-" + std::to_string(getpid()));
  fs::create_directories(Folder);
  const std::string Task = (Folder / "bench.task").string();
  {
    // The stream is closed at the end of this block, so the file is complete before the first
    // kvhost reads it.
    std::ofstream File(Task);
    File << "{\"name\": \"bench\", \"steps\": [\n"
         << "{\"plugin\": \"Webhelm.kvx\", \"action\": \"A_CEF_WEBFORM\", \"params\": [";
    const std::vector<std::string> Lines = FillSteps(Server.Url("/forms.html"));
    for (size_t I = 0; I < Lines.size(); ++I) {
      // The quotes inside a line would end the JSON string early: user,0,0,"bench user" is written
      // as user,0,0,\"bench user\". No line holds a backslash or control character, so nothing
      // else needs escaping.
      std::string Escaped;
      for (char C : Lines[I])
        Escaped += C == '"' ? std::string("\\\"") : std::string(1, C);
      File << (I ? ", " : "") << '"' << Escaped << '"';
    }
    // Here the last step has "keep=0", so closing the browser belongs to the measured time.
    File << "]},\n{\"plugin\": \"Webhelm.kvx\", \"action\": \"A_CEF_PAGEINFO\", "
         << "\"params\": [\"gettext=1\", \"textvar=Echo\", \"hide=1\", \"keep=0\"]}]}\n";
  }
  std::vector<double> Times;
  bool Ok = true;
  for (int I = 0; I < Repetitions && Ok; ++I) {
    const double Start = NowMs();
    // Empties the buffer before the fork; otherwise the child would hold a copy of pending figures
    // and print them again when its stdout is reopened.
    std::fflush(stdout);
    const pid_t Pid = fork();
    if (Pid == 0) {
      // Only the standard output is silenced; errors from kvhost still show.
      freopen("/dev/null", "w", stdout);
      execl(KvhostProgram, KvhostProgram, "run", Task.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    int Status = 0;
    waitpid(Pid, &Status, 0);
    Times.push_back(NowMs() - Start);
    Ok = WIFEXITED(Status) && WEXITSTATUS(Status) == 0;
  }
  std::error_code Error;
  // Done before the result is looked at, so the folder goes after a failed run too.
  fs::remove_all(Folder, Error);
  if (!Ok) {
    std::fprintf(stderr, "kvhost run failed\n");
    return false;
  }
  // The floor: the engine's start to its first page, then the same work.
  Report("(b) the same task as one kvhost run", Times, Floor["start"] + Floor["formflow"],
         "<= 1.3 x engine alone");
  return true;
}

} // namespace

int main(int argc, char** argv) {
  if (!fs::exists(KvhostProgramFile) || !fs::exists(WebhelmPluginFile)) {
    std::fprintf(stderr, "kvhost and Webhelm.kvx are not beside this program\n");
    return 1;
  }
  // A text that isn't a number gives 0, which is raised to 1.
  const int Repetitions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
  // The final 0 keeps a platform the user has already chosen. Set before any engine or kvhost
  // starts, so that they inherit it.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  TFixtureServer Server;
  if (!Server.Start()) {
    std::fprintf(stderr, "fixture server: %s\n", Server.LastError().c_str());
    return 1;
  }
  std::string FloorError;
  // Must come before both measurements, which divide their times by these floors.
  if (!RunEngineFloor(Server.Url(""), Repetitions, std::max(3, Repetitions / 4), Floor,
                      FloorError)) {
    std::fprintf(stderr, "engine floor: %s\n", FloorError.c_str());
    return 1;
  }
  PrintFigureHeader();
  // Whole runs are slow, so a quarter of the repetitions is used, but at least 3: 20 gives 5, and
  // 8 gives 3. They are skipped when the session part has failed.
  const bool Ok =
      InSession(Server, Repetitions) && WholeProcess(Server, std::max(3, Repetitions / 4));
  return Ok ? 0 : 1;
}
