#pragma once
// The stored browser profile and the copy of it that one Helmview works on.
//
// The engine admits one process to a profile folder: a second one on the same folder keeps
// local storage in memory only and loses cookie writes. Helmviews of tasks that run at the same
// time therefore never share it. Each one works on a copy of its own, taken under a lock, and
// gives it back under the same lock once its engine has ended:
// - when no other copy was given back since this one was taken, the copy becomes the stored
//   profile, whole;
// - otherwise its cookies and local storage are merged into the stored profile: what this
//   session added, changed or removed, compared with the profile as it took it, is applied
//   over what the others gave back (so of two sessions that changed the same cookie or key,
//   the one that ends later wins); the rest of its data (history, page databases) is dropped.
// A Helmview that is killed gives back nothing; the next one removes its copy.
#include <cstdint>
#include <string>

class TProfileCopy {
public:
  // Takes this process's copy of the stored profile below CEFFolder ("<temp>/cef"): the stored
  // profile is CEFFolder/"User Data", the copies live in CEFFolder/"sessions"/<process id>.
  // Copies of processes that are gone are removed first. False with Error.
  bool Take(const std::string& CEFFolder, std::string& Error);
  // The folder the engine works on: the copy's "User Data".
  std::string Folder() const;
  // The engine's cache of this process, removed with the copy.
  std::string CacheFolder() const;
  // The copy's cookie database.
  std::string CookiesFile() const;
  // Gives the copy back as above, then removes it. Call once the engine has ended. Report says
  // what could not be kept (empty when everything was); false when something was not.
  bool GiveBack(std::string& Report);

private:
  std::string FCEFFolder;
  std::string FOwnFolder;   // CEFFolder/sessions/<process id>
  uint64_t FGeneration = 0; // of the stored profile when the copy was taken
};
