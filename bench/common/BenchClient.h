#pragma once
// What the client benchmarks ask of the client: the statements sent so far (and, through
// OutlineFind.h, a node by caption).

#include "OutlineFind.h"
#include "app/TVellumark.h"
#include "db/Query.h"

// The statements the client's connection has sent so far.
inline qint64 questions(TVellumark* m)
{
    Query q(m->mySQLDatabase1, "show session status like 'Questions'");
    q.open();
    return q.integer("Value");
}

