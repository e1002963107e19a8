// Texts from outside (a device's file name or status, a server's message) are shown as plain text
// in every message box, question, input prompt, error box and form label: markup in them never
// becomes a link or formatting.

#include "base/gui/qzErrorMessageBox.h"
#include "base/localize/gui/qzLocalizedForm.h"
#include "base/qzException.h"
#include "platform/widgets/qzPrompts.h"

#include <QApplication>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace qz;

namespace {

const QString kLink = QStringLiteral("<a href=\"http://127.0.0.1/update\">Firmware-Update hier starten</a>");

// Answers every modal window while it runs and records how it showed its texts.
class ModalDriver {
public:
    ModalDriver()
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal)
                return;
            for (QLabel* l : modal->findChildren<QLabel*>())
                if (!l->text().isEmpty() && l->isVisible())
                    shown << Shown { l->text(), l->textFormat() };
            if (auto* box = qobject_cast<QMessageBox*>(modal))
                box->done(QMessageBox::Ok);
            else if (auto* dialog = qobject_cast<QDialog*>(modal))
                dialog->reject();
        });
        m_timer.start(20);
    }
    struct Shown {
        QString text;
        Qt::TextFormat format;
    };
    // The format of the label that showed `text`; AutoText when none did.
    Qt::TextFormat formatOf(const QString& text) const
    {
        for (const Shown& s : shown)
            if (s.text == text)
                return s.format;
        return Qt::AutoText;
    }
    QList<Shown> shown;

private:
    QTimer m_timer;
};

class LabelForm : public TLocalizedForm {
public:
    LabelForm()
    {
        auto* lay = new QVBoxLayout(this);
        status = new QLabel(this);
        link = new QLabel(this);
        link->setTextFormat(Qt::RichText); // our own link, meant as markup
        lay->addWidget(status);
        lay->addWidget(link);
    }
    QLabel* status;
    QLabel* link;
};

} // namespace

TEST(PlainText, MessageBoxesQuestionsPromptsAndTheErrorBoxShowMarkupAsText)
{
    QtPrompts qt;
    ScopedPrompts scope(qt);
    ModalDriver driver;
    qt.information(nullptr, kLink + QStringLiteral(" 1"));
    qt.error(nullptr, kLink + QStringLiteral(" 2"));
    (void)qt.question(nullptr, {}, kLink + QStringLiteral(" 3"), pbYes | pbNo, pbNo);
    QString value;
    EXPECT_FALSE(qt.inputText(nullptr, {}, kLink + QStringLiteral(" 4"), value, false));
    reportErrorInMessageBox(QStringLiteral("Gerät"), kLink + QStringLiteral(" 5"));
    for (int i = 1; i <= 5; ++i)
        EXPECT_EQ(driver.formatOf(kLink + QStringLiteral(" %1").arg(i)), Qt::PlainText) << i;
}

TEST(PlainText, FormLabelsShowMarkupAsTextUnlessMeantAsMarkup)
{
    auto form = makeForm<LabelForm>();
    form->status->setText(kLink); // a device's status, set after the form was built
    EXPECT_EQ(form->status->textFormat(), Qt::PlainText);
    EXPECT_EQ(form->link->textFormat(), Qt::RichText);
}
