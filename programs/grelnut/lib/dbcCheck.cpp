#include "programs/grelnut/lib/dbcCheck.h"

#include "platform/dbcparser/dbcParser.h"

#include <QDebug>
#include <QFile>

#include <sstream>
#include <string_view>

namespace grelnut {

DbcCheckResult checkDbc(const QString& path)
{
    DbcCheckResult result;
    QFile file(path);
    QByteArray text;
    if (file.open(QIODevice::ReadOnly))
        text = file.readAll();
    if (!file.isOpen() || file.error() != QFileDevice::NoError) {
        const QString line = QStringLiteral("Error: failed to open the file %1").arg(path);
        qDebug().noquote() << line;
        result.log = line.toUtf8() + '\n';
        result.reasons << line;
        return result;
    }
    // Bytes as they stand: the parser knows every kind of line end, and its columns then match
    // the file. A zero byte inside the text is reported by the parser instead of ending the text.
    file.close();

    std::ostringstream log;
    dbc::Parser parser;
    parser.setLog(&log);
    const auto database = parser.parse(std::string_view(text.constData(), static_cast<size_t>(text.size())), true);
    if (!database) {
        log << "Error: invalid DBC file '" << path.toStdString() << "'\n";
        log << "Parsing error: " << parser.lastError() << '\n';
    }
    result.ok = database != nullptr;
    result.log = QByteArray::fromStdString(log.str());
    for (const dbc::Diagnostic& d : parser.diagnostics())
        if (d.severity == dbc::Severity::Error)
            result.reasons << QString::fromStdString(d.text());
    if (!result.ok && result.reasons.isEmpty())
        result.reasons << QString::fromStdString(parser.lastError());
    return result;
}

} // namespace grelnut
