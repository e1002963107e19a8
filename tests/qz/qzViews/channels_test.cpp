// The channel list of a curve view: membership, visibility, the change-notification table (bulk
// appends that grow the kit channel and its pyramid incrementally, re-exports, renames, freed
// channels), recorded files dropped with and without prefixes, packed recordings.

#include "views_testutil.h"

#include "base/gui/qzDragElements.h"
#include "base/vrkGlobal.h"

#include <QDockWidget>
#include <QFile>
#include <QMimeData>
#include <QTableView>
#include <QTreeWidget>

using namespace viewtest;

namespace {

class Channels : public ViewTest { };

// The live-data path: samples go into the channel's storage, then one notification names them.
void liveAppend(TqzChannelSimple& ch, const std::vector<double>& values)
{
    const int first = ch.Data().Count();
    for (double y : values)
        ch.Data().AppendValue(y);
    ch.SetNotifyIndex1(first);
    ch.SetNotifyIndex2(int(values.size()));
    ch.Notify(qzvDataAppended);
}

TEST_F(Channels, MembershipAndVisibility)
{
    TFormCurveViewBase v;
    TCurveViewChannels& list = v.DataChannels();
    auto a = ramp(QStringLiteral("Druck"), 5);
    auto twin = ramp(QStringLiteral("Druck"), 3);
    list.AppendChannel(a.get());
    list.AppendChannel(a.get());
    list.AppendChannel(twin.get());
    EXPECT_EQ(list.Count(), 2); // one object once; another of the same name is a second entry
    v.UpdateChannelList();
    EXPECT_EQ(v.ChannelTree().topLevelItemCount(), 1);
    EXPECT_EQ(list.Text(), QStringLiteral("Druck\nDruck"));

    list.SetVarVisible(QStringLiteral("nichtda"), true);
    list.SetVarVisible(QStringLiteral("DRUCK"), true);
    list.SetVarVisible(QStringLiteral("Druck"), true);
    EXPECT_EQ(list.VisibleCount(), 1);
    EXPECT_EQ(list.APLChannels().Item(0)->length(), 5);
    // Show and hide compare the same way: a name shown in any case can be hidden in any case.
    list.SetVarVisible(QStringLiteral("druck"), false);
    EXPECT_EQ(list.VisibleCount(), 0);
}

TEST_F(Channels, NotificationTable)
{
    TFormCurveViewBase v;
    TCurveViewChannels& list = v.DataChannels();
    auto a = ramp(QStringLiteral("A"), 4);
    auto x = xy(QStringLiteral("X"), { { 0.1, 1 }, { 0.2, 2 } });
    list.AppendChannel(a.get());
    list.AppendChannel(x.get());
    v.FillDefault(2);
    v.UpdateCurve();
    const qzc::ChannelPtr ka = list.KitChannel(QStringLiteral("A"));
    const qzc::ChannelPtr kx = list.KitChannel(QStringLiteral("X"));
    ASSERT_TRUE(ka && kx);
    const uint64_t resets = ka->resetCount();

    liveAppend(*a, { 10, 11, 12 }); // bulk, starting at index 4
    a->AppendY(13); // one sample
    x->AppendXY(0.3, 3);
    EXPECT_EQ(ka->length(), 8);
    EXPECT_EQ(ka->YAtIndex(4), 10);
    EXPECT_EQ(ka->YAtIndex(7), 13);
    EXPECT_EQ(kx->length(), 3);
    EXPECT_DOUBLE_EQ(kx->XAtIndex(2), 0.3);
    EXPECT_EQ(ka->resetCount(), resets); // appended in place, never rebuilt
    // The pyramid that drawing reads equals one built at once over all samples.
    qzc::MinMaxPyramid whole;
    whole.build(ka->yData(), size_t(ka->length()));
    EXPECT_TRUE(ka->Pyramid() == whole);

    a->SetxDelta(0.5); // properties
    EXPECT_EQ(ka->XDelta(), 0.5);
    a->Data().SetCount(2);
    a->RefreshData(); // data changed as a whole: exported anew into the same kit channel
    EXPECT_EQ(ka->length(), 2);
    EXPECT_EQ(list.KitChannel(QStringLiteral("A")), ka);

    a->SetName(QStringLiteral("A2")); // the drawn channel follows the rename
    EXPECT_TRUE(list.VarVisible(QStringLiteral("A2")));
    EXPECT_EQ(v.Curve().Count(), 2);
    v.Curve().Refresh();

    x.reset(); // freed while drawn: it leaves the list, the kit array, the curve and the pane
    EXPECT_EQ(list.Count(), 1);
    EXPECT_EQ(kitNames(v), QStringList { QStringLiteral("A2") });
    EXPECT_EQ(drawn(v), QStringList { QStringLiteral("A2") });
    v.UpdateChannelList();
    EXPECT_EQ(v.ChannelTree().topLevelItemCount(), 1);
    v.Curve().Refresh();
}

TEST_F(Channels, FreedChannelLeavesTheSampleTable)
{
    TFormCurveViewBase v;
    auto a = ramp(QStringLiteral("A"), 4);
    auto b = ramp(QStringLiteral("B"), 6);
    v.DataChannels().AppendChannel(a.get());
    v.DataChannels().AppendChannel(b.get());
    v.UpdateChannelList();
    v.ChannelTree().selectAll();
    v.ShowSelectedInTable();
    ASSERT_EQ(FrmTable()->ChannelCount(), 2);
    b.reset();
    EXPECT_EQ(FrmTable()->ChannelCount(), 1);
    EXPECT_EQ(FrmTable()->Model().totalRows(), 4);
    EXPECT_EQ(FrmTable()->Model().columnCount(), 2);
    FrmTable()->Grid().grab(); // paints without touching the freed channel
}

class Drop : public ViewTest {
protected:
    QString recording(const QString& name, double offset)
    {
        const QString path = dir.filePath(name);
        TqzDataFilerYlf4 w(path);
        w.Add(simple(QStringLiteral("Druck"), { 1 + offset, 2 + offset }, 0.5));
        w.Add(simple(QStringLiteral("Temp"), { 20 + offset }, 1));
        auto status = simple(QStringLiteral("Druck.Status"), { 0 }, 1);
        w.Add(std::move(status));
        EXPECT_TRUE(w.Save());
        return path;
    }

    QStringList names(TFormCurveViewBase& v)
    {
        QStringList r;
        for (TqzVariableBase* c : v.DataChannels())
            r << c->Name();
        return r;
    }

    void dropOn(TFormCurveViewBase& v, const QStringList& files)
    {
        TqzDragYlfFileElement e;
        e.Filenames() = files;
        const std::unique_ptr<QMimeData> mime = e.CreateMimeData();
        ASSERT_TRUE(v.Curve().OnDrop);
        v.Curve().OnDrop(v.Curve(), *mime);
    }
};

TEST_F(Drop, TwoFilesWithoutPrefixesReplaceTheChannels)
{
    const QString a = recording(QStringLiteral("a.ylf"), 0);
    const QString b = recording(QStringLiteral("b.ylf"), 100);
    TFormCurveViewBase v;
    auto live = ramp(QStringLiteral("Alt"), 3);
    v.DataChannels().AppendChannel(live.get());
    dropOn(v, { a, b });
    // Earlier channels are gone; both files' channels carry no prefix; the status channel is out.
    EXPECT_EQ(names(v),
        (QStringList {
            QStringLiteral("Druck"), QStringLiteral("Temp"), QStringLiteral("Druck"), QStringLiteral("Temp") }));
    EXPECT_EQ(v.ChannelTree().topLevelItemCount(), 2);
    EXPECT_TRUE(live); // not owned by the view: left alone
}

TEST_F(Drop, MultipleFilesKeepEarlierDropsAndPrefixTheNames)
{
    const QString a = recording(QStringLiteral("a.ylf"), 0);
    const QString b = recording(QStringLiteral("b.ylf"), 100);
    TFormCurveViewBase v;
    v.AllowMultipleFiles = true;
    dropOn(v, { a });
    dropOn(v, { b });
    EXPECT_EQ(names(v),
        (QStringList { QStringLiteral("a.ylf_Druck"), QStringLiteral("a.ylf_Temp"), QStringLiteral("b.ylf_Druck"),
            QStringLiteral("b.ylf_Temp") }));
    v.SetChannelChecked(QStringLiteral("b.ylf_Druck"), true);
    EXPECT_EQ(drawn(v), QStringList { QStringLiteral("b.ylf_Druck") });
    EXPECT_EQ(v.DataChannels().KitChannel(QStringLiteral("b.ylf_Druck"))->YAtIndex(1), 102);
}

TEST_F(Drop, PackedRecordingsAreReadAndUnreadableFilesLogged)
{
    const QString plain = recording(QStringLiteral("p.ylf"), 0);
    const QString packed = dir.filePath(QStringLiteral("p.ylfz"));
    gzipFile(plain, packed);
    TFormCurveViewBase v;
    dropOn(v, { packed });
    EXPECT_EQ(names(v), (QStringList { QStringLiteral("Druck"), QStringLiteral("Temp") }));
    const QString broken = dir.filePath(QStringLiteral("kaputt.ylf"));
    qztest::writeFile(broken, "nichts");
    EXPECT_FALSE(v.DataChannels().AppendYlfDataFile(broken, false));
    EXPECT_EQ(v.DataChannels().Count(), 2);
}

TEST_F(Drop, TheHostingDockShowsTheFiles)
{
    const QString a = recording(QStringLiteral("a.ylf"), 0);
    QDockWidget dock;
    auto* v = new TFormCurveViewBase(&dock);
    dock.setWidget(v);
    dropOn(*v, { a });
    EXPECT_EQ(dock.windowTitle(), QStringLiteral("Kurvenfenster [a.ylf]"));
    v->Clear();
    EXPECT_EQ(dock.windowTitle(), QStringLiteral("Kurvenfenster"));
}

} // namespace
