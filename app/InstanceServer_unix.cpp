#include "app/InstanceServer.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QLocalServer>
#include <QLocalSocket>
#include <QtEndian>

TInstanceMessageServer::TInstanceMessageServer(const QString& folder, QObject* parent)
    : QObject(parent), FFolder(folder), FServer(std::make_unique<QLocalServer>())
{
    FServer->setSocketOptions(QLocalServer::UserAccessOption);
    connect(FServer.get(), &QLocalServer::newConnection, this, &TInstanceMessageServer::Accept);
}

TInstanceMessageServer::~TInstanceMessageServer()
{
    // Closing the server removes its socket file and drops the connections of senders that
    // wait for this instance to end.
    FServer->close();
}

QString TInstanceMessageServer::FullServerName() const
{
    return FFolder + QLatin1Char('/') + InstanceMessagePrefix() + QString::number(QCoreApplication::applicationPid());
}

bool TInstanceMessageServer::Listen()
{
    if (FFolder.isEmpty())
        return false;
    const QString name = FullServerName();
    // A socket of a former process that had the same process id.
    QLocalServer::removeServer(name);
    return FServer->listen(name);
}

void TInstanceMessageServer::Accept()
{
    while (QLocalSocket* socket = FServer->nextPendingConnection()) {
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { Read(socket); });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (socket->bytesAvailable() > 0)
            Read(socket);
    }
}

void TInstanceMessageServer::Read(QLocalSocket* socket)
{
    while (socket->bytesAvailable() >= qint64(sizeof(quint32))) {
        const QByteArray bytes = socket->read(sizeof(quint32));
        const quint32 wParam = qFromLittleEndian<quint32>(bytes.constData());
        // The connection of a quit request stays open until this instance ends, so that the
        // sender can wait for it.
        if (wParam != kMessageQuit)
            socket->disconnectFromServer();
        Q_EMIT MessageReceived(wParam);
    }
}
