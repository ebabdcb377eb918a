/*
 * Checks runGuarded: when the body throws, the result is 1 and the exception's description is what
 * stream 1 captures; when the body returns, its value passes through and nothing is written.
 */
#include "app/exceptionguard.h"
#include "streamcapture.h"

#include <QtTest>

#include <stdexcept>

// Lets a std::function be a test data column.
Q_DECLARE_METATYPE(std::function<int()>)

class tst_ExceptionGuard : public QObject
{
    Q_OBJECT

private slots:
    void escapingException_data();
    void escapingException();
    void resultPassedThrough();
};

void tst_ExceptionGuard::escapingException_data()
{
    QTest::addColumn<std::function<int()>>("body");
    QTest::addColumn<QByteArray>("written");
    QTest::newRow("described") << std::function<int()>([]() -> int { throw std::runtime_error("disk gone"); })
                               << QByteArray("disk gone");
    QTest::newRow("plain") << std::function<int()>([]() -> int { throw std::exception(); })
                           << QByteArray("Unknown exception");
    // An empty description expects nothing written at all.
    QTest::newRow("empty description") << std::function<int()>([]() -> int { throw std::logic_error(""); })
                                       << QByteArray();
    // A thrown int, not a standard exception, expects the same text as the plain row.
    QTest::newRow("no standard exception") << std::function<int()>([]() -> int { throw 42; })
                                           << QByteArray("Unknown exception");
    // The expected text comes from what() itself, so the row holds whatever wording the library
    // uses.
    QTest::newRow("allocation") << std::function<int()>([]() -> int { throw std::bad_alloc(); })
                                << QByteArray(std::bad_alloc().what());
}

void tst_ExceptionGuard::escapingException()
{
    QFETCH(std::function<int()>, body);
    QFETCH(QByteArray, written);
    int result = -1;
    QCOMPARE(capturedStream(1, [&] { result = oxlconsole::runGuarded(body); }), written);
    QCOMPARE(result, 1);
}

void tst_ExceptionGuard::resultPassedThrough()
{
    int result = -1;
    QCOMPARE(capturedStream(1, [&] { result = oxlconsole::runGuarded([] { return 7; }); }), QByteArray());
    QCOMPARE(result, 7);
}

QTEST_GUILESS_MAIN(tst_ExceptionGuard)
#include "tst_exceptionguard.moc"
