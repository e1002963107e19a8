// The module side of a serial I/O module on one end of a serial line (a pty of socat in the
// tests): answers the lines it receives from the model's table (pindleSimModule.h) and writes
// every received line to the transcript file.
//
//   qzpindlesim --port <path> --model <code> [--config <file.json>] [--transcript <file>]
//
// Prints "ready" on standard output once the port is open.

#include "support/pindlesim/pindleSimModule.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QSerialPort>
#include <QThread>

#include <cstdio>

// Returns 1 with a message on stderr when a file or the port cannot be opened, and "ready" is not
// printed then. Otherwise it serves until the process is ended from outside, since nothing here
// leaves the event loop.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption portOption(QStringLiteral("port"), QStringLiteral("serial port"), QStringLiteral("path"));
    const QCommandLineOption modelOption(QStringLiteral("model"), QStringLiteral("model code"), QStringLiteral("code"));
    const QCommandLineOption configOption(
        QStringLiteral("config"), QStringLiteral("configuration"), QStringLiteral("file"));
    const QCommandLineOption transcriptOption(
        QStringLiteral("transcript"), QStringLiteral("received lines"), QStringLiteral("file"));
    parser.addOptions({ portOption, modelOption, configOption, transcriptOption });
    parser.process(app);

    QJsonObject config;
    if (parser.isSet(configOption)) {
        QFile f(parser.value(configOption));
        if (!f.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "cannot read the configuration\n");
            return 1;
        }
        // Text that is not a JSON object gives an empty configuration, which leaves the model's
        // own table unchanged.
        config = QJsonDocument::fromJson(f.readAll()).object();
    }
    pindlesim::Module module(parser.value(modelOption), config);

    QFile transcript;
    if (parser.isSet(transcriptOption)) {
        transcript.setFileName(parser.value(transcriptOption));
        // Append keeps the lines of an earlier run that used the same file.
        if (!transcript.open(QIODevice::WriteOnly | QIODevice::Append)) {
            std::fprintf(stderr, "cannot write the transcript\n");
            return 1;
        }
    }

    QSerialPort port;
    port.setPortName(parser.value(portOption));
    port.setBaudRate(38400);
    port.setDataBits(QSerialPort::Data8);
    port.setParity(QSerialPort::NoParity);
    port.setStopBits(QSerialPort::OneStop);
    port.setFlowControl(QSerialPort::NoFlowControl);
    if (!port.open(QIODevice::ReadWrite)) {
        std::fprintf(stderr, "cannot open %s: %s\n", qPrintable(port.portName()), qPrintable(port.errorString()));
        return 1;
    }

    // Waits up to a second for the bytes to go out. Without that, the pieces of a split reply
    // would gather in the write buffer during the pauses and leave together.
    auto send = [&port](const QByteArray& bytes) {
        port.write(bytes);
        port.waitForBytesWritten(1000);
    };

    // Keeps the start of a line until its end arrives, as one readyRead may bring half a line or
    // several. "can:b" followed by "aud?\r\n*idn?\r\n" gives two commands.
    QByteArray pending;
    QObject::connect(&port, &QSerialPort::readyRead, [&] {
        pending += port.readAll();
        qsizetype nl;
        while ((nl = pending.indexOf('\n')) >= 0) {
            QByteArray line = pending.left(nl);
            pending.remove(0, nl + 1);
            if (line.endsWith('\r'))
                line.chop(1);
            // Latin-1 maps each byte to one character, so no input byte is lost or rejected in the
            // conversion.
            const QString command = QString::fromLatin1(line);
            if (transcript.isOpen()) {
                // Written and flushed before the command is handled, so a test that has the reply
                // also finds the command in the file. Silent commands are recorded too.
                transcript.write(line + '\n');
                transcript.flush();
            }
            const pindlesim::Reply reply = module.handle(command);
            switch (reply.mode) {
            case pindlesim::Reply::Mode::Silent:
                break;
            case pindlesim::Reply::Mode::Line:
                send(reply.text.toLatin1() + "\r\n");
                break;
            case pindlesim::Reply::Mode::NoCrLf:
                send(reply.text.toLatin1());
                break;
            case pindlesim::Reply::Mode::Pieces:
                // The pieces "AC" and "ME" go out as "AC", a pause of 40 ms, then "ME\r\n". An
                // empty list sends nothing at all.
                for (qsizetype i = 0; i < reply.pieces.size(); ++i) {
                    const bool last = i + 1 == reply.pieces.size();
                    send(reply.pieces[i].toLatin1() + (last ? QByteArray("\r\n") : QByteArray()));
                    if (!last)
                        QThread::msleep(40);
                }
                break;
            }
        }
    });

    // Comes after the handler is connected. The flush is needed because standard output is fully
    // buffered when it is a pipe, and a waiting parent would not see the word.
    std::printf("ready\n");
    std::fflush(stdout);
    return app.exec();
}
