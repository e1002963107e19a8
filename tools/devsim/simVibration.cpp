/*
 * Gives a target the set and query commands for the channel lists of three trace files. The lists
 * live in one shared map, outside the target's own value store, which the handlers and the state
 * provider use together. A set rewrites a list as a quoted text with its count in front, and a
 * query returns that text as it is.
 */
#include "tools/devsim/simVibration.h"

#include <map>
#include <memory>

namespace devsim {

void installTraceChannels(const nlohmann::json& lists, Target& target)
{
    // Shared ownership keeps the map alive after this function returns, for as long as a handler
    // or the provider holds it.
    auto replies = std::make_shared<std::map<QString, QString>>();
    target.addState(QStringLiteral("traceChannels"), [replies] {
        nlohmann::json j = nlohmann::json::object();
        for (const auto& [k, v] : *replies)
            j[k.toStdString()] = v.toStdString();
        return j;
    });
    for (const char* trace : { "YLFTrig", "YLFile", "YLFDay" }) {
        const QString name = QString::fromLatin1(trace);
        (*replies)[name.toUpper()] = jsonText(lists, trace);
        // The map key is in upper case, here and in state().
        target.addHandler(QStringLiteral("TRACe:%1:CHAN?").arg(name),
            [replies, key = name.toUpper()](const Header&, const QString&, Response& r) {
                r.text = (*replies)[key];
                return true;
            });
        // The handler refers to the target that stores it, so the target must stay at its address
        // once this has run.
        target.addHandler(QStringLiteral("TRACe:%1:CHAN").arg(name),
            [replies, key = name.toUpper(), &target](const Header& h, const QString&, Response& r) {
                QStringList numbers;
                // Empty pieces are skipped: "1,,4" gives two numbers, and an empty argument gives
                // the list "0" in quotes.
                for (const QString& n : h.argument.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
                    bool whole = false;
                    n.trimmed().toInt(&whole);
                    if (!whole) {
                        // Channel numbers are whole numbers; the list stays as it was.
                        r.text = QStringLiteral("ERR");
                        target.pushError(QStringLiteral("-104,\"Data type error\""));
                        return true;
                    }
                    // The trimmed text is collected, not the converted number, and the map is
                    // written after the loop, so one bad entry leaves the old list whole.
                    numbers << n.trimmed();
                }
                (*replies)[key] = QLatin1Char('"') + QString::number(numbers.size())
                    + (numbers.isEmpty() ? QString() : QLatin1Char(',') + numbers.join(QLatin1Char(',')))
                    + QLatin1Char('"');
                r.text = QStringLiteral("OK");
                return true;
            });
    }
}

} // namespace devsim
