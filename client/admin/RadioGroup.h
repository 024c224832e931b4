#pragma once
// A titled group of mutually exclusive choices, told apart by their index (-1: none chosen).

#include <QGroupBox>
#include <QStringList>

class QButtonGroup;
class QRadioButton;

class RadioGroup : public QGroupBox {
    Q_OBJECT
public:
    RadioGroup(const QString& title, const QStringList& items, QWidget* parent = nullptr);

    int itemIndex() const;
    void setItemIndex(int index);
    QRadioButton* button(int index) const;
    int count() const;

signals:
    // The user clicked one of the choices.
    void clicked();

private:
    QButtonGroup* m_buttons;
};
