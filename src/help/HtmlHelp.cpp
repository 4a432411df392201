/*
 * THtmlHelp pairs a function that supplies the help-file path with a viewer that is loaded on
 * demand, and OpenHelp turns help commands into viewer calls on that path. ApplicationHelp keeps
 * one program-wide instance, built on first use with HelpFilePath. The free LoadHtmlHelp and
 * OpenHelp forward to that instance, so LoadHtmlHelp (or SetViewer) must run before OpenHelp can
 * reach any viewer.
 */
#include "help/HtmlHelp.h"

#include "BuildInfo.h"
#include "base/ExecutablePath.h"
#include "help/HtmlHelpViewer.h"
#include "widgets/MessageBoxes.h"

#include <QDir>
#include <QFileInfo>
#include <QMessageBox>

THtmlHelp::THtmlHelp(std::function<QString()> helpFilePath)
    : helpFilePath_(std::move(helpFilePath)) {}

THtmlHelp::~THtmlHelp() = default;

// Each call retries the load until a viewer exists, and then keeps that viewer.
bool THtmlHelp::LoadHtmlHelp() {
    if (!viewer_)
        viewer_ = LoadHtmlHelpViewer();
    return viewer_ != nullptr;
}

void THtmlHelp::SetViewer(std::unique_ptr<IHtmlHelpViewer> viewer) {
    viewer_ = std::move(viewer);
}

int32_t THtmlHelp::OpenHelp(uint16_t Command, int32_t Data) {
    const QString path = helpFilePath_();
    // Said once a run; afterwards the viewer gets the request and says
    // what it says about a missing file.
    if (!warned_ && !QFileInfo::exists(path)) {
        warned_ = true;
        ShowMessageBox(QMessageBox::Warning, QString::fromUtf8(ProductName),
                       QStringLiteral("Cannot find Help File : ") + path, nullptr);
        return 0;
    }
    if (!viewer_)
        return 0;
    // HELP_CONTENTS opens the index, and HELP_TOC opens the contents with Data ignored; every path
    // through OpenHelp returns 0.
    switch (Command) {
    case HELP_CONTEXT:
        viewer_->HtmlHelp(path, HH_HELP_CONTEXT, Data);
        break;
    case HELP_CONTENTS:
        viewer_->HtmlHelp(path, HH_DISPLAY_INDEX, Data);
        break;
    case HELP_TOC:
        viewer_->HtmlHelp(path, HH_DISPLAY_TOC, 0);
        break;
    default:
        break;
    }
    return 0;
}

QString HelpFilePath() {
    return QDir(QFile::decodeName(findaro::ExecutableFolder().c_str()))
        .filePath(QString::fromUtf8(HelpFileName));
}

THtmlHelp& ApplicationHelp() {
    static THtmlHelp help(HelpFilePath);
    return help;
}

bool LoadHtmlHelp() {
    return ApplicationHelp().LoadHtmlHelp();
}

int32_t OpenHelp(uint16_t Command, int32_t Data) {
    return ApplicationHelp().OpenHelp(Command, Data);
}
