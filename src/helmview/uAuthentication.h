#pragma once
// TAuthentication answers the logon requests of servers and proxies: with the credentials the
// client set, or with what the user enters in the logon dialog.
#include <QObject>
#include <QUrl>
#include <string>

class QAuthenticator;
class QWidget;

class TAuthentication : public QObject {
  Q_OBJECT
public:
  // DialogParent: the window the logon dialog is centred on.
  explicit TAuthentication(QWidget* DialogParent);

  // SETAUTHPARAM: AutoLogin answers requests with the stored credentials; Credentials is the
  // comma text [user, password] enciphered under the logon key. Credentials that do not
  // decipher leave user and password empty.
  void SetAuthParam(bool AutoLogin, const std::string& Credentials);
  // A load has ended: refused credentials may be offered again.
  void LoadEnded();

  // The engine's requests; each one is answered or cancelled before they return.
  void AuthenticationRequired(const QUrl& Url, QAuthenticator* Auth);
  void ProxyAuthenticationRequired(const QUrl& Url, QAuthenticator* Auth, const QString& Proxy);

private:
  QWidget* FDialogParent;
  bool FAutoLogin = false;
  std::string FUserName, FPassword;
  int FAutoLoginTries = 0;
};
