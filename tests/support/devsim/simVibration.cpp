/*
 * Adds a query and a set command to a Target for three trace names. The handlers share one map
 * from trace name to reply text, filled first from the lists, so a set changes what the next query
 * returns.
 */
#include "support/devsim/simVibration.h"

#include <map>
#include <memory>

namespace devsim {

void installTraceChannels(const nlohmann::json& lists, Target& target)
{
    // The handlers outlive this function, so they own the map jointly through the shared pointer.
    auto replies = std::make_shared<std::map<QString, QString>>();
    for (const char* trace : { "YLFTrig", "YLFile", "YLFDay" }) {
        const QString name = QString::fromLatin1(trace);
        (*replies)[name.toUpper()] = jsonText(lists, trace);
        target.addHandler(QStringLiteral("TRACe:%1:CHAN?").arg(name),
            [replies, key = name.toUpper()](const Header&, const QString&, Response& r) {
                r.text = (*replies)[key];
                return true;
            });
        target.addHandler(QStringLiteral("TRACe:%1:CHAN").arg(name),
            [replies, key = name.toUpper()](const Header& h, const QString&, Response& r) {
                // The reply is the count followed by the numbers, in quotes: "3, 5,,7" is stored
                // as "3,3,5,7", and an empty argument as "0".
                QStringList numbers;
                for (const QString& n : h.argument.split(QLatin1Char(','), Qt::SkipEmptyParts))
                    numbers << n.trimmed();
                (*replies)[key] = QLatin1Char('"') + QString::number(numbers.size())
                    + (numbers.isEmpty() ? QString() : QLatin1Char(',') + numbers.join(QLatin1Char(',')))
                    + QLatin1Char('"');
                r.text = QStringLiteral("OK");
                return true;
            });
    }
}

} // namespace devsim
