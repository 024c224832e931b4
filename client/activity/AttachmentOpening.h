#pragma once
// How an attachment is handed to the desktop. A stored reference may come from anyone with access
// to the database, so a web address opens only with a web scheme, a file that runs code is opened
// only after the user saw its full path, and the desktop gets one ready-made address (never a text
// a command interpreter or an option parser could read differently).

#include <QString>

struct AttachmentOpening {
    enum class Action { Open, Confirm, Refuse };
    Action action = Action::Refuse;
    QString target; // the address handed to Shell::open (Open, Confirm)
    QString text;   // Confirm: the question, naming the full path; Refuse: why nothing opens
};

// kind 0: web address; 1 or more: file. A relative file path is taken from `baseDir`.
AttachmentOpening planAttachmentOpening(int kind, const QString& reference, const QString& baseDir);

// True for file types that run code when opened: programs, scripts, shortcuts, installers.
bool runsCode(const QString& path);
