/*
 * Checks the reader for compiled gettext catalogues. Real catalogues are built with msgfmt, loaded
 * and queried by their German text; damaged copies and hand-made files must be refused as a whole,
 * with a message and without entries left behind.
 */
#include "base/localize/localize_fixture.h"
#include "base/localize/qzMoCatalog.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// One test parameter: the byte order as part of the test's name and as the option handed to
// msgfmt.
struct Endianness {
    const char* name;
    const char* option;
};

class MoCatalogTest : public ::testing::TestWithParam<Endianness> { };

TEST_P(MoCatalogTest, ReadsWhatMsgfmtWrites)
{
    QTemporaryDir tmp;
    const QString mo = qztest::buildCatalogue(QStringLiteral("qztest-en.po"), tmp.path(), QStringLiteral("en"),
        QStringLiteral("qztest"), { QString::fromLatin1(GetParam().option) });
    qz::MoCatalog cat;
    QString error;
    ASSERT_TRUE(cat.load(mo, &error)) << error.toStdString();
    EXPECT_EQ(cat.lookup("Datei"), QStringLiteral("File"));
    EXPECT_EQ(cat.lookup("Öffnen"), QStringLiteral("Open"));
    EXPECT_EQ(cat.lookup("&Speichern"), QStringLiteral("&Save"));
    // For a plural entry the file keeps both ids in one key, parted by a zero byte, and the forms
    // likewise in one text.
    EXPECT_EQ(cat.lookup("%d Datei"), QStringLiteral("%d file")); // plural: singular id, first form
    // Context and text are joined by the byte 4. The literal is split because "A" is a hexadecimal
    // digit and would otherwise be read as part of the escape.
    EXPECT_EQ(cat.lookup("Menü\x04"
                         "Ansicht"),
        QStringLiteral("View"));
    // A null result means not found, which lets a caller fall back to the German text.
    EXPECT_TRUE(cat.lookup("Ansicht").isNull()); // only with its context
    EXPECT_TRUE(cat.lookup("Übersetzung fehlt").isNull()); // untranslated entries are left out
    EXPECT_TRUE(cat.lookup("Unbekannt").isNull());
    EXPECT_TRUE(cat.header().contains(QStringLiteral("Language: en")));
}

INSTANTIATE_TEST_SUITE_P(Endianness, MoCatalogTest,
    ::testing::Values(Endianness { "little", "--endianness=little" }, Endianness { "big", "--endianness=big" }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MoCatalog, DecodesTheCharsetOfTheHeader)
{
    QTemporaryDir tmp;
    const QString mo = qztest::buildCatalogue(
        QStringLiteral("qztest-fr.po"), tmp.path(), QStringLiteral("fr"), QStringLiteral("qztest"));
    qz::MoCatalog cat;
    ASSERT_TRUE(cat.load(mo));
    // The letter "è" lies outside ASCII, so a wrong charset would show here.
    EXPECT_EQ(cat.lookup("Einstellungen"), QStringLiteral("Paramètres"));
}

TEST(MoCatalog, RefusesDamagedFilesWhole)
{
    QTemporaryDir tmp;
    const QByteArray good = qztest::readFile(qztest::buildCatalogue(
        QStringLiteral("qztest-en.po"), tmp.path(), QStringLiteral("en"), QStringLiteral("qztest")));
    // Makes sure that the header bytes changed below exist.
    ASSERT_GT(good.size(), 100);

    // One object serves all loads, so entries kept from an earlier load would show up in count().
    qz::MoCatalog cat;
    QString error;
    // Every cut of the file: no read past the end (ASan), and a refused file leaves nothing behind.
    for (qsizetype n = 0; n < good.size(); ++n) {
        // The loop does not demand that a cut be refused, it checks what a refusal leaves behind.
        // left() copies the bytes into a buffer of their own, so a read past the cut is a read
        // past that buffer.
        if (!cat.loadData(good.left(n), &error)) {
            EXPECT_EQ(cat.count(), 0) << n;
            EXPECT_FALSE(error.isEmpty());
        }
    }
    EXPECT_FALSE(cat.loadData(good.left(good.size() - 1)));

    QByteArray hugeCount = good;
    // Bytes 8 to 11 hold the number of entries, lowest byte first: ff ff ff 7f is 2147483647. At 8
    // bytes per table row this no longer fits into 32 bits, so a size check done in 32 bits could
    // be passed by mistake.
    hugeCount[8] = char(0xff);
    hugeCount[9] = char(0xff);
    hugeCount[10] = char(0xff);
    hugeCount[11] = char(0x7f);
    EXPECT_FALSE(cat.loadData(hugeCount, &error));
    EXPECT_EQ(error, QStringLiteral("Der Katalog ist beschädigt."));

    QByteArray badOffset = good;
    badOffset[12] = char(0xf0); // original table far beyond the end
    badOffset[13] = char(0xff);
    badOffset[14] = char(0xff);
    EXPECT_FALSE(cat.loadData(badOffset));

    // The text is longer than the 28-byte header, so it is refused for its first bytes and not for
    // its length.
    EXPECT_FALSE(cat.loadData(QByteArray("not a catalogue at all, just text......"), &error));
    EXPECT_EQ(error, QStringLiteral("Die Datei ist kein Nachrichtenkatalog."));
    EXPECT_FALSE(cat.load(tmp.path() + QStringLiteral("/missing.mo"), &error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("Der Katalog \"")));
}

// Entries may point at the same bytes; a catalogue whose strings add up to more than the file
// holds is refused (a few kilobytes could otherwise unfold into hundreds of megabytes), and read
// from a file the message names it.
TEST(MoCatalog, RefusesStringsSharedBeyondTheFileSize)
{
    // Builds a little-endian catalogue by hand: header, table of ids, table of texts, then the
    // strings. With shared set, all rows of the second table point at one single text.
    const auto build = [](quint32 entries, bool shared) {
        QByteArray text(1000, 'x');
        QByteArray f;
        const auto u32 = [&f](quint32 v) {
            for (int i = 0; i < 4; ++i)
                f.append(char(v >> (8 * i)));
        };
        // The header has seven words of 4 bytes, and each entry takes 8 bytes in each of the two
        // tables. For 3 entries the strings start at 28 + 48 = 76.
        const quint32 strings = 28 + entries * 16;
        u32(0x950412de);
        u32(0);
        u32(entries);
        u32(28);
        u32(28 + entries * 8);
        u32(0);
        u32(0);
        for (int table = 0; table < 2; ++table)
            for (quint32 i = 0; i < entries; ++i) {
                // A table row is length, then offset; the length leaves out the closing zero byte.
                u32(table == 0 ? 4 : quint32(text.size()));
                const quint32 id = strings + 5 * i; // "1000\0", "1001\0", ...
                const quint32 texts = strings + 5 * entries;
                u32(table == 0 ? id : shared ? texts : texts + quint32(text.size() + 1) * i);
            }
        // The ids come out in ascending order, as the format requires, and each takes 5 bytes,
        // which the offsets above rely on.
        for (quint32 i = 0; i < entries; ++i)
            f.append(QByteArray::number(1000 + i) + '\0');
        for (quint32 i = 0; i < (shared ? 1 : entries); ++i)
            f.append(text + '\0');
        return f;
    };
    qz::MoCatalog cat;
    QString error;
    // Counter-check: the same builder without sharing gives a file that loads, so the refusal
    // below is due to the sharing.
    ASSERT_TRUE(cat.loadData(build(3, false), &error)) << error.toStdString();
    EXPECT_EQ(cat.count(), 3);
    EXPECT_EQ(cat.lookup("1002"), QString(1000, QLatin1Char('x')));

    // 100 texts of 1000 characters add up to 100000, while the file has 1628 + 500 + 1001 = 3129
    // bytes.
    const QByteArray shared = build(100, true);
    EXPECT_FALSE(cat.loadData(shared, &error));
    EXPECT_EQ(cat.count(), 0);
    EXPECT_EQ(error, QStringLiteral("Der Katalog ist beschädigt: seine Texte sind zusammen länger als die Datei."));
    QTemporaryDir tmp;
    const QString file = tmp.path() + QStringLiteral("/geteilt.mo");
    qztest::writeFile(file, shared);
    EXPECT_FALSE(cat.load(file, &error));
    EXPECT_TRUE(error.contains(file)) << error.toStdString();
    EXPECT_TRUE(error.contains(QStringLiteral("länger als die Datei"))) << error.toStdString();
}

} // namespace
