#pragma once
// The status log window: a console of status lines, written while it is open.

#include <QWidget>

class QMenu;
class QPlainTextEdit;
class QAction;
struct AppWindows;

class TLog_Form : public QWidget {
    Q_OBJECT
public:
    explicit TLog_Form(AppWindows& windows);

    QPlainTextEdit* Memo1 = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QAction* clear1 = nullptr;

    void clear1Click();
};
