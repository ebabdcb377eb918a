#ifndef OXLCONSOLE_IPCOBJECT_H
#define OXLCONSOLE_IPCOBJECT_H

#include "utf8decoder.h"

#include <QElapsedTimer>
#include <QLocalSocket>
#include <QMutex>
#include <QObject>

namespace oxlconsole {

// The connection to the desktop application. Made, used and destroyed on the main thread.
class IPCObject : public QObject
{
    Q_OBJECT

public:
    IPCObject();
    ~IPCObject() override;

    // One attempt; blocks for up to ConnectionWaitMs. A failure is reported on standard output.
    void connectToServer();
    bool isConnected() const;
    // Sends msg and a line end, when connected. Blocks until every byte is written or the
    // connection ends, while texts that arrive meanwhile are still emitted.
    void sendMessage(const QString &msg);
    // Waits until everything sent so far has been written, while the connection lasts and
    // the desktop application keeps taking bytes; returns false when bytes remain unwritten.
    bool waitForSent();
    // Called once no more lines will come. Until then a send waits for as long as the desktop
    // application takes nothing; from then on it gives up WriteProgressTimeoutMs after the
    // later of this call and the desktop application's last progress, and leaves its bytes to
    // the socket, so that waitForSent() is reached.
    void noMoreLines();

signals:
    // What one read of the socket held, as text; a character split by the read waits for the
    // rest.
    void gotMessage(const QString &msg);
    // The desktop application closed the connection; what it sent before has been emitted.
    void gotDisconnected();
    // Emitted inside a send's wait each WaitSliceMs that pass without progress, so that the
    // receiver can call noMoreLines() as soon as it learns that input has ended.
    void sendStalled();

public slots:
    // The socket's signals, on the main thread.
    void readyRead();
    void socketConnected();
    void socketDisconnected();
    void displayError(QLocalSocket::LocalSocketError socketError);

private:
    // How long one connection attempt may take.
    static constexpr int ConnectionWaitMs = 2000;
    // How long a send waits for the desktop application to take any of its bytes before it
    // reports that it is not reading.
    static constexpr int WriteProgressTimeoutMs = 30000;
    // How often a send's wait looks whether input has ended meanwhile.
    static constexpr int WaitSliceMs = 100;
    // Texts longer than this many characters are encoded and sent in slices.
    static constexpr int SliceLength = 1024 * 1024;

    // Writes bytes and waits until they are written, or until waitUntilWritten() gives up.
    void send(const QByteArray &bytes);
    bool waitUntilWritten();
    void waitForConnected();
    bool connectDirectly(QString *failure);
    bool waitForBytesWritten(int timeoutMs);
    void receive(bool insideWait);
    void receiveRemaining();
    void endStream();
    void report(QLocalSocket::LocalSocketError socketError, const QString &description);

    QLocalSocket *m_socket;
    QMutex m_lock;
    Utf8Decoder m_decoder;
    QElapsedTimer m_clock;
    // On m_clock: when the desktop application last took bytes, or the current send began to
    // wait; and when noMoreLines() was first called, -1 before.
    qint64 m_progressAt = 0;
    qint64 m_inputEndedAt = -1;
    // Qt's own words for a slice of a send's wait that ran out, for the report that the
    // desktop application is not reading; empty where Qt gives none.
    QString m_sliceTimedOut;
    bool m_waiting = false;
    // The last report written, which the diagnostics of an attempt name.
    QString m_lastReport;
};

} // namespace oxlconsole

#endif
