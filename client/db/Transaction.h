#pragma once
// Statements that belong together: all of them or none. Commit at the end; an error (or any other
// way out of the scope) before that rolls everything back.
//
//     Transaction t(mySQLDatabase1);
//     ... statements ...
//     t.commit();
//
// Inside another transaction a guard joins it: only the outermost one commits or rolls back, so an
// operation that is all-or-nothing on its own stays so as part of a larger one.

#include "db/Database.h"

class Transaction {
public:
    explicit Transaction(Database& db) : m_db(db), m_outermost(!db.inTransaction())
    {
        if (m_outermost)
            m_db.beginTransaction();
    }
    ~Transaction()
    {
        if (m_outermost && !m_done)
            m_db.rollback();
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    void commit()
    {
        m_done = true;
        if (m_outermost)
            m_db.commit();
    }

private:
    Database& m_db;
    bool m_outermost;
    bool m_done = false;
};
