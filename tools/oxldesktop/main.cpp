/*
 * Runs a sample desktop server for tests of the bridge: it logs its own launch when asked, merges
 * options from OXLDESKTOP_OPTIONS with the command line, turns them into DesktopOptions and hands
 * them to DesktopServer. listen() must succeed before the event loop runs. A bad --answer-end
 * escape or a failed listen ends the program with status 1 and a message on standard error.
 */
#include "desktopserver.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>

#include <cstdio>
#include <optional>

namespace {

// Lets a test see that the bridge started this program: its process id, file, working
// directory, arguments, and the program name as its starter gave it.
void recordLaunch()
{
    // An unset or empty variable turns logging off, and a log that cannot be opened is skipped
    // without a message, so the program runs the same either way.
    const QString logPath = qEnvironmentVariable("OXL_DESKTOP_LAUNCH_LOG");
    if (logPath.isEmpty())
        return;
    QFile log(logPath);
    if (!log.open(QIODevice::WriteOnly | QIODevice::Append))
        return;
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    // One tab-separated line per launch: pid, file path, working directory, argument count,
    // arguments joined by blanks, then argv[0]. The count is kept because joining at blanks loses
    // where arguments split. Pairs go through two-argument arg(), which fills both in one pass, so
    // a path or argument holding %3 or the like is not replaced by a later value.
    log.write(QStringLiteral("%1\t%2\t%3\t%4\t%5\t%6\n")
                  .arg(QCoreApplication::applicationPid())
                  .arg(QCoreApplication::applicationFilePath(), QDir::currentPath())
                  .arg(arguments.size())
                  .arg(arguments.join(QLatin1Char(' ')), QCoreApplication::arguments().value(0))
                  .toUtf8());
}

// Text given on the command line with its escapes \n, \r, \t and \\ replaced; none for any
// other escape, which would otherwise end answers with bytes that were not meant.
std::optional<QByteArray> unescaped(const QByteArray &text)
{
    QByteArray result;
    for (int i = 0; i < text.size(); ++i) {
        // Bytes of multibyte UTF-8 characters are never a backslash, so they are copied through
        // unchanged.
        if (text.at(i) != '\\') {
            result += text.at(i);
            continue;
        }
        // A backslash as the last byte has nothing to escape and is refused: "a\\" gives none,
        // while "\\r\\n" gives CR LF.
        if (++i == text.size())
            return std::nullopt;
        switch (text.at(i)) {
        case 'n':
            result += '\n';
            break;
        case 'r':
            result += '\r';
            break;
        case 't':
            result += '\t';
            break;
        case '\\':
            result += '\\';
            break;
        // Any other escape, such as \x, is refused rather than kept.
        default:
            return std::nullopt;
        }
    }
    return result;
}

// Started by the bridge's control line, the program gets no arguments but the bridge's
// environment. The variable's options come first, so that the command line wins where both
// give one.
QStringList argumentsWithOptionsFromEnvironment()
{
    const QStringList given = QCoreApplication::arguments();
    // The program name stays first, as QCommandLineParser skips it, and splitCommand keeps
    // double-quoted blanks inside a word. value() gives the last value of an option given twice,
    // so with the variable set to --name A and a command line of --name B the list ends in B's
    // pair and B is used.
    return given.mid(0, 1) + QProcess::splitCommand(qEnvironmentVariable("OXLDESKTOP_OPTIONS")) + given.mid(1);
}

} // namespace

int main(int argc, char *argv[])
{
    // The application object must exist before recordLaunch and the argument merge read
    // QCoreApplication::arguments().
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("oxldesktop"));
    // Logged before parsing, so a launch that fails on bad options is still recorded.
    recordLaunch();

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Sample desktop application: serves the local socket OXL, greets each connection "
        "and answers each line it receives with \"OXL received: <line>\".\n"
        "Options are also taken from the environment variable OXLDESKTOP_OPTIONS, split at blanks "
        "(double quotes keep blanks in a word), ahead of the command line's: an option given in "
        "both takes the command line's value."));
    parser.addHelpOption();
    const QCommandLineOption name(QStringLiteral("name"), QStringLiteral("Serve under this name."),
                                  QStringLiteral("name"), QStringLiteral("OXL"));
    const QCommandLineOption greeting(QStringLiteral("greeting"),
                                      QStringLiteral("Text sent to each new connection (empty: none)."),
                                      QStringLiteral("text"), QStringLiteral("OXL desktop application ready"));
    const QCommandLineOption answerEnd(
        QStringLiteral("answer-end"),
        QStringLiteral("Text that ends each answer and the greeting; takes the escapes \\n, \\r, \\t and \\\\."),
        QStringLiteral("text"));
    const QCommandLineOption sendHex(QStringLiteral("send-hex"),
                                     QStringLiteral("Raw bytes, in hexadecimal, sent after the greeting."),
                                     QStringLiteral("hex"));
    const QCommandLineOption quiet(QStringLiteral("quiet"), QStringLiteral("Answer nothing."));
    const QCommandLineOption echo(QStringLiteral("echo"),
                                  QStringLiteral("Send every received byte back unchanged instead of answering lines."));
    const QCommandLineOption closeAfter(QStringLiteral("close-after"),
                                        QStringLiteral("Close the connection after n lines."), QStringLiteral("n"));
    const QCommandLineOption stall(QStringLiteral("stall"),
                                   QStringLiteral("Read nothing for ms milliseconds after accepting a connection; the "
                                                  "greeting is still sent."),
                                   QStringLiteral("ms"));
    const QCommandLineOption record(QStringLiteral("record"),
                                    QStringLiteral("Append every received byte to file."), QStringLiteral("file"));
    parser.addOptions({name, greeting, answerEnd, sendHex, quiet, echo, closeAfter, stall, record});
    // process() prints help or an error and exits by itself on --help or an unknown option.
    parser.process(argumentsWithOptionsFromEnvironment());

    DesktopOptions options;
    options.serverName = parser.value(name);
    options.greeting = parser.value(greeting).toUtf8();
    // An unset --answer-end has no default and yields an empty value, which unescaped() returns as
    // empty.
    const std::optional<QByteArray> end = unescaped(parser.value(answerEnd).toUtf8());
    if (!end) {
        std::fprintf(stderr, "oxldesktop: --answer-end takes the escapes \\n, \\r, \\t and \\\\ only\n");
        return 1;
    }
    options.answerEnd = *end;
    // fromHex() skips characters that are not hex digits; an unset option gives no bytes.
    options.sendOnConnect = QByteArray::fromHex(parser.value(sendHex).toLatin1());
    options.reply = !parser.isSet(quiet);
    options.rawEcho = parser.isSet(echo);
    // toInt() gives 0 when the option is unset or not a number, and the same holds for --stall.
    options.closeAfter = parser.value(closeAfter).toInt();
    options.stallMs = parser.value(stall).toInt();
    options.recordPath = parser.value(record);

    DesktopServer server(options);
    // Without a listening socket there is nothing to serve, so the server's error is printed and
    // the program exits instead of entering the event loop.
    if (!server.listen()) {
        std::fprintf(stderr, "oxldesktop: %s\n", qPrintable(server.errorString()));
        return 1;
    }
    return app.exec();
}
