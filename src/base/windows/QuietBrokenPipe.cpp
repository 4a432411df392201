#include "base/QuietBrokenPipe.h"

// Windows raises no signal for a write to a closed socket.
TQuietBrokenPipe::TQuietBrokenPipe() = default;
TQuietBrokenPipe::~TQuietBrokenPipe() = default;
