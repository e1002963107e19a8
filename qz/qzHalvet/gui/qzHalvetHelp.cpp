/*
 * Turns Markdown into HTML with cmark-gfm and adapts the result to a QTextBrowser. HalvetHelpHtml
 * and HalvetChangelogHtml produce the page, the first with a style block or a fallback text, and
 * ShowHtmlInBrowser rewrites the tables before display.
 */
#include "qz/qzHalvet/gui/qzHalvetHelp.h"

#include "base/qzTranslate.h"

#include <QRegularExpression>
#include <QTextBrowser>

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>

#include <cstdlib>
#include <mutex>

QString HalvetHelpStyleBlock()
{
    return QStringLiteral("<style> table {border-collapse: collapse;} th, td { border: 1px solid #ccc; padding: "
                          "10px; text-align: left; } tr:nth-child(even) {background-color: #eee;} "
                          "tr:nth-child(odd) {background-color: #fff;}</style>");
}

QString HalvetMissingHelpHtml()
{
    return QStringLiteral("<b>") + qz::tr("Hilfetext ist für dieses Modul noch nicht verfügbar!")
        + QStringLiteral("</b>");
}

QString HalvetMarkdownToHtml(const QString& aMarkdown)
{
    static std::once_flag once;
    // The table extension can be found by name only after this registration, which has to happen
    // once per process.
    std::call_once(once, [] { cmark_gfm_core_extensions_ensure_registered(); });
    const QByteArray md = aMarkdown.toUtf8();
    cmark_parser* parser = cmark_parser_new(CMARK_OPT_DEFAULT);
    // Must be attached before the text is fed, or tables would be parsed as plain paragraphs.
    if (cmark_syntax_extension* table = cmark_find_syntax_extension("table"))
        cmark_parser_attach_syntax_extension(parser, table);
    cmark_parser_feed(parser, md.constData(), size_t(md.size()));
    cmark_node* doc = cmark_parser_finish(parser);
    // The renderer needs the parser's extension list, so the parser is freed only after this call.
    // The returned buffer belongs to the caller.
    char* html = cmark_render_html(doc, CMARK_OPT_DEFAULT, cmark_parser_get_syntax_extensions(parser));
    const QString out = QString::fromUtf8(html);
    std::free(html);
    cmark_node_free(doc);
    cmark_parser_free(parser);
    return out;
}

QString HalvetHelpHtml(bool aFetched, const QString& aMarkdown)
{
    if (!aFetched)
        return HalvetMissingHelpHtml();
    return HalvetHelpStyleBlock() + HalvetMarkdownToHtml(aMarkdown);
}

QString HalvetChangelogHtml(const QString& aMarkdown)
{
    return HalvetMarkdownToHtml(aMarkdown);
}

// QTextBrowser supports only a subset of CSS without nth-child, so borders and row colours are
// written as attributes on the tags. Only tags without attributes are matched.
QString HalvetHtmlForTextBrowser(const QString& aHtml)
{
    QString html = aHtml;
    html.replace(QStringLiteral("<table>"),
        QStringLiteral("<table border=\"1\" cellspacing=\"0\" cellpadding=\"10\" style=\"border-color: #ccc;\">"));
    // Rows counted from 1 within each table, the header row included, as nth-child counts them
    // inside thead and tbody separately.
    static const QRegularExpression section(QStringLiteral("<(thead|tbody)>|<tr>"));
    QString out;
    qsizetype last = 0;
    int row = 0;
    auto it = section.globalMatch(html);
    while (it.hasNext()) {
        const auto m = it.next();
        out += html.mid(last, m.capturedStart() - last);
        // A header row and two body rows become white, white, grey: the header is row 1, tbody
        // resets the counter, and the second body row is even.
        if (!m.captured(1).isEmpty()) {
            row = 0;
            out += m.captured(0);
        } else {
            ++row;
            out += row % 2 == 0 ? QStringLiteral("<tr bgcolor=\"#eeeeee\">")
                                : QStringLiteral("<tr bgcolor=\"#ffffff\">");
        }
        last = m.capturedEnd();
    }
    // Adds the text after the last match; without any match, last is still 0 and the whole text
    // passes through.
    out += html.mid(last);
    return out;
}

void ShowHtmlInBrowser(QTextBrowser* aBrowser, const QString& aHtml)
{
    if (!aBrowser)
        return;
    aBrowser->setHtml(HalvetHtmlForTextBrowser(aHtml));
}
