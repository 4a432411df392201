#include "search/ResultsTable.h"

#include "directory/LdapConnection.h"

void BuildResultColumns(IResultsTable& table, const TOptionsRec& options) {
    table.ClearRows();
    table.ClearColumns();
    for (const ResultColumnDef& column : ResultColumnTable())
        if (options.*column.Flag != 0)
            AddResultColumn(table, column.Caption);
}

void AddResultColumn(IResultsTable& table, const std::string& caption) {
    table.AddColumn(caption);
}

void AddResultRows(IResultsTable& table, TQMLDAP& connection, const TOptionsRec& options) {
    for (int32_t i = 0; i < connection.EntryCount; ++i) {
        const TQMLDObject* entry = connection.GetEntry(i);
        AddResultRow(table, options, entry ? entry->DN : std::string(), [entry](const char* name) {
            const TQMLDAttribute* attribute = entry ? entry->FindAttribute(name) : nullptr;
            return attribute ? attribute->ValueText(0) : std::string();
        });
    }
}

void AddResultRow(IResultsTable& table, const TOptionsRec& options, const std::string& dn,
                  const std::function<std::string(const char* attribute)>& firstValue) {
    std::vector<std::string> cells;
    // The flags are read for every row: they are the ones the columns were
    // built from, so each row gets exactly one text per column.
    for (const ResultColumnDef& column : ResultColumnTable())
        if (options.*column.Flag != 0)
            cells.push_back(firstValue(column.Attribute));
    // With every flag off the row has no texts at all, yet it is still a row.
    table.AddEntryRow(dn, cells);
}
