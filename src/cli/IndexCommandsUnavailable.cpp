// A build without the people index (SQLite is not among the Windows build's
// libraries yet): the commands say so instead of answering.
#include "cli/IndexCommands.h"

namespace {
int Unavailable(std::ostream& messages) {
    messages << "findaro-search: this build has no people index\n";
    return kExitIndexNoAnswer;
}
} // namespace

int SearchPeopleIndex(const TOptionsRec&, const std::string&, bool, int64_t, std::ostream&,
                      std::ostream& messages) {
    return Unavailable(messages);
}

int PrintPeopleIndexStatus(const TOptionsRec&, int64_t, std::ostream&, std::ostream& messages) {
    return Unavailable(messages);
}
