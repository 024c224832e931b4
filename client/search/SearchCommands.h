#pragma once
// The search in the main window: the box above the project outline (Ctrl+Shift+F from anywhere in
// the window), the results window, opening a result, building a missing index with a progress box,
// and the find bar of the document panel (Ctrl+F). The handlers read the controls and hand the work
// to the window-free search classes.

#include "search/Searcher.h"

#include <QList>
#include <QObject>
#include <QString>
#include <optional>

class QAction;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QShortcut;
class QTextEdit;
class QToolButton;
class QWidget;
class QFrame;
class TVellumark;

class SearchCommands : public QObject {
    Q_OBJECT
public:
    // Puts the search box into the navigator, the find bar above the body editor and the menu items
    // into Tools; the results window is made now and shown by the first search.
    explicit SearchCommands(TVellumark& m);

    QLineEdit* Edit_Search = nullptr;
    QAction* Search1 = nullptr;     // Tools > "Search..." (Ctrl+Shift+F)
    QAction* BuildIndex1 = nullptr; // Tools > "Build Search Index"
    QWidget* Form_SearchResults = nullptr;
    QLabel* Label_SearchStatus = nullptr;
    QListWidget* List_SearchResults = nullptr;

    // The find bar.
    QFrame* Pan_Find = nullptr;
    QLineEdit* Edit_Find = nullptr;
    QToolButton *But_FindPrevious = nullptr, *But_FindNext = nullptr, *But_FindClose = nullptr;
    QLabel* Label_FindCount = nullptr;

    void Search1Click();       // to the search box
    void Edit_SearchReturn();  // runs the search typed in the box
    void RunSearch(const QString& text);
    // Enter or a double click on a result.
    void List_SearchResultsActivated(QListWidgetItem* item);
    void OpenResult(const Search::SearchResult& result);
    // Brings the index up to the rows, with a progress box; false when the user stopped it.
    bool BuildIndex1Click();

    void FindShow();  // Ctrl+F in the document panel
    void FindNext();
    void FindPrevious();
    void FindClose(); // Escape
    void FindTextChanged();

    // The results shown, best first.
    const QList<Search::SearchResult>& results() const { return m_results; }
    // The editor shows another document (or none): its marks no longer apply.
    void forgetDocument();
    // Log Off: the next user sees nothing of this user's searches.
    void clear();

    // Results shown at most.
    static constexpr int ResultLimit = 100;

private:
    void buildResultsWindow();
    void buildFindBar();
    void showStatus(const QString& text, bool error = false);
    // Marks the query's words in the body editor and shows the first.
    void markBody(const Search::SearchQuery& query);
    void applyMarks();
    void findMove(int step);

    TVellumark& m;
    QList<Search::SearchResult> m_results;
    std::optional<Search::SearchQuery> m_query; // of the results shown
    bool m_indexChecked = false; // whether this session asked about a missing index yet
    // Positions in the body editor: the search's marks, the find bar's matches and the current one.
    QList<QPair<qsizetype, qsizetype>> m_searchMarks, m_findMatches;
    int m_findCurrent = -1;
};

// The texts the search box shows and says.
inline const QString SearchPlaceholderText = QStringLiteral("Search: words \"a phrase\" calib* -word project:");
QString searchFailedText(const QString& error);
QString indexMissingQuestion(int items);
