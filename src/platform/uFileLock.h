#pragma once
// An exclusive lock on a file, between processes of the user and between two locks of one
// process alike; the lock ends with the object (or with its process, however that ends).
#include <string>

class TFileLock {
public:
  TFileLock() = default;
  ~TFileLock() { Unlock(); }
  TFileLock(const TFileLock&) = delete;
  TFileLock& operator=(const TFileLock&) = delete;

  // Waits until the lock on File (created with mode 0600 when missing, never through a link) is
  // this one's. False with the last error set when the file cannot be opened or locked.
  bool Lock(const std::string& File);
  void Unlock();

private:
  int FHandle = -1;
};
