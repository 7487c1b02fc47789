#pragma once
// TExchangeLink: a session's end of the enciphered file exchange with one Helmview
// (docs/exchange.md). Commands are numbered; each is written to the command file and announced
// to Helmview's window. Each announced answer file is read once, removed and queued; a wait takes
// only an answer that names the command in hand, and everything else (notices, answers to
// commands given up) is dropped. The files are removed when the link goes.
#include "../common/uExchange.h"
#include "uQueueWait.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <string>

// How a wait for an answer ended.
enum TAnswerWait { awAnswer, awStopped, awEnded, awTimedOut };

class TExchangeLink {
public:
  TExchangeLink() = default;
  // Removes the command file and every answer file Helmview left (announced after the last wait,
  // or never announced): they are nobody's.
  ~TExchangeLink();
  TExchangeLink(const TExchangeLink&) = delete;
  TExchangeLink& operator=(const TExchangeLink&) = delete;

  // Helmview's handshake: the exchange files in Folder belong to its window Peer.
  void Connect(const std::string& Folder, HWND Peer);
  bool Connected() const { return FPeer != 0; }

  // Drops what is queued: once a command is about to be sent it answers none of the session's.
  void DropQueued();
  // Writes Data as the next command's file (Encipher: numbered and enciphered, as every command
  // is; otherwise the bytes exactly as given) and announces it: from then on it is the command in
  // hand. False with Error when it cannot be written or announced.
  bool Send(const std::string& Data, bool Encipher, std::string& Error);
  // The number of the command in hand (0: the first page's ready answer is awaited).
  uint32_t CommandNumber() const { return FSeq; }

  // Answer file Number was announced: reads it, removes it and queues what it holds.
  void Read(uint32_t Number);
  // An answer taken for the command in hand: its text, or why its file could not be read (whose
  // answer that was cannot be told, so the command in hand takes the failure).
  struct TTaken {
    bool Failed = false;
    std::string Error;
    std::string Text;
  };
  // Keeps the calling thread's queue moving until the next answer to the command in hand is
  // taken (awAnswer), Stopped says the wait must end (awStopped; asked before each look at the
  // queue), PeerRunning says Helmview has ended (awEnded; asked after each look, so that an
  // answer given before the end is still taken), or Deadline passes (awTimedOut). Once Helmview
  // says it is producing a large answer, a limited Deadline restarts with WorkLimitMs (0: it
  // does not) from each word of work: the answer's size does not count against the limit for
  // it to start.
  TAnswerWait WaitForAnswer(TDeadline& Deadline, int64_t WorkLimitMs,
                            const std::function<bool()>& Stopped,
                            const std::function<bool()>& PeerRunning, TTaken& Taken);

  // Helmview was found frozen: nothing it writes from now on is taken in, as it would answer
  // commands given up on.
  void Abandon() { FAbandoned = true; }
  bool Abandoned() const { return FAbandoned; }

  // An answer or notice has been read and not yet taken or dropped.
  bool HasQueued() const { return !FInbox.empty(); }
  // Answer files read, notices included.
  uint64_t WordsRead() const { return FWordsRead; }
  // Answers read and dropped because they answered no command in hand.
  uint64_t DroppedAnswers() const { return FDroppedAnswers; }
  // Text of the last answer or notice read, taken or not.
  const std::string& LastRead() const { return FLastRead; }

private:
  std::string FFolder;
  HWND FPeer = 0;
  std::string FCMDFile;
  uint32_t FSeq = 0;
  // Answers read from their files, in the order Helmview announced them; Failed when a file
  // could not be read or deciphered (Error says why).
  struct TInboxItem {
    bool Failed = false;
    std::string Error;
    TExchangeAnswer Answer;
  };
  std::deque<TInboxItem> FInbox;
  uint64_t FDroppedAnswers = 0;
  uint64_t FWordsRead = 0;
  std::string FLastRead;
  bool FAbandoned = false;

  // The next queued answer to the command in hand into Taken; drops the others. Working: set
  // when Helmview said it is producing a large answer.
  bool Take(TTaken& Taken, bool& Working);
};
