#pragma once
// A client logged in as one user over a database with a few accounts, and the helpers the project
// tests share: finding outline nodes, reading lists and boxes, reading rows.

#include "ClientFixture.h"
#include "OutlineFind.h"
#include "ProjectData.h"
#include "app/TVellumark.h"

#include <QComboBox>
#include <QListWidget>
#include <QSqlQuery>
#include <QtTest>

// Types text into a field as a user does (so its modified mark is set), in one key event: QTest's
// per-character typing cannot carry letters beyond Latin-1.
inline void typeText(QWidget* field, const QString& text)
{
    QTest::sendKeyEvent(QTest::Click, field, Qt::Key_unknown, text, Qt::NoModifier);
}

inline OutlineNode* findCatagory(const OutlineTree* tree, int catagoryID)
{
    for (OutlineNode* n = tree->rootNode(); n; n = OutlineTree::nextNode(n))
        if (n->projRec() && n->projRec()->CatagoryID == catagoryID)
            return n;
    return nullptr;
}

// The outline in tree order, one line per node, indented by level.
inline QStringList describe(const OutlineTree* tree)
{
    QStringList out;
    for (OutlineNode* n = tree->rootNode(); n; n = OutlineTree::nextNode(n))
        out << QString(2 * n->level(), ' ') + n->text(0);
    return out;
}

inline QStringList items(const QComboBox* box)
{
    QStringList out;
    for (int i = 0; i < box->count(); ++i)
        out << box->itemText(i);
    return out;
}

inline QStringList items(const QListWidget* list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->item(i)->text();
    return out;
}

// Every row of a one-column statement, as text.
inline QStringList column(const TestDatabase& db, const QString& sql)
{
    QSqlQuery q(db.connection());
    if (!q.exec(sql))
        qFatal("%s", qPrintable(sql));
    QStringList out;
    while (q.next())
        out << q.value(0).toString();
    return out;
}

inline int count(const TestDatabase& db, const QString& sql)
{
    return db.scalar(sql).toInt();
}

// Accounts ADMIN (administrator), BOB, CAROL and DAVE (password "pw"); the program started.
struct Workspace {
    ClientFixture f;
    ProjectData data{f.db};
    TVellumark* m = nullptr;

    Workspace()
    {
        f.addUser("BOB", "pw");
        f.addUser("CAROL", "pw");
        f.addUser("DAVE", "pw");
    }

    // Starts the program (first call) and logs user in.
    bool login(const QString& user)
    {
        if (!f.windows) {
            f.start();
            f.writeSettings();
        }
        m = f.main();
        return f.login(user, user == "ADMIN" ? "ADMIN" : "pw");
    }

    // Chooses a project from the list, as a user does.
    void choose(const QString& project)
    {
        const int i = m->Combo_projects->findText(project);
        QVERIFY2(i >= 0, qPrintable(project));
        m->Combo_projects->setCurrentIndex(i);
    }

    void select(OutlineNode* node)
    {
        QVERIFY(node);
        m->ProjectTree->setCurrentItem(node);
    }
};
