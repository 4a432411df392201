#pragma once
// A connection the server closed must end in an error code, not in the
// signal POSIX sends to a process that writes to it (which ends the
// process): the directory client writes with plain write(). While one of
// these lives, the signal is held back for the calling thread (and the
// threads it starts), and one raised meanwhile is taken away before it
// lets go. Nothing to do where the system sends no such signal.

class TQuietBrokenPipe {
  public:
    TQuietBrokenPipe();
    ~TQuietBrokenPipe();
    TQuietBrokenPipe(const TQuietBrokenPipe&) = delete;
    TQuietBrokenPipe& operator=(const TQuietBrokenPipe&) = delete;

  private:
    bool heldBefore_ = false;    // blocked already: nothing of ours to undo
    bool pendingBefore_ = false; // someone else's, left as it was
};
