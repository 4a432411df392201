#pragma once
// A failure of the people index's file or database, with its reason.

#include <stdexcept>
#include <string>

namespace findaro {

class IndexFileError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

} // namespace findaro
