// X11 backend: a tray is an X system tray (the owner of the selection
// _NET_SYSTEM_TRAY_S<screen>) or a StatusNotifierItem host registered with
// org.kde.StatusNotifierWatcher on the session bus, the two that Qt's tray
// icon can use. A panel started after the program is seen by polling the
// selection (one round trip a second) and by the watcher's D-Bus signals.
#include "mainwindow/TrayHost.h"

#include "mainwindow/x11/Xcb.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QObject>
#include <QTimer>

#include <xcb/xcb.h>

#include <cstdlib>

namespace {

const QString WatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString WatcherPath = QStringLiteral("/StatusNotifierWatcher");

// The screen part of DISPLAY (":0.1" is screen 1), as Qt's tray looks there.
int ScreenNumber() {
    const QByteArray display = qgetenv("DISPLAY");
    const int colon = display.lastIndexOf(':');
    const int dot = display.indexOf('.', colon < 0 ? 0 : colon);
    return dot < 0 ? 0 : display.mid(dot + 1).toInt();
}

bool XTrayOwned(xcb_connection_t* c) {
    const QByteArray name = "_NET_SYSTEM_TRAY_S" + QByteArray::number(ScreenNumber());
    const xcb_atom_t selection = XcbAtom(c, name.constData());
    if (selection == XCB_ATOM_NONE)
        return false;
    const XcbReply<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr));
    return owner && owner->owner != XCB_NONE;
}

class TTrayHostWatch final : public QObject {
    Q_OBJECT
  public:
    TTrayHostWatch(std::function<void()> ready, xcb_connection_t* x)
        : ready_(std::move(ready)), x_(x), bus_(QDBusConnection::sessionBus()) {
        if (x_) {
            poll_.setInterval(1000);
            connect(&poll_, &QTimer::timeout, this, [this] {
                if (XTrayOwned(x_))
                    Found();
            });
            poll_.start();
        }
        if (bus_.isConnected()) {
            names_ = new QDBusServiceWatcher(WatcherService, bus_,
                                             QDBusServiceWatcher::WatchForRegistration, this);
            connect(names_, &QDBusServiceWatcher::serviceRegistered, this,
                    &TTrayHostWatch::AskWatcher);
            // A watcher that is up before its host says when the host comes.
            bus_.connect(WatcherService, WatcherPath, WatcherService,
                         QStringLiteral("StatusNotifierHostRegistered"), this, SLOT(AskWatcher()));
            AskWatcher();
        }
    }
    ~TTrayHostWatch() override { Disconnect(); }

  private slots:
    void AskWatcher() {
        QDBusMessage get = QDBusMessage::createMethodCall(
            WatcherService, WatcherPath, QStringLiteral("org.freedesktop.DBus.Properties"),
            QStringLiteral("Get"));
        get << WatcherService << QStringLiteral("IsStatusNotifierHostRegistered");
        auto* call = new QDBusPendingCallWatcher(bus_.asyncCall(get, 5000), this);
        connect(call, &QDBusPendingCallWatcher::finished, this, [this, call] {
            call->deleteLater();
            const QDBusPendingReply<QDBusVariant> reply = *call;
            if (!reply.isError() && reply.value().variant().toBool())
                Found();
        });
    }

  private:
    void Found() {
        if (!ready_)
            return;
        Disconnect();
        poll_.stop();
        // Once: the icon is Qt's from now on, also when the panel restarts.
        const std::function<void()> ready = std::move(ready_);
        ready_ = nullptr;
        ready();
    }

    void Disconnect() {
        if (!bus_.isConnected() || !names_)
            return;
        bus_.disconnect(WatcherService, WatcherPath, WatcherService,
                        QStringLiteral("StatusNotifierHostRegistered"), this, SLOT(AskWatcher()));
        delete names_;
        names_ = nullptr;
    }

    std::function<void()> ready_;
    xcb_connection_t* x_;
    QDBusConnection bus_;
    QTimer poll_;
    QDBusServiceWatcher* names_ = nullptr;
};

} // namespace

std::unique_ptr<QObject> WatchForTrayHost(std::function<void()> ready) {
    const QString platform = QGuiApplication::platformName();
    xcb_connection_t* x = XcbConnection();
    // Where the tray is Qt's own business (offscreen, a VNC server ...),
    // there is nothing to wait for.
    if ((!x && platform != QLatin1String("wayland")) || (x && XTrayOwned(x))) {
        ready();
        return nullptr;
    }
    return std::make_unique<TTrayHostWatch>(std::move(ready), x);
}

#include "TrayHost.moc"
