/*
 * Checks the map and track settings: their defaults, copying with Assign, and the way through an
 * XML file and back. The tests compare whole objects by one text that lists their published
 * properties, so a property that is forgotten in copying or loading shows up in the difference.
 * The stored file is also read by a Python script, which checks its form independently of the
 * loader.
 */
#include "globalsettings_fixture.h"

#include "base/qzException.h"
#include "base/qzXMLObjectStore.h"
#include "support/testutil.h"

#include <QMetaProperty>

namespace {

// Every published property as "name=value", in declaration order; the service key only as
// whether it is protected (each save draws a new nonce).
std::string published(const QObject& o)
{
    QStringList out;
    const QMetaObject* mo = o.metaObject();
    // Starts after the properties of QObject itself, so objectName stays out of the text.
    for (int i = QObject::staticMetaObject.propertyCount(); i < mo->propertyCount(); ++i) {
        const QMetaProperty p = mo->property(i);
        const QVariant v = p.read(&o);
        if (QLatin1String(p.name()) == QLatin1String("BingServiceKey")) {
            out << QStringLiteral("BingServiceKey=")
                    + (v.toString().startsWith(QLatin1String("enc:v1:")) ? "enc" : v.toString());
            continue;
        }
        // Enums appear by the name of their value, and unsigned chars go through int, so an alpha
        // of 7 is written as the digit 7.
        out << QLatin1String(p.name()) + QLatin1Char('=')
                + (p.isEnumType()                               ? QLatin1String(p.enumerator().valueToKey(v.toInt()))
                        : v.metaType().id() == QMetaType::UChar ? QString::number(v.toInt())
                                                                : v.toString());
    }
    return out.join(' ').toStdString();
}

// Gives these properties values other than their defaults, so one that is not carried over is
// noticed. The service key is left to the tests that need it.
void changeAll(TMapTrackSettings& m)
{
    m.SetOverlaySpectral(true);
    m.SetOverlayStartColor(0x123456);
    m.SetOverlayEndColor(0x654321);
    m.SetTrackColor(0x00FF00);
    m.SetTrackColorSelection(0x0000FF);
    m.SetTrackAlpha(7);
    m.SetTrackLineWidth(5);
    m.SetMapProvider(TMapTrackSettings::mtpBing);
    m.SetOSMMapSettingIndex(3);
    m.SetNavigationPanelVisible(false);
    m.SetTileHosts({ QStringLiteral("127.0.0.1:8080") });
    m.SetBingUrlTemplate(QStringLiteral("http://t[subdomain].second.test/h[quadkey]?k=[key]"));
    m.SetBingSubdomains({ QStringLiteral("0"), QStringLiteral("1") });
}

} // namespace

TEST_F(GlobalSettingsHome, MapTrackSettingsDefaults)
{
    TMapTrackSettings m;
    EXPECT_EQ(published(m),
        "OverlaySpectral=false OverlayStartColor=32768 OverlayEndColor=255 TrackColor=255 "
        "TrackColorSelection=16711680 TrackAlpha=150 TrackLineWidth=2 MapProvider=mtpOSM "
        "OSMMapSettingIndex=0 NavigationPanelVisible=true TileHosts= "
        "BingUrlTemplate=http://ecn.t[subdomain].tiles.virtualearth.net/tiles/h[quadkey].jpeg?g=1&key=[key] "
        "BingSubdomains= BingServiceKey=");
    // The text above shows TileHosts as empty, so the list is checked through its getter.
    EXPECT_EQ(m.TileHosts(), TMapTrackSettings::DefaultTileHosts());
    EXPECT_TRUE(m.BingServiceKey().isEmpty()) << "no built-in key: the second layer stays off";
    ASSERT_EQ(m.OSMMapSettings().size(), 5u);
    const TMapOSMProviderDetail& first = m.OSMMapSettings()[0];
    EXPECT_EQ(first.Caption, QStringLiteral("OpenStreetMap Standard"));
    EXPECT_TRUE(first.URLTemplate.startsWith(QStringLiteral("http://[subdomain].")));
    EXPECT_TRUE(first.URLTemplate.endsWith(QStringLiteral("/[z]/[x]/[y].png")));
    EXPECT_EQ(first.Subdomains, QStringList({ "a", "b", "c" }));
    EXPECT_EQ(first.TileHeight, 256);
    EXPECT_FALSE(m.OSMMapSettings()[1].URLTemplate.contains(QStringLiteral("[subdomain]")));
}

TEST_F(GlobalSettingsHome, MapTrackSettingsAssign)
{
    TMapTrackSettings a, b;
    changeAll(a);
    b.Assign(&a);
    EXPECT_EQ(published(b), published(a));
    EXPECT_EQ(b.OSMMapSettings().size(), 5u);
    b.Assign(&b); // itself: nothing changes
    EXPECT_EQ(published(b), published(a));

    TvrkGlobalDataInfo other;
    // A source of another class is refused with an exception instead of being skipped.
    EXPECT_THROW(b.Assign(&other), qz::EConvertError);

    // The global settings copy into their own object.
    TvrkGlobalSettings s;
    // The pointer is kept to show that the setter copies the values into the existing object; the
    // local a is not taken over.
    TMapTrackSettings* owned = s.MapSettings();
    s.SetMapSettings(&a);
    EXPECT_EQ(s.MapSettings(), owned);
    EXPECT_EQ(published(*s.MapSettings()), published(a));
}

TEST_F(GlobalSettingsHome, MapTrackSettingsStoreRoundTrip)
{
    TMapTrackSettings a;
    changeAll(a);
    a.SetBingServiceKey(QStringLiteral("Ab-9~key"));
    const QString file = path("map.xml");
    ASSERT_TRUE(SaveObjectToFile(&a, QStringLiteral("map"), file));
    QByteArray out;
    // Line ends inside the attributes are made visible and the names are sorted, so the order in
    // the file does not matter. Of the service key only the first seven characters are printed,
    // because the rest changes with each save.
    ASSERT_EQ(qztest::runPython(QStringLiteral(R"(
import sys, xml.etree.ElementTree as ET
e = ET.parse(sys.argv[1]).getroot().find('map')
print(' '.join(k + '=' + v.replace('\r', '<CR>').replace('\n', '<LF>') for k, v in sorted(e.attrib.items()) if k != 'BingServiceKey'))
print(e.attrib['BingServiceKey'][:7])
)"),
                  { file }, &out),
        0);
    // Colours are stored as decimal numbers, 0x123456 as 1193046, and lists with a line end after
    // each entry. changeAll set a single tile host, yet five are stored: the list is filled up to
    // one per map provider.
    EXPECT_EQ(out.trimmed(),
        QByteArray("BingSubdomains=0<CR><LF>1<CR><LF> "
                   "BingUrlTemplate=http://t[subdomain].second.test/h[quadkey]?k=[key] "
                   "MapProvider=mtpBing NavigationPanelVisible=False OSMMapSettingIndex=3 "
                   "OverlayEndColor=6636321 OverlaySpectral=True OverlayStartColor=1193046 "
                   "TileHosts=127.0.0.1:8080<CR><LF>tiles.wmflabs.org<CR><LF>tile.stamen.com<CR><LF>"
                   "tile.memomaps.de<CR><LF>tiles.wmflabs.org<CR><LF> "
                   "TrackAlpha=7 TrackColor=65280 TrackColorSelection=255 TrackLineWidth=5\n"
                   "enc:v1:"))
        << "the service key is stored protected";
    TMapTrackSettings back;
    ASSERT_TRUE(LoadObjectFromFile(&back, QStringLiteral("map"), file));
    EXPECT_EQ(published(back), published(a));
    // The text from published() hides the key itself, so its plain value is compared here.
    EXPECT_EQ(back.BingServiceKey(), QStringLiteral("Ab-9~key"));
    // The first host of the list ends up in the template of the first provider, behind the
    // subdomain placeholder.
    EXPECT_EQ(
        back.OSMMapSettings()[0].URLTemplate, QStringLiteral("http://[subdomain].127.0.0.1:8080/[z]/[x]/[y].png"));
    EXPECT_EQ(back.BingSubdomains(), QStringList({ "0", "1" }));
}
