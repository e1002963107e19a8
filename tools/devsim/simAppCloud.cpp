/*
 * Answers the CLOUD commands of one target from a service list in memory. installAppCloud() fills
 * the list from the scenario and registers a state function and the command handlers. Their
 * lambdas share the list through a shared_ptr, so it lives on after the function returns, and a
 * change by one command shows in the next query. A wrong number or argument is answered with "ERR"
 * and changes nothing.
 */
#include "tools/devsim/simAppCloud.h"

#include "tools/devsim/simLists.h"

#include <memory>
#include <vector>

namespace devsim {

namespace {

struct Service {
    QString url;
    int interval = 60;
    QString status;
};

// Strips one pair of quotes, and only if both are there: a lone quote has size 1 and stays, as
// does a quote at one end only.
QString unquoted(QString t)
{
    t = t.trimmed();
    if (t.size() >= 2 && t.startsWith(QLatin1Char('"')) && t.endsWith(QLatin1Char('"')))
        t = t.mid(1, t.size() - 2);
    return t;
}

} // namespace

void installAppCloud(const nlohmann::json& services, Target& target)
{
    auto list = std::make_shared<std::vector<Service>>();
    if (services.is_array())
        for (const auto& s : services)
            list->push_back(
                { jsonText(s, "url"), s.value("interval", 60), jsonText(s, "status", QStringLiteral("OK")) });
    target.addState(QStringLiteral("appCloud"), [list] {
        nlohmann::json j = nlohmann::json::array();
        for (const Service& s : *list)
            j.push_back(
                { { "url", s.url.toStdString() }, { "interval", s.interval }, { "status", s.status.toStdString() } });
        return j;
    });
    // Service numbers count from 0 and include deleted services. The pointer goes into the vector,
    // so it holds only until CLOUD:ADD appends; the handlers use it at once and do not keep it.
    auto at = [list](const Header& h) -> Service* {
        const int i = h.digits.value(0).toInt();
        return i >= 0 && i < int(list->size()) ? &(*list)[size_t(i)] : nullptr;
    };
    auto answer = [](Response& r, bool ok, const QString& text = QStringLiteral("OK")) {
        r.text = ok ? text : QStringLiteral("ERR");
        return true;
    };
    target.addHandler(QStringLiteral("CLOUD:COUNt?"), [list](const Header&, const QString&, Response& r) {
        r.text = QString::number(list->size());
        return true;
    });
    target.addHandler(QStringLiteral("CLOUD#:URL?"), [at, answer](const Header& h, const QString&, Response& r) {
        const Service* s = at(h);
        return answer(r, s, s ? QLatin1Char('"') + s->url + QLatin1Char('"') : QString());
    });
    target.addHandler(QStringLiteral("CLOUD#:INTerval?"), [at, answer](const Header& h, const QString&, Response& r) {
        const Service* s = at(h);
        return answer(r, s, s ? QString::number(s->interval) : QString());
    });
    target.addHandler(QStringLiteral("CLOUD#:STATUS?"), [at, answer](const Header& h, const QString&, Response& r) {
        const Service* s = at(h);
        return answer(r, s, s ? s->status : QString());
    });
    // Deleting only sets the status; erasing the entry would renumber the services after it. FALSE
    // turns just "DELETED" back into "OK" and leaves another status as it is, but is answered with
    // OK either way.
    target.addHandler(QStringLiteral("CLOUD#:DELETE"), [at, answer](const Header& h, const QString&, Response& r) {
        Service* s = at(h);
        const QString arg = h.argument.trimmed().toUpper();
        if (s && arg == QLatin1String("TRUE"))
            s->status = QStringLiteral("DELETED");
        else if (s && arg == QLatin1String("FALSE") && s->status == QLatin1String("DELETED"))
            s->status = QStringLiteral("OK");
        return answer(r, s && (arg == QLatin1String("TRUE") || arg == QLatin1String("FALSE")));
    });
    target.addHandler(QStringLiteral("CLOUD:ADD"), [list, answer](const Header& h, const QString&, Response& r) {
        // The last comma separates the interval, since the URL may hold commas itself: "a,b", 30
        // gives the URL a,b and the interval 30. Without a comma ok stays false and the answer is
        // ERR.
        const qsizetype comma = h.argument.lastIndexOf(QLatin1Char(','));
        const QString url = unquoted(comma < 0 ? h.argument : h.argument.left(comma));
        bool ok = false;
        const int interval = comma < 0 ? 0 : h.argument.mid(comma + 1).trimmed().toInt(&ok);
        ok = ok && isUrlArgument(h.argument.left(comma).trimmed());
        if (ok && !url.isEmpty())
            list->push_back({ url, interval, QStringLiteral("OK") });
        return answer(r, ok && !url.isEmpty());
    });
    target.addHandler(QStringLiteral("CLOUD#:URL"), [at, answer](const Header& h, const QString&, Response& r) {
        Service* s = at(h);
        const bool ok = s && isUrlArgument(h.argument);
        if (ok)
            s->url = unquoted(h.argument);
        return answer(r, ok);
    });
    target.addHandler(QStringLiteral("CLOUD#:INTerval"), [at, answer](const Header& h, const QString&, Response& r) {
        Service* s = at(h);
        bool ok = false;
        // Text that is not a whole number leaves the interval as it was.
        const int v = h.argument.trimmed().toInt(&ok);
        if (s && ok)
            s->interval = v;
        return answer(r, s && ok);
    });
}

} // namespace devsim
