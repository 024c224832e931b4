// The project list of the navigator.
#include "app/TVellumark.h"
#include "platform/Guard.h"
#include "projects/Rights.h"

#include <utility>

#include <QComboBox>
#include <QCompleter>
#include <QLineEdit>

void TVellumark::LoadProjectList()
{
    // Filling the box is not a project choice.
    const QSignalBlocker block(Combo_projects);
    Combo_projects->clear();
    if (const std::optional<QStringList> known = std::exchange(ProjectListAtLogin, std::nullopt)) {
        Combo_projects->addItems(*known);
    }
    else {
        for (const Rights::VisibleProject& project : Rights::visibleProjects(session, mySQLDatabase1))
            Combo_projects->addItem(project.name);
    }
    Combo_projects->setFocus();
    Combo_projects->setCurrentIndex(-1);
    Combo_projects->setEditText("Select a Project...");
}

// A project chosen from the list opens at once. A typed name opens when the user presses Enter or
// leaves the box, completed from the list's names: opening moves the focus to the outline, so
// opening at each key would take the rest of the name away from the box.
void TVellumark::connectProjectList()
{
    QLineEdit* typed = Combo_projects->lineEdit();
    Combo_projects->completer()->setCaseSensitivity(Qt::CaseInsensitive);
    Combo_projects->completer()->setCompletionMode(QCompleter::InlineCompletion);

    // The project shown already is not opened again, as choosing the same text changes nothing.
    const auto open = [this] {
        const OutlineNode* root = ProjectTree->rootNode();
        if (root && root->text(0) == Combo_projects->currentText())
            return;
        Combo_projectsChange();
    };
    // A choice from the list, also of the entry already current (after a typed name was opened).
    const auto chosen = [this, typed, open] {
        if (Combo_projects->currentIndex() < 0)
            return;
        typed->setModified(false); // Enter on a listed name: this is its only opening
        open();
    };
    connect(Combo_projects, &QComboBox::currentIndexChanged, this, guarded(chosen));
    connect(Combo_projects, &QComboBox::activated, this, guarded(chosen));
    connect(typed, &QLineEdit::editingFinished, this, guarded([typed, open] {
                if (!typed->isModified()) // focus passing through, or text the program set
                    return;
                typed->setModified(false);
                open();
            }));
}
