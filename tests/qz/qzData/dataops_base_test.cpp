// The data-file operation base and the operation list: registration once per class, the joined
// message texts and the default pictures.

#include "qz/qzData/qzDataFileOperations.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

class TTestOperationA : public TqzDataFileOperation {
    Q_OBJECT
public:
    TTestOperationA() { SetName(QStringLiteral("Erste")); }
};

// The base constructor runs first and sets "Erste", which this one then replaces. Q_OBJECT gives
// the subclass its own class name in Qt's meta data; without it the object would report that of
// its base.
class TTestOperationB : public TTestOperationA {
    Q_OBJECT
public:
    TTestOperationB() { SetName(QStringLiteral("Zweite")); }
};

// The operation list is global, so it is emptied before and after each test. Otherwise the counts
// and list positions would depend on which tests ran before.
class DataFileOperations_ : public ::testing::Test {
protected:
    void SetUp() override { qz::freeDataFileOperations(); }
    void TearDown() override { qz::freeDataFileOperations(); }
};

QByteArray resource(const char* name)
{
    QFile f(QStringLiteral(":/qzdataops/") + QString::fromLatin1(name));
    // EXPECT is used because ASSERT cannot return from a function with a result. After a failed
    // open the function goes on and returns empty bytes.
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
    return f.readAll();
}

} // namespace

TEST_F(DataFileOperations_, RegisteringAClassTwiceKeepsOneInstanceInListOrder)
{
    TTestOperationA* a = qz::RegisterDataFileOperation<TTestOperationA>();
    // A subclass is another class: it gets its own entry.
    TTestOperationB* b = qz::RegisterDataFileOperation<TTestOperationB>();
    // A repeated registration hands back the pointer of the first one, so callers may register
    // without asking whether it was done.
    EXPECT_EQ(qz::RegisterDataFileOperation<TTestOperationA>(), a);
    EXPECT_EQ(qz::RegisterDataFileOperation<TTestOperationB>(), b);
    ASSERT_EQ(DataFileOperations()->Count(), 2);
    EXPECT_EQ(DataFileOperations()->Items(0)->Name(), "Erste");
    EXPECT_EQ(DataFileOperations()->Items(1)->Name(), "Zweite");
    // Operations without a category create no entry in the category list.
    EXPECT_EQ(DataFileCategories()->Count(), 0);
}

TEST_F(DataFileOperations_, NewOperationDefaults)
{
    auto op = qz::createDataFileOperation<TqzDataFileOperation>();
    // Without SetName the class name serves as name, and its upper-case form as resource name.
    EXPECT_EQ(op->Name(), "TqzDataFileOperation");
    EXPECT_EQ(op->ResourceName(), "TQZDATAFILEOPERATION");
    EXPECT_TRUE(op->Description().isEmpty());
    EXPECT_TRUE(op->Category().isEmpty());
    EXPECT_FALSE(op->HasEditPropertiesDlg());
    EXPECT_TRUE(op->InputFiles().isEmpty());
    EXPECT_TRUE(op->OutputFiles().isEmpty());
}

TEST_F(DataFileOperations_, TextsJoinWithOneLineFeedAndExecuteEmptiesThem)
{
    TqzDataFileOperation op;
    op.AddOutputText(QStringLiteral("a"));
    EXPECT_EQ(op.OutputText(), "a");
    op.AddOutputText(QStringLiteral("b"));
    EXPECT_EQ(op.OutputText(), "a\nb");
    op.AddErrorText(QStringLiteral("x"));
    // An empty text still counts as a line of its own, which gives the two line feeds in a row
    // below.
    op.AddErrorText(QString());
    op.AddErrorText(QStringLiteral("y"));
    EXPECT_EQ(op.ErrorText(), "x\n\ny");

    // The base class does no work and reports false, but it still clears the texts of the previous
    // run.
    EXPECT_FALSE(op.Execute());
    EXPECT_TRUE(op.OutputText().isEmpty());
    EXPECT_TRUE(op.ErrorText().isEmpty());
}

TEST_F(DataFileOperations_, ClassWithoutOwnPicturesGetsTheDefaultOnes)
{
    auto op = qz::createDataFileOperation<TTestOperationB>();
    EXPECT_EQ(op->ResourceName(), "TTESTOPERATIONB");
    // No picture exists under TTESTOPERATIONB, so the pictures of the base operation are returned,
    // each in its own size.
    EXPECT_EQ(op->LargeImage(), resource("TQZDATAFILEOPERATION_LARGE.png"));
    EXPECT_EQ(op->Image(), resource("TQZDATAFILEOPERATION.png"));
    EXPECT_NE(op->LargeImage(), op->Image());
    // PNG signature.
    EXPECT_TRUE(op->LargeImage().startsWith("\x89PNG"));
}

#include "dataops_base_test.moc"
