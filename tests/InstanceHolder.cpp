// A stand-in for a running instance of the program, for TestInstances: it holds the instance
// mutex and receives the instance message as the program does (core/InstanceLock.h,
// app/InstanceServer.h), prints "ready" once it can be reached and "message N" for every
// message, and ends with exit code 0 on message 1, as File, Exit ends the program. Its scope
// comes from the environment, as the program's does. It ends by itself after two minutes, so
// that a failed test leaves nothing running.
#include "app/InstanceServer.h"
#include "core/InstanceLock.h"

#include <QCoreApplication>
#include <QTextStream>
#include <QTimer>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    const TInstanceMutex mutex;
    TInstanceMessageServer messages;
    if (!mutex.Held() || !messages.Listen()) {
        out << "cannot be reached" << Qt::endl;
        return 2;
    }
    QObject::connect(&messages, &TInstanceMessageServer::MessageReceived, &app, [&out](quint32 wParam) {
        out << "message " << wParam << Qt::endl;
        if (wParam == kMessageQuit)
            QCoreApplication::exit(0);
    });
    QTimer::singleShot(120000, &app, [] { QCoreApplication::exit(3); });
    out << "ready" << Qt::endl;
    return QCoreApplication::exec();
}
