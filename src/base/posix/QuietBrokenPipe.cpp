/*
 * Blocks SIGPIPE for the calling thread while the object lives, noting whether it was already
 * blocked or pending, so that the destructor undoes only its own effect.
 */
#include "base/QuietBrokenPipe.h"

#include <csignal>
#include <ctime>
#include <pthread.h>

namespace {
sigset_t BrokenPipe() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGPIPE);
    return set;
}

bool Pending() {
    sigset_t pending;
    sigemptyset(&pending);
    return sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1;
}
} // namespace

TQuietBrokenPipe::TQuietBrokenPipe() {
    const sigset_t pipe = BrokenPipe();
    sigset_t before;
    sigemptyset(&before);
    pthread_sigmask(SIG_BLOCK, &pipe, &before);
    heldBefore_ = sigismember(&before, SIGPIPE) == 1;
    pendingBefore_ = Pending();
}

TQuietBrokenPipe::~TQuietBrokenPipe() {
    if (heldBefore_)
        return;
    const sigset_t pipe = BrokenPipe();
    // A SIGPIPE that became pending while held is taken with a zero timeout, so that unblocking
    // does not deliver it.
    if (!pendingBefore_ && Pending()) {
        const timespec none = {0, 0};
        sigtimedwait(&pipe, nullptr, &none);
    }
    pthread_sigmask(SIG_UNBLOCK, &pipe, nullptr);
}
