// The main form in this process, driven through its message window: the waiting-for-done state,
// the window lock, showing and hiding, and the close sequence.
#include "CoreApi.h"
#include "uAuthentication.h"
#include "uBrowserPage.h"
#include "uCEFGlobal.h"
#include "uEngineWait.h"
#include "uExchange.h"
#include "uFixtureServer.h"
#include "uIniFile.h"
#include "uLogin.h"
#include "uMainBrowser.h"
#include "uQtMessageBridge.h"
#include "uSimpleCrypt.h"
#include "uTempFolder.h"
#include "ui_uLogin.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QWebEngineProfile>
#include <gtest/gtest.h>

#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

constexpr WPARAM SC_CLOSE = 0xF060;
constexpr WPARAM SC_MINIMIZE = 0xF020;

class HelmviewForm : public ::testing::Test {
protected:
  static inline TMainBrowser* Form = nullptr;
  static inline QWebEngineProfile* Profile = nullptr;
  static inline HWND Client = 0;
  static inline std::deque<std::string> Answers;
  static inline uint32_t Seq = 0;

  static void SetUpTestSuite() {
    Client = CreateMessageWindow([](HWND, uint32_t Msg, WPARAM wParam, LPARAM lParam) -> LRESULT {
      std::string Text, Error;
      TExchangeAnswer Answer;
      if (Msg != WM_CEF_EXCHANGE || wParam != 2)
        return 0;
      const std::string File =
          AnswerFileName(Form->ExchangeFolder(), Form->Handle(), uint32_t(lParam));
      const bool Read = DecryptFromFile(File, Text, Error) && DecodeAnswer(Text, Answer);
      std::remove(File.c_str());
      if (!Read)
        Answers.push_back("<unreadable>");
      else if (Answer.Kind != akWorking)
        Answers.push_back(Answer.Text);
      return 0;
    });
    ASSERT_NE(Client, 0u);
    TCEFGlobal Global = CEFGlobal();
    Global.ClientWindow = Client;
    Profile = new QWebEngineProfile(QStringLiteral("HelmviewFormTest"));
    Form = new TMainBrowser(Global, Profile);
    ASSERT_NE(Form->Handle(), 0u);
    Form->show();
    ASSERT_EQ(Next(), CEF_READY);
  }
  static void TearDownTestSuite() {
    delete Form;
    delete Profile;
    DestroyWindow(Client);
  }

  static std::string Next(int TimeoutMs = 20000) {
    if (!WaitForEvents([] { return !Answers.empty(); }, TimeoutMs))
      return "<none>";
    std::string Text = Answers.front();
    Answers.pop_front();
    return Text;
  }
  static void Send(const std::string& Command) {
    std::string Error;
    ASSERT_TRUE(EncryptToFile(Form->CmdDataFile(), EncodeCommand(++Seq, Command), Error)) << Error;
    ASSERT_TRUE(PostMessage(Form->Handle(), WM_CEF_EXCHANGE, 1, LPARAM(Seq)));
  }
  static std::string Ask(const std::string& Command) {
    Send(Command);
    return Next();
  }
  // The logon's part of Helmview, with a user to ask (offscreen nobody could see the dialog;
  // here the test is the user who can) and stored credentials that do not decipher: they are
  // dropped, and without autologon the user is asked.
  static TAuthentication* AskingUser() {
    auto* Authentication = Form->findChild<TAuthentication*>();
    if (Authentication != nullptr)
      Authentication->SetCanAsk(true);
    EXPECT_EQ(Ask("SETAUTHPARAM 0,not-a-cipher-text"), CEF_READY);
    return Authentication;
  }
  static QString Status(int Panel) {
    const QList<QLabel*> Labels = Form->statusBar()->findChildren<QLabel*>();
    return Panel < Labels.size() ? Labels[Panel]->text() : QString();
  }
};

TEST_F(HelmviewForm, AnswersShowInTheStatusBar) {
  EXPECT_EQ(Ask("FRAMECOUNT"), "0");
  EXPECT_EQ(Status(0), "Finished");
  EXPECT_EQ(Status(1), "Ok");
  EXPECT_EQ(Form->windowTitle(), "Webhelm Browser");
}

TEST_F(HelmviewForm, WaitingForDoneDropsAnswersUntilDoneIsPressed) {
  auto* Done = Form->findChild<QPushButton*>("bDone");
  auto* Navig = Form->findChild<QWidget*>("pNavig");
  ASSERT_TRUE(Done && Navig);
  EXPECT_FALSE(Done->isVisible());
  Send("WAITFORDONE");
  ASSERT_TRUE(WaitForEvents([&] { return Done->isVisible(); }, 5000));
  EXPECT_TRUE(Navig->isVisible());
  Send("FRAMECOUNT");
  EXPECT_EQ(Next(1000), "<none>"); // the count is dropped, not kept
  QTest::mouseClick(Done, Qt::LeftButton);
  EXPECT_EQ(Next(), CEF_READY);
  EXPECT_FALSE(Done->isVisible());
  EXPECT_FALSE(Navig->isVisible());
  EXPECT_EQ(Ask("FRAMECOUNT"), "0");
}

TEST_F(HelmviewForm, LockedWindowMinimisesInsteadOfClosing) {
  EXPECT_EQ(Ask("WINDOWLOCK 1"), CEF_READY);
  ASSERT_TRUE(PostMessage(Form->Handle(), WM_SYSCOMMAND, SC_CLOSE, 0));
  ASSERT_TRUE(WaitForEvents([] { return Form->isMinimized(); }, 5000));
  EXPECT_EQ(Ask("FRAMECOUNT"), "0"); // still serving
  EXPECT_EQ(Ask("WINDOWLOCK 0"), CEF_READY);
  ASSERT_TRUE(PostMessage(Form->Handle(), WM_SHOWWINDOW, 0, 0));
  ASSERT_TRUE(WaitForEvents([] { return !Form->isVisible(); }, 5000));
  ASSERT_TRUE(PostMessage(Form->Handle(), WM_SHOWWINDOW, 1, 0));
  ASSERT_TRUE(WaitForEvents([] { return Form->isVisible(); }, 5000));
}

TEST_F(HelmviewForm, ButtonPressesFromOutsideLeaveOtherDialogsAlone) {
  // A dialog of the page or of Helmview itself, up while another program presses OK and Cancel.
  QDialog Other(Form);
  bool StillOpen = false;
  QTimer::singleShot(0, [&] {
    ASSERT_TRUE(PostMessage(Form->Handle(), WM_COMMAND, IDOK, 0));
    ASSERT_TRUE(PostMessage(Form->Handle(), WM_COMMAND, IDCANCEL, 0));
    // Answered after both presses were handled.
    EXPECT_EQ(Ask("FRAMECOUNT"), "0");
    StillOpen = Other.isVisible();
    Other.done(5);
  });
  EXPECT_EQ(Other.exec(), 5);
  EXPECT_TRUE(StillOpen);

  // Nor is Done pressed while such a dialog covers it.
  auto* Done = Form->findChild<QPushButton*>("bDone");
  ASSERT_TRUE(Done);
  Send("WAITFORDONE");
  ASSERT_TRUE(WaitForEvents([&] { return Done->isVisible(); }, 5000));
  bool DoneStayed = false;
  QTimer::singleShot(0, [&] {
    ASSERT_TRUE(PostMessage(Form->Handle(), WM_COMMAND, IDOK, 0));
    // Minimised after the press was handled: both go through the same queue.
    ASSERT_TRUE(PostMessage(Form->Handle(), WM_SYSCOMMAND, SC_MINIMIZE, 0));
    EXPECT_TRUE(WaitForEvents([] { return Form->isMinimized(); }, 5000));
    DoneStayed = Done->isVisible() && Other.isVisible();
    Other.done(6);
  });
  EXPECT_EQ(Other.exec(), 6);
  EXPECT_TRUE(DoneStayed);
  EXPECT_TRUE(Answers.empty()) << Answers.front();
  // Without the dialog the press is Done.
  ASSERT_TRUE(PostMessage(Form->Handle(), WM_COMMAND, IDOK, 0));
  EXPECT_EQ(Next(), CEF_READY);
  EXPECT_FALSE(Done->isVisible());
  Form->showNormal();
}

// Acts on the logon dialog once it is up (it runs its own loop inside the engine's request).
void WhenLoginShows(std::function<void(TLoginForm*)> Act) {
  QTimer::singleShot(10, [Act] {
    for (QWidget* W : QApplication::topLevelWidgets())
      if (auto* Login = qobject_cast<TLoginForm*>(W); Login && Login->isVisible())
        return Act(Login);
    WhenLoginShows(Act);
  });
}

TEST_F(HelmviewForm, LogonThroughTheDialog) {
  TFixtureServer Server;
  ASSERT_TRUE(Server.Start()) << Server.LastError();
  TAuthentication* Authentication = AskingUser();
  ASSERT_NE(Authentication, nullptr);
  WhenLoginShows([](TLoginForm* Login) {
    EXPECT_EQ(Login->ui->eUser->text(), "");
    Login->ui->eUser->setText("kvuser");
    Login->ui->ePassw->setText("kvpass");
    QTest::mouseClick(Login->ui->Button1, Qt::LeftButton);
  });
  EXPECT_EQ(Ask("OPEN " + Server.Url("/auth/dialog")), CEF_READY);
  EXPECT_NE(Ask("GETHTML -1").find("Welcome, kvuser"), std::string::npos);
  // Cancel: the load ends with the server's refusal (another origin: nothing cached there).
  WhenLoginShows([](TLoginForm* Login) { QTest::mouseClick(Login->ui->Button2, Qt::LeftButton); });
  EXPECT_EQ(Ask("OPEN http://localhost:" + std::to_string(Server.Port()) + "/auth/cancel"),
            CEF_READY);
  const std::string Html = Ask("GETHTML -1");
  EXPECT_NE(Html.find("Denied"), std::string::npos) << Html;

  // OK and Cancel pressed by another program of the user.
  const std::string Second = "http://localhost:" + std::to_string(Server.Port());
  WhenLoginShows([](TLoginForm* Login) {
    Login->ui->eUser->setText("kvuser");
    Login->ui->ePassw->setText("kvpass");
    PostMessage(Form->Handle(), WM_COMMAND, IDOK, 0);
  });
  EXPECT_EQ(Ask("OPEN " + Second + "/security/guarded/Posted/page"), CEF_READY);
  EXPECT_NE(Ask("GETHTML -1").find("Welcome to Posted"), std::string::npos);
  WhenLoginShows([](TLoginForm*) { PostMessage(Form->Handle(), WM_COMMAND, IDCANCEL, 0); });
  EXPECT_EQ(Ask("OPEN " + Second + "/security/guarded/Cancelled/page"), CEF_READY);
  EXPECT_NE(Ask("GETHTML -1").find("Denied"), std::string::npos);

  // Nobody to ask: the load fails at once, naming host and realm.
  Authentication->SetCanAsk(false);
  EXPECT_EQ(Ask("OPEN " + Second + "/security/guarded/Unseen/page"),
            "ERROR| Host localhost:" + std::to_string(Server.Port()) +
                " asks for a logon (realm \"Unseen\") that cannot be answered: autologon is off, "
                "and there is no screen to ask the user");
}

TEST_F(HelmviewForm, OutsideOkSendsTheFieldsAsTheyAreAndTheRefusalAsksAgain) {
  TFixtureServer Server;
  ASSERT_TRUE(Server.Start()) << Server.LastError();
  TAuthentication* Authentication = AskingUser();
  ASSERT_NE(Authentication, nullptr);
  // Another program presses OK on the empty dialog, then Cancel on the one that follows the
  // server's refusal; each press only once its dialog is up.
  int Shown = 0;
  std::function<void(TLoginForm*)> Press = [&](TLoginForm* Login) {
    ++Shown;
    EXPECT_EQ(Login->ui->eUser->text(), "") << "dialog " << Shown;
    if (Shown == 1)
      QObject::connect(Login, &QObject::destroyed, [&] { WhenLoginShows(Press); });
    PostMessage(Form->Handle(), WM_COMMAND, Shown == 1 ? IDOK : IDCANCEL, 0);
  };
  WhenLoginShows(Press);
  const std::string Path = "/security/guarded/Again/page";
  Server.Get("/security/seen"); // from here on
  EXPECT_EQ(Ask("OPEN " + Server.Url(Path)), CEF_READY);
  EXPECT_EQ(Shown, 2) << "the dialog did not ask again after the refusal";
  const std::string Html = Ask("GETHTML -1");
  EXPECT_NE(Html.find("Denied"), std::string::npos) << Html;
  // What the server received: nothing, then the empty pair (":"), then nothing more.
  const std::string Host = "127.0.0.1:" + std::to_string(Server.Port());
  EXPECT_EQ(Server.Get("/security/seen"),
            Host + " " + Path + " -\n" + Host + " " + Path + " Basic Og==\n");
  Authentication->SetCanAsk(false);
}

// Last: the form closes for good.
TEST_F(HelmviewForm, ScriptDialogsAreAnsweredAtOnceAndNamedInTheConsole) {
  TFixtureServer Server;
  ASSERT_TRUE(Server.Start()) << Server.LastError();
  ASSERT_EQ(Ask("OPEN " + Server.Url("/modern/dialogs.html")), CEF_READY);
  ASSERT_EQ(Ask("CONSOLEMSG 1").find("dialog"), std::string::npos);
  auto Click = [&](const std::string& Button) {
    EXPECT_EQ(Ask("BUTTONCLICK -1,tools," + Button), CEF_OK) << Button;
    EXPECT_EQ(Next(), CEF_READY) << Button; // the click loads nothing
    return Ask("GETTEXT -1");
  };
  EXPECT_NE(Click("delete").find("delete=confirmed"), std::string::npos);
  EXPECT_NE(Click("rename").find("rename=record%20seven"), std::string::npos);
  // As "dialogs=dismiss" in CEFConfig.ini makes every page.
  const QList<TBrowserPage*> Pages = Form->findChildren<TBrowserPage*>();
  for (TBrowserPage* Page : Pages)
    Page->AcceptDialogs = false;
  EXPECT_NE(Click("delete").find("delete=cancelled"), std::string::npos);
  EXPECT_NE(Click("rename").find("rename=cancelled"), std::string::npos);
  EXPECT_NE(Click("notify").find("notify=after"), std::string::npos);
  for (TBrowserPage* Page : Pages)
    Page->AcceptDialogs = true;
  const std::string Console = Ask("CONSOLEMSG 1");
  for (const char* Line :
       {"confirm: Delete record 7? (answered: OK)\r\nsource: dialog",
        "prompt: New name of record 7? (answered: OK, \"record seven\")\r\nsource: dialog",
        "confirm: Delete record 7? (answered: Cancel)\r\nsource: dialog",
        "prompt: New name of record 7? (answered: Cancel)\r\nsource: dialog",
        "alert: Record 7 is saved (answered: OK)\r\nsource: dialog"})
    EXPECT_NE(Console.find(Line), std::string::npos) << Line << "\n" << Console;
  Server.Stop();
}

TEST_F(HelmviewForm, APlacementKeptByAnEarlierReleaseIsRestored) {
  const std::string File = TempFolder() + "test_helmview_form.ini";
  {
    std::ofstream Kept(File, std::ios::binary | std::ios::trunc);
    Kept << "[MainForm]\nFlags=0\nShowCmd=3\nMinMaxPos=-1,-1,-1,-1\nNormPos=60,70,560,470\n"
            "PixelsPerInch=96\n\n";
  }
  // A window of its own, never shown, on a profile of its own: the suite's form stays as it is.
  QWebEngineProfile Own(QStringLiteral("HelmviewFormPlacement"));
  TMainBrowser Restored(CEFGlobal(), &Own);
  std::remove(File.c_str());
  EXPECT_EQ(Restored.geometry(), QRect(60, 70, 500, 400));
  EXPECT_TRUE(Restored.isMaximized());
}

TEST_F(HelmviewForm, ZExitAnswersThenClosesAndKeepsThePlacement) {
  Form->showNormal();
  Form->setGeometry(40, 50, 700, 400);
  QSignalSpy Closed(Form, &TMainBrowser::BrowserClosed);
  EXPECT_EQ(Ask("EXIT"), CEF_READY);
  ASSERT_TRUE(WaitForEvents([&] { return Closed.count() == 1; }, 10000));
  EXPECT_FALSE(Form->isVisible());
  EXPECT_EQ(Ask("GETHTML -1"), "ERROR| Browser is not ready");
  const TIniFile Ini(TempFolder() + "test_helmview_form.ini");
  EXPECT_EQ(Ini.ReadString("MainForm", "NormPos", ""), "40,50,740,450");
  EXPECT_EQ(Ini.ReadInteger("MainForm", "ShowCmd", 0), 1);
}

} // namespace

int main(int argc, char** argv) {
  // A temporary folder of its own, for the engine's profile and the window placement.
  const TTempFolder Own("kvhvform");
  if (Own.Path().empty())
    return 2;
  setenv("TMPDIR", Own.Path().c_str(), 1);
  TCEFGlobal& Global = CEFGlobal();
  ReadCEFConfig(Own.Path(), {"test"}, Global);
  PrepareEngineEnvironment(Global);
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication App(argc, argv);
  AttachMessageQueueToQt();
  ::testing::InitGoogleTest(&argc, argv);
  const int Result = RUN_ALL_TESTS();
  DetachMessageQueueFromQt();
  return Result;
}
