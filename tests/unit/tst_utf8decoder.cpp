/*
 * Turns reads of UTF-8 bytes into UTF-16 text with Utf8Decoder and counts, with
 * Utf8::unfinishedTail, the bytes at a read's end that only begin a character. Each test feeds
 * bytes through decode(), whose return tells whether it wrote text, then calls finish() to flush
 * anything still held back. reset() starts a new stream in between. Table rows cover whole reads,
 * every cut point of a valid text, byte-at-a-time reads and tail counts, and compare against texts
 * written out in full.
 */
#include "common/utf8.h"
#include "link/utf8decoder.h"

#include <QtTest>

using oxlconsole::Utf8;
using oxlconsole::Utf8Decoder;

// The conversion of the bytes that the desktop application sends, read by read. Every
// expected text is written out as UTF-16: an invalid byte, or a byte that begins no complete
// character, is one U+FFFD, as Qt's conversion of the whole buffer gives it.
class tst_Utf8Decoder : public QObject
{
    Q_OBJECT

private slots:
    // whole reads
    void decode_data();
    void decode();

    // valid text cut between reads
    void split_data();
    void split();
    void byteByByte_data();
    void byteByByte();

    void reset();
    void unfinishedTail_data();
    void unfinishedTail();
};

namespace {

// The texts that decode() gives for each read, then the one finish() gives, if any.
QStringList decoded(const QByteArrayList &reads)
{
    // A fresh decoder per call, so each row starts a new stream and may open with a byte order
    // mark that is dropped.
    Utf8Decoder decoder;
    QStringList texts;
    QString text;
    for (const QByteArray &read : reads) {
        // A read that writes nothing, such as one holding only the start of a character, adds no
        // entry, so a row's list can be shorter than its reads: with {"\xF0", "\x9F\x98", "\x80"}
        // only the last read adds one.
        if (decoder.decode(read, &text))
            texts.append(text);
    }
    // finish() writes only when a read left the start of a character unfinished, and then writes
    // it as replacement characters.
    if (decoder.finish(&text))
        texts.append(text);
    return texts;
}

} // namespace

void tst_Utf8Decoder::decode_data()
{
    QTest::addColumn<QByteArrayList>("reads");
    QTest::addColumn<QStringList>("texts");

    QTest::newRow("ascii") << QByteArrayList{"hello"} << QStringList{"hello"};
    QTest::newRow("line feeds stay inside") << QByteArrayList{"x\ny\n"} << QStringList{"x\ny\n"};
    QTest::newRow("2-byte") << QByteArrayList{"\xC3\xA9t\xC3\xA9"} << QStringList{QStringLiteral("\u00E9t\u00E9")};
    QTest::newRow("3-byte") << QByteArrayList{"\xE2\x82\xAC"} << QStringList{QStringLiteral("\u20AC")};
    QTest::newRow("4-byte") << QByteArrayList{"\xF0\x9F\x98\x80"} << QStringList{QStringLiteral("\U0001F600")};
    // The smallest value each length may encode; anything below is overlong and the rows further
    // down expect one U+FFFD per byte for it.
    QTest::newRow("lowest of each length") << QByteArrayList{"\xC2\x80\xE0\xA0\x80\xF0\x90\x80\x80"}
                                           << QStringList{QStringLiteral("\u0080\u0800\U00010000")};
    // U+D7FF and U+E000 sit just outside the surrogate range, which the encoded-surrogates row
    // rejects.
    QTest::newRow("next to the surrogates") << QByteArrayList{"\xED\x9F\xBF\xEE\x80\x80"}
                                            << QStringList{QStringLiteral("\uD7FF\uE000")};
    QTest::newRow("highest") << QByteArrayList{"\xF4\x8F\xBF\xBF"} << QStringList{QStringLiteral("\U0010FFFF")};
    // A noncharacter is still valid UTF-8 and passes through unchanged.
    QTest::newRow("noncharacter") << QByteArrayList{"\xEF\xBF\xBE"} << QStringList{QStringLiteral("\uFFFE")};

    // A zero byte ends the text of its read; the next read starts afresh.
    QTest::newRow("cut at zero byte") << QByteArrayList{QByteArray("a\0b", 3), "c"} << QStringList{"a", "c"};
    // The zero byte ends the read's text at once, so the read gives an empty text and the z after
    // it is dropped.
    QTest::newRow("zero byte first") << QByteArrayList{QByteArray("\0z", 2)} << QStringList{""};
    // The two bytes of the unfinished euro sign before the zero byte give one U+FFFD each and are
    // not carried into a later read.
    QTest::newRow("unfinished character before zero byte") << QByteArrayList{QByteArray("a\xE2\x82\0", 4)}
                                                           << QStringList{QStringLiteral("a\uFFFD\uFFFD")};
    // The first read writes nothing because it only holds back E2; the zero byte in the next read
    // ends that fragment, which comes out as one U+FFFD.
    QTest::newRow("fragment, then zero byte") << QByteArrayList{"\xE2", QByteArray("\0", 1)}
                                              << QStringList{QStringLiteral("\uFFFD")};

    QTest::newRow("stray continuation byte") << QByteArrayList{"a\x80z"} << QStringList{QStringLiteral("a\uFFFDz")};
    QTest::newRow("continuation bytes alone") << QByteArrayList{"\x80\xBF"} << QStringList{QStringLiteral("\uFFFD\uFFFD")};
    QTest::newRow("2-byte lead without continuation") << QByteArrayList{"\xC3z"} << QStringList{QStringLiteral("\uFFFDz")};
    // E2 82 without its last byte gives one U+FFFD per byte, not one for the whole fragment,
    // matching Qt's whole-buffer conversion.
    QTest::newRow("3-byte lead with one continuation") << QByteArrayList{"\xE2\x82z"}
                                                       << QStringList{QStringLiteral("\uFFFD\uFFFDz")};
    QTest::newRow("4-byte lead with two continuations") << QByteArrayList{"\xF0\x9F\x98z"}
                                                        << QStringList{QStringLiteral("\uFFFD\uFFFD\uFFFDz")};
    // C0 and C1 can only encode values below U+0080, so every byte here, continuation bytes
    // included, is replaced on its own.
    QTest::newRow("overlong 2-byte") << QByteArrayList{"\xC0\x80\xC1\xBF"}
                                     << QStringList{QStringLiteral("\uFFFD\uFFFD\uFFFD\uFFFD")};
    QTest::newRow("overlong 3-byte") << QByteArrayList{"\xE0\x80\x80"} << QStringList{QStringLiteral("\uFFFD\uFFFD\uFFFD")};
    QTest::newRow("overlong 4-byte") << QByteArrayList{"\xF0\x80\x80\x80"}
                                     << QStringList{QStringLiteral("\uFFFD\uFFFD\uFFFD\uFFFD")};
    QTest::newRow("encoded surrogates") << QByteArrayList{"\xED\xA0\x80\xED\xBF\xBF"}
                                        << QStringList{QStringLiteral("\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD")};
    // F4 may lead only up to U+10FFFF, so a second byte of 90 breaks it and all four bytes are
    // replaced.
    QTest::newRow("beyond U+10FFFF") << QByteArrayList{"\xF4\x90\x80\x80"}
                                     << QStringList{QStringLiteral("\uFFFD\uFFFD\uFFFD\uFFFD")};
    QTest::newRow("C0 and C1 alone") << QByteArrayList{"\xC0z\xC1"} << QStringList{QStringLiteral("\uFFFDz\uFFFD")};
    // Bytes F5 to FF never occur in UTF-8, so each one is a U+FFFD by itself.
    QTest::newRow("F5 to FF") << QByteArrayList{"\xF5\xF6\xF7\xF8\xF9\xFA\xFB\xFC\xFD\xFE\xFF"}
                              << QStringList{QString(11, QChar(0xFFFD))};
    QTest::newRow("F5 as a lead byte") << QByteArrayList{"\xF5\x80\x80\x80"}
                                       << QStringList{QStringLiteral("\uFFFD\uFFFD\uFFFD\uFFFD")};

    // A character that no read completes comes from finish(), as Qt's conversion replaces it.
    QTest::newRow("nothing unfinished") << QByteArrayList{"abc"} << QStringList{"abc"};
    // The read writes "ab" and holds back E2 82; finish() then writes those two bytes as two
    // replacements.
    QTest::newRow("unfinished at the end") << QByteArrayList{"ab\xE2\x82"}
                                           << QStringList{"ab", QStringLiteral("\uFFFD\uFFFD")};
    QTest::newRow("only a fragment") << QByteArrayList{"\xF0\x9F\x98"} << QStringList{QStringLiteral("\uFFFD\uFFFD\uFFFD")};
    QTest::newRow("fragment over two reads") << QByteArrayList{"\xF0", "\x9F\x98"}
                                             << QStringList{QStringLiteral("\uFFFD\uFFFD\uFFFD")};
    QTest::newRow("lead byte alone") << QByteArrayList{"\xC3"} << QStringList{QStringLiteral("\uFFFD")};

    // The held-back E2 82 is completed by AC at the start of the next read, so the euro sign
    // arrives with the second text, not the first.
    QTest::newRow("character completed by the next read") << QByteArrayList{"ab\xE2\x82", "\xAC" "c"}
                                                          << QStringList{"ab", QStringLiteral("\u20AC" "c")};
    QTest::newRow("fragment alone, then completed") << QByteArrayList{"\xF0", "\x9F\x98", "\x80"}
                                                    << QStringList{QStringLiteral("\U0001F600")};
    // z cannot continue E2, so the held byte is replaced and z follows in the same text.
    QTest::newRow("fragment, then no continuation") << QByteArrayList{"\xE2", "z"} << QStringList{QStringLiteral("\uFFFDz")};

    // Only the stream's first character may be a byte order mark.
    QTest::newRow("byte order mark first") << QByteArrayList{"\xEF\xBB\xBF" "b"} << QStringList{"b"};
    QTest::newRow("byte order mark later") << QByteArrayList{"a", "\xEF\xBB\xBF" "b"}
                                           << QStringList{"a", QStringLiteral("\uFEFFb")};
    // A zero byte ends a text but not the stream, so a later byte order mark is kept as U+FEFF.
    QTest::newRow("byte order mark after a zero byte")
        << QByteArrayList{QByteArray("a\0", 2), "\xEF\xBB\xBF" "b"} << QStringList{"a", QStringLiteral("\uFEFFb")};
    // Even an empty first text counts as the stream's start having passed.
    QTest::newRow("byte order mark after an empty text")
        << QByteArrayList{QByteArray("\0", 1), "\xEF\xBB\xBF" "b"} << QStringList{"", QStringLiteral("\uFEFFb")};
    // A mark split over two reads is still the stream's first character and is dropped; the first
    // read writes nothing.
    QTest::newRow("byte order mark split at the start") << QByteArrayList{"\xEF\xBB", "\xBF" "b"} << QStringList{"b"};
    // The replaced fragment already counts as a first character, so the mark after it is kept.
    QTest::newRow("byte order mark after a fragment") << QByteArrayList{"\xE2", "\xEF\xBB\xBF" "b"}
                                                      << QStringList{QStringLiteral("\uFFFD\uFEFFb")};
    // Inside a read the mark is not the first character and stays as U+FEFF.
    QTest::newRow("byte order mark inside") << QByteArrayList{"a\xEF\xBB\xBF" "b"} << QStringList{QStringLiteral("a\uFEFFb")};
}

void tst_Utf8Decoder::decode()
{
    QFETCH(QByteArrayList, reads);
    QFETCH(QStringList, texts);
    QCOMPARE(decoded(reads), texts);
}

void tst_Utf8Decoder::split_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("ascii") << QByteArray("abc") << QStringLiteral("abc");
    QTest::newRow("every length") << QByteArray("a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z")
                                  << QStringLiteral("a\u00E9\u20AC\U0001F600z");
    QTest::newRow("characters only") << QByteArray("\xF0\x9F\x98\x80\xE2\x82\xAC\xC3\xA9")
                                     << QStringLiteral("\U0001F600\u20AC\u00E9");
    QTest::newRow("byte order mark first") << QByteArray("\xEF\xBB\xBF" "ab") << QStringLiteral("ab");
    QTest::newRow("byte order mark later") << QByteArray("a\xEF\xBB\xBF" "b") << QStringLiteral("a\uFEFFb");
}

// Two reads give the text of the whole, cut only between characters: the first holds back
// no more than the start of one character.
void tst_Utf8Decoder::split()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    // Every cut from before the first byte to after the last, so each character is cut at each of
    // its inner positions once.
    for (int offset = 0; offset <= bytes.size(); ++offset) {
        const QByteArray first = bytes.left(offset);
        Utf8Decoder decoder;
        QString head;
        QString tail;
        QString rest;
        // The first read may write nothing only when it holds fewer than four bytes: an empty
        // read, a held-back start of at most three bytes, or a leading byte order mark that is
        // dropped.
        if (!decoder.decode(first, &head))
            QVERIFY2(offset < 4, qPrintable(QStringLiteral("nothing written at offset %1").arg(offset)));
        // The second read completes whatever the first held back, so it must write text even when
        // it is empty at the last offset.
        QVERIFY(decoder.decode(bytes.mid(offset), &tail));
        // Valid text leaves nothing unfinished, so finish() writes nothing.
        QVERIFY(!decoder.finish(&rest));
        QCOMPARE(head + tail, text);
        // At most three bytes may be held back. In "every length" at offset 8 the first part is a,
        // é, € and F0 9F; head "aé€" re-encodes to 6 bytes, more than 8 - 4 = 4.
        QVERIFY2(head.toUtf8().size() > first.size() - 4,
                 qPrintable(QStringLiteral("more than a character held back at offset %1").arg(offset)));
    }
}

void tst_Utf8Decoder::byteByByte_data()
{
    // The same rows, now fed one byte per read.
    split_data();
}

// Each character comes out as soon as its last byte has arrived.
void tst_Utf8Decoder::byteByByte()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    Utf8Decoder decoder;
    QString whole;
    QString piece;
    for (char byte : bytes) {
        // A one-byte read that leaves its character unfinished writes nothing and is skipped.
        if (!decoder.decode(QByteArray(1, byte), &piece))
            continue;
        // toUcs4() counts code points, so U+1F600, two UTF-16 units, still counts as one.
        QVERIFY2(piece.toUcs4().size() <= 1, qPrintable(piece));
        whole += piece;
    }
    QVERIFY(!decoder.finish(&piece));
    QCOMPARE(whole, text);
}

// A new connection drops what the last one left unfinished, and may begin with a byte order
// mark again.
void tst_Utf8Decoder::reset()
{
    Utf8Decoder decoder;
    QString text;
    QVERIFY(decoder.decode("a", &text));
    // Both bytes are held back as the start of a euro sign, so nothing is written.
    QVERIFY(!decoder.decode("\xE2\x82", &text));
    // reset() discards the held E2 82 and returns the decoder to the start of a stream, which the
    // next finish() confirms by writing nothing.
    decoder.reset();
    QVERIFY(!decoder.finish(&text));
    // Were E2 82 still held, the mark's first byte would break them into replacements ahead of b;
    // instead the mark is dropped as a new stream's first character and AC alone gives one U+FFFD.
    QVERIFY(decoder.decode("\xEF\xBB\xBF" "b\xAC", &text));
    QCOMPARE(text, QStringLiteral("b\uFFFD"));
}

void tst_Utf8Decoder::unfinishedTail_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("tail");
    // The expected count is how many trailing bytes form the start of one character still missing
    // continuation bytes; whole characters and stray bytes count 0.
    QTest::newRow("empty") << QByteArray() << 0;
    QTest::newRow("ascii") << QByteArray("ab") << 0;
    QTest::newRow("2-byte lead") << QByteArray("a\xC3") << 1;
    QTest::newRow("whole 2-byte") << QByteArray("\xC3\xA9") << 0;
    QTest::newRow("3-byte lead") << QByteArray("\xE2") << 1;
    // a is whole and E2 82 await one more byte, so 2.
    QTest::newRow("3-byte, two of three") << QByteArray("a\xE2\x82") << 2;
    QTest::newRow("whole 3-byte") << QByteArray("\xE2\x82\xAC") << 0;
    QTest::newRow("4-byte, three of four") << QByteArray("\xF0\x9F\x98") << 3;
    QTest::newRow("whole 4-byte") << QByteArray("\xF0\x9F\x98\x80") << 0;
    QTest::newRow("highest lead byte") << QByteArray("\xF4") << 1;
    // Continuation bytes with no lead before them begin nothing and are not held back.
    QTest::newRow("continuation bytes alone") << QByteArray("\x80\x80\x80") << 0;
    // Bytes that can never begin a character are not held back.
    QTest::newRow("C0") << QByteArray("\xC0") << 0;
    QTest::newRow("C1") << QByteArray("\xC1") << 0;
    // F5 cannot lead, so the 80 after it begins nothing either.
    QTest::newRow("F5") << QByteArray("\xF5\x80") << 0;
    QTest::newRow("FF") << QByteArray("\xFF") << 0;
}

void tst_Utf8Decoder::unfinishedTail()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, tail);
    QCOMPARE(Utf8::unfinishedTail(bytes), tail);
}

QTEST_APPLESS_MAIN(tst_Utf8Decoder)
#include "tst_utf8decoder.moc"
