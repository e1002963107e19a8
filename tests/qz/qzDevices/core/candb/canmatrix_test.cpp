// Interoperability with canmatrix (Debian's python3-canmatrix): every file our writer produces
// reads there with the same content, and files canmatrix writes read here with the same content.

#include "canmatrix_view.h"

#include <QTemporaryDir>

using candbtest::canmatrixView;
using candbtest::expectSameContent;
using candbtest::script;

TEST(CanDbcCanmatrix, ReadsWhatOurWriterWrote)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ours.dbc"));
    TDbcFile doc;
    candbtest::makeSampleDocument(doc);
    ASSERT_TRUE(doc.SaveToFile(path));
    expectSameContent(doc, canmatrixView(path), false);
}

TEST(CanDbcCanmatrix, WeReadWhatCanmatrixWrote)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("canmatrix.dbc"));
    QByteArray err;
    ASSERT_EQ(qztest::runPython(script("canmatrix_write.py"), { path }, nullptr, {}, &err), 0) << err.toStdString();
    TDbcFile doc;
    doc.LoadFromFile(path);
    expectSameContent(doc, canmatrixView(path), true);

    // What the model does not hold is reported, so that a save can warn first.
    EXPECT_TRUE(doc.HasDroppedLines());
    for (const char* item : { "VERSION", "BU_", "BA_DEF_", "BA_", "VAL_", "SG_ Empfänger" })
        EXPECT_TRUE(doc.DroppedItems().contains(QString::fromUtf8(item))) << item;

    // Saved again by us, canmatrix still sees the same messages and signals.
    const QString again = dir.filePath(QStringLiteral("again.dbc"));
    ASSERT_TRUE(doc.SaveToFile(again));
    expectSameContent(doc, canmatrixView(again), false);
}
