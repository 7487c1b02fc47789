/*
 * Carries commands and answers between a session and its peer window through files and posted
 * messages. Connect sets the folder, the window and the command file name before anything is sent.
 * Send makes a command current by its number, Read moves announced answer files into the inbox,
 * and WaitForAnswer takes from the inbox through Take, which matches each entry against that
 * number.
 */
#include "uExchangeLink.h"

#include "../common/CoreApi.h"
#include "../common/uSimpleCrypt.h"
#include "../platform/uMessages.h"
#include "uHelmviewProcess.h"

#include <filesystem>
#include <fstream>
#include <utility>

TExchangeLink::~TExchangeLink() {
  // Without a Connect there is no folder or window to build file names from.
  if (!Connected())
    return;
  std::error_code Ec;
  std::filesystem::remove(FCMDFile, Ec);
  const std::string Prefix = AnswerFilePrefix(FFolder, FPeer);
  for (const auto& Entry : std::filesystem::directory_iterator(FFolder, Ec)) {
    const std::string Name = Entry.path().string();
    if (Name.starts_with(Prefix) && Name.ends_with(".out.exch"))
      std::filesystem::remove(Entry.path(), Ec);
  }
}

void TExchangeLink::Connect(const std::string& Folder, HWND Peer) {
  FFolder = Folder;
  FPeer = Peer;
  FCMDFile = CommandFileName(Folder, Peer);
}

void TExchangeLink::DropQueued() {
  // Entries whose file could not be read are counted as well.
  FDroppedAnswers += FInbox.size();
  FInbox.clear();
}

bool TExchangeLink::Send(const std::string& Data, bool Encipher, std::string& Error) {
  // The new number is stored only once the file is written, so a failed write leaves the previous
  // command in hand. A failed announcement comes later and leaves the number used.
  const uint32_t Seq = FSeq + 1;
  if (Encipher) {
    if (!EncryptToFile(FCMDFile, EncodeCommand(Seq, Data), Error))
      return false;
  } else if (!(std::ofstream(FCMDFile, std::ios::binary | std::ios::trunc) << Data)) {
    Error = "Can't write \"" + FCMDFile + "\"";
    return false;
  }
  FSeq = Seq;
  // A command that cannot be announced would never be answered: Helmview's window is gone.
  if (!PostMessage(FPeer, WM_CEF_EXCHANGE, EXCHANGE_COMMAND, LPARAM(Seq))) {
    Error = CEF_NOT_RUNNING;
    return false;
  }
  return true;
}

void TExchangeLink::Read(uint32_t Number) {
  const std::string File = AnswerFileName(FFolder, FPeer, Number);
  TInboxItem Item;
  std::string Text;
  if (!DecryptFromFile(File, Text, Item.Error))
    Item.Failed = true;
  else if (!DecodeAnswer(Text, Item.Answer))
    Item.Failed = true, Item.Error = "The answer of Helmview cannot be read";
  std::error_code Ec;
  // The file is removed whether or not it could be read, and even after Abandon.
  std::filesystem::remove(File, Ec);
  ++FWordsRead;
  if (FAbandoned) {
    ++FDroppedAnswers;
    return;
  }
  // What came last, for a look between commands; a wait takes only its command's answer.
  if (!Item.Failed && Item.Answer.Kind != akWorking)
    FLastRead = Item.Answer.Text;
  FInbox.push_back(std::move(Item));
}

bool TExchangeLink::Take(TTaken& Taken, bool& Working) {
  while (!FInbox.empty()) {
    TInboxItem Item = std::move(FInbox.front());
    FInbox.pop_front();
    if (Item.Failed) {
      Taken = {true, Item.Error, {}};
      return true;
    }
    const TExchangeAnswer& Answer = Item.Answer;
    // Before the first command only the first page's ready answer counts.
    const bool Ours = FSeq == 0 ? Answer.Kind == akNotice && Answer.Text == CEF_READY
                                : Answer.Seq == FSeq && Answer.Kind != akNotice;
    // With command 3 in hand, an answer numbered 2 is dropped here, and so is a notice whatever
    // its number.
    if (!Ours) {
      ++FDroppedAnswers;
      continue;
    }
    // Word of work does not end the look: an answer queued behind it is still taken in the same
    // call, and then the deadline is not restarted.
    if (Answer.Kind == akWorking) {
      Working = true;
      continue;
    }
    Taken = {false, {}, Answer.Text};
    return true;
  }
  return false;
}

TAnswerWait TExchangeLink::WaitForAnswer(TDeadline& Deadline, int64_t WorkLimitMs,
                                         const std::function<bool()>& Stopped,
                                         const std::function<bool()>& PeerRunning, TTaken& Taken) {
  // This stands unless the check below ends the wait with another outcome.
  TAnswerWait Result = awTimedOut;
  WaitWithMessages(Deadline, [&] {
    if (Stopped()) {
      Result = awStopped;
      return true;
    }
    bool Working = false;
    if (Take(Taken, Working)) {
      Result = awAnswer;
      return true;
    }
    if (Working && Deadline.Limited() && WorkLimitMs > 0)
      Deadline.Restart(WorkLimitMs);
    if (!PeerRunning()) {
      Result = awEnded;
      return true;
    }
    return false;
  });
  return Result;
}
