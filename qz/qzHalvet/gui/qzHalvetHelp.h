#pragma once

// The help of a module type and the framework's change log as HTML: the framework documents both in
// Markdown (GitHub flavour, with tables), which is converted here and shown in a text browser.
// The style block in front of a help is kept as the framework's pages expect it; Qt's rich text
// ignores its nth-child and border-collapse rules, so the display stripes and frames table rows
// with attributes instead (ShowHtmlInBrowser), and the rows still alternate.

#include <QString>

class QTextBrowser;

// The fixed style block that goes in front of a converted help.
QString HalvetHelpStyleBlock();
// "<b>Hilfetext ist für dieses Modul noch nicht verfügbar!</b>".
QString HalvetMissingHelpHtml();
// Markdown (with the table extension) to HTML; raw HTML in the text is left out.
QString HalvetMarkdownToHtml(const QString& aMarkdown);
// The help as shown: the style block followed by the converted help when `aFetched`, otherwise the
// missing-help text.
QString HalvetHelpHtml(bool aFetched, const QString& aMarkdown);
// The change log: converted, without the style block.
QString HalvetChangelogHtml(const QString& aMarkdown);
// Shows the HTML in the browser (nothing for no browser). Tables get frame, padding and
// alternating row backgrounds as attributes.
void ShowHtmlInBrowser(QTextBrowser* aBrowser, const QString& aHtml);
// The HTML as ShowHtmlInBrowser hands it to the browser.
QString HalvetHtmlForTextBrowser(const QString& aHtml);
