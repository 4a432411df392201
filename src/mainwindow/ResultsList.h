#pragma once
#include "card/PersonCard.h"
#include "search/ResultsTable.h"
#include "widgets/Clipboard.h"

#include <QTreeWidget>

#include <vector>

class QMenu;

// The results table as a report-style list. Rows keep the server's order
// until the user clicks a header; FitColumns sizes the columns to what they
// show once a search has added its rows. The directory's UTF-8 bytes are
// decoded here. Ctrl+C, a context menu and a double click copy a row or a
// cell and call a telephone number; Enter, a double click elsewhere and the
// menu's "Card" ask for the person's card. Left and Right move between the
// cells of the current row, and the Menu key or Shift+F10 opens the current
// cell's menu.
class TResultsList : public QTreeWidget, public IResultsTable {
    Q_OBJECT
  public:
    explicit TResultsList(QWidget* parent = nullptr);
    ~TResultsList() override;

    void ClearRows() override;
    void ClearColumns() override;
    void AddColumn(const std::string& caption) override;
    void AddRow(const std::vector<std::string>& cells) override;
    void AddEntryRow(const std::string& dn, const std::vector<std::string>& cells) override;

    // Each column as wide as its header or its widest cell, whichever is
    // wider, but at most two thirds of the list; the last one takes the rest.
    void FitColumns();

    // The row's cells, tab-separated, in the order the columns are shown.
    QString RowText(const QTreeWidgetItem& row) const;
    // A callable number's "tel:" address, or empty: only telephone, mobile,
    // IP phone, home phone and pager cells that hold a digit are callable.
    QUrl CallAddress(const QTreeWidgetItem& row, int column) const;
    // The directory entry a row shows, empty for a row added without one;
    // only a row with one has a card.
    static QString RowDN(const QTreeWidgetItem& row);
    // What the row shows of its person, for the card's first paint.
    TPersonCard RowCard(const QTreeWidgetItem& row) const;

  signals:
    // The person's card was asked for (Enter, a double click, the menu).
    void CardRequested(QTreeWidgetItem* row);
    // A call that no program could place: "Cannot call <number>: <reason>".
    void CallFailed(const QString& text);

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    void CopySelectedRows();
    void Call(const QUrl& address, const QString& number);
    void ShowContextMenu(const QPoint& position);
    void ShowCellMenu(QTreeWidgetItem* row, int column, const QPoint& globalPosition);
    void SortByColumn(int column);
    double EstimateWidth(const QString& text) const;
    void AddEstimates(QTreeWidgetItem* row, const QStringList& texts);
    void RebuildEstimates();
    int WidestText(int column);

    std::vector<bool> callable_;         // per column
    std::vector<std::string> attribute_; // per column, empty where unknown
    int sortColumn_ = -1;
    Qt::SortOrder sortOrder_ = Qt::AscendingOrder;
    // Advances of the characters up to U+024F in the list's font, and each
    // column's cells with their estimated widths, for FitColumns.
    std::vector<double> advances_;
    bool advancesStale_ = true;
    std::vector<std::vector<std::pair<double, QTreeWidgetItem*>>> estimates_;
};
