/*
 * Builds the table of one simulated module and answers command lines from it. The constructor puts
 * in the common settings first, then those of the given model, and applies the JSON configuration
 * last, so that a test's entries replace the built-in ones. handle() tries its sources in a fixed
 * order, from silent commands through fixed replies to stored settings. Only a set command changes
 * the table, and a later query of the same key gives back the new text. Missing line ends and
 * split replies are laid over an answer that has already been worked out.
 */
#include "support/pindlesim/pindleSimModule.h"

#include <QJsonArray>

namespace pindlesim {

namespace {

QString num(double v)
{
    return QString::number(v, 'f', 3);
}

void commonTable(QMap<QString, QString>& store, QSet<QString>& actions)
{
    store.insert(QStringLiteral("system:debug"), QStringLiteral("0"));
    // The quotes belong to the stored value, so a query returns them too.
    store.insert(QStringLiteral("system:comment"), QStringLiteral("\"Halle 3\""));
    store.insert(QStringLiteral("can:baud"), QStringLiteral("500"));
    store.insert(QStringLiteral("can:interval"), QStringLiteral("100"));
    store.insert(QStringLiteral("can:id_1234"), QStringLiteral("80"));
    store.insert(QStringLiteral("can:id_5678"), QStringLiteral("81"));
    store.insert(QStringLiteral("can:id_info"), QStringLiteral("2147499686"));
    store.insert(QStringLiteral("can:id_status"), QStringLiteral("2147499886"));
    store.insert(QStringLiteral("can:interval_status"), QStringLiteral("1000"));
    store.insert(QStringLiteral("can:delay_info"), QStringLiteral("10"));
    // Actions are matched as whole lines. "*SAV 0" is found with its argument, while "*SAV 1" is
    // taken for a set of the key "*SAV" and rejected unless a test adds that key.
    actions << QStringLiteral("*SAV 0") << QStringLiteral("system:reset");
}

// The prefix brings its own colon: "rtd:" with a count of 4 gives rtd:scale0 to rtd:scale3 and the
// matching offsets.
void calibration(QMap<QString, QString>& store, const QString& prefix, int count)
{
    for (int i = 0; i < count; ++i) {
        store.insert(prefix + QStringLiteral("scale%1").arg(i), QStringLiteral("1.000000"));
        store.insert(prefix + QStringLiteral("offset%1").arg(i), QStringLiteral("0.000000"));
    }
}

// Only Vamo2 is matched by its beginning, which takes in variants such as Vamo2-QBN. The other
// names must match in full, which is why Vamo1-TRESK has an entry of its own.
bool isAnalog(const QString& model)
{
    return model.compare(QLatin1String("Vamo1"), Qt::CaseInsensitive) == 0
        || model.compare(QLatin1String("Vamo3"), Qt::CaseInsensitive) == 0
        || model.compare(QLatin1String("Vamo1-TRESK"), Qt::CaseInsensitive) == 0
        || model.startsWith(QLatin1String("Vamo2"), Qt::CaseInsensitive);
}

} // namespace

Module::Module(const QString& model, const QJsonObject& config)
{
    const bool analog = isAnalog(model);
    // The model goes into the reply as the caller spelled it, although the comparisons ignore
    // case.
    m_idn = QStringLiteral("ACME,Pindle,%1,1,1234,1.2.3,A1,2023-04-15").arg(model);
    if (analog)
        m_idn += QStringLiteral(",230415");
    // This has to come before the model branches, because some of them overwrite common entries
    // such as can:id_1234.
    commonTable(m_store, m_actions);
    const QString upper = model.toUpper();
    if (analog) {
        m_fixed.insert(QStringLiteral("ain:__?"), QStringLiteral("ain0?,ain1?,ain2?,ain3?,ain4?,ain5?,ain6?,ain7?"));
        // Both spellings of a channel query give the same value: "ain3?" and "adc:v_value? 3"
        // return "4.250". The second does not end in a question mark, so handle() would not take
        // it for a query of a stored setting; it needs its fixed reply.
        for (int i = 0; i < 8; ++i) {
            m_fixed.insert(QStringLiteral("ain%1?").arg(i), num(1.25 + i));
            m_fixed.insert(QStringLiteral("adc:v_value? %1").arg(i), num(1.25 + i));
        }
        calibration(m_store, QStringLiteral("calib:"), 8);
        m_store.insert(QStringLiteral("adc:decimation"), QStringLiteral("100"));
        if (upper == QLatin1String("VAMO2-QBN")) {
            m_store.insert(QStringLiteral("can:id_1234"), QStringLiteral("140"));
            m_store.insert(QStringLiteral("can:id_5678"), QStringLiteral("141"));
        }
    } else if (upper == QLatin1String("VAMO4")) {
        m_store.insert(QStringLiteral("tc:default"), QStringLiteral("-200"));
        m_store.insert(QStringLiteral("can:id_1234"), QStringLiteral("90"));
        m_store.insert(QStringLiteral("can:id_5678"), QStringLiteral("91"));
        for (int i = 0; i < 8; ++i)
            m_fixed.insert(QStringLiteral("tc:ch%1?").arg(i), num(20.5 + i));
        calibration(m_store, QStringLiteral("calib:"), 8);
    } else if (upper == QLatin1String("KRELL")) {
        m_store.insert(QStringLiteral("can:id_relais_out"), QStringLiteral("83"));
        m_store.insert(QStringLiteral("can:id_dig_in"), QStringLiteral("84"));
        m_store.insert(QStringLiteral("can:interval_dig_in"), QStringLiteral("100"));
        m_store.insert(QStringLiteral("digital:watchdog"), QStringLiteral("5"));
        for (int k = 0; k < 5; ++k)
            m_store.insert(QStringLiteral("digital:threshold%1").arg(k), QString::number(100 * (k + 1)));
        for (int k = 0; k < 3; ++k)
            m_store.insert(QStringLiteral("digital:relais%1").arg(k), QStringLiteral("0"));
        // The query returns this text with its label until a set replaces it: after
        // "adc:decimation 50" the answer is "50".
        m_store.insert(QStringLiteral("adc:decimation"), QStringLiteral("Decimation: 20"));
        for (int i = 0; i < 5; ++i)
            m_fixed.insert(QStringLiteral("adc:v_value%1?").arg(i), num(100.5 + i));
        m_fixed.insert(QStringLiteral("rtd:t_value0?"), num(21.5));
        m_fixed.insert(QStringLiteral("rtd:r_value0?"), num(108.4));
    } else if (upper == QLatin1String("VAMO5")) {
        calibration(m_store, QStringLiteral("rtd:"), 4);
        for (int i = 0; i < 4; ++i) {
            // Channels 0 and 2 are pt100, 1 and 3 are pt1000. The resistances below do not follow
            // the type.
            m_store.insert(
                QStringLiteral("rtd:sensortype%1").arg(i), i % 2 ? QStringLiteral("pt1000") : QStringLiteral("pt100"));
            m_fixed.insert(QStringLiteral("rtd:t_value%1?").arg(i), num(21.5 + i));
            m_fixed.insert(QStringLiteral("rtd:r_value%1?").arg(i), num(108.4 + i));
        }
    } else if (upper == QLatin1String("POWLET")) {
        const std::pair<const char*, const char*> values[] = {
            { "powlet:wakeup_time", "10" },
            { "powlet:shutdown_time", "20" },
            { "powlet:boot_time", "30" },
            { "powlet:measure_time", "40" },
            { "can:id_powlet_status", "2147483905" },
            { "can:interval_powlet_status", "500" },
            { "can:id_powlet_shutdown", "258" },
            { "powlet:rtc", "1681516800000" },
            { "powlet:sw_version", "266" },
            { "powlet:v_thres_on", "12000" },
            { "powlet:v_thres_off", "11000" },
            { "powlet:vdd_time", "5" },
            { "rtd:scale0", "1.500000" },
            { "rtd:offset0", "-0.250000" },
            { "rtd:sensortype0", "pt1000" },
        };
        for (const auto& [key, value] : values)
            m_store.insert(QString::fromLatin1(key), QString::fromLatin1(value));
        // Measured values are fixed replies rather than settings, so a set command cannot change
        // them.
        m_fixed.insert(QStringLiteral("powlet:v_value?"), num(12.6));
        m_fixed.insert(QStringLiteral("powlet:i_value?"), num(1.2));
        m_fixed.insert(QStringLiteral("rtd:t_value0?"), num(35.5));
        m_fixed.insert(QStringLiteral("rtd:r_value0?"), num(113.8));
    }

    // contains() tells an absent entry, which keeps the default, from one given as an empty
    // string, which replaces it.
    if (config.contains(QStringLiteral("idn")))
        m_idn = config.value(QStringLiteral("idn")).toString();
    if (config.contains(QStringLiteral("reject")))
        m_reject = config.value(QStringLiteral("reject")).toString();
    const QJsonObject set = config.value(QStringLiteral("set")).toObject();
    // Values have to be JSON strings: toString() turns a number such as 250 into an empty string.
    for (auto it = set.begin(); it != set.end(); ++it)
        m_store.insert(it.key(), it.value().toString());
    // Removal follows "set", so a key named in both is gone. It touches stored settings only, not
    // fixed replies or actions.
    for (const QJsonValue& v : config.value(QStringLiteral("remove")).toArray())
        m_store.remove(v.toString());
    const QJsonObject replies = config.value(QStringLiteral("replies")).toObject();
    // Keys here are complete command lines, "can:baud?" with its question mark, whereas "set" uses
    // the bare key "can:baud".
    for (auto it = replies.begin(); it != replies.end(); ++it)
        m_fixed.insert(it.key(), it.value().toString());
    for (const QJsonValue& v : config.value(QStringLiteral("silent")).toArray())
        m_silent << v.toString();
    for (const QJsonValue& v : config.value(QStringLiteral("noCrLf")).toArray())
        m_noCrLf << v.toString();
    const QJsonObject pieces = config.value(QStringLiteral("chunks")).toObject();
    for (auto it = pieces.begin(); it != pieces.end(); ++it) {
        QStringList list;
        for (const QJsonValue& v : it.value().toArray())
            list << v.toString();
        m_pieces.insert(it.key(), list);
    }
}

Reply Module::handle(const QString& command)
{
    Reply r;
    // Checked before anything else, so a silent set command leaves the stored value as it was.
    if (m_silent.contains(command)) {
        r.mode = Reply::Mode::Silent;
        return r;
    }
    // Fixed replies hide stored settings and the identification. They are case-sensitive: a reply
    // configured for "*idn?" does not apply to "*IDN?", which still gets m_idn.
    if (m_fixed.contains(command)) {
        r.text = m_fixed.value(command);
    } else if (command.compare(QLatin1String("*idn?"), Qt::CaseInsensitive) == 0) {
        r.text = m_idn;
    } else if (m_actions.contains(command)) {
        r.text = QStringLiteral("OK");
    } else if (command.endsWith(QLatin1Char('?'))) {
        const QString key = command.chopped(1);
        r.text = m_store.contains(key) ? m_store.value(key) : m_reject;
    } else {
        // Only the first blank separates key and argument, so an argument may contain blanks
        // itself. "can:baud 250" has its blank at 8 and stores "250"; a line without a blank, or
        // starting with one, is rejected.
        const qsizetype blank = command.indexOf(QLatin1Char(' '));
        const QString key = blank < 0 ? command : command.left(blank);
        if (blank > 0 && m_store.contains(key)) {
            m_store.insert(key, command.mid(blank + 1));
            r.text = QStringLiteral("OK");
        } else {
            r.text = m_reject;
        }
    }
    // The command has already taken effect here, so a set listed under "noCrLf" or "chunks" is
    // still stored. A command in both lists loses its line end and is not split.
    if (m_noCrLf.contains(command)) {
        r.mode = Reply::Mode::NoCrLf;
    } else if (m_pieces.contains(command)) {
        r.mode = Reply::Mode::Pieces;
        r.pieces = m_pieces.value(command);
    }
    return r;
}

} // namespace pindlesim
