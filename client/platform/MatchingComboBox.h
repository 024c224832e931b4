#pragma once
// An editable combo box whose list follows the text in the box: when the list opens it marks the item
// that matches the text (or none), and the arrow keys and the wheel step from there. The text may have
// been typed, or set by the program, since an item was last picked.

#include <QAbstractItemView>
#include <QComboBox>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QSignalBlocker>
#include <QWheelEvent>

class MatchingComboBox : public QComboBox {
public:
    using QComboBox::QComboBox;

    void showPopup() override
    {
        followText();
        QComboBox::showPopup();
        if (currentIndex() < 0) // the list would mark its first item
            view()->selectionModel()->clear();
    }

protected:
    void keyPressEvent(QKeyEvent* e) override
    {
        switch (e->key()) {
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
            followText();
            break;
        default: // typing: the text is the user's, cursor and all
            break;
        }
        QComboBox::keyPressEvent(e);
    }
    void wheelEvent(QWheelEvent* e) override
    {
        followText();
        QComboBox::wheelEvent(e);
    }

private:
    void followText()
    {
        const QString text = currentText();
        const int match = findText(text);
        if (match == currentIndex())
            return;
        const QSignalBlocker quiet(this); // nothing was picked
        setCurrentIndex(match);
        setEditText(text); // no match would empty the box
    }
};
