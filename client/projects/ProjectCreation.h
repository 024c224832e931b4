#pragma once
// What a new project starts with, and the rules a project's name must pass at creation and rename.

#include <QString>
#include <QStringList>

class Database;

// A kind of new project of the New Project menu: the heading the Create New Project window shows
// for it, and the categories it starts with, in order.
struct ProjectTemplate {
    int number;
    QString heading;
    QStringList catagories;
};

// The template with this number; null for a number no menu item gives (such a project gets no categories).
const ProjectTemplate* findProjectTemplate(int number);

inline const QString InvalidProjectNameText = QStringLiteral("Invalid Project Name");
inline const QString ProjectNameInUseText = QStringLiteral("A project of that name already exists.");

// At least three characters; blanks count, nothing is trimmed.
bool isValidProjectName(const QString& name);

// True when a project other than exceptProjectID has this name, as the server compares names
// (the program finds projects by name). Inside a transaction the name stays locked until it
// ends, so two workstations cannot both take it.
bool projectNameInUse(Database& db, const QString& name, int exceptProjectID = 0);
