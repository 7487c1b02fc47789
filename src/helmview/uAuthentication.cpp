#include "uAuthentication.h"

#include "../common/uCipherKeys.h"
#include "../common/uSimpleCrypt.h"
#include "../common/uStringLists.h"
#include "uBrowserPage.h"
#include "uLogin.h"

#include <QAuthenticator>
#include <QGuiApplication>
#include <QScreen>

namespace {

// Stored credentials the server keeps refusing are offered this often per challenge and load,
// then the logon is cancelled so that the load ends with the server's refusal instead of asking
// forever.
constexpr int AutoLoginLimit = 3;
// The realm is the server's text: it reaches the client's log only as a short single line.
constexpr int MaxRealmChars = 100;

bool PlatformHasScreen() {
  const QString Platform = QGuiApplication::platformName();
  return Platform != QLatin1String("offscreen") && Platform != QLatin1String("minimal") &&
         QGuiApplication::primaryScreen() != nullptr;
}

QString HostAndPort(const QUrl& Url) {
  return Url.port() < 0 ? Url.host() : Url.host() + ":" + QString::number(Url.port());
}

QString PrintableRealm(const QString& Realm) {
  QString Text = Realm.left(MaxRealmChars);
  for (QChar& C : Text)
    if (C.category() == QChar::Other_Control || C.category() == QChar::Other_Format)
      C = QLatin1Char(' ');
  return Text;
}

} // namespace

TAuthentication::TAuthentication(QWidget* DialogParent)
    : QObject(DialogParent), FDialogParent(DialogParent), FCanAsk(PlatformHasScreen()) {}

void TAuthentication::SetAuthParam(bool AutoLogin, const std::string& Credentials,
                                   const QUrl& For) {
  FAutoLogin = AutoLogin;
  FOrigin = For;
  std::string Plain;
  if (DecryptText(Credentials, Plain, LogonKey())) {
    std::vector<std::string> Items = CommaTextSplit(Plain);
    Items.resize(std::max<size_t>(Items.size(), 2));
    FUserName = Items[0];
    FPassword = Items[1];
  } else {
    FUserName.clear();
    FPassword.clear();
  }
}

void TAuthentication::Opening(const QUrl& Address) {
  // Credentials set on a page of no origin (the first, blank one) are for the first address.
  if (OriginOf(FOrigin).isEmpty() || OriginOf(Address) == OriginOf(FOrigin)) {
    FOrigin = Address;
    return;
  }
  FAutoLogin = false;
  FUserName.clear();
  FPassword.clear();
  FOrigin = Address;
}

void TAuthentication::LoadEnded() {
  FAutoLoginTries.clear();
}

void TAuthentication::AuthenticationRequired(const QUrl& Url, QAuthenticator* Auth) {
  QString Refusal;
  if (OriginOf(FOrigin).isEmpty())
    Refusal = QStringLiteral("no address has been opened");
  else if (OriginOf(Url) != OriginOf(FOrigin))
    Refusal = "the stored credentials are only for " + OriginOf(FOrigin);
  Answer(Auth, Url, HostAndPort(Url), Refusal);
}

void TAuthentication::ProxyAuthenticationRequired(const QUrl& Url, QAuthenticator* Auth,
                                                  const QString& Proxy) {
  // The proxy is the user's own setting: it gets the stored credentials whatever the address.
  Answer(Auth, Url, Proxy, QString());
}

void TAuthentication::Answer(QAuthenticator* Auth, const QUrl& Url, const QString& Host,
                             const QString& Refusal) {
  const QString Why = !FAutoLogin         ? QStringLiteral("autologon is off")
                      : FUserName.empty() ? QStringLiteral("no user name is stored")
                                          : Refusal;
  const QString Realm = Auth->realm();
  if (Why.isEmpty()) {
    if (++FAutoLoginTries[Host + '\n' + Realm] > AutoLoginLimit) {
      *Auth = QAuthenticator();
      return;
    }
    Auth->setUser(QString::fromStdString(FUserName));
    Auth->setPassword(QString::fromStdString(FPassword));
    return;
  }
  if (!FCanAsk) {
    *Auth = QAuthenticator();
    emit LogonFailed("Host " + Host + " asks for a logon (realm \"" + PrintableRealm(Realm) +
                         "\") that cannot be answered: " + Why +
                         ", and there is no screen to ask the user",
                     Url);
    return;
  }
  std::string User, Password;
  if (ShowLoginDialog(FDialogParent, User, Password)) {
    Auth->setUser(QString::fromStdString(User));
    Auth->setPassword(QString::fromStdString(Password));
  } else {
    *Auth = QAuthenticator();
  }
}
