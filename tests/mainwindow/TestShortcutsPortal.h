#pragma once
// The desktop's global shortcuts portal as the test plays it, on the test's
// own session bus: CreateSession and BindShortcuts answered the portal's way
// (a Request object path as the reply, the result as that Request's Response
// signal), with what the caller sent kept for the test to look at, and an
// Activated signal sent when the test says so.

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVirtualObject>
#include <QStringList>
#include <QVariantMap>

#include <vector>

class TTestShortcutsPortal : public QDBusVirtualObject {
  public:
    enum class Answer { Grant, Refuse, Silent };

    struct Shortcut {
        QString id;
        QVariantMap properties;
    };

    explicit TTestShortcutsPortal(Answer answer)
        : answer_(answer), bus_(QDBusConnection::connectToBus(QDBusConnection::SessionBus,
                                                              QStringLiteral("test-portal"))) {
        bus_.registerVirtualObject(Path, this, QDBusConnection::SubPath);
        registered_ = bus_.registerService(QStringLiteral("org.freedesktop.portal.Desktop"));
    }
    ~TTestShortcutsPortal() override {
        bus_.unregisterService(QStringLiteral("org.freedesktop.portal.Desktop"));
        bus_.unregisterObject(Path, QDBusConnection::UnregisterTree);
        QDBusConnection::disconnectFromBus(QStringLiteral("test-portal"));
    }

    bool registered() const { return registered_; }

    // The calls as they came: "CreateSession", "BindShortcuts", "Close".
    QStringList calls;
    QString session;                  // the session handed out
    QString boundSession;             // the session BindShortcuts named
    std::vector<Shortcut> shortcuts;  // what BindShortcuts asked for
    QStringList requestTokensMissing; // calls without a handle_token
    QString closedSession;

    void Activate(const QString& id) {
        QDBusMessage signal =
            QDBusMessage::createSignal(Path, Interface, QStringLiteral("Activated"));
        signal << QVariant::fromValue(QDBusObjectPath(session)) << id << qulonglong(0)
               << QVariantMap();
        bus_.send(signal);
    }

    // Returns once the process has handled every signal sent so far: a
    // reply from the portal's connection comes after them.
    void Flush() {
        QDBusConnection::sessionBus().call(QDBusMessage::createMethodCall(
            bus_.baseService(), QStringLiteral("/"), QStringLiteral("org.freedesktop.DBus.Peer"),
            QStringLiteral("Ping")));
        for (int i = 0; i < 3; ++i) // the signal's delivery, then what it queued
            QCoreApplication::processEvents();
    }

    QString introspect(const QString&) const override { return {}; }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection&) override {
        const QString member = message.member();
        calls << member;
        if (member == QLatin1String("Close")) {
            closedSession = message.path();
            bus_.send(message.createReply());
            return true;
        }
        if (member != QLatin1String("CreateSession") && member != QLatin1String("BindShortcuts"))
            return false;
        const QVariantList args = message.arguments();
        const QVariantMap options = qdbus_cast<QVariantMap>(args.value(args.size() - 1));
        const QString token = options.value(QStringLiteral("handle_token")).toString();
        if (token.isEmpty())
            requestTokensMissing << member;
        // The path the portal's documentation computes from the caller.
        QString sender = message.service().mid(1);
        sender.replace(QLatin1Char('.'), QLatin1Char('_'));
        const QString request = Path + QStringLiteral("/request/") + sender + QLatin1Char('/') +
                                (token.isEmpty() ? QStringLiteral("t") : token);
        bus_.send(message.createReply(QVariant::fromValue(QDBusObjectPath(request))));

        uint code = 0;
        QVariantMap results;
        if (member == QLatin1String("CreateSession")) {
            session = Path + QStringLiteral("/session/") + sender + QLatin1Char('/') +
                      options.value(QStringLiteral("session_handle_token")).toString();
            results.insert(QStringLiteral("session_handle"), session);
        } else {
            boundSession = qdbus_cast<QDBusObjectPath>(args.value(0)).path();
            const QDBusArgument list = args.value(1).value<QDBusArgument>();
            list.beginArray();
            while (!list.atEnd()) {
                Shortcut s;
                list.beginStructure();
                list >> s.id >> s.properties;
                list.endStructure();
                shortcuts.push_back(s);
            }
            list.endArray();
            if (answer_ == Answer::Silent)
                return true; // the user never decides
            code = answer_ == Answer::Refuse ? 1 : 0;
        }
        QDBusMessage response = QDBusMessage::createSignal(
            request, QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"));
        response << code << results;
        bus_.send(response);
        return true;
    }

    inline static const QString Path = QStringLiteral("/org/freedesktop/portal/desktop");
    inline static const QString Interface =
        QStringLiteral("org.freedesktop.portal.GlobalShortcuts");

  private:
    Answer answer_;
    QDBusConnection bus_;
    bool registered_ = false;
};
