/*
 * Builds and runs the modal settings dialog: five tabbed pages whose controls are loaded from a
 * TOptionsRec and written back to it only when OK closes the dialog. The pages are built once, on
 * the first Edit, through EnsureBuilt; until then the diagnostics hook set in the constructor
 * finds no list and does nothing. Checkboxes tied to a settings field through the search-field and
 * result-column tables are kept in flagBoxes_, so LoadControls and SaveControls handle all of them
 * in one loop each. Edit sizes and places the main window first, and PlaceDialog then puts the
 * dialog above it at the screen's right edge, placing it again once the window manager has framed
 * it; the width and height spins resize the main window live.
 */
#include "config/fsetup.h"

#include "config/SpinEdit.h"
#include "directory/LdapBrowser.h"
#include "search/Diagnostics.h"
#include "settings/Columns.h"
#include "widgets/Accessible.h"
#include "widgets/Utf8Text.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyledItemDelegate>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QWindow>

namespace {

// The client area the dialog keeps where its texts fit.
constexpr int ClientWidth = 589;
// With ClientWidth, the floor of the fixed size BuildPages gives the dialog; a larger font or
// longer texts make it bigger, never smaller.
constexpr int ClientHeight = 295;

// These hints are the tooltips of the checkboxes on the Misc Options page, set through the check
// lambda there.
const char* const ChildrenHint =
    "When checked, Findaro will search in containers the reside under the ones selected.  If not "
    "checked, Findaro will search just the container";
const char* const ReferralsHint =
    "When checked, Findaro will follow referrals. Specifically, this enables you to point Findaro "
    "at a parent (or root) domain and Findaro will search the child domains as well.";
const char* const HotkeyHint =
    "When checked, this allows the user to press the <Windows> key and "
    "the letter P to bring up Findaro  (requires restart to take effect)";
const char* const HideConfigHint =
    "When checked, regular users cannot bring up this dialog box.  To edit settings, the "
    "Administrator runs Findaro with the \"findaro edit\" command line option";

// Captions and hints are taken as UTF-8.
QString Text(const char* text) {
    return QString::fromUtf8(text);
}

// Hands back the same widget, so a widget is created, named and stored in one expression.
template <typename T> T* Named(T* widget, const char* name) {
    widget->setObjectName(QLatin1String(name));
    return widget;
}

// `minimum` is the size the button was drawn for; only the width can grow, to the caption's
// advance plus the button margin and the frame on both sides. With a 30 px caption, margins of 6
// and frames of 2, the text needs 46 px, so a 75 px minimum stands.
QPushButton* MakeButton(const char* caption, const char* name, QSize minimum) {
    auto* button = Named(new QPushButton(Text(caption)), name);
    // No default and no auto-default button: Enter does not close the dialog.
    button->setAutoDefault(false);
    button->setDefault(false);
    // As drawn, or wider where the font needs it.
    const QStyle* style = button->style();
    const int textWidth = button->fontMetrics().horizontalAdvance(button->text()) +
                          2 * style->pixelMetric(QStyle::PM_ButtonMargin) +
                          2 * style->pixelMetric(QStyle::PM_DefaultFrameWidth);
    // The text size has height 0, so expandedTo keeps the given minimum height as it is.
    button->setMinimumSize(minimum.expandedTo(QSize(textWidth, 0)));
    return button;
}

// The range that loading the settings brings the value into.
TSpinEdit* RangedSpinEdit(int32_t TOptionsRec::*field) {
    // The spin's bounds come from the same SettingRange that loading applies, so the dialog cannot
    // offer a value that loading would change; the range's Default is not set here, and
    // BuildMiscPage sets it for its three spins.
    const TSettingRange range = SettingRange(field);
    return new TSpinEdit(range.Min, range.Max);
}

// The page carries its help context number as a dynamic property, as the dialog itself carries
// SetupHelpContext.
QWidget* HelpPage(int context) {
    auto* page = new QWidget;
    page->setProperty("helpContext", context);
    return page;
}

// Lines of the log as "time stamp<TAB>text", drawn with tab stops every 100
// dialog units so that stamps and texts stand in two columns.
class TTabStopDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Clears the item's text so the style draws only its background, selection and focus, then
    // draws the text over that with this delegate's own tab stops.
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        const QString text = opt.text;
        opt.text.clear();
        const QWidget* widget = opt.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
        // Two pixels in from each side of the style's text rectangle.
        const QRect area =
            style->subElementRect(QStyle::SE_ItemViewItemText, &opt, widget).adjusted(2, 0, -2, 0);
        QTextOption layout(Qt::AlignLeft | Qt::AlignVCenter);
        layout.setWrapMode(QTextOption::NoWrap);
        layout.setTabStopDistance(TabStop(opt.fontMetrics));
        painter->save();
        // The pen follows the selection, so a selected line stays readable on the highlight.
        painter->setPen(opt.palette.color(
            opt.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text));
        painter->drawText(area, text, layout);
        painter->restore();
    }
    // The width counts the stamp up to the next tab stop, then the text and 8 px. With an average
    // character width of 8 the stop is 200 px: a 150 px stamp gives 200 + text, a 250 px stamp
    // gives 400 + text. A line without a tab keeps the default hint.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        const QString text = index.data().toString();
        const int tab = text.indexOf(u'\t');
        if (tab >= 0) // the text starts at the first tab stop after the stamp
            size.setWidth(int(TabStop(option.fontMetrics)) *
                              (1 + option.fontMetrics.horizontalAdvance(text.left(tab)) /
                                       int(TabStop(option.fontMetrics))) +
                          option.fontMetrics.horizontalAdvance(text.mid(tab + 1)) + 8);
        return size;
    }
    // A dialog unit is a quarter of the font's average character width.
    static qreal TabStop(const QFontMetrics& metrics) { return 25.0 * metrics.averageCharWidth(); }
};

} // namespace

// CustomizeWindowHint with only the title and close hints leaves the frame without minimize and
// maximize buttons.
TfrmSetup::TfrmSetup(TSetupHost host, TDiagnosticsLog& log)
    : QDialog(host.MainWindow, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                   Qt::WindowCloseButtonHint),
      host_(std::move(host)), log_(log) {
    setObjectName(QStringLiteral("frmSetup"));
    setWindowTitle(QStringLiteral("Findaro Configuration"));
    setProperty("helpContext", SetupHelpContext);
    setModal(true);
    // The log changes while the dialog is hidden too; the list follows it
    // once the pages exist.
    log_.Changed = [this] { MirrorDiagnostics(); };
}

// The hook's lambda captures this; cleared here, the log cannot call into a destroyed dialog.
TfrmSetup::~TfrmSetup() {
    log_.Changed = nullptr;
}

// The constructor builds no widgets; every member that Edit and LoadControls use exists only after
// this.
void TfrmSetup::EnsureBuilt() {
    if (!built_)
        BuildPages();
}

void TfrmSetup::BuildPages() {
    // Set before the pages are built, so the work is done once even if a page's construction
    // reaches EnsureBuilt again.
    built_ = true;
    PageControl1 = Named(new QTabWidget, "PageControl1");
    // Without scroll buttons or elided captions the tab bar needs room for all five captions, and
    // that width enters the minimum size below.
    PageControl1->setUsesScrollButtons(false);
    PageControl1->tabBar()->setElideMode(Qt::ElideNone);
    PageControl1->addTab(BuildContainersPage(), QStringLiteral("Search Containers"));
    PageControl1->addTab(BuildSearchFieldsPage(), QStringLiteral("Search Fields"));
    PageControl1->addTab(BuildDisplayPage(), QStringLiteral("Display Format"));
    PageControl1->addTab(BuildMiscPage(), QStringLiteral("Misc Options"));
    PageControl1->addTab(BuildDiagnosticsPage(), QStringLiteral("Diagnostics"));

    cmdAbout = MakeButton("About", "cmdAbout", {75, 25});
    cmdOK = MakeButton("OK", "cmdOK", {75, 25});
    cmdCancel = MakeButton("Cancel", "cmdCancel", {75, 25});
    cmdHelp = MakeButton("Help", "cmdHelp", {70, 25});
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(cmdAbout);
    buttons->addStretch(1);
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdCancel);
    buttons->addSpacing(20);
    buttons->addWidget(cmdHelp);
    buttons->addStretch(1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 9, 5);
    layout->setSpacing(5);
    layout->addWidget(PageControl1, 1);
    layout->addLayout(buttons);

    // Creates the native window now, so windowHandle() exists when PlaceDialog asks it for the
    // frame margins.
    winId(); // the native window, whose frame the placement counts

    connect(cmdAbout, &QPushButton::clicked, this, &TfrmSetup::aboutRequested);
    connect(cmdHelp, &QPushButton::clicked, this, &TfrmSetup::helpRequested);
    connect(cmdOK, &QPushButton::clicked, this, &TfrmSetup::cmdOKClick);
    connect(cmdCancel, &QPushButton::clicked, this, &TfrmSetup::cmdCancelClick);

    // The smallest size at which every page's texts fit, and never below the
    // client area the dialog was drawn for.
    layout->activate();
    setFixedSize(layout->totalMinimumSize().expandedTo(QSize(ClientWidth, ClientHeight)));
    // Fills the list with the lines logged before the pages existed; from here on the hook keeps
    // it current.
    MirrorDiagnostics();
}

QWidget* TfrmSetup::BuildContainersPage() {
    QWidget* page = HelpPage(1007);
    auto* group = Named(new QGroupBox(QStringLiteral("Active Directory Setup")), "GroupBox1");

    optCurrentDomain =
        Named(new QRadioButton(QStringLiteral("Current Domain")), "optCurrentDomain");
    optAnotherDomain =
        Named(new QRadioButton(QStringLiteral("Another Domain")), "optAnotherDomain");
    // Checked from the start, so LoadControls only runs a button's reaction when the loaded
    // settings change the selection.
    optCurrentDomain->setChecked(true);
    txtDomainName = Named(new QLineEdit, "txtDomainName");
    txtDomainName->setMinimumWidth(141);
    SetAccessibleName(txtDomainName, QStringLiteral("Domain name"));
    cmdConnect = MakeButton("Connect", "cmdConnect", {70, 20});
    cmdDisconnect = MakeButton("Disconnect", "cmdDisconnect", {70, 20});
    auto* connectedLabel = Named(new QLabel(QStringLiteral("Connected To :")), "Label3");
    lblConnectedTo = Named(new QLabel, "lblConnectedTo");
    // A longer server name is cut off, as the field is fixed.
    lblConnectedTo->setFixedWidth(196);
    lblConnectedTo->setMinimumHeight(17);
    connectedLabel->setBuddy(lblConnectedTo);
    SetValueLabel(lblConnectedTo, QStringLiteral("Connected To"));
    auto* treeLabel = Named(new QLabel(QStringLiteral("Select Container to Search :")), "Label4");
    tvwDomain = Named(new QTreeWidget, "tvwDomain");
    tvwDomain->setHeaderHidden(true);
    tvwDomain->setColumnCount(1);
    tvwDomain->setIndentation(19);
    tvwDomain->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tvwDomain->setSelectionBehavior(QAbstractItemView::SelectRows);
    tvwDomain->setAllColumnsShowFocus(true);
    tvwDomain->setMinimumSize(241, 106);
    treeLabel->setBuddy(tvwDomain);
    // Captioned only with arrows, so their accessible names say what they do.
    cmdAdd = MakeButton(">>", "cmdAdd", {22, 22});
    cmdDelete = MakeButton("<<", "cmdDelete", {22, 22});
    SetAccessibleName(cmdAdd, QStringLiteral("Add container"));
    SetAccessibleName(cmdDelete, QStringLiteral("Remove container"));
    auto* listLabel =
        Named(new QLabel(QStringLiteral("These containers will be searched :")), "Label5");
    lstContainers = Named(new QListWidget, "lstContainers");
    lstContainers->setMinimumSize(277, 188);
    lstContainers->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    listLabel->setBuddy(lstContainers);

    auto* domainRow = new QGridLayout;
    domainRow->setHorizontalSpacing(6);
    domainRow->setVerticalSpacing(2);
    domainRow->addWidget(optCurrentDomain, 0, 0);
    domainRow->addWidget(optAnotherDomain, 1, 0);
    domainRow->addWidget(txtDomainName, 1, 1);
    auto* connectRow = new QHBoxLayout;
    connectRow->addWidget(cmdConnect);
    connectRow->addSpacing(8);
    connectRow->addWidget(cmdDisconnect);
    connectRow->addStretch(1);
    auto* connectedRow = new QHBoxLayout;
    connectedRow->addWidget(connectedLabel);
    connectedRow->addWidget(lblConnectedTo);
    connectedRow->addStretch(1);
    auto* left = new QVBoxLayout;
    left->setSpacing(3);
    left->addLayout(domainRow);
    left->addLayout(connectRow);
    left->addLayout(connectedRow);
    left->addWidget(treeLabel);
    left->addWidget(tvwDomain, 1);
    auto* middle = new QVBoxLayout;
    middle->addStretch(1);
    middle->addWidget(cmdAdd);
    middle->addWidget(cmdDelete);
    middle->addStretch(1);
    auto* right = new QVBoxLayout;
    right->setSpacing(3);
    right->addWidget(listLabel);
    right->addWidget(lstContainers, 1);
    auto* columns = new QHBoxLayout(group);
    columns->setContentsMargins(7, 4, 7, 7);
    columns->addLayout(left, 1);
    columns->addLayout(middle);
    columns->addLayout(right, 1);

    auto* pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(4, 4, 4, 4);
    pageLayout->addWidget(group);

    connect(optCurrentDomain, &QRadioButton::clicked, this, &TfrmSetup::optCurrentDomainClick);
    connect(optAnotherDomain, &QRadioButton::clicked, this, &TfrmSetup::optAnotherDomainClick);
    connect(cmdConnect, &QPushButton::clicked, this, &TfrmSetup::cmdConnectClick);
    connect(cmdDisconnect, &QPushButton::clicked, this, &TfrmSetup::cmdDisconnectClick);
    // Each expansion goes to tvwDomainExpanding, which lists a node's children the first time
    // only.
    connect(tvwDomain, &QTreeWidget::itemExpanded, this, &TfrmSetup::tvwDomainExpanding);
    connect(cmdAdd, &QPushButton::clicked, this, &TfrmSetup::cmdAddClick);
    connect(cmdDelete, &QPushButton::clicked, this, &TfrmSetup::cmdDeleteClick);
    return page;
}

QWidget* TfrmSetup::BuildSearchFieldsPage() {
    QWidget* page = HelpPage(1005);
    auto* fields = Named(new QGroupBox(QStringLiteral("Search the following fields")), "GroupBox2");
    auto* fieldsLayout = new QVBoxLayout(fields);
    // Each box is named chk plus its table key and paired with its field's member pointer, so
    // loading and saving need no code per field.
    for (const SearchFieldDef& box : SearchFieldTable()) {
        auto* check = new QCheckBox(Text(box.BoxCaption));
        check->setObjectName(QStringLiteral("chk") + QLatin1String(box.Key));
        fieldsLayout->addWidget(check);
        flagBoxes_.emplace_back(box.Flag, check);
    }
    fieldsLayout->addStretch(1);

    auto* patterns = Named(new QGroupBox(QStringLiteral("Pattern Matching")), "GroupBox3");
    auto* patternsLayout = new QVBoxLayout(patterns);
    // The example line is indented by the radio indicator's width plus 6 px so it lines up under
    // the caption's text.
    auto addPattern = [&](const char* name, const char* caption, const char* example) {
        auto* option = Named(new QRadioButton(Text(caption)), name);
        auto* line = new QLabel(Text(example));
        line->setObjectName(QLatin1String(name) + QStringLiteral("Example"));
        QPalette blue = line->palette();
        blue.setColor(QPalette::WindowText, Qt::blue);
        line->setPalette(blue);
        line->setIndent(option->style()->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth) + 6);
        patternsLayout->addWidget(option);
        patternsLayout->addWidget(line);
        patternsLayout->addSpacing(6);
        return option;
    };
    optSearchExact = addPattern("optSearchExact", "Search for exact text entered",
                                "Smith will find Smith but not Smithson");
    optSearchStartsWith =
        addPattern("optSearchStartsWith", "Search for data starting with text entered",
                   "Smith will find  Smith and Smithson");
    optSearchContains =
        addPattern("optSearchContains", "Search for data containing the text entered",
                   "Smith will find Smith, Smithson and Blacksmith");
    // The default before any settings are loaded; LoadControls leaves it in place when SearchType
    // is outside 0 to 2.
    optSearchStartsWith->setChecked(true);
    patternsLayout->addStretch(1);

    auto* layout = new QHBoxLayout(page);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(fields);
    layout->addWidget(patterns, 1);
    return page;
}

QWidget* TfrmSetup::BuildDisplayPage() {
    QWidget* page = HelpPage(1006);
    auto* fields =
        Named(new QGroupBox(QStringLiteral("Display the following fields in the results :")),
              "GroupBox4");
    auto* grid = new QGridLayout(fields);
    grid->setVerticalSpacing(2);
    grid->setHorizontalSpacing(24);
    const auto boxes = ResultColumnTable();
    // Nine in the left column, the rest in the right.
    const int leftRows = 9;
    // Box i goes to row i % 9 and column i / 9: box 10, for example, lands in row 1 of the second
    // column.
    for (size_t i = 0; i < boxes.size(); ++i) {
        auto* check = new QCheckBox(Text(boxes[i].BoxCaption));
        check->setObjectName(QStringLiteral("chk") + QLatin1String(boxes[i].Key));
        grid->addWidget(check, int(i) % leftRows, int(i) / leftRows);
        flagBoxes_.emplace_back(boxes[i].Flag, check);
    }
    // The stretch below the ninth row keeps the boxes at the top of the group.
    grid->setRowStretch(leftRows, 1);

    auto* size = Named(new QGroupBox(QStringLiteral("Size")), "GroupBox5");
    txtSpinWidth = Named(RangedSpinEdit(&TOptionsRec::FormWidth), "txtSpinWidth");
    txtSpinHeight = Named(RangedSpinEdit(&TOptionsRec::FormHeight), "txtSpinHeight");
    auto* sizeLayout = new QGridLayout(size);
    auto* widthLabel = new QLabel(QStringLiteral("Width :"));
    auto* heightLabel = new QLabel(QStringLiteral("Height :"));
    widthLabel->setBuddy(txtSpinWidth);
    heightLabel->setBuddy(txtSpinHeight);
    sizeLayout->addWidget(widthLabel, 0, 0);
    sizeLayout->addWidget(txtSpinWidth, 0, 1);
    sizeLayout->addWidget(heightLabel, 1, 0);
    sizeLayout->addWidget(txtSpinHeight, 1, 1);
    sizeLayout->setRowStretch(2, 1);

    auto* layout = new QHBoxLayout(page);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(fields, 1);
    layout->addWidget(size);

    // Every change of either spin resizes the main window at once, through LiveResize.
    connect(txtSpinWidth, &TSpinEdit::Changed, this, &TfrmSetup::txtSpinWidthChange);
    connect(txtSpinHeight, &TSpinEdit::Changed, this, &TfrmSetup::txtSpinHeightChange);
    return page;
}

QWidget* TfrmSetup::BuildMiscPage() {
    QWidget* page = HelpPage(1007);
    auto* group = Named(new QGroupBox(QStringLiteral("Misc Options")), "GroupBox6");
    txtMaxResults = Named(RangedSpinEdit(&TOptionsRec::MaxResults), "txtMaxResults");
    // Defaults for a dialog not loaded yet; LoadControls overwrites all three from the settings.
    txtMaxResults->setValue(SettingRange(&TOptionsRec::MaxResults).Default);
    txtSearchTimeOut = Named(RangedSpinEdit(&TOptionsRec::SearchTimeout), "txtSearchTimeOut");
    txtSearchTimeOut->setValue(SettingRange(&TOptionsRec::SearchTimeout).Default);
    txtIndexRefresh = Named(RangedSpinEdit(&TOptionsRec::IndexRefresh), "txtIndexRefresh");
    txtIndexRefresh->setValue(SettingRange(&TOptionsRec::IndexRefresh).Default);
    auto* maxLabel = new QLabel(QStringLiteral("Max Number of Results :"));
    auto* timeoutLabel = new QLabel(QStringLiteral("Search Timeout"));
    auto* refreshLabel = new QLabel(QStringLiteral("Refresh the local copy every (minutes) :"));
    maxLabel->setBuddy(txtMaxResults);
    timeoutLabel->setBuddy(txtSearchTimeOut);
    refreshLabel->setBuddy(txtIndexRefresh);
    auto check = [](const char* name, const char* caption, const char* hint) {
        auto* box = Named(new QCheckBox(Text(caption)), name);
        box->setToolTip(Text(hint));
        return box;
    };
    chkSearchChildren = check("chkSearchChildren", "Search Child Containers", ChildrenHint);
    chkSearchReferrals = check("chkSearchReferrals", "Search Referrals", ReferralsHint);
    chkHookHotkey = check(
        "chkHookHotkey", "Hook Global Hot Key  ( Windows Key + P)  (Requires Restart)", HotkeyHint);
    chkHideConfig =
        check("chkHideConfig", "Hide Configuration Dialog (Requires Restart)", HideConfigHint);
    // Their captions say it all: no hint.
    chkLocalIndex =
        Named(new QCheckBox(Text("Answer while typing from a local copy of the directory")),
              "chkLocalIndex");
    chkHideDisabled = Named(new QCheckBox(Text("Hide disabled accounts")), "chkHideDisabled");
    // The interval means nothing without the copy.
    connect(chkLocalIndex, &QCheckBox::toggled, txtIndexRefresh, &QWidget::setEnabled);
    connect(chkLocalIndex, &QCheckBox::toggled, refreshLabel, &QWidget::setEnabled);

    auto* numbers = new QGridLayout;
    numbers->addWidget(maxLabel, 0, 0);
    numbers->addWidget(txtMaxResults, 0, 1);
    numbers->addWidget(timeoutLabel, 1, 0);
    numbers->addWidget(txtSearchTimeOut, 1, 1);
    numbers->setColumnStretch(2, 1);
    auto* refresh = new QHBoxLayout;
    // Indented under its box, as the setting it belongs to.
    refresh->addSpacing(20);
    refresh->addWidget(refreshLabel);
    refresh->addWidget(txtIndexRefresh);
    refresh->addStretch(1);
    auto* layout = new QVBoxLayout(group);
    layout->addLayout(numbers);
    layout->addSpacing(6);
    // chkLocalIndex comes last, so the indented refresh row sits directly under the box it depends
    // on.
    for (QCheckBox* box : {chkSearchChildren, chkSearchReferrals, chkHookHotkey, chkHideConfig,
                           chkHideDisabled, chkLocalIndex})
        layout->addWidget(box);
    layout->addLayout(refresh);
    layout->addStretch(1);

    auto* pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(4, 4, 4, 4);
    pageLayout->addWidget(group);
    return page;
}

QWidget* TfrmSetup::BuildDiagnosticsPage() {
    QWidget* page = HelpPage(1008);
    auto* label =
        Named(new QLabel(QStringLiteral("Diagnostic results of the last search :")), "Label6");
    lstDiags = Named(new QListWidget, "lstDiags");
    // Parented to the list, the delegate is deleted with it.
    lstDiags->setItemDelegate(new TTabStopDelegate(lstDiags));
    label->setBuddy(lstDiags);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(8, 6, 8, 8);
    layout->addWidget(label);
    layout->addWidget(lstDiags, 1);
    return page;
}

void TfrmSetup::MirrorDiagnostics() {
    if (!lstDiags)
        return;
    const std::vector<std::string>& lines = log_.Lines();
    // The log only grows between its clearings: append what is new.
    if (size_t(lstDiags->count()) > lines.size())
        lstDiags->clear();
    for (size_t i = size_t(lstDiags->count()); i < lines.size(); ++i)
        lstDiags->addItem(FromUtf8(lines[i]));
}

// Returns false on Cancel without touching `rec`; on OK the controls overwrite it.
bool TfrmSetup::Edit(TOptionsRec& rec) {
    EnsureBuilt();
    QWidget* main = host_.MainWindow;

    // The main window takes the saved height before placing, because PlaceDialog sets the dialog's
    // top from the main window's height.
    main->resize(main->width(), rec.FormHeight);
    host_.PlaceMainWindow();

    txtSpinWidth->setValue(rec.FormWidth);
    txtSpinHeight->setValue(rec.FormHeight);
    // Paints the main window at its new size now, before the modal loop starts.
    main->repaint();

    PlaceDialog();
    // Loading comes after placement, and the page shown is reset to the first one.
    LoadControls(rec);

    if (exec() != QDialog::Accepted)
        return false;
    SaveControls(rec);
    return true;
}

void TfrmSetup::LoadControls(const TOptionsRec& rec) {
    switch (rec.SearchType) {
    case 0:
        optSearchExact->setChecked(true);
        break;
    case 1:
        optSearchStartsWith->setChecked(true);
        break;
    case 2:
        optSearchContains->setChecked(true);
        break;
    default: // the buttons keep the state they had
        break;
    }
    // Any non-zero field value checks its box.
    for (auto& [flag, box] : flagBoxes_)
        box->setChecked(rec.*flag != 0);
    txtMaxResults->setValue(rec.MaxResults);

    // A change of selection runs the newly selected button's reaction.
    QRadioButton* domain = rec.CurrentDomain != 0 ? optCurrentDomain : optAnotherDomain;
    if (!domain->isChecked()) {
        domain->setChecked(true);
        if (domain == optCurrentDomain)
            optCurrentDomainClick();
        else
            optAnotherDomainClick();
    }
    chkSearchReferrals->setChecked(rec.SearchReferrals != 0);
    chkSearchChildren->setChecked(rec.SearchChildren != 0);
    // Set after the click reaction, which clears the field for Current Domain, so the saved name
    // is what the field shows.
    txtDomainName->setText(FromUtf8(rec.DomainName));
    txtSearchTimeOut->setValue(rec.SearchTimeout);

    // Each Edit starts unconnected: the tree from an earlier connection is dropped and the list
    // shows the saved containers.
    lstContainers->clear();
    tvwDomain->clear();
    for (const std::string& dn : rec.SearchDN)
        lstContainers->addItem(FromUtf8(dn));

    PageControl1->setCurrentIndex(0);

    // Disconnect is off until a connect succeeds, and the domain choice is open again.
    cmdDisconnect->setEnabled(false);
    optCurrentDomain->setEnabled(true);
    optAnotherDomain->setEnabled(true);
    txtDomainName->setEnabled(true);

    chkHookHotkey->setChecked(rec.HookHotkey != 0);
    chkHideConfig->setChecked(rec.HideConfig != 0);
    chkLocalIndex->setChecked(rec.LocalIndex != 0);
    txtIndexRefresh->setEnabled(rec.LocalIndex != 0);
    chkHideDisabled->setChecked(rec.HideDisabled != 0);
    txtIndexRefresh->setValue(rec.IndexRefresh);
}

void TfrmSetup::SaveControls(TOptionsRec& rec) const {
    // When no pattern button is checked, SearchType keeps the value it had.
    if (optSearchExact->isChecked())
        rec.SearchType = 0;
    else if (optSearchStartsWith->isChecked())
        rec.SearchType = 1;
    else if (optSearchContains->isChecked())
        rec.SearchType = 2;
    // A checked box stores 1, an unchecked one 0, whatever value the field held before.
    for (auto& [flag, box] : flagBoxes_)
        rec.*flag = box->isChecked() ? 1 : 0;
    rec.FormWidth = txtSpinWidth->value();
    rec.FormHeight = txtSpinHeight->value();
    rec.MaxResults = txtMaxResults->value();
    rec.CurrentDomain = optCurrentDomain->isChecked() ? 1 : 0;
    rec.SearchReferrals = chkSearchReferrals->isChecked() ? 1 : 0;
    rec.SearchChildren = chkSearchChildren->isChecked() ? 1 : 0;
    // Stored as UTF-8, the same form FromUtf8 read it from in LoadControls.
    rec.DomainName = txtDomainName->text().toUtf8().toStdString();
    rec.HookHotkey = chkHookHotkey->isChecked() ? 1 : 0;
    rec.HideConfig = chkHideConfig->isChecked() ? 1 : 0;
    rec.SearchTimeout = txtSearchTimeOut->value();
    rec.LocalIndex = chkLocalIndex->isChecked() ? 1 : 0;
    rec.HideDisabled = chkHideDisabled->isChecked() ? 1 : 0;
    rec.IndexRefresh = txtIndexRefresh->value();
    // The containers are rebuilt from the list in its order, each entry as it stands, duplicates
    // included.
    rec.SearchDN.clear();
    for (int i = 0; i < lstContainers->count(); ++i)
        rec.SearchDN.push_back(lstContainers->item(i)->text().toUtf8().toStdString());
}

// The dialog's right edge meets the screen's right edge and its bottom stands the main window's
// height above the bottom of the available area. With 1040 px available, a 330 px tall frame and a
// 400 px main window, the top is 310; a result of 0 or less puts the dialog at the top.
void TfrmSetup::PlaceDialog() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // The outer size counts; the frame is known once the window manager has
    // framed the dialog at least once.
    const QMargins frame = windowHandle() ? windowHandle()->frameMargins() : QMargins();
    const QSize outer = size().grownBy(frame);
    const int left = screen->geometry().width() - outer.width();
    // Height from the available area, so a panel at the bottom is left clear.
    int top = screen->availableGeometry().height() - outer.height() - host_.MainWindow->height();
    if (top <= 0)
        top = 0;
    move(left, top);
}

// The first placement, made before showing, counts no frame.
void TfrmSetup::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // At the first showing the frame is only known once the window manager
    // has put it on; place again when it has.
    QTimer::singleShot(100, this, [this] {
        // Once the frame size differs from the client size the frame is known, and the dialog is
        // placed again with it; a dialog already closed is left alone.
        if (isVisible() && frameGeometry().size() != size())
            PlaceDialog();
    });
}

// The shown value is the text as typed; a value outside the spin's range, such as the first digit
// of a longer number, leaves the size as it is, but the window is still placed again and
// repainted.
void TfrmSetup::LiveResize(const TSpinEdit& spin, bool width) {
    QWidget* main = host_.MainWindow;
    const int v = spin.ShownValue();
    if (v >= spin.minimum() && v <= spin.maximum()) {
        if (width)
            main->resize(v, main->height());
        else
            main->resize(main->width(), v);
    }
    host_.PlaceMainWindow();
    main->repaint();
}

void TfrmSetup::txtSpinWidthChange() {
    LiveResize(*txtSpinWidth, true);
}

void TfrmSetup::txtSpinHeightChange() {
    LiveResize(*txtSpinHeight, false);
}

void TfrmSetup::cmdOKClick() {
    accept();
}

void TfrmSetup::cmdCancelClick() {
    reject();
}

void TfrmSetup::keyPressEvent(QKeyEvent* event) {
    // Neither Escape nor Enter closes the dialog.
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Return ||
        event->key() == Qt::Key_Enter) {
        event->accept();
        return;
    }
    // Every other key gets QDialog's handling.
    QDialog::keyPressEvent(event);
}
