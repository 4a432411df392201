/*
 * Shows a compiled help archive inside the program. TChmBrowser serves chm: addresses by reading
 * them from the archive it is given, builds the help: pages for a missing topic or an unreadable
 * file, and passes web and mail links to the desktop. THelpWindow lays out a toolbar, a contents
 * tree, a keyword index and the browser. OpenFile loads the archive and fills the tree and the
 * index. Every navigation ends in browser->setSource, whose sourceChanged signal retitles the
 * window and selects the matching contents item.
 */
#include "help/posix/HelpWindow.h"

#include "help/Sitemap.h"
#include "widgets/Accessible.h"
#include "widgets/Utf8Text.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSplitter>
#include <QStyle>
#include <QTabWidget>
#include <QToolBar>
#include <QTreeWidget>
#include <QUrlQuery>
#include <QVBoxLayout>
#include <QWindow>

namespace {

const QString ChmScheme = QStringLiteral("chm");
// Pages of the viewer's own: a topic the map does not know, an unreadable file.
const QString PageScheme = QStringLiteral("help");
// This item data role holds an entry's Local path, anchor included, in both the contents tree and
// the index list.
constexpr int LocalRole = Qt::UserRole;

// Returns empty for help: pages and for anything outside chm:, which is how CurrentTopic tells the
// viewer's own pages apart from topics.
QString TopicOf(const QUrl& url) {
    return url.scheme() == ChmScheme ? url.path() : QString();
}

// The heading is escaped but the body is inserted as HTML, so callers must escape whatever they
// put into the body.
QByteArray OwnPage(const QString& heading, const QString& body) {
    return QStringLiteral("<html><head><meta charset=\"utf-8\"><title>%1</title></head>"
                          "<body style=\"font-family: sans-serif\"><h2>%1</h2>%2</body></html>")
        .arg(heading.toHtmlEscaped(), body)
        .toUtf8();
}

} // namespace

// A path without a leading slash gets one, so "intro.htm" and "/intro.htm" both give
// chm:/intro.htm, and relative links resolve against the archive root.
QUrl ChmUrl(const QString& archivePath) {
    return QUrl(
        ChmScheme + QLatin1Char(':') +
        (archivePath.startsWith(QLatin1Char('/')) ? archivePath : QLatin1Char('/') + archivePath));
}

TChmBrowser::TChmBrowser(QWidget* parent) : QTextBrowser(parent) {
    // Links are followed here; doSetSource sends foreign ones to the desktop.
    setOpenExternalLinks(false);
    setOpenLinks(true);
}

QVariant TChmBrowser::loadResource(int type, const QUrl& name) {
    QUrl url = name;
    // Relative names resolve against the page being shown, or against chm:/ before any page is
    // shown. For example, an image "img/a.png" in chm:/topics/x.htm is read as /topics/img/a.png.
    if (url.isRelative()) {
        const QUrl base = source().isValid() ? source() : ChmUrl(QStringLiteral("/"));
        url = base.resolved(name);
    }
    if (url.scheme() == PageScheme) {
        const QUrlQuery query(url);
        // The link to the first page is offered only when the archive names a default topic.
        const QString start =
            archive_ && !archive_->DefaultTopic().empty()
                ? QStringLiteral("<p><a href=\"%1\">Go to the first page of the help</a></p>")
                      .arg(ChmUrl(FromUtf8(archive_->DefaultTopic())).toString())
                : QString();
        if (url.path() == QLatin1String("topic-not-found"))
            return OwnPage(
                QStringLiteral("Topic not found"),
                QStringLiteral("<p>The help file has no topic for the context number %1.</p>")
                        .arg(query.queryItemValue(QStringLiteral("context")).toHtmlEscaped()) +
                    start);
        if (url.path() == QLatin1String("cannot-open"))
            return OwnPage(
                QStringLiteral("Cannot open the help file"),
                QStringLiteral(
                    "<p>The file <b>%1</b> is missing or is not a compiled help file.</p>")
                    .arg(unreadableFile_.toHtmlEscaped()));
        return {};
    }
    // Any other help: page, a chm: address with no archive set, and a file the archive does not
    // hold all yield an empty QVariant.
    if (url.scheme() != ChmScheme || !archive_)
        return {};
    const std::optional<std::string> data = archive_->Read(url.path().toStdString());
    if (!data)
        return {};
    const QByteArray bytes(data->data(), qsizetype(data->size()));
    // Style sheets are returned as text; everything else, such as images and pages, is returned as
    // raw bytes.
    if (type == QTextDocument::StyleSheetResource)
        return QString::fromUtf8(bytes);
    return bytes;
}

void TChmBrowser::doSetSource(const QUrl& name, QTextDocument::ResourceType type) {
    // chm:, help: and relative addresses navigate in place and enter the history. Any other
    // address never changes the page being shown.
    if (name.scheme() == ChmScheme || name.scheme() == PageScheme || name.isRelative()) {
        QTextBrowser::doSetSource(name, type);
        return;
    }
    // A web or mail address in a topic belongs to the desktop's programs;
    // other addresses (files, programs) are not a help file's to open.
    const QString scheme = name.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https") ||
        scheme == QLatin1String("mailto"))
        QDesktopServices::openUrl(name);
}

THelpWindow::THelpWindow() : QWidget(nullptr, Qt::Window) {
    setObjectName(QStringLiteral("frmHelp"));
    // No fixed name: screen readers name the window by its title, which
    // says which topic it shows.
    setWindowTitle(QStringLiteral("Help"));
    // Keeps this window out of the set of windows whose closing ends the application.
    setAttribute(Qt::WA_QuitOnClose, false);
    resize(960, 680);

    auto* toolbar = new QToolBar(this);
    toolbar->setObjectName(QStringLiteral("tbrHelp"));
    toolbar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    SetAccessibleName(toolbar, QStringLiteral("Help navigation"));
    actBack =
        toolbar->addAction(style()->standardIcon(QStyle::SP_ArrowBack), QStringLiteral("Back"));
    actBack->setObjectName(QStringLiteral("actBack"));
    actBack->setShortcut(QKeySequence::Back);
    // Back and Forward start disabled and are then driven by the browser's backwardAvailable and
    // forwardAvailable signals.
    actBack->setEnabled(false);
    actForward = toolbar->addAction(style()->standardIcon(QStyle::SP_ArrowForward),
                                    QStringLiteral("Forward"));
    actForward->setObjectName(QStringLiteral("actForward"));
    actForward->setShortcut(QKeySequence::Forward);
    actForward->setEnabled(false);
    actHome = toolbar->addAction(
        QIcon::fromTheme(QStringLiteral("go-home"), style()->standardIcon(QStyle::SP_DirHomeIcon)),
        QStringLiteral("Home"));
    actHome->setObjectName(QStringLiteral("actHome"));

    tabNavigation = new QTabWidget;
    tabNavigation->setObjectName(QStringLiteral("tabNavigation"));
    SetAccessibleName(tabNavigation, QStringLiteral("Contents and index"));
    tvwContents = new QTreeWidget;
    tvwContents->setObjectName(QStringLiteral("tvwContents"));
    SetAccessibleName(tvwContents, QStringLiteral("Contents"));
    tvwContents->setHeaderHidden(true);
    tvwContents->setRootIsDecorated(true);
    tabNavigation->addTab(tvwContents, QStringLiteral("Contents"));

    auto* indexPage = new QWidget;
    indexPage->setObjectName(QStringLiteral("pagIndex"));
    auto* indexLayout = new QVBoxLayout(indexPage);
    auto* keywordLabel = new QLabel(QStringLiteral("Type the keyword to find:"));
    txtKeyword = new QLineEdit;
    txtKeyword->setObjectName(QStringLiteral("txtKeyword"));
    SetAccessibleName(txtKeyword, QStringLiteral("Keyword to find"));
    keywordLabel->setBuddy(txtKeyword);
    lstIndex = new QListWidget;
    lstIndex->setObjectName(QStringLiteral("lstIndex"));
    SetAccessibleName(lstIndex, QStringLiteral("Index"));
    indexLayout->addWidget(keywordLabel);
    indexLayout->addWidget(txtKeyword);
    indexLayout->addWidget(lstIndex);
    tabNavigation->addTab(indexPage, QStringLiteral("Index"));

    browser = new TChmBrowser;
    browser->setObjectName(QStringLiteral("browser"));
    SetAccessibleName(browser, QStringLiteral("Help topic"));

    auto* splitter = new QSplitter(Qt::Horizontal);
    splitter->setObjectName(QStringLiteral("splHelp"));
    splitter->addWidget(tabNavigation);
    splitter->addWidget(browser);
    // Extra width goes to the browser rather than to the navigation tabs.
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({260, 700});

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(toolbar);
    layout->addWidget(splitter, 1);

    connect(actBack, &QAction::triggered, browser, &QTextBrowser::backward);
    connect(actForward, &QAction::triggered, browser, &QTextBrowser::forward);
    connect(actHome, &QAction::triggered, this, [this] {
        if (archive_ && !archive_->DefaultTopic().empty())
            ShowTopic(FromUtf8(archive_->DefaultTopic()));
    });
    connect(browser, &QTextBrowser::backwardAvailable, actBack, &QAction::setEnabled);
    connect(browser, &QTextBrowser::forwardAvailable, actForward, &QAction::setEnabled);
    connect(browser, &QTextBrowser::sourceChanged, this, &THelpWindow::SourceChanged);
    // currentItemChanged covers keyboard moves. itemClicked also catches a click on the item that
    // is already current after browsing elsewhere, which changes no current item.
    connect(tvwContents, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* item) { ContentsItemChosen(item); });
    connect(tvwContents, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem* item) { ContentsItemChosen(item); });
    connect(lstIndex, &QListWidget::itemActivated, this, &THelpWindow::IndexItemChosen);
    connect(lstIndex, &QListWidget::itemClicked, this, &THelpWindow::IndexItemChosen);
    connect(txtKeyword, &QLineEdit::textEdited, this, &THelpWindow::KeywordEdited);
    // Enter opens the item that KeywordEdited last selected.
    connect(txtKeyword, &QLineEdit::returnPressed, this,
            [this] { IndexItemChosen(lstIndex->currentItem()); });
}

THelpWindow::~THelpWindow() = default;

bool THelpWindow::OpenFile(const QString& path) {
    // Reopening the file that is already open keeps its history and the topic being shown.
    if (archive_ && path == path_)
        return true;
    // The browser holds a raw pointer to the archive, so that pointer is cleared before archive_
    // is replaced and the old archive is freed.
    browser->SetArchive(nullptr);
    browser->clearHistory();
    tvwContents->clear();
    lstIndex->clear();
    archive_ = TChmArchive::Open(QFile::encodeName(path).toStdString());
    // A failed open leaves path_ empty, so the next call tries the file again.
    path_ = archive_ ? path : QString();
    browser->SetArchive(archive_.get());
    if (!archive_) {
        setWindowTitle(QStringLiteral("Help"));
        browser->SetUnreadableFile(path);
        ShowPage(QUrl(PageScheme + QStringLiteral(":cannot-open")));
        return false;
    }
    FillContents();
    FillIndex();
    setWindowTitle(archive_->Title().empty() ? QFileInfo(path).fileName()
                                             : FromUtf8(archive_->Title()));
    return true;
}

// The entries of the contents or the index: the file that #SYSTEM names,
// else the first one in the archive with the usual extension.
static std::vector<TSitemapEntry> SitemapOf(const TChmArchive& archive, std::string file,
                                            const char* extension) {
    // The fallback takes the first match in the order Files() returns, comparing the extension
    // without regard to case. When nothing fits, Read fails and the sitemap comes back empty.
    if (file.empty() || !archive.Contains(file))
        for (const std::string& name : archive.Files())
            if (QString::fromStdString(name).endsWith(QLatin1String(extension),
                                                      Qt::CaseInsensitive)) {
                file = name;
                break;
            }
    return ParseSitemap(archive.Read(file).value_or(std::string()));
}

void THelpWindow::FillContents() {
    // parents is a stack holding the last item opened at each depth. For depths 1, 2, 2, 1: the
    // first entry is a root, the second is its child, the third pops the second and becomes a
    // child of the first, and the fourth pops both and becomes a root again.
    std::vector<std::pair<int, QTreeWidgetItem*>> parents;
    for (const TSitemapEntry& entry : SitemapOf(*archive_, archive_->ContentsFile(), ".hhc")) {
        while (!parents.empty() && parents.back().first >= entry.Depth)
            parents.pop_back();
        auto* item = parents.empty() ? new QTreeWidgetItem(tvwContents)
                                     : new QTreeWidgetItem(parents.back().second);
        item->setText(0, FromUtf8(entry.Name));
        // Local is kept as written, anchor included; ShowTopic turns it into a chm: address.
        item->setData(0, LocalRole, FromUtf8(entry.Local));
        parents.emplace_back(entry.Depth, item);
    }
    tvwContents->expandAll();
}

void THelpWindow::FillIndex() {
    for (const TSitemapEntry& entry : SitemapOf(*archive_, archive_->IndexFile(), ".hhk")) {
        auto* item = new QListWidgetItem(FromUtf8(entry.Name), lstIndex);
        item->setData(LocalRole, FromUtf8(entry.Local));
    }
}

void THelpWindow::ShowContext(uint32_t context) {
    // Having no archive and having an unknown context number both lead to the topic-not-found
    // page, which shows the number taken from the query.
    const std::string topic = archive_ ? archive_->TopicForContext(context) : std::string();
    if (!topic.empty()) {
        ShowTopic(FromUtf8(topic));
        return;
    }
    QUrl page(PageScheme + QStringLiteral(":topic-not-found"));
    page.setQuery(QStringLiteral("context=%1").arg(context));
    ShowPage(page);
}

void THelpWindow::ShowContents() {
    tabNavigation->setCurrentWidget(tvwContents);
    // The default topic is loaded only when no topic is shown, so switching tabs keeps the current
    // page in view.
    if (CurrentTopic().isEmpty() && archive_ && !archive_->DefaultTopic().empty())
        ShowTopic(FromUtf8(archive_->DefaultTopic()));
}

void THelpWindow::ShowIndex() {
    // The index tab is the page that holds both the list and the keyword field, not the list
    // itself.
    tabNavigation->setCurrentWidget(lstIndex->parentWidget());
    if (CurrentTopic().isEmpty() && archive_ && !archive_->DefaultTopic().empty())
        ShowTopic(FromUtf8(archive_->DefaultTopic()));
    txtKeyword->setFocus(Qt::OtherFocusReason);
}

void THelpWindow::ShowTopic(const QString& archivePath) {
    ShowPage(ChmUrl(archivePath));
}

void THelpWindow::ShowPage(const QUrl& url) {
    browser->setSource(url);
}

bool THelpWindow::eventFilter(QObject* watched, QEvent* event) {
    // When that dialog hides, the window drops its filter and its transient parent, which ends the
    // tie that BringForward made.
    if (watched == modalOwner_ && event->type() == QEvent::Hide) {
        modalOwner_->removeEventFilter(this);
        modalOwner_ = nullptr;
        if (windowHandle())
            windowHandle()->setTransientParent(nullptr);
    }
    return QWidget::eventFilter(watched, event);
}

QString THelpWindow::CurrentTopic() const {
    return TopicOf(browser->source());
}

void THelpWindow::BringForward() {
    // A modal dialog blocks every other window of the program, and Qt exempts
    // only the windows that stand on it. So the help asked for from a modal
    // dialog stands on that dialog until the dialog goes.
    QWidget* modal = QApplication::activeModalWidget();
    // If the help window is itself the modal widget, it is not treated as a dialog to stand on.
    if (modal == this)
        modal = nullptr;
    if (modal != modalOwner_) {
        if (modalOwner_)
            modalOwner_->removeEventFilter(this);
        modalOwner_ = modal;
        if (modal)
            modal->installEventFilter(this);
        // winId creates the native window, so windowHandle() is not null even on the first call.
        winId();
        // The transient parent is the top-level window that contains the dialog.
        windowHandle()->setTransientParent(modal ? modal->window()->windowHandle() : nullptr);
    }
    if (isMinimized())
        showNormal();
    else
        show();
    raise();
    activateWindow();
}

void THelpWindow::SourceChanged(const QUrl& url) {
    const QString title = archive_ && !archive_->Title().empty() ? FromUtf8(archive_->Title())
                                                                 : QStringLiteral("Help");
    const QString topic = browser->documentTitle();
    // The title is the help file's title, or "Help" when it has none, followed by " - " and the
    // page's document title when the page has one.
    setWindowTitle(topic.isEmpty() ? title : title + QStringLiteral(" - ") + topic);

    // The contents follow the topic shown, whichever way it was reached.
    const QString shown = TopicOf(url);
    QTreeWidgetItem* match = nullptr;
    for (QTreeWidgetItemIterator it(tvwContents); *it && !shown.isEmpty(); ++it) {
        // Each Local, with its anchor cut off, goes through ChmUrl and is compared with the shown
        // path regardless of case, so "Intro.htm#s1" matches chm:/intro.htm. A help: page, or no
        // match, gives a null item, which clears the current item.
        const QString local = (*it)->data(0, LocalRole).toString().section(QLatin1Char('#'), 0, 0);
        if (ChmUrl(local).path().compare(shown, Qt::CaseInsensitive) == 0) {
            match = *it;
            break;
        }
    }
    // syncing_ stops the currentItemChanged signal this causes from loading the item's topic again
    // through ContentsItemChosen.
    syncing_ = true;
    tvwContents->setCurrentItem(match);
    syncing_ = false;
}

void THelpWindow::ContentsItemChosen(QTreeWidgetItem* item) {
    if (syncing_ || !item)
        return;
    const QString local = item->data(0, LocalRole).toString();
    // The item's address includes its anchor, so only a link to exactly the page being shown, with
    // the same anchor, is skipped.
    if (!local.isEmpty() && ChmUrl(local) != browser->source())
        ShowTopic(local);
}

void THelpWindow::IndexItemChosen(QListWidgetItem* item) {
    if (!item)
        return;
    const QString local = item->data(LocalRole).toString();
    if (!local.isEmpty())
        ShowTopic(local);
}

void THelpWindow::KeywordEdited(const QString& text) {
    for (int i = 0; i < lstIndex->count(); ++i) {
        QListWidgetItem* item = lstIndex->item(i);
        // Selects the first item, in list order, that starts with the typed text, ignoring case.
        // Empty text selects the first item, and no match leaves the selection as it was.
        if (item->text().startsWith(text, Qt::CaseInsensitive)) {
            lstIndex->setCurrentItem(item);
            lstIndex->scrollToItem(item, QAbstractItemView::PositionAtTop);
            return;
        }
    }
}
