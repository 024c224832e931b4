#pragma once
// Statements that belong together: all of them or none.
//
//     const int added = runInTransaction(mySQLDatabase1, [&] {
//         ... statements ...
//         return key;
//     });
//     ... show the result ...
//
// A replicated cluster refuses a commit that conflicts with another node's, and a lock wait may time
// out: the whole function then runs again (a few times, after a short pause) before the error is
// reported. So the function may have no effect outside the transaction: no dialogs, no member or
// widget changed, no file put in place. It returns what the caller needs, and the caller acts on
// it once the commit succeeded. Called inside a transaction already open, the function joins it:
// the outermost run is the one that replays.
//
// Transaction is the guard underneath: commit at the end; an error (or any other way out of the
// scope) before that rolls everything back. Inside another transaction a guard joins it.

#include "db/Database.h"
#include "db/Errors.h"

#include <QElapsedTimer>
#include <type_traits>
#include <utility>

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

template <class Fn> std::invoke_result_t<Fn&> runInTransaction(Database& db, Fn&& fn)
{
    using Result = std::invoke_result_t<Fn&>;
    if (db.inTransaction())
        return fn();
    QElapsedTimer spent;
    spent.start();
    for (int replay = 0;; ++replay) {
        try {
            Transaction t(db);
            if constexpr (std::is_void_v<Result>) {
                fn();
                t.commit();
                return;
            }
            else {
                Result result = fn();
                t.commit();
                return result;
            }
        }
        catch (const DatabaseError& e) {
            if (replay >= Database::MaxReplays || !db.mayReplay(e, spent.elapsed()))
                throw;
        }
        db.pauseBeforeReplay(replay);
    }
}
