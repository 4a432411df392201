// Super+P through the desktop's global shortcuts portal: a session, one
// shortcut bound in it, and its Activated signal. Every call is asynchronous
// and the whole exchange has a time limit, so that a portal that never
// answers cannot hold the window's thread or leave the program without a key.
#include "mainwindow/x11/Hotkeys.h"

#include "search/Diagnostics.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QMetaObject>
#include <QObject>
#include <QTimer>

#include <atomic>

namespace {

const QString PortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString PortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString ShortcutsInterface = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");
const QString RequestInterface = QStringLiteral("org.freedesktop.portal.Request");
const QString SessionInterface = QStringLiteral("org.freedesktop.portal.Session");

// One entry of BindShortcuts' a(sa{sv}).
struct PortalShortcut {
    QString id;
    QVariantMap properties;
};
using PortalShortcuts = QList<PortalShortcut>;

QDBusArgument& operator<<(QDBusArgument& out, const PortalShortcut& s) {
    out.beginStructure();
    out << s.id << s.properties;
    out.endStructure();
    return out;
}

const QDBusArgument& operator>>(const QDBusArgument& in, PortalShortcut& s) {
    in.beginStructure();
    in >> s.id >> s.properties;
    in.endStructure();
    return in;
}

} // namespace

Q_DECLARE_METATYPE(PortalShortcut)

namespace {

// Tokens unique within the process: the request paths the portal derives
// from them must not meet an earlier exchange's.
QString NewToken(const char* what) {
    static std::atomic<int> counter{0};
    return QStringLiteral("findaro_%1_%2").arg(QLatin1String(what)).arg(++counter);
}

// Where the portal's Request for `token` appears: the caller's unique name
// without its colon and with its dots as underscores.
QString RequestPath(const QDBusConnection& bus, const QString& token) {
    QString sender = bus.baseService();
    sender.remove(0, sender.startsWith(QLatin1Char(':')) ? 1 : 0);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    return PortalPath + QStringLiteral("/request/") + sender + QLatin1Char('/') + token;
}

class TPortalHotkey final : public QObject, public IGlobalHotkey {
    Q_OBJECT
  public:
    TPortalHotkey(std::function<void()> pressed,
                  std::function<std::unique_ptr<IGlobalHotkey>()> fallback,
                  std::chrono::milliseconds answerLimit)
        : bus_(QDBusConnection::sessionBus()), pressed_(std::move(pressed)),
          makeFallback_(std::move(fallback)), answerLimit_(answerLimit) {
        qDBusRegisterMetaType<PortalShortcut>();
        qDBusRegisterMetaType<PortalShortcuts>();
        // A slot is connected to a signal by its parameters' type names,
        // which name nothing until the type is registered.
        qRegisterMetaType<QDBusObjectPath>();
        limit_.setSingleShot(true);
        connect(&limit_, &QTimer::timeout, this, [this] {
            FallBack(QStringLiteral("gave no answer within %1 s")
                         .arg(double(answerLimit_.count()) / 1000.0));
        });
    }
    ~TPortalHotkey() override { Unregister(); }

    bool Register() override {
        Unregister();
        if (!bus_.isConnected()) {
            FallBack(QStringLiteral("is out of reach: no session bus"));
            return fallback_ != nullptr;
        }
        state_ = State::CreatingSession;
        limit_.start(answerLimit_);
        // From the start, so that a press right after the binding is not
        // missed; Activated is acted on only once bound.
        listening_ =
            bus_.connect(PortalService, PortalPath, ShortcutsInterface, QStringLiteral("Activated"),
                         this, SLOT(Activated(QDBusObjectPath, QString, qulonglong, QVariantMap)));
        if (!listening_) {
            FallBack(QStringLiteral("cannot be listened to"));
            return fallback_ != nullptr;
        }
        const QString token = NewToken("session_request");
        WaitForResponse(RequestPath(bus_, token));
        QDBusMessage call = QDBusMessage::createMethodCall(
            PortalService, PortalPath, ShortcutsInterface, QStringLiteral("CreateSession"));
        call << QVariantMap{{QStringLiteral("handle_token"), token},
                            {QStringLiteral("session_handle_token"), NewToken("session")}};
        Send(call);
        return true;
    }

    std::string Note() const override { return note_; }

    void Unregister() override {
        note_.clear();
        limit_.stop();
        StopWaitingForResponse();
        if (listening_) {
            bus_.disconnect(PortalService, PortalPath, ShortcutsInterface,
                            QStringLiteral("Activated"), this,
                            SLOT(Activated(QDBusObjectPath, QString, qulonglong, QVariantMap)));
            listening_ = false;
        }
        if (!session_.isEmpty()) {
            // No answer wanted: closing ends the binding on the portal's side.
            bus_.send(QDBusMessage::createMethodCall(PortalService, session_, SessionInterface,
                                                     QStringLiteral("Close")));
            session_.clear();
        }
        ++exchange_; // replies still on their way belong to no one now
        fallback_.reset();
        state_ = State::Idle;
    }

  private slots:
    void Response(uint code, const QVariantMap& results) {
        StopWaitingForResponse();
        if (code != 0) {
            FallBack(code == 1 ? QStringLiteral("was refused by the user")
                               : QStringLiteral("ended the request (response %1)").arg(code));
            return;
        }
        if (state_ == State::CreatingSession) {
            // A string as the portal's interface documents it, an object path in
            // some portals' answers.
            const QVariant handle = results.value(QStringLiteral("session_handle"));
            session_ =
                handle.canConvert<QDBusObjectPath>() && handle.userType() != QMetaType::QString
                    ? handle.value<QDBusObjectPath>().path()
                    : handle.toString();
            if (session_.isEmpty()) {
                FallBack(QStringLiteral("opened no session"));
                return;
            }
            BindShortcut();
        } else if (state_ == State::Binding) {
            limit_.stop();
            state_ = State::Bound;
        }
    }

    void Activated(const QDBusObjectPath& session, const QString& id, qulonglong,
                   const QVariantMap&) {
        if (state_ != State::Bound || session.path() != session_ ||
            id != QLatin1String(PortalShortcutId))
            return;
        // Queued on an object of ours, as the X11 key is: a press still
        // waiting when the key goes away is dropped with it.
        QMetaObject::invokeMethod(this, pressed_, Qt::QueuedConnection);
    }

  private:
    enum class State { Idle, CreatingSession, Binding, Bound, FellBack };

    void BindShortcut() {
        state_ = State::Binding;
        const QString token = NewToken("bind_request");
        WaitForResponse(RequestPath(bus_, token));
        const PortalShortcuts shortcuts{
            {QLatin1String(PortalShortcutId),
             {{QStringLiteral("description"), QString::fromUtf8(PortalShortcutDescription)},
              {QStringLiteral("preferred_trigger"), QString::fromUtf8(PortalShortcutTrigger)}}}};
        QDBusMessage call = QDBusMessage::createMethodCall(
            PortalService, PortalPath, ShortcutsInterface, QStringLiteral("BindShortcuts"));
        call << QVariant::fromValue(QDBusObjectPath(session_)) << QVariant::fromValue(shortcuts)
             << QString() // no parent window to name
             << QVariantMap{{QStringLiteral("handle_token"), token}};
        Send(call);
    }

    // The call's own answer is the Request's path; its result comes as the
    // Request's Response signal.
    void Send(const QDBusMessage& call) {
        auto* watcher =
            new QDBusPendingCallWatcher(bus_.asyncCall(call, int(answerLimit_.count())), this);
        const int exchange = exchange_;
        connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, exchange] {
            watcher->deleteLater();
            if (exchange != exchange_)
                return;
            const QDBusPendingReply<QDBusObjectPath> reply = *watcher;
            if (reply.isError()) {
                FallBack(QStringLiteral("is not available (%1)")
                             .arg(reply.error().message().isEmpty() ? reply.error().name()
                                                                    : reply.error().message()));
                return;
            }
            // Older portals choose the path themselves.
            const QString path = reply.value().path();
            if (state_ != State::FellBack && !requestPath_.isEmpty() && path != requestPath_) {
                StopWaitingForResponse();
                WaitForResponse(path);
            }
        });
    }

    void WaitForResponse(const QString& path) {
        requestPath_ = path;
        bus_.connect(PortalService, path, RequestInterface, QStringLiteral("Response"), this,
                     SLOT(Response(uint, QVariantMap)));
    }

    void StopWaitingForResponse() {
        if (requestPath_.isEmpty())
            return;
        bus_.disconnect(PortalService, requestPath_, RequestInterface, QStringLiteral("Response"),
                        this, SLOT(Response(uint, QVariantMap)));
        requestPath_.clear();
    }

    void FallBack(const QString& why) {
        if (state_ == State::FellBack)
            return;
        Unregister();
        state_ = State::FellBack;
        fallback_ = makeFallback_ ? makeFallback_() : nullptr;
        const bool grabbed = fallback_ && fallback_->Register();
        note_ = ("Global Hot Key : the desktop's shortcuts portal " + why +
                 (grabbed ? QStringLiteral("; Windows Key + P is grabbed on the X display instead")
                          : QStringLiteral("; no global hot key this run")))
                    .toStdString();
        Diagnostics().LogDiagnostic(note_);
    }

    QDBusConnection bus_;
    std::function<void()> pressed_;
    std::function<std::unique_ptr<IGlobalHotkey>()> makeFallback_;
    std::chrono::milliseconds answerLimit_;
    QTimer limit_;
    State state_ = State::Idle;
    int exchange_ = 0;
    QString requestPath_;    // whose Response is awaited
    bool listening_ = false; // to Activated
    QString session_;
    std::unique_ptr<IGlobalHotkey> fallback_;
    std::string note_;
};

} // namespace

std::unique_ptr<IGlobalHotkey>
CreatePortalHotkey(std::function<void()> pressed,
                   std::function<std::unique_ptr<IGlobalHotkey>()> fallback,
                   std::chrono::milliseconds answerLimit) {
    return std::make_unique<TPortalHotkey>(std::move(pressed), std::move(fallback), answerLimit);
}

#include "PortalHotkey.moc"
