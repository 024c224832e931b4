/*
 * Wraps a QButtonGroup whose button ids are the positions in the item list, so index and id are
 * the same number throughout. The clicked signal follows user clicks only; setItemIndex changes
 * the choice silently.
 */
#include "admin/RadioGroup.h"

#include <QButtonGroup>
#include <QRadioButton>
#include <QVBoxLayout>

RadioGroup::RadioGroup(const QString& title, const QStringList& items, QWidget* parent)
    : QGroupBox(title, parent), m_buttons(new QButtonGroup(this))
{
    auto* col = new QVBoxLayout(this);
    for (int i = 0; i < items.size(); ++i) {
        auto* b = new QRadioButton(items[i], this);
        m_buttons->addButton(b, i);
        col->addWidget(b);
    }
    connect(m_buttons, &QButtonGroup::buttonClicked, this, &RadioGroup::clicked);
}

int RadioGroup::itemIndex() const
{
    return m_buttons->checkedId();
}

// An index without a button, such as -1, clears the choice, and itemIndex then returns -1.
void RadioGroup::setItemIndex(int index)
{
    if (QAbstractButton* b = m_buttons->button(index)) {
        b->setChecked(true);
        return;
    }
    // An exclusive group never unchecks its last choice by itself.
    m_buttons->setExclusive(false);
    for (QAbstractButton* b : m_buttons->buttons())
        b->setChecked(false);
    m_buttons->setExclusive(true);
}

QRadioButton* RadioGroup::button(int index) const
{
    return static_cast<QRadioButton*>(m_buttons->button(index));
}

int RadioGroup::count() const
{
    return int(m_buttons->buttons().size());
}
