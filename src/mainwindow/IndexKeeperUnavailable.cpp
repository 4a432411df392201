// A build without the people index (SQLite is not among the Windows build's
// libraries yet): no keeper is ever started, so that the window runs as
// with LocalIndex=0.
#include "mainwindow/IndexKeeper.h"

#include <stdexcept>

class TIndexKeeperState {};

bool LocalCopyAvailable() {
    return false;
}

TIndexKeeper::TIndexKeeper(QObject&, IIndexKeeperHost&, const TOptionsRec&, int64_t) {}
TIndexKeeper::~TIndexKeeper() = default;
void TIndexKeeper::SetOptions(const TOptionsRec&) {}
void TIndexKeeper::UpdateNowForTests(int64_t) {}

TCopyReader::TCopyReader(const std::string&) {
    throw std::runtime_error("this build has no people index");
}
TCopyReader::~TCopyReader() = default;
const std::string& TCopyReader::Path() const {
    static const std::string none;
    return none;
}
int64_t TCopyReader::LoadedAt() const {
    return 0;
}
TCopyReader::Found TCopyReader::Fill(IResultsTable&, const std::string&, const TOptionsRec&) const {
    return {};
}

int64_t IndexRefreshSecondsForTests() {
    return 0;
}
