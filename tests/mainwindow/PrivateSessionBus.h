#pragma once
// A session bus of the test's own (dbus-daemon, no services to start on
// demand), so that what the program finds on the bus is only what the test
// put there. Its address goes into DBUS_SESSION_BUS_ADDRESS: make it before
// anything in the process uses the session bus.

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <stdexcept>
#include <string>

class TPrivateSessionBus {
  public:
    TPrivateSessionBus() {
        if (!dir_.isValid())
            throw std::runtime_error("no temporary folder for the test bus");
        const QString config = dir_.filePath(QStringLiteral("bus.conf"));
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly))
            throw std::runtime_error("cannot write the test bus's configuration");
        file.write("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration "
                   "1.0//EN\" \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                   "<busconfig><type>session</type><listen>unix:dir=" +
                   dir_.path().toUtf8() +
                   "</listen><auth>EXTERNAL</auth>"
                   "<policy context=\"default\"><allow send_destination=\"*\"/>"
                   "<allow receive_sender=\"*\"/><allow own=\"*\"/></policy></busconfig>\n");
        file.close();
        daemon_.setProgram(QStringLiteral("dbus-daemon"));
        daemon_.setArguments({QStringLiteral("--nofork"), QStringLiteral("--print-address=1"),
                              QStringLiteral("--config-file=") + config});
        daemon_.start();
        if (!daemon_.waitForStarted(5000))
            throw std::runtime_error("dbus-daemon did not start (run scripts/setup)");
        while (!daemon_.canReadLine())
            if (!daemon_.waitForReadyRead(5000))
                throw std::runtime_error("dbus-daemon gave no address");
        address_ = daemon_.readLine().trimmed();
        qputenv("DBUS_SESSION_BUS_ADDRESS", address_);
    }
    ~TPrivateSessionBus() {
        daemon_.terminate();
        if (!daemon_.waitForFinished(3000))
            daemon_.kill();
        daemon_.waitForFinished(3000);
    }
    const QByteArray& address() const { return address_; }

  private:
    QTemporaryDir dir_;
    QProcess daemon_;
    QByteArray address_;
};
