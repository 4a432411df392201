#pragma once
// The results table: which columns the Display* flags show, and how a
// search's entries become rows. The list itself sits behind IResultsTable.

#include "settings/Columns.h"
#include "settings/Settings.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class TQMLDAP;

class IResultsTable {
  public:
    virtual ~IResultsTable() = default;
    virtual void ClearRows() = 0;
    virtual void ClearColumns() = 0;
    // Appends a column sized to fit its header text.
    virtual void AddColumn(const std::string& caption) = 0;
    // cells[0] is the row's caption; one text per column, empty ones included.
    // With no columns shown `cells` is empty, and that is still one row.
    virtual void AddRow(const std::vector<std::string>& cells) = 0;
    // The same, for the entry at `dn`: a list that opens a person's card
    // keeps it; the others show only the cells.
    virtual void AddEntryRow(const std::string& dn, const std::vector<std::string>& cells) {
        (void)dn;
        AddRow(cells);
    }
};

// Empties the table, then adds a column for each Display* flag of `options`
// that is on, in the order of ResultColumnTable.
void BuildResultColumns(IResultsTable& table, const TOptionsRec& options);
void AddResultColumn(IResultsTable& table, const std::string& caption);
// One row for each of the connection's EntryCount entries, first values only,
// one text for each column that `options` shows.
void AddResultRows(IResultsTable& table, TQMLDAP& connection, const TOptionsRec& options);
// One row of the person at `dn`, one text for each column that `options`
// shows: what `firstValue` gives for the column's attribute (empty when
// there is none). Every list of people fills its rows through here, so that
// the live directory and the people index show the same columns alike.
void AddResultRow(IResultsTable& table, const TOptionsRec& options, const std::string& dn,
                  const std::function<std::string(const char* attribute)>& firstValue);
