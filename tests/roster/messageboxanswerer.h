// Answers the message boxes that a window opens while a test drives it. While it lives, a timer
// looks for the active modal QMessageBox, records what it shows and presses a button: the next
// queued answer when the box has that button, otherwise OK, otherwise No. So a click whose slot
// opens boxes returns once all of them were answered.
//
//   MessageBoxAnswerer boxes;
//   boxes.queue(QMessageBox::Yes);
//   QTest::mouseClick(deleteButton, Qt::LeftButton);
//   QCOMPARE(boxes.texts(), QStringList({"Delete?", "Succeeded."}));
#ifndef MESSAGEBOXANSWERER_H
#define MESSAGEBOXANSWERER_H

#include <QList>
#include <QMessageBox>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

struct ShownMessageBox {
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString title;
    QString text;
    QMessageBox::StandardButtons buttons;
    QStringList buttonTexts;  // in the box's order
    bool hasDefaultButton = false;
    QMessageBox::StandardButton pressed = QMessageBox::NoButton;

    // A box of the editor's two forms, both with an empty title: a notice with this icon and
    // OK alone, or a question with Yes and No and no default button.
    bool isNotice(QMessageBox::Icon expected) const;
    bool isQuestion() const;
};

class MessageBoxAnswerer : public QObject
{
    Q_OBJECT

public:
    MessageBoxAnswerer();

    void queue(QMessageBox::StandardButton answer);
    const QList<ShownMessageBox> &shown() const { return boxes; }
    // The texts of the boxes shown so far, in order.
    QStringList texts() const;
    void clear() { boxes.clear(); }

private:
    void answerActiveBox();

    QTimer timer;
    QList<QMessageBox::StandardButton> answers;
    QList<ShownMessageBox> boxes;
};

#endif // MESSAGEBOXANSWERER_H
