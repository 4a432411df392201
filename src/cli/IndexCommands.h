#pragma once
// findaro-search's view of the people index: a search of the copy brought
// up to date first, and the copy's state. The same file as the desktop
// program's for the same settings.

#include "settings/Settings.h"

#include <cstdint>
#include <ostream>
#include <string>

// Exit codes of the index commands beside the live search's.
inline constexpr int kExitIndexAnswered = 0;
inline constexpr int kExitIndexNoAnswer = 1;
inline constexpr int kExitIndexStale = 3; // answered from a copy the update could not reach

// Brings the index of `options` up to date (a first load when there is
// none), then prints the people it holds for `text` as the results list
// shows them: the shown columns, the list's order, at most MaxResults.
// Progress and failures go to `messages`.
int SearchPeopleIndex(const TOptionsRec& options, const std::string& text, bool tsv, int64_t now,
                      std::ostream& out, std::ostream& messages);

// Prints the copy's file, controller, age, size and count, without asking
// the directory.
int PrintPeopleIndexStatus(const TOptionsRec& options, int64_t now, std::ostream& out,
                           std::ostream& messages);
