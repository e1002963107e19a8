// A deterministic mutation fuzzer for the DBC reader (and the writer behind it): mutated
// databases must read or fail with one of our errors, never crash (the tests run under
// AddressSanitizer); whatever was read must write text that reads back without error and with
// the same messages and signals. (Not the same text: a garbled line can leave a message without a
// name, which no DBC line can carry.)

#include "candb_testhelp.h"

#include "base/qzException.h"
#include "tests/support/testutil.h"

#include <gtest/gtest.h>

#include <random>

namespace {

const char* const kTokens[]
    = { "BO_ ", "SG_ ", "CM_ ", "BU_: ", "SIG_VALTYPE_ ", "BO_TX_BU_ ", "SG_MUL_VAL_ ", " M ", " m3 ", "m99999999999",
          "\"", "\\\"", ";", ":", "|", "@", "(", ")", "[", "]", ",", "\r\n", "\n", "\r", " ", "\t", "1e-05", "E+020",
          "-", "+", "4294967295", "2147483648", "99999999999999999999", "°", "\xE4", "\xC3", "\0", "Vector__XXX" };

QByteArray mutate(QByteArray data, std::mt19937& rng)
{
    const int edits = 1 + int(rng() % 8);
    for (int e = 0; e < edits; ++e) {
        const qsizetype pos = data.isEmpty() ? 0 : qsizetype(rng() % size_t(data.size() + 1));
        switch (rng() % 6) {
        case 0: // flip a byte
            if (!data.isEmpty())
                data[pos % data.size()] = char(rng());
            break;
        case 1: // delete a stretch
            data.remove(pos, qsizetype(rng() % 16));
            break;
        case 2: // duplicate a stretch
            data.insert(pos, data.mid(qsizetype(rng() % size_t(data.size() + 1)), qsizetype(rng() % 64)));
            break;
        default: { // insert a token
            const char* t = kTokens[rng() % std::size(kTokens)];
            data.insert(pos, QByteArray(t, t[0] ? qsizetype(strlen(t)) : 1));
            break;
        }
        }
    }
    return data;
}

} // namespace

TEST(CanDbcFuzz, MutatedDatabasesReadOrFailCleanly)
{
    const QByteArray seeds[] = {
        qztest::readFile(candbtest::fixture("writer-sample-golden.dbc")),
        QByteArray("VERSION \"x\"\nNS_ :\n\tCM_\nBU_: A B\nBO_ 100 M: 8 A\n SG_ S m1 : 0|8@0- (1e-3,2) [0|1] \"%\" "
                   "A,B\n SG_ T M : 8|8@1+ (1,0) [0|0] \"\" B\n\nCM_ BO_ 100  \"multi\nline\";\nVAL_ 100 S 0 "
                   "\"z\";\nSIG_VALTYPE_ 100 S : 2;\n"),
    };
    std::mt19937 rng(20240611);
    int failures = 0;
    int reads = 0;
    for (const QByteArray& seed : seeds) {
        for (int i = 0; i < 2500; ++i) {
            const QByteArray bytes = mutate(seed, rng);
            const QString text = QString::fromUtf8(bytes);
            TDbcFile doc;
            try {
                doc.LoadFromString(text);
                ++reads;
            } catch (const qz::Exception&) {
                ++failures; // what was read before the fault stays and is written below
            }
            const QString written = doc.ToString();
            TDbcFile again;
            try {
                again.LoadFromString(written);
            } catch (const qz::Exception& e) {
                ADD_FAILURE() << "our own text does not read back: " << e.message().toStdString() << "\n"
                              << written.toStdString();
                return;
            }
            int nonEmpty = 0;
            int signalsWritten = 0;
            for (int m = 0; m < doc.CanNode()->Count(); ++m) {
                if (!doc.CanNode()->Messages(m)->IsEmpty()) {
                    ++nonEmpty;
                    signalsWritten += doc.CanNode()->Messages(m)->Count();
                }
            }
            if (again.GetMessageCount() != nonEmpty || again.GetSignalCount() != signalsWritten) {
                ADD_FAILURE() << "messages or signals lost\n" << written.toStdString();
                return;
            }
            QStringList lines;
            bool changed = false;
            TDbcFile::CheckDbcFile(&doc, lines, changed);
        }
    }
    EXPECT_GT(reads, 1000); // the mutants are not all thrown out early
    EXPECT_GT(failures, 10);
}

TEST(CanDbcFuzz, MutatedJsonReadsOrFailsCleanly)
{
    TDbcFile sample;
    candbtest::makeSampleDocument(sample);
    const QByteArray seed = sample.ToJSON().toUtf8();
    std::mt19937 rng(7);
    for (int i = 0; i < 2000; ++i) {
        const QByteArray bytes = mutate(seed, rng);
        TDbcFile doc;
        try {
            (void)doc.FromJSON(QString::fromUtf8(bytes));
        } catch (const qz::Exception&) {
        }
        (void)doc.ToJSON();
    }
}
