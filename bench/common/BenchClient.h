#pragma once
// What the client benchmarks ask of the client: statements sent so far, and a node by caption.

#include "app/TVellumark.h"
#include "db/Query.h"
#include "workspace/OutlineTree.h"

// The statements the client's connection has sent so far.
inline qint64 questions(TVellumark* m)
{
    Query q(m->mySQLDatabase1, "show session status like 'Questions'");
    q.open();
    return q.integer("Value");
}

inline OutlineNode* findNode(const OutlineTree* tree, const QString& caption)
{
    for (OutlineNode* n = tree->rootNode(); n; n = OutlineTree::nextNode(n))
        if (n->text(0) == caption)
            return n;
    return nullptr;
}
