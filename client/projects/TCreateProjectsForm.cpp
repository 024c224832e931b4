/*
 * Collects a name and a description and hands them, with the template number, to the main window's
 * CreateProject(). chooseTemplate() sets the number before the window shows; the number outlasts
 * showing and hiding, while both text fields are emptied by each. The window closes itself only
 * after a successful creation, so a refused name or a failed attempt leaves the typed text in
 * place.
 */
#include "projects/TCreateProjectsForm.h"

#include "app/AppWindows.h"
#include "app/TVellumark.h"
#include "platform/Dialogs.h"
#include "platform/Guard.h"
#include "projects/ProjectCreation.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

namespace {
QLabel* boldLabel(QWidget* parent, const char* name, const QString& text)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(name);
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
    return l;
}
} // namespace

TCreateProjectsForm::TCreateProjectsForm(AppWindows& windows) : w(windows)
{
    setObjectName("CreateProjectsForm");
    setWindowTitle("Create New Project Form");
    setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint);
    setModal(false);
    setAutoFillBackground(true);
    // The window background takes the tooltip colour, which shows because the background is filled
    // automatically.
    QPalette pal = palette();
    pal.setColor(QPalette::Window, pal.color(QPalette::ToolTipBase));
    setPalette(pal);
    resize(420, 300);

    ProjectTypeName = boldLabel(this, "ProjectTypeName", "Enter a Name and Brief Description:");
    ProjectTypeName->setFixedWidth(380);
    Label1 = boldLabel(this, "Label1", "Name:");
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName("Edit1");
    Label2 = boldLabel(this, "Label2", "Description:");
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName("Memo1");
    Button1 = new QPushButton("Create Project", this);
    Button1->setObjectName("Button1");
    Button2 = new QPushButton("Cancel", this);
    Button2->setObjectName("Button2");

    auto* grid = new QGridLayout(this);
    grid->addWidget(ProjectTypeName, 0, 0, 1, 3);
    grid->addWidget(Label1, 1, 0, 1, 3);
    grid->addWidget(Edit1, 2, 0, 1, 3);
    grid->addWidget(Label2, 3, 0, 1, 3);
    grid->addWidget(Memo1, 4, 0, 1, 3);
    grid->addWidget(Button1, 5, 1);
    grid->addWidget(Button2, 5, 2);
    // The empty first column takes the spare width and keeps the buttons at the right; the
    // description's row takes the spare height.
    grid->setColumnStretch(0, 1);
    grid->setRowStretch(4, 1);

    connect(Button1, &QPushButton::clicked, this, guarded([this] { Button1Click(); }));
    connect(Button2, &QPushButton::clicked, this, guarded([this] { Button2Click(); }));
}

void TCreateProjectsForm::chooseTemplate(int number)
{
    // Stored before the lookup: for a number without a template the heading stays as it was, but
    // the number is still passed on.
    ProjectTemplate = number;
    // The leading :: is needed because the member ProjectTemplate hides the struct of that name.
    if (const ::ProjectTemplate* t = findProjectTemplate(number))
        ProjectTypeName->setText(t->heading);
    show();
    raise();
    activateWindow();
}

void TCreateProjectsForm::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    runGuardedEvent([this] { FormShow(); });
}

void TCreateProjectsForm::hideEvent(QHideEvent* e)
{
    QDialog::hideEvent(e);
    runGuardedEvent([this] { FormHide(); });
}

void TCreateProjectsForm::FormShow()
{
    Memo1->clear();
    Edit1->clear();
}

void TCreateProjectsForm::FormHide()
{
    Memo1->clear();
    Edit1->clear();
}

void TCreateProjectsForm::Button1Click()
{
    if (!isValidProjectName(Edit1->text())) {
        Dialogs::instance().showMessage(InvalidProjectNameText);
        return;
    }
    // Closing hides the window, and hideEvent() then empties the fields, so they must be read
    // before this.
    if (w.Vellumark->CreateProject(Edit1->text(), Memo1->toPlainText(), ProjectTemplate))
        close();
}

void TCreateProjectsForm::Button2Click()
{
    hide();
}
