#pragma once

#include "core/InstanceLock.h"

#include <QObject>
#include <QString>

#include <memory>
#include <vector>

class QSocketNotifier;

// The receiving end of the message: one per instance. On Unix a stream socket of the system's
// own in the instance folder, read by the event loop (InstanceServer_unix.cpp); on Windows a
// hidden window that the registered message is posted to (InstanceServer_win.cpp).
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
    struct TPeer;
    void Close();
    void Accept();
    void Read(TPeer* peer);
    void Drop(TPeer* peer);

    int FListener = -1;  // the listening socket
    QString FSocketPath; // its file, removed again by Close
    std::unique_ptr<QSocketNotifier> FListenerNotifier;
    std::vector<std::unique_ptr<TPeer>> FPeers;
#endif
};
