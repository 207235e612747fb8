#pragma once

#include "core/InstanceLock.h"

#include <QObject>
#include <QString>

#include <memory>

class QLocalServer;
class QLocalSocket;

// The receiving end of the message: one per instance. On Unix a local socket in the instance
// folder (InstanceServer_unix.cpp); on Windows a hidden window that the registered message is
// posted to (InstanceServer_win.cpp).
class TInstanceMessageServer : public QObject
{
    Q_OBJECT

public:
    explicit TInstanceMessageServer(const QString& folder = InstanceFolder(), QObject* parent = nullptr);
    ~TInstanceMessageServer() override;

    // Starts listening; false when the socket cannot be created (the instance then simply
    // cannot be reached).
    bool Listen();
    QString FullServerName() const;

Q_SIGNALS:
    void MessageReceived(quint32 wParam);

private:
    QString FFolder;
#ifdef Q_OS_WIN
    friend struct TMessageWindow;
    void* FWindow = nullptr; // the hidden window
    quint32 FMessage = 0;    // the number of the registered message
#else
    void Accept();
    void Read(QLocalSocket* socket);

    std::unique_ptr<QLocalServer> FServer;
#endif
};
