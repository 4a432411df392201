#pragma once
// The update check's own failure, apart from the check so that the reading
// of the version file can raise it too.

#include <stdexcept>

// A failure the check does not handle itself; its text says what happened,
// and it goes on to the standard error box.
class TUpdateCheckError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};
