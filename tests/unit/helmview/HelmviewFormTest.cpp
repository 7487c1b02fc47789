// The main form in this process, driven through its message window: the waiting-for-done state,
// the window lock, showing and hiding, and the close sequence.
#include "CoreApi.h"
#include "uAuthentication.h"
#include "uCEFGlobal.h"
#include "uExchange.h"
#include "uFixtureServer.h"
#include "uIniFile.h"
#include "uLogin.h"
#include "uMainBrowser.h"
#include "uQtMessageBridge.h"
#include "uSimpleCrypt.h"
#include "ui_uLogin.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QWebEngineProfile>
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

constexpr WPARAM SC_CLOSE = 0xF060;

class HelmviewForm : public ::testing::Test {
protected:
  static inline TMainBrowser* Form = nullptr;
  static inline QWebEngineProfile* Profile = nullptr;
  static inline HWND Client = 0;
  static inline std::deque<std::string> Answers;
  static inline std::string OutFile;

  static void SetUpTestSuite() {
    Client = CreateMessageWindow([](HWND, uint32_t Msg, WPARAM wParam, LPARAM) -> LRESULT {
      std::string Text, Error;
      if (Msg == WM_CEF_EXCHANGE && wParam == 2)
        Answers.push_back(DecryptFromFile(OutFile, Text, Error) ? Text : "<unreadable>");
      return 0;
    });
    ASSERT_NE(Client, 0u);
    TCEFGlobal Global = CEFGlobal();
    Global.ClientWindow = Client;
    Profile = new QWebEngineProfile(QStringLiteral("HelmviewFormTest"));
    Form = new TMainBrowser(Global, Profile);
    ASSERT_NE(Form->Handle(), 0u);
    OutFile = Form->OutDataFile();
    Form->show();
    ASSERT_EQ(Next(), CEF_READY);
  }
  static void TearDownTestSuite() {
    delete Form;
    delete Profile;
    DestroyWindow(Client);
  }

  static std::string Next(int TimeoutMs = 20000) {
    if (!QTest::qWaitFor([] { return !Answers.empty(); }, TimeoutMs))
      return "<none>";
    std::string Text = Answers.front();
    Answers.pop_front();
    return Text;
  }
  static void Send(const std::string& Command) {
    std::string Error;
    ASSERT_TRUE(EncryptToFile(Form->CmdDataFile(), Command, Error)) << Error;
    ASSERT_TRUE(PostMessage(Form->Handle(), WM_CEF_EXCHANGE, 1, 0));
  }
  static std::string Ask(const std::string& Command) {
    Send(Command);
    return Next();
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
  ASSERT_TRUE(QTest::qWaitFor([&] { return Done->isVisible(); }, 5000));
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
  ASSERT_TRUE(QTest::qWaitFor([] { return Form->isMinimized(); }, 5000));
  EXPECT_EQ(Ask("FRAMECOUNT"), "0"); // still serving
  EXPECT_EQ(Ask("WINDOWLOCK 0"), CEF_READY);
  ASSERT_TRUE(PostMessage(Form->Handle(), WM_SHOWWINDOW, 0, 0));
  ASSERT_TRUE(QTest::qWaitFor([] { return !Form->isVisible(); }, 5000));
  ASSERT_TRUE(PostMessage(Form->Handle(), WM_SHOWWINDOW, 1, 0));
  ASSERT_TRUE(QTest::qWaitFor([] { return Form->isVisible(); }, 5000));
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
  // Offscreen nobody could see the dialog; here the test is the user who can.
  auto* Authentication = Form->findChild<TAuthentication*>();
  ASSERT_NE(Authentication, nullptr);
  Authentication->SetCanAsk(true);
  // Credentials that do not decipher are dropped; without autologon the user is asked.
  EXPECT_EQ(Ask("SETAUTHPARAM 0,not-a-cipher-text"), CEF_READY);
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

// Last: the form closes for good.
TEST_F(HelmviewForm, ZExitAnswersThenClosesAndKeepsThePlacement) {
  Form->showNormal();
  Form->setGeometry(40, 50, 700, 400);
  QSignalSpy Closed(Form, &TMainBrowser::BrowserClosed);
  EXPECT_EQ(Ask("EXIT"), CEF_READY);
  ASSERT_TRUE(QTest::qWaitFor([&] { return Closed.count() == 1; }, 10000));
  EXPECT_FALSE(Form->isVisible());
  EXPECT_EQ(Ask("GETHTML -1"), "ERROR| Browser is not ready");
  const TIniFile Ini(TempFolder() + "test_helmview_form.ini");
  EXPECT_EQ(Ini.ReadString("MainForm", "NormPos", ""), "40,50,740,450");
  EXPECT_EQ(Ini.ReadInteger("MainForm", "ShowCmd", 0), 1);
}

} // namespace

int main(int argc, char** argv) {
  char Template[] = "/tmp/kvhvform.XXXXXX";
  if (!mkdtemp(Template))
    return 2;
  setenv("TMPDIR", Template, 1);
  TCEFGlobal& Global = CEFGlobal();
  ReadCEFConfig(Template, {"test"}, Global);
  PrepareEngineEnvironment(Global);
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication App(argc, argv);
  AttachMessageQueueToQt();
  ::testing::InitGoogleTest(&argc, argv);
  const int Result = RUN_ALL_TESTS();
  DetachMessageQueueFromQt();
  std::error_code Ignored;
  fs::remove_all(Template, Ignored);
  return Result;
}
