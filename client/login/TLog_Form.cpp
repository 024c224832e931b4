/*
 * Builds the status console, a text box that fills its own top-level window and has a right-click
 * menu to empty it. The box is a public member, and the main window appends its lines to it
 * directly.
 */
#include "login/TLog_Form.h"

#include "platform/Guard.h"

#include <QMenu>
#include <QPlainTextEdit>
#include <QVBoxLayout>

TLog_Form::TLog_Form(AppWindows&)
{
    setObjectName("Log_Form");
    setWindowTitle("Log_Form");
    setWindowFlag(Qt::Window);
    setGeometry(636, 203, 626, 640);
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName("Memo1");
    QFont f("MS Sans Serif");
    f.setPixelSize(13);
    Memo1->setFont(f);
    QPalette pal = Memo1->palette();
    pal.setColor(QPalette::Base, QColor(0x80, 0x00, 0x00)); // maroon
    pal.setColor(QPalette::Text, Qt::yellow);
    Memo1->setPalette(pal);
    Memo1->setPlainText("Memo1");
    // Replaces the editor's built-in menu with a signal, which the constructor connects to
    // PopupMenu1 below.
    Memo1->setContextMenuPolicy(Qt::CustomContextMenu);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Memo1);

    PopupMenu1 = new QMenu(this);
    clear1 = PopupMenu1->addAction("clear");
    clear1->setObjectName("clear1");
    connect(clear1, &QAction::triggered, this, guarded([this] { clear1Click(); }));
    // The point comes in viewport coordinates, while popup needs screen coordinates.
    connect(Memo1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { PopupMenu1->popup(Memo1->viewport()->mapToGlobal(p)); });
}

void TLog_Form::clear1Click()
{
    Memo1->clear();
}
