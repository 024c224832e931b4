/*
 * Puts a search box, a results window and a find bar on the main form and carries out what is
 * asked of them. A query is parsed, run against the index and listed; activating a row takes the
 * main form to that project and document, then to the message, category or marked body it stands
 * for. Rows refer to results by position, so the list is refilled whenever the results change. The
 * marks of a search and the matches of the find bar are kept apart but painted together, because
 * the editor holds one list of extra selections. Building the index runs in batches behind a
 * progress box and can be stopped.
 */
#include "search/SearchCommands.h"

#include "app/TVellumark.h"
#include "db/Errors.h"
#include "platform/Dialogs.h"
#include "platform/Guard.h"
#include "platform/HourglassCursor.h"
#include "richview/RichEditor.h"
#include "search/Backfill.h"
#include "search/SearchIndex.h"
#include "workspace/NodeRecords.h"

#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QShortcut>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextDocument>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace Search;

Search::IndexWriter TVellumark::searchIndex()
{
    return Search::IndexWriter(mySQLDatabase1, session.site);
}

QString searchFailedText(const QString& error)
{
    return QStringLiteral("The search failed: %1").arg(error);
}

// The count is grouped the English way whatever the workstation's locale, to suit the sentence
// around it: 12345 reads 12,345.
QString indexMissingQuestion(int items)
{
    return QStringLiteral("The search index lacks %1 documents, messages or names (written before it, or by other "
                          "tools). Build it now? Until then a search finds only what is indexed.")
        .arg(QLocale(QLocale::English).toString(items));
}

namespace {

// Qt::UserRole itself holds the row number, so the rich text takes the role after it.
constexpr int HtmlRole = Qt::UserRole + 1;

// A result as rich text: the title, where it is, who and when, and the snippet with its marks.
class ResultDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        // With its text emptied the item still gets the style's background, selection and focus
        // look; otherwise the plain text would be drawn underneath the rich text.
        opt.text.clear();
        opt.widget->style()->drawControl(QStyle::CE_ItemViewItem, &opt, painter, opt.widget);
        QTextDocument doc;
        layout(doc, opt, index, opt.state & QStyle::State_Selected);
        painter->save();
        // The document layout draws from its own origin, so the painter is moved to the item's
        // corner, and restored afterwards for the next item.
        painter->translate(opt.rect.topLeft());
        QAbstractTextDocumentLayout::PaintContext context;
        context.palette = opt.palette;
        // This colours the text that has no colour of its own, such as the title; the kind and the
        // place get theirs from the style sheet in layout().
        if (opt.state & QStyle::State_Selected)
            context.palette.setColor(QPalette::Text, opt.palette.color(QPalette::HighlightedText));
        doc.documentLayout()->draw(painter, context);
        painter->restore();
    }

    // Lays the text out exactly as paint() does, at the same font and width, so that the height
    // asked for is the height drawn. The selected state can be left out, since it changes colours
    // and no sizes.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        QTextDocument doc;
        layout(doc, opt, index);
        return QSize(int(doc.idealWidth()), int(doc.size().height()));
    }

private:
    static void layout(QTextDocument& doc, const QStyleOptionViewItem& opt, const QModelIndex& index,
                       bool selected = false)
    {
        doc.setDefaultFont(opt.font);
        doc.setDocumentMargin(4);
        // The greys of the kind and the place cannot be read on the selection's colour.
        const QString selectedText = opt.palette.color(QPalette::HighlightedText).name();
        // The style sheet has to be set before setHtml(): a default style sheet applies to HTML
        // set after it and leaves what is already there as it was.
        doc.setDefaultStyleSheet(selected ? QStringLiteral(".kind, .place { color: %1; }").arg(selectedText)
                                          : QStringLiteral(".kind { color: #707070; } .place { color: #505050; }"));
        doc.setHtml(index.data(HtmlRole).toString());
        // The viewport's width leaves out the scroll bar, so lines wrap where they can be seen.
        // The cast relies on this delegate being used in a QListWidget; without a widget 400
        // stands in. The width never goes below 120, so a viewport of 90 still lays out at 120.
        const int width = opt.widget ? static_cast<const QListWidget*>(opt.widget)->viewport()->width() : 400;
        doc.setTextWidth(std::max(width, 120));
    }
};

QString kindName(Kind kind)
{
    switch (kind) {
    case Kind::Message:
        return QStringLiteral("Message");
    case Kind::Category:
        return QStringLiteral("Catagory");
    case Kind::Project:
        return QStringLiteral("Project");
    default:
        return QStringLiteral("Document");
    }
}

// Where a result is and who made it when, as one line.
QString placeLine(const SearchResult& r)
{
    QStringList parts;
    // The project comes first, then the steps of the path: project P with the path A, B reads "P ›
    // A › B", and an empty path leaves P alone. A missing name or date adds no part, so no stray
    // dot appears between the others.
    parts << (QStringList{r.projectName} + r.path).join(QStringLiteral(" › "));
    if (!r.who.isEmpty())
        parts << r.who;
    if (r.when.isValid())
        parts << QLocale().toString(r.when, QLocale::ShortFormat);
    return parts.join(QStringLiteral(" · "));
}

QListWidgetItem* resultItem(const SearchResult& r, int row)
{
    // The item's own text is the plain form of the result; what the delegate shows comes from
    // HtmlRole.
    auto* item = new QListWidgetItem(r.title + '\n' + placeLine(r) + '\n' + r.snippet.text);
    // This is the position in m_results, read back when the item is activated. It holds good as
    // long as the list and m_results are replaced together.
    item->setData(Qt::UserRole, row);
    // Title and place are stored text and are escaped, or a "<" in them would be taken for a tag;
    // the snippet brings its own markup. All four values go into one arg() call, so a title that
    // contains "%2" is not filled in by a later value.
    item->setData(HtmlRole, QStringLiteral("<b>%1</b> <span class=\"kind\">%2</span><br>"
                                           "<span class=\"place\">%3</span><br>%4")
                                .arg(r.title.toHtmlEscaped(), kindName(r.kind), placeLine(r).toHtmlEscaped(),
                                     r.snippet.html()));
    return item;
}

QString resultsLine(int shown, bool more)
{
    // When there are more results than shown, the number is no total, so the line speaks of the
    // best ones instead.
    if (more)
        return QStringLiteral("The best %1 results; add words to narrow the search.").arg(shown);
    return shown == 1 ? QStringLiteral("1 result.") : QStringLiteral("%1 results.").arg(shown);
}

} // namespace

// The main form's navigator, Tools menu, editor panel and editor must exist by now, since
// everything here is inserted into them or connected to them.
SearchCommands::SearchCommands(TVellumark& m) : QObject(&m), m(m)
{
    Edit_Search = new QLineEdit(m.pan_Navigator);
    Edit_Search->setObjectName("Edit_Search");
    Edit_Search->setPlaceholderText(SearchPlaceholderText);
    Edit_Search->setToolTip(querySyntaxHelp());
    Edit_Search->setClearButtonEnabled(true);
    // The cast needs the navigator to be laid out by a box layout. The edit takes the outline
    // group's index and so stands just before it; were the group not in the layout, indexOf()
    // would give -1 and the edit would go to the end.
    auto* navigator = static_cast<QBoxLayout*>(m.pan_Navigator->layout());
    navigator->insertWidget(navigator->indexOf(m.GroupBox_Outline), Edit_Search);
    connect(Edit_Search, &QLineEdit::returnPressed, this, guarded([this] { Edit_SearchReturn(); }));

    m.Tools1->addSeparator();
    Search1 = m.Tools1->addAction("Search...");
    Search1->setObjectName("Search1");
    Search1->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F));
    Search1->setShortcutContext(Qt::WindowShortcut);
    m.addAction(Search1); // the shortcut works while the menu bar is hidden too
    connect(Search1, &QAction::triggered, this, guarded([this] { Search1Click(); }));
    BuildIndex1 = m.Tools1->addAction("Build Search Index");
    BuildIndex1->setObjectName("BuildIndex1");
    connect(BuildIndex1, &QAction::triggered, this, guarded([this] { BuildIndex1Click(); }));

    buildResultsWindow();
    buildFindBar();
}

void SearchCommands::buildResultsWindow()
{
    // As a Qt::Window it has a frame of its own, yet with the main form as parent it is destroyed
    // along with it.
    Form_SearchResults = new QWidget(&m, Qt::Window);
    Form_SearchResults->setObjectName("Form_SearchResults");
    Form_SearchResults->setWindowTitle("Search Results");
    Form_SearchResults->resize(680, 520);
    auto* col = new QVBoxLayout(Form_SearchResults);
    Label_SearchStatus = new QLabel(Form_SearchResults);
    Label_SearchStatus->setObjectName("Label_SearchStatus");
    Label_SearchStatus->setWordWrap(true);
    // Messages and database errors are shown as they are, with nothing in them read as markup.
    Label_SearchStatus->setTextFormat(Qt::PlainText);
    col->addWidget(Label_SearchStatus);
    List_SearchResults = new QListWidget(Form_SearchResults);
    List_SearchResults->setObjectName("List_SearchResults");
    List_SearchResults->setItemDelegate(new ResultDelegate(List_SearchResults));
    // Results are several lines high, so scrolling by whole items would jump too far.
    List_SearchResults->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    List_SearchResults->setWordWrap(true);
    List_SearchResults->setUniformItemSizes(false);
    col->addWidget(List_SearchResults, 1);
    // The handler needs the item the signal brings, so the call is wrapped by runGuarded() inside
    // the lambda.
    connect(List_SearchResults, &QListWidget::itemActivated, this,
            [this](QListWidgetItem* item) { runGuarded([&] { List_SearchResultsActivated(item); }); });
}

void SearchCommands::buildFindBar()
{
    Pan_Find = new QFrame(m.Pan_Editor);
    Pan_Find->setObjectName("Pan_Find");
    Pan_Find->setFrameShape(QFrame::StyledPanel);
    auto* row = new QHBoxLayout(Pan_Find);
    row->setContentsMargins(4, 2, 4, 2);
    row->addWidget(new QLabel("Find:", Pan_Find));
    Edit_Find = new QLineEdit(Pan_Find);
    Edit_Find->setObjectName("Edit_Find");
    Edit_Find->setToolTip("Enter: next match, Shift+Enter: previous, Escape: close");
    row->addWidget(Edit_Find, 1);
    // Each call also adds the button to the end of the row, so the order of the calls among the
    // other addWidget() calls is the order on screen.
    auto button = [this, row](const char* name, const QString& text, const QString& tip) {
        auto* b = new QToolButton(Pan_Find);
        b->setObjectName(name);
        b->setText(text);
        b->setToolTip(tip);
        row->addWidget(b);
        return b;
    };
    But_FindPrevious = button("But_FindPrevious", "Previous", "Previous match (Shift+Enter)");
    But_FindNext = button("But_FindNext", "Next", "Next match (Enter)");
    Label_FindCount = new QLabel(Pan_Find);
    Label_FindCount->setObjectName("Label_FindCount");
    // Room for the count is kept free, so the Close button moves less as the text changes.
    Label_FindCount->setMinimumWidth(90);
    row->addWidget(Label_FindCount);
    But_FindClose = button("But_FindClose", "Close", "Close (Escape)");
    static_cast<QBoxLayout*>(m.Pan_Editor->layout())->insertWidget(0, Pan_Find);
    Pan_Find->hide();

    auto* find = new QShortcut(QKeySequence::Find, m.Pan_Req_Panel);
    // Find works while the focus is in this panel or something inside it, and leaves the key alone
    // elsewhere in the window.
    find->setContext(Qt::WidgetWithChildrenShortcut);
    connect(find, &QShortcut::activated, this, guarded([this] { FindShow(); }));
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), Pan_Find);
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, guarded([this] { FindClose(); }));
    // Without this shortcut Shift+Enter would reach returnPressed below and go forward, as the
    // line edit emits that signal with Shift held too.
    auto* back = new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_Return), Edit_Find);
    back->setContext(Qt::WidgetShortcut);
    connect(back, &QShortcut::activated, this, guarded([this] { FindPrevious(); }));
    connect(Edit_Find, &QLineEdit::returnPressed, this, guarded([this] { FindNext(); }));
    connect(Edit_Find, &QLineEdit::textChanged, this, guarded([this] { FindTextChanged(); }));
    connect(But_FindNext, &QToolButton::clicked, this, guarded([this] { FindNext(); }));
    connect(But_FindPrevious, &QToolButton::clicked, this, guarded([this] { FindPrevious(); }));
    connect(But_FindClose, &QToolButton::clicked, this, guarded([this] { FindClose(); }));
    // Edits move the text under the marks: the search's marks go, the find bar's are found again.
    connect(m.RichEdit1, &QTextEdit::textChanged, this, [this] {
        // Both branches end in applyMarks(), FindTextChanged() by itself, so the dropped marks
        // also vanish from the screen.
        m_searchMarks.clear();
        if (Pan_Find->isVisible())
            FindTextChanged();
        else
            applyMarks();
    });
}

void SearchCommands::Search1Click()
{
    if (!m.pan_Navigator->isVisible())
        return; // nobody logged in
    Edit_Search->setFocus(Qt::ShortcutFocusReason);
    Edit_Search->selectAll();
}

void SearchCommands::Edit_SearchReturn()
{
    RunSearch(Edit_Search->text());
}

void SearchCommands::showStatus(const QString& text, bool error)
{
    Label_SearchStatus->setText(text);
    QPalette p = Label_SearchStatus->palette();
    // The normal colour is taken from the main form, because the label's own palette may still
    // hold the red of an earlier error.
    p.setColor(QPalette::WindowText, error ? QColor(0xB0, 0, 0) : m.palette().color(QPalette::WindowText));
    Label_SearchStatus->setPalette(p);
}

void SearchCommands::RunSearch(const QString& text)
{
    // The window comes up before the query is parsed, since its status line is also where a parse
    // error is shown.
    Form_SearchResults->show();
    Form_SearchResults->raise();
    QString error;
    const std::optional<SearchQuery> query = parseQuery(text, &error);
    if (!query) {
        // A query that cannot be parsed empties the list, the results and the query together,
        // unlike a database error below, which leaves all three.
        m_results.clear();
        m_query.reset();
        List_SearchResults->clear();
        showStatus(error, true);
        return;
    }
    SearchOutcome outcome;
    try {
        // Once a session: an index that lacks rows is offered to be built first.
        if (!m_indexChecked) {
            // Set before the check, so that neither a No nor a failing database brings the
            // question back at the next search. clear() resets it.
            m_indexChecked = true;
            const int missing = int(Backfill(m.mySQLDatabase1, m.session.site).pending().size());
            if (missing > 0 && Dialogs::instance().confirmYesNo(indexMissingQuestion(missing), "Search"))
                BuildIndex1Click();
        }
        // Set up after the question, so the dialog is not shown under a waiting cursor.
        HourglassCursor hourglass;
        outcome = Searcher(m.mySQLDatabase1, m.session).run(*query, ResultLimit);
    }
    catch (const DatabaseError& e) {
        // The results shown stay as they were.
        showStatus(searchFailedText(e.text()), true);
        return;
    }
    // The members change once the search has succeeded. The query is kept with its results, so
    // that opening one marks the words it was found by, even if the search box has been edited
    // since.
    m_query = query;
    m_results = outcome.results;
    List_SearchResults->clear();
    for (int row = 0; row < m_results.size(); ++row)
        List_SearchResults->addItem(resultItem(m_results[row], row));
    // A problem is reported ahead of the count, even when there are results to list.
    if (!outcome.problem.isEmpty())
        showStatus(outcome.problem, true);
    else if (m_results.isEmpty())
        showStatus(NoResultsText);
    else
        showStatus(resultsLine(int(m_results.size()), outcome.more));
    if (!m_results.isEmpty())
        List_SearchResults->setCurrentRow(0);
    List_SearchResults->setFocus();
}

void SearchCommands::List_SearchResultsActivated(QListWidgetItem* item)
{
    if (!item)
        return;
    const int row = item->data(Qt::UserRole).toInt();
    if (row >= 0 && row < m_results.size())
        OpenResult(m_results[row]);
}

void SearchCommands::OpenResult(const SearchResult& r)
{
    m.activateWindow();
    m.raise();
    // A message is reached through the document it belongs to: message 70 of document 12 gives 12.
    // Categories and projects have none and pass 0.
    const int document = r.kind == Kind::Message ? r.documentID : r.kind == Kind::Document ? r.id : 0;
    m.GoToDocument(r.projectName, document);
    // Whether the move succeeded is read from where the main form now stands. Name and ID are both
    // compared, since another project could have taken the same name.
    if (m.Combo_projects->currentText() != r.projectName || m.CurrentProjectID != r.projectID) {
        Dialogs::instance().showMessage("The project of this result is no longer there.");
        return;
    }
    switch (r.kind) {
    case Kind::Document:
    case Kind::Message:
        if (m.CurrentDocumentID != document) {
            Dialogs::instance().showMessage("This document is no longer in the project's outline.");
            return;
        }
        // Just document results get marks in the body; a message goes on to the discussion tab.
        if (r.kind == Kind::Document) {
            if (m_query)
                markBody(*m_query);
            return;
        }
        m.Tab_Control->setCurrentWidget(m.Tab_Req_Discussions);
        // Walks the replies at all depths, not just the top level. The cast requires every item of
        // this tree to be a DiscNode.
        for (QTreeWidgetItemIterator it(m.DiscTree); *it; ++it)
            if (static_cast<DiscNode*>(*it)->rec.msgID == r.id) {
                m.DiscTree->setCurrentItem(*it);
                m.DiscTree->scrollToItem(*it);
                return;
            }
        Dialogs::instance().showMessage("This message is no longer in the document's discussion.");
        return;
    case Kind::Category:
        // Categories are looked for among the nodes at level 1, and projRec() is tested because a
        // node may have no record. If none matches, the project stays open with its selection as
        // it was.
        for (OutlineNode* node = m.ProjectTree->rootNode(); node; node = OutlineTree::nextNode(node))
            if (node->level() == 1 && node->projRec() && node->projRec()->CatagoryID == r.id) {
                m.ProjectTree->setFocus();
                m.ProjectTree->setCurrentItem(node);
                return;
            }
        return;
    case Kind::Project:
        // The root node of the outline stands for the project itself.
        if (OutlineNode* root = m.ProjectTree->rootNode()) {
            m.ProjectTree->setFocus();
            m.ProjectTree->setCurrentItem(root);
        }
        return;
    }
}

void SearchCommands::markBody(const SearchQuery& query)
{
    // The plain text has one character for each position of the document, a line end for each
    // paragraph break, so offsets found in it serve as cursor positions.
    const QString text = m.RichEdit1->document()->toPlainText();
    m_searchMarks.clear();
    for (const Snippet::Mark& mark : SnippetMatcher(query).marks(text))
        m_searchMarks.append({mark.start, mark.length});
    applyMarks();
    if (!m_searchMarks.isEmpty()) {
        // The cursor is placed without selecting anything, so no selection colour covers the first
        // mark.
        QTextCursor c(m.RichEdit1->document());
        c.setPosition(int(m_searchMarks.first().first));
        m.RichEdit1->setTextCursor(c);
        m.RichEdit1->ensureCursorVisible();
    }
}

// Paints both kinds of marks in one go, because setExtraSelections() replaces the whole list:
// setting one kind alone would wipe out the other. Extra selections are display only and change
// neither the document nor its undo history. Call this after any change to the marks, the matches
// or the current match.
void SearchCommands::applyMarks()
{
    QList<QTextEdit::ExtraSelection> all;
    QTextDocument* doc = m.RichEdit1->document();
    // characterCount() includes the final paragraph mark, so one less is the last valid position.
    // For "abc" it is 4 and end is 3: a span at 1 of length 2 fits, one at 2 of length 2 is left
    // out by the check below.
    const int end = doc->characterCount() - 1;
    auto add = [&](const QPair<qsizetype, qsizetype>& span, const QColor& colour) {
        if (span.first + span.second > end)
            return;
        QTextEdit::ExtraSelection s;
        s.cursor = QTextCursor(doc);
        s.cursor.setPosition(int(span.first));
        s.cursor.setPosition(int(span.first + span.second), QTextCursor::KeepAnchor);
        s.format.setBackground(colour);
        all << s;
    };
    for (const auto& span : m_searchMarks)
        add(span, QColor(0xFF, 0xF0, 0x60));
    // The current match gets a stronger orange than the others.
    for (int k = 0; k < m_findMatches.size(); ++k)
        add(m_findMatches[k], k == m_findCurrent ? QColor(0xFF, 0x96, 0x32) : QColor(0xFF, 0xE0, 0xA0));
    m.RichEdit1->setExtraSelections(all);
}

// Empties the lists without repainting; what is on screen goes at the next applyMarks().
void SearchCommands::forgetDocument()
{
    m_searchMarks.clear();
    m_findMatches.clear();
    m_findCurrent = -1;
}

void SearchCommands::clear()
{
    // Comes before the edits are cleared: emptying Edit_Find when it held text runs
    // FindTextChanged(), which repaints, and by then there must be no marks left to paint.
    forgetDocument();
    m_results.clear();
    m_query.reset();
    // The next session may be on another state of the index, so its first search checks again.
    m_indexChecked = false;
    List_SearchResults->clear();
    Label_SearchStatus->clear();
    Form_SearchResults->hide();
    Edit_Search->clear();
    Edit_Find->clear();
    Pan_Find->hide();
}

// Answers true when nothing was lacking or the run reached its end, false when it was stopped.
bool SearchCommands::BuildIndex1Click()
{
    Backfill backfill(m.mySQLDatabase1, m.session.site);
    QList<BackfillItem> items;
    {
        // The block ends the hourglass before any message box opens.
        HourglassCursor hourglass;
        items = backfill.pending();
    }
    if (items.isEmpty()) {
        Dialogs::instance().showMessage("The search index is up to date.");
        return true;
    }
    const int total = int(items.size());
    QStringList skipped;
    bool finished = false;
    int reached = 0;
    {
        // The progress box lives in this block, so it is gone before the closing message appears.
        const std::unique_ptr<Dialogs::Progress> progress = Dialogs::instance().progress(
            "Search Index",
            QStringLiteral("Indexing %1 documents, messages and names...").arg(QLocale(QLocale::English).toString(total)),
            total);
        finished = backfillAll(backfill, items, &skipped, [&](int done, int) {
            // The count is copied out of the callback, because the message for a stopped run needs
            // it after backfillAll() has returned.
            reached = done;
            progress->setValue(done);
            // Cancel is looked at between batches, so a run stops after the batch in hand and not
            // in the middle of it.
            return !progress->wasCanceled();
        });
    }
    QString text = finished ? QStringLiteral("The search index is complete: %1 items indexed.").arg(total)
                            : QStringLiteral("Indexing stopped after %1 of %2 items. Build Search Index goes on from "
                                             "there.")
                                  .arg(reached)
                                  .arg(total);
    if (!skipped.isEmpty()) {
        constexpr int Named = 20;
        // At most 20 documents are named to keep the box on the screen: of 23 skipped, 20 are
        // listed and "... and 3 more." follows. The names are appended after arg() has been
        // applied, so a "%1" in a topic stays as it is.
        text += QStringLiteral("\n\nThese documents could not be read and are found by their topic only:\n") +
                skipped.mid(0, Named).join('\n');
        if (skipped.size() > Named)
            text += QStringLiteral("\n... and %1 more.").arg(skipped.size() - Named);
    }
    Dialogs::instance().showMessage(text);
    return finished;
}

// --- the find bar

void SearchCommands::FindShow()
{
    Pan_Find->show();
    Edit_Find->setFocus(Qt::ShortcutFocusReason);
    Edit_Find->selectAll();
    // Called directly, because reopening the bar with the same text sends no textChanged, and
    // FindClose() has thrown the matches away.
    FindTextChanged();
}

// Finds all matches anew and picks the current one. It runs when the needle changes, when the bar
// opens and when the document is edited while the bar is visible.
void SearchCommands::FindTextChanged()
{
    const QString needle = Edit_Find->text();
    m_findMatches.clear();
    m_findCurrent = -1;
    if (!needle.isEmpty()) {
        const FoldedText text = foldText(m.RichEdit1->document()->toPlainText());
        // The spans are used as positions in the document, so they must refer to the text before
        // folding.
        m_findMatches = findFolded(text, needle);
        // The first match from the caret on.
        const int caret = m.RichEdit1->textCursor().selectionStart();
        // Relies on the matches being in ascending order. With matches at 5, 40 and 90 and the
        // caret at 30, the second is taken and the label reads "2 of 3"; with the caret at 95
        // nothing follows, and the first is taken below.
        for (int k = 0; k < m_findMatches.size() && m_findCurrent < 0; ++k)
            if (m_findMatches[k].first >= caret)
                m_findCurrent = k;
        if (m_findCurrent < 0 && !m_findMatches.isEmpty())
            m_findCurrent = 0;
    }
    if (needle.isEmpty())
        Label_FindCount->clear();
    else if (m_findMatches.isEmpty())
        Label_FindCount->setText("No matches");
    else
        Label_FindCount->setText(QStringLiteral("%1 of %2").arg(m_findCurrent + 1).arg(m_findMatches.size()));
    // Runs without a match too, so that the marks of the previous needle disappear.
    applyMarks();
    // As it is typed, the match from the caret on comes into view.
    if (m_findCurrent >= 0) {
        QTextCursor c(m.RichEdit1->document());
        c.setPosition(int(m_findMatches[m_findCurrent].first));
        // The caret goes to the start of the match, so typing another letter keeps to this match
        // as long as it still fits.
        m.RichEdit1->setTextCursor(c);
        m.RichEdit1->ensureCursorVisible();
    }
}

void SearchCommands::findMove(int step)
{
    if (!Pan_Find->isVisible())
        FindShow();
    if (m_findMatches.isEmpty())
        return;
    const int n = int(m_findMatches.size());
    // Wraps round at both ends. In C++ the remainder of a negative number is negative, hence the
    // added n: with 3 matches, a step of -1 from 0 gives -1, then 2, the last one; a step of 1
    // from 2 gives 0. With no current match, the first is taken whichever way the step goes.
    m_findCurrent = ((m_findCurrent < 0 ? 0 : m_findCurrent + step) % n + n) % n;
    Label_FindCount->setText(QStringLiteral("%1 of %2").arg(m_findCurrent + 1).arg(n));
    applyMarks();
    QTextCursor c(m.RichEdit1->document());
    c.setPosition(int(m_findMatches[m_findCurrent].first));
    // Moving the caret along makes this match the starting point when the matches are next
    // searched for.
    m.RichEdit1->setTextCursor(c);
    m.RichEdit1->ensureCursorVisible();
}

void SearchCommands::FindNext()
{
    findMove(1);
}

void SearchCommands::FindPrevious()
{
    findMove(-1);
}

// Drops the find bar's matches while the marks of a search stay and are painted again. The text
// remains in the edit, ready for the next FindShow().
void SearchCommands::FindClose()
{
    Pan_Find->hide();
    m_findMatches.clear();
    m_findCurrent = -1;
    applyMarks();
    // A disabled editor cannot take the focus, so it is left alone then.
    if (m.RichEdit1->isEnabled())
        m.RichEdit1->setFocus();
}
