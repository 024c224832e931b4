#pragma once
// A project with every case the outline must get right, seen by the manager ADMIN: the reference
// fixture of the outline's tests, with and without a window.

#include "ProjectData.h"

struct EveryCase {
    int project, alpha, gamma, otherCat, a, b;
};

inline EveryCase everyCaseProject(const TestDatabase& db)
{
    ProjectData data(db);
    EveryCase k;
    k.project = data.project("Plan");
    const int other = data.project("Other");
    data.catagory(k.project, "2 Beta"); // empty
    k.alpha = data.catagory(k.project, "10 Alpha", "Alpha text");
    k.gamma = data.catagory(k.project, "1 Gamma");
    const int otherCat = data.catagory(other, "Elsewhere");
    data.document(otherCat, 2, "Not in Plan");

    // Document keys equal to category keys: the level tells which one a ParentID means.
    db.exec("alter table requirements auto_increment = " + QString::number(k.gamma));
    k.a = data.document(k.gamma, 2, "A doc", 1, 1);
    k.b = data.document(k.gamma, 2, "B doc", 0, 0, "BOB");
    k.otherCat = otherCat;
    data.document(k.gamma, 2, "a2 doc"); // the server's order, not the byte order
    const int a1 = data.document(k.a, 3, "A.1");
    const int a11 = data.document(a1, 4, "A.1.1");
    const int a111 = data.document(a11, 5, "A.1.1.1");
    const int a1111 = data.document(a111, 6, "A.1.1.1.1");
    data.document(a1111, 7, "A.1.1.1.1.1"); // six document levels
    data.document(a1, 4, "A.1.0");
    data.document(a1, 4, "Same", 2, 0);
    data.document(a1, 4, "Same", 0, 1);
    // Moved under B doc by drag and drop: only its own row changed, its child kept level 7.
    const int moved = data.document(k.b, 6, "Moved");
    data.document(moved, 7, "Moved child");
    data.document(k.alpha, 2, "Alpha doc");
    // Not shown: a parent that was deleted, a sub-document under a category key, a top document
    // under a document key.
    const int orphan = data.document(999999, 3, "Orphan");
    data.document(orphan, 4, "Orphan child");
    data.document(k.alpha, 3, "Sub-document under a category key");
    data.document(a1, 2, "Top document under a document key");
    return k;
}
