/*
 * Builds a small non-modal dialog that displays the shared path settings held by the main window,
 * and hides it again from either button. Showing it runs FormShow through showEvent, which copies
 * the current values from TVellumark for an administrator and blanks the fields for anyone else.
 * The dialog keeps no settings of its own, so what it displays is as old as its last showing.
 */
#include "admin/TTOptions.h"

#include "admin/RadioGroup.h"
#include "app/AppWindows.h"
#include "app/TVellumark.h"
#include "platform/Guard.h"
#include "projects/Rights.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

TTOptions::TTOptions(AppWindows& windows) : w(windows)
{
    setObjectName("TOptions");
    setWindowTitle("Options");
    setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint);
    setModal(false);

    AdminPanel = new QGroupBox("Shared File Areas ( Admin Only )", this);
    AdminPanel->setObjectName("AdminPanel");
    Label1 = new QLabel("Attachment Default Path:", AdminPanel);
    Label1->setObjectName("Label1");
    CommonPath = new QLineEdit(AdminPanel);
    CommonPath->setObjectName("CommonPath");
    // Display only: unlike Edit1, this field is not enabled by FormShow either.
    CommonPath->setEnabled(false);
    CommonPath->setToolTip("Direct to a common work folder for Vellumark Attachments");
    RadioGroup1 = new RadioGroup("Saved Documents:", {"In Database (Default)", "In Shared Folder"}, AdminPanel);
    RadioGroup1->setObjectName("RadioGroup1");
    RadioGroup1->setEnabled(false);
    RadioGroup1->setToolTip("Optionally store Vellumark Documents as Files instead of database Records");
    Label2 = new QLabel("Path to Shared Document Folder:", AdminPanel);
    Label2->setObjectName("Label2");
    Edit1 = new QLineEdit(AdminPanel);
    Edit1->setObjectName("Edit1");
    Edit1->setEnabled(false);
    auto* panel = new QGridLayout(AdminPanel);
    panel->addWidget(Label1, 0, 0);
    panel->addWidget(CommonPath, 1, 0);
    panel->addWidget(RadioGroup1, 2, 0);
    panel->addWidget(Label2, 3, 0);
    panel->addWidget(Edit1, 4, 0);

    Button1 = new QPushButton("OK", this);
    Button1->setObjectName("Button1");
    Button2 = new QPushButton("Cancel", this);
    Button2->setObjectName("Button2");
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    auto* col = new QGridLayout(this);
    col->addWidget(AdminPanel, 0, 0);
    col->addLayout(buttons, 1, 0);
    setFixedSize(420, 300);

    connect(Button1, &QPushButton::clicked, this, guarded([this] { Button1Click(); }));
    connect(Button2, &QPushButton::clicked, this, guarded([this] { Button2Click(); }));
}

void TTOptions::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // Refills at each showing, because the window object lives until exit and would otherwise keep
    // the values of an earlier login.
    runGuardedEvent([this] { FormShow(); });
}

void TTOptions::clearEntries()
{
    CommonPath->clear();
    Edit1->clear();
    // Leaves no choice marked; index 0 would read as "In Database (Default)".
    RadioGroup1->setItemIndex(-1);
    Edit1->setEnabled(false);
}

void TTOptions::FormShow()
{
    const TVellumark* m = w.Vellumark;
    if (!Rights::isAdministrator(m->session)) {
        AdminPanel->setEnabled(false);
        // An administrator may have opened the window earlier in this run.
        clearEntries();
        return;
    }
    // Needed because an earlier showing to another user may have disabled the panel.
    AdminPanel->setEnabled(true);
    CommonPath->setText(m->CommonDir);
    Edit1->setText(m->DocumentsDir);
    // The index follows the item order given in the constructor: DocumentsAsFiles true gives 1,
    // "In Shared Folder", and enables the folder path; false gives 0 and leaves the path greyed,
    // though filled in.
    RadioGroup1->setItemIndex(m->DocumentsAsFiles ? 1 : 0);
    Edit1->setEnabled(m->DocumentsAsFiles);
}

void TTOptions::Button1Click()
{
    hide();
}

void TTOptions::Button2Click()
{
    hide();
}
