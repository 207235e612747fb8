#pragma once

#include "core/InstanceLock.h"

#include <QObject>
#include <QString>

#include <memory>

class QLocalServer;
class QLocalSocket;

// The receiving end of the message: one per instance.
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
    void Accept();
    void Read(QLocalSocket* socket);

    QString FFolder;
    std::unique_ptr<QLocalServer> FServer;
};
