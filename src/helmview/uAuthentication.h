#pragma once
// TAuthentication answers the logon requests of servers and proxies. Stored credentials belong to
// the step that set them: they go only to the origin (scheme, host, port) of the address that
// step opened (or of the page it worked on), and to the proxy, and are forgotten as soon as
// another origin is opened. Any other logon is one without credentials: the user is asked in the
// logon dialog, or, with nobody to ask (no screen), the logon is cancelled and reported as a
// failure naming host and realm.
#include <QObject>
#include <QUrl>
#include <map>
#include <string>

class QAuthenticator;
class QWidget;

class TAuthentication : public QObject {
  Q_OBJECT
public:
  // DialogParent: the window the logon dialog is centred on. Whether a user can be asked is
  // decided from the platform (see SetCanAsk).
  explicit TAuthentication(QWidget* DialogParent);

  // SETAUTHPARAM: AutoLogin answers requests with the stored credentials; Credentials is the
  // comma text [user, password] enciphered under the logon key. Credentials that do not
  // decipher leave user and password empty, and an empty user name counts as none stored.
  // For: the address whose origin they answer, whatever the page later navigates to.
  void SetAuthParam(bool AutoLogin, const std::string& Credentials, const QUrl& For);
  // OPEN of Address: credentials stored for another origin are forgotten.
  void Opening(const QUrl& Address);
  // Whether the logon dialog can be shown to a user. False on the offscreen and minimal
  // platforms and without a screen; tests that drive the dialog there set it.
  void SetCanAsk(bool CanAsk) { FCanAsk = CanAsk; }
  // A load has ended: refused credentials may be offered again.
  void LoadEnded();

  // The engine's requests; each one is answered or cancelled before they return.
  void AuthenticationRequired(const QUrl& Url, QAuthenticator* Auth);
  void ProxyAuthenticationRequired(const QUrl& Url, QAuthenticator* Auth, const QString& Proxy);

signals:
  // A logon that Url asked for was cancelled because nobody can answer it; Message names the
  // host, the realm and why.
  void LogonFailed(const QString& Message, const QUrl& Url);

private:
  QWidget* FDialogParent;
  bool FCanAsk;
  bool FAutoLogin = false;
  std::string FUserName, FPassword;
  QUrl FOrigin;
  // Stored credentials offered per challenge (host and realm) during the current load.
  std::map<QString, int> FAutoLoginTries;

  // Host names the server or proxy asking. Refusal says why the stored credentials do not apply
  // to it; empty when they do.
  void Answer(QAuthenticator* Auth, const QUrl& Url, const QString& Host, const QString& Refusal);
};
