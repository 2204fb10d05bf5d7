/*
 * A repeating timer, which also fires inside the nested event loop of a modal box, finds that box,
 * copies its contents into a record and then closes it with a click or a rejection. Queued answers
 * are consumed in order, and the records stay in order for the test to read.
 */
#include "messageboxanswerer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QtTest>

namespace {

const int pollMs = 10;

} // namespace

bool ShownMessageBox::isNotice(QMessageBox::Icon expected) const
{
    // The buttons are compared as a whole, so a box with OK and Cancel is no notice.
    return icon == expected && title.isEmpty() && buttons == QMessageBox::Ok;
}

bool ShownMessageBox::isQuestion() const
{
    return icon == QMessageBox::Question && title.isEmpty()
           && buttons == (QMessageBox::Yes | QMessageBox::No) && !hasDefaultButton;
}

MessageBoxAnswerer::MessageBoxAnswerer()
{
    connect(&timer, &QTimer::timeout, this, &MessageBoxAnswerer::answerActiveBox);
    timer.start(pollMs);
}

void MessageBoxAnswerer::queue(QMessageBox::StandardButton answer)
{
    answers.append(answer);
}

QStringList MessageBoxAnswerer::texts() const
{
    QStringList result;
    for (const ShownMessageBox &box : boxes)
        result.append(box.text);
    return result;
}

void MessageBoxAnswerer::answerActiveBox()
{
    auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
    if (!box || !box->isVisible())
        return;
    ShownMessageBox seen;
    seen.icon = box->icon();
    seen.title = box->windowTitle();
    seen.text = box->text();
    seen.buttons = box->standardButtons();
    for (const QAbstractButton *button : box->buttons())
        seen.buttonTexts.append(button->text());
    seen.hasDefaultButton = box->defaultButton() != nullptr;

    QMessageBox::StandardButton press = QMessageBox::NoButton;
    // An answer the box has no button for stays first in the queue and is tried again on the next
    // box.
    if (!answers.isEmpty() && box->button(answers.first()))
        press = answers.takeFirst();
    else if (box->button(QMessageBox::Ok))
        press = QMessageBox::Ok;
    else if (box->button(QMessageBox::No))
        press = QMessageBox::No;
    seen.pressed = press;
    boxes.append(seen);
    // A box with none of these buttons is rejected, and its record keeps NoButton.
    if (press != QMessageBox::NoButton)
        QTest::mouseClick(box->button(press), Qt::LeftButton);
    else
        box->reject();
}
