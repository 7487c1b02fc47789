#include "uAuthentication.h"

#include "../common/uCipherKeys.h"
#include "../common/uSimpleCrypt.h"
#include "../common/uStringLists.h"
#include "uLogin.h"

#include <QAuthenticator>

namespace {

// Stored credentials the server keeps refusing are offered this often per load, then the logon
// is cancelled so that the load ends with the server's refusal instead of asking forever.
constexpr int AutoLoginLimit = 3;

} // namespace

TAuthentication::TAuthentication(QWidget* DialogParent)
    : QObject(DialogParent), FDialogParent(DialogParent) {}

void TAuthentication::SetAuthParam(bool AutoLogin, const std::string& Credentials) {
  FAutoLogin = AutoLogin;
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

void TAuthentication::LoadEnded() {
  FAutoLoginTries = 0;
}

void TAuthentication::ProxyAuthenticationRequired(const QUrl& Url, QAuthenticator* Auth,
                                                  const QString&) {
  AuthenticationRequired(Url, Auth);
}

void TAuthentication::AuthenticationRequired(const QUrl&, QAuthenticator* Auth) {
  if (FAutoLogin) {
    if (++FAutoLoginTries > AutoLoginLimit) {
      *Auth = QAuthenticator();
      return;
    }
    Auth->setUser(QString::fromStdString(FUserName));
    Auth->setPassword(QString::fromStdString(FPassword));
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
